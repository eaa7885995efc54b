#pragma once
// The shadow passes' content and sampler keys: FNV-1a 64 with the offset basis 0x14650fb0739d0383 and the
// prime 0x100000001b3, over bytes in memory or over a value's low bytes, least significant first.
#include <cstddef>
#include <cstdint>

namespace Frelk::Wexor {

inline constexpr std::uint64_t kShadowKeyBasis = 0x14650fb0739d0383ull;
inline constexpr std::uint64_t kShadowKeyPrime = 0x100000001b3ull;

inline std::uint64_t ShadowKeyBytes(std::uint64_t hash, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * kShadowKeyPrime;
    }
    return hash;
}

inline std::uint64_t ShadowKeyValue(std::uint64_t hash, std::uint64_t value, int bytes = 8) {
    for (int byte = 0; byte < bytes; ++byte) {
        hash = (hash ^ ((value >> (8 * byte)) & 0xffu)) * kShadowKeyPrime;
    }
    return hash;
}

}  // namespace Frelk::Wexor
