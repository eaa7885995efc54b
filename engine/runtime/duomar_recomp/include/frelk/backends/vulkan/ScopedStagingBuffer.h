#pragma once
// A host-visible, coherent, mapped buffer of the common resources for one synchronous transfer: made by the
// constructor (which throws what CreateBuffer throws) and handed back to DestroyBuffer by the destructor,
// so a transfer that throws after making it leaves nothing behind. The transfer waits for its GPU work
// before the holder goes, so the buffer is destroyed at once rather than retired.
#include <cstdint>

#include "frelk/backends/vulkan/core/VulkanCommonResources.h"

namespace Frelk {

class ScopedStagingBuffer {
public:
    ScopedStagingBuffer(VulkanCommonResources& resources, VkDeviceSize size, VkBufferUsageFlags usage)
        : resources_(resources),
          allocation_(resources.CreateBuffer(
              size, usage, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, true)) {}
    ~ScopedStagingBuffer() { resources_.DestroyBuffer(allocation_); }
    ScopedStagingBuffer(const ScopedStagingBuffer&) = delete;
    ScopedStagingBuffer& operator=(const ScopedStagingBuffer&) = delete;

    VkBuffer Buffer() const { return allocation_.buffer; }
    std::uint8_t* Bytes() const { return static_cast<std::uint8_t*>(allocation_.mapped); }

private:
    VulkanCommonResources& resources_;
    BufferAllocation allocation_;
};

}  // namespace Frelk
