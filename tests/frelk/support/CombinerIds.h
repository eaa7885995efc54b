#pragma once
// Combiner id pairs for the tests of every combiner shader generator, written by role: the item codes of one cycle into
// id0, and the option bits and special mode of id1.
#include <array>
#include <cstdint>

namespace wexor::test::combiner {

// Item codes of one cycle: colour A, B, C, D, then alpha A, B, C, D.
inline std::uint64_t Cycle(int cycle, std::array<int, 8> items) {
    std::uint64_t id0 = 0;
    for (int k = 0; k < 8; ++k) {
        id0 |= static_cast<std::uint64_t>(items[k] & 0xF) << (32 * cycle + 4 * k);
    }
    return id0;
}

inline std::uint64_t Mode(std::int16_t mode) {
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(mode)) << 17;
}

inline constexpr std::uint64_t kAlpha = 1u << 0;
inline constexpr std::uint64_t kFog = 1u << 1;
inline constexpr std::uint64_t kEdge = 1u << 2;
inline constexpr std::uint64_t kNoise = 1u << 3;
inline constexpr std::uint64_t kTwoCycles = 1u << 4;
inline constexpr std::uint64_t kAlphaTest = 1u << 5;
inline constexpr std::uint64_t kInvisible = 1u << 6;
inline constexpr std::uint64_t kGrayscale = 1u << 7;
inline constexpr std::uint64_t kPrimDepth = 1u << 16;

// Clamp S and T of one texture, and the mask and blend textures.
inline constexpr std::uint64_t ClampS(int texture) {
    return 1u << (8 + 2 * texture);
}
inline constexpr std::uint64_t ClampT(int texture) {
    return 1u << (9 + 2 * texture);
}
inline constexpr std::uint64_t Mask(int texture) {
    return 1u << (12 + texture);
}
inline constexpr std::uint64_t Blend(int texture) {
    return 1u << (14 + texture);
}

}  // namespace wexor::test::combiner
