#pragma once
// Screen-space ambient occlusion of the native PICA scene (GTAO) in two compute dispatches recorded through
// NRI on the frame slot's command buffer: a half-resolution estimate of a fine and a broad occlusion band into
// a private RG16F scratch image, then a depth- and normal-aware full-resolution resolve into the effect graph's
// R32F AmbientOcclusion image, which the graph's transient arena owns.
//   - Initialize creates the shared pipeline layout (set 0: depth, normals, bands sampled, target storage,
//     point sampler; 112 bytes of root constants), both pipelines and the sampler; a failure names itself in
//     UnavailableReason (the context's own reason while it is unavailable).
//   - Configure takes the arena's binding and the two input images. A binding outside the output contract
//     answers false with the reason untouched; the same binding and inputs again create nothing; anything
//     else completes recorded GPU work first and re-creates the scratch image, the wraps and the sets.
//   - Execute refuses (false, nothing recorded, zero counts) an invalid plan, an AO entry that is not
//     storage write / shader read / read later, near <= 0 or far <= near, a missing command buffer or a
//     pass not configured.
// InvalidateScreenResources does not wait for the GPU: its callers do. Render thread only.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <string>

#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"

namespace Frelk::Wexor {

class NriInteropContext;
struct NriEffectGraphTransientImageBinding;
struct PicaPerspectiveCameraState;
struct EffectsSettings;

class AmbientOcclusionPass {
public:
    AmbientOcclusionPass();
    ~AmbientOcclusionPass();
    AmbientOcclusionPass(const AmbientOcclusionPass&) = delete;
    AmbientOcclusionPass& operator=(const AmbientOcclusionPass&) = delete;

    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context);
    bool Configure(const NriEffectGraphTransientImageBinding& output, VkImage depthImage, VkFormat depthFormat,
                   VkImage normalImage, VkFormat normalFormat);
    bool Execute(std::uint32_t frameSlot, const PicaPerspectiveCameraState& camera, bool linearDepth,
                 const EffectsSettings& settings, const EffectPassBarrierPlan& plan,
                 PicaSurfaceCoordinates coordinates);
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const;
    VkImage OutputImage() const;
    VkImageView OutputView() const;
    bool OutputOwnedByNri() const;
    const EffectPassBarrierExecution& LastBarrierExecution() const;
    const std::string& UnavailableReason() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::Wexor
