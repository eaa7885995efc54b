// The texture part of the native PICA draw (draw/NativePicaDrawTextures.h) on the backend: the phase's
// entry points, and what the part asks of the backend beyond the texture cache's lookups (the frame's
// settings, the replacement generation, and whether the pipelines can take geometry shaders).
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/draw/VulkanDrawRecorderHost.h"

namespace Frelk {

NativePicaDrawTexturesFrame GfxRenderingAPIVulkan::DrawRecorderHost::DrawTexturesFrame() const {
    NativePicaDrawTexturesFrame frame;
    frame.settings = &backend_.frameSettings_.renderingSettings_;
    frame.texturePackGeneration = backend_.frameSettings_.texturePackGeneration_;
    frame.geometryShaders = backend_.picaPipelines_.nativePicaGeometryShaders_;
    return frame;
}

}  // namespace Frelk
