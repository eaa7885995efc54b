#pragma once
// FNV-1a-64 with the renderer's basis over the little-endian bytes of plain values; floats hash both
// zeros alike. Internal to the grass layer's version hashes.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Frelk::Wexor {

class GrassFnv {
public:
    template <typename T>
    void Add(T value) {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        std::uint64_t bits = 0;
        if constexpr (std::is_same_v<T, float>) {
            bits = value == 0.0f ? 0u : std::bit_cast<std::uint32_t>(value);
        } else {
            bits = static_cast<std::uint64_t>(value);
        }
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            hash_ = (hash_ ^ ((bits >> (8 * i)) & 0xFF)) * 0x100000001b3ull;
        }
    }
    std::uint64_t Value() const { return hash_; }

private:
    std::uint64_t hash_ = 0x14650fb0739d0383ull;
};

}  // namespace Frelk::Wexor
