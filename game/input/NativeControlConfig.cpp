#include "game/input/NativeControlConfig.h"

namespace WexorNativeGame {

namespace {

using DuomarRecomp::Input::AnalogStick;
using DuomarRecomp::Input::ControlProfile;
using DuomarRecomp::Input::GamepadButton;
using DuomarRecomp::Input::HostBinding;
using DuomarRecomp::Input::KeyboardKey;
using DuomarRecomp::Input::MotionSource;
using DuomarRecomp::Input::MouseButton;

struct PresetBinding {
    NativeControlAction action;
    KeyboardKey primary;
    KeyboardKey secondary;
    GamepadButton gamepad;
    MouseButton keyboard_mouse_button;  // bound only in the keyboard-and-mouse profile
};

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
static_assert(std::size(kPresetBindings) == kNativeControlActionCount);

}  // namespace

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
    config.aim_source = profile == ControlProfile::Keyboard ? MotionSource::DigitalLook
                        : controller                        ? MotionSource::Automatic
                                                            : MotionSource::Mouse;
    config.free_camera_source = profile == ControlProfile::Keyboard ? MotionSource::DigitalLook
                                : controller                        ? MotionSource::RightStick
                                                                    : MotionSource::Mouse;
    for (const PresetBinding& row : kPresetBindings) {
        HostBinding& binding = config.bindings[static_cast<std::size_t>(row.action)];
        binding.keyboard_primary = row.primary;
        binding.keyboard_secondary = row.secondary;
        binding.gamepad = row.gamepad;
        binding.mouse = keyboard_mouse ? row.keyboard_mouse_button : MouseButton::None;
    }
    if (profile == ControlProfile::Custom) {
        config.keyboard_enabled = true;
        config.mouse_enabled = true;
        config.controller_enabled = true;
        config.movement_stick = AnalogStick::Left;
    }
    return config;
}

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
