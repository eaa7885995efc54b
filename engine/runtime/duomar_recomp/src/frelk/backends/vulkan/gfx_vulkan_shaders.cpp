// Native PICA shader resolution and the start-up preparation of PICA programs. Init and Shutdown
// already call these members in their places; until the resolution is built no program is prepared
// and the preparation reports nothing to do.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

namespace Frelk {

void GfxRenderingAPIVulkan::ConfigureNativePicaAotShaders() {
    Step("ConfigureNativePicaAotShaders");
}
void GfxRenderingAPIVulkan::FinishNativePicaAotShaders() {
    Step("FinishNativePicaAotShaders");
}
void GfxRenderingAPIVulkan::CreateShaderResources() {
    Step("CreateShaderResources");
}

void GfxRenderingAPIVulkan::PrepareNativePicaPrograms(std::span<const RendererDuomar::PicaVertexArtifact>) {}
bool GfxRenderingAPIVulkan::UsesAlwaysAvailablePrograms() const {
    return false;
}
void GfxRenderingAPIVulkan::RegisterTitlePassPrograms(std::span<const Renderer::PassShaderArtifact>) {}
RendererDuomar::PicaPreparationStatus GfxRenderingAPIVulkan::PreparationStatus() const {
    return {};
}

}  // namespace Frelk
