// The player timers and ledge gates at their thresholds.

#include "game/gameplay/PlayerTimers.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "game/timing/NativeFrameRateContract.h"
#include "game/timing/NativeGameplayClock.h"

namespace {

using namespace wexor::gameplay;

// These tests drive the timers with hand-made time contexts and check the value on each side of a
// limit. Two clocks are in play: the byte and integer counters move only when the context says a
// logical frame was crossed, while the ledge contact timer adds the native update rate on each
// update. Rate builds such a context, with no crossing unless asked. The timers live in variables
// passed by reference, so consecutive calls in a test build on each other and their order matters.
TimeContext Rate(float native_update_rate, bool crossed = false) {
    TimeContext context;
    context.native_update_rate = native_update_rate;
    context.crossed_logical_frame = crossed;
    return context;
}

TEST(PlayerLedgeGateReached, ThresholdsPerGate) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double time;
        PlayerLedgeGate gate;
        bool reached;
    };
    // Thresholds are inclusive: 26.0 passes and 25.999 does not. An infinite time is refused
    // although it is above 8, so a bare comparison would not be enough. The last row uses a value
    // outside the enum, which no time may satisfy.
    const Case cases[] = {
        {26.0, PlayerLedgeGate::DynamicWall, true},
        {25.999, PlayerLedgeGate::DynamicWall, false},
        {18.0, PlayerLedgeGate::HighLedge, true},
        {17.5, PlayerLedgeGate::HighLedge, false},
        {8.0, PlayerLedgeGate::LowLedge, true},
        {7.0, PlayerLedgeGate::LowLedge, false},
        {inf, PlayerLedgeGate::LowLedge, false},
        {std::numeric_limits<double>::quiet_NaN(), PlayerLedgeGate::LowLedge, false},
        {1000.0, static_cast<PlayerLedgeGate>(3), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlayerLedgeGateReached(c.time, c.gate), c.reached)
            << c.time << " at gate " << static_cast<int>(c.gate);
    }
}

TEST(PlayerLedgeGateNativeTimeUnits, ThresholdPerGate) {
    EXPECT_EQ(PlayerLedgeGateNativeTimeUnits(PlayerLedgeGate::DynamicWall), 26.0);
    EXPECT_EQ(PlayerLedgeGateNativeTimeUnits(PlayerLedgeGate::HighLedge), 18.0);
    EXPECT_EQ(PlayerLedgeGateNativeTimeUnits(PlayerLedgeGate::LowLedge), 8.0);
    // An unknown gate gets an infinite threshold instead of 0, so it stays closed even for the
    // largest finite double, as the next check shows.
    EXPECT_EQ(PlayerLedgeGateNativeTimeUnits(static_cast<PlayerLedgeGate>(3)), std::numeric_limits<double>::infinity());
    EXPECT_FALSE(PlayerLedgeGateReached(std::numeric_limits<double>::max(), static_cast<PlayerLedgeGate>(3)));
}

TEST(PlayerTimers, SingleTicksAtTheEdgesOfTheirRules) {
    const TimeContext tick = Rate(1.0f, true);
    struct ByteCase {
        std::uint8_t before, after;
    };
    // The attention counter holds at 254, but 255 is not held: it moves on to 0, so the stop is a
    // test for 254 itself and not for 254 and above.
    for (const ByteCase& c : {ByteCase{253, 254}, ByteCase{254, 254}, ByteCase{255, 0}, ByteCase{0, 1}}) {
        std::uint8_t counter = c.before;
        PlayerAdvanceAttentionPersistenceCounter(counter, tick);
        EXPECT_EQ(counter, c.after) << "attention " << int{c.before};
    }
    // 449 steps up to the cap of 450, and 450 stays there.
    for (const std::uint16_t before : {std::uint16_t{449}, std::uint16_t{450}}) {
        std::uint16_t timer = before;
        PlayerUpdateUnderwaterTimer(timer, true, tick);
        EXPECT_EQ(timer, 450u) << "underwater " << before;
    }
    std::int16_t turn = 0;
    EXPECT_TRUE(PlayerAdvanceRandomTurnTimer(turn, tick));  // 0 stays 0 and still answers true
    EXPECT_EQ(turn, 0);
    // The same zero timer answers false when no logical frame was crossed, so the answer depends
    // on the tick as well as on the value.
    EXPECT_FALSE(PlayerAdvanceRandomTurnTimer(turn, Rate(1.0f, false)));
    turn = -1;
    EXPECT_FALSE(PlayerAdvanceRandomTurnTimer(turn, tick));
    EXPECT_EQ(turn, -2);
    std::int8_t respawn = -1;
    // True is reported only on the tick that brings -1 to 0; the next call finds 0, leaves it and
    // answers false.
    EXPECT_TRUE(PlayerAdvanceRespawnDamageState(respawn, tick));
    EXPECT_EQ(respawn, 0);
    EXPECT_FALSE(PlayerAdvanceRespawnDamageState(respawn, tick));
    EXPECT_EQ(respawn, 0);
    std::int8_t invincibility = -1;
    PlayerUpdateInvincibilityTimer(invincibility, true, tick);  // a negative timer ignores the hold
    EXPECT_EQ(invincibility, 0);
    PlayerMeleeActionTimingState melee{1, 4};
    PlayerUpdateMeleeActionTiming(melee, tick);  // the combo survives the tick that brings the timer to 0
    EXPECT_EQ(melee.timer, 0);
    EXPECT_EQ(melee.combo, 4u);
    // The largest byte value must come out as 0 after one tick.
    std::uint8_t combo = 255;
    PlayerAdvanceMeleeWeaponTipComboState(combo, tick);
    EXPECT_EQ(combo, 0u);
}

