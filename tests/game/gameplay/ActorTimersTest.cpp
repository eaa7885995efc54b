// The actors' timers at the edges of their rules: the blink outcomes, the authored ramp's clamps and
// register image, the countdown's outcomes and the freeze timer's zero.

#include "game/gameplay/ActorTimers.h"

#include <gtest/gtest.h>

namespace {

using namespace wexor::gameplay;

// Drives the blink, ramp, countdown and freeze timers one step at a time from tables of inputs and
// expected results. Tick builds the time context whose crossed_logical_frame flag tells a timer
// whether a game frame has passed; without it a timer must hold its value. The timers keep no
// state between calls: each returns the next value with flags that say what happened, and the
// caller stores it. The cases therefore need no set order.
TimeContext Tick(bool crossed) {
    TimeContext context;
    context.native_update_rate = 1.0f;
    context.crossed_logical_frame = crossed;
    return context;
}

TEST(ActorBlinkState, OutcomesAndFlagsAtEachCountdown) {
    struct Case {
        std::int16_t countdown;
        std::uint16_t index, count;
        bool tick;
        std::int16_t next_countdown;
        std::uint16_t next_index;
        ActorBlinkOutcome outcome;
        bool countdown_decremented, index_advanced, has_frames;
    };
    // The countdown and the frame index can move in the same tick: from 1 the countdown reaches 0
    // and index 1 becomes 2 at once. At 0 or below the index moves on each tick and the countdown
    // comes back as 0, so the blink keeps running until a caller sets a new countdown. With 3
    // frames, index 2 wraps to 0.
    const Case cases[] = {
        {5, 1, 3, false, 5, 1, ActorBlinkOutcome::Hold, false, false, true},
        {5, 1, 0, true, 5, 1, ActorBlinkOutcome::Hold, false, false, false},  // no frames to blink through
        {5, 1, 3, true, 4, 1, ActorBlinkOutcome::Advanced, true, false, true},
        {2, 1, 3, true, 1, 1, ActorBlinkOutcome::Advanced, true, false, true},
        {1, 1, 3, true, 0, 2, ActorBlinkOutcome::Advanced, true, true, true},
        {0, 1, 3, true, 0, 2, ActorBlinkOutcome::Advanced, false, true, true},
        {0, 2, 3, true, 0, 0, ActorBlinkOutcome::Wrapped, false, true, true},
        {1, 2, 3, true, 0, 0, ActorBlinkOutcome::Wrapped, true, true, true},
        {-3, 0, 3, true, 0, 1, ActorBlinkOutcome::Advanced, false, true, true},  // run out like 0
        {0, 0, 1, true, 0, 0, ActorBlinkOutcome::Wrapped, false, true, true},
    };
    for (const Case& c : cases) {
        // The frame count is only read, so an index is compared with the count given for this very
        // step.
        const ActorBlinkStep step = AdvanceActorBlinkState(c.countdown, c.index, c.count, Tick(c.tick));
        EXPECT_EQ(step.countdown, c.next_countdown) << c.countdown << "/" << c.index;
        EXPECT_EQ(step.frame_index, c.next_index) << c.countdown << "/" << c.index;
        EXPECT_EQ(step.outcome, c.outcome) << c.countdown << "/" << c.index;
        EXPECT_EQ(step.countdown_decremented, c.countdown_decremented) << c.countdown << "/" << c.index;
        EXPECT_EQ(step.index_advanced, c.index_advanced) << c.countdown << "/" << c.index;
        EXPECT_EQ(step.has_frames, c.has_frames) << c.countdown << "/" << c.index;
    }
}

TEST(ActorAuthoredRamp, StepsClampsAndLeavesTheGamesRegisterImage) {
    struct Case {
        std::int16_t countdown;
        std::uint16_t value;
        std::int16_t minimum, maximum;
        bool tick;
        std::int16_t next_countdown;
        std::uint16_t next_value;
        std::int16_t stepped_value, register_image;
        ActorRampDirection direction;
        bool stepped, clamped, active;
    };
    // The countdown is compared with the threshold 8 before it is lowered: 8 still rises although
    // it leaves as 7, and 7 falls. The clamps differ in what they leave behind: 100 + 255 = 355
    // stores 255 and leaves 255 in the register image, while 30 - 65 = -35 stores 0 and leaves
    // -35.
    const Case cases[] = {
        {9, 100, 0, 255, true, 8, 255, 355, 255, ActorRampDirection::Increase, true, true, true},
        {8, 0, 0, 255, true, 7, 255, 255, 255, ActorRampDirection::Increase, true, false, true},
        // Below the threshold: down by 65; the clamp at the minimum leaves the unclamped value.
        {7, 100, 0, 255, true, 6, 35, 35, 35, ActorRampDirection::Decrease, true, false, true},
        {7, 30, 0, 255, true, 6, 0, -35, -35, ActorRampDirection::Decrease, true, true, true},
        {0, 30, 0, 255, true, 0, 30, 30, 30, ActorRampDirection::None, false, false, true},
        {7, 30, 0, 255, false, 7, 30, 30, 30, ActorRampDirection::None, false, false, true},
        {7, 30, 10, 5, true, 7, 30, 30, 30, ActorRampDirection::None, false, false, false},  // empty range
    };
    for (const Case& c : cases) {
        // The constants are the threshold 8, the rise of 255 and the fall of 65, shared by all
        // rows. A countdown of 0 takes no step yet still reports active; only the row whose
        // minimum exceeds its maximum is inactive, and it keeps its countdown too.
        const ActorAuthoredRampStep step =
            AdvanceActorAuthoredRamp(c.countdown, c.value, 8, 255, 65, c.minimum, c.maximum, Tick(c.tick));
        EXPECT_EQ(step.countdown, c.next_countdown) << c.countdown << "/" << c.value;
        EXPECT_EQ(step.value, c.next_value) << c.countdown << "/" << c.value;
        EXPECT_EQ(step.stepped_value, c.stepped_value) << c.countdown << "/" << c.value;
        EXPECT_EQ(step.register_image, c.register_image) << c.countdown << "/" << c.value;
        EXPECT_EQ(step.direction, c.direction) << c.countdown << "/" << c.value;
        EXPECT_EQ(step.stepped, c.stepped) << c.countdown << "/" << c.value;
        EXPECT_EQ(step.clamped, c.clamped) << c.countdown << "/" << c.value;
        EXPECT_EQ(step.active, c.active) << c.countdown << "/" << c.value;
    }
}

TEST(ActorAuthoredCountdownToTransition, OutcomesAtZeroOneAndBelow) {
    struct Case {
        std::int16_t countdown;
        bool tick;
        std::uint16_t next;
        ActorCountdownOutcome outcome;
        bool decremented;
    };
    // The transition needs a tick and a result of exactly zero. A countdown that is already 0
    // reports it again on each tick without being lowered, and negative values count on downwards:
    // -32768 - 1 keeps its low 16 bits, 0x7FFF. The result is unsigned, so -2 appears as 0xFFFE.
    const Case cases[] = {
        {5, false, 5, ActorCountdownOutcome::Hold, false},
        {0, false, 0, ActorCountdownOutcome::Hold, false},
        {5, true, 4, ActorCountdownOutcome::CountingDown, true},
        {1, true, 0, ActorCountdownOutcome::Transition, true},
        {0, true, 0, ActorCountdownOutcome::Transition, false},
        {-1, true, 0xFFFE, ActorCountdownOutcome::CountingDown, true},
        {-32768, true, 0x7FFF, ActorCountdownOutcome::CountingDown, true},  // the halfword wraps
    };
    for (const Case& c : cases) {
        const ActorCountdownToTransitionStep step =
            AdvanceActorAuthoredCountdownToTransition(c.countdown, Tick(c.tick));
        EXPECT_EQ(step.countdown, c.next) << c.countdown;
        EXPECT_EQ(step.outcome, c.outcome) << c.countdown;
        EXPECT_EQ(step.decremented, c.decremented) << c.countdown;
    }
}

TEST(ActorFreezeTimers, AZeroTimerIsReportedAndStays) {
    // Zero has to stay zero, because the timer is unsigned and lowering it would wrap to a very
    // large value and freeze the actor for a long time.
    const ActorInstanceFreezeTimerStep zero = AdvanceActorInstanceFreezeTimer(0, Tick(true));
    EXPECT_EQ(zero.timer, 0u);
    EXPECT_TRUE(zero.is_zero);
    EXPECT_FALSE(zero.decremented);
    const ActorInstanceFreezeTimerStep held = AdvanceActorInstanceFreezeTimer(1, Tick(false));
    EXPECT_EQ(held.timer, 1u);
    EXPECT_FALSE(held.is_zero);
    // The zero flag describes the timer after the step, so the tick that takes 1 to 0 reports both
    // the decrement and the zero.
    const ActorInstanceFreezeTimerStep last = AdvanceActorInstanceFreezeTimer(1, Tick(true));
    EXPECT_EQ(last.timer, 0u);
    EXPECT_TRUE(last.is_zero);
    EXPECT_TRUE(last.decremented);
    // The context's timer has its own step type, and it must hold at zero in the same way.
    const ActorContextFreezeTimerStep context = AdvanceActorContextFreezeTimer(0, Tick(true));
    EXPECT_EQ(context.timer, 0u);
    EXPECT_FALSE(context.decremented);
}

}  // namespace
