#pragma once
// The backend's own steps of the frame cycle (core/gfx_vulkan_cycle.cpp), kept out of the backend's public
// header; it holds no state. Only the backend's sources and the tests' backend probe include it.
#include <cstdint>

#include "frelk/backends/vulkan/FrameStartDiagnostics.h"
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

namespace Frelk {

class GfxRenderingAPIVulkan::FrameCycleSteps {
public:
    explicit FrameCycleSteps(GfxRenderingAPIVulkan& backend) : backend_(backend) {}

    void ApplyPendingPresentation(Wexor::GraphicsSettingsRuntime& runtime);
    FrameEffectDecisions TakeFrameSettings(Wexor::GraphicsSettingsRuntime& runtime);
    void TakeEnvironmentLighting(const RendererDuomar::PicaEnvironmentLighting& next);
    void TakeRenderingSettings(Wexor::GraphicsSettings next, std::uint64_t revision);
    void ConfigureTexturePacks();
    void UpdateEffectGraph(const RendererDuomar::PicaAttachmentFeatureRequests& requests);
    void UpdateAuxiliaryAttachments();
    void ApplyTemporalState(const FrameEffectDecisions& decisions);
    void ResetTemporalHistory();
    void InvalidateShadowHistory();
    bool PrepareSwapchainForFrame(const FrameEffectDecisions& decisions, FrameStartTiming& timing);
    void RetireFrameSlot(std::uint32_t slot, FrameStartTiming& timing);
    bool AcquireFrameImage();
    void BeginFrameCommands();
    void BeginFrameRecording();

private:
    GfxRenderingAPIVulkan& backend_;
};

}  // namespace Frelk
