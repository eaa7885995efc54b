#pragma once
// The texture map's allocator: std::allocator that adds one to a count for every node allocated and every
// node released. A key joins or leaves a node-based map only with a node, so while the count stands still
// the map holds the same keys at the same nodes, which is what lets the texture cache keep the answers of
// its lookups' descents (NativePicaTextureEntryMemo). A null count counts nothing.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Frelk {

template <class T>
struct NativePicaTextureNodeAllocator {
    using value_type = T;

    NativePicaTextureNodeAllocator() = default;
    explicit NativePicaTextureNodeAllocator(std::uint64_t* changeCount) noexcept : changes(changeCount) {}
    // The map rebinds its allocator to its node type; the copy counts into the same count.
    template <class U>
    NativePicaTextureNodeAllocator(const NativePicaTextureNodeAllocator<U>& other) noexcept : changes(other.changes) {}

    T* allocate(std::size_t count) {
        T* nodes = std::allocator<T>{}.allocate(count);
        if (changes != nullptr) {
            ++*changes;
        }
        return nodes;
    }
    void deallocate(T* nodes, std::size_t count) noexcept {
        if (changes != nullptr) {
            ++*changes;
        }
        std::allocator<T>{}.deallocate(nodes, count);
    }
    template <class U>
    bool operator==(const NativePicaTextureNodeAllocator<U>& other) const noexcept {
        return changes == other.changes;
    }

    std::uint64_t* changes = nullptr;
};

}  // namespace Frelk
