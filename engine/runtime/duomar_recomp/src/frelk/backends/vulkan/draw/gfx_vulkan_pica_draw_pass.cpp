// The draw's target and pass phases, run by the recorder's target phase (NativePicaDrawTargetMapping), and
// what that phase asks of the backend: the frame it records in, the content serials counted by the targets
// part, and the frame's viewport and scissor.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawPicture.h"

namespace Frelk {

NativePicaDrawTargetFrame GfxRenderingAPIVulkan::DrawTargetFrame() {
    return {frameSync_.frameCommandBuffers_[frameState_.frameSlot], frameSettings_.frameEffects_.jitterEnabled,
            frameSettings_.frameEffects_.jitter};
}

void GfxRenderingAPIVulkan::AdvanceNativePicaContentSerials(NativePicaRenderTarget& target, std::uint8_t domain) {
    Frelk::AdvanceNativePicaContentSerials(target, nativePicaTargets_.contentSerialCounter_, domain);
}

void GfxRenderingAPIVulkan::SetNativePicaDrawViewport(const std::array<float, 4>& viewport) {
    frameState_.viewport = {viewport[0], viewport[1], viewport[2], viewport[3], 0.0f, 1.0f};
    frameState_.viewportValid = true;
}

void GfxRenderingAPIVulkan::SetNativePicaDrawScissor(const VkRect2D& scissor) {
    frameState_.scissor = scissor;
    frameState_.scissorValid = true;
}

}  // namespace Frelk
