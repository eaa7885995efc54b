#pragma once

// The controls tab's fixed tables: the binding groups in drawing order, the actions' and slots' labels,
// the sources the camera and aiming combos offer, and the labels of the single-screen options.

#include <array>
#include <cstddef>
#include <cstdint>

#include "game/input/InputVocabulary.h"
#include "game/input/NativeControlConfig.h"

namespace WexorNativeGame {

// A run of consecutive actions, [first, end).
struct ControlBindingGroup {
    const char* title;
    std::size_t first;
    std::size_t end;
};

inline constexpr std::array<ControlBindingGroup, 5> kBindingGroups{{
    {"Game buttons", 4, 14},
    {"D-pad", 14, 18},
    {"Menu shortcuts", 18, 21},
    {"Movement", 0, 4},
    {"Look directions", 21, 25},
}};

inline constexpr std::array<const char*, kNativeControlActionCount> kActionLabels{
    "Move forward",
    "Move backward",
    "Move left",
    "Move right",
    "A",
    "B",
    "X",
    "Y",
    "L",
    "R",
    "ZL",
    "ZR",
    "Inventory / pause",
    "Settings",
    "D-pad up",
    "D-pad down",
    "D-pad left",
    "D-pad right",
    "Gear page",
    "Map page",
    "Items page",
    "Look up",
    "Look down",
    "Look left",
    "Look right",
};

// The binding a capture writes, by number as the capture records it.
enum class ControlBindingSlot : std::uint8_t {
    PrimaryKey = 0,
    AlternateKey = 1,
    MouseButton = 2,
    ControllerButton = 3
};

inline constexpr std::array<const char*, 4> kBindingSlotLabels{"Primary key", "Alternate key", "Mouse button",
                                                               "Controller button"};

inline constexpr std::array kCameraSources{
    DuomarRecomp::Input::MotionSource::Disabled,  DuomarRecomp::Input::MotionSource::DigitalLook,
    DuomarRecomp::Input::MotionSource::Mouse,     DuomarRecomp::Input::MotionSource::RightStick,
    DuomarRecomp::Input::MotionSource::Automatic,
};

inline constexpr std::array kMotionSources{
    DuomarRecomp::Input::MotionSource::Disabled,
    DuomarRecomp::Input::MotionSource::DigitalLook,
    DuomarRecomp::Input::MotionSource::Mouse,
    DuomarRecomp::Input::MotionSource::RightStick,
    DuomarRecomp::Input::MotionSource::ControllerGyroscope,
    DuomarRecomp::Input::MotionSource::ControllerAccelerometer,
    DuomarRecomp::Input::MotionSource::ControllerMotion,
    DuomarRecomp::Input::MotionSource::Automatic,
};

inline constexpr std::array<const char*, 5> kSmoothingLabels{"Off", "Light", "Medium", "Default", "Heavy"};

// By `TopScreenDpadAction`. Actions 3 and 4 are the two boots the game lets the D-pad put on.
inline constexpr std::array<const char*, 14> kDpadActionLabels{
    "None",         "View",      "Velloru",        "Drummet boots", "Skiffel boots", "Item ZR",      "Item ZL",
    "Sword toggle", "All boots", "Minimap toggle", "Boomerang",     "Slingshot",     "Tunic toggle", "Shield toggle",
};

// By `TopScreenSelectAction`.
inline constexpr std::array<const char*, 2> kSelectActionLabels{"Open Save screen", "Toggle minimap"};

}  // namespace WexorNativeGame
