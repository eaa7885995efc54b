// The control configuration record: the presets and defaults, the action names, equality and the
// validation order with its single-precision bounds.
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "game/input/NativeControlConfig.h"

namespace {

using namespace DuomarRecomp::Input;
using namespace WexorNativeGame;

// Uses the action's numeric value as the index with no range check, so the action must be a real
// one. The result refers into config, which must outlive it; passing a temporary would leave a
// dangling reference.
const HostBinding& Binding(const NativeControlConfig& config, NativeControlAction action) {
    return config.bindings[static_cast<std::size_t>(action)];
}

TEST(NativeControlConfigTest, PresetsAndDefaults) {
    const NativeControlConfig controller = NativeControlPreset(ControlProfile::Controller);
    EXPECT_FALSE(controller.keyboard_enabled);
    EXPECT_TRUE(controller.controller_enabled);
    EXPECT_FALSE(controller.mouse_enabled);
    EXPECT_EQ(controller.movement_stick, AnalogStick::Left);
    EXPECT_EQ(controller.aim_source, MotionSource::Automatic);
    EXPECT_EQ(controller.free_camera_source, MotionSource::RightStick);
    EXPECT_EQ(Binding(controller, NativeControlAction::A).mouse, MouseButton::None);
    EXPECT_EQ(Binding(controller, NativeControlAction::A).keyboard_primary, KeyboardKey::Space);  // carried
    // The gamepad buttons do not follow the action names: Select sits on Start, and Start sits on
    // Back.
    EXPECT_EQ(Binding(controller, NativeControlAction::Select).gamepad, GamepadButton::Start);
    EXPECT_EQ(Binding(controller, NativeControlAction::Start).gamepad, GamepadButton::Back);

    // Here the left mouse button triggers A, where the controller preset has no mouse button for
    // it. Movement by stick is switched off as well.
    const NativeControlConfig keyboardMouse = NativeControlPreset(ControlProfile::KeyboardMouse);
    EXPECT_EQ(Binding(keyboardMouse, NativeControlAction::A).mouse, MouseButton::Left);
    EXPECT_TRUE(keyboardMouse.capture_mouse);
    EXPECT_EQ(keyboardMouse.movement_stick, AnalogStick::Disabled);

    // The defaults are not the same as the Custom preset checked further down: both enable all
    // three devices and leave the mouse uncaptured, but the defaults bind the left mouse button to
    // A and the preset binds none.
    const NativeControlConfig defaults = NativeControlDefaults();
    EXPECT_EQ(defaults.profile, ControlProfile::Custom);
    EXPECT_EQ(Binding(defaults, NativeControlAction::A).mouse, MouseButton::Left);
    EXPECT_FALSE(defaults.capture_mouse);
    EXPECT_TRUE(defaults.keyboard_enabled && defaults.mouse_enabled && defaults.controller_enabled);
    EXPECT_EQ(defaults.aim_source, MotionSource::Automatic);
    EXPECT_EQ(defaults.free_camera_source, MotionSource::Automatic);
    EXPECT_EQ(Binding(defaults, NativeControlAction::Gear).gamepad, GamepadButton::None);

    const NativeControlConfig custom = NativeControlPreset(ControlProfile::Custom);
    EXPECT_TRUE(custom.keyboard_enabled && custom.mouse_enabled && custom.controller_enabled);
    EXPECT_FALSE(custom.capture_mouse);
    EXPECT_EQ(Binding(custom, NativeControlAction::A).mouse, MouseButton::None);

    // A profile number without a matching preset is accepted, not rejected. The number 9 is kept
    // in the record, and the result is a keyboard-only setup that nevertheless aims with the
    // mouse.
    const NativeControlConfig outside = NativeControlPreset(static_cast<ControlProfile>(9));
    EXPECT_EQ(static_cast<int>(outside.profile), 9);
    EXPECT_TRUE(outside.keyboard_enabled);
    EXPECT_FALSE(outside.mouse_enabled || outside.controller_enabled);
    EXPECT_EQ(outside.movement_stick, AnalogStick::Disabled);
    EXPECT_EQ(outside.aim_source, MotionSource::Mouse);
}

TEST(NativeControlConfigTest, EqualityComparesEveryFieldAndNaNIsUnequal) {
    NativeControlConfig a;
    NativeControlConfig b;
    EXPECT_EQ(a, b);
    // Changing one member of one binding is enough, so the comparison has to reach into the
    // binding array.
    b.bindings[3].gamepad = GamepadButton::A;
    EXPECT_NE(a, b);
    a.gyroscope_sensitivity = std::numeric_limits<float>::quiet_NaN();
    // NaN differs from itself, so a record holding one is unequal even to itself. A shortcut that
    // compared addresses or raw bytes first would break this.
    EXPECT_NE(a, a);
}

TEST(NativeControlConfigTest, ActionNames) {
    EXPECT_STREQ(NativeControlActionName(NativeControlAction::MoveForward), "move_forward");
    EXPECT_STREQ(NativeControlActionName(NativeControlAction::Items), "items");
    EXPECT_STREQ(NativeControlActionName(NativeControlAction::LookRight), "look_right");
    // A value outside the named actions gets a placeholder name instead of an invalid lookup.
    EXPECT_STREQ(NativeControlActionName(static_cast<NativeControlAction>(25)), "unknown");
    NativeControlAction action = NativeControlAction::A;
    EXPECT_TRUE(ParseNativeControlAction("dpad_left", &action));
    EXPECT_EQ(action, NativeControlAction::DpadLeft);
    // Matching is case-sensitive, and a failed parse leaves the output untouched: action still
    // holds DpadLeft after both failures. The placeholder name is not accepted as input either.
    EXPECT_FALSE(ParseNativeControlAction("Dpad_left", &action));
    EXPECT_FALSE(ParseNativeControlAction("unknown", &action));
    EXPECT_EQ(action, NativeControlAction::DpadLeft);
    // A null output pointer yields false instead of being written through.
    EXPECT_FALSE(ParseNativeControlAction("a", nullptr));
    // Round trip over the whole range. Because the placeholder does not parse, an action added
    // without a name fails here.
    for (std::size_t i = 0; i < kNativeControlActionCount; ++i) {
        const auto value = static_cast<NativeControlAction>(i);
        ASSERT_TRUE(ParseNativeControlAction(NativeControlActionName(value), &action)) << i;
        EXPECT_EQ(action, value);
    }
}

TEST(NativeControlConfigTest, ValidationChecksInOrderWithSinglePrecisionBounds) {
    constexpr const char* kTouchpad = "controller touchpad index must be in [0, 15]";
    constexpr const char* kDeadZones = "native control dead zones must be in [0, 95]";
    constexpr const char* kSensitivity = "native control sensitivity is outside its valid range";
    constexpr const char* kGyroscope = "native control gyroscope calibration is invalid";
    constexpr const char* kAccelerometer = "native control accelerometer calibration is invalid";
    // One edit applied to the defaults and the message it should give. The edit is a plain
    // function pointer, so the lambdas in the table cannot capture anything.
    struct Case {
        const char* name;
        void (*edit)(NativeControlConfig&);
        const char* message;  // null when valid
    };
    // Limits are inclusive: a dead zone of 95 passes and 96 fails, 20 degrees per pixel passes and
    // 20.5 fails. Infinity and NaN are refused too; NaN needs care, because a test for below the
    // minimum or above the maximum is false for it and would let it through.
    const Case cases[] = {
        {"defaults", [](NativeControlConfig&) {}, nullptr},
        {"dead zone 95", [](NativeControlConfig& c) { c.look_dead_zone_percent = 95; }, nullptr},
        {"dead zone 96", [](NativeControlConfig& c) { c.trigger_dead_zone_percent = 96; }, kDeadZones},
        {"dead zone -1", [](NativeControlConfig& c) { c.movement_dead_zone_percent = -1; }, kDeadZones},
        {"touchpad 16 before dead zones",
         [](NativeControlConfig& c) {
             // Both fields are out of range, 16 against a maximum of 15 and 200 against 95; the
             // touchpad message must win.
             c.controller_touchpad_index = 16;
             c.movement_dead_zone_percent = 200;
         },
         kTouchpad},
        {"touchpad -1", [](NativeControlConfig& c) { c.controller_touchpad_index = -1; }, kTouchpad},
        {"degrees per pixel 20", [](NativeControlConfig& c) { c.mouse_degrees_per_pixel = 20.0f; }, nullptr},
        {"degrees per pixel 20.5", [](NativeControlConfig& c) { c.mouse_degrees_per_pixel = 20.5f; }, kSensitivity},
        {"units per pixel 0.1", [](NativeControlConfig& c) { c.free_camera_mouse_units_per_pixel = 0.1f; }, nullptr},
        {"stick rate 9.9", [](NativeControlConfig& c) { c.right_stick_max_degrees_per_second = 9.9f; }, kSensitivity},
        {"stick rate 1080", [](NativeControlConfig& c) { c.right_stick_max_degrees_per_second = 1080.0f; }, nullptr},
        {"infinite gyroscope sensitivity",
         [](NativeControlConfig& c) { c.gyroscope_sensitivity = std::numeric_limits<float>::infinity(); },
         kSensitivity},
        {"NaN accelerometer sensitivity",
         [](NativeControlConfig& c) { c.accelerometer_sensitivity = std::numeric_limits<float>::quiet_NaN(); },
         kSensitivity},
        {"bias 10000",
         [](NativeControlConfig& c) {
             // The limit holds for both signs, so 10000 and -10000 pass together.
             c.gyroscope_bias_dps = {10000.0f, -10000.0f, 0.0f};
         },
         nullptr},
        {"bias 10001",
         [](NativeControlConfig& c) {
             // The bad value sits in the middle component, so checking just the first one would
             // miss it.
             c.gyroscope_bias_dps = {0.0f, 10001.0f, 0.0f};
         },
         kGyroscope},
        {"neutral (0, -1, 0)",
         [](NativeControlConfig& c) {
             c.accelerometer_neutral = {0.0f, -1.0f, 0.0f};
         },
         nullptr},
        {"neutral (0, 101, 0)",
         [](NativeControlConfig& c) {
             c.accelerometer_neutral = {0.0f, 101.0f, 0.0f};
         },
         kAccelerometer},
        {"gyroscope before accelerometer",
         [](NativeControlConfig& c) {
             // Both calibrations are invalid, one through NaN in the last component and the other
             // through 1000 in the first; the gyroscope is reported.
             c.gyroscope_bias_dps[2] = std::numeric_limits<float>::quiet_NaN();
             c.accelerometer_neutral[0] = 1000.0f;
         },
         kGyroscope},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The defaults are valid by themselves, as the first case shows, so a failure can come
        // from the edit alone.
        NativeControlConfig config = NativeControlDefaults();
        c.edit(config);
        // The marker text shows that a valid configuration leaves the caller's string as it was
        // instead of clearing it.
        std::string error = "before";
        EXPECT_EQ(ValidateNativeControlConfig(config, &error), c.message == nullptr);
        EXPECT_EQ(error, c.message == nullptr ? "before" : c.message);
        // The error pointer is optional, and leaving it out must not alter the verdict.
        EXPECT_EQ(ValidateNativeControlConfig(config, nullptr), c.message == nullptr);
    }
}

}  // namespace
