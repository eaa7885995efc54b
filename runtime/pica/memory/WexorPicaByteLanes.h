#pragma once

// Sixteen bytes as two words in the compiler's vector type: one vector register where the target has them,
// two words where it has not, so every target runs the same comparison. Records compared on every draw
// gather their lanes' differences without a branch and test the gathered lane once.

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

}  // namespace WexorNativeGame
