// The surface lighting part of the native PICA draw (draw/NativePicaDrawLighting.h) on the backend: the
// phase's entry points, and what the part asks of the backend (the frame's settings, environment
// lighting, temporal sample and number, whether owned draws are on, and the latest shadow histories the
// directional shadow pass holds for a target).
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

namespace Frelk {

void GfxRenderingAPIVulkan::BuildNativePicaDrawShadowReceiverBinding(NativePicaDrawContext& context) {
    drawRecorder_.lighting_.BuildNativePicaDrawShadowReceiverBinding(context);
}

NativePicaDrawLightingFrame GfxRenderingAPIVulkan::DrawLightingFrame() const {
    NativePicaDrawLightingFrame frame;
    frame.settings = &frameSettings_.renderingSettings_;
    frame.environment = &frameSettings_.environmentLighting_;
    frame.temporalSample = &mainSceneFrame_.TemporalSample();
    frame.frameNumber = frameState_.frameNumber;
    frame.ownedDraws = effectPasses_.pipelineBridge_.OwnedDrawsEnabled();
    return frame;
}

Wexor::PointShadowHistorySnapshot GfxRenderingAPIVulkan::FindLatestPointShadowHistory(std::uint64_t namespaceId,
                                                                                      std::uint32_t colorAddress,
                                                                                      std::uint64_t frame) const {
    return effectPasses_.directionalShadows_.FindLatestPointHistory(namespaceId, colorAddress, frame);
}

std::optional<Wexor::NriDirectionalShadowHistorySnapshot> GfxRenderingAPIVulkan::FindLatestDirectionalShadowHistory(
    std::uint64_t namespaceId, std::uint32_t colorAddress, std::uint64_t frame) const {
    return effectPasses_.directionalShadows_.FindLatestHistory(namespaceId, colorAddress, frame);
}

}  // namespace Frelk
