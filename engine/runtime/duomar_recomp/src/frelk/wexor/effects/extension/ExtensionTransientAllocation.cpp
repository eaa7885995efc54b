#include "frelk/wexor/effects/extension/ExtensionTransientAllocation.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace Frelk::Renderer {
namespace {

bool RequestValid(const ExtensionTransientRequest& request) {
    const ExtensionTransientStorage& s = request.storage;
    return request.identity.Valid() && request.residency == kExtensionResidencyTransientImage && s.storageTag != 0 &&
           s.storageClass != 0 && s.hasStorage != 0 && s.format != 0 && s.width != 0 && s.height != 0 &&
           s.mipLevels != 0 && s.arrayLayers != 0 && s.samples != 0 && request.usage != 0;
}

const ExtensionResourceLifetime* FindLifetime(const CompiledExtensionResourceGraph& graph,
                                              const ExtensionResourceIdentity& identity) {
    for (const ExtensionResourceLifetime& lifetime : graph.lifetimes) {
        if (lifetime.identity == identity) {
            return &lifetime;
        }
    }
    return nullptr;
}

std::uint32_t Clamp32(std::size_t count) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

// The most placements alive at one pass index; the peak is reached at some placement's first pass.
std::uint32_t PeakLive(const std::vector<ExtensionTransientPlacement>& placements) {
    std::uint32_t peak = 0;
    for (const ExtensionTransientPlacement& at : placements) {
        std::uint32_t live = 0;
        for (const ExtensionTransientPlacement& other : placements) {
            live += other.firstPass <= at.firstPass && at.firstPass <= other.lastPass ? 1 : 0;
        }
        peak = std::max(peak, live);
    }
    return peak;
}

}  // namespace

bool ExtensionIdentityLess(const ExtensionResourceIdentity& a, const ExtensionResourceIdentity& b) {
    return std::tie(a.tag, a.value, a.validity) < std::tie(b.tag, b.value, b.validity);
}

ExtensionTransientAllocation CompileExtensionTransientAllocation(const CompiledExtensionResourceGraph& graph,
                                                                 std::span<const ExtensionTransientRequest> requests) {
    ExtensionTransientAllocation result;
    result.summary.requested = Clamp32(requests.size());
    if (!graph.message.empty()) {
        for (const ExtensionTransientRequest& request : requests) {
            result.rejected.push_back(request.identity);
        }
        result.summary.rejected = Clamp32(result.rejected.size());
        return result;
    }
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const ExtensionTransientRequest& request = requests[i];
        const bool repeated =
            std::any_of(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(i),
                        [&](const ExtensionTransientRequest& e) { return e.identity == request.identity; });
        if (!RequestValid(request) || repeated) {
            result.rejected.push_back(request.identity);
            continue;
        }
        const ExtensionResourceLifetime* lifetime = FindLifetime(graph, request.identity);
        if (lifetime == nullptr || lifetime->writeCount == 0) {
            result.nonTransient.push_back(request.identity);
            continue;
        }
        result.placements.push_back(
            {request.identity, request.storage, request.usage, lifetime->firstPass, lifetime->lastPass, 0});
    }
    std::stable_sort(result.placements.begin(), result.placements.end(),
                     [](const ExtensionTransientPlacement& a, const ExtensionTransientPlacement& b) {
                         if (a.firstPass != b.firstPass) {
                             return a.firstPass < b.firstPass;
                         }
                         return ExtensionIdentityLess(a.identity, b.identity);
                     });
    for (ExtensionTransientPlacement& placement : result.placements) {
        auto slot = std::find_if(result.slots.begin(), result.slots.end(), [&](const ExtensionTransientSlot& s) {
            return s.storage == placement.storage && s.lastPass < placement.firstPass;
        });
        if (slot == result.slots.end()) {
            result.slots.push_back({placement.storage, 0, placement.firstPass, placement.lastPass, {}});
            slot = result.slots.end() - 1;
        }
        slot->usage |= placement.usage;
        slot->lastPass = placement.lastPass;
        slot->members.push_back(placement.identity);
        placement.slot = static_cast<std::uint32_t>(slot - result.slots.begin());
    }
    ExtensionTransientAllocationSummary& summary = result.summary;
    summary.placed = Clamp32(result.placements.size());
    summary.slots = Clamp32(result.slots.size());
    summary.aliasOpportunities = summary.placed - summary.slots;
    summary.nonTransient = Clamp32(result.nonTransient.size());
    summary.rejected = Clamp32(result.rejected.size());
    summary.peakLive = PeakLive(result.placements);
    return result;
}

}  // namespace Frelk::Renderer
