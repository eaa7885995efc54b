// The release of the display effect graph's screen-sized images. The reconfigurations (a new sample count,
// a target reset) run it before the render targets go, because the passes hold images sized and bound to
// them; the graph itself runs it, without the transient arena, when its image clients must let go.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/display/VulkanDisplayGraphHost.h"

namespace Frelk {

void GfxRenderingAPIVulkan::ForgetNativePicaEffectNriTextures() {
    for (const VkImage image :
         {effectPasses_.motionVectors_.OutputImage(), effectPasses_.motionVectors_.ReactiveImage()}) {
        if (image != VK_NULL_HANDLE) {
            effectPasses_.interop_.ForgetTexture(image);
        }
    }
}

void GfxRenderingAPIVulkan::ReleaseEffectGraphScreenImages(bool withArena) {
    const auto retireSurface = [this](std::size_t index) { displayGraph_.RetireNativePicaEffectSurface(index); };
    effectPasses_.gtao_.InvalidateScreenResources();
    effectPasses_.cacao_.InvalidateScreenResources();
    effectPasses_.mxao_.InvalidateScreenResources();
    if (!withArena) {
        effectPasses_.hiZDepthPyramid_.InvalidateScreenResources();
    }
    effectPasses_.sssr_.InvalidateScreenResources();
    effectPasses_.brixelizerGi_.InvalidateScreenResources();
    effectPasses_.screenSpaceGi_.InvalidateScreenResources();
    effectPasses_.reflectionMaterialResolve_.InvalidateScreenResources();
    effectPasses_.linearSceneColor_.InvalidateScreenResources();
    if (withArena) {
        effectPasses_.hiZDepthPyramid_.InvalidateScreenResources();
    }
    retireSurface(0);
    effectPasses_.hiZReflection_.InvalidateScreenResources();
    retireSurface(1);
    effectPasses_.motionVectors_.InvalidateScreenResources();
    retireSurface(2);
    effectPasses_.upscaler_.InvalidateScreenResources();
    effectPasses_.upscalerGuide_.InvalidateScreenResources();
    effectPasses_.nativeUiOverlay_.InvalidateScreenResources();
    retireSurface(3);
    effectPasses_.sceneComposite_.InvalidateScreenResources();
    effectPasses_.smaa_.InvalidateScreenResources();
    if (withArena) {
        effectPasses_.transientArena_.InvalidateScreenResources();
    }
    retireSurface(4);
    effectPasses_.taa_.InvalidateScreenResources();
    effectPasses_.effectGraphFrameFlags_ = {};
    ClearPicaTemporalHistory();
}

void GfxRenderingAPIVulkan::DisplayGraphHost::ReleaseEffectGraphImageClients() {
    backend_.ReleaseEffectGraphScreenImages(false);
}

}  // namespace Frelk
