#pragma once

// Asks the cache for the lines of [data, data + size) ahead of their use: hints, which change nothing. The
// last byte's line is asked for too, since a block need not start on a line. Write intent fetches a line
// the caller is about to store into.
//
// Both forms are inlined always: g++ finds a function that only prefetches free of effects and drops its
// calls, and a lambda or local helper that does nothing but call these can meet the same end, so a new
// caller is worth a look at the disassembly. A size known when compiling is spelled out a line at a time
// (counting the hints off in a loop cost more than the hints); a size known only at run time takes a loop.

#include <cstddef>

namespace WexorNativeGame {

inline constexpr std::size_t kWexorPicaCacheLineBytes = 64;

enum class WexorPicaPrefetchIntent : int { Read = 0, Write = 1 };

template <std::size_t Size, WexorPicaPrefetchIntent Intent = WexorPicaPrefetchIntent::Read>
[[gnu::always_inline]] inline void PrefetchWexorPicaBytes(const void* data) {
    static_assert(Size != 0);
    constexpr int kWrite = static_cast<int>(Intent);
    const auto* bytes = static_cast<const char*>(data);
#pragma GCC unroll 128
    for (std::size_t offset = 0; offset < Size; offset += kWexorPicaCacheLineBytes) {
        __builtin_prefetch(bytes + offset, kWrite);
    }
    __builtin_prefetch(bytes + Size - 1, kWrite);
}

template <WexorPicaPrefetchIntent Intent = WexorPicaPrefetchIntent::Read>
[[gnu::always_inline]] inline void PrefetchWexorPicaBytes(const void* data, std::size_t size) {
    if (size == 0) {
        return;
    }
    constexpr int kWrite = static_cast<int>(Intent);
    const auto* bytes = static_cast<const char*>(data);
    for (std::size_t offset = 0; offset < size; offset += kWexorPicaCacheLineBytes) {
        __builtin_prefetch(bytes + offset, kWrite);
    }
    __builtin_prefetch(bytes + size - 1, kWrite);
}

}  // namespace WexorNativeGame
