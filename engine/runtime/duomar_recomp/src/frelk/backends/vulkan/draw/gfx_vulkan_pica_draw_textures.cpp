// What the texture part of the native PICA draw (draw/NativePicaDrawTextures.h) asks of the backend beyond
// the texture cache's lookups: the frame's settings, the replacement generation, and whether the pipelines
// can take geometry shaders.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

namespace Frelk {

NativePicaDrawTexturesFrame GfxRenderingAPIVulkan::DrawTexturesFrame() const {
    NativePicaDrawTexturesFrame frame;
    frame.settings = &renderingSettings_;
    frame.texturePackGeneration = texturePackGeneration_;
    frame.geometryShaders = picaPipelines_.nativePicaGeometryShaders_;
    return frame;
}

}  // namespace Frelk
