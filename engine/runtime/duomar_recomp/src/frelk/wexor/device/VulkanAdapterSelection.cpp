// The device bring-up's decisions on plain records: adapter, queue families, present dispatch, policies.

#include "frelk/wexor/device/VulkanAdapterSelection.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>

namespace Frelk::Wexor {
namespace {

// Makes the choices of the device bring-up from plain records and text, without calling Vulkan
// itself. An adapter has to pass the capability and version tests before its score counts. A
// requested index is judged alone, and its refusal leaves a reason instead of falling back to
// another adapter. Unknown text is treated differently by setting: the present dispatch throws,
// the adapter index returns an error message, and shader preparation falls back to sync.
constexpr std::uint8_t kDiscreteGpu = 2;
// Large enough to outweigh usual image size limits: a discrete GPU with 16384 scores 116384, ahead
// of another kind of GPU with 32768.
constexpr std::int64_t kDiscreteBonus = 100000;
constexpr std::uint32_t kIntelOpenSourceMesaDriver = 6;

bool HasAllCapabilities(const VulkanAdapterCandidate& candidate) {
    return candidate.hasGraphicsQueue && candidate.hasPresentQueue && candidate.supportsSwapchain &&
           candidate.hasSurfaceFormats && candidate.hasPresentModes;
}

bool SupportsVulkan12(const VulkanAdapterCandidate& candidate) {
    // The minor version matters only under major 1: 1.1 fails, while 1.2 and 2.0 pass.
    return candidate.apiMajor > 1 || (candidate.apiMajor == 1 && candidate.apiMinor > 1);
}

bool Contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

VulkanQueueFamilies SelectVulkanQueueFamilies(const std::vector<VulkanQueueFamilyCandidate>& families) {
    VulkanQueueFamilies result;
    for (const VulkanQueueFamilyCandidate& family : families) {
        if (family.queueCount == 0) {
            continue;
        }
        // A family that does both wins at once, even over separate ones found earlier: graphics
        // only in 0, present only in 1 and both in 2 gives 2 for both roles.
        if (family.graphics && family.present) {
            return {family.index, family.index};
        }
        // The first match is kept for each role. Either may still be empty at the end, which the
        // caller has to test.
        if (family.graphics && !result.graphicsFamily) {
            result.graphicsFamily = family.index;
        }
        if (family.present && !result.presentFamily) {
            result.presentFamily = family.index;
        }
    }
    return result;
}

VulkanPresentDispatchMode ParseVulkanPresentDispatchMode(std::string_view text) {
    // Empty text means automatic; matching is exact, so capitals or stray spaces end in the
    // exception below.
    if (text.empty() || text == "auto") {
        return VulkanPresentDispatchMode::Auto;
    }
    if (text == "async") {
        return VulkanPresentDispatchMode::Async;
    }
    if (text == "inline") {
        return VulkanPresentDispatchMode::Inline;
    }
    if (text == "graphics") {
        return VulkanPresentDispatchMode::Graphics;
    }
    throw std::invalid_argument("KESTROWE_VULKAN_PRESENT_DISPATCH must be auto, async, inline or graphics");
}

VulkanQueueTopology ResolveVulkanQueueTopology(std::uint32_t graphicsFamily, std::uint32_t presentFamily,
                                               std::uint32_t graphicsFamilyQueueCount, VulkanPresentDispatchMode mode,
                                               std::string_view videoDriver) {
    // On Wayland, automatic dispatch presents from the graphics queue itself.
    if (mode == VulkanPresentDispatchMode::Auto && videoDriver == "wayland") {
        mode = VulkanPresentDispatchMode::Graphics;
    }
    // A second queue is considered only if the graphics family has one and the mode does not tie
    // presenting to the graphics queue.
    const bool second = graphicsFamilyQueueCount > 1 && mode != VulkanPresentDispatchMode::Graphics;
    const bool same = graphicsFamily == presentFamily;
    VulkanQueueTopology topology;
    topology.graphicsFamily = graphicsFamily;
    topology.presentFamily = presentFamily;
    topology.graphicsFamilyQueueCount = graphicsFamilyQueueCount;
    topology.sameFamily = same;
    topology.nriSwapchainEligible = same;
    // In a shared family, graphics takes queue 0 and present queue 1 when a second is available.
    // Otherwise one graphics queue is created and present uses index 0, which is the same queue in
    // a shared family and the first queue of its own in a separate one.
    topology.graphicsQueuesToCreate = same && second ? 2 : 1;
    topology.presentQueueIndex = same && second ? 1 : 0;
    if (mode == VulkanPresentDispatchMode::Inline || mode == VulkanPresentDispatchMode::Graphics) {
        topology.asyncPresentDispatch = false;
    } else {
        // Within one family, async dispatch needs the second queue, so a request for it with a
        // single queue resolves to false. Inline mode can still get two queues while staying
        // synchronous.
        topology.asyncPresentDispatch = same ? second : true;
    }
    return topology;
}

VulkanAdapterIndexResult ParseVulkanAdapterIndex(std::string_view text) {
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    // Signs, spaces and empty text are ruled out before parsing, so from_chars can fail only by
    // overflow: 4294967296 is refused, not wrapped.
    const bool digitsOnly =
        !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digitsOnly) {
        const auto [stop, error] = std::from_chars(text.data(), end, value);
        if (error == std::errc() && stop == end) {
            return {value, {}};
        }
    }
    return {std::nullopt, "WEXOR_GRAPHICS_VULKAN_ADAPTER must be an enumerated numeric adapter index"};
}

bool IsVulkanAdapterSuitable(const VulkanAdapterCandidate& candidate) {
    return HasAllCapabilities(candidate) && SupportsVulkan12(candidate);
}

std::int64_t ScoreVulkanAdapter(const VulkanAdapterCandidate& candidate) {
    if (!IsVulkanAdapterSuitable(candidate)) {
        // Sorts an unsuitable adapter below any real score.
        return std::numeric_limits<std::int64_t>::min();
    }
    const std::int64_t bonus = candidate.deviceType == kDiscreteGpu ? kDiscreteBonus : 0;
    return bonus + static_cast<std::int64_t>(candidate.maxImageDimension2D);
}

VulkanAdapterSelection SelectVulkanAdapter(const std::vector<VulkanAdapterCandidate>& candidates,
                                           std::optional<std::uint32_t> requestedIndex) {
    VulkanAdapterSelection selection;
    if (requestedIndex) {
        selection.explicitRequest = true;
        const auto found = std::find_if(candidates.begin(), candidates.end(),
                                        [&](const VulkanAdapterCandidate& c) { return c.index == *requestedIndex; });
        // The tests run from the most basic fault to the most specific, so the reason names the
        // first one that applies.
        if (found == candidates.end()) {
            selection.reason = "requested Vulkan adapter index was not enumerated";
        } else if (!HasAllCapabilities(*found)) {
            selection.reason = "requested Vulkan adapter is not presentation-capable";
        } else if (!SupportsVulkan12(*found)) {
            selection.reason = OutdatedVulkanReason(*found);
        } else {
            // This is the place in the candidate list, which may differ from the enumerated index
            // that was asked for.
            selection.position = static_cast<std::size_t>(found - candidates.begin());
        }
        return selection;
    }
    std::int64_t best = std::numeric_limits<std::int64_t>::min();
    for (std::size_t position = 0; position < candidates.size(); ++position) {
        if (!IsVulkanAdapterSuitable(candidates[position])) {
            continue;
        }
        const std::int64_t score = ScoreVulkanAdapter(candidates[position]);
        // The first suitable adapter is taken whatever its score. After that only a strictly
        // higher one replaces it, so a tie keeps the earlier adapter.
        if (!selection.position || score > best) {
            best = score;
            selection.position = position;
        }
    }
    if (!selection.position) {
        // No adapter was suitable, so one that has every capability can have failed only on its
        // version. Its outdated driver is then the more useful thing to report.
        const auto capable = std::find_if(candidates.begin(), candidates.end(), HasAllCapabilities);
        selection.reason = capable == candidates.end()
                               ? "no Vulkan adapter supports graphics, presentation and swapchain"
                               : OutdatedVulkanReason(*capable);
    }
    return selection;
}

std::string OutdatedVulkanReason(const VulkanAdapterCandidate& candidate) {
    return "the graphics driver of " + candidate.name + " supports Vulkan " + std::to_string(candidate.apiMajor) + "." +
           std::to_string(candidate.apiMinor) +
           "; KesTrowe needs Vulkan 1.2 or newer: update the graphics driver from the GPU maker's site";
}

ShaderPreparationMode ParseShaderPreparationMode(const char* value) {
    // An unset value means hybrid, whereas empty or unknown text ends up as sync.
    const std::string_view text = value == nullptr ? "hybrid" : value;
    if (text == "uber") {
        return ShaderPreparationMode::Uber;
    }
    if (text == "hybrid") {
        return ShaderPreparationMode::Hybrid;
    }
    if (text == "complete") {
        return ShaderPreparationMode::Complete;
    }
    return ShaderPreparationMode::Sync;
}

const char* ShaderPreparationModeName(ShaderPreparationMode mode) {
    switch (mode) {
        case ShaderPreparationMode::Complete:
            return "complete";
        case ShaderPreparationMode::Hybrid:
            return "hybrid";
        case ShaderPreparationMode::Uber:
            return "uber";
        case ShaderPreparationMode::Sync:
            // Sync shares the final return, so a value outside the enumeration is also named
            // "sync".
            break;
    }
    return "sync";
}

PipelineLibraryPolicy ResolvePipelineLibraryPolicy(const char* value, ShaderPreparationMode mode, bool supported,
                                                   bool dynamicRendering, std::uint32_t driverId) {
    const std::string_view text = value == nullptr ? "" : value;
    const bool usable = supported && dynamicRendering;
    PipelineLibraryPolicy policy;
    if (text == "0") {
        policy.name = "environment_disabled";
    } else if (text == "1") {
        // An explicit 1 overrides the preparation mode and the driver exception, but not missing
        // support.
        policy.requested = true;
        policy.name = usable ? "explicit_opt_in" : "unsupported";
    } else {
        const bool deferred = mode == ShaderPreparationMode::Hybrid || mode == ShaderPreparationMode::Uber;
        // A request by default is made only for the two deferred modes, and not on the Mesa driver
        // for Intel.
        policy.requested = deferred && driverId != kIntelOpenSourceMesaDriver;
        // The first cause that holds gives the name, so missing support hides the mode and the
        // driver behind it.
        if (!usable) {
            policy.name = "unsupported";
        } else if (!deferred) {
            policy.name = "preparation_mode";
        } else if (driverId == kIntelOpenSourceMesaDriver) {
            policy.name = "driver_policy";
        } else {
            // Other text behaves like an unset value and only changes the name: "yes" in hybrid
            // mode can still enable the libraries.
            policy.name = text.empty() ? "default" : "invalid_environment_ignored";
        }
    }
    policy.enabled = usable && policy.requested;
    // The wider switch needs the explicit 1; the default never sets it.
    policy.allEnabled = policy.enabled && text == "1";
    return policy;
}

// Results build up over calls: names are appended to enabled and detail, and ready is only ever
// cleared, so the caller sets it to true beforehand.
void MergeNgxExtensions(const std::vector<std::string>& required, const std::vector<std::string>& offered,
                        std::string_view kind, const std::vector<std::string_view>& skipped,
                        std::vector<std::string>& enabled, bool& ready, std::string& detail) {
    for (const std::string& name : required) {
        // A skipped name is neither enabled nor counted as missing.
        if (std::find(skipped.begin(), skipped.end(), name) != skipped.end()) {
            continue;
        }
        if (Contains(offered, name)) {
            // Keeps a name from being enabled twice when several lists ask for it.
            if (!Contains(enabled, name)) {
                enabled.push_back(name);
            }
            continue;
        }
        // The loop goes on after a miss so that detail lists every missing extension, separated by
        // semicolons.
        ready = false;
        if (!detail.empty()) {
            detail += "; ";
        }
        detail += "missing NGX ";
        detail += kind;
        detail += " extension ";
        detail += name;
    }
}

}  // namespace Frelk::Wexor
