#pragma once

// The names the input model gives to host inputs and to the ways the game is steered: the values a
// control configuration stores. Numbering is fixed: keyboard keys are the window layer's scan codes (PC
// scan-code set 1, extended keys 0x100 plus their code), gamepad buttons follow SDL's game-controller
// buttons except the two triggers, and -1 (or key 0) means "not bound".

#include <cstdint>

namespace DuomarRecomp::Input {

enum class ControlProfile : uint8_t { Keyboard = 0, KeyboardMouse = 1, Controller = 2, Custom = 3 };

enum class KeyboardKey : int32_t {
    None = 0,
    Escape = 1,
    Digit1 = 2,
    Digit2 = 3,
    Backspace = 14,
    Tab = 15,
    Q = 16,
    W = 17,
    E = 18,
    I = 23,
    Enter = 28,
    A = 30,
    S = 31,
    D = 32,
    G = 34,
    Z = 44,
    X = 45,
    C = 46,
    V = 47,
    M = 50,
    Space = 57,
    Numpad8 = 72,
    Numpad4 = 75,
    Numpad6 = 77,
    Numpad2 = 80,
    ArrowUp = 0x100 + 72,
    ArrowLeft = 0x100 + 75,
    ArrowRight = 0x100 + 77,
    ArrowDown = 0x100 + 80,
};

enum class MouseButton : int8_t { None = -1, Left = 0, Middle = 1, Right = 2, Back = 3, Forward = 4 };

enum class GamepadButton : int8_t {
    None = -1,
    A = 0,
    B = 1,
    X = 2,
    Y = 3,
    Back = 4,
    Guide = 5,
    Start = 6,
    LeftStick = 7,
    RightStick = 8,
    LeftShoulder = 9,
    RightShoulder = 10,
    DpadUp = 11,
    DpadDown = 12,
    DpadLeft = 13,
    DpadRight = 14,
    LeftTrigger = 15,
    RightTrigger = 16,
};

enum class AnalogStick : uint8_t { Disabled = 0, Left = 1, Right = 2 };

// The free camera takes only Disabled, DigitalLook, Mouse, RightStick and Automatic.
enum class MotionSource : uint8_t {
    Disabled = 0,
    DigitalLook = 1,
    Mouse = 2,
    RightStick = 3,
    ControllerGyroscope = 4,
    ControllerAccelerometer = 5,
    ControllerMotion = 6,
    Automatic = 7,
};

// The host inputs bound to one action.
struct HostBinding {
    KeyboardKey keyboard_primary = KeyboardKey::None;
    KeyboardKey keyboard_secondary = KeyboardKey::None;
    MouseButton mouse = MouseButton::None;
    GamepadButton gamepad = GamepadButton::None;

    friend bool operator==(const HostBinding&, const HostBinding&) = default;
};

}  // namespace DuomarRecomp::Input
