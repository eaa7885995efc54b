#pragma once
// Reads one mip level of an image back to the host on the backend's own device:
//   - ReadImageLevel copies it (the image needs transfer-source usage) through the backend's readback
//     buffer and immediate commands;
//   - SampleImageLevel fetches every texel in a compute shader from a view of the image, for the
//     textures, whose usage is only sampled and transfer destination. RGBA8 texels come back as four
//     bytes (exact for UNORM), unsigned-integer texels as four 32-bit words.
// The image is in the given layout (shader-read-only for sampling) before and after.
#include <cstdint>
#include <vector>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

namespace wexor::test::vulkan {

std::vector<std::uint8_t> ReadImageLevel(Frelk::GfxRenderingAPIVulkan& vulkan, VkImage image, VkImageLayout layout,
                                         std::uint32_t width, std::uint32_t height, std::uint32_t level,
                                         std::uint32_t texelBytes);

std::vector<std::uint8_t> SampleImageLevel(Frelk::GfxRenderingAPIVulkan& vulkan, VkImageView view, bool unsignedInteger,
                                           std::uint32_t width, std::uint32_t height, std::uint32_t level);

}  // namespace wexor::test::vulkan
