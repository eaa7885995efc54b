#pragma once

// The user's control configuration for the game: which host devices are live, what each of the 25 game
// actions is bound to, how the sticks, aiming and the free camera are driven, the preferred controller
// and its motion calibration. A plain value: copies are independent, and equality compares every field
// (floats with ordinary floating equality, so a NaN field makes a record unequal to itself).

#include <array>
#include <cstdint>
#include <string>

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

// The configuration a run uses without a controls file: all three devices live, the keyboard-and-mouse
// bindings and the gamepad bindings, aim and camera switching between pointer and controller by
// themselves, and the pointer left free.
NativeControlConfig NativeControlDefaults();

}  // namespace WexorNativeGame
