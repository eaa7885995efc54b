#pragma once

// The hash combine of the submission queue's cache keys: each field, zero-extended to 64 bits, is mixed
// into a seed that starts at 0. Both snapshot caches hash their keys this way, field by field in order.

#include <cstdint>

namespace WexorNativeGame {

inline void CombineWexorPicaKeyHash(std::uint64_t& seed, std::uint64_t value) {
    seed ^= value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
}

}  // namespace WexorNativeGame
