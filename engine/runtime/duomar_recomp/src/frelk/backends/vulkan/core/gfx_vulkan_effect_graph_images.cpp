// The release of the display effect graph's screen-sized images. The reconfigurations (a new sample count,
// a target reset) run it before the render targets go, because the passes hold images sized and bound to
// them; the graph itself runs it, without the transient arena, when its image clients must let go.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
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

void GfxRenderingAPIVulkan::PicaSceneSteps::ReleaseEffectGraphScreenImages(bool withArena) {
    const auto retireSurface = [this](std::size_t index) {
        backend_.displayGraph_.RetireNativePicaEffectSurface(index);
    };
    backend_.effectPasses_.gtao_.InvalidateScreenResources();
    backend_.effectPasses_.cacao_.InvalidateScreenResources();
    backend_.effectPasses_.mxao_.InvalidateScreenResources();
    if (!withArena) {
        backend_.effectPasses_.hiZDepthPyramid_.InvalidateScreenResources();
    }
    backend_.effectPasses_.sssr_.InvalidateScreenResources();
    backend_.effectPasses_.brixelizerGi_.InvalidateScreenResources();
    backend_.effectPasses_.screenSpaceGi_.InvalidateScreenResources();
    backend_.effectPasses_.reflectionMaterialResolve_.InvalidateScreenResources();
    backend_.effectPasses_.linearSceneColor_.InvalidateScreenResources();
    if (withArena) {
        backend_.effectPasses_.hiZDepthPyramid_.InvalidateScreenResources();
    }
    retireSurface(0);
    backend_.effectPasses_.hiZReflection_.InvalidateScreenResources();
    retireSurface(1);
    backend_.effectPasses_.motionVectors_.InvalidateScreenResources();
    retireSurface(2);
    backend_.effectPasses_.upscaler_.InvalidateScreenResources();
    backend_.effectPasses_.upscalerGuide_.InvalidateScreenResources();
    backend_.effectPasses_.nativeUiOverlay_.InvalidateScreenResources();
    retireSurface(3);
    backend_.effectPasses_.sceneComposite_.InvalidateScreenResources();
    backend_.effectPasses_.smaa_.InvalidateScreenResources();
    if (withArena) {
        backend_.effectPasses_.transientArena_.InvalidateScreenResources();
    }
    retireSurface(4);
    backend_.effectPasses_.taa_.InvalidateScreenResources();
    backend_.effectPasses_.effectGraphFrameFlags_ = {};
    ClearPicaTemporalHistory();
}

void GfxRenderingAPIVulkan::DisplayGraphHost::ReleaseEffectGraphImageClients() {
    backend_.picaSceneSteps_->ReleaseEffectGraphScreenImages(false);
}

}  // namespace Frelk
