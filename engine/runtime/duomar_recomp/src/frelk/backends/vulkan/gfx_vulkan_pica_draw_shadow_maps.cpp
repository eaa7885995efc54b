// The directional and point shadow maps rendered at the anchors the composition schedule placed, before a
// draw or at a target's end. The shadow passes are not part of this build yet: no map is rendered, and
// nothing is recorded, so an anchor reached in the draw stream or at a display transfer is harmless.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

namespace Frelk {

bool GfxRenderingAPIVulkan::TryRenderDirectionalShadowMap(NativePicaRenderTarget&, const Wexor::GraphicsSettings&,
                                                          const RendererDuomar::PicaCompositionStageAnchor&) {
    return false;
}

bool GfxRenderingAPIVulkan::TryRenderPointShadowMaps(NativePicaRenderTarget&, const Wexor::GraphicsSettings&,
                                                     const RendererDuomar::PicaCompositionStageAnchor&) {
    return false;
}

}  // namespace Frelk
