#pragma once
// FNV-1a-64 with the standard offset basis, one byte at a time, and the luminance of one RGBA8 texel:
// what the texture analyses of this folder share. Internal to the grass layer.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

namespace Frelk::Wexor {

inline constexpr std::uint64_t kGrassFnvOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t kGrassFnvPrime = 0x100000001b3ull;

inline std::uint64_t GrassFnvBytes(std::uint64_t hash, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * kGrassFnvPrime;
    }
    return hash;
}

// The eight little-endian bytes of `value`.
inline std::uint64_t GrassFnvWord(std::uint64_t hash, std::uint64_t value) {
    for (int byte = 0; byte < 8; ++byte) {
        hash = (hash ^ ((value >> (8 * byte)) & 0xffu)) * kGrassFnvPrime;
    }
    return hash;
}

// The content key of a decoded image: two images with the same bytes at other sizes differ.
inline std::uint64_t GrassContentKeyOfHash(std::uint64_t bytesHash, std::uint16_t width, std::uint16_t height) {
    return bytesHash ^ (std::uint64_t{width} << 32) ^ (std::uint64_t{height} << 48);
}

// Rec. 709 luma in double precision, halves rounded away from zero.
inline std::uint8_t GrassTexelLuminance(const std::uint8_t* texel) {
    const double luma = 0.2126 * texel[0] + 0.7152 * texel[1] + 0.0722 * texel[2];
    return static_cast<std::uint8_t>(std::clamp(std::round(luma), 0.0, 255.0));
}

}  // namespace Frelk::Wexor
