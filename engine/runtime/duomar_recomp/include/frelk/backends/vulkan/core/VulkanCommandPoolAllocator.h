#pragma once
// The host memory the driver takes for the frame command pool: the records it keeps per recorded
// command, all given back whenever a frame's command buffer is reset. They come from a pool of their own
// so that this churn of small blocks never lands in the general heap, whose next large request would
// first have to merge every one of them.
//
// Hands out the VkAllocationCallbacks given to the pool's creation and to its destruction. The callbacks
// point at this object, which must therefore stay put (neither copied nor moved) and outlive the pool and
// every block the driver still holds; the owner keeps it for its whole life and never resets it, so a
// pool made with it never outlives its memory. Not synchronised: see VulkanFrameSync for why that is
// sound for the frame pool.
#include <vulkan/vulkan.h>

#include <cstddef>
#include <memory_resource>

namespace Frelk {

class VulkanCommandPoolAllocator {
public:
    // Blocks come from a pool over the default memory resource.
    VulkanCommandPoolAllocator();
    VulkanCommandPoolAllocator(const VulkanCommandPoolAllocator&) = delete;
    VulkanCommandPoolAllocator& operator=(const VulkanCommandPoolAllocator&) = delete;

    const VkAllocationCallbacks* Callbacks() const { return &callbacks_; }

    // What the callbacks do, for callers that hold the allocator itself. Allocate gives a block of at least
    // size bytes at the alignment (a power of two) or null when that cannot be had; it never throws.
    void* Allocate(std::size_t size, std::size_t alignment) noexcept;
    // Null allocates; size 0 frees and gives null; otherwise a new block with the smaller of the two
    // sizes copied, the old one freed. On failure null, with the original left as it was.
    void* Reallocate(void* original, std::size_t size, std::size_t alignment) noexcept;
    // Null is ignored.
    void Free(void* memory) noexcept;

private:
    std::pmr::unsynchronized_pool_resource resource_;
    VkAllocationCallbacks callbacks_{};
};

}  // namespace Frelk
