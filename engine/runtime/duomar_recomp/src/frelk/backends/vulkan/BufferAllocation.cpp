/*
 * Releases a buffer with its memory: the interop context forgets the buffer before its handle is
 * given up, mapped memory is unmapped, and both handles go to the release queue.
 */
#include "frelk/backends/vulkan/BufferAllocation.h"

#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/nri/NriInteropContext.h"

namespace Frelk {

void DestroyBufferAllocation(VulkanReleaseQueue& releaseQueue, Wexor::NriInteropContext& interop,
                             BufferAllocation& allocation) {
    const VkDevice device = releaseQueue.Device();
    if (device == VK_NULL_HANDLE) {
        return;
    }
    if (allocation.buffer != VK_NULL_HANDLE) {
        interop.ForgetBuffer(allocation.buffer);
    }
    if (allocation.mapped != nullptr) {
        vkUnmapMemory(device, allocation.memory);
    }
    if (allocation.buffer != VK_NULL_HANDLE) {
        releaseQueue.Destroy(allocation.buffer);
    }
    if (allocation.memory != VK_NULL_HANDLE) {
        releaseQueue.Destroy(allocation.memory);
    }
    // Clearing the handles and the pointer makes a repeated call do nothing.
    allocation = {};
}

}  // namespace Frelk
