// The frame command pool's host allocations, from a pool of their own.
#include "frelk/backends/vulkan/core/VulkanCommandPoolAllocator.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace Frelk {

namespace {

// The free callback is given only the pointer, so what the pool needs to take the block back sits just
// before it: the size asked for and where the pool's block starts.
struct BlockHeader {
    std::size_t size = 0;
    std::uint32_t alignment = 0;
    std::uint32_t offset = 0;  // from the pool's block to the caller's
};

// The pool's blocks are aligned only to the granularity of its size classes: a request for 24 bytes at
// 16 comes from the 24-byte class, 8 apart. So the pool is asked for 8 and the caller's block is placed
// inside at its alignment, with room for the header before it and for the shift after.
constexpr std::size_t kPoolAlignment = alignof(BlockHeader);

std::size_t Slack(std::size_t alignment) {
    return alignment > kPoolAlignment ? alignment - kPoolAlignment : 0;
}

BlockHeader& HeaderOf(void* memory) {
    return *(static_cast<BlockHeader*>(memory) - 1);
}

VulkanCommandPoolAllocator& AllocatorOf(void* userData) {
    return *static_cast<VulkanCommandPoolAllocator*>(userData);
}

void* VKAPI_PTR AllocateCallback(void* userData, std::size_t size, std::size_t alignment, VkSystemAllocationScope) {
    return AllocatorOf(userData).Allocate(size, alignment);
}

void* VKAPI_PTR ReallocateCallback(void* userData, void* original, std::size_t size, std::size_t alignment,
                                   VkSystemAllocationScope) {
    return AllocatorOf(userData).Reallocate(original, size, alignment);
}

void VKAPI_PTR FreeCallback(void* userData, void* memory) {
    AllocatorOf(userData).Free(memory);
}

}  // namespace

VulkanCommandPoolAllocator::VulkanCommandPoolAllocator() : resource_(std::pmr::get_default_resource()) {
    callbacks_.pUserData = this;
    callbacks_.pfnAllocation = &AllocateCallback;
    callbacks_.pfnReallocation = &ReallocateCallback;
    callbacks_.pfnFree = &FreeCallback;
}

void* VulkanCommandPoolAllocator::Allocate(std::size_t size, std::size_t alignment) noexcept {
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 ||
        alignment > std::numeric_limits<std::uint32_t>::max() / 2) {
        return nullptr;
    }
    const std::size_t overhead = sizeof(BlockHeader) + Slack(alignment);
    if (size > std::numeric_limits<std::size_t>::max() - overhead) {
        return nullptr;
    }
    try {
        std::byte* const base = static_cast<std::byte*>(resource_.allocate(overhead + size, kPoolAlignment));
        const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(base) + sizeof(BlockHeader);
        const std::uintptr_t placed = (first + alignment - 1) & ~static_cast<std::uintptr_t>(alignment - 1);
        void* const memory = base + (placed - reinterpret_cast<std::uintptr_t>(base));
        HeaderOf(memory) = BlockHeader{size, static_cast<std::uint32_t>(alignment),
                                       static_cast<std::uint32_t>(placed - reinterpret_cast<std::uintptr_t>(base))};
        return memory;
    } catch (...) {
        return nullptr;
    }
}

void* VulkanCommandPoolAllocator::Reallocate(void* original, std::size_t size, std::size_t alignment) noexcept {
    if (original == nullptr) {
        return Allocate(size, alignment);
    }
    if (size == 0) {
        Free(original);
        return nullptr;
    }
    void* const memory = Allocate(size, alignment);
    if (memory == nullptr) {
        return nullptr;
    }
    const std::size_t kept = HeaderOf(original).size;
    std::memcpy(memory, original, kept < size ? kept : size);
    Free(original);
    return memory;
}

void VulkanCommandPoolAllocator::Free(void* memory) noexcept {
    if (memory == nullptr) {
        return;
    }
    const BlockHeader header = HeaderOf(memory);
    resource_.deallocate(static_cast<std::byte*>(memory) - header.offset,
                         sizeof(BlockHeader) + Slack(header.alignment) + header.size, kPoolAlignment);
}

}  // namespace Frelk
