// The input vocabulary: every table's names and parsers, the camera's view of a source, what each console
// model supports, the held-control and pad-bit records, and the two HID projections.
#include "game/input/InputVocabulary.h"

#include <string>

#include <gtest/gtest.h>

#include "game/input/NativeControlNames.h"
#include "game/input/model/HardwareCapabilities.h"
#include "game/input/model/InputFrames.h"

namespace {

using namespace DuomarRecomp::Input;

// Every row's name parses back to its value, and the name of each value is its first row's.
template <typename Value, std::size_t N, typename NameFn, typename ParseFn>
void ExpectTableRoundTrips(const std::array<NamedValue<Value>, N>& table, NameFn name, ParseFn parse) {
    // Several rows may share a value, as "none" and "unbound" do for keys. Parsing accepts each of
    // them, but the value's name is that of the first such row, so the order of rows in a table
    // decides which name is given back.
    for (std::size_t i = 0; i < N; ++i) {
        const NamedValue<Value>& row = table[i];
        SCOPED_TRACE(row.name);
        Value parsed{};
        // ASSERT_TRUE returns from the function on failure, which is why this helper returns void;
        // the remaining rows of that table are then skipped.
        ASSERT_TRUE(parse(row.name, &parsed));
        EXPECT_EQ(parsed, row.value);
        std::size_t first = 0;
        // Needs no bound check: row i itself holds the value, so the search ends there at the
        // latest.
        while (table[first].value != row.value) {
            ++first;
        }
        EXPECT_STREQ(name(row.value), table[first].name);
    }
}

TEST(InputVocabularyTest, EveryTableRoundTripsItsNames) {
    ExpectTableRoundTrips(kHardwareProfileTable, HardwareProfileName, ParseHardwareProfile);
    ExpectTableRoundTrips(kDigitalControlTable, DigitalControlName, ParseDigitalControl);
    ExpectTableRoundTrips(kControlProfileTable, ControlProfileName, ParseControlProfile);
    ExpectTableRoundTrips(kKeyboardKeyTable, KeyboardKeyName, ParseKeyboardKey);
    ExpectTableRoundTrips(kMouseButtonTable, MouseButtonName, ParseMouseButton);
    ExpectTableRoundTrips(kGamepadButtonTable, GamepadButtonName, ParseGamepadButton);
    ExpectTableRoundTrips(kAnalogStickTable, AnalogStickName, ParseAnalogStick);
    ExpectTableRoundTrips(kMotionSourceTable, MotionSourceName, ParseMotionSource);
}

TEST(InputVocabularyTest, NamesOfValuesInsideAndOutsideTheTables) {
    struct Case {
        // A std::string, so that EXPECT_EQ compares the text and not two pointers.
        std::string got;
        const char* expected;
    };
    // The values have gaps and special members, so a name can't be found by position alone. Arrow
    // down and numpad 2 share the low part 80 and differ only by 0x100. For mouse and gamepad
    // buttons -1 means none, while -2 is simply unknown.
    const Case cases[] = {
        {KeyboardKeyName(KeyboardKey{0}), "none"},
        {KeyboardKeyName(KeyboardKey{2}), "1"},
        {KeyboardKeyName(KeyboardKey{26}), "unknown"},  // between "p" 25 and "enter" 28
        {KeyboardKeyName(KeyboardKey{0x100 + 80}), "arrow_down"},
        {KeyboardKeyName(KeyboardKey{80}), "numpad_2"},
        {MouseButtonName(MouseButton{-1}), "none"},
        {MouseButtonName(MouseButton{5}), "unknown"},
        {MouseButtonName(MouseButton{-2}), "unknown"},
        {GamepadButtonName(GamepadButton{-1}), "none"},
        {GamepadButtonName(GamepadButton{16}), "right_trigger"},
        {GamepadButtonName(GamepadButton{17}), "unknown"},
        {HardwareProfileName(HardwareProfile{1}), "old_duomar_padex"},
        {HardwareProfileName(HardwareProfile{3}), "unknown"},
        {DigitalControlName(DigitalControl{21}), "c_stick_right"},
        {DigitalControlName(DigitalControl{22}), "unknown"},
        {ControlProfileName(ControlProfile{4}), "unknown"},
        {AnalogStickName(AnalogStick{3}), "unknown"},
        {MotionSourceName(MotionSource{7}), "automatic"},
        {MotionSourceName(MotionSource{8}), "unknown"},
        {WexorNativeGame::NativeKeyboardKeyName(KeyboardKey::Escape), "escape"},
        {WexorNativeGame::NativeControlProfileName(ControlProfile::KeyboardMouse), "keyboard_mouse"},
        {WexorNativeGame::NativeMouseButtonName(MouseButton::Forward), "forward"},
        {WexorNativeGame::NativeGamepadButtonName(GamepadButton::LeftShoulder), "left_shoulder"},
        {WexorNativeGame::NativeAnalogStickName(AnalogStick::Right), "right"},
        {WexorNativeGame::NativeMotionSourceName(MotionSource::ControllerMotion), "controller_motion"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST(InputVocabularyTest, ParsersMatchByteForByteAndLeaveTheResultOnFailure) {
    KeyboardKey key = KeyboardKey::Q;
    EXPECT_TRUE(ParseKeyboardKey("unbound", &key));
    EXPECT_EQ(key, KeyboardKey::None);
    // Reset to a value none of the texts stands for, so that a parser writing its output before
    // failing would be noticed.
    key = KeyboardKey::Q;
    // Letter case and surrounding spaces matter. "unknown" is what the name functions give for a
    // value outside the table, but it is no row, so it can't be read back.
    for (const char* text : {"Escape", " escape", "escape ", "", "unknown"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseKeyboardKey(text, &key));
        EXPECT_EQ(key, KeyboardKey::Q);
    }
    // The name is valid here; the missing output alone makes the parser fail, without writing
    // through the pointer.
    EXPECT_FALSE(ParseKeyboardKey("escape", nullptr));

    MouseButton mouse = MouseButton::Left;
    EXPECT_FALSE(ParseMouseButton("unbound", &mouse));  // the mouse table has no such row
    EXPECT_EQ(mouse, MouseButton::Left);

    GamepadButton pad = GamepadButton::A;
    EXPECT_TRUE(ParseGamepadButton("unbound", &pad));
    EXPECT_EQ(pad, GamepadButton::None);

    // The native layer's parsers are the same parsers.
    MotionSource source = MotionSource::Disabled;
    EXPECT_TRUE(WexorNativeGame::ParseNativeMotionSource("right_stick", &source));
    EXPECT_EQ(source, MotionSource::RightStick);
    EXPECT_FALSE(WexorNativeGame::ParseNativeMotionSource("Right_stick", &source));
    ControlProfile profile = ControlProfile::Keyboard;
    EXPECT_TRUE(WexorNativeGame::ParseNativeControlProfile("custom", &profile));
    EXPECT_EQ(profile, ControlProfile::Custom);
    // key still holds Q and mouse and pad hold earlier results, so each check below sees a real
    // change.
    EXPECT_TRUE(WexorNativeGame::ParseNativeKeyboardKey("arrow_left", &key));
    EXPECT_EQ(key, KeyboardKey::ArrowLeft);
    EXPECT_TRUE(WexorNativeGame::ParseNativeMouseButton("none", &mouse));
    EXPECT_EQ(mouse, MouseButton::None);
    EXPECT_TRUE(WexorNativeGame::ParseNativeGamepadButton("left_trigger", &pad));
    EXPECT_EQ(pad, GamepadButton::LeftTrigger);
    AnalogStick stick = AnalogStick::Left;
    EXPECT_TRUE(WexorNativeGame::ParseNativeAnalogStick("disabled", &stick));
    EXPECT_EQ(stick, AnalogStick::Disabled);
}

TEST(InputVocabularyTest, TheFreeCameraSeesControllerSourcesAsTheRightStick) {
    // Sources 4 to 6 collapse onto 3, the right stick. Everything else passes through unchanged,
    // including 8 and 255, which are outside the table: this step doesn't turn them into disabled.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3},
                                         {5, 3}, {6, 3}, {7, 7}, {8, 8}, {255, 255}};
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(NormalizeCameraSource(static_cast<MotionSource>(in)), static_cast<MotionSource>(out)) << in;
    }
}

TEST(InputVocabularyTest, SupportedControlsPerConsoleModel) {
    struct Case {
        int profile;
        int control;
        bool supported;
    };
    // Each row is console model, control and expected support. The first model lacks ZL, ZR and
    // the c-stick, controls 10, 11 and 18 to 21. Model 7 doesn't exist and gets the first model's
    // limits, so it keeps control 0 but not 10. Control 22 is the first past the end and is
    // refused on every model tried.
    const Case cases[] = {
        {0, 10, false},  // zl
        {0, 11, false},  // zr
        {0, 18, false},  // c_stick_up
        {0, 2, true},    // circle_pad_left
        {0, 4, true},    // a
        {1, 10, true},  {1, 21, true},   {2, 11, true},
        {2, 18, true},  {7, 10, false},  // an unknown model counts as the first one
        {7, 0, true},   {0, 22, false},  {1, 22, false},
        {2, 22, false}, {2, 255, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            IsDigitalControlSupported(static_cast<HardwareProfile>(c.profile), static_cast<DigitalControl>(c.control)),
            c.supported)
            << c.profile << "/" << c.control;
    }
    // The mask 0x3fff leaves out 0x4000 and 0x8000, the bits of ZL and ZR. The models checked
    // below have all 16 bits and also differ in the second flag.
    EXPECT_EQ(CapabilitiesFor(HardwareProfile::OldDuomar),
              (HardwareCapabilities{0x3fff, true, false, true, true, true}));
    EXPECT_EQ(CapabilitiesFor(HardwareProfile{9}), CapabilitiesFor(HardwareProfile::OldDuomar));
    for (const HardwareProfile profile : {HardwareProfile::OldDuomarPadEx, HardwareProfile::NewDuomar}) {
        EXPECT_EQ(CapabilitiesFor(profile), (HardwareCapabilities{0xffff, true, true, true, true, true}));
    }
    // A route holds its kind, a bit mask and a direction. Buttons use the mask with direction 0;
    // circle pad left uses direction -1 on the x axis. A control outside the table gets the kind
    // None, so its mask of 1 must not be read as a button.
    EXPECT_EQ(NativeRouteFor(DigitalControl::ZL), (NativeRoute{NativeRouteKind::ExtraHid, 0x4000, 0}));
    EXPECT_EQ(NativeRouteFor(DigitalControl::CirclePadLeft), (NativeRoute{NativeRouteKind::CirclePadX, 1, -1}));
    EXPECT_EQ(NativeRouteFor(DigitalControl{22}), (NativeRoute{NativeRouteKind::None, 1, 0}));

    DigitalState digital;
    digital.SetHeld(DigitalControl::CStickRight, true);
    // A control past the end must neither set another control's state nor read as held afterwards.
    digital.SetHeld(DigitalControl{22}, true);  // ignored
    EXPECT_TRUE(digital.IsHeld(DigitalControl::CStickRight));
    EXPECT_FALSE(digital.IsHeld(DigitalControl{22}));
}

TEST(InputVocabularyTest, FramesAndTheirTwoHidProjections) {
    InputFrame frame;
    EXPECT_EQ(frame.accelerometer, kRestingAccelerometer);
    EXPECT_EQ(frame.buttons, 0u);
    SetButtonHeld(frame, Button::ZL, true);
    SetButtonHeld(frame, Button::ZR, true);
    SetButtonHeld(frame, Button::A, true);
    // Clearing ZR must leave its neighbours alone: 0x4000 for ZL and 0x0001 for A remain, giving
    // 0x4001.
    SetButtonHeld(frame, Button::ZR, false);
    EXPECT_TRUE(IsButtonHeld(frame, Button::ZL));
    EXPECT_FALSE(IsButtonHeld(frame, Button::ZR));
    EXPECT_EQ(frame.buttons, 0x4001u);

    // Every bit is set and the c-stick lies beyond its native range, so masking and clamping both
    // show in the projections.
    frame.buttons = 0xffff;
    frame.circle_pad_x = -20;
    frame.touch_x = 300;
    frame.touch_pressed = true;
    frame.gyroscope = {1.0f, 2.0f, 3.0f};
    frame.gyroscope_valid = true;
    frame.c_stick_x = 32767;
    frame.c_stick_y = -200;
    // The standard projection changes only the button word: 0xffff & 0x3fff drops ZL and ZR, while
    // touch, circle pad and motion pass through as they are.
    HidState expected = frame;
    expected.buttons = 0x3fff;
    EXPECT_EQ(ProjectStandardHid(frame), expected);

    // The extra projection takes what the standard one leaves out: 0xffff & 0xc000 keeps ZL and
    // ZR, and the c-stick is clamped to 154 either way, so 32767 becomes 154 and -200 becomes
    // -154.
    EXPECT_EQ(ProjectExtraHid(frame, HardwareProfile::NewDuomar), (ExtraHidState{0xc000, 154, -154}));
    EXPECT_EQ(ProjectExtraHid(frame, HardwareProfile::OldDuomarPadEx), (ExtraHidState{0xc000, 154, -154}));
    // The first model has none of these controls, so the result is the empty state even with every
    // bit set. The unknown model 3 is treated the same way.
    EXPECT_EQ(ProjectExtraHid(frame, HardwareProfile::OldDuomar), ExtraHidState{});
    EXPECT_EQ(ProjectExtraHid(frame, HardwareProfile{3}), ExtraHidState{});
}

}  // namespace
