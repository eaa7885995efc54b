#pragma once

// Byte storage that starts out zero without being written: it comes from calloc, which for large
// blocks takes fresh pages from the system, so a large region costs memory only for the pages that
// are later written. Elements made without a value (resize, the size constructor) are left as the
// allocation gave them, which is zero only in fresh storage: size such a vector once, from empty.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace WexorNativeGame {

template <typename T>
struct ZeroFillAllocator {
    using value_type = T;

    ZeroFillAllocator() noexcept = default;
    template <typename U>
    ZeroFillAllocator(const ZeroFillAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        void* memory = std::calloc(count, sizeof(T));
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t) noexcept { std::free(memory); }

    // Value-initialisation writes nothing: calloc already gave zeros.
    template <typename U>
    void construct(U*) noexcept {}
    template <typename U, typename... Args>
    void construct(U* where, Args&&... args) {
        ::new (static_cast<void*>(where)) U(std::forward<Args>(args)...);
    }

    template <typename U>
    friend bool operator==(const ZeroFillAllocator&, const ZeroFillAllocator<U>&) noexcept {
        return true;
    }
};

using ZeroedBytes = std::vector<std::uint8_t, ZeroFillAllocator<std::uint8_t>>;

// A copy of the bytes in one block copy: the allocator's construct keeps the vector's own copies and
// assignments from the bulk copy, so they move one byte at a time.
inline ZeroedBytes ZeroedBytesCopyOf(std::span<const std::uint8_t> source) {
    ZeroedBytes bytes;
    bytes.resize(source.size());
    if (!source.empty()) {
        std::memcpy(bytes.data(), source.data(), source.size());
    }
    return bytes;
}

}  // namespace WexorNativeGame
