#pragma once
// The backend's own steps of its bring-up and its shutdown, kept out of the backend's public header; it
// holds no state. Only the backend's sources include this header.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

namespace Frelk {

class GfxRenderingAPIVulkan::LifecycleSteps {
public:
    explicit LifecycleSteps(GfxRenderingAPIVulkan& backend) : backend_(backend) {}

    // Gives the parts their references and host objects; the constructor calls it once they exist.
    void AttachParts();

    // Init steps.
    void InitNriComponents();
    void InitNriPicaComponents();
    void InitEffectPasses();
    void PublishCapabilities();
    void PublishUpscalerCapabilities();
    void PublishPresentationCapabilities();
    void SettlePreparationMode();
    void InitScenePasses();
    void CreateRenderPasses();
    void CreateGeometryGuideFallback();

    // Shutdown steps.
    void DrainStartupPreparation();
    // A frame still open at shutdown (its caller stopped between StartFrame and EndFrame) is never submitted.
    // Its open passes end now, while the components that began them still exist: later teardown steps end
    // whatever pass they find open, and would otherwise record into a command buffer whose rendering scope
    // they no longer know. The slot's resources go with the rest of the teardown.
    void AbandonOpenFrame();
    void ShutdownPasses();
    void DestroyLegacyResources();
    void DestroyShaderResources();
    void DestroySyncObjects();
    void ForgetRunState();

private:
    GfxRenderingAPIVulkan& backend_;
};

}  // namespace Frelk
