#pragma once
// The one way the Vulkan backend calls Vulkan: a result other than VK_SUCCESS (positive ones too)
// becomes a std::runtime_error naming the call and the result, and instance commands the loader may
// lack are looked up with a message that tells the user what to update. Callers deal with the
// results they expect (suboptimal, out of date, not ready, timeout) before checking. Structures are
// made zeroed with their type set; the plain 2D image description is shared by every image the backend
// makes.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace Frelk {

inline void CheckVk(VkResult result, const char* what) {
    if (result != VK_SUCCESS) {
        throw std::runtime_error(std::string(what) + " failed with VkResult " +
                                 std::to_string(static_cast<int>(result)));
    }
}

// A zeroed Vulkan structure of the given type.
template <typename Structure>
Structure VkStruct(VkStructureType type) {
    Structure structure{};
    structure.sType = type;
    return structure;
}

// A 2D image of one layer and one sample, optimal tiling, exclusive, starting in the undefined layout.
inline VkImageCreateInfo Image2DCreateInfo(VkFormat format, VkExtent2D extent, std::uint32_t mipLevels,
                                           VkImageUsageFlags usage) {
    VkImageCreateInfo info = VkStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {extent.width, extent.height, 1};
    info.mipLevels = mipLevels;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    return info;
}

// A colour barrier over levels of the first layer of an image, and its recording alone.
inline VkImageMemoryBarrier LevelBarrier(VkImage image, std::uint32_t baseLevel, std::uint32_t levelCount,
                                         VkImageLayout oldLayout, VkImageLayout newLayout, VkAccessFlags sourceAccess,
                                         VkAccessFlags destinationAccess) {
    VkImageMemoryBarrier barrier = VkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    barrier.srcAccessMask = sourceAccess;
    barrier.dstAccessMask = destinationAccess;
    barrier.oldLayout = oldLayout;
    barrier.newLayout = newLayout;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, baseLevel, levelCount, 0, 1};
    return barrier;
}

inline void RecordBarrier(VkCommandBuffer commandBuffer, VkPipelineStageFlags sourceStage,
                          VkPipelineStageFlags destinationStage, const VkImageMemoryBarrier& barrier) {
    vkCmdPipelineBarrier(commandBuffer, sourceStage, destinationStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

template <typename Command>
Command RequiredInstanceCommand(VkInstance instance, const char* name) {
    const PFN_vkVoidFunction command = vkGetInstanceProcAddr(instance, name);
    if (command == nullptr) {
        throw std::runtime_error(std::string(name) +
                                 " is unavailable: the Vulkan loader predates Vulkan 1.1; update the graphics driver");
    }
    return reinterpret_cast<Command>(command);
}

}  // namespace Frelk
