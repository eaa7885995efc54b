#pragma once
// Evaluates the directional (sun) shadow once per frame at the grass shadow grid's points and at the
// refinement lattices under the hero's and the horse's shadows, so that blades interpolate visibility
// instead of sampling the shadow map per vertex. Execute returns the three buffers the blade programs read
// (visibility per point, references per static anchor, patches).
//
// Per-frame data live in invocation records of the frame slot (bit 0 of the slot picks one of two): every
// Execute of one frame takes a record of its own, and a record is reused only once its slot came round,
// so no buffer the GPU may still read is rewritten and a too small buffer is replaced without waiting.
// Static points and references are uploaded into a record only when their identity changes.
//
// Render thread only. Every failure throws std::runtime_error with a fixed message.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "frelk/wexor/grass/gpu/GrassShadowRefinement.h"
#include "frelk/wexor/grass/placement/GrassShadowGrid.h"
#include "frelk/wexor/shadows/VirtualShadowCaster.h"

namespace Frelk::Renderer {
class CachedPassShaderCompiler;
}

namespace Frelk::Wexor {

struct EffectGeometryProviderPlan;
struct NriDirectionalShadowHistorySnapshot;

struct GrassShadowGridResult {
    VkBuffer visibilityBuffer = VK_NULL_HANDLE;
    VkDeviceSize visibilityOffset = 0;
    VkDeviceSize visibilitySize = 0;
    VkBuffer referencesBuffer = VK_NULL_HANDLE;
    VkDeviceSize referencesOffset = 0;
    VkDeviceSize referencesSize = 0;
    VkBuffer patchesBuffer = VK_NULL_HANDLE;
    VkDeviceSize patchesOffset = 0;
    VkDeviceSize patchesSize = 0;
    std::uint32_t coarsePoints = 0;
    std::uint32_t refinedPoints = 0;
    std::uint32_t patchCount = 0;
    float spacing = 4.0f;
    std::uint64_t staticBytes = 0;  // points and references uploaded by this call
    std::uint64_t frameBytes = 0;   // coverage, patches and receiver blocks uploaded by this call
};

// Whether the graph declares the shadow history the grid reads (effect resources 10 and 32) and the
// snapshot holds a usable shadow of this frame or an earlier one: the composed atlas with view and sampler,
// a frame id in 1..frameId, levels, the current layout's own atlas, the older layout's own atlas while it
// is blended in, and a positive strength. Without them the grass is drawn unshadowed.
bool GrassShadowGridReceiverInputsDeclared(const EffectGeometryProviderPlan& plan,
                                           const NriDirectionalShadowHistorySnapshot& snapshot, std::uint64_t frameId);

// The storage-range limits of one Execute, checked before anything is allocated. Throw "grass shadow grid
// exceeds device storage range" / "grass shadow grid exceeds uint32 addressing" for the static data, and
// "grass refined shadow grid exceeds device storage range" for the coverage, patches and visibility.
void CheckGrassShadowGridStorage(std::uint64_t points, std::uint64_t references, std::uint64_t maxStorageRange);
void CheckGrassRefinedShadowGridStorage(std::uint64_t surfaces, std::uint64_t patches, std::uint64_t coarsePoints,
                                        std::uint64_t refinedPoints, std::uint64_t maxStorageRange);

// The largest number of invocations one dispatch may cover: the work-group count limit in x times 64, or
// 2^32 - 64 when that does not fit in 32 bits.
std::uint32_t GrassShadowGridInvocationLimit(std::uint32_t maxWorkGroupCountX);

class GrassShadowGridPass {
public:
    GrassShadowGridPass();
    ~GrassShadowGridPass();
    GrassShadowGridPass(const GrassShadowGridPass&) = delete;
    GrassShadowGridPass& operator=(const GrassShadowGridPass&) = delete;

    // Shuts down, then reads the device's limits and creates the layouts and the pipeline of
    // "grass_shadow_grid.comp". Throws "grass shadow grid Vulkan resource failure" (or the compiler's
    // message); what was created is destroyed again.
    void Initialize(VkPhysicalDevice physicalDevice, VkDevice device, Renderer::CachedPassShaderCompiler& compiler,
                    VkPipelineCache pipelineCache);
    bool Available() const;
    // Waits for the device, destroys every record's buffers and pool, the pipeline and the layouts, and
    // starts over from a fresh state.
    void Shutdown();

    // Records the evaluation (outside a render pass) into `commandBuffer`; the bounds count only when the
    // snapshot's shadow is of this frame.
    GrassShadowGridResult Execute(VkCommandBuffer commandBuffer, std::uint32_t frameSlot, std::uint64_t frameId,
                                  std::uint64_t staticIdentity, std::span<const GrassShadowGridPoint> points,
                                  std::span<const GrassShadowGridReference> references,
                                  std::span<const GrassShadowSurface> surfaces,
                                  const std::array<RendererDuomar::ShadowBounds, 2>& bounds,
                                  const EffectGeometryProviderPlan& plan,
                                  const NriDirectionalShadowHistorySnapshot& snapshot);

    // Lowers the per-dispatch invocation limit below the device's (a test seam for chunked dispatches);
    // 0 restores the device's.
    void LimitInvocationsPerDispatch(std::uint32_t invocations);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::Wexor
