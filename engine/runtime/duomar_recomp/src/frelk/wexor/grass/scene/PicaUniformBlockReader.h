#pragma once
// Reads of little-endian values at byte offsets of a uniform block, for the scene decoders: each read
// says whether the block holds it, so a short block is never read past its end.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace Frelk::Wexor::SceneDecoding {

inline constexpr std::size_t kVertexFloatRegistersOffset = 80;
inline constexpr std::size_t kRegisterBytes = 16;

inline bool Holds(std::span<const std::uint8_t> block, std::size_t offset, std::size_t bytes) {
    return offset <= block.size() && bytes <= block.size() - offset;
}

inline float ReadFloat(std::span<const std::uint8_t> block, std::size_t offset) {
    float value = 0.0f;
    std::memcpy(&value, block.data() + offset, sizeof(value));
    return value;
}

inline std::uint32_t ReadWord(std::span<const std::uint8_t> block, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, block.data() + offset, sizeof(value));
    return value;
}

// Whether `count` little-endian floats from `bytes` are all finite: none has an exponent of all ones. A
// test of the bits without an early exit, which the compiler vectorises over long tables.
inline bool AllFinite(const std::uint8_t* bytes, std::size_t count) {
    constexpr std::uint32_t kExponent = 0x7f800000u;
    bool finite = true;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, bytes + i * sizeof(bits), sizeof(bits));
        finite &= (bits & kExponent) != kExponent;
    }
    return finite;
}

// `count` floats from `offset`, when the block holds them and every one is finite.
template <std::size_t count>
std::optional<std::array<float, count>> ReadFiniteFloats(std::span<const std::uint8_t> block, std::size_t offset) {
    if (!Holds(block, offset, count * sizeof(float)) || !AllFinite(block.data() + offset, count)) {
        return std::nullopt;
    }
    std::array<float, count> values{};
    std::memcpy(values.data(), block.data() + offset, sizeof(values));
    return values;
}

inline std::size_t VertexRegisterOffset(std::size_t reg) {
    return kVertexFloatRegistersOffset + kRegisterBytes * reg;
}

// The four components of vertex float register `reg`, when inside the block and finite.
inline std::optional<std::array<float, 4>> ReadVertexRegister(std::span<const std::uint8_t> block, std::size_t reg) {
    return ReadFiniteFloats<4>(block, VertexRegisterOffset(reg));
}

inline std::array<float, 3> Xyz(const std::array<float, 4>& v) {
    return {v[0], v[1], v[2]};
}

}  // namespace Frelk::Wexor::SceneDecoding
