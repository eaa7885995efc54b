#pragma once

// The user's control configuration for the game: which host devices are live, what each of the 25 game
// actions is bound to, how the sticks, aiming and the free camera are driven, the preferred controller
// and its motion calibration. A plain value: copies are independent, and equality compares every field
// (floats with ordinary floating equality, so a NaN field makes a record unequal to itself).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/input/InputVocabulary.h"

namespace WexorNativeGame {

// The bindable actions, in the order of `NativeControlConfig::bindings`.
enum class NativeControlAction : uint8_t {
    MoveForward = 0,
    MoveBackward,
    MoveLeft,
    MoveRight,
    A,
    B,
    X,
    Y,
    L,
    R,
    Zl,
    Zr,
    Select,
    Start,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    Gear,
    Map,
    Items,
    LookUp,
    LookDown,
    LookLeft,
    LookRight,
};

inline constexpr std::size_t kNativeControlActionCount = 25;

// The actions' names, in action order: the one list the controls file's keys and the name functions
// read.
inline constexpr std::array<DuomarRecomp::Input::NamedValue<NativeControlAction>, kNativeControlActionCount>
    kNativeControlActionTable{{
        {NativeControlAction::MoveForward, "move_forward"},
        {NativeControlAction::MoveBackward, "move_backward"},
        {NativeControlAction::MoveLeft, "move_left"},
        {NativeControlAction::MoveRight, "move_right"},
        {NativeControlAction::A, "a"},
        {NativeControlAction::B, "b"},
        {NativeControlAction::X, "x"},
        {NativeControlAction::Y, "y"},
        {NativeControlAction::L, "l"},
        {NativeControlAction::R, "r"},
        {NativeControlAction::Zl, "zl"},
        {NativeControlAction::Zr, "zr"},
        {NativeControlAction::Select, "select"},
        {NativeControlAction::Start, "start"},
        {NativeControlAction::DpadUp, "dpad_up"},
        {NativeControlAction::DpadDown, "dpad_down"},
        {NativeControlAction::DpadLeft, "dpad_left"},
        {NativeControlAction::DpadRight, "dpad_right"},
        {NativeControlAction::Gear, "gear"},
        {NativeControlAction::Map, "map"},
        {NativeControlAction::Items, "items"},
        {NativeControlAction::LookUp, "look_up"},
        {NativeControlAction::LookDown, "look_down"},
        {NativeControlAction::LookLeft, "look_left"},
        {NativeControlAction::LookRight, "look_right"},
    }};

// "unknown" above the last action.
const char* NativeControlActionName(NativeControlAction action);
// An exact match of one of the 25 names; false, result untouched, for no match or a null result.
bool ParseNativeControlAction(std::string_view text, NativeControlAction* result);

struct NativeControlConfig {
    using ControlProfile = DuomarRecomp::Input::ControlProfile;
    using AnalogStick = DuomarRecomp::Input::AnalogStick;
    using MotionSource = DuomarRecomp::Input::MotionSource;

    ControlProfile profile = ControlProfile::KeyboardMouse;
    bool keyboard_enabled = true;
    bool mouse_enabled = true;
    bool controller_enabled = true;
    bool capture_mouse = true;
    std::array<DuomarRecomp::Input::HostBinding, kNativeControlActionCount> bindings{};
    AnalogStick movement_stick = AnalogStick::Left;
    int32_t movement_dead_zone_percent = 18;
    int32_t look_dead_zone_percent = 20;
    int32_t trigger_dead_zone_percent = 20;
    MotionSource aim_source = MotionSource::Automatic;
    MotionSource free_camera_source = MotionSource::Mouse;
    float mouse_degrees_per_pixel = 0.35f;
    float free_camera_mouse_units_per_pixel = 4.0f;
    float right_stick_max_degrees_per_second = 180.0f;
    float gyroscope_sensitivity = 1.0f;
    float accelerometer_sensitivity = 1.0f;
    bool invert_x = false;
    bool invert_y = false;
    std::string controller_guid;
    std::string controller_serial;
    bool controller_touchpad_enabled = true;
    int32_t controller_touchpad_index = 0;
    std::string calibration_controller_guid;
    std::string calibration_controller_serial;
    std::array<float, 3> gyroscope_bias_dps{0.0f, 0.0f, 0.0f};
    std::array<float, 3> accelerometer_neutral{0.0f, -1.0f, 0.0f};

    friend bool operator==(const NativeControlConfig&, const NativeControlConfig&) = default;
};

// The starting point of each control profile. Every profile carries the keyboard and gamepad bindings;
// only "keyboard_mouse" adds mouse buttons and captures the pointer. A value outside the four profiles is
// kept as the profile and gets the keyboard alone.
NativeControlConfig NativeControlPreset(DuomarRecomp::Input::ControlProfile profile);

// Whether the record's numbers are usable: the touchpad index, the dead zones, the sensitivities and the
// calibration, checked in that order. The first failure returns false and replaces `*error` (when not
// null) with its message. Enumerations, bindings and strings are the decoder's to check.
bool ValidateNativeControlConfig(const NativeControlConfig& config, std::string* error);

// The configuration a run uses without a controls file: all three devices live, the keyboard-and-mouse
// bindings and the gamepad bindings, aim and camera switching between pointer and controller by
// themselves, and the pointer left free.
NativeControlConfig NativeControlDefaults();

}  // namespace WexorNativeGame
