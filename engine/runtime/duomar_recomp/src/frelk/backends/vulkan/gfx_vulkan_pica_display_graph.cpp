// The display effect graph over a display image: planning the frame's display effects, the scene-effect
// passes, anti-aliasing and upscaling, the UI overlay and the scanout onto the swapchain image, or, for a
// copy, the composition of a target's scene. None of it is part of this build yet: a presentation shows
// nothing new (the frame end keeps presenting what it has) and succeeds, so the display transfers that
// lead to it can be carried out and checked on their own.
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

namespace Frelk {

bool GfxRenderingAPIVulkan::ExecuteNativePicaDisplayGraph(const RendererDuomar::PicaDisplayTransferView&,
                                                          NativePicaDisplayImage&, NativePicaRenderTarget*,
                                                          GpuTextureCopySourceImport*, std::string*, bool) {
    return true;
}

}  // namespace Frelk
