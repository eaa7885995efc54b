// The scene a copy of a render target samples. While no display effect composes scenes for copies, the
// copied scene is the target's own colour image as the draws left it.
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

namespace Frelk {

bool GfxRenderingAPIVulkan::ComposeNativePicaSceneForCopy(NativePicaRenderTarget& target, std::uint64_t,
                                                          GpuTextureCopySourceImport& source, std::string* error,
                                                          const RendererDuomar::PicaCompositionStageAnchor*) {
    source = {};
    if (target.color.image == VK_NULL_HANDLE || target.width == 0 || target.height == 0) {
        if (error != nullptr) {
            *error = "native scene boundary declared no sampled source";
        }
        return false;
    }
    source.image = target.color.image;
    source.format = VK_FORMAT_R8G8B8A8_UNORM;
    source.width = target.width;
    source.height = target.height;
    source.sourceShaderRead = false;
    source.encoding = 2;
    source.sceneEffects = false;
    return true;
}

}  // namespace Frelk
