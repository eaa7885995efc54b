// Controller sensors in console units, the composition of controller and virtual motion, and the motion
// calibration's stillness test and sample counting.
#include <SDL.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>

#include <gtest/gtest.h>

#include "game/input/model/MotionAndTouch.h"
#include "game/input/model/MotionCalibrationAccumulator.h"

namespace {

using namespace DuomarRecomp::Input;

// NaN compares unequal even to itself, so the checks below look at validity flags and neutral
// values, not at a NaN coming back.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// The products are taken in double, so squaring adds no float rounding to results held to
// tolerances of 1e-5 and 1e-6.
double Length(const std::array<float, 3>& v) {
    return std::sqrt(double{v[0]} * v[0] + double{v[1]} * v[1] + double{v[2]} * v[2]);
}

// Every field's bytes, so that a state that "did not change" did not change in its last bit either.
bool SameBytes(const MotionCompositionState& a, const MotionCompositionState& b) {
    // memcmp tells 0.0 from -0.0, which == on floats calls equal, and it finds a NaN with the same
    // bits equal, which == does not.
    return std::memcmp(a.orientation.data(), b.orientation.data(), sizeof(a.orientation)) == 0 &&
           std::memcmp(a.gravity.data(), b.gravity.data(), sizeof(a.gravity)) == 0 &&
           std::memcmp(a.controller_gravity.data(), b.controller_gravity.data(), sizeof(a.controller_gravity)) == 0 &&
           a.gravity_valid == b.gravity_valid && a.aligned == b.aligned &&
           a.aligned_with_controller == b.aligned_with_controller;
}

TEST(MotionTest, SdlSensorUnitsBecomeConsoleUnits) {
    // SDL's reading of a controller lying flat: gravity along +y in m/s^2.
    MotionObservation rest = ConvertSdlMotion({0.0f, SDL_STANDARD_GRAVITY, 0.0f}, true, {0.0f, 0.0f, 0.0f}, true);
    // The y reading is exactly the divisor, so -1 can be compared without a tolerance. A zero
    // component may come out as -0.0, which still equals 0.0 here.
    EXPECT_EQ(rest.accelerometer, (std::array<float, 3>{0.0f, -1.0f, 0.0f}));
    EXPECT_TRUE(rest.accelerometer_valid);
    EXPECT_TRUE(rest.gyroscope_valid);

    // Radians per second become degrees per second, at 57.29578 degrees to the radian. x and z
    // change sign while y keeps its own: 1 gives -57.3, -1 gives -57.3 and 0.5 gives -28.6.
    const MotionObservation turning = ConvertSdlMotion({0.0f, 0.0f, 0.0f}, true, {1.0f, -1.0f, 0.5f}, true);
    EXPECT_FLOAT_EQ(turning.gyroscope[0], -57.29578f);
    EXPECT_FLOAT_EQ(turning.gyroscope[1], -57.29578f);
    EXPECT_FLOAT_EQ(turning.gyroscope[2], -28.64789f);

    // One NaN component discards its whole sensor: the finite 9.8 beside it must not survive
    // either, or the result would differ from the default observation.
    const MotionObservation broken = ConvertSdlMotion({kNan, 9.8f, 0.0f}, true, {0.0f, kNan, 0.0f}, true);
    EXPECT_EQ(broken, MotionObservation{});  // neutral and invalid
    // A sensor that is switched off leaves its neutral reading, whatever numbers are passed along
    // with it.
    const MotionObservation off = ConvertSdlMotion({0.0f, 9.8f, 0.0f}, false, {1.0f, 0.0f, 0.0f}, false);
    EXPECT_EQ(off, MotionObservation{});
    // Finite input whose conversion overflows is invalid as well.
    const float huge = std::numeric_limits<float>::max();
    // The largest float times 57.3 is beyond the float range. The accelerometer is off here, so
    // only the gyroscope's flag is judged.
    EXPECT_FALSE(ConvertSdlMotion({0.0f, 0.0f, 0.0f}, false, {huge, 0.0f, 0.0f}, true).gyroscope_valid);
}

// The last argument of Sample decides whether the result is kept. Without it the call is a
// preview: it returns the same reading but leaves the state untouched. With it the state takes the
// new gravity and records which of the two modes it is now aligned to.
TEST(MotionTest, VirtualPitchTurnsTheReportedGravity) {
    MotionCompositionState state;
    const MotionCompositionState before = state;
    const ComposedMotion peek =
        state.Sample({0.0f, -1.0f, 0.0f}, false, {0.0f, 0.0f, 0.0f}, 90.0f, 0.0f, 0.25, false, false);
    EXPECT_TRUE(SameBytes(state, before));
    const ComposedMotion motion =
        state.Sample({0.0f, -1.0f, 0.0f}, false, {0.0f, 0.0f, 0.0f}, 90.0f, 0.0f, 0.25, false, true);
    EXPECT_EQ(peek.accelerometer, motion.accelerometer);
    // 22.5 degrees of pitch.
    EXPECT_NEAR(motion.accelerometer[0], 0.0f, 1e-6);
    // 90 degrees per second for 0.25 seconds is 22.5 degrees, or pi/8. Gravity (0, -1, 0) turned
    // by that pitch is (0, -cos, sin), about (0, -0.924, 0.383).
    EXPECT_NEAR(motion.accelerometer[1], -std::cos(std::numbers::pi / 8), 1e-6);
    EXPECT_NEAR(motion.accelerometer[2], std::sin(std::numbers::pi / 8), 1e-6);
    EXPECT_NEAR(motion.gyroscope[0], 90.0f, 1e-4);
    // The stored gravity is the reported one bit for bit, so the next sample continues from what
    // was last reported.
    EXPECT_EQ(state.gravity, motion.accelerometer);
    EXPECT_TRUE(state.gravity_valid);
    EXPECT_TRUE(state.aligned);
    EXPECT_FALSE(state.aligned_with_controller);

    // A period beyond a quarter second is cut to one.
    MotionCompositionState capped;
    // Ten seconds at this rate would be 900 degrees. Cut to 0.25 seconds it is the same 22.5
    // degrees, and the equality is exact. The accelerometer is passed as zeros and marked as not
    // supplied, which does not disturb the result.
    EXPECT_EQ(capped.Sample({}, false, {}, 90.0f, 0.0f, 10.0, false, false).accelerometer, motion.accelerometer);
}

TEST(MotionTest, RandomSequencesKeepGravityUnitAndContinuousAcrossSwitches) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> rate(-400.0f, 400.0f);
    std::uniform_real_distribution<float> component(-1.0f, 1.0f);
    // Periods run past the quarter-second cap, so some steps are cut as well.
    std::uniform_real_distribution<double> period(0.0, 0.3);
    std::bernoulli_distribution coin(0.5);
    MotionCompositionState state;
    for (int step = 0; step < 2000; ++step) {
        SCOPED_TRACE(step);
        // A controller's reading at rest in some orientation: unit length.
        std::array<float, 3> accelerometer{component(random), component(random) - 1.0f, component(random)};
        // y was drawn between -2 and 0, so the readings lean towards the resting direction (0, -1,
        // 0). Dividing by the length leaves only the direction random.
        const double length = Length(accelerometer);
        for (float& v : accelerometer) {
            v = static_cast<float>(v / length);
        }
        const std::array<float, 3> gyroscope{rate(random), rate(random), rate(random)};
        const bool supplied = coin(random);
        const bool useController = coin(random);
        // A switch needs an earlier committed alignment to the other mode. Without valid gravity
        // or alignment there is nothing to be continuous with.
        const bool switched = state.gravity_valid && state.aligned && state.aligned_with_controller != useController;
        const std::array<float, 3> reported = state.gravity;
        if (switched) {
            // Re-anchoring alone, without any rotation, reports the gravity it had.
            MotionCompositionState still = state;
            // This commits into a copy, so the probe does not affect the random sequence that
            // state goes through.
            const ComposedMotion anchored =
                still.Sample(accelerometer, supplied, gyroscope, 0.0f, 0.0f, 0.001, useController, true);
            // Both vectors are divided by their lengths, so this compares directions alone.
            const double scale = Length(reported);
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(anchored.accelerometer[i] / Length(anchored.accelerometer), reported[i] / scale, 1e-5);
            }
        }
        // About half of the steps are previews. They must leave every byte alone, and the next
        // step then starts from the same state as this one.
        const bool commit = coin(random);
        const MotionCompositionState before = state;
        const ComposedMotion motion = state.Sample(accelerometer, supplied, gyroscope, rate(random), rate(random),
                                                   period(random), useController, commit);
        if (!commit) {
            EXPECT_TRUE(SameBytes(state, before));
            continue;
        }
        EXPECT_NEAR(Length(motion.accelerometer), 1.0, 1e-5);
        for (const float v : motion.gyroscope) {
            EXPECT_TRUE(std::isfinite(v));
        }
    }
}

