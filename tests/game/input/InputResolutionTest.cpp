// Input resolution from the numbers of the design: the pad word and sticks from digital controls and the
// movement stick, the look dead zone and smoothing, the camera sources, aim motion from the mouse, the
// stick and the controller, automatic aiming's choice, and the operations around it.
#include "game/input/model/InputResolution.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "game/input/NativeControlMapping.h"

namespace {

using namespace DuomarRecomp::Input;

// NaN makes every ordered comparison false, so a plain range check can let it through; one camera
// case feeds it in as the mouse scale to pin the result at 0.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Base configuration with aim and free camera both off, so a test sees motion or c-stick output
// only from the source it switches on itself. Other fields keep their defaults; a test whose
// numbers depend on a dead zone or a rate has to set it.
MappingConfig Quiet() {
    MappingConfig config;
    config.aim_source = MotionSource::Disabled;
    config.free_camera_source = MotionSource::Disabled;
    return config;
}

DigitalState Held(std::initializer_list<DigitalControl> controls) {
    DigitalState digital;
    for (const DigitalControl control : controls) {
        digital.SetHeld(control, true);
    }
    return digital;
}

// Fills in the arguments most tests don't care about. By default a poll consumes but gets null
// filter and motion records, so nothing carries over from one call to the next; a test of state
// across polls must pass its own record each time.
InputFrame Resolve(const MappingConfig& config, const PhysicalInputState& state, const DigitalState& digital = {},
                   const AimTransform& aim = {}, CStickFilterState* filter = nullptr, bool consume = true,
                   VirtualMotionState* motion = nullptr) {
    return ResolveInput(config, state, digital, aim, filter, consume, motion);
}

TEST(InputResolutionTest, CirclePadFromDigitalControlsAndTheMovementStick) {
    struct Case {
        const char* name;
        AnalogStick stick;
        std::int16_t x, y;
        std::int32_t deadZone;
        std::vector<DigitalControl> held;
        std::int16_t padX, padY;
    };
    // The stick's range beyond the dead zone is stretched over 0 to 154 and rounded. At 18 percent
    // the zone ends near 5898, leaving 26869 units: 5986 gives 88 * 154 / 26869 = 0.504, so 1,
    // while 5985 gives 0.499, so 0. The full diagonal is limited by its length and not per axis:
    // 154 / sqrt(2) = 108.9, so 109 on each. Digital controls sum to 154 or cancel per axis, and
    // the stick wins an axis only with the strictly larger magnitude.
    const Case cases[] = {
        {"full right", AnalogStick::Left, 32767, 0, 18, {}, 154, 0},
        {"inside the dead zone", AnalogStick::Left, 5898, 0, 18, {}, 0, 0},
        {"the first unit past the dead zone", AnalogStick::Left, 5986, 0, 18, {}, 1, 0},
        {"still rounding to 0", AnalogStick::Left, 5985, 0, 18, {}, 0, 0},
        {"full left saturates", AnalogStick::Left, -32768, 0, 18, {}, -154, 0},
        {"diagonal keeps the magnitude", AnalogStick::Left, 32767, 32767, 18, {}, 109, 109},
        {"dead zone 100 acts as 99", AnalogStick::Left, 32767, 0, 100, {}, 154, 0},
        {"disabled stick", AnalogStick::Disabled, 32767, 0, 18, {}, 0, 0},
        {"left and right cancel",
         AnalogStick::Left,
         0,
         0,
         18,
         {DigitalControl::CirclePadLeft, DigitalControl::CirclePadRight},
         0,
         0},
        {"digital up beats an equally strong stick down",
         AnalogStick::Left,
         0,
         -32768,
         18,
         {DigitalControl::CirclePadUp},
         0,
         154},
        {"equal magnitudes keep the digital sum",
         AnalogStick::Left,
         -32768,
         0,
         18,
         {DigitalControl::CirclePadRight},
         154,
         0},
        {"the stick counts where the digital sum cancels",
         AnalogStick::Left,
         16384,
         0,
         18,
         {DigitalControl::CirclePadLeft, DigitalControl::CirclePadRight},
         60,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MappingConfig config = Quiet();
        config.movement_stick = c.stick;
        config.movement_dead_zone_percent = c.deadZone;
        PhysicalInputState state;
        state.left_stick_x = c.x;
        state.left_stick_y = c.y;
        DigitalState digital;
        for (const DigitalControl control : c.held) {
            digital.SetHeld(control, true);
        }
        const InputFrame frame = Resolve(config, state, digital);
        EXPECT_EQ(frame.circle_pad_x, c.padX);
        EXPECT_EQ(frame.circle_pad_y, c.padY);
    }
    // The right stick as movement stick.
    MappingConfig config = Quiet();
    // The left stick stays at rest here, so the 154 can only come from the right one. Full
    // deflection reaches 154 whatever the default dead zone is, which is why none is set.
    config.movement_stick = AnalogStick::Right;
    PhysicalInputState state;
    state.right_stick_y = 32767;
    EXPECT_EQ(Resolve(config, state).circle_pad_y, 154);
}

TEST(InputResolutionTest, DigitalControlsRouteOntoThePadWordAndTheCStick) {
    MappingConfig config = Quiet();
    // DigitalLook is needed for the c-stick controls to count in this test, since Quiet() turned
    // the camera source off.
    config.free_camera_source = MotionSource::DigitalLook;
    const InputFrame frame =
        Resolve(config, {},
                Held({DigitalControl::A, DigitalControl::ZR, DigitalControl::DpadLeft, DigitalControl::CStickDown,
                      DigitalControl::CStickLeft, DigitalControl::CStickRight}));
    // The three buttons become one bit each in the same word: A is 0x0001, ZR 0x8000 and DpadLeft
    // 0x0020. The c-stick controls add no bits; left and right cancel to 0, and down alone gives
    // the full -154.
    EXPECT_EQ(frame.buttons, 0x0001u | 0x8000u | 0x0020u);
    EXPECT_EQ(frame.c_stick_x, 0);
    EXPECT_EQ(frame.c_stick_y, -154);
    EXPECT_FALSE(frame.c_stick_relative);
    EXPECT_FALSE(frame.touch_pressed);
}

TEST(InputResolutionTest, CameraSourcesOntoTheCStick) {
    struct Case {
        const char* name;
        MotionSource source;
        std::int32_t lookDeadZone;
        std::int16_t rightX;
        std::int32_t mouseX, mouseY;
        float units;
        std::int16_t x, y;
        bool relative;
    };
    // Mouse rows multiply pixels by units and flip y, so a movement of (3, -2) at 4 units gives
    // (12, 8). A half rounds outward: -3 * 0.5 = -1.5 becomes -2. Relative output saturates at
    // 32767 and not at 154, and the flipped minimum integer must saturate too instead of
    // overflowing. A look dead zone of 95 percent ends near 31128.65, so 31948 lies halfway along
    // the rest and gives 77.
    const Case cases[] = {
        {"automatic with mouse movement is relative", MotionSource::Automatic, 20, 32767, 3, -2, 4.0f, 12, 8, true},
        {"automatic without it follows the stick", MotionSource::Automatic, 0, 32767, 0, 0, 4.0f, 154, 0, false},
        {"mouse rounds half away from zero", MotionSource::Mouse, 20, 0, -3, 0, 0.5f, -2, 0, true},
        {"mouse saturates", MotionSource::Mouse, 20, 0, 1 << 30, std::numeric_limits<std::int32_t>::min(), 4.0f, 32767,
         32767, true},
        {"an unvalidated NaN scale gives 0", MotionSource::Mouse, 20, 0, 5, 5, kNan, 0, 0, true},
        {"controller sources act as the right stick", MotionSource::ControllerGyroscope, 0, -32768, 9, 9, 4.0f, -154, 0,
         false},
        {"look dead zone 100 acts as 95: just inside", MotionSource::RightStick, 100, 31128, 0, 0, 4.0f, 0, 0, false},
        {"look dead zone 100 acts as 95: past it", MotionSource::RightStick, 100, 32767, 0, 0, 4.0f, 154, 0, false},
        {"look dead zone 95 midway", MotionSource::RightStick, 95, 31948, 0, 0, 4.0f, 77, 0, false},
        {"disabled", MotionSource::Disabled, 0, 32767, 3, 3, 4.0f, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MappingConfig config = Quiet();
        config.free_camera_source = c.source;
        config.look_dead_zone_percent = c.lookDeadZone;
        config.free_camera_mouse_units_per_pixel = c.units;
        PhysicalInputState state;
        state.right_stick_x = c.rightX;
        state.mouse_delta_x = c.mouseX;
        state.mouse_delta_y = c.mouseY;
        const InputFrame frame = Resolve(config, state);
        EXPECT_EQ(frame.c_stick_x, c.x);
        EXPECT_EQ(frame.c_stick_y, c.y);
        // The flag tells mouse distances from stick positions, which use different scales. It
        // depends on the source and not on the size of the result: the NaN row yields 0, 0 and is
        // still relative.
        EXPECT_EQ(frame.c_stick_relative, c.relative);
    }
}

TEST(InputResolutionTest, SmoothingAdvancesOnlyOnConsumingPollsAndFeedsOnlyAim) {
    MappingConfig config = Quiet();
    config.aim_source = MotionSource::RightStick;
    config.free_camera_source = MotionSource::RightStick;
    config.look_dead_zone_percent = 0;
    // Full deflection is 154 units, so a maximum of 154 degrees per second makes one unit of
    // smoothed look equal one degree per second, and the gyroscope can be compared with the filter
    // directly.
    config.right_stick_max_degrees_per_second = 154.0f;  // so that the yaw rate reads the smoothed look
    PhysicalInputState state;
    state.right_stick_x = 32767;
    AimTransform aim;
    // Each consuming poll closes this share of the remaining distance to the stick. From 0 towards
    // 154 the first poll gives 38.5 and the second 38.5 + 0.25 * 115.5 = 67.375, which is 154 * (1
    // - 0.75^n) for n = 1 and 2.
    aim.smoothing = 0.25f;
    CStickFilterState filter;
    for (int n = 1; n <= 6; ++n) {
        const InputFrame frame = Resolve(config, state, {}, aim, &filter, true);
        const double expected = 154.0 * (1.0 - std::pow(0.75, n));
        EXPECT_NEAR(filter.x, expected, 1e-3) << n;
        // Looking right is a negative yaw, hence the minus sign.
        EXPECT_NEAR(-frame.gyroscope[1], expected, 1e-3) << n;  // yaw at pitch 0
        EXPECT_EQ(frame.c_stick_x, 154);                        // the c-stick is never smoothed
    }
    const float kept = filter.x;
    // A poll that doesn't consume must not move the filter, or the smoothing speed would depend on
    // how often the input is looked at. It still reports the smoothed value, not the raw 154.
    const InputFrame between = Resolve(config, state, {}, aim, &filter, false);
    EXPECT_EQ(filter.x, kept);
    EXPECT_NEAR(-between.gyroscope[1], kept, 1e-3);  // the filter's contents, unchanged

    // Back at rest, a value falling below half a unit snaps to 0.
    state.right_stick_x = 0;
    // Each axis decays and snaps on its own. The first poll turns 0.6 into 0.45, below the half
    // unit, so x becomes 0, while -0.7 becomes -0.525 and stays. The second poll turns that into
    // -0.394, which snaps as well.
    filter = {0.6f, -0.7f};
    Resolve(config, state, {}, aim, &filter, true);
    EXPECT_EQ(filter.x, 0.0f);  // 0.45
    EXPECT_FLOAT_EQ(filter.y, -0.525f);
    Resolve(config, state, {}, aim, &filter, true);
    EXPECT_EQ(filter.y, 0.0f);
}

TEST(InputResolutionTest, SynthesisedAimRates) {
    struct Case {
        const char* name;
        MotionSource source;
        std::int32_t mouseX, mouseY;
        double period;
        bool invertX, invertY;
        std::vector<DigitalControl> held;
        float pitch, yaw;
    };
    const double sixtieth = 1.0 / 60.0;
    // Mouse rows are pixels divided by the period, times 0.35 degrees: 10 pixels in a sixtieth of
    // a second give 10 * 60 * 0.35 = 210 degrees per second. The period is held between a
    // millisecond and a quarter of a second, so 1 pixel in no time gives 1000 * 0.35 = 350 and 100
    // pixels in 5 seconds give 400 * 0.35 = 140. Right is negative yaw and down is positive pitch,
    // each flipped by its own invert option. Held look controls turn at 180 degrees per second.
    const Case cases[] = {
        {"mouse right turns right", MotionSource::Mouse, 10, 0, sixtieth, false, false, {}, 0.0f, -210.0f},
        {"inverted", MotionSource::Mouse, 10, 0, sixtieth, true, false, {}, 0.0f, 210.0f},
        {"mouse down pitches", MotionSource::Mouse, 0, 10, sixtieth, false, true, {}, -210.0f, 0.0f},
        {"a zero period counts as a millisecond", MotionSource::Mouse, 1, 0, 0.0, false, false, {}, 0.0f, -350.0f},
        {"a negative period too", MotionSource::Mouse, 1, 0, -1.0, false, false, {}, 0.0f, -350.0f},
        {"a NaN period too", MotionSource::Mouse, 1, 0, std::nan(""), false, false, {}, 0.0f, -350.0f},
        {"a long period is capped", MotionSource::Mouse, 100, 0, 5.0, false, false, {}, 0.0f, -140.0f},
        {"digital look",
         MotionSource::DigitalLook,
         0,
         0,
         sixtieth,
         false,
         false,
         {DigitalControl::CStickUp, DigitalControl::CStickLeft},
         -180.0f,
         180.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MappingConfig config = Quiet();
        config.aim_source = c.source;
        config.invert_x = c.invertX;
        config.invert_y = c.invertY;
        PhysicalInputState state;
        state.mouse_delta_x = c.mouseX;
        state.mouse_delta_y = c.mouseY;
        state.period_seconds = c.period;
        DigitalState digital;
        for (const DigitalControl control : c.held) {
            digital.SetHeld(control, true);
        }
        // Not consuming: the virtual console stays at pitch 0, so the yaw reads on gyroscope y.
        const InputFrame frame = Resolve(config, state, digital, {}, nullptr, false);
        EXPECT_NEAR(frame.gyroscope[0], c.pitch, 1e-3);
        EXPECT_NEAR(frame.gyroscope[1], c.yaw, 1e-3);
        EXPECT_NEAR(frame.gyroscope[2], 0.0f, 1e-3);
        // With the pitch still at 0 the synthetic gravity is the resting vector, and both sensors
        // are reported valid although no controller sample was supplied.
        EXPECT_EQ(frame.accelerometer, kRestingAccelerometer);
        EXPECT_TRUE(frame.gyroscope_valid);
        EXPECT_TRUE(frame.accelerometer_valid);
    }
}

TEST(InputResolutionTest, SynthesisedPitchIntegratesOnlyWhenConsumed) {
    MappingConfig config = Quiet();
    config.aim_source = MotionSource::RightStick;
    config.look_dead_zone_percent = 0;
    config.right_stick_max_degrees_per_second = 90.0f;
    PhysicalInputState state;
    state.right_stick_y = -32767;  // full down: pitch +90 degrees per second
    state.period_seconds = 0.25;
    AimTransform aim;
    aim.scale = 2.0f;  // 180 degrees per second
    VirtualMotionState motion;
    // Peeking reports the rate, 90 * 2 = 180, but leaves the pitch alone. Otherwise every extra
    // look at the input would tilt the virtual console further.
    const InputFrame peek = Resolve(config, state, {}, aim, nullptr, false, &motion);
    EXPECT_FLOAT_EQ(peek.gyroscope[0], 180.0f);
    EXPECT_EQ(peek.accelerometer, kRestingAccelerometer);
    EXPECT_EQ(motion.pitch_radians, 0.0);

    const InputFrame frame = Resolve(config, state, {}, aim, nullptr, true, &motion);
    // The angle is 180 * 0.25 = 45 degrees, or pi / 4.
    const double quarterTurn = std::numbers::pi / 4.0;  // 180 degrees per second for a quarter second
    EXPECT_NEAR(motion.pitch_radians, quarterTurn, 1e-9);
    EXPECT_TRUE(motion.synthetic);
    // Gravity follows the pitch as (0, -cos, sin): straight down along -y at pitch 0, moving
    // towards +z as the pitch grows.
    EXPECT_NEAR(frame.accelerometer[1], -std::cos(quarterTurn), 1e-6);
    EXPECT_NEAR(frame.accelerometer[2], std::sin(quarterTurn), 1e-6);
    // The composer must hold the same gravity the frame reports, so that both describe one
    // orientation.
    EXPECT_EQ(motion.composer.gravity, frame.accelerometer);

    // Over a full turn the pitch wraps into -pi..pi.
    for (int i = 0; i < 8; ++i) {
        Resolve(config, state, {}, aim, nullptr, true, &motion);
    }
    // The eight further polls add 8 * pi / 4 = 2 pi to the first pi / 4. The sum of 9 pi / 4 lies
    // outside the range and comes back to pi / 4.
    EXPECT_NEAR(motion.pitch_radians, quarterTurn + 8 * quarterTurn - 2 * std::numbers::pi, 1e-9);
}

TEST(InputResolutionTest, ControllerMotionIsCalibratedScaledAndKeptPerSensor) {
    MappingConfig config = Quiet();
    config.gyroscope_bias_dps = {1.0f, 2.0f, 3.0f};
    config.gyroscope_sensitivity = 2.0f;
    config.accelerometer_sensitivity = 0.5f;
    config.invert_x = true;
    PhysicalInputState state;
    state.motion.gyroscope = {11.0f, 12.0f, 13.0f};
    state.motion.accelerometer = {0.2f, -0.8f, 0.4f};
    state.motion.accelerometer_valid = true;

    config.aim_source = MotionSource::ControllerGyroscope;
    // The gyroscope sample is filled in but not flagged valid, so its values must not leak: the
    // frame reports zeros. Each sensor's flag is judged separately.
    InputFrame frame = Resolve(config, state);
    EXPECT_FALSE(frame.gyroscope_valid);  // no valid gyroscope sample
    EXPECT_EQ(frame.gyroscope, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(frame.accelerometer_valid);  // but the accelerometer is still copied
    // The sample is halved by the sensitivity, and invert_x flips only the sign of x: 0.2 becomes
    // -0.1, -0.8 becomes -0.4 and 0.4 becomes 0.2.
    EXPECT_EQ(frame.accelerometer, (std::array<float, 3>{-0.1f, -0.4f, 0.2f}));

    state.motion.gyroscope_valid = true;
    for (const MotionSource source : {MotionSource::ControllerGyroscope, MotionSource::ControllerMotion}) {
        config.aim_source = source;
        frame = Resolve(config, state);
        EXPECT_TRUE(frame.gyroscope_valid);
        // The bias comes off before the scaling: (11 - 1) * 2 = 20, and likewise for the other
        // two. invert_x then flips y and z but not the pitch rate on x, matching the mirrored x of
        // the accelerometer.
        EXPECT_EQ(frame.gyroscope, (std::array<float, 3>{20.0f, -20.0f, -20.0f}));
    }
    // This source takes gravity alone, so the gyroscope stays invalid even though the sample now
    // has a valid one.
    config.aim_source = MotionSource::ControllerAccelerometer;
    frame = Resolve(config, state);
    EXPECT_FALSE(frame.gyroscope_valid);
    EXPECT_TRUE(frame.accelerometer_valid);

    // Consuming resets the virtual console to the controller's gravity.
    VirtualMotionState motion;
    // Leftover values from an earlier automatic, synthetic poll, set so that the checks below can
    // show each of them being cleared.
    motion.automatic_source = 1;
    motion.last_gamepad_buttons = 7;
    motion.synthetic = true;
    Resolve(config, state, {}, {}, nullptr, true, &motion);
    EXPECT_EQ(motion.automatic_source, 0u);
    EXPECT_EQ(motion.last_gamepad_buttons, 0u);
    EXPECT_FALSE(motion.synthetic);
    // The pitch is recovered from the calibrated gravity as atan2(z, -y), the inverse of (0, -cos,
    // sin), so later synthetic aim can start from the real tilt.
    EXPECT_NEAR(motion.pitch_radians, std::atan2(0.2, 0.4), 1e-6);
    EXPECT_EQ(motion.composer.gravity, (std::array<float, 3>{-0.1f, -0.4f, 0.2f}));
    EXPECT_TRUE(motion.composer.gravity_valid);

    config.aim_source = MotionSource{9};  // beyond the table: as disabled
    frame = Resolve(config, state, {}, {}, nullptr, true, &motion);
    EXPECT_FALSE(frame.gyroscope_valid);
    EXPECT_FALSE(frame.accelerometer_valid);
    EXPECT_EQ(frame.accelerometer, kRestingAccelerometer);
    // The pitch left by the controller poll is dropped here; a disabled source returns the virtual
    // console to rest.
    EXPECT_EQ(motion.pitch_radians, 0.0);
}

TEST(InputResolutionTest, AutomaticAimFollowsWhicheverDeviceWasUsedLast) {
    MappingConfig config = Quiet();
    config.aim_source = MotionSource::Automatic;
    config.look_dead_zone_percent = 100;  // 99 in the activity test
    VirtualMotionState motion;
    PhysicalInputState state;
    state.motion.accelerometer = {0.0f, -1.0f, 0.0f};
    state.motion.accelerometer_valid = true;

    state.mouse_delta_x = 4;
    Resolve(config, state, {}, {}, nullptr, true, &motion);
    // Here 1 stands for the pointer and 2 for the controller. The choice lives in the motion
    // record, so the same record must go through every poll below.
    EXPECT_EQ(motion.automatic_source, 1u);
    EXPECT_TRUE(motion.synthetic);

    struct Step {
        const char* name;
        std::int16_t rightX;
        std::uint32_t buttons;
        std::uint32_t pressed;
        std::uint32_t source;
    };
    // The steps run in order and each starts from the choice the previous one left. 99 percent of
    // 32767 is about 32439, so 32000 counts as rest and 32700 as use. Without activity the last
    // device is kept.
    const Step steps[] = {
        {"nothing moves: the pointer stays", 0, 0, 0, 1},
        {"the stick inside 99 percent is no activity", 32000, 0, 0, 1},
        {"past 99 percent it is", 32700, 0, 0, 2},
        {"nothing moves: the controller stays", 0, 0, 0, 2},
    };
    state.mouse_delta_x = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        state.right_stick_x = step.rightX;
        state.gamepad_buttons = step.buttons;
        state.gamepad_buttons_pressed = step.pressed;
        const InputFrame frame = Resolve(config, state, {}, {}, nullptr, true, &motion);
        EXPECT_EQ(motion.automatic_source, step.source);
        EXPECT_TRUE(frame.accelerometer_valid);
        // The sample has no valid gyroscope, yet automatic aiming reports a valid one whichever
        // device is chosen.
        EXPECT_TRUE(frame.gyroscope_valid);
    }
    // The last steps used the controller, whose accelerometer was valid, so the orientation is no
    // longer synthetic.
    EXPECT_FALSE(motion.synthetic);

    // A held button counts once: only a newly set bit or a press is activity.
    state.right_stick_x = 0;
    state.mouse_delta_x = 1;
    Resolve(config, state, {}, {}, nullptr, true, &motion);
    state.mouse_delta_x = 0;
    // Bit 0 is new compared with the remembered word of 0, so this poll switches to the controller
    // and remembers 1.
    state.gamepad_buttons = 1;
    Resolve(config, state, {}, {}, nullptr, true, &motion);
    EXPECT_EQ(motion.automatic_source, 2u);
    EXPECT_EQ(motion.last_gamepad_buttons, 1u);
    // The mouse takes over while the button stays down. The next poll has no mouse movement and
    // the same button word, so it must stay on the pointer; if a held button counted, it would
    // jump back to 2.
    state.mouse_delta_x = 1;
    Resolve(config, state, {}, {}, nullptr, true, &motion);
    state.mouse_delta_x = 0;
    Resolve(config, state, {}, {}, nullptr, true, &motion);
    EXPECT_EQ(motion.automatic_source, 1u);
    // Bit 2 is reported as pressed but is absent from the held word, as with a tap that ended
    // before the poll. It must still count as activity.
    state.gamepad_buttons_pressed = 4;
    Resolve(config, state, {}, {}, nullptr, true, &motion);
    EXPECT_EQ(motion.automatic_source, 2u);

    // Without a state record the poll starts from the initial one and keeps nothing.
    const InputFrame alone = Resolve(config, state, {}, {}, nullptr, true, nullptr);
    EXPECT_TRUE(alone.accelerometer_valid);
    EXPECT_NEAR(alone.accelerometer[1], -1.0f, 1e-6);
}

TEST(InputResolutionTest, HostAxisConversionInIntegers) {
    struct Case {
        std::int16_t value;
        std::int32_t percent;
        std::int16_t expected;
    };
    // Unlike the circle pad results above, this conversion cuts the fraction off: 212 * 154 /
    // 32767 = 0.996 gives 0 and 213 gives 1. Percentages are held to 0 to 99, so -5 acts as 0 and
    // 100 as 99. At 99 the zone ends at 32439, and 32700 gives 261 * 154 / 328 = 122.5, so 122.
    const Case cases[] = {
        {32767, 0, 154}, {-32768, 0, -154}, {16384, 0, 77},   {-1, 0, 0},       {212, 0, 0},
        {213, 0, 1},     {6553, 20, 0},     {6554, 20, 0},    {32767, 20, 154}, {32439, 100, 0},
        {32440, 100, 0}, {32700, 100, 122}, {32700, 99, 122}, {100, -5, 0},     {32767, -5, 154},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertHostAxisToNative(c.value, c.percent), c.expected) << c.value << " at " << c.percent;
    }
}

TEST(InputResolutionTest, GamepadSwapAndPointerOwnership) {
    std::vector<HostBinding> bindings(3);
    bindings[0].gamepad = GamepadButton::A;
    bindings[1].gamepad = GamepadButton::B;
    bindings[2].gamepad = GamepadButton::X;
    SwapGamepadSources(bindings, GamepadButton::A, GamepadButton::B);
    EXPECT_EQ(bindings[0].gamepad, GamepadButton::B);
    EXPECT_EQ(bindings[1].gamepad, GamepadButton::A);
    EXPECT_EQ(bindings[2].gamepad, GamepadButton::X);
    // None marks an unbound entry and isn't a source to trade, so this call must change nothing; a
    // literal swap would unbind X.
    SwapGamepadSources(bindings, GamepadButton::None, GamepadButton::X);
    EXPECT_EQ(bindings[2].gamepad, GamepadButton::X);

    // Walks through all 16 combinations of the four flags. Only 12 = 4 + 8 owns the pointer:
    // enabled and drives set, touch and overlay clear. Both functions must agree on every row.
    for (int bits = 0; bits < 16; ++bits) {
        const bool touch = bits & 1;
        const bool overlay = bits & 2;
        const bool enabled = bits & 4;
        const bool drives = bits & 8;
        const bool owned = bits == 12;
        EXPECT_EQ(ResolveGameplayPointerOwnership(touch, overlay, enabled, drives), owned) << bits;
        EXPECT_EQ(WexorNativeGame::ResolveNativeGameplayMouseOwnership(touch, overlay, enabled, drives), owned) << bits;
    }
}

}  // namespace
