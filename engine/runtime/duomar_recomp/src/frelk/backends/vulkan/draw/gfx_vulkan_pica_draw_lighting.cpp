// The surface lighting part of the native PICA draw (draw/NativePicaDrawLighting.h) on the backend: what
// the part asks of the backend (the frame's settings, environment lighting, temporal sample and number,
// whether owned draws are on, and the latest shadow histories the directional shadow pass holds for a
// target).
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/draw/VulkanDrawRecorderHost.h"

namespace Frelk {

NativePicaDrawLightingFrame GfxRenderingAPIVulkan::DrawRecorderHost::DrawLightingFrame() const {
    NativePicaDrawLightingFrame frame;
    frame.settings = &backend_.frameSettings_.renderingSettings_;
    frame.environment = &backend_.frameSettings_.environmentLighting_;
    frame.temporalSample = &backend_.sceneState_.mainSceneFrame_.TemporalSample();
    frame.frameNumber = backend_.frameState_.frameNumber;
    frame.ownedDraws = backend_.effectPasses_.pipelineBridge_.OwnedDrawsEnabled();
    return frame;
}

Wexor::PointShadowHistorySnapshot GfxRenderingAPIVulkan::DrawRecorderHost::FindLatestPointShadowHistory(
    std::uint64_t namespaceId, std::uint32_t colorAddress, std::uint64_t frame) const {
    return backend_.effectPasses_.directionalShadows_.FindLatestPointHistory(namespaceId, colorAddress, frame);
}

std::optional<Wexor::NriDirectionalShadowHistorySnapshot>
GfxRenderingAPIVulkan::DrawRecorderHost::FindLatestDirectionalShadowHistory(std::uint64_t namespaceId,
                                                                            std::uint32_t colorAddress,
                                                                            std::uint64_t frame) const {
    return backend_.effectPasses_.directionalShadows_.FindLatestHistory(namespaceId, colorAddress, frame);
}

}  // namespace Frelk
