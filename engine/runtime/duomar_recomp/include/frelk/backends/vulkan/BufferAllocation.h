#pragma once
// A Vulkan buffer with its own memory, as the backend and its parts make and release them.
#include <vulkan/vulkan.h>

#include <cstdint>

namespace Frelk {

class VulkanReleaseQueue;

namespace Wexor {
class NriInteropContext;
}  // namespace Wexor

// One buffer and its memory; a zeroed record means there is no buffer.
struct BufferAllocation {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::uint64_t size = 0;
    void* mapped = nullptr;
};

// Destroys the buffer and its memory at once on the queue's device (unmapped first), after the interop
// context dropped its wrapper of the buffer, and zeroes the record. Without a bound device nothing is
// made any more and the record is left as it is. The GPU must be done with the buffer.
void DestroyBufferAllocation(VulkanReleaseQueue& releaseQueue, Wexor::NriInteropContext& interop,
                             BufferAllocation& allocation);

}  // namespace Frelk
