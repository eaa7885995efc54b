// The camera's timers at the edges of their rules: the special-5 outcomes, the countdown below zero and
// the water-distortion sample's phase.

#include "game/gameplay/CameraTimers.h"

#include <limits>

#include <gtest/gtest.h>

namespace {

using namespace wexor::gameplay;

// The previous frame is left at its default, since these cases are told apart by the current frame
// and the crossed flag.
TimeContext At(double current_logical_frame, bool crossed) {
    TimeContext context;
    context.native_update_rate = 1.0f;
    context.current_logical_frame = current_logical_frame;
    context.crossed_logical_frame = crossed;
    return context;
}

TEST(CameraSpecial5Timer, OutcomesPerTimerAndTick) {
    struct Case {
        std::int16_t timer;
        bool tick;
        std::uint16_t next;
        CameraSpecial5Outcome outcome;
    };
    // Expected values are the 16-bit pattern, so -1 reads 0xFFFF. Going from 1 to 0 still counts
    // as CountingDown; Expired comes on the tick that finds the timer already at 0, so a timer of
    // 3 expires on its fourth tick.
    const Case cases[] = {
        {-1, false, 0xFFFF, CameraSpecial5Outcome::NotCounting},
        {-1, true, 0xFFFF, CameraSpecial5Outcome::NotCounting},
        {3, false, 3, CameraSpecial5Outcome::Hold},
        {0, false, 0, CameraSpecial5Outcome::Hold},
        {3, true, 2, CameraSpecial5Outcome::CountingDown},
        {1, true, 0, CameraSpecial5Outcome::CountingDown},
        {0, true, 0, CameraSpecial5Outcome::Expired},
    };
    for (const Case& c : cases) {
        const CameraSpecial5TimerStep step = AdvanceCameraSpecial5Timer(c.timer, At(1.0, c.tick));
        EXPECT_EQ(step.value, c.next) << c.timer << (c.tick ? " on a tick" : "");
        EXPECT_EQ(step.outcome, c.outcome) << c.timer << (c.tick ? " on a tick" : "");
    }
}

// The rules differ at zero. The mode countdown passes through it and wraps from -32768 to 32767,
// while the water timer and the interface delay stop there. The water timer also leaves -5
// (0xFFFB) as it is, and the floor-miss counter wraps up to 0.
TEST(CameraTimers, CountdownsBelowZeroAndAtZero) {
    EXPECT_EQ(AdvanceCameraModeFrameCountdown(0, At(1.0, true)).value, 0xFFFFu);  // counts on below zero
    EXPECT_EQ(AdvanceCameraModeFrameCountdown(-32768, At(1.0, true)).value, 0x7FFFu);
    EXPECT_FALSE(AdvanceCameraWaterDistortionTimer(0, At(1.0, true)).advanced);
    EXPECT_EQ(AdvanceCameraWaterDistortionTimer(-5, At(1.0, true)).value, 0xFFFBu);
    EXPECT_FALSE(AdvanceCameraInterfaceDelay(0, At(1.0, true)).advanced);
    EXPECT_EQ(AdvanceCameraFloorMissCounter(0xFFFFFFFFu, At(1.0, true)).value, 0u);
}

TEST(CameraWaterDistortionSample, SubtractsTheSubFramePhaseOfARunningTimer) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::int16_t timer;
        double current_logical_frame;
        float sample;
    };
    // The phase is the fraction of the current logical frame: 2.25 gives 0.25, and 3 - 0.25 =
    // 2.75. At 7.0 the phase is 0 and the timer comes back whole.
    const Case cases[] = {
        {3, 2.25, 2.75f},
        {3, 7.0, 3.0f},
        {1, 0.5, 0.5f},
        {0, 0.5, 0.0f},  // not running: the timer itself
        {-2, 0.5, -2.0f},
        {3, inf, 3.0f},  // a logical time that is not finite has no phase
        {3, std::numeric_limits<double>::quiet_NaN(), 3.0f},
        {3, 1e300, 3.0f},  // beyond the float range counts as not finite
    };
    for (const Case& c : cases) {
        // The crossed flag is false in each case: sampling reads the position in time and needs no
        // tick.
        EXPECT_EQ(SampleCameraWaterDistortionTimer(c.timer, At(c.current_logical_frame, false)), c.sample)
            << c.timer << " at " << c.current_logical_frame;
    }
}

}  // namespace
