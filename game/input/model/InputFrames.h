#pragma once

// The records that travel between the window session's input poll, the input model and the console HID
// service: one host poll (`PhysicalInputState` with its motion and touchpad parts), the held digital
// controls, the model's console frame (`InputFrame`: the HID sample and the c-stick) with its two HID
// projections, the frame the guest reads at a refresh (`WexorNativeGame::NativeA32InputFrame`), the
// devices that may drive bindings, and the interface through which the model asks whether a host button
// is down. Plain values; every default is the neutral reading (accelerometer (0, -1, 0) at rest, no touch,
// no motion).

#include <array>
#include <cstdint>

#include "game/input/InputVocabulary.h"
#include "runtime/services/hid/HidState.h"

namespace DuomarRecomp::Input {

// Single-bit masks of the console pad word. Bits 0-13 are the standard HID word; ZL and ZR belong to the
// extra report of the models with the second stick.
enum class Button : std::uint32_t {
    A = 0x0001,
    B = 0x0002,
    Select = 0x0004,
    Start = 0x0008,
    DpadRight = 0x0010,
    DpadLeft = 0x0020,
    DpadUp = 0x0040,
    DpadDown = 0x0080,
    R = 0x0100,
    L = 0x0200,
    X = 0x0400,
    Y = 0x0800,
    ZL = 0x4000,
    ZR = 0x8000,
};

inline constexpr std::array<float, 3> kRestingAccelerometer{0.0f, -1.0f, 0.0f};

// One controller motion sample: gyroscope in degrees per second, accelerometer in g, each sensor's own
// timestamp (0 when the sensor gave none).
struct MotionObservation {
    std::array<float, 3> gyroscope{0.0f, 0.0f, 0.0f};
    std::array<float, 3> accelerometer = kRestingAccelerometer;
    bool gyroscope_valid = false;
    bool accelerometer_valid = false;
    std::uint64_t gyroscope_timestamp = 0;
    std::uint64_t accelerometer_timestamp = 0;

    friend bool operator==(const MotionObservation&, const MotionObservation&) = default;
};

// A touch on a surface, 0..1 across it.
struct NormalizedTouch {
    float x = 0.0f;
    float y = 0.0f;
    bool touching = false;
};

// A point of the console's 320 x 240 lower screen.
struct TouchPoint {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    bool inside = false;
    bool pressed = false;

    friend bool operator==(const TouchPoint&, const TouchPoint&) = default;
};

// What one poll sampled from the host. Gamepad bits 0-20 are SDL game-controller buttons, bit 30 the left
// and bit 31 the right trigger beyond the trigger threshold; stick y points up.
struct PhysicalInputState {
    std::uint32_t gamepad_buttons = 0;
    std::uint32_t gamepad_buttons_pressed = 0;
    std::int16_t left_stick_x = 0;
    std::int16_t left_stick_y = 0;
    std::int16_t right_stick_x = 0;
    std::int16_t right_stick_y = 0;
    std::int32_t mouse_delta_x = 0;
    std::int32_t mouse_delta_y = 0;
    double period_seconds = 0.0;
    MotionObservation motion;
    NormalizedTouch touchpad;
};

inline constexpr std::uint32_t kLeftTriggerBit = 1u << 30;
inline constexpr std::uint32_t kRightTriggerBit = 1u << 31;

// The console digital controls held in one poll, indexed by `DigitalControl`.
struct DigitalState {
    std::array<bool, kDigitalControlCount> held{};

    // False for a value outside the table.
    bool IsHeld(DigitalControl control) const;
    // Ignores a value outside the table.
    void SetHeld(DigitalControl control, bool value);
};

// The console input of one poll: the HID sample, then the c-stick. Without `c_stick_relative` the c-stick
// is a deflection in -154..154; with it, a mouse movement already scaled by the camera's units per pixel
// (-32768..32767) that the consumer adds up between guest reads. A fresh frame is all zero except the
// resting accelerometer.
struct InputFrame : HidState {
    std::int16_t c_stick_x = 0;
    std::int16_t c_stick_y = 0;
    bool c_stick_relative = false;

    InputFrame() { accelerometer = kRestingAccelerometer; }

    friend bool operator==(const InputFrame&, const InputFrame&) = default;
};

bool IsButtonHeld(const InputFrame& frame, Button button);
void SetButtonHeld(InputFrame& frame, Button button, bool held);

// The extra HID report of the models with the second stick: ZL, ZR and the c-stick.
struct ExtraHidState {
    std::uint32_t buttons = 0;
    std::int16_t c_stick_x = 0;
    std::int16_t c_stick_y = 0;

    friend bool operator==(const ExtraHidState&, const ExtraHidState&) = default;
};

// The frame's HID sample with the pad word cut to the standard 14 bits.
HidState ProjectStandardHid(const InputFrame& frame);
// ZL, ZR and the c-stick clamped to -154..154 on profiles 1 and 2; all zero on every other profile.
ExtraHidState ProjectExtraHid(const InputFrame& frame, HardwareProfile profile);

// Which host devices may drive bindings.
struct HostDeviceEnablement {
    bool keyboard = false;
    bool mouse = false;
    bool gamepad = false;
};

// Asks whether a host button is down. Callers pass keys of value 2 and above, mouse buttons 0..4 and
// gamepad buttons 0..16 (15 and 16 being the triggers).
class HostButtonSource {
public:
    virtual ~HostButtonSource() = default;
    virtual bool IsKeyboardKeyHeld(KeyboardKey key) const = 0;
    virtual bool IsMouseButtonHeld(MouseButton button) const = 0;
    virtual bool IsGamepadButtonHeld(GamepadButton button) const = 0;
};

}  // namespace DuomarRecomp::Input

namespace WexorNativeGame {

// The console input the guest reads at one refresh. Circle pad and c-stick are -154..154 (up and right
// positive) unless `c_stick_relative`, which makes the c-stick a mouse movement already scaled by the
// camera's units per pixel. `close_requested` asks the session to close the window.
struct NativeA32InputFrame {
    std::uint32_t buttons = 0;
    std::int16_t circle_pad_x = 0;
    std::int16_t circle_pad_y = 0;
    std::uint16_t touch_x = 0;
    std::uint16_t touch_y = 0;
    bool touch_pressed = false;
    std::array<float, 3> accelerometer = DuomarRecomp::Input::kRestingAccelerometer;
    std::array<float, 3> gyroscope{0.0f, 0.0f, 0.0f};
    bool accelerometer_valid = false;
    bool gyroscope_valid = false;
    std::int16_t c_stick_x = 0;
    std::int16_t c_stick_y = 0;
    bool c_stick_relative = false;
    bool close_requested = false;
    bool timeline_backed = false;
    std::int32_t timeline_segment = -1;

    friend bool operator==(const NativeA32InputFrame&, const NativeA32InputFrame&) = default;
};

inline bool IsButtonHeld(const NativeA32InputFrame& frame, DuomarRecomp::Input::Button button) {
    return (frame.buttons & static_cast<std::uint32_t>(button)) != 0;
}

}  // namespace WexorNativeGame
