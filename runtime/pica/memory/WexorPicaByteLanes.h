#pragma once

// Sixteen bytes as two words in the compiler's vector type: one vector register where the target has them,
// two words where it has not, so every target runs the same comparison. Records compared on every draw
// gather their lanes' differences without a branch and test the gathered lane once.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace WexorNativeGame {

using WexorPicaLane = std::uint64_t __attribute__((vector_size(16)));

// The sixteen bytes at `bytes`, which need no alignment.
[[gnu::always_inline]] inline WexorPicaLane LoadWexorPicaLane(const void* bytes) {
    WexorPicaLane lane;
    std::memcpy(&lane, bytes, sizeof(lane));
    return lane;
}

// The bits in which the sixteen bytes at `a` and `b` differ.
[[gnu::always_inline]] inline WexorPicaLane WexorPicaLaneDifference(const void* a, const void* b) {
    return LoadWexorPicaLane(a) ^ LoadWexorPicaLane(b);
}

// No bit of the gathered differences is set.
[[gnu::always_inline]] inline bool WexorPicaLaneClear(WexorPicaLane differs) {
    return (differs[0] | differs[1]) == 0;
}

// `std::memcmp(a, b, size) == 0`. A run of at most 32 bytes (a draw's short lists, compared draw after draw) is
// compared inline: its first and its last bytes of the widest word that fits, two lanes at most, which overlap
// where the run is shorter than both together; a library call for so few bytes costs more than the comparison.
// Longer runs take the library's.
[[gnu::always_inline]] inline bool WexorPicaSameBytes(const void* a, const void* b, std::size_t size) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    if (size > 32) {
        return std::memcmp(a, b, size) == 0;
    }
    if (size >= 16) {
        return WexorPicaLaneClear(WexorPicaLaneDifference(x, y) |
                                  WexorPicaLaneDifference(x + size - 16, y + size - 16));
    }
    const auto ends = [&](auto word) {
        decltype(word) left[2];
        decltype(word) right[2];
        std::memcpy(&left[0], x, sizeof(word));
        std::memcpy(&left[1], x + size - sizeof(word), sizeof(word));
        std::memcpy(&right[0], y, sizeof(word));
        std::memcpy(&right[1], y + size - sizeof(word), sizeof(word));
        return ((left[0] ^ right[0]) | (left[1] ^ right[1])) == 0;
    };
    if (size >= 8) {
        return ends(std::uint64_t{});
    }
    if (size >= 4) {
        return ends(std::uint32_t{});
    }
    // One to three bytes are the first, the middle and the last; none are equal.
    return size == 0 || (x[0] == y[0] && x[size / 2] == y[size / 2] && x[size - 1] == y[size - 1]);
}

}  // namespace WexorNativeGame
