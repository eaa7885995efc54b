#pragma once
// The engine's key codes for SDL scancodes: PC scan code set 1 numbers, with kGfxExtendedKeyOffset added
// for keys that set 1 sends with the E0 prefix. Scancode 0 (SDL could not identify the key) becomes
// 0x7F; every scancode the set has no number for becomes 0. Stored shortcuts and control mappings
// depend on these numbers, so the table never changes meaning.

#include <array>

namespace Frelk {

inline constexpr int kSdlScancodeCount = 512;
// Reported for SDL's scancode 0.
inline constexpr int kUnidentifiedKeyCode = 0x7F;

using SdlKeyCodeTable = std::array<int, kSdlScancodeCount>;

SdlKeyCodeTable BuildSdlKeyCodeTable();

}  // namespace Frelk
