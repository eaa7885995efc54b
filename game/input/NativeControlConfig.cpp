/*
 * Builds ready-made control configurations, checks the numeric settings of a given one, and
 * converts control actions to and from their names. A single table of preset rows supplies the
 * bindings for every profile; the preset function copies it and then decides which devices, sticks
 * and sources are active. The defaults start from the keyboard-and-mouse preset and override some
 * of its fields. Validation is a separate step that neither builder calls, and it changes nothing
 * in the configuration it is given.
 */
#include "game/input/NativeControlConfig.h"

#include <cmath>

namespace WexorNativeGame {

namespace {

using DuomarRecomp::Input::AnalogStick;
using DuomarRecomp::Input::ControlProfile;
using DuomarRecomp::Input::GamepadButton;
using DuomarRecomp::Input::HostBinding;
using DuomarRecomp::Input::KeyboardKey;
using DuomarRecomp::Input::MotionSource;
using DuomarRecomp::Input::MouseButton;

// One action's host inputs. The keys and the gamepad button are copied into every profile, even
// one that leaves that device disabled; the mouse button alone depends on the profile.
struct PresetBinding {
    NativeControlAction action;
    KeyboardKey primary;
    KeyboardKey secondary;
    GamepadButton gamepad;
    MouseButton keyboard_mouse_button;  // bound only in the keyboard-and-mouse profile
};

// Rows are placed by their action value, not by their position here, so they may be reordered
// freely. An action without an input on some device says None explicitly, as the four moves do for
// the gamepad.
constexpr PresetBinding kPresetBindings[] = {
    {NativeControlAction::MoveForward, KeyboardKey::W, KeyboardKey::None, GamepadButton::None, MouseButton::None},
    {NativeControlAction::MoveBackward, KeyboardKey::S, KeyboardKey::None, GamepadButton::None, MouseButton::None},
    {NativeControlAction::MoveLeft, KeyboardKey::A, KeyboardKey::None, GamepadButton::None, MouseButton::None},
    {NativeControlAction::MoveRight, KeyboardKey::D, KeyboardKey::None, GamepadButton::None, MouseButton::None},
    {NativeControlAction::A, KeyboardKey::Space, KeyboardKey::Z, GamepadButton::A, MouseButton::Left},
    {NativeControlAction::B, KeyboardKey::X, KeyboardKey::None, GamepadButton::B, MouseButton::Back},
    {NativeControlAction::X, KeyboardKey::C, KeyboardKey::None, GamepadButton::X, MouseButton::Forward},
    {NativeControlAction::Y, KeyboardKey::V, KeyboardKey::None, GamepadButton::Y, MouseButton::None},
    {NativeControlAction::L, KeyboardKey::Q, KeyboardKey::None, GamepadButton::LeftShoulder, MouseButton::None},
    {NativeControlAction::R, KeyboardKey::E, KeyboardKey::None, GamepadButton::RightShoulder, MouseButton::Right},
    {NativeControlAction::Zl, KeyboardKey::Digit2, KeyboardKey::None, GamepadButton::LeftTrigger, MouseButton::None},
    {NativeControlAction::Zr, KeyboardKey::Digit1, KeyboardKey::None, GamepadButton::RightTrigger, MouseButton::None},
    {NativeControlAction::Select, KeyboardKey::Enter, KeyboardKey::None, GamepadButton::Start, MouseButton::None},
    {NativeControlAction::Start, KeyboardKey::Tab, KeyboardKey::Backspace, GamepadButton::Back, MouseButton::None},
    {NativeControlAction::DpadUp, KeyboardKey::ArrowUp, KeyboardKey::None, GamepadButton::DpadUp, MouseButton::None},
    {NativeControlAction::DpadDown, KeyboardKey::ArrowDown, KeyboardKey::None, GamepadButton::DpadDown,
     MouseButton::None},
    {NativeControlAction::DpadLeft, KeyboardKey::ArrowLeft, KeyboardKey::None, GamepadButton::DpadLeft,
     MouseButton::None},
    {NativeControlAction::DpadRight, KeyboardKey::ArrowRight, KeyboardKey::None, GamepadButton::DpadRight,
     MouseButton::None},
    {NativeControlAction::Gear, KeyboardKey::G, KeyboardKey::None, GamepadButton::None, MouseButton::None},
    {NativeControlAction::Map, KeyboardKey::M, KeyboardKey::None, GamepadButton::None, MouseButton::None},
    {NativeControlAction::Items, KeyboardKey::I, KeyboardKey::None, GamepadButton::None, MouseButton::None},
    {NativeControlAction::LookUp, KeyboardKey::Numpad8, KeyboardKey::None, GamepadButton::None, MouseButton::None},
    {NativeControlAction::LookDown, KeyboardKey::Numpad2, KeyboardKey::None, GamepadButton::None, MouseButton::None},
    {NativeControlAction::LookLeft, KeyboardKey::Numpad4, KeyboardKey::None, GamepadButton::None, MouseButton::None},
    {NativeControlAction::LookRight, KeyboardKey::Numpad6, KeyboardKey::None, GamepadButton::None, MouseButton::None},
};
// Adding an action without a row stops the build here. Only the count is compared, so each action
// must still appear exactly once: a repeated row would overwrite the earlier one and leave another
// action without its preset.
static_assert(std::size(kPresetBindings) == kNativeControlActionCount);

// Finite and within [low, high]; the bounds are single-precision, as the record's fields are.
bool Within(float value, float low, float high) {
    return std::isfinite(value) && value >= low && value <= high;
}

// Always returns false, so a check can store its message and reject in one statement. A null error
// pointer is accepted and just drops the message.
bool Fails(std::string* error, const char* message) {
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

}  // namespace

const char* NativeControlActionName(NativeControlAction action) {
    return DuomarRecomp::Input::NameInTable(kNativeControlActionTable, action);
}

bool ParseNativeControlAction(std::string_view text, NativeControlAction* result) {
    return DuomarRecomp::Input::ParseInTable(kNativeControlActionTable, text, result);
}

// Stops at the first violation, so the message names one problem even if several exist. On success
// the error string is left as it was, which means the return value, not the text, tells the
// outcome. Bindings, sticks and sources are not examined here.
bool ValidateNativeControlConfig(const NativeControlConfig& config, std::string* error) {
    if (config.controller_touchpad_index < 0 || config.controller_touchpad_index > 15) {
        return Fails(error, "controller touchpad index must be in [0, 15]");
    }
    // All three percentages share one range and one message: 0 and 95 pass, -1 and 96 are refused.
    for (const std::int32_t zone :
         {config.movement_dead_zone_percent, config.look_dead_zone_percent, config.trigger_dead_zone_percent}) {
        if (zone < 0 || zone > 95) {
            return Fails(error, "native control dead zones must be in [0, 95]");
        }
    }
    // Limits are inclusive, and NaN or infinity fails like any value out of range. The five
    // settings share one message, so it does not tell which of them was wrong.
    if (!Within(config.mouse_degrees_per_pixel, 0.01f, 20.0f) ||
        !Within(config.free_camera_mouse_units_per_pixel, 0.1f, 40.0f) ||
        !Within(config.right_stick_max_degrees_per_second, 10.0f, 1080.0f) ||
        !Within(config.gyroscope_sensitivity, 0.01f, 10.0f) ||
        !Within(config.accelerometer_sensitivity, 0.01f, 10.0f)) {
        return Fails(error, "native control sensitivity is outside its valid range");
    }
    for (const float component : config.gyroscope_bias_dps) {
        if (!Within(component, -10000.0f, 10000.0f)) {
            return Fails(error, "native control gyroscope calibration is invalid");
        }
    }
    for (const float component : config.accelerometer_neutral) {
        if (!Within(component, -100.0f, 100.0f)) {
            return Fails(error, "native control accelerometer calibration is invalid");
        }
    }
    return true;
}

// Fields not assigned here keep what default construction gives them, such as the dead zones and
// sensitivities.
NativeControlConfig NativeControlPreset(ControlProfile profile) {
    const bool keyboard_mouse = profile == ControlProfile::KeyboardMouse;
    const bool controller = profile == ControlProfile::Controller;
    NativeControlConfig config;
    config.profile = profile;
    config.keyboard_enabled = !controller;
    config.controller_enabled = controller;
    config.mouse_enabled = keyboard_mouse;
    config.capture_mouse = keyboard_mouse;
    config.movement_stick = controller ? AnalogStick::Left : AnalogStick::Disabled;
    // Custom has no branch of its own, so it ends up with Mouse here and for the free camera
    // below.
    config.aim_source = profile == ControlProfile::Keyboard ? MotionSource::DigitalLook
                        : controller                        ? MotionSource::Automatic
                                                            : MotionSource::Mouse;
    config.free_camera_source = profile == ControlProfile::Keyboard ? MotionSource::DigitalLook
                                : controller                        ? MotionSource::RightStick
                                                                    : MotionSource::Mouse;
    for (const PresetBinding& row : kPresetBindings) {
        // The action's numeric value is the index, so those values must stay within the bindings
        // array.
        HostBinding& binding = config.bindings[static_cast<std::size_t>(row.action)];
        binding.keyboard_primary = row.primary;
        binding.keyboard_secondary = row.secondary;
        binding.gamepad = row.gamepad;
        // For action A this gives Left under KeyboardMouse and None under the other profiles,
        // Custom included.
        binding.mouse = keyboard_mouse ? row.keyboard_mouse_button : MouseButton::None;
    }
    // Runs last because it overrides the choices above: the mouse and controller were off and the
    // movement stick was Disabled for Custom. Mouse capture stays off, and no mouse buttons are
    // bound.
    if (profile == ControlProfile::Custom) {
        config.keyboard_enabled = true;
        config.mouse_enabled = true;
        config.controller_enabled = true;
        config.movement_stick = AnalogStick::Left;
    }
    return config;
}

// Starting from KeyboardMouse rather than Custom is what brings in the mouse buttons, for example
// Right for action R. The profile is relabelled only after the bindings are filled; keyboard and
// mouse stay enabled from the preset, and the controller joins them.
NativeControlConfig NativeControlDefaults() {
    NativeControlConfig config = NativeControlPreset(ControlProfile::KeyboardMouse);
    config.profile = ControlProfile::Custom;
    config.controller_enabled = true;
    config.capture_mouse = false;
    config.movement_stick = AnalogStick::Left;
    config.aim_source = MotionSource::Automatic;
    config.free_camera_source = MotionSource::Automatic;
    return config;
}

}  // namespace WexorNativeGame
