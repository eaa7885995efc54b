/*
 * Creates a buffer that the GPU copies into and the CPU reads through a mapping that stays open.
 * The steps depend on each other: the buffer's requirements decide the memory type, and memory
 * must be bound before use. A failure at any step releases what exists and throws, so the caller
 * gets a complete buffer or none.
 */
#include "frelk/backends/vulkan/ReadbackBuffer.h"

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/VulkanChoiceRules.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"

namespace Frelk {

ReadbackBuffer CreateReadbackBuffer(VkDevice device, const VkPhysicalDeviceMemoryProperties& memory, VkDeviceSize size,
                                    bool* coherent) {
    ReadbackBuffer readback;
    readback.size = size;
    try {
        VkBufferCreateInfo info = VkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
        info.size = size;
        info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        CheckVk(vkCreateBuffer(device, &info, nullptr, &readback.buffer), "vkCreateBuffer(readback)");
        VkMemoryRequirements requirements;
        vkGetBufferMemoryRequirements(device, readback.buffer, &requirements);
        const std::uint32_t type = VulkanRules::FindReadbackMemoryType(memory, requirements.memoryTypeBits);
        VkMemoryAllocateInfo allocate = VkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
        // Uses the size the driver asks for, which may exceed the requested one; the mapping
        // covers only the requested size.
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex = type;
        CheckVk(vkAllocateMemory(device, &allocate, nullptr, &readback.memory), "vkAllocateMemory(readback)");
        CheckVk(vkBindBufferMemory(device, readback.buffer, readback.memory, 0), "vkBindBufferMemory(readback)");
        CheckVk(vkMapMemory(device, readback.memory, 0, size, 0, &readback.mapped), "vkMapMemory(readback)");
        // Written only after all steps succeeded. When it is false, the caller must invalidate the
        // mapped range before reading GPU results.
        if (coherent != nullptr) {
            *coherent = (memory.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
        }
    } catch (...) {
        // The failure may have come before either handle existed, so each is checked. No GPU work
        // has used them yet, so they can be destroyed at once.
        if (readback.buffer != VK_NULL_HANDLE) {
            VulkanReleaseQueue::DestroyNow(device, readback.buffer);
        }
        if (readback.memory != VK_NULL_HANDLE) {
            VulkanReleaseQueue::DestroyNow(device, readback.memory);
        }
        throw;
    }
    return readback;
}

}  // namespace Frelk
