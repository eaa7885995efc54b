#pragma once
// FNV-1a-64 from a given seed over the little-endian bytes of plain values (floats by their bit
// patterns, flags as one byte) and over byte spans. Internal to the grass layer's keys and versions.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "frelk/wexor/grass/textures/GrassTextureHashing.h"

namespace Frelk::Wexor {

// The seed of the geometry registry's hashes; the memo's are seeded with kGrassFnvOffsetBasis.
inline constexpr std::uint64_t kGrassGeometrySeed = 0x14650fb0739d0383ull;

class GrassFnv {
public:
    explicit GrassFnv(std::uint64_t seed) : hash_(seed) {}

    template <typename T>
    void Add(T value) {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        std::uint64_t bits = 0;
        if constexpr (std::is_same_v<T, float>) {
            bits = std::bit_cast<std::uint32_t>(value);
        } else if constexpr (std::is_same_v<T, bool>) {
            bits = value ? 1u : 0u;
        } else if constexpr (std::is_enum_v<T>) {
            bits = static_cast<std::uint64_t>(static_cast<std::underlying_type_t<T>>(value));
        } else {
            bits = static_cast<std::uint64_t>(value);
        }
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            hash_ = (hash_ ^ ((bits >> (8 * i)) & 0xFF)) * kGrassFnvPrime;
        }
    }
    void AddBytes(std::span<const std::uint8_t> bytes) { hash_ = GrassFnvBytes(hash_, bytes); }
    std::uint64_t Value() const { return hash_; }
    // The value for a version that must never be 0: results below 2 become 1.
    std::uint64_t NonZero() const { return hash_ < 2 ? 1 : hash_; }

private:
    std::uint64_t hash_;
};

}  // namespace Frelk::Wexor