TEST(PlayerFloorTypeTimer, CountsLogicalFramesAndRestartsOnANewFloor) {
    // Starting at 254 lets three calls show the gate, the last step up and the wrap: no crossing
    // keeps 254, then come 255 and 0.
    PlayerFloorTypeTimerState state{254, 3};
    PlayerUpdateFloorTypeTimer(state, 3, Rate(1.0f, false));
    EXPECT_EQ(state.timer, 254u);
    PlayerUpdateFloorTypeTimer(state, 3, Rate(1.0f, true));
    EXPECT_EQ(state.timer, 255u);
    PlayerUpdateFloorTypeTimer(state, 3, Rate(1.0f, true));
    EXPECT_EQ(state.timer, 0u);  // the game's byte wraps
    state.timer = 40;
    // A changed floor type sets the timer to 0 and does not count the same tick, otherwise it
    // would read 1. The new type is stored, so the next call compares against 7.
    PlayerUpdateFloorTypeTimer(state, 7, Rate(1.0f, true));
    EXPECT_EQ(state.timer, 0u);
    EXPECT_EQ(state.floor_type, 7u);
}

TEST(PlayerLedgeContactTimer, AdvancesInNativeUnitsUpTo300) {
    PlayerLedgeContactTimerState state{0.0, 2};
    // This context crosses no logical frame, yet the timer moves by the rate of 1. The first bool
    // resets the timer and the second lets it advance.
    PlayerUpdateLedgeContactTimer(state, 2, false, true, Rate(1.0f));
    EXPECT_EQ(state.timer, 1.0);
    PlayerUpdateLedgeContactTimer(state, 2, false, false, Rate(1.0f));
    EXPECT_EQ(state.timer, 1.0);
    // An infinite rate is ignored, not clamped, so the timer stays at 1 instead of jumping to 300.
    PlayerUpdateLedgeContactTimer(state, 2, false, true, Rate(std::numeric_limits<float>::infinity()));
    EXPECT_EQ(state.timer, 1.0);
    state.timer = 299.5;
    // 299.5 + 2 = 301.5 is cut to 300.
    PlayerUpdateLedgeContactTimer(state, 2, false, true, Rate(2.0f));
    EXPECT_EQ(state.timer, 300.0);
    // Reset wins when both bools are true.
    PlayerUpdateLedgeContactTimer(state, 2, true, true, Rate(2.0f));
    EXPECT_EQ(state.timer, 0.0);
    state.timer = 12.0;
    PlayerUpdateLedgeContactTimer(state, 4, false, true, Rate(2.0f));  // a new ledge kind wins over advancing
    EXPECT_EQ(state.timer, 0.0);
    EXPECT_EQ(state.ledge_kind, 4u);
}

TEST(PlayerLedgeContactTimer, ProjectsToTheGamesPerStepByte) {
    struct Case {
        double timer;
        float rate;
        int wire;
    };
    // The projection divides the timer by the rate, drops the fraction and caps at 255: 300 / 1 is
    // capped, 300 / 2 = 150, and 7 / 2 = 3.5 gives 3. Negative or infinite timers and a rate of 0
    // give 0.
    const Case cases[] = {
        {300.0, 1.0f, 255},
        {300.0, 2.0f, 150},
        {7.0, 2.0f, 3},
        {std::nextafter(3.0, 0.0), 1.0f, 3},  // a rounding error short of whole still counts as whole
        {0.0, 1.0f, 0},
        {-4.0, 1.0f, 0},
        {5.0, 0.0f, 0},
        {std::numeric_limits<double>::infinity(), 1.0f, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlayerProjectLedgeContactTimerToWire({c.timer, 0}, Rate(c.rate)), c.wire)
            << c.timer << " at " << c.rate;
    }
}

TEST(PlayerLedgeContactTimer, ProjectsTheLimitAtTheClocksRates) {
    struct Case {
        unsigned hz;
        int wire;
    };
    for (const Case& c : {Case{60, 255}, Case{30, 150}}) {
        WexorNativeGame::NativeGameplayClock clock(WexorNativeGame::ResolveNativeFrameRateContract(c.hz, 0u));
        // The clock advances once before its context is read, and both calls below use the context
        // of that same step.
        clock.Advance();
        // From 299, one step at either rate reaches the cap, so both clocks hold 300 and differ
        // only in the projected byte. At 30 Hz a rate of 2 gives 300 / 2 = 150.
        PlayerLedgeContactTimerState state{299.0, 1};
        PlayerUpdateLedgeContactTimer(state, 1, false, true, clock.Context());
        EXPECT_EQ(state.timer, 300.0) << c.hz << " Hz";
        EXPECT_EQ(PlayerProjectLedgeContactTimerToWire(state, clock.Context()), c.wire) << c.hz << " Hz";
    }
}

}  // namespace
