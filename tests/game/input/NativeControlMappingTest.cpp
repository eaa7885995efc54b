// The mapping of one host poll onto the console frame through the input resolution: held actions, the
// configuration's devices, sticks, camera and aim, the page shortcuts, and the routing latches the session
// applies at each refresh.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/input/NativeControlMapping.h"
#include "game/input/NativeInputLatches.h"
#include "game/input/model/InputResolution.h"

namespace {

using namespace DuomarRecomp::Input;
using namespace WexorNativeGame;

// The action's enum value is its index into action_held. Nothing is released here, so repeated
// calls on one host build up a set of held actions.
void Hold(NativeControlHostInputState& host, NativeControlAction action) {
    host.action_held[static_cast<std::size_t>(action)] = true;
}

// Only the camera source differs from the defaults, so a changed c-stick result can be put down to
// that source.
NativeControlConfig WithCamera(MotionSource source) {
    NativeControlConfig config = NativeControlDefaults();
    config.free_camera_source = source;
    return config;
}

TEST(NativeControlMappingTest, CameraSourcesDriveTheCStick) {
    NativeControlHostInputState look;
    Hold(look, NativeControlAction::LookDown);
    Hold(look, NativeControlAction::LookLeft);
    NativeControlHostInputState mouse;
    // The mouse row expects 12 and 8 from these counts: 3 times 4 is 12, and -2 times 4 with its
    // sign turned over is 8.
    mouse.physical.mouse_delta_x = 3;
    mouse.physical.mouse_delta_y = -2;
    NativeControlHostInputState stick;
    // The largest 16-bit value is full deflection; it comes out as 154, the same magnitude a held
    // look action gives.
    stick.physical.right_stick_x = 32767;
    struct Case {
        const char* name;
        MotionSource camera;
        const NativeControlHostInputState* host;
        std::int16_t x;
        std::int16_t y;
        bool relative;
    };
    // Held look actions count only when the source is DigitalLook. Automatic reads the stick but
    // gives 0, 0 for the same look actions, so the last row reuses the first row's host with
    // another source.
    const Case cases[] = {
        {"digital look", MotionSource::DigitalLook, &look, -154, -154, false},
        {"mouse", MotionSource::Mouse, &mouse, 12, 8, true},
        {"right stick", MotionSource::RightStick, &stick, 154, 0, false},
        {"automatic follows the right stick", MotionSource::Automatic, &stick, 154, 0, false},
        // The defaults' camera is automatic: look actions alone leave the c-stick at rest.
        {"automatic ignores look actions", MotionSource::Automatic, &look, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A consuming poll may change the filter, so each row starts with a new one; a shared
        // filter would let one source's movement colour the next row.
        CStickFilterState filter;
        const NativeA32InputFrame frame =
            MapNativeControlInput(WithCamera(c.camera), *c.host, {}, &filter, true, nullptr);
        EXPECT_EQ(frame.c_stick_x, c.x);
        EXPECT_EQ(frame.c_stick_y, c.y);
        // Of these sources only the mouse reports movement since the last poll; the others report
        // a position. The flag tells the reader which of the two the numbers are.
        EXPECT_EQ(frame.c_stick_relative, c.relative);
        // A plain host poll must leave the close request and the timeline fields at rest, with -1
        // standing for no segment.
        EXPECT_FALSE(frame.close_requested);
        EXPECT_FALSE(frame.timeline_backed);
        EXPECT_EQ(frame.timeline_segment, -1);
    }
}

TEST(NativeControlMappingTest, ActionsAndTheMovementStickDriveButtonsAndTheCirclePad) {
    NativeControlHostInputState host;
    Hold(host, NativeControlAction::Start);
    Hold(host, NativeControlAction::Zr);
    Hold(host, NativeControlAction::Gear);  // a shortcut presses nothing
    const NativeA32InputFrame held = MapNativeControlInput(NativeControlDefaults(), host, {}, nullptr, true, nullptr);
    // The comparison is exact, so a bit added by the held Gear shortcut would fail it just as a
    // missing Start or ZR would. The call also shows that the filter and motion pointers may both
    // be null.
    EXPECT_EQ(held.buttons, static_cast<std::uint32_t>(Button::Start) | static_cast<std::uint32_t>(Button::ZR));
    EXPECT_FALSE(held.touch_pressed);

    NativeControlHostInputState moving;
    Hold(moving, NativeControlAction::MoveForward);
    // A held move action is worth full deflection, the same 154 that the physical stick reaches at
    // 32767 below.
    EXPECT_EQ(MapNativeControlInput(NativeControlDefaults(), moving, {}, nullptr, true, nullptr).circle_pad_y, 154);

    NativeControlHostInputState stick;
    stick.physical.left_stick_x = 32767;
    const NativeA32InputFrame pushed =
        MapNativeControlInput(NativeControlDefaults(), stick, {}, nullptr, true, nullptr);
    EXPECT_EQ(pushed.circle_pad_x, 154);
    EXPECT_EQ(pushed.circle_pad_y, 0);
}

// The aim transform the host frame builds reaches the synthesised gyroscope: right-stick aim of full
// deflection turns at the configured rate, scaled and inverted by the transform.
TEST(NativeControlMappingTest, TheAimTransformScalesAndInvertsRightStickAim) {
    NativeControlConfig config = NativeControlDefaults();
    config.aim_source = MotionSource::RightStick;
    NativeControlHostInputState host;
    host.physical.right_stick_x = 32767;
    host.physical.period_seconds = 1.0 / 60.0;
    // Each call builds its own filter and motion state, so smoothing or pose from one transform
    // cannot reach the next. With the stick's y at zero, gyroscope[0] must be exactly zero, and
    // gyroscope[1] is handed back for comparison.
    const auto yaw = [&](NativeAimProfileTransform aim) {
        CStickFilterState filter;
        VirtualMotionState motion;
        const NativeA32InputFrame frame = MapNativeControlInput(config, host, aim, &filter, true, &motion);
        // These checks have to be EXPECT: the fatal ASSERT forms return without a value, which
        // does not compile in a lambda that returns a float.
        EXPECT_TRUE(frame.gyroscope_valid);
        EXPECT_EQ(frame.gyroscope[0], 0.0f);
        return frame.gyroscope[1];
    };
    const float plain = yaw({});
    // A push to the right gives a negative turn. The other expectations follow from this one: a
    // scale of 2 gives -360, and invert_x flips the sign to 180.
    EXPECT_FLOAT_EQ(plain, -180.0f);
    EXPECT_FLOAT_EQ(yaw({.scale = 2.0f}), -360.0f);
    EXPECT_FLOAT_EQ(yaw({.invert_x = true}), 180.0f);
    // Inverting y acts on the other axis, which is at zero here, so the yaw keeps its plain value.
    EXPECT_FLOAT_EQ(yaw({.invert_y = true}), -180.0f);
}

// Without `consume` the poll is a look only: the c-stick filter and the virtual motion stay as they were.
TEST(NativeControlMappingTest, ANonConsumingPollLeavesFilterAndMotionUntouched) {
    NativeControlConfig config = NativeControlPreset(ControlProfile::Controller);
    config.aim_source = MotionSource::RightStick;
    NativeControlHostInputState host;
    host.physical.right_stick_x = 20000;
    host.physical.right_stick_y = -12000;
    host.physical.period_seconds = 0.016;
    // The values differ from zero so that a reset would show as clearly as an update.
    CStickFilterState filter{3.0f, -4.0f};
    VirtualMotionState motion;
    motion.pitch_radians = 0.25;
    // The filter is compared as raw bytes, which covers all its fields without naming them; the
    // motion state is copied and compared on three chosen fields.
    std::vector<unsigned char> filterBefore(sizeof filter);
    std::memcpy(filterBefore.data(), &filter, sizeof filter);
    const VirtualMotionState motionBefore = motion;
    (void)MapNativeControlInput(config, host, {.smoothing = 0.5f}, &filter, false, &motion);
    EXPECT_EQ(std::memcmp(filterBefore.data(), &filter, sizeof filter), 0);
    EXPECT_EQ(motion.pitch_radians, motionBefore.pitch_radians);
    EXPECT_EQ(motion.synthetic, motionBefore.synthetic);
    EXPECT_EQ(motion.automatic_source, motionBefore.automatic_source);
    (void)MapNativeControlInput(config, host, {.smoothing = 0.5f}, &filter, true, &motion);
    // The same input with consume set must change the filter. Without this check the equality
    // above could hold merely because the input had no effect on it.
    EXPECT_NE(std::memcmp(filterBefore.data(), &filter, sizeof filter), 0);
}

TEST(NativeControlMappingTest, ActionsToControlsAndPageShortcuts) {
    DigitalControl control = DigitalControl::A;
    EXPECT_TRUE(MapNativeControlActionToDuomarControl(NativeControlAction::MoveLeft, &control));
    EXPECT_EQ(control, DigitalControl::CirclePadLeft);
    EXPECT_TRUE(MapNativeControlActionToDuomarControl(NativeControlAction::LookRight, &control));
    EXPECT_EQ(control, DigitalControl::CStickRight);
    EXPECT_FALSE(MapNativeControlActionToDuomarControl(NativeControlAction::Map, &control));
    // A raw number with no mapping is refused in the same way as the Map shortcut, which is an
    // action but not a console control.
    EXPECT_FALSE(MapNativeControlActionToDuomarControl(static_cast<NativeControlAction>(25), &control));
    EXPECT_FALSE(MapNativeControlActionToDuomarControl(NativeControlAction::A, nullptr));
    // The three refused calls must not write to the output, so it still holds the value from
    // LookRight.
    EXPECT_EQ(control, DigitalControl::CStickRight);

    NativeControlHostInputState host;
    // Zero means that no page shortcut is held; pages start at 1.
    EXPECT_EQ(ResolveNativeControlPageShortcut(host), 0);
    Hold(host, NativeControlAction::Items);
    EXPECT_EQ(ResolveNativeControlPageShortcut(host), 3);
    // Items stays held from the step before, so three shortcuts now compete. The answer moves from
    // 3 to 1, which shows that the order of pressing does not decide.
    Hold(host, NativeControlAction::Map);
    Hold(host, NativeControlAction::Gear);
    EXPECT_EQ(ResolveNativeControlPageShortcut(host), 1);  // the first in action order
    NativeA32InputFrame frame;
    // A touch position already in the frame must be replaced: page 1 puts the touch at 96, 221 and
    // presses it, whatever x was before.
    frame.touch_x = 5;
    ApplyNativeControlShortcutTouch(host, frame);
    EXPECT_EQ(frame.touch_x, 96);
    EXPECT_EQ(frame.touch_y, 221);
    EXPECT_TRUE(frame.touch_pressed);

    EXPECT_STREQ(NativeA32InputTimelineFrameOriginName(NativeA32InputTimelineFrameOrigin::Run), "run");
    EXPECT_STREQ(NativeA32InputTimelineFrameOriginName(NativeA32InputTimelineFrameOrigin::Guest), "guest");
    // A value outside the named origins falls back to "guest" and does not yield null or an empty
    // name.
    EXPECT_STREQ(NativeA32InputTimelineFrameOriginName(static_cast<NativeA32InputTimelineFrameOrigin>(7)), "guest");
}

TEST(NativeControlMappingTest, StartRoutingPageAndGestureOperations) {
    struct Case {
        const char* name;
        // The lambdas in the table capture nothing, so they convert to this plain function pointer
        // and each row can carry its own operation.
        void (*apply)(TopScreenStartRoutingState&);
        TopScreenStartRoutingState start;
        TopScreenStartRoutingState expected;
    };
    // open_requested is left at its default, which lets the loop check that no operation raises
    // it.
    const auto state = [](bool held, bool open, bool close, std::uint8_t page) {
        TopScreenStartRoutingState s;
        s.start_held = held;
        s.open_gesture_consumed = open;
        s.close_gesture_consumed = close;
        s.last_page = page;
        return s;
    };
    // The page flags are tried in order and the first true one wins: all three give page 3, the
    // last two give 1, the last alone gives 2, and none keeps the old page. Rows that set a page
    // start from a different one, so an operation that did nothing would fail. Marking one gesture
    // consumed clears the other; a release clears all three latches but keeps the page, and does
    // nothing while Start is still held.
    const Case cases[] = {
        {"page a", [](TopScreenStartRoutingState& s) { ObserveTopScreenStartRoutingPage(true, true, true, s); },
         state(false, false, false, 1), state(false, false, false, 3)},
        {"page b", [](TopScreenStartRoutingState& s) { ObserveTopScreenStartRoutingPage(false, true, true, s); },
         state(false, false, false, 3), state(false, false, false, 1)},
        {"page c", [](TopScreenStartRoutingState& s) { ObserveTopScreenStartRoutingPage(false, false, true, s); },
         state(false, false, false, 1), state(false, false, false, 2)},
        {"no page", [](TopScreenStartRoutingState& s) { ObserveTopScreenStartRoutingPage(false, false, false, s); },
         state(false, false, false, 3), state(false, false, false, 3)},
        {"open consumed", [](TopScreenStartRoutingState& s) { MarkTopScreenStartOpenGestureConsumed(s); },
         state(true, false, true, 2), state(true, true, false, 2)},
        {"close consumed", [](TopScreenStartRoutingState& s) { MarkTopScreenStartCloseGestureConsumed(s); },
         state(true, true, false, 2), state(true, false, true, 2)},
        {"release while held", [](TopScreenStartRoutingState& s) { ReleaseTopScreenStartRoutingLatch(true, s); },
         state(true, true, false, 2), state(true, true, false, 2)},
        {"release", [](TopScreenStartRoutingState& s) { ReleaseTopScreenStartRoutingLatch(false, s); },
         state(true, true, true, 2), state(false, false, false, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The operation edits its argument in place, so it works on a copy and the table stays as
        // written.
        TopScreenStartRoutingState s = c.start;
        c.apply(s);
        EXPECT_EQ(s.start_held, c.expected.start_held);
        EXPECT_EQ(s.open_gesture_consumed, c.expected.open_gesture_consumed);
        EXPECT_EQ(s.close_gesture_consumed, c.expected.close_gesture_consumed);
        EXPECT_EQ(s.last_page, c.expected.last_page);
        EXPECT_FALSE(s.open_requested);
    }
}

}  // namespace
