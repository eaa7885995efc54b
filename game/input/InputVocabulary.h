#pragma once

// The names the input model gives to the console's models and controls, to host inputs and to the ways
// the game is steered: the values a control configuration stores and the controls file writes. Each
// enumeration is one list below, the single source of its values, its names and its order; the order
// matters where a search walks a table (names, parsing, binding capture). Keyboard keys are the window
// layer's scan codes (PC scan-code set 1, extended keys 0x100 plus their code), gamepad buttons follow
// SDL's game-controller buttons except the two triggers, and -1 (or key 0) means "not bound".
//
// Names are lower-case ASCII matched byte for byte. A name lookup of a value outside its table gives
// "unknown"; a parse of a text that is no name of the table returns false and leaves the result alone.

#include <array>
#include <cstdint>
#include <string_view>

namespace DuomarRecomp::Input {

// One row of an enumeration's table.
template <typename Value>
struct NamedValue {
    Value value;
    const char* name;
};

// The name of the first row carrying the value, "unknown" when none does.
template <typename Value, std::size_t N>
const char* NameInTable(const std::array<NamedValue<Value>, N>& table, Value value) {
    for (const NamedValue<Value>& row : table) {
        if (row.value == value) {
            return row.name;
        }
    }
    return "unknown";
}

// An exact match against the table's names; false, result untouched, for no match or a null result.
template <typename Value, std::size_t N>
bool ParseInTable(const std::array<NamedValue<Value>, N>& table, std::string_view text, Value* result) {
    if (result == nullptr) {
        return false;
    }
    for (const NamedValue<Value>& row : table) {
        if (text == row.name) {
            *result = row.value;
            return true;
        }
    }
    return false;
}

// The console models: profile 1 is the first model with the add-on analog pad attached. Profiles 1 and 2
// have the second analog stick (c-stick) with ZL and ZR; profile 0 has neither.
#define DUOMAR_INPUT_HARDWARE_PROFILES(ROW)    \
    ROW(OldDuomar, 0, "old_duomar")            \
    ROW(OldDuomarPadEx, 1, "old_duomar_padex") \
    ROW(NewDuomar, 2, "new_duomar")

// How a digital control acts on the console: a bit of the standard pad word, a bit of the extra report
// (ZL, ZR), or an axis pushed to full deflection in a direction.
enum class NativeRouteKind : std::uint32_t {
    None = 0,
    StandardHid = 1,
    ExtraHid = 2,
    CirclePadX = 3,
    CirclePadY = 4,
    CStickX = 5,
    CStickY = 6,
};

// `value` is the button mask for the two HID kinds and 1 for the axis kinds; `direction` is +1 or -1
// for the axis kinds, 0 otherwise.
struct NativeRoute {
    NativeRouteKind kind = NativeRouteKind::None;
    std::uint32_t value = 1;
    std::int8_t direction = 0;

