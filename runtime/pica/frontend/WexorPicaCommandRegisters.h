#pragma once

// The registers whose writes from a command list do more than change the register file: draws, the
// interrupt request and what it is compared with, and the flag that stops a list at that interrupt.

#include <cstdint>

namespace WexorNativeGame {

inline constexpr std::uint16_t kRegInterruptRequest = 0x010;
inline constexpr std::uint16_t kRegInterruptCompare = 0x020;
inline constexpr std::uint16_t kRegCommandListStop = 0x034;
inline constexpr std::uint16_t kRegDrawArrays = 0x22E;
inline constexpr std::uint16_t kRegDrawElements = 0x22F;

}  // namespace WexorNativeGame
