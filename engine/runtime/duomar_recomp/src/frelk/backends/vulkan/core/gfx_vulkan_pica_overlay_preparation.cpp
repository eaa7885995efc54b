// Readies the swapchain image for the engine's own overlay: the PICA path's picture under it (closing the
// PICA pass after this frame's scanout, or re-presenting the last scanout after start-up, a reset or in a
// frame without a presentation, so the window keeps showing the game), then the overlay render pass, which
// loads what is there.
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"

namespace Frelk {

bool GfxRenderingAPIVulkan::PrepareOverlay(std::string* error) {
    if (!frameState_.frameActive) {
        if (error != nullptr) {
            *error = "native PICA overlay requested outside an active frame";
        }
        return false;
    }
    gpuProfiler_.Mark(frameState_.frameSlot, "overlay_prepare", frameSync_.frameCommandBuffers_[frameState_.frameSlot]);
    if ((overlayPassOpen_ && frameState_.renderPassOpen) || !displayGraph_.persistentScanout_.has_value()) {
        return true;
    }
    // The last picture goes under the overlay after a reset, and also in a frame the game presented nothing
    // in: the overlay pass loads the image, which would otherwise hold nothing defined.
    if (!displayGraph_.nativeScanoutPresented_ || !displayGraph_.scanoutPresented_) {
        RendererDuomar::PicaDisplayTransferView again = *displayGraph_.persistentScanout_;
        again.present = true;
        if (!SubmitPicaDisplayTransfer(again, error)) {
            return false;
        }
        // A re-presentation that showed nothing leaves the image unwritten this frame: the legacy pass
        // clears it, as the frame end would, so the overlay pass loads a defined picture.
        if (!displayGraph_.scanoutPresented_) {
            BeginRenderPassIfNeeded();
        }
    }
    // Whatever pass is still open ends before the overlay's begins.
    EndNativePicaRenderPass();
    picaSceneSteps_->EndLegacyRenderPassForNativePica();
    if (overlayRenderPass_ == VK_NULL_HANDLE || swapchain_.FramebufferCount() == 0 ||
        frameState_.imageIndex >= swapchain_.FramebufferCount()) {
        if (error != nullptr) {
            *error = "native PICA overlay render pass is unavailable";
        }
        return false;
    }
    VkRenderPassBeginInfo begin = VkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
    begin.renderPass = overlayRenderPass_;
    begin.framebuffer = swapchain_.Framebuffer(frameState_.imageIndex);
    begin.renderArea = {{0, 0}, swapchain_.Extent()};
    vkCmdBeginRenderPass(frameSync_.frameCommandBuffers_[frameState_.frameSlot], &begin, VK_SUBPASS_CONTENTS_INLINE);
    // The overlay stays open to the frame end, which closes it.
    gpuProfiler_.BeginScope(frameState_.frameSlot, Wexor::GpuProfileScope::Overlay,
                            frameSync_.frameCommandBuffers_[frameState_.frameSlot]);
    frameState_.renderPassOpen = true;
    overlayPassOpen_ = true;
    ApplyDynamicViewportAndScissor();
    diagnostics_.RecordOverlay();
    return true;
}

}  // namespace Frelk