    friend bool operator==(const NativeRoute&, const NativeRoute&) = default;
};

// The console's 22 digital controls with their routes: identifier, value, name, route kind, route value,
// direction.
#define DUOMAR_INPUT_DIGITAL_CONTROLS(ROW)                        \
    ROW(CirclePadUp, 0, "circle_pad_up", CirclePadY, 1, +1)       \
    ROW(CirclePadDown, 1, "circle_pad_down", CirclePadY, 1, -1)   \
    ROW(CirclePadLeft, 2, "circle_pad_left", CirclePadX, 1, -1)   \
    ROW(CirclePadRight, 3, "circle_pad_right", CirclePadX, 1, +1) \
    ROW(A, 4, "a", StandardHid, 0x0001, 0)                        \
    ROW(B, 5, "b", StandardHid, 0x0002, 0)                        \
    ROW(X, 6, "x", StandardHid, 0x0400, 0)                        \
    ROW(Y, 7, "y", StandardHid, 0x0800, 0)                        \
    ROW(L, 8, "l", StandardHid, 0x0200, 0)                        \
    ROW(R, 9, "r", StandardHid, 0x0100, 0)                        \
    ROW(ZL, 10, "zl", ExtraHid, 0x4000, 0)                        \
    ROW(ZR, 11, "zr", ExtraHid, 0x8000, 0)                        \
    ROW(Select, 12, "select", StandardHid, 0x0004, 0)             \
    ROW(Start, 13, "start", StandardHid, 0x0008, 0)               \
    ROW(DpadUp, 14, "dpad_up", StandardHid, 0x0040, 0)            \
    ROW(DpadDown, 15, "dpad_down", StandardHid, 0x0080, 0)        \
    ROW(DpadLeft, 16, "dpad_left", StandardHid, 0x0020, 0)        \
    ROW(DpadRight, 17, "dpad_right", StandardHid, 0x0010, 0)      \
    ROW(CStickUp, 18, "c_stick_up", CStickY, 1, +1)               \
    ROW(CStickDown, 19, "c_stick_down", CStickY, 1, -1)           \
    ROW(CStickLeft, 20, "c_stick_left", CStickX, 1, -1)           \
    ROW(CStickRight, 21, "c_stick_right", CStickX, 1, +1)

#define DUOMAR_INPUT_CONTROL_PROFILES(ROW)  \
    ROW(Keyboard, 0, "keyboard")            \
    ROW(KeyboardMouse, 1, "keyboard_mouse") \
    ROW(Controller, 2, "controller")        \
    ROW(Custom, 3, "custom")

// 60 rows, searched in this order. "unbound" is a second name of 0, parsed but never given: the name of
// 0 is "none". Codes 0 and 1 ("escape") are never bindable keys.
#define DUOMAR_INPUT_KEYBOARD_KEYS(ROW) \
    ROW(None, 0, "none")                \
    ROW(Escape, 1, "escape")            \
    ROW(Digit1, 2, "1")                 \
    ROW(Digit2, 3, "2")                 \
    ROW(Digit3, 4, "3")                 \
    ROW(Digit4, 5, "4")                 \
    ROW(Digit5, 6, "5")                 \
    ROW(Digit6, 7, "6")                 \
    ROW(Digit7, 8, "7")                 \
    ROW(Digit8, 9, "8")                 \
    ROW(Digit9, 10, "9")                \
    ROW(Digit0, 11, "0")                \
    ROW(Minus, 12, "minus")             \
    ROW(Plus, 13, "plus")               \
    ROW(Backspace, 14, "backspace")     \
    ROW(Tab, 15, "tab")                 \
    ROW(Q, 16, "q")                     \
    ROW(W, 17, "w")                     \
    ROW(E, 18, "e")                     \
    ROW(R, 19, "r")                     \
    ROW(T, 20, "t")                     \
    ROW(Y, 21, "y")                     \
    ROW(U, 22, "u")                     \
    ROW(I, 23, "i")                     \
    ROW(O, 24, "o")                     \
    ROW(P, 25, "p")                     \
    ROW(Enter, 28, "enter")             \
    ROW(Control, 29, "control")         \
    ROW(A, 30, "a")                     \
    ROW(S, 31, "s")                     \
    ROW(D, 32, "d")                     \
    ROW(F, 33, "f")                     \
    ROW(G, 34, "g")                     \
    ROW(H, 35, "h")                     \
    ROW(J, 36, "j")                     \
    ROW(K, 37, "k")                     \
    ROW(L, 38, "l")                     \
    ROW(Shift, 42, "shift")             \
    ROW(Z, 44, "z")                     \
    ROW(X, 45, "x")                     \
    ROW(C, 46, "c")                     \
    ROW(V, 47, "v")                     \
    ROW(B, 48, "b")                     \
    ROW(N, 49, "n")                     \
    ROW(M, 50, "m")                     \
    ROW(Comma, 51, "comma")             \
    ROW(Period, 52, "period")           \
    ROW(Slash, 53, "slash")             \
    ROW(RightShift, 54, "right_shift")  \
    ROW(Alt, 56, "alt")                 \
    ROW(Space, 57, "space")             \
    ROW(Numpad8, 72, "numpad_8")        \
    ROW(Numpad4, 75, "numpad_4")        \
    ROW(Numpad6, 77, "numpad_6")        \
    ROW(Numpad2, 80, "numpad_2")        \
    ROW(ArrowUp, 328, "arrow_up")       \
    ROW(ArrowLeft, 331, "arrow_left")   \
    ROW(ArrowRight, 333, "arrow_right") \
    ROW(ArrowDown, 336, "arrow_down")   \
    ROW(Unbound, 0, "unbound")

#define DUOMAR_INPUT_MOUSE_BUTTONS(ROW) \
    ROW(None, -1, "none")               \
    ROW(Left, 0, "left")                \
    ROW(Middle, 1, "middle")            \
    ROW(Right, 2, "right")              \
    ROW(Back, 3, "back")                \
    ROW(Forward, 4, "forward")

// "unbound" is a second name of -1, parsed but never given.
#define DUOMAR_INPUT_GAMEPAD_BUTTONS(ROW)    \
    ROW(None, -1, "none")                    \
    ROW(A, 0, "a")                           \
    ROW(B, 1, "b")                           \
    ROW(X, 2, "x")                           \
    ROW(Y, 3, "y")                           \
    ROW(Back, 4, "back")                     \
    ROW(Guide, 5, "guide")                   \
    ROW(Start, 6, "start")                   \
    ROW(LeftStick, 7, "left_stick")          \
    ROW(RightStick, 8, "right_stick")        \
    ROW(LeftShoulder, 9, "left_shoulder")    \
    ROW(RightShoulder, 10, "right_shoulder") \
    ROW(DpadUp, 11, "dpad_up")               \
    ROW(DpadDown, 12, "dpad_down")           \
    ROW(DpadLeft, 13, "dpad_left")           \
    ROW(DpadRight, 14, "dpad_right")         \
    ROW(LeftTrigger, 15, "left_trigger")     \
    ROW(RightTrigger, 16, "right_trigger")   \
    ROW(Unbound, -1, "unbound")

#define DUOMAR_INPUT_ANALOG_STICKS(ROW) \
    ROW(Disabled, 0, "disabled")        \
    ROW(Left, 1, "left")                \
    ROW(Right, 2, "right")

// The source of aiming motion and of the free camera; the free camera takes only 0, 1, 2, 3 and 7.
#define DUOMAR_INPUT_MOTION_SOURCES(ROW)                        \
    ROW(Disabled, 0, "disabled")                                \
    ROW(DigitalLook, 1, "digital_look")                         \
    ROW(Mouse, 2, "mouse")                                      \
    ROW(RightStick, 3, "right_stick")                           \
    ROW(ControllerGyroscope, 4, "controller_gyroscope")         \
    ROW(ControllerAccelerometer, 5, "controller_accelerometer") \
    ROW(ControllerMotion, 6, "controller_motion")               \
    ROW(Automatic, 7, "automatic")

#define DUOMAR_INPUT_ENUMERATOR(identifier, number, ...) identifier = number,

enum class HardwareProfile : std::uint8_t { DUOMAR_INPUT_HARDWARE_PROFILES(DUOMAR_INPUT_ENUMERATOR) };
enum class DigitalControl : std::uint8_t { DUOMAR_INPUT_DIGITAL_CONTROLS(DUOMAR_INPUT_ENUMERATOR) };
enum class ControlProfile : std::uint8_t { DUOMAR_INPUT_CONTROL_PROFILES(DUOMAR_INPUT_ENUMERATOR) };
enum class KeyboardKey : std::int32_t { DUOMAR_INPUT_KEYBOARD_KEYS(DUOMAR_INPUT_ENUMERATOR) };
enum class MouseButton : std::int8_t { DUOMAR_INPUT_MOUSE_BUTTONS(DUOMAR_INPUT_ENUMERATOR) };
enum class GamepadButton : std::int8_t { DUOMAR_INPUT_GAMEPAD_BUTTONS(DUOMAR_INPUT_ENUMERATOR) };
enum class AnalogStick : std::uint8_t { DUOMAR_INPUT_ANALOG_STICKS(DUOMAR_INPUT_ENUMERATOR) };
enum class MotionSource : std::uint8_t { DUOMAR_INPUT_MOTION_SOURCES(DUOMAR_INPUT_ENUMERATOR) };

#undef DUOMAR_INPUT_ENUMERATOR

inline constexpr std::size_t kDigitalControlCount = 22;

#define DUOMAR_INPUT_ROW(type, identifier, number, name, ...) NamedValue<type>{type::identifier, name},
#define DUOMAR_INPUT_HARDWARE_PROFILE_ROW(...) DUOMAR_INPUT_ROW(HardwareProfile, __VA_ARGS__)
#define DUOMAR_INPUT_DIGITAL_CONTROL_ROW(...) DUOMAR_INPUT_ROW(DigitalControl, __VA_ARGS__)
#define DUOMAR_INPUT_CONTROL_PROFILE_ROW(...) DUOMAR_INPUT_ROW(ControlProfile, __VA_ARGS__)
#define DUOMAR_INPUT_KEYBOARD_KEY_ROW(...) DUOMAR_INPUT_ROW(KeyboardKey, __VA_ARGS__)
#define DUOMAR_INPUT_MOUSE_BUTTON_ROW(...) DUOMAR_INPUT_ROW(MouseButton, __VA_ARGS__)
#define DUOMAR_INPUT_GAMEPAD_BUTTON_ROW(...) DUOMAR_INPUT_ROW(GamepadButton, __VA_ARGS__)
#define DUOMAR_INPUT_ANALOG_STICK_ROW(...) DUOMAR_INPUT_ROW(AnalogStick, __VA_ARGS__)
#define DUOMAR_INPUT_MOTION_SOURCE_ROW(...) DUOMAR_INPUT_ROW(MotionSource, __VA_ARGS__)

// The tables in their search order.
inline constexpr std::array kHardwareProfileTable{DUOMAR_INPUT_HARDWARE_PROFILES(DUOMAR_INPUT_HARDWARE_PROFILE_ROW)};
inline constexpr std::array kDigitalControlTable{DUOMAR_INPUT_DIGITAL_CONTROLS(DUOMAR_INPUT_DIGITAL_CONTROL_ROW)};
inline constexpr std::array kControlProfileTable{DUOMAR_INPUT_CONTROL_PROFILES(DUOMAR_INPUT_CONTROL_PROFILE_ROW)};
inline constexpr std::array kKeyboardKeyTable{DUOMAR_INPUT_KEYBOARD_KEYS(DUOMAR_INPUT_KEYBOARD_KEY_ROW)};
inline constexpr std::array kMouseButtonTable{DUOMAR_INPUT_MOUSE_BUTTONS(DUOMAR_INPUT_MOUSE_BUTTON_ROW)};
inline constexpr std::array kGamepadButtonTable{DUOMAR_INPUT_GAMEPAD_BUTTONS(DUOMAR_INPUT_GAMEPAD_BUTTON_ROW)};
inline constexpr std::array kAnalogStickTable{DUOMAR_INPUT_ANALOG_STICKS(DUOMAR_INPUT_ANALOG_STICK_ROW)};
inline constexpr std::array kMotionSourceTable{DUOMAR_INPUT_MOTION_SOURCES(DUOMAR_INPUT_MOTION_SOURCE_ROW)};

#undef DUOMAR_INPUT_HARDWARE_PROFILE_ROW
#undef DUOMAR_INPUT_DIGITAL_CONTROL_ROW
#undef DUOMAR_INPUT_CONTROL_PROFILE_ROW
#undef DUOMAR_INPUT_KEYBOARD_KEY_ROW
#undef DUOMAR_INPUT_MOUSE_BUTTON_ROW
#undef DUOMAR_INPUT_GAMEPAD_BUTTON_ROW
#undef DUOMAR_INPUT_ANALOG_STICK_ROW
#undef DUOMAR_INPUT_MOTION_SOURCE_ROW
#undef DUOMAR_INPUT_ROW

static_assert(kDigitalControlTable.size() == kDigitalControlCount);
static_assert(kKeyboardKeyTable.size() == 60);
static_assert(kGamepadButtonTable.size() == 19);

// The routes of the digital controls, indexed by control.
#define DUOMAR_INPUT_ROUTE_ROW(identifier, number, name, kind, value, direction) \
    NativeRoute{NativeRouteKind::kind, value, direction},
inline constexpr std::array<NativeRoute, kDigitalControlCount> kDigitalControlRoutes{
    {DUOMAR_INPUT_DIGITAL_CONTROLS(DUOMAR_INPUT_ROUTE_ROW)}};
#undef DUOMAR_INPUT_ROUTE_ROW

const char* HardwareProfileName(HardwareProfile value);
const char* DigitalControlName(DigitalControl value);
const char* ControlProfileName(ControlProfile value);
// The first row carrying the value: 0 is "none".
const char* KeyboardKeyName(KeyboardKey value);
const char* MouseButtonName(MouseButton value);
const char* GamepadButtonName(GamepadButton value);
const char* AnalogStickName(AnalogStick value);
const char* MotionSourceName(MotionSource value);

bool ParseHardwareProfile(std::string_view text, HardwareProfile* result);
bool ParseDigitalControl(std::string_view text, DigitalControl* result);
bool ParseControlProfile(std::string_view text, ControlProfile* result);
bool ParseKeyboardKey(std::string_view text, KeyboardKey* result);
bool ParseMouseButton(std::string_view text, MouseButton* result);
bool ParseGamepadButton(std::string_view text, GamepadButton* result);
bool ParseAnalogStick(std::string_view text, AnalogStick* result);
bool ParseMotionSource(std::string_view text, MotionSource* result);

// The free camera's view of a source: the three controller sources count as the right stick; every other
// value, also one outside the table, is kept.
MotionSource NormalizeCameraSource(MotionSource source);

// The host inputs bound to one action.
struct HostBinding {
    KeyboardKey keyboard_primary = KeyboardKey::None;
    KeyboardKey keyboard_secondary = KeyboardKey::None;
    MouseButton mouse = MouseButton::None;
    GamepadButton gamepad = GamepadButton::None;

    friend bool operator==(const HostBinding&, const HostBinding&) = default;
};

}  // namespace DuomarRecomp::Input
