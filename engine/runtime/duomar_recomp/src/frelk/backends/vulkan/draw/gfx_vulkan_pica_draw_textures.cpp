// The texture part of the native PICA draw (draw/NativePicaDrawTextures.h) on the backend: the phase's
// entry points, and what the part asks of the backend beyond the texture cache's lookups (the frame's
// settings, the replacement generation, and whether the pipelines can take geometry shaders).
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

namespace Frelk {

NativePicaDrawTexturesFrame GfxRenderingAPIVulkan::DrawTexturesFrame() const {
    NativePicaDrawTexturesFrame frame;
    frame.settings = &frameSettings_.renderingSettings_;
    frame.texturePackGeneration = frameSettings_.texturePackGeneration_;
    frame.geometryShaders = picaPipelines_.nativePicaGeometryShaders_;
    return frame;
}

}  // namespace Frelk
