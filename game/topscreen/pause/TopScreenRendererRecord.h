#pragma once

// The fields of the game's 2D renderer records that the pause operations read and write.

#include <cstdint>

namespace WexorNativeGame {

inline constexpr std::uint32_t kTopScreenRendererVisibilityOffset = 0x6C;  // uint8: 1 = visible, 0 = hidden
inline constexpr std::uint32_t kTopScreenRendererXOffset = 0x80;           // float32 screen x, then y
inline constexpr std::uint32_t kTopScreenRendererYOffset = 0x84;

}  // namespace WexorNativeGame
