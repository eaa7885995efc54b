#pragma once
// The effect pass that runs an upscaler into the effect graph's upscaler output image (RGBA16F, bound by
// Configure from the transient image arena): NIS, or a temporal upscaler (FSR, or DLSS turned upright around
// the dispatch when surface coordinates are given). The output is moved into the plan's write state before
// and its final state after the dispatch, counted as graph transitions and committed to the bound tracker
// only when recorded; the orientation pass's own images count as private transitions.
// Every call answers false rather than throwing; the display graph then takes another path. The
// VkCommandBuffer arguments are not used: all recording goes to the frame slot's wrapped command buffer.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <optional>
#include <string>

#include "frelk/wexor/Upscalers.h"
#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/upscalers/NriTemporalUpscaleDispatchDesc.h"
#include "frelk/wexor/upscalers/UpscalerOrientationPass.h"

namespace Frelk::Wexor {

class NriInteropContext;
class ResourceStateTracker;
struct NriEffectGraphTransientImageBinding;

class NriUpscalerPass {
public:
    NriUpscalerPass() = default;
    ~NriUpscalerPass() { Shutdown(); }
    NriUpscalerPass(const NriUpscalerPass&) = delete;
    NriUpscalerPass& operator=(const NriUpscalerPass&) = delete;

    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context);
    void Shutdown();
    void ReleaseOutput();
    void InvalidateScreenResources();
    bool Configure(const NriEffectGraphTransientImageBinding& binding);
    bool Available() const;
    bool FsrAvailable() const;
    bool DlssAvailable() const;

    bool Execute(VkCommandBuffer commandBuffer, std::uint32_t frameSlot, VkImage inputImage, VkFormat inputFormat,
                 std::uint32_t inputWidth, std::uint32_t inputHeight, UpscalerQuality quality, float sharpness,
                 const EffectPassBarrierPlan& plan, SceneColorEncoding encoding);
    bool ExecuteFsr(VkCommandBuffer commandBuffer, NriTemporalUpscaleDispatchDesc desc,
                    const EffectPassBarrierPlan& plan);
    bool ExecuteDlss(VkCommandBuffer commandBuffer, NriTemporalUpscaleDispatchDesc desc,
                     const EffectPassBarrierPlan& plan, std::optional<PicaSurfaceCoordinates> coordinates);

    VkImage OutputImage() const { return outputImage_; }
    VkImageView OutputView() const { return outputView_; }
    std::uint32_t OutputWidth() const { return outputWidth_; }
    std::uint32_t OutputHeight() const { return outputHeight_; }
    SceneColorEncoding OutputEncoding() const { return outputEncoding_; }
    const EffectPassBarrierExecution& LastBarrierExecution() const { return execution_; }
    bool BarriersOwnedByNri() const { return barriersOwnedByNri_; }
    bool LastDispatchUpright() const { return lastDispatchUpright_; }
    const std::string& UnavailableReason() const { return reason_; }
    bool OutputOwnedByNri() const;

private:
    enum class Temporal { Fsr, Dlss };
    bool ExecuteTemporal(Temporal provider, NriTemporalUpscaleDispatchDesc desc, const EffectPassBarrierPlan& plan,
                         std::optional<PicaSurfaceCoordinates> coordinates);
    // The plan's entry for the upscaler output when it names a resource with a write state.
    static const EffectPassOutputBarrier* UsableOutput(const EffectPassBarrierPlan& plan);
    bool TransitionOutput(std::uint32_t frameSlot, ResourceAccess after);

    VkDevice device_ = VK_NULL_HANDLE;
    NriInteropContext* context_ = nullptr;
    VkImage outputImage_ = VK_NULL_HANDLE;
    VkImageView outputView_ = VK_NULL_HANDLE;
    std::uint32_t outputWidth_ = 0;
    std::uint32_t outputHeight_ = 0;
    bool barriersOwnedByNri_ = false;
    EffectPassBarrierExecution execution_;
    ResourceStateTracker* tracker_ = nullptr;
    SceneColorEncoding outputEncoding_{};
    UpscalerOrientationPass orientation_;
    bool lastDispatchUpright_ = false;
    std::string reason_ = "NRI upscaler is not initialized";
};

}  // namespace Frelk::Wexor
