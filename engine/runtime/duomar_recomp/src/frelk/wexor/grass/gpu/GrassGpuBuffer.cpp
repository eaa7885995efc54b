/*
 * Grows Vulkan buffers on demand and frees them. EnsureBuffer keeps a buffer that is already large
 * enough, and otherwise finishes a replacement in a local before it touches the caller's buffer,
 * so a failure leaves the old one in place. Old contents are not copied over; a true return tells
 * the caller that the buffer is new and must be filled. The replaced handles go to the release
 * queue if it serves the same device, or are destroyed once the device is idle.
 */
#include "frelk/wexor/grass/gpu/GrassGpuBuffer.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/VulkanChoiceRules.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"

namespace Frelk::Wexor {

// Rounding up to a power of two keeps slowly growing sizes from reallocating each time: 5000 gives
// 8192, and 0 gives the floor of 4096.
std::uint64_t GrassGpuBufferCapacity(std::uint64_t size) {
    return std::bit_ceil(std::max<std::uint64_t>(size, 4096));
}

bool EnsureBuffer(VkPhysicalDevice physicalDevice, VkDevice device, GrassGpuBuffer& buffer, std::uint64_t size,
                  VkBufferUsageFlags usage, VkMemoryPropertyFlags properties, VulkanReleaseQueue* release,
                  const GrassGpuBufferMessages& messages) {
    // Just the size is compared, so one buffer must be requested with the same usage and memory
    // properties each time.
    if (buffer.buffer != VK_NULL_HANDLE && buffer.capacity >= size) {
        return false;
    }
    GrassGpuBuffer created;
    created.capacity = GrassGpuBufferCapacity(size);
    VkBufferCreateInfo info = VkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = created.capacity;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(device, &info, nullptr, &created.buffer) != VK_SUCCESS) {
        throw std::runtime_error(messages.create);
    }
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(device, created.buffer, &requirements);
    VkPhysicalDeviceMemoryProperties memory;
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memory);
    // Frees whatever the local already owns, then throws, so no line after a call to it runs.
    const auto fail = [&](const char* message) {
        DestroyBuffer(device, created);
        throw std::runtime_error(message);
    };
    std::uint32_t type = 0;
    try {
        type = VulkanRules::FindMemoryType(memory, requirements.memoryTypeBits, properties);
    } catch (const std::runtime_error&) {
        fail(messages.memoryType);
    }
    VkMemoryAllocateInfo allocate = VkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = type;
    if (vkAllocateMemory(device, &allocate, nullptr, &created.memory) != VK_SUCCESS) {
        fail(messages.allocate);
    }
    if (vkBindBufferMemory(device, created.buffer, created.memory, 0) != VK_SUCCESS) {
        fail(messages.allocate);
    }
    if ((properties & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0 &&
        vkMapMemory(device, created.memory, 0, VK_WHOLE_SIZE, 0, &created.mapped) != VK_SUCCESS) {
        fail(messages.map);
    }
    if (buffer.buffer != VK_NULL_HANDLE) {
        if (release != nullptr && release->Device() == device) {
            // Freeing mapped memory unmaps it.
            release->Release(buffer.buffer);
            release->Release(buffer.memory);
            buffer = {};
        } else {
            vkDeviceWaitIdle(device);
            DestroyBuffer(device, buffer);
        }
    }
    buffer = created;
    return true;
}

void DestroyBuffer(VkDevice device, GrassGpuBuffer& buffer) {
    if (buffer.mapped != nullptr) {
        vkUnmapMemory(device, buffer.memory);
    }
    VulkanReleaseQueue::DestroyNow(device, buffer.buffer);
    VulkanReleaseQueue::DestroyNow(device, buffer.memory);
    buffer = {};
}

}  // namespace Frelk::Wexor
