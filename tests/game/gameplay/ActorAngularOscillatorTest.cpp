// The actor oscillator's closed form against the game's own frame-by-frame integration, its stops, its
// velocity clamp and the input it refuses.

#include "game/gameplay/ActorAngularOscillator.h"

#include <limits>

#include <gtest/gtest.h>

namespace {

using namespace wexor::gameplay;

// Checks AdvanceActorAngularOscillator, which covers a whole step in one call, against a plain
// loop over game frames and against values worked by hand. GameFrames supplies the expected state
// for whole numbers of frames; fractional steps, the stop at zero, the velocity floor and refused
// input have fixed expectations. The step returns a new state with flags and a raw value, so a
// test that chains steps passes the returned state back in. This constant is the lowest 16-bit
// value, which serves as a floor that the velocities in these tests never reach.
constexpr std::int16_t kNoMinimum = -32768;

// The game's loop: per frame the position moves by the velocity (against the sense for direction 0),
// then the velocity by the acceleration.
ActorAngularOscillatorState GameFrames(ActorAngularOscillatorState state, std::int16_t acceleration, int frames) {
    for (int frame = 0; frame < frames; ++frame) {
        // The sum is computed as int and cut back to 16 bits, as a halfword store would do. The
        // position must move before the velocity changes: from {0, 4000, 1} with acceleration
        // -3072 the first frame adds 4000, not 928.
        state.position = static_cast<std::int16_t>(state.direction != 0 ? state.position + state.velocity
                                                                        : state.position - state.velocity);
        state.velocity = static_cast<std::int16_t>(state.velocity + acceleration);
    }
    return state;
}

// From {0, 4000, 1} with acceleration -3072, four frames move by 4000, 928, -2144 and -5216, which
// gives position -2432 and velocity -8288. The closed form has to reach the same: 4 × 4000 - 3072
// × (4 × 3 / 2) = -2432.
TEST(ActorAngularOscillator, WholeFramesMatchTheGamesIntegration) {
    const ActorAngularOscillatorState starts[] = {{0, 4000, 1}, {-500, 2000, 0}, {1000, -100, 1}};
    const std::int16_t accelerations[] = {-3072, -100, 0};
    struct Frames {
        float step_scale, rate;
        int frames;
    };
    // The number of game frames is the product of step scale and rate, so {2, 2} has to equal four
    // passes of the loop.
    const Frames lengths[] = {{1, 1, 1}, {2, 1, 2}, {1, 3, 3}, {2, 2, 4}};
    for (const ActorAngularOscillatorState& start : starts) {
        for (const std::int16_t acceleration : accelerations) {
            for (const Frames& length : lengths) {
                const ActorAngularOscillatorStep step = AdvanceActorAngularOscillator(
                    start, false, acceleration, kNoMinimum, length.step_scale, length.rate);
                const ActorAngularOscillatorState expected = GameFrames(start, acceleration, length.frames);
                ASSERT_TRUE(step.valid);
                EXPECT_EQ(step.state.position, expected.position)
                    << start.position << "," << start.velocity << " a=" << acceleration << " n=" << length.frames;
                EXPECT_EQ(step.state.velocity, expected.velocity)
                    << start.position << "," << start.velocity << " a=" << acceleration << " n=" << length.frames;
                // Without a stop or a clamp the raw value is simply the new velocity.
                EXPECT_EQ(step.raw_value, expected.velocity);
                EXPECT_EQ(step.state.direction, start.direction);
            }
        }
    }
}

TEST(ActorAngularOscillator, TwoStepsAt60HzLandWhereOneAt30HzDoes) {
    // The step scale is the update rate: 2 at 30 Hz, 1 at 60 Hz; the rate is the game's per-frame scale.
    const ActorAngularOscillatorState start{0, 4000, 1};
    const ActorAngularOscillatorStep thirty = AdvanceActorAngularOscillator(start, false, -3072, kNoMinimum, 2, 0.5f);
    const ActorAngularOscillatorStep half = AdvanceActorAngularOscillator(start, false, -3072, kNoMinimum, 1, 0.5f);
    const ActorAngularOscillatorStep sixty =
        AdvanceActorAngularOscillator(half.state, false, -3072, kNoMinimum, 1, 0.5f);
    // Half a frame gives 0.5 × 4000 - 3072 × 0.5 × (0.5 - 1) / 2 = 2000 + 384 = 2384, and the
    // velocity drops by 1536 to 2464. The second half adds 1232 + 384 and lands on 4000. Without
    // the 384 correction the two halves would miss the position of the single step.
    EXPECT_EQ(half.state.position, 2384);
    EXPECT_EQ(half.state.velocity, 2464);
    EXPECT_EQ(sixty.state.position, thirty.state.position);
    EXPECT_EQ(sixty.state.velocity, thirty.state.velocity);
    EXPECT_EQ(thirty.state.position, 4000);
    EXPECT_EQ(thirty.state.velocity, 928);
}

// On a stop the raw value is the position that was reached before it was set to zero, so {100,
// -200, 1} reports -100. When nothing stops, it is the velocity. The stop also clears the velocity
// but keeps the direction.
TEST(ActorAngularOscillator, StopsAtZeroOnTheGroundFromEitherSide) {
    struct Case {
        ActorAngularOscillatorState start;
        bool stop_at_zero;
        ActorAngularOscillatorState expected;
        std::int16_t raw_value;
        bool reset;
    };
    const Case cases[] = {
        {{100, -200, 1}, true, {0, 0, 1}, -100, true},
        {{-100, -200, 0}, true, {0, 0, 0}, 100, true},  // direction 0 swings on the negative side
        {{-100, -100, 0}, true, {0, 0, 0}, 0, true},    // reaching zero is enough
        {{100, -50, 1}, true, {50, -50, 1}, -50, false},
        {{100, -200, 1}, false, {-100, -200, 1}, -200, false},  // off the ground it swings through
    };
    for (const Case& c : cases) {
        const ActorAngularOscillatorStep step =
            AdvanceActorAngularOscillator(c.start, c.stop_at_zero, 0, kNoMinimum, 1, 1);
        EXPECT_TRUE(step.valid);
        EXPECT_EQ(step.state.position, c.expected.position) << c.start.position << "," << c.start.velocity;
        EXPECT_EQ(step.state.velocity, c.expected.velocity) << c.start.position << "," << c.start.velocity;
        EXPECT_EQ(step.state.direction, c.expected.direction);
        EXPECT_EQ(step.raw_value, c.raw_value) << c.start.position << "," << c.start.velocity;
        EXPECT_EQ(step.reset, c.reset) << c.start.position << "," << c.start.velocity;
    }
}

TEST(ActorAngularOscillator, ClampsTheVelocityAtTheMinimumAndReportsTheUnclampedValue) {
    const ActorAngularOscillatorStep clamped = AdvanceActorAngularOscillator({0, -3000, 1}, false, -3072, -4000, 1, 1);
    // The position moves by the old velocity of -3000, so the floor affects only what the next
    // step will use: -3000 - 3072 = -6072 is raised to -4000.
    EXPECT_EQ(clamped.state.position, -3000);
    EXPECT_EQ(clamped.state.velocity, -4000);
    EXPECT_EQ(clamped.raw_value, -6072);
    EXPECT_TRUE(clamped.clamped);
    const ActorAngularOscillatorStep free = AdvanceActorAngularOscillator({0, -3000, 1}, false, -3072, -8000, 1, 1);
    EXPECT_EQ(free.state.velocity, -6072);
    EXPECT_FALSE(free.clamped);
}

TEST(ActorAngularOscillator, InputItCannotIntegrateComesBackUnchanged) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float step_scale, rate;
        std::int16_t velocity, acceleration;
    };
    // The two long steps are finite as floats and fail on the integer range: 32767 × 100000 is
    // about 3.28e9, beyond the 2147483647 that 32 bits can hold.
    const Case cases[] = {
        {1, 0, 100, -3072},   {1, -1, 100, -3072},        {1, nan, 100, -3072},
        {1, inf, 100, -3072}, {0, 1, 100, -3072},         {-1, 1, 100, -3072},
        {nan, 1, 100, -3072}, {3e38f, 3e38f, 100, -3072},  // the product of two floats beyond the float range
        {1e5f, 1, 32767, 0},                               // a displacement beyond 32 bits
        {1e5f, 1, 0, -32768},                              // and with it a velocity change beyond 32 bits
    };
    const ActorAngularOscillatorState start{123, 100, 1};
    for (const Case& c : cases) {
        // The stop at zero is on and the floor is -50, so a refused step that still ran those
        // rules could show up in the reset or clamped flag.
        const ActorAngularOscillatorStep step = AdvanceActorAngularOscillator(
            {start.position, c.velocity, 1}, true, c.acceleration, -50, c.step_scale, c.rate);
        EXPECT_FALSE(step.valid) << c.step_scale << " x " << c.rate;
        EXPECT_EQ(step.state.position, start.position) << c.step_scale << " x " << c.rate;
        EXPECT_EQ(step.state.velocity, c.velocity) << c.step_scale << " x " << c.rate;
        EXPECT_FALSE(step.reset);
        EXPECT_FALSE(step.clamped);
    }
}

}  // namespace
