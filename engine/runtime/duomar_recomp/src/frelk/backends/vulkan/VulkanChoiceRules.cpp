// The backend's pure choices over what the driver offers.
#include "frelk/backends/vulkan/VulkanChoiceRules.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

namespace Frelk::VulkanRules {
namespace {

bool Offers(std::span<const VkPresentModeKHR> modes, VkPresentModeKHR mode) {
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

// The first allowed type whose flags hold all of the required ones, or none.
std::optional<std::uint32_t> FirstMemoryType(const VkPhysicalDeviceMemoryProperties& properties, std::uint32_t typeBits,
                                             VkMemoryPropertyFlags required) {
    // The bound of 32 matches the width of typeBits: shifting 1u by 32 or more would be undefined.
    // The lowest matching index wins, so the driver's own ordering of its types decides between
    // equals.
    for (std::uint32_t index = 0; index < properties.memoryTypeCount && index < 32; ++index) {
        if ((typeBits & (1u << index)) != 0 && (properties.memoryTypes[index].propertyFlags & required) == required) {
            return index;
        }
    }
    return std::nullopt;
}

// Covers only the filtering inside one level and serves both the mag and the min filter. The blend
// between levels is picked in SamplerCreateInfo: min_filter 5 is linear in both, while 4 is
// nearest inside a level and linear between levels.
VkFilter Filter(std::uint8_t encoded) {
    return encoded == 1 || encoded == 3 || encoded == 5 ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
}

// Values other than 0 and 2 repeat, so an unexpected encoding still yields a valid mode.
VkSamplerAddressMode Wrap(std::uint8_t encoded) {
    switch (encoded) {
        case 0:
            return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        case 2:
            return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        default:
            return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    }
}

}  // namespace

// Without the preferred pair the driver's first format is taken. An empty list gives
// VK_FORMAT_UNDEFINED instead of throwing, so callers must test for it before making a swapchain.
VkSurfaceFormatKHR ChooseSurfaceFormat(std::span<const VkSurfaceFormatKHR> formats) {
    for (const VkSurfaceFormatKHR& format : formats) {
        if (format.format == VK_FORMAT_B8G8R8A8_UNORM && format.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
            return format;
        }
    }
    return formats.empty() ? VkSurfaceFormatKHR{VK_FORMAT_UNDEFINED, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}
                           : formats.front();
}

// FIFO is returned without looking it up because Vulkan requires a surface to support it. Without
// vsync, immediate is tried before mailbox, and FIFO remains the fallback when neither is offered.
VkPresentModeKHR ChoosePresentMode(std::span<const VkPresentModeKHR> modes, bool vsync) {
    if (vsync) {
        return VK_PRESENT_MODE_FIFO_KHR;
    }
    for (const VkPresentModeKHR preferred : {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR}) {
        if (Offers(modes, preferred)) {
            return preferred;
        }
    }
    return VK_PRESENT_MODE_FIFO_KHR;
}

VkExtent2D ChooseExtent(const VkSurfaceCapabilitiesKHR& capabilities, std::uint32_t windowWidth,
                        std::uint32_t windowHeight) {
    // A width of 0xFFFFFFFF is Vulkan's sign that the swapchain decides the size. With another
    // value the surface dictates it, and the window size passed in is ignored.
    if (capabilities.currentExtent.width != std::numeric_limits<std::uint32_t>::max()) {
        return capabilities.currentExtent;
    }
    const VkExtent2D& low = capabilities.minImageExtent;
    const VkExtent2D& high = capabilities.maxImageExtent;
    // std::clamp needs low <= high; a driver that reports them the other way round gets the maximum.
    return {std::min(std::max(windowWidth, low.width), high.width),
            std::min(std::max(windowHeight, low.height), high.height)};
}

// One image above the minimum leaves the driver its share and still one to acquire. A maximum of 0
// means no limit: minimum 2 with maximum 0 gives 3, while minimum 3 with maximum 3 stays at 3.
std::uint32_t ChooseImageCount(const VkSurfaceCapabilitiesKHR& capabilities) {
    const std::uint32_t count = capabilities.minImageCount + 1;
    return capabilities.maxImageCount != 0 ? std::min(count, capabilities.maxImageCount) : count;
}

std::uint32_t FindMemoryType(const VkPhysicalDeviceMemoryProperties& properties, std::uint32_t typeBits,
                             VkMemoryPropertyFlags required) {
    if (const std::optional<std::uint32_t> index = FirstMemoryType(properties, typeBits, required)) {
        return *index;
    }
    throw std::runtime_error("Vulkan memory type was not found");
}

std::uint32_t FindReadbackMemoryType(const VkPhysicalDeviceMemoryProperties& properties, std::uint32_t typeBits) {
    constexpr VkMemoryPropertyFlags kVisible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    // Cached memory comes first because the CPU reads it far faster than uncached memory. The
    // second choice may lack coherence, in which case the mapped range has to be invalidated
    // before the CPU reads it.
    for (const VkMemoryPropertyFlags wanted :
         {kVisible | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT | VK_MEMORY_PROPERTY_HOST_CACHED_BIT,
          kVisible | VK_MEMORY_PROPERTY_HOST_CACHED_BIT, kVisible | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT}) {
        if (const std::optional<std::uint32_t> index = FirstMemoryType(properties, typeBits, wanted)) {
            return *index;
        }
    }
    throw std::runtime_error("Vulkan readback memory type was not found");
}

VkSamplerCreateInfo SamplerCreateInfo(const RendererDuomar::NativeSamplerState& state, std::uint32_t uploadedLevels) {
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = Filter(state.mag_filter);
    info.minFilter = Filter(state.min_filter);
    info.mipmapMode =
        state.min_filter == 4 || state.min_filter == 5 ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = Wrap(state.wrap_s);
    info.addressModeV = Wrap(state.wrap_t);
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    info.mipLodBias = state.lod_bias;
    // Both LOD limits stay within the levels actually uploaded: with 3 levels and a max_level of
    // 10, maxLod is 2. Zero levels is handled apart because 0 - 1 would wrap to a huge unsigned
    // value.
    const std::uint32_t lastLevel = uploadedLevels == 0 ? 0 : uploadedLevels - 1;
    info.minLod = static_cast<float>(std::min(state.min_level, lastLevel));
    info.maxLod = static_cast<float>(std::min(state.max_level, lastLevel));
    info.anisotropyEnable = VK_FALSE;
    info.compareEnable = VK_FALSE;
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    info.unnormalizedCoordinates = VK_FALSE;
    return info;
}

// Supports just the three transitions an upload or a fresh image needs and throws for others. From
// UNDEFINED the old contents are discarded, so there is no earlier write to wait for and the
// source access is 0.
LayoutBarrier LayoutTransitionBarrier(VkImageLayout oldLayout, VkImageLayout newLayout) {
    if (oldLayout == VK_IMAGE_LAYOUT_UNDEFINED && newLayout == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL) {
        return {VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT};
    }
    if (oldLayout == VK_IMAGE_LAYOUT_UNDEFINED && newLayout == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) {
        return {VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT};
    }
    if (oldLayout == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL && newLayout == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) {
        return {VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                VK_ACCESS_SHADER_READ_BIT};
    }
    throw std::runtime_error("unsupported WEXOR Vulkan image layout transition");
}

}  // namespace Frelk::VulkanRules
