// The draw's target and pass phases, run by the recorder's target phase (NativePicaDrawTargetMapping), and
// what that phase asks of the backend: the frame it records in, the content serials counted by the targets
// part, and the frame's viewport and scissor.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/draw/VulkanDrawRecorderHost.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawPicture.h"

namespace Frelk {

NativePicaDrawTargetFrame GfxRenderingAPIVulkan::DrawRecorderHost::DrawTargetFrame() {
    return {backend_.frameSync_.frameCommandBuffers_[backend_.frameState_.frameSlot],
            backend_.frameSettings_.frameEffects_.jitterEnabled, backend_.frameSettings_.frameEffects_.jitter};
}

void GfxRenderingAPIVulkan::DrawRecorderHost::AdvanceNativePicaContentSerials(NativePicaRenderTarget& target,
                                                                              std::uint8_t domain) {
    Frelk::AdvanceNativePicaContentSerials(target, backend_.nativePicaTargets_.contentSerialCounter_, domain);
}

void GfxRenderingAPIVulkan::DrawRecorderHost::SetNativePicaDrawViewport(const std::array<float, 4>& viewport) {
    backend_.frameState_.viewport = {viewport[0], viewport[1], viewport[2], viewport[3], 0.0f, 1.0f};
    backend_.frameState_.viewportValid = true;
}

void GfxRenderingAPIVulkan::DrawRecorderHost::SetNativePicaDrawScissor(const VkRect2D& scissor) {
    backend_.frameState_.scissor = scissor;
    backend_.frameState_.scissorValid = true;
}

}  // namespace Frelk
