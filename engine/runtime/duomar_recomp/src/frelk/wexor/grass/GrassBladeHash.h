#pragma once
// The integer mixing of every grass random stream: one hash, one xorshift step and the unit value of
// the top 24 bits. Seeds and these steps are the only source of randomness in placement and selection,
// so results repeat on every machine and thread count. All arithmetic wraps modulo 2^32.
#include <cstdint>

namespace Frelk::Wexor {

inline constexpr std::uint32_t kGrassHashGolden = 0x9E3779B9u;
inline constexpr std::uint32_t kGrassHashMix = 0x85EBCA6Bu;

constexpr std::uint32_t GrassMixHash(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

constexpr std::uint32_t GrassXorShift(std::uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// [0, 1) from the top 24 bits; exact in single precision.
constexpr float GrassUnitValue(std::uint32_t x) {
    return static_cast<float>(x >> 8) / 16777216.0f;
}

}  // namespace Frelk::Wexor
