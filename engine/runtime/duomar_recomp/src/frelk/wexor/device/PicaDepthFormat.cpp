// The depth attachment format choice.
#include "frelk/wexor/device/PicaDepthFormat.h"

#include <stdexcept>

namespace Frelk::Wexor {

// Returns the first of three depth formats, plain 32-bit float before the two with stencil, that
// works as both depth attachment and sampled image in optimal tiling, and throws when none does.
// The feature query is passed in, so the choice needs no device; the second overload supplies the
// real query.
VkFormat FindPicaDepthFormat(const std::function<VkFormatFeatureFlags(VkFormat)>& optimalTilingFeatures) {
    constexpr VkFormatFeatureFlags kNeeded =
        VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
    for (const VkFormat format : {VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT}) {
        if ((optimalTilingFeatures(format) & kNeeded) == kNeeded) {
            return format;
        }
    }
    throw std::runtime_error("Vulkan device has no sampleable depth attachment format");
}

VkFormat FindPicaDepthFormat(VkPhysicalDevice physicalDevice) {
    return FindPicaDepthFormat([physicalDevice](VkFormat format) {
        VkFormatProperties properties{};
        vkGetPhysicalDeviceFormatProperties(physicalDevice, format, &properties);
        return properties.optimalTilingFeatures;
    });
}

}  // namespace Frelk::Wexor
