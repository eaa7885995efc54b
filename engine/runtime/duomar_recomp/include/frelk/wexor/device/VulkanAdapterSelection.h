#pragma once
// The decisions of the Vulkan device bring-up that need no GPU: which adapter to use (with the
// WEXOR_GRAPHICS_VULKAN_ADAPTER override), which queue families serve graphics and presentation, how
// presentation is dispatched (KESTROWE_VULKAN_PRESENT_DISPATCH), whether pipeline libraries are used
// (KESTROWE_NRI_PIPELINE_LIBRARIES), and which NGX extensions are enabled or missing. The device code
// gathers the facts from the driver into these plain records; these functions only decide. Parsing
// is exact and case-sensitive: a value that is not recognised is an error, never a guess.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Frelk::Wexor {

// What the bring-up learned about one enumerated physical device.
struct VulkanAdapterCandidate {
    std::uint32_t index = 0;  // enumeration position
    std::string name;
    std::uint8_t deviceType = 0;  // VkPhysicalDeviceType; values of 5 and above are stored as 0
    std::uint32_t maxImageDimension2D = 0;
    bool hasGraphicsQueue = false;
    bool hasPresentQueue = false;
    bool supportsSwapchain = false;
    bool hasSurfaceFormats = false;
    bool hasPresentModes = false;
    std::uint32_t apiMajor = 0;
    std::uint32_t apiMinor = 0;
};

struct VulkanQueueFamilyCandidate {
    std::uint32_t index = 0;
    std::uint32_t queueCount = 0;
    bool graphics = false;
    bool present = false;  // the family can present to the window's surface
};

struct VulkanQueueFamilies {
    std::optional<std::uint32_t> graphicsFamily;
    std::optional<std::uint32_t> presentFamily;
    bool Complete() const { return graphicsFamily.has_value() && presentFamily.has_value(); }
};

enum class VulkanPresentDispatchMode : std::uint8_t { Auto = 0, Async = 1, Inline = 2, Graphics = 3 };

struct VulkanQueueTopology {
    std::uint32_t graphicsFamily = 0;
    std::uint32_t presentFamily = 0;
    std::uint32_t graphicsFamilyQueueCount = 0;
    std::uint32_t graphicsQueuesToCreate = 1;  // 1 or 2
    std::uint32_t presentQueueIndex = 0;       // index of the present queue inside the present family
    bool sameFamily = false;
    bool asyncPresentDispatch = false;
    bool nriSwapchainEligible = false;  // equal to sameFamily
};

struct VulkanAdapterSelection {
    std::optional<std::size_t> position;  // position of the chosen candidate in the list
    bool explicitRequest = false;
    std::string reason;  // why nothing was chosen
};

struct VulkanAdapterIndexResult {
    std::optional<std::uint32_t> index;
    std::string error;
};

// The first graphics family and the first present family, skipping families without queues; the first
// family that does both is taken for both at once.
VulkanQueueFamilies SelectVulkanQueueFamilies(const std::vector<VulkanQueueFamilyCandidate>& families);

// "" and "auto", "async", "inline", "graphics"; anything else throws std::invalid_argument.
VulkanPresentDispatchMode ParseVulkanPresentDispatchMode(std::string_view text);

VulkanQueueTopology ResolveVulkanQueueTopology(std::uint32_t graphicsFamily, std::uint32_t presentFamily,
                                               std::uint32_t graphicsFamilyQueueCount, VulkanPresentDispatchMode mode,
                                               std::string_view videoDriver);

// A decimal unsigned 32-bit number and nothing else (leading zeros allowed).
VulkanAdapterIndexResult ParseVulkanAdapterIndex(std::string_view text);

bool IsVulkanAdapterSuitable(const VulkanAdapterCandidate& candidate);
// Discrete adapters get 100000 on top of their largest 2D image size; unsuitable ones the lowest value.
std::int64_t ScoreVulkanAdapter(const VulkanAdapterCandidate& candidate);
// The best-scoring suitable candidate (ties to the earlier one), or the requested index when given.
VulkanAdapterSelection SelectVulkanAdapter(const std::vector<VulkanAdapterCandidate>& candidates,
                                           std::optional<std::uint32_t> requestedIndex);
// Why an otherwise capable adapter is refused for its Vulkan version, naming the adapter and version.
std::string OutdatedVulkanReason(const VulkanAdapterCandidate& candidate);

// Shader preparation mode of the backend (the byte it stores).
enum class ShaderPreparationMode : std::uint8_t { Sync = 0, Complete = 1, Hybrid = 2, Uber = 3 };
// KESTROWE_SHADER_PREPARATION: unset means hybrid; an unrecognised value means sync.
ShaderPreparationMode ParseShaderPreparationMode(const char* value);
const char* ShaderPreparationModeName(ShaderPreparationMode mode);

struct PipelineLibraryPolicy {
    bool requested = false;
    bool enabled = false;     // supported, dynamic rendering on, and requested
    bool allEnabled = false;  // enabled and explicitly opted in with "1"
    const char* name = "";
};

// Whether graphics pipeline libraries are used, from KESTROWE_NRI_PIPELINE_LIBRARIES (null when unset),
// the preparation mode, device support, dynamic rendering and the driver id.
PipelineLibraryPolicy ResolvePipelineLibraryPolicy(const char* value, ShaderPreparationMode mode, bool supported,
                                                   bool dynamicRendering, std::uint32_t driverId);

// Adds each required NGX extension that is offered to `enabled` (once); a missing one clears `ready` and
// adds "missing NGX <kind> extension <name>" to `detail`, joined with "; ". `skipped` names extensions
// that need no enabling (served by the core API).
void MergeNgxExtensions(const std::vector<std::string>& required, const std::vector<std::string>& offered,
                        std::string_view kind, const std::vector<std::string_view>& skipped,
                        std::vector<std::string>& enabled, bool& ready, std::string& detail);

}  // namespace Frelk::Wexor
