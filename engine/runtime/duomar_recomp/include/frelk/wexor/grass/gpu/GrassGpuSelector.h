#pragma once
// The visible roots of a frame chosen on the GPU: every source's clusters are culled and LOD-classified,
// each retained root goes to a draw bin, the result is cut to the budget (the first `budget` retained roots
// in source, cluster and anchor order) and written as one visible-root list plus one indexed indirect draw
// command per (source, slot), so the compaction and the draws never wait for the CPU.
//
// Per-frame resources (sources, cluster staging, visible, control and readback buffers, descriptor set)
// are kept per frame slot parity and per invocation: a frame may select once per render target into one
// command buffer, and a second selection must not overwrite what the first one's commands read. The
// device buffers the selection programs use as scratch (clusters, anchor slots, cluster records, group
// counts) are shared behind barriers; one that grows hands the old buffer to the release queue.
//
// Render thread only.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frelk/wexor/grass/gpu/GrassGpuSelectionSlot.h"
#include "frelk/wexor/grass/selection/GrassLodPolicy.h"

namespace Frelk {
class VulkanReleaseQueue;
}
namespace Frelk::Renderer {
class CachedPassShaderCompiler;
}

namespace Frelk::Wexor {

struct GrassWorldCluster;

inline constexpr std::size_t kGrassGpuSelectionMaxSources = 16;
// The control buffer: dispatch size and admitted total, then per (source, slot) a draw command of five
// words and, from word 644, the run's rank offset.
inline constexpr std::uint32_t kGrassSelectionControlBytes = 4096;
inline constexpr std::uint32_t kGrassSelectionDrawWord = 4;
inline constexpr std::uint32_t kGrassSelectionRankWord = 644;
// Cluster records count per cluster in 16 bits.
inline constexpr std::uint32_t kGrassGpuSelectionMaxClusterAnchors = 0xFFFF;

// The byte offset of the indexed indirect draw command of (source, slot) in the control buffer.
constexpr std::uint64_t GrassSelectionDrawOffset(std::uint32_t source, std::uint32_t slot) {
    return 16 + 160 * std::uint64_t{source} + 20 * std::uint64_t{slot};
}

// One grass source of the frame; the clusters are read only while Record runs.
struct GrassGpuSelectionSource {
    const GrassWorldCluster* clusters = nullptr;
    std::uint64_t clusterCount = 0;
    std::uint32_t anchorBase = 0;            // its first static anchor in the frame's anchor buffer
    std::array<float, 16> viewProjection{};  // column-major
    std::array<float, 3> eye{};
};

struct GrassGpuSelectionRequest {
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    std::uint32_t slot = 0;        // frame slot; bit 0 picks the per-frame resources
    std::uint32_t invocation = 0;  // which selection of the frame (one per render target)
    // Changes whenever any source's clusters change; unchanged with an unchanged layout skips the upload.
    std::uint64_t clusterVersion = 0;
    VkBuffer anchorBuffer = VK_NULL_HANDLE;  // GrassWorldAnchor records
    std::uint64_t anchorCount = 0;
    const GrassGpuSelectionSource* sources = nullptr;
    std::uint64_t sourceCount = 0;
    const GrassGpuSelectionSlot* slots = nullptr;
    std::uint64_t slotCount = 0;
    GrassLodPolicy policy;
    float drawDistanceSquared = 0.0f;
    float bladeRadiusScale = 1.0f;  // how far a blade reaches beyond its root, in blade heights
    bool frustumCulling = true;
    std::uint32_t budget = 0;  // admitted roots at most
    bool readBackRoots = false;
};

struct GrassGpuSelectionResult {
    VkBuffer visibleBuffer = VK_NULL_HANDLE;
    VkBuffer controlBuffer = VK_NULL_HANDLE;
    std::uint32_t budget = 0;
};

struct GrassGpuSelectionReadback {
    bool valid = false;
    std::uint32_t admittedTotal = 0;
    std::array<std::array<std::uint32_t, kGrassGpuSelectionMaxSlots>, kGrassGpuSelectionMaxSources> admitted{};
    std::vector<std::uint32_t> visibleRoots;  // only when roots were read back
};

class GrassGpuSelector {
public:
    GrassGpuSelector();
    ~GrassGpuSelector();
    GrassGpuSelector(const GrassGpuSelector&) = delete;
    GrassGpuSelector& operator=(const GrassGpuSelector&) = delete;

    // Shuts down, then creates the descriptor layout, pool and sets, the pipeline layout and the count,
    // scan and scatter pipelines. `enabledFeatures` are the features the device was created with; null
    // means what the renderer enables (every feature used here that the physical device supports). The
    // draws start at their run's position, so a device without drawIndirectFirstInstance is refused.
    // Grown shared buffers go through `release` (without one, the device is waited idle). On failure
    // the message becomes the unavailable reason and the object is shut down.
    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, Renderer::CachedPassShaderCompiler& compiler,
                    VkPipelineCache pipelineCache, const VkPhysicalDeviceFeatures* enabledFeatures = nullptr,
                    VulkanReleaseQueue* release = nullptr);
    // Waits for the device, then destroys everything at once.
    void Shutdown();

    bool Available() const;
    const std::string& UnavailableReason() const;

    // Records the selection (outside a render pass). False without a new reason when the request is not
    // usable (no pipelines, command or anchor buffer, 1..16 sources, 1..7 slots, a budget, 1..2^32-1
    // anchors, some cluster); false with the reason on a refused source or a Vulkan failure.
    bool Record(const GrassGpuSelectionRequest& request, GrassGpuSelectionResult& result);

    // The host copy of the last selection recorded for (slot parity, invocation); call it only after
    // that frame's GPU work has completed.
    GrassGpuSelectionReadback ReadBack(unsigned slot, unsigned invocation = 0) const;

    // Cluster uploads recorded since Initialize.
    std::uint64_t ClusterUploads() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::Wexor
