#pragma once
// A host-readable buffer, mapped for its whole life: readbacks copy into it and the host reads it after
// waiting for the copy (invalidating first when its memory is not host-coherent).
#include <vulkan/vulkan.h>

#include <cstdint>

namespace Frelk {

struct ReadbackBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::uint64_t size = 0;
    void* mapped = nullptr;
};

// A buffer of `size` bytes for transfer writes in the first readback memory type (cached and coherent,
// then cached, then coherent), mapped whole; `coherent`, when given, tells whether that type is
// host-coherent. A failure part-way releases what was made and throws std::runtime_error naming the call.
ReadbackBuffer CreateReadbackBuffer(VkDevice device, const VkPhysicalDeviceMemoryProperties& memory, VkDeviceSize size,
                                    bool* coherent);

}  // namespace Frelk
