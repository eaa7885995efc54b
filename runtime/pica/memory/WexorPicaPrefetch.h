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

// One line's hint. On x86-64, g++ spells a write hint as a read fetch unless the whole build targets the
// write-prefetch extension; a read fetch of a line another core holds leaves it shared, and the first store
// still waits for ownership, so the write form is asked for here by name. Processors without the extension
// run it as a no-op.
template <WexorPicaPrefetchIntent Intent>
[[gnu::always_inline]] inline void PrefetchWexorPicaLine(const char* line) {
#if defined(__x86_64__) && !defined(__PRFCHW__)
    if constexpr (Intent == WexorPicaPrefetchIntent::Write) {
        asm volatile("prefetchw %0" : : "m"(*line));
        return;
    }
#endif
    __builtin_prefetch(line, static_cast<int>(Intent));
}

template <std::size_t Size, WexorPicaPrefetchIntent Intent = WexorPicaPrefetchIntent::Read>
[[gnu::always_inline]] inline void PrefetchWexorPicaBytes(const void* data) {
    static_assert(Size != 0);
    const auto* bytes = static_cast<const char*>(data);
#pragma GCC unroll 128
    for (std::size_t offset = 0; offset < Size; offset += kWexorPicaCacheLineBytes) {
        PrefetchWexorPicaLine<Intent>(bytes + offset);
    }
    PrefetchWexorPicaLine<Intent>(bytes + Size - 1);
}

template <WexorPicaPrefetchIntent Intent = WexorPicaPrefetchIntent::Read>
[[gnu::always_inline]] inline void PrefetchWexorPicaBytes(const void* data, std::size_t size) {
    if (size == 0) {
        return;
    }
    const auto* bytes = static_cast<const char*>(data);
    for (std::size_t offset = 0; offset < size; offset += kWexorPicaCacheLineBytes) {
        PrefetchWexorPicaLine<Intent>(bytes + offset);
    }
    PrefetchWexorPicaLine<Intent>(bytes + size - 1);
}

}  // namespace WexorNativeGame
