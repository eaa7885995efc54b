#pragma once

// How far a compressed file may expand when it is read, checked before anything is allocated for it:
// a file of a few kilobytes must not make its reader allocate gigabytes. Up to the floor every file may
// expand (real files below it are cheap, however well they compress); beyond it the expansion is bounded
// by a multiple of the compressed bytes, and the reader's cap bounds everything.

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Vuri {

inline constexpr std::uint64_t kExpansionFloorBytes = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kMaxExpansionRatio = 32;

// The most bytes `compressedBytes` may expand to under `cap`.
constexpr std::uint64_t ExpansionLimit(std::uint64_t compressedBytes, std::uint64_t cap) {
    const std::uint64_t expanded = compressedBytes > std::numeric_limits<std::uint64_t>::max() / kMaxExpansionRatio
                                       ? std::numeric_limits<std::uint64_t>::max()
                                       : compressedBytes * kMaxExpansionRatio;
    return std::min(cap, std::max(kExpansionFloorBytes, expanded));
}

}  // namespace Vuri
