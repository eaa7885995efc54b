#pragma once
// The buffers of the grass GPU work: a plain record of a buffer, its memory, capacity and (when host
// visible) its persistent mapping, and the growth rule they all follow.
#include <vulkan/vulkan.h>

#include <cstdint>

namespace Frelk {
class VulkanReleaseQueue;
}

namespace Frelk::Wexor {

struct GrassGpuBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::uint64_t capacity = 0;
    void* mapped = nullptr;  // null unless host visible
};

// What a failed step of EnsureBuffer says; each GPU component names its own buffers.
struct GrassGpuBufferMessages {
    const char* create = "cannot create grass selection buffer";
    const char* memoryType = "grass selection has no compatible memory type";
    const char* allocate = "cannot allocate grass selection buffer";
    const char* map = "cannot map grass selection buffer";
};

// The capacity a buffer grows to: the next power of two of max(size, 4096) bytes.
std::uint64_t GrassGpuBufferCapacity(std::uint64_t size);

// Keeps a buffer of at least `size` bytes and returns false when it already was; otherwise creates one of
// GrassGpuBufferCapacity(size) bytes (exclusive sharing, `usage`, memory of the lowest type index holding
// every `properties` flag, mapped whole when host visible) and returns true. A replaced buffer may still be
// named by commands recorded earlier in the frame, so it goes through `release` and is destroyed when its
// frame slot comes round again; without a release queue the device is waited idle first. Throws
// std::runtime_error naming the failed step; the old buffer is then kept.
bool EnsureBuffer(VkPhysicalDevice physicalDevice, VkDevice device, GrassGpuBuffer& buffer, std::uint64_t size,
                  VkBufferUsageFlags usage, VkMemoryPropertyFlags properties, VulkanReleaseQueue* release,
                  const GrassGpuBufferMessages& messages = {});

// Immediate destruction, for shutdown with the device idle; leaves an empty record.
void DestroyBuffer(VkDevice device, GrassGpuBuffer& buffer);

}  // namespace Frelk::Wexor
