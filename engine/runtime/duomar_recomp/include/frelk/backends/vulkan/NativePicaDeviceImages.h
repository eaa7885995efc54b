#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

namespace Frelk {

// Images with their own device memory and their views, as the backend that owns the device makes them (its
// allocation can be replaced by tests). The parts that make images of their own ask for them through this;
// each part's host interface adds what else that part needs of the backend.
class NativePicaDeviceImages {
public:
    virtual ~NativePicaDeviceImages() = default;
    virtual VkImage CreateDeviceImage(const VkImageCreateInfo& info, VkDeviceMemory* memory, const char* what) = 0;
    virtual VkImageView CreateImageView(VkImage image, VkFormat format, VkImageAspectFlags aspect, std::uint32_t levels,
                                        const char* what) = 0;
};

}  // namespace Frelk