// Opposite vectors have a zero cross product, so they do not determine a rotation axis between
// them. The length check would catch a NaN or a collapsed vector, and the y check a turn that ends
// anywhere but upside down.
TEST(MotionTest, OppositeGravitiesAlignByAHalfTurn) {
    MotionCompositionState state;
    state.RestoreGravity({0.0f, 1.0f, 0.0f});  // upside down
    const ComposedMotion motion = state.Sample({}, false, {}, 0.0f, 0.0f, 0.001, false, true);
    EXPECT_NEAR(motion.accelerometer[1], 1.0f, 1e-6);
    EXPECT_NEAR(Length(motion.accelerometer), 1.0, 1e-6);
}

TEST(MotionTest, VirtualMotionRestoreAndControllerReset) {
    VirtualMotionState motion;
    motion.automatic_source = 2;
    motion.last_gamepad_buttons = 5;
    motion.RestoreGravity({0.0f, -0.5f, 0.5f});
    // Pitch is read back from the y and z of gravity, the inverse of (0, -cos, sin): equal parts
    // of 0.5 give 45 degrees.
    EXPECT_NEAR(motion.pitch_radians, std::numbers::pi / 4, 1e-9);
    EXPECT_TRUE(motion.synthetic);
    EXPECT_EQ(motion.automatic_source, 0u);
    // Gravity is stored as given. This vector is about 0.707 long and is not scaled to 1.
    EXPECT_EQ(motion.composer.gravity, (std::array<float, 3>{0.0f, -0.5f, 0.5f}));
    // A zero vector has no direction and a NaN has no usable one, so both fall back to a pitch of
    // 0.
    motion.RestoreGravity({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(motion.pitch_radians, 0.0);
    motion.RestoreGravity({0.0f, kNan, 1.0f});
    EXPECT_EQ(motion.pitch_radians, 0.0);

    motion.automatic_source = 2;
    motion.last_gamepad_buttons = 3;
    motion.composer.aligned = true;
    motion.composer.controller_gravity = {1.0f, 0.0f, 0.0f};
    // Everything learned from the controller is dropped: the buttons, the alignment and its
    // gravity, which returns to the resting value.
    motion.ResetController();
    EXPECT_EQ(motion.automatic_source, 0u);
    EXPECT_EQ(motion.last_gamepad_buttons, 0u);
    EXPECT_FALSE(motion.composer.aligned);
    EXPECT_EQ(motion.composer.controller_gravity, kRestingAccelerometer);
    // A reset clears source 2 but leaves source 1 as it is.
    motion.automatic_source = 1;
    motion.ResetController();
    EXPECT_EQ(motion.automatic_source, 1u);
}

// Only the gyroscope is marked valid, so a calibration sample made here is judged and counted for
// that sensor alone. The default timestamp of 0 means none, and such samples are counted each
// time.
MotionObservation Gyroscope(float x, std::uint64_t timestamp = 0) {
    MotionObservation sample;
    sample.gyroscope = {x, 0.0f, 0.0f};
    sample.gyroscope_valid = true;
    sample.gyroscope_timestamp = timestamp;
    return sample;
}

MotionObservation Accelerometer(float y, std::uint64_t timestamp = 0) {
    MotionObservation sample;
    sample.accelerometer = {0.0f, y, 0.0f};
    sample.accelerometer_valid = true;
    sample.accelerometer_timestamp = timestamp;
    return sample;
}

// The limits themselves are still accepted: 8 degrees per second, 0.8 g and 1.2 g. Each case first
// takes one good sample of each sensor, to show what a rejection does to progress already made.
TEST(MotionTest, CalibrationTakesOnlyStillSamples) {
    struct Case {
        const char* name;
        MotionObservation sample;
        bool rejected;
    };
    const Case cases[] = {
        {"8 degrees per second", Gyroscope(8.0f), false}, {"8.01 degrees per second", Gyroscope(8.01f), true},
        {"0.8 g", Accelerometer(-0.8f), false},           {"0.79 g", Accelerometer(-0.79f), true},
        {"1.2 g", Accelerometer(-1.2f), false},           {"1.21 g", Accelerometer(-1.21f), true},
        {"a NaN reading", Gyroscope(kNan), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MotionCalibrationAccumulator accumulator;
        accumulator.Observe(Gyroscope(1.0f));
        accumulator.Observe(Accelerometer(-1.0f));
        EXPECT_FALSE(accumulator.Observe(c.sample));
        EXPECT_EQ(accumulator.rejected, c.rejected);
        // A rejection discards the samples of both sensors, not just the moving one: 1 + 1 + 1 = 3
        // if the sample is taken, otherwise 0.
        EXPECT_EQ(accumulator.gyroscope_samples + accumulator.accelerometer_samples, c.rejected ? 0u : 3u);
    }
    // A sample without a valid sensor changes nothing, not even the rejection.
    MotionCalibrationAccumulator accumulator;
    accumulator.Observe(Gyroscope(9.0f, 7));
    // 100 degrees per second would be rejected if it were looked at, but the invalid flag keeps it
    // out. The rejection seen below is the one left by the 9 degrees per second before it.
    MotionObservation nothing = Gyroscope(100.0f);
    nothing.gyroscope_valid = false;
    EXPECT_FALSE(accumulator.Observe(nothing));
    EXPECT_TRUE(accumulator.rejected);
    EXPECT_EQ(accumulator.last_gyroscope_timestamp, 0u);  // a rejected sample is not taken
}

TEST(MotionTest, CalibrationCountsNewTimestampsUntilSixty) {
    MotionCalibrationAccumulator accumulator;
    EXPECT_FALSE(accumulator.Observe(Gyroscope(1.0f, 10)));
    EXPECT_FALSE(accumulator.Observe(Gyroscope(3.0f, 10)));  // repeated
    EXPECT_FALSE(accumulator.Observe(Gyroscope(3.0f, 9)));   // older
    EXPECT_FALSE(accumulator.Observe(Gyroscope(3.0f, 0)));   // no timestamp: always counted
    // Of the four samples the first and the last count, so the mean is (1 + 3) / 2 = 2.
    EXPECT_EQ(accumulator.gyroscope_samples, 2u);
    // The sample without a timestamp is taken, and its 0 replaces the stored 10.
    EXPECT_EQ(accumulator.last_gyroscope_timestamp, 0u);
    EXPECT_FLOAT_EQ(accumulator.Mean().gyroscope[0], 2.0f);
    EXPECT_TRUE(accumulator.Mean().gyroscope_valid);
    EXPECT_FALSE(accumulator.Mean().accelerometer_valid);

    // An accelerometer-only controller completes at 60 samples.
    accumulator.Reset();
    for (std::uint64_t t = 1; t <= 59; ++t) {
        ASSERT_FALSE(accumulator.Observe(Accelerometer(-1.0f, t)));
    }
    EXPECT_TRUE(accumulator.Observe(Accelerometer(-1.0f, 60)));
    EXPECT_EQ(accumulator.SamplesCollected(), 60u);

    // With both sensors, 60 of each: the first gyroscope sample brings the count back to 1.
    EXPECT_FALSE(accumulator.Observe(Gyroscope(0.5f, 1)));
    // The count shown is that of the sensor that is further behind, once both have been seen: 60
    // and 1 give 1. Timestamps are kept per sensor, so a gyroscope time of 1 is new although the
    // accelerometer is at 60.
    EXPECT_EQ(accumulator.SamplesCollected(), 1u);
    for (std::uint64_t t = 2; t <= 59; ++t) {
        ASSERT_FALSE(accumulator.Observe(Gyroscope(0.5f, t)));
    }
    EXPECT_EQ(accumulator.SamplesCollected(), 59u);
    EXPECT_TRUE(accumulator.Observe(Gyroscope(0.5f, 60)));
    const MotionObservation mean = accumulator.Mean();
    EXPECT_FLOAT_EQ(mean.gyroscope[0], 0.5f);
    EXPECT_FLOAT_EQ(mean.accelerometer[1], -1.0f);
    // A mean belongs to no single moment, so it carries no timestamp.
    EXPECT_EQ(mean.gyroscope_timestamp, 0u);

    accumulator.Reset();
    EXPECT_EQ(accumulator.Mean(), MotionObservation{});  // (0, 0, 0) and (0, -1, 0), both invalid
}

}  // namespace
