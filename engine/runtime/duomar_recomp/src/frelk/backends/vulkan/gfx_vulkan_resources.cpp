// The renderer's cache files, its common Vulkan resources and the GPU resources of the native PICA
// path. Init and Shutdown already call these members in their places; until the resources are built
// they create and release nothing, the shader cache directory is empty (no cache is kept) and the NRI
// pipeline cache starts empty.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

namespace Frelk {

void GfxRenderingAPIVulkan::CreatePipelineCache() {
    Step("CreatePipelineCache");
}
void GfxRenderingAPIVulkan::StorePipelineCache() {
    Step("StorePipelineCache");
}
void GfxRenderingAPIVulkan::LoadDlssFeatureRecord() {
    Step("LoadDlssFeatureRecord");
}
std::string GfxRenderingAPIVulkan::ShaderCacheDirectory() {
    return {};
}
std::vector<std::uint8_t> GfxRenderingAPIVulkan::LoadNriPipelineCache() {
    return {};
}
void GfxRenderingAPIVulkan::CreateFrameResources() {
    Step("CreateFrameResources");
}
void GfxRenderingAPIVulkan::CreateFallbackTexture() {
    Step("CreateFallbackTexture");
}
void GfxRenderingAPIVulkan::DestroyLegacyResources() {
    DestroyGraphicsPipelines();
}
void GfxRenderingAPIVulkan::DestroyGraphicsPipelines() {
    Step("DestroyGraphicsPipelines");
}
void GfxRenderingAPIVulkan::ShutdownImGuiBackend() {
    Step("ShutdownImGuiBackend");
}
void GfxRenderingAPIVulkan::FlushGpuTextureCopyPrefix() {}
void GfxRenderingAPIVulkan::DestroyNativePicaGeometryResources() {
    Step("DestroyNativePicaGeometryResources");
}
void GfxRenderingAPIVulkan::DestroyNativePicaShaderResources() {
    Step("DestroyNativePicaShaderResources");
}
void GfxRenderingAPIVulkan::DestroyGpuTextureCopySurfaces() {
    Step("DestroyGpuTextureCopySurfaces");
}
void GfxRenderingAPIVulkan::DestroyRawCopyEncodeResources() {
    Step("DestroyRawCopyEncodeResources");
}

}  // namespace Frelk
