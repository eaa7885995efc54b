// The input model's pure parts the input poll relies on: input time, controller matching, the pointer and
// touchpad onto the lower screen, calibration per device, the latches and the binding capture.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "game/input/NativeControlMapping.h"
#include "game/input/NativeInputLatches.h"
#include "game/input/model/DeviceMatching.h"
#include "game/input/model/HostBindingCapture.h"
#include "game/input/model/InputResolution.h"
#include "game/input/model/MotionAndTouch.h"

namespace {

using namespace DuomarRecomp::Input;
using namespace WexorNativeGame;

// Sets only the three members that device matching and calibration compare; the rest keep the
// defaults of DeviceDescriptor.
DeviceDescriptor Device(int id, const char* guid, const char* serial) {
    DeviceDescriptor device;
    device.id = id;
    device.guid = guid;
    device.serial = serial;
    return device;
}

// Each row runs one call. The accumulator goes in by reference and carries time from call to call:
// gathering 0.016 onto 0.010 returns 0.016 and leaves 0.026, while consuming returns the 0.026 and
// leaves zero. The rows hold the returned period between 0.001 and 0.25 seconds, and a gathered
// sum is capped at 0.25 as well.
TEST(InputModelTest, InputPeriodGathersUntilConsumedAndStaysWithinBounds) {
    struct Case {
        const char* name;
        double accumulator;
        double delta;
        bool consume;
        double period;
        double accumulatorAfter;
    };
    // NaN compares false with everything, so a plain range clamp is no reliable filter for it;
    // these rows need the delta dropped before it reaches the sum.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"gathering returns the delta", 0.010, 0.016, false, 0.016, 0.026},
        {"consuming returns the sum and empties", 0.010, 0.016, true, 0.026, 0.0},
        {"a long stall is capped", 0.2, 3.0, true, 0.25, 0.0},
        {"a negative delta counts as none", 0.0, -1.0, false, 0.001, 0.0},
        {"a non-finite delta counts as none", 0.05, nan, true, 0.05, 0.0},
        {"never below a millisecond", 0.0, 0.0, true, 0.001, 0.0},
        {"a NaN delta without consuming keeps the sum, capped", 0.3, nan, false, 0.001, 0.25},
        {"a negative zero counts as zero", 0.02, -0.0, true, 0.02, 0.0},
        {"a whole second is capped", 0.0, 1.0, true, 0.25, 0.0},
        {"an infinite delta counts as none", 0.01, std::numeric_limits<double>::infinity(), false, 0.001, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A mutable copy, because the call writes to its accumulator and the table row is const.
        double accumulator = c.accumulator;
        // The comparison allows a few units in the last place, as 0.010 + 0.016 need not round to
        // exactly the literal 0.026.
        EXPECT_DOUBLE_EQ(ConsumeInputPeriod(c.delta, c.consume, accumulator), c.period);
        EXPECT_DOUBLE_EQ(accumulator, c.accumulatorAfter);
    }
}

// Selection returns a device id, or -1 when no device fits. An empty GUID or serial puts no
// condition on the device, and among several matches without a preferred one the lowest
// non-negative id wins.
TEST(InputModelTest, ControllerSelectionMatchesGuidAndSerialAcrossSeparators) {
    // Listed out of id order, so taking the first match would fail. Id -2 repeats the GUID and
    // serial of id 7 but must never be chosen: "g7" alone matches -2, 5 and 7 and yields 5.
    const std::vector<DeviceDescriptor> devices{
        Device(7, "g7", "AABBCC"), Device(3, "g3", ""),           Device(-2, "g7", "AABBCC"),
        Device(5, "g7", "112233"), Device(11, "g11", "AB:CD-01"),
    };
    struct Case {
        const char* guid;
        const char* serial;
        // The id of the controller in use, -1 for none. It is kept only while a listed device has
        // it and the configured GUID and serial allow it.
        int preferred;
        int selected;
    };
    const Case cases[] = {
        {"", "", -1, 3},           // nothing configured: the lowest id
        {"", "", 7, 7},            // the one in use stays
        {"", "", 9, 3},            // the one in use went: the lowest takes over
        {"g7", "", -1, 5},         // GUID byte for byte
        {"G7", "", -1, -1},        // no case folding
        {"", "AA:BB-CC", -1, 7},   // separators are ignored on both sides
        {"g3", "x", -1, -1},       // a device without serial never matches a serial
        {"gone", "", 3, -1},       // a GUID no device has: no controller at all
        {"", "ab-cd-01", -1, 11},  // case and separators are ignored on both sides
        {"", "abcd02", -1, -1},    // a different serial
    };
    for (const Case& c : cases) {
        // The rows have no names, so the inputs label a failure. The first operand has to be a
        // std::string, since two C strings cannot be joined with +.
        SCOPED_TRACE(std::string(c.guid) + "/" + c.serial + "/" + std::to_string(c.preferred));
        EXPECT_EQ(SelectControllerDevice(devices, c.guid, c.serial, c.preferred), c.selected);
    }
    EXPECT_EQ(NormalizeControllerSerial("a-b:c--d"), "abcd");
    EXPECT_EQ(NormalizeControllerSerial("AB:CD-01"), "abcd01");
    EXPECT_EQ(NormalizeControllerSerial(" Z\xC4_"), " z\xC4_");  // ASCII capitals only, nothing trimmed
}

// With presentation 0 the screen keeps its 4:3 shape centred in the window: 1000x480 leaves a 640
// pixel wide image and bars of (1000 - 640) / 2 = 180, so x = 179 misses and x = 180 is column 0.
// With presentation 1 the full width is used: 399 * 320 / 400 = 319.2, cut to 319.
TEST(InputModelTest, PointerAndTouchpadOntoTheLowerScreen) {
    struct Case {
        const char* name;
        int x, y;
        unsigned width, height;
        NativeA32TouchPresentation presentation;
        TouchPoint expected;
    };
    const Case cases[] = {
        {"centre", 320, 240, 640, 480, 0, {160, 120, true, true}},
        {"origin", 0, 0, 640, 480, 0, {0, 0, true, true}},
        {"pillarbox edge is outside", 179, 240, 1000, 480, 0, {}},
        {"first column inside the pillarbox", 180, 240, 1000, 480, 0, {0, 120, true, true}},
        {"wide presentation scales onto 320", 399, 239, 400, 240, 1, {319, 239, true, true}},
        {"zero window", 0, 0, 0, 480, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MapHostPointerToNativeA32Touch(c.x, c.y, c.width, c.height, true, c.presentation), c.expected);
    }
    // A point left of the screen is pulled to column 0 here and keeps its row, where the
    // normalized mapping below refuses a coordinate out of range.
    EXPECT_EQ(MapPresentationPointToTouch(-5.0f, 10.0f, 320.0f, 240.0f, true, false), (TouchPoint{0, 10, true, false}));
    // A presentation without height cannot be scaled onto the screen, so the result is the default
    // touch.
    EXPECT_EQ(MapPresentationPointToTouch(10.0f, 10.0f, 320.0f, 0.0f, true, true), TouchPoint{});
    EXPECT_EQ(MapPresentationPointToTouch(10.0f, 10.0f, 320.0f, 240.0f, false, true), TouchPoint{});
    // The upper bound 1.0 is still valid and lands on the last pixel, 319 and 239, not one past
    // it.
    EXPECT_EQ(MapNormalizedTouch({1.0f, 1.0f, true}), (TouchPoint{319, 239, true, true}));
    EXPECT_EQ(MapNormalizedTouch({1.01f, 0.5f, true}), TouchPoint{});
    EXPECT_EQ(MapNormalizedTouch({0.5f, NAN, true}), TouchPoint{});
    EXPECT_EQ(MapNormalizedTouch({0.5f, 0.5f, false}), TouchPoint{});
}

TEST(InputModelTest, CalibrationAppliesOnlyToTheControllerItNames) {
    NativeControlConfig config;
    config.calibration_controller_guid = "G";
    // The dash differs from the device's "S1" on purpose: the serials must be compared in
    // normalized form for the calibration to apply.
    config.calibration_controller_serial = "S-1";
    config.gyroscope_bias_dps = {1.0f, 2.0f, 3.0f};
    config.accelerometer_neutral = {0.1f, -0.9f, 0.0f};
    const DeviceDescriptor same = Device(0, "G", "S1");
    const DeviceDescriptor otherSerial = Device(0, "G", "S2");
    // Comparing the whole config also shows that no other setting changes for a matching device.
    EXPECT_EQ(ControlsForDevice(config, &same), config);
    // The cast gives both list elements the same pointer type; a bare nullptr would stop the
    // loop's list type from being deduced. A wrong serial and no device at all must both drop the
    // calibration.
    for (const DeviceDescriptor* device : {&otherSerial, static_cast<const DeviceDescriptor*>(nullptr)}) {
        const NativeControlConfig dropped = ControlsForDevice(config, device);
        EXPECT_EQ(dropped.gyroscope_bias_dps, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
        EXPECT_EQ(dropped.accelerometer_neutral, kRestingAccelerometer);
    }
    // With neither GUID nor serial recorded the calibration is tied to no controller and survives
    // even without a device.
    config.calibration_controller_guid.clear();
    config.calibration_controller_serial.clear();
    EXPECT_EQ(ControlsForDevice(config, nullptr), config);
}

TEST(InputModelTest, ShortTapsReachTheGuestOnceAndStartRoutingTakesANewPress) {
    NativeA32PolledButtonLatch latch;
    // Press and release both fall between two reads, so the button is already up when the guest
    // asks. The latch must still report it down once, and the second read finds the press used up.
    ObserveNativeA32PolledButton(true, latch);
    ObserveNativeA32PolledButton(false, latch);
    EXPECT_TRUE(ResolveNativeA32PolledButton(false, latch));
    EXPECT_FALSE(ResolveNativeA32PolledButton(false, latch));
    EXPECT_EQ(latch.observed_presses, 1u);
    EXPECT_EQ(latch.released_before_read, 1u);

    TopScreenStartRoutingState routing;
    NativeA32InputFrame first;
    first.buttons = static_cast<std::uint32_t>(Button::Start) | static_cast<std::uint32_t>(Button::A);
    // Copied before routing, which strips Start from the frame it is given; the second frame thus
    // shows Start still held.
    NativeA32InputFrame second = first;
    ApplyTopScreenStartRouting(first, true, true, false, true, routing);
    EXPECT_EQ(first.buttons, static_cast<std::uint32_t>(Button::A));
    EXPECT_TRUE(routing.open_requested);
    // The routing state remembers that Start was already down: the button is hidden from the guest
    // again, but holding it makes no second open request.
    ApplyTopScreenStartRouting(second, true, true, false, true, routing);
    EXPECT_EQ(second.buttons, static_cast<std::uint32_t>(Button::A));
    EXPECT_FALSE(routing.open_requested);
}

// A scripted button source. Mouse and gamepad report nothing held, so only the listed keys can end
// a capture, and the vector's order has no influence because it is asked about one key at a time.
class HeldKeys final : public HostButtonSource {
public:
    std::vector<KeyboardKey> keys;
    bool IsKeyboardKeyHeld(KeyboardKey key) const override {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }
    bool IsMouseButtonHeld(MouseButton) const override { return false; }
    bool IsGamepadButtonHeld(GamepadButton) const override { return false; }
};

TEST(InputModelTest, BindingCaptureWaitsForReleaseThenTakesTheFirstKey) {
    HeldKeys source;
    source.keys = {KeyboardKey::Enter};
    HostBindingCapture capture;
    capture.Begin(BindingDevice::Keyboard);
    capture.Observe(source, false);  // the key that started the capture is still down
    EXPECT_EQ(capture.state, BindingCaptureState::WaitingForRelease);
    source.keys.clear();
    // An observation with nothing held is what moves the capture on to listening; it takes no
    // binding itself.
    capture.Observe(source, false);
    EXPECT_EQ(capture.state, BindingCaptureState::Listening);
    source.keys = {KeyboardKey::ArrowUp, KeyboardKey::Q};  // table order: "q" before "arrow_up"
    capture.Observe(source, false);
    EXPECT_EQ(capture.state, BindingCaptureState::Captured);
    EXPECT_EQ(capture.binding,
              (HostBinding{KeyboardKey::Q, KeyboardKey::None, MouseButton::None, GamepadButton::None}));

    // Begin also restarts a finished capture. The two keys from before are still held, yet the
    // cancel argument ends it.
    capture.Begin(BindingDevice::Keyboard);
    capture.Observe(source, true);
    EXPECT_EQ(capture.state, BindingCaptureState::Cancelled);

    // Escape is never taken (the caller cancels with it); of "z" and "a" the table's first is.
    struct Case {
        std::vector<KeyboardKey> held;
        BindingCaptureState state;
        KeyboardKey captured;
    };
    const Case cases[] = {
        {{KeyboardKey::Escape}, BindingCaptureState::Listening, KeyboardKey::None},
        {{KeyboardKey::Z, KeyboardKey::A}, BindingCaptureState::Captured, KeyboardKey::A},
        {{KeyboardKey::ArrowDown}, BindingCaptureState::Captured, KeyboardKey::ArrowDown},
        {{KeyboardKey{26}}, BindingCaptureState::Listening, KeyboardKey::None},  // no row of the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(KeyboardKeyName(c.captured));
        capture.Begin(BindingDevice::Keyboard);
        // One empty observation has to come between Begin and the row's keys. Without it they
        // would count as keys not yet released, and the capture would stay in WaitingForRelease.
        source.keys.clear();
        capture.Observe(source, false);
        source.keys = c.held;
        capture.Observe(source, false);
        EXPECT_EQ(capture.state, c.state);
        // For the rows that take nothing this also shows that Begin discards the previous binding,
        // such as ArrowDown before the last row.
        EXPECT_EQ(capture.binding.keyboard_primary, c.captured);
    }
}

TEST(InputModelTest, MappedActionsDriveButtonsSticksAndShortcutTouch) {
    NativeControlHostInputState host;
    host.action_held[static_cast<std::size_t>(NativeControlAction::MoveForward)] = true;
    host.action_held[static_cast<std::size_t>(NativeControlAction::MoveLeft)] = true;
    host.action_held[static_cast<std::size_t>(NativeControlAction::MoveRight)] = true;
    host.action_held[static_cast<std::size_t>(NativeControlAction::Zr)] = true;
    host.action_held[static_cast<std::size_t>(NativeControlAction::LookDown)] = true;
    host.action_held[static_cast<std::size_t>(NativeControlAction::Map)] = true;
    host.action_held[static_cast<std::size_t>(NativeControlAction::Gear)] = true;
    NativeA32InputFrame frame = MapNativeControlInput(NativeControlDefaults(), host, {}, nullptr, true, nullptr);
    // Exact equality: the held movement, look, map and gear actions must add no button bits.
    EXPECT_EQ(frame.buttons, static_cast<std::uint32_t>(Button::ZR));
    EXPECT_EQ(frame.circle_pad_y, 154);
    EXPECT_EQ(frame.circle_pad_x, 0);  // left and right cancel
    // The defaults' camera is automatic: without mouse movement the c-stick follows the right stick, and
    // look actions drive it only with the "digital_look" camera.
    EXPECT_EQ(frame.c_stick_y, 0);
    EXPECT_FALSE(frame.touch_pressed);  // shortcuts touch only when applied
    // Works in place on the mapped frame and needs the same host state, since the frame itself
    // holds no trace of the shortcut until now.
    ApplyNativeControlShortcutTouch(host, frame);
    EXPECT_EQ(frame.touch_x, 96);  // "gear" comes first in action order
    EXPECT_EQ(frame.touch_y, 221);
    EXPECT_TRUE(frame.touch_pressed);
}

}  // namespace
