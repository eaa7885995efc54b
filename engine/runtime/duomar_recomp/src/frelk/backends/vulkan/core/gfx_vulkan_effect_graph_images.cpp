// The release of the display effect graph's screen-sized images. The reconfigurations (a new sample count,
// a target reset) run it before the render targets go, because the passes hold images sized and bound to
// them; the graph itself runs it, without the transient arena, when its image clients must let go.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

namespace Frelk {

void GfxRenderingAPIVulkan::ForgetNativePicaEffectNriTextures() {
    for (const VkImage image : {motionVectors_.OutputImage(), motionVectors_.ReactiveImage()}) {
        if (image != VK_NULL_HANDLE) {
            interop_.ForgetTexture(image);
        }
    }
}

void GfxRenderingAPIVulkan::ReleaseEffectGraphScreenImages(bool withArena) {
    const auto retireSurface = [this](std::size_t index) { displayGraph_.RetireNativePicaEffectSurface(index); };
    gtao_.InvalidateScreenResources();
    cacao_.InvalidateScreenResources();
    mxao_.InvalidateScreenResources();
    if (!withArena) {
        hiZDepthPyramid_.InvalidateScreenResources();
    }
    sssr_.InvalidateScreenResources();
    brixelizerGi_.InvalidateScreenResources();
    screenSpaceGi_.InvalidateScreenResources();
    reflectionMaterialResolve_.InvalidateScreenResources();
    linearSceneColor_.InvalidateScreenResources();
    if (withArena) {
        hiZDepthPyramid_.InvalidateScreenResources();
    }
    retireSurface(0);
    hiZReflection_.InvalidateScreenResources();
    retireSurface(1);
    motionVectors_.InvalidateScreenResources();
    retireSurface(2);
    upscaler_.InvalidateScreenResources();
    upscalerGuide_.InvalidateScreenResources();
    nativeUiOverlay_.InvalidateScreenResources();
    retireSurface(3);
    sceneComposite_.InvalidateScreenResources();
    smaa_.InvalidateScreenResources();
    if (withArena) {
        transientArena_.InvalidateScreenResources();
    }
    retireSurface(4);
    taa_.InvalidateScreenResources();
    effectGraphFrameFlags_ = {};
    ClearPicaTemporalHistory();
}

void GfxRenderingAPIVulkan::ReleaseEffectGraphImageClients() {
    ReleaseEffectGraphScreenImages(false);
}

}  // namespace Frelk
