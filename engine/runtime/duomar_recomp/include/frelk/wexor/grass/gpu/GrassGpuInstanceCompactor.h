#pragma once
// Expands a frame's visible blade roots (a CPU list, or the roots the GPU selector picks, which the
// compactor records itself) into 17-word blade instances with the interaction bend of the field and of
// direct actor contacts, and keeps a per-root bend history so that blades get exact motion vectors.
//
// Per-frame resources (visible indices, interaction samples, instances, actors, previous bends, actor
// cells, anchor staging, descriptor set, memo) are kept per frame slot parity and per invocation: a frame
// may compact once per render target into one command buffer, and a second compaction must not overwrite
// what the first one's dispatch and draws read. The static anchors and the bend history are shared behind
// barriers; one that grows hands the old buffer to the release queue.
//
// Render thread only.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <string>

#include "frelk/wexor/grass/gpu/GrassGpuSelector.h"

namespace Frelk {
class VulkanReleaseQueue;
}
namespace Frelk::Renderer {
class CachedPassShaderCompiler;
}

namespace Frelk::Wexor {

struct GrassWorldAnchor;
struct GrassInteractor;
struct InteractiveGrassSettings;
class GrassInteractionField;

inline constexpr std::uint32_t kGrassInstanceWords = 17;
inline constexpr std::uint32_t kGrassInstanceBytes = kGrassInstanceWords * 4;

// One consecutive run of the frame's static anchors.
struct GrassGpuAnchorSegment {
    const GrassWorldAnchor* anchors = nullptr;
    std::uint64_t count = 0;
};

// The GPU record of one GrassInteractor.
struct ActorCollider {
    float previous[3];
    float radius;
    float position[3];
    float height;  // half the collider height
    float velocity[3];
    float teleported;  // 1 or 0
};
static_assert(sizeof(ActorCollider) == 48);

ActorCollider MakeActorCollider(const GrassInteractor& actor);

struct GrassGpuInstanceCompactionRequest {
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    std::uint32_t slot = 0;        // frame slot; bit 0 picks the per-frame resources
    std::uint32_t invocation = 0;  // which compaction of the frame (one per render target)
    std::uint64_t frame = 0;       // frame number of the bend-history stamps
    std::uint64_t anchorIdentity = 0;
    const GrassGpuAnchorSegment* segments = nullptr;
    std::uint64_t segmentCount = 0;
    std::uint64_t anchorCount = 0;           // the sum of the segment counts
    const std::uint32_t* visible = nullptr;  // ignored with a selector
    std::uint64_t visibleCount = 0;
    const GrassInteractionField* field = nullptr;
    const GrassInteractor* actors = nullptr;
    std::uint64_t actorCount = 0;
    const InteractiveGrassSettings* settings = nullptr;
    std::uint64_t visibleIdentity = 0;  // 0: never reuse the visible list
    bool idle = false;                  // the caller sees no interaction change this frame
    GrassGpuSelector* selector = nullptr;
    // Its command buffer, slot, invocation, anchor buffer and anchor count are filled in by the compactor.
    GrassGpuSelectionRequest selection;
};

struct GrassGpuInstanceCompactionResult {
    VkBuffer instanceBuffer = VK_NULL_HANDLE;
    std::uint32_t visibleCount = 0;  // instance capacity; the budget with a selector
    std::uint64_t dynamicBytes = 0;
    std::uint64_t staticBytes = 0;
    bool visibleReused = false;
    bool outputReused = false;  // no GPU work this call
    VkBuffer visibleBuffer = VK_NULL_HANDLE;
    VkBuffer previousBendBuffer = VK_NULL_HANDLE;
    VkBuffer controlBuffer = VK_NULL_HANDLE;  // null without selector
    bool gpuSelected = false;
};

class GrassGpuInstanceCompactor {
public:
    GrassGpuInstanceCompactor();
    ~GrassGpuInstanceCompactor();
    GrassGpuInstanceCompactor(const GrassGpuInstanceCompactor&) = delete;
    GrassGpuInstanceCompactor& operator=(const GrassGpuInstanceCompactor&) = delete;

    // Shuts down, then creates the shader module, descriptor layout, pool and sets, pipeline layout and
    // pipeline. Grown buffers go through `release` (without one, the device is waited idle). On failure
    // the message becomes the unavailable reason and the object is shut down.
    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, Renderer::CachedPassShaderCompiler& compiler,
                    VkPipelineCache pipelineCache, VulkanReleaseQueue* release = nullptr);
    // Waits for the device, then destroys everything; the unavailable reason stays.
    void Shutdown();

    // Records the compaction (outside a render pass). False without a new reason when the request is not
    // usable; false with the reason on a range, segment, selection or Vulkan failure.
    bool Compact(const GrassGpuInstanceCompactionRequest& request, GrassGpuInstanceCompactionResult& result);
    // The next compaction starts from a cleared bend history and reuses nothing.
    void ResetHistory();
    const std::string& UnavailableReason() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::Wexor
