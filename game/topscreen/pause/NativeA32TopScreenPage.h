#pragma once

// The single-screen pause pages the shortcuts open and the pause transactions re-open.

#include <cstdint>

namespace WexorNativeGame {

// 1, 2 and 3 are the pages the "gear", "map" and "items" shortcuts open.
enum class NativeA32TopScreenPage : std::uint8_t { None = 0, Gear = 1, Map = 2, Items = 3 };

}  // namespace WexorNativeGame
