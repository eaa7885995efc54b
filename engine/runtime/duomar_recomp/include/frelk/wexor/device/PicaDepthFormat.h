#pragma once
// The depth attachment format of the native PICA path and the swapchain: the first of D32_SFLOAT,
// D32_SFLOAT_S8_UINT and D24_UNORM_S8_UINT that the device can both render depth into and sample with
// optimal tiling, so later passes can read the depth they drew. Throws std::runtime_error when none is.
#include <vulkan/vulkan.h>

#include <functional>

namespace Frelk::Wexor {

VkFormat FindPicaDepthFormat(VkPhysicalDevice physicalDevice);

// The same choice over the optimal-tiling features of each candidate format.
VkFormat FindPicaDepthFormat(const std::function<VkFormatFeatureFlags(VkFormat)>& optimalTilingFeatures);

}  // namespace Frelk::Wexor
