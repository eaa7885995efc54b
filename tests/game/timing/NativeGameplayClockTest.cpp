// The gameplay clock: logical frames at 30 and 60 Hz, reset and restore.

#include "game/timing/NativeGameplayClock.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

using WexorNativeGame::GameplayTimingMode;
using WexorNativeGame::NativeGameplayClock;
using WexorNativeGame::NativeGameplayClockState;
using WexorNativeGame::ResolveNativeFrameRateContract;

NativeGameplayClock ClockFor(GameplayTimingMode mode) {
    return NativeGameplayClock(ResolveNativeFrameRateContract(mode, 0));
}

// Each step adds 0.5 logical frames. The index is the whole part of the current frame, and a
// crossing is reported when it grows: 0.5 to 1.0 moves it from 0 to 1, while 1.0 to 1.5 leaves it
// at 1.
TEST(NativeGameplayClock, At60HzEverySecondStepCrossesALogicalFrame) {
    NativeGameplayClock clock = ClockFor(GameplayTimingMode::Enhanced60);
    struct Step {
        double previous;
        double current;
        std::uint64_t index;
        bool crossed;
    };
    // Multiples of 0.5 are exact in binary, so the frames can be compared with == and no error
    // builds up over the steps.
    const Step steps[] = {{0.0, 0.5, 0, false}, {0.5, 1.0, 1, true}, {1.0, 1.5, 1, false}, {1.5, 2.0, 2, true}};
    std::uint64_t tick = 0;
    for (const Step& step : steps) {
        clock.Advance();
        ++tick;
        const auto& context = clock.Context();
        SCOPED_TRACE(tick);
        EXPECT_EQ(context.simulation_tick, tick);
        EXPECT_EQ(context.step_seconds, 1.0 / 60.0);
        EXPECT_EQ(context.native_update_rate, 1.0f);
        EXPECT_EQ(context.previous_logical_frame, step.previous);
        EXPECT_EQ(context.current_logical_frame, step.current);
        EXPECT_EQ(context.logical_frame_index, step.index);
        EXPECT_EQ(context.crossed_logical_frame, step.crossed);
    }
}

// A step is a whole logical frame here, so the index equals the tick and no step passes without a
// crossing.
TEST(NativeGameplayClock, At30HzEveryStepCrossesALogicalFrame) {
    NativeGameplayClock clock = ClockFor(GameplayTimingMode::Native30NoInterpolation);
    for (std::uint64_t tick = 1; tick <= 3; ++tick) {
        clock.Advance();
        EXPECT_EQ(clock.Context().logical_frame_index, tick);
        EXPECT_TRUE(clock.Context().crossed_logical_frame);
        EXPECT_EQ(clock.Context().native_update_rate, 2.0f);
    }
}

TEST(NativeGameplayClock, ResetReturnsToTheStartAndKeepsTheContractScales) {
    NativeGameplayClock clock = ClockFor(GameplayTimingMode::Enhanced60);
    // Two steps reach frame 1.0 with index 1 and the crossing flag set, so every value that the
    // reset must clear is non-zero beforehand.
    clock.Advance();
    clock.Advance();
    clock.Reset();
    const auto& context = clock.Context();
    EXPECT_EQ(context.simulation_tick, 0u);
    EXPECT_EQ(context.current_logical_frame, 0.0);
    EXPECT_EQ(context.logical_frame_index, 0u);
    EXPECT_FALSE(context.crossed_logical_frame);
    // The step length and update rate come from the contract, not from progress, and must survive
    // the reset.
    EXPECT_EQ(context.step_seconds, 1.0 / 60.0);
    EXPECT_EQ(context.native_update_rate, 1.0f);
    const NativeGameplayClockState state = clock.CaptureState();
    EXPECT_EQ(state.simulation_tick, 0u);
    EXPECT_EQ(state.current_logical_frame, 0.0);
}

TEST(NativeGameplayClock, AFrameWithin1e9BelowAWholeNumberCountsAsWhole) {
    NativeGameplayClock clock = ClockFor(GameplayTimingMode::Enhanced60);
    std::string error;
    // The index and the crossing are worked out again from the two restored frames. 2.9999999995
    // is 5e-10 short of 3, within the tolerance, so the index is 3; the previous 2.5 has index 2,
    // hence a crossing.
    ASSERT_TRUE(clock.Restore({7, 2.5, 2.9999999995}, &error)) << error;
    EXPECT_EQ(clock.Context().logical_frame_index, 3u);
    EXPECT_TRUE(clock.Context().crossed_logical_frame);
    // 2e-9 short of 3 lies outside the tolerance, so both frames have index 2 and nothing is
    // crossed.
    ASSERT_TRUE(clock.Restore({7, 2.5, 2.999999998}, &error)) << error;
    EXPECT_EQ(clock.Context().logical_frame_index, 2u);
    EXPECT_FALSE(clock.Context().crossed_logical_frame);
}

TEST(NativeGameplayClock, RestoreAcceptsReachableStatesAndRefusesOthersUnchanged) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double previous;
        double current;
        bool accepted;
    };
    // A state is accepted when both frames are finite, not negative, in order and at most one step
    // apart. The step limit has a small tolerance: 2.0 to 2.5000000005 passes at 5e-10 over. Equal
    // frames pass too, as on a clock that has not advanced, and a large finite value such as 1e300
    // is no reason to refuse.
    const Case cases[] = {
        {2.0, 2.5, true},          {2.0, 3.5, false},  // more than one 0.5 step apart
        {2.0, 2.5000000005, true}, {2.5, 2.5, true},  {3.0, 2.5, false},    {-0.5, 0.0, false},
        {nan, 1.0, false},         {1.0, inf, false}, {1e300, 1e300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.previous) + " -> " + std::to_string(c.current));
        NativeGameplayClock clock = ClockFor(GameplayTimingMode::Enhanced60);
        // Moves the clock off its start, so a refused restore that reset it would not look like
        // one that left it unchanged.
        clock.Advance();
        const auto before = clock.CaptureState();
        std::string error = "stale";
        // The tick is taken over as given; it need not match the restored frames.
        EXPECT_EQ(clock.Restore({41, c.previous, c.current}, &error), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(clock.Context().simulation_tick, 41u);
            EXPECT_EQ(clock.Context().previous_logical_frame, c.previous);
            EXPECT_EQ(clock.CaptureState().current_logical_frame, c.current);
        } else {
            EXPECT_EQ(error, "native gameplay clock state is invalid");
            EXPECT_EQ(clock.CaptureState().simulation_tick, before.simulation_tick);
            EXPECT_EQ(clock.Context().current_logical_frame, before.current_logical_frame);
        }
    }
}

// The error output is optional. The second state spans two frames where a 30 Hz step covers one,
// so it is refused, and the index stays at 3 from the first restore.
TEST(NativeGameplayClock, RestoreWithoutAnErrorOutputStillDecides) {
    NativeGameplayClock clock = ClockFor(GameplayTimingMode::Native30Interpolated);
    EXPECT_TRUE(clock.Restore({3, 2.0, 3.0}, nullptr));
    EXPECT_FALSE(clock.Restore({3, 2.0, 4.0}, nullptr));
    EXPECT_EQ(clock.Context().logical_frame_index, 3u);
}

}  // namespace
