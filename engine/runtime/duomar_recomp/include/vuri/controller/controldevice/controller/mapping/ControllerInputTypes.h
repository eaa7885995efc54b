#pragma once
// The enumerations every engine mapping shares. Their numbers appear in mapping ids and saved mapping
// records, so they never change.
#include <cstdint>

namespace Vuri {

enum class KbEventType : int { KeyDown = 0, KeyUp = 1, AllKeysUp = 2 };
// Scan code set 1 numbering (17 W, 30 A, 31 S, 32 D); 0 is no key.
using KbScancode = int;
// 0 left, 1 middle, 2 right, 3 and 4 the extra buttons; mappings compare it for equality only.
using MouseBtn = int;
// What a raw-press capture holds while no mouse button has been pressed (the unknown button).
inline constexpr MouseBtn kNoMouseButton = 6;

enum class PhysicalDeviceType : int32_t { Keyboard = 0, Mouse = 1, SDLGamepad = 2 };
// What GetMappingType answers; the button and stick-direction bases answer Unspecified.
enum class MappingType : int32_t { Unspecified = -1, SDL = 0, Keyboard = 1, Mouse = 2 };
enum class StickIndex : int32_t { LeftStick = 0, RightStick = 1 };
enum class Direction : int32_t { Left = 0, Right = 1, Up = 2, Down = 3 };
// Which way a wheel axis turned in one poll: left and right on the horizontal axis (negative and
// positive x), up and down on the vertical one (positive and negative y). Unknown is never produced.
enum class WheelDirection : int32_t { None = 0, Left = 1, Right = 2, Up = 3, Down = 4, Unknown = 5 };

struct WheelDirectionPair {
    WheelDirection x = WheelDirection::None;
    WheelDirection y = WheelDirection::None;
};

// Full deflection of a stick direction.
inline constexpr float kMaxAxisRange = 85.0f;

// Where an LED mapping takes its colour from.
inline constexpr uint8_t kLedColorSourceOff = 0;
inline constexpr uint8_t kLedColorSourceSaved = 1;
inline constexpr uint8_t kLedColorSourceGame = 2;

}  // namespace Vuri
