// The frame-rate policy over guest memory: update rates, intervals and failures that change nothing.

#include "game/timing/NativeFrameRatePolicy.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tests/app/support/FakeMemoryBus.h"

namespace {

using wexor::test::FakeMemoryBus;
using WexorNativeGame::GameplayTimingMode;
using WexorNativeGame::NativeFrameRatePolicy;
using WexorNativeGame::ResolveNativeFrameRateContract;

// The game's locations, and where this test places its states.
constexpr std::uint32_t kTimingStatePointer = 0x51B2F4;
constexpr std::uint32_t kVBlankCounter = 0x54CC3C;
constexpr std::uint32_t kGameState = 0x00400000;
// The timing state is reached through the pointer stored at kTimingStatePointer, while the pacing
// state's address is passed to the policy directly.
constexpr std::uint32_t kTimingState = 0x00600000;
// A 16-bit field; the intervals and the deadline below are three adjacent 32-bit fields.
constexpr std::uint32_t kUpdateRate = kTimingState + 0x110;
constexpr std::uint32_t kPacingState = 0x00700000;
constexpr std::uint32_t kMaximumInterval = kPacingState + 0x84;
constexpr std::uint32_t kInterval = kPacingState + 0x88;
constexpr std::uint32_t kDeadline = kPacingState + 0x8C;

// Presentation is unlimited throughout, so the mode is the only thing that varies between
// policies.
NativeFrameRatePolicy PolicyFor(GameplayTimingMode mode) {
    return NativeFrameRatePolicy(ResolveNativeFrameRateContract(mode, 0));
}

// The game as it runs at its own 30 Hz: update rate 2, frames of two VBlanks.
FakeMemoryBus GameAt30Hz() {
    // Values placed with Poke are not counted as writes: tests expect Writes() to be 0 after this
    // setup, so the counter shows the policy's own writes alone.
    FakeMemoryBus bus;
    bus.Poke32(kTimingStatePointer, kTimingState);
    bus.Poke16(kUpdateRate, 2);
    bus.Poke32(kMaximumInterval, 2);
    bus.Poke32(kInterval, 2);
    // The last VBlank of a two-VBlank frame that starts at 1000: 1000 + 2 - 1.
    bus.Poke32(kDeadline, 1001);
    bus.Poke32(kVBlankCounter, 1000);
    return bus;
}

TEST(NativeFrameRatePolicy, At30HzTheGamesUpdateRateIsLeftAloneAndTheClockAdvances) {
    NativeFrameRatePolicy policy = PolicyFor(GameplayTimingMode::Native30Interpolated);
    FakeMemoryBus bus = GameAt30Hz();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(policy.ApplyNativeTimeScaleAtGameStateUpdate(kGameState, bus)) << policy.LastError();
    }
    // The stored rate of 2 already equals the contract's, so the policy reads it on each update
    // and writes nothing.
    EXPECT_EQ(bus.Writes(), 0u);
    EXPECT_EQ(policy.Stats().update_rate_writes, 0u);
    EXPECT_EQ(policy.Stats().game_state_updates_observed, 3u);
    EXPECT_EQ(policy.Stats().last_observed_update_rate, std::optional<std::int16_t>(2));
    EXPECT_EQ(policy.Stats().last_time_state_address, kTimingState);
    // Three updates of 1.0 logical frame each.
    EXPECT_EQ(policy.GameplayClock().Context().current_logical_frame, 3.0);
}

TEST(NativeFrameRatePolicy, At60HzTheFirstUpdateWritesRateOneOnce) {
    NativeFrameRatePolicy policy = PolicyFor(GameplayTimingMode::Enhanced60);
    FakeMemoryBus bus = GameAt30Hz();
    // Finds the game's rate of 2 and replaces it with 1. The second call then finds 1 and has
    // nothing to write, which keeps the write count at one.
    ASSERT_TRUE(policy.ApplyNativeTimeScaleAtGameStateUpdate(kGameState, bus)) << policy.LastError();
    EXPECT_EQ(bus.Peek16(kUpdateRate), 1u);
    ASSERT_TRUE(policy.ApplyNativeTimeScaleAtGameStateUpdate(kGameState, bus)) << policy.LastError();
    EXPECT_EQ(bus.Writes(), 1u);
    EXPECT_EQ(policy.Stats().update_rate_writes, 1u);
    EXPECT_EQ(policy.Stats().last_observed_update_rate, std::optional<std::int16_t>(1));
    // Two updates of 0.5 make one logical frame, so the clock advances on the second call too,
    // although that call writes nothing.
    EXPECT_EQ(policy.GameplayClock().Context().current_logical_frame, 1.0);
}

// Each row breaks one step of the update. The policy resolves the timing-state pointer, reads the
// rate, writes it if needed, and only then advances the clock, so a failure at any step must leave
// both memory and clock alone.
TEST(NativeFrameRatePolicy, GameStateUpdateFailuresLeaveMemoryAndClockAsTheyWere) {
    struct Case {
        const char* name;
        std::uint32_t game_state;
        std::uint32_t timing_state;
        // Which read or write to refuse, counted from 1; 0 refuses none. Read 1 is the pointer and
        // read 2 the update rate.
        std::uint64_t refused_read;
        std::uint64_t refused_write;
        const char* message;
        // Selects the counter that must rise. Null pointers are counted as read failures, although
        // no read was refused.
        bool write_failure;
    };
    const Case cases[] = {
        {"null game state", 0, kTimingState, 0, 0, "GameState_Update received a null GameState pointer", false},
        {"null timing state", kGameState, 0, 0, 0, "could not resolve the native timing-state pointer", false},
        {"pointer unreadable", kGameState, kTimingState, 1, 0, "could not resolve the native timing-state pointer",
         false},
        {"rate unreadable", kGameState, kTimingState, 2, 0, "could not read the native timing-state update rate",
         false},
        {"rate unwritable", kGameState, kTimingState, 0, 1, "could not write the native timing-state update rate",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeFrameRatePolicy policy = PolicyFor(GameplayTimingMode::Enhanced60);
        FakeMemoryBus bus = GameAt30Hz();
        // A zero here makes the pointer read succeed but yield null, which must report the same
        // error as an unreadable pointer.
        bus.Poke32(kTimingStatePointer, c.timing_state);
        if (c.refused_read != 0) {
            bus.RefuseRead(c.refused_read);
        }
        if (c.refused_write != 0) {
            bus.RefuseWrite(c.refused_write);
        }
        // Taken after the row's setup, so the later comparison shows only what the policy changed.
        const auto bytes = bus.Bytes();
        EXPECT_FALSE(policy.ApplyNativeTimeScaleAtGameStateUpdate(c.game_state, bus));
        EXPECT_EQ(policy.LastError(), c.message);
        EXPECT_EQ(policy.Stats().read_failures, c.write_failure ? 0u : 1u);
        EXPECT_EQ(policy.Stats().write_failures, c.write_failure ? 1u : 0u);
        EXPECT_EQ(bus.Bytes(), bytes);
        // Still 0 even when only the final write failed. Advancing before that write would count a
        // step the game never got at the right rate.
        EXPECT_EQ(policy.GameplayClock().Context().simulation_tick, 0u);
        // The next successful call clears the error.
        bus.Poke32(kTimingStatePointer, kTimingState);
        // The same bus serves the retry: a refusal hits a single access, and the pointer has been
        // put back for the null row.
        EXPECT_TRUE(policy.ApplyNativeTimeScaleAtGameStateUpdate(kGameState, bus));
        EXPECT_EQ(policy.LastError(), "");
    }
}

// The limit is the contract's integer update rate, 2 or 1 VBlanks. The maximum is brought to the
// limit and the interval is only ever lowered to it: at 30 Hz an interval of 3 becomes 2, but 1
// stays 1.
TEST(NativeFrameRatePolicy, IntervalsAreHeldAtTheContractRate) {
    struct Case {
        GameplayTimingMode mode;
        std::uint32_t maximum_before;
        std::uint32_t interval_before;
        std::uint32_t maximum_after;
        std::uint32_t interval_after;
        // Counts only fields whose value changed. 2/2 at 60 Hz changes both and costs two writes;
        // 4/2 at 30 Hz changes the maximum alone and costs one.
        std::uint64_t writes;
    };
    // The 0xFFFFFFFF row requires an unsigned comparison. Read as signed it would be -1, lie below
    // the limit and be left in place.
    const Case cases[] = {
        {GameplayTimingMode::Native30Interpolated, 2, 3, 2, 2, 1},
        {GameplayTimingMode::Native30Interpolated, 2, 1, 2, 1, 0},
        {GameplayTimingMode::Native30Interpolated, 4, 2, 2, 2, 1},
        {GameplayTimingMode::Enhanced60, 2, 2, 1, 1, 2},
        {GameplayTimingMode::Enhanced60, 1, 0xFFFFFFFF, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.maximum_before) + "/" + std::to_string(c.interval_before));
        NativeFrameRatePolicy policy = PolicyFor(c.mode);
        FakeMemoryBus bus = GameAt30Hz();
        bus.Poke32(kMaximumInterval, c.maximum_before);
        bus.Poke32(kInterval, c.interval_before);
        ASSERT_TRUE(policy.ApplyFramePacingInterval(kPacingState, bus)) << policy.LastError();
        EXPECT_EQ(bus.Peek32(kMaximumInterval), c.maximum_after);
        EXPECT_EQ(bus.Peek32(kInterval), c.interval_after);
        EXPECT_EQ(policy.Stats().frame_pacing_writes, c.writes);
        // The statistics keep the values as read, before clamping.
        EXPECT_EQ(policy.Stats().last_observed_maximum_interval, c.maximum_before);
        EXPECT_EQ(policy.Stats().last_observed_interval, c.interval_before);
        EXPECT_EQ(policy.Stats().last_observed_vsync_counter, 1000u);
        EXPECT_TRUE(policy.Stats().frame_pacing_observed);
    }
}

// All the reads come before the first write, so a refused read leaves both intervals as they were.
// The maximum is written before the interval and is not rolled back, so a refused second write
// leaves the maximum at 1 and the interval at 2.
TEST(NativeFrameRatePolicy, IntervalFailuresStopAtTheFailingStep) {
    struct Case {
        const char* name;
        std::uint64_t refused_read;
        std::uint64_t refused_write;
        const char* message;
        // The maximum left in memory after the failure; it differs from the initial 2 only when
        // the first write went through.
        std::uint32_t maximum_after;
    };
    const Case cases[] = {
        {"maximum unreadable", 1, 0, "could not read the native frame-pacing state", 2},
        {"VBlank unreadable", 4, 0, "could not read the native frame-pacing state", 2},
        {"maximum unwritable", 0, 1, "could not write the native maximum frame interval", 2},
        {"interval unwritable", 0, 2, "could not clamp the native frame interval", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeFrameRatePolicy policy = PolicyFor(GameplayTimingMode::Enhanced60);
        FakeMemoryBus bus = GameAt30Hz();
        if (c.refused_read != 0) {
            bus.RefuseRead(c.refused_read);
        }
        if (c.refused_write != 0) {
            bus.RefuseWrite(c.refused_write);
        }
        EXPECT_FALSE(policy.ApplyFramePacingInterval(kPacingState, bus));
        EXPECT_EQ(policy.LastError(), c.message);
        // Exactly one failure of either kind, so a failing step is neither counted twice nor
        // followed by another attempt.
        EXPECT_EQ(policy.Stats().read_failures + policy.Stats().write_failures, 1u);
        EXPECT_EQ(bus.Peek32(kMaximumInterval), c.maximum_after);
        // Unchanged in every row, because the interval is the last thing written.
        EXPECT_EQ(bus.Peek32(kInterval), 2u);
    }
    NativeFrameRatePolicy policy = PolicyFor(GameplayTimingMode::Enhanced60);
    FakeMemoryBus bus = GameAt30Hz();
    // A null pacing state is refused before any memory access, as the read count of 0 below shows,
    // yet each of the two calls counts as a read failure.
    EXPECT_FALSE(policy.ApplyFramePacingInterval(0, bus));
    EXPECT_EQ(policy.LastError(), "native frame pacing received a null state pointer");
    EXPECT_FALSE(policy.ApplyFramePacingDeadline(0, bus));
    EXPECT_EQ(policy.Stats().read_failures, 2u);
    EXPECT_EQ(bus.Reads(), 0u);
}

// The deadline is (VBlank + update rate - 1) mod (2^31 - 1). At 30 Hz, 1000 gives 1001; at 60 Hz
// it gives 1000. 2147483647 at 60 Hz and 2147483646 at 30 Hz both land on the modulus and give 0.
TEST(NativeFrameRatePolicy, TheDeadlineIsTheLastVBlankOfAFrameModuloTwoToTheThirtyFirstMinusOne) {
    struct Case {
        GameplayTimingMode mode;
        std::uint32_t vblank;
        std::uint32_t deadline;
    };
    // In the last row the sum 0xFFFFFFFF + 1 needs more than 32 bits. Wrapped to 32 bits it would
    // be 0 and give a deadline of 0 instead of 2.
    const Case cases[] = {
        {GameplayTimingMode::Enhanced60, 1000, 1000},
        {GameplayTimingMode::Native30Interpolated, 1000, 1001},
        {GameplayTimingMode::Enhanced60, 2147483647, 0},
        {GameplayTimingMode::Native30Interpolated, 2147483646, 0},
        {GameplayTimingMode::Native30Interpolated, 0xFFFFFFFF, 2},  // 2^32 mod (2^31 - 1)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vblank);
        NativeFrameRatePolicy policy = PolicyFor(c.mode);
        FakeMemoryBus bus = GameAt30Hz();
        bus.Poke32(kVBlankCounter, c.vblank);
        // 77 is none of the expected deadlines, so every row needs exactly one write.
        bus.Poke32(kDeadline, 77);
        policy.BeginFramePacing(kPacingState);
        ASSERT_TRUE(policy.ApplyFramePacingDeadline(kPacingState, bus)) << policy.LastError();
        EXPECT_EQ(bus.Peek32(kDeadline), c.deadline);
        EXPECT_EQ(policy.Stats().frame_pacing_deadline_writes, 1u);
        // A successful decision clears the pending flag that BeginFramePacing set for this frame.
        EXPECT_FALSE(policy.CaptureTemporalState().frame_pacing_decision_pending);
    }
}

// Once a frame's deadline is decided, later calls in that frame observe but do not write.
// Otherwise a VBlank arriving in mid-frame would push the deadline back.
TEST(NativeFrameRatePolicy, TheDeadlineIsDecidedOncePerFrame) {
    NativeFrameRatePolicy policy = PolicyFor(GameplayTimingMode::Enhanced60);
    FakeMemoryBus bus = GameAt30Hz();
    policy.BeginFramePacing(kPacingState);
    ASSERT_TRUE(policy.ApplyFramePacingDeadline(kPacingState, bus));
    EXPECT_EQ(bus.Peek32(kDeadline), 1000u);
    // The counter moves on without a new BeginFramePacing. Deciding again would give 1005 instead
    // of the 1000 already stored.
    bus.Poke32(kVBlankCounter, 1005);
    const std::uint64_t writes = bus.Writes();
    EXPECT_TRUE(policy.ApplyFramePacingDeadline(kPacingState, bus));
    EXPECT_EQ(bus.Writes(), writes);
    EXPECT_EQ(policy.Stats().last_observed_vsync_counter, 1005u);
    // Counts successful calls, including the one that left the deadline alone.
    EXPECT_EQ(policy.Stats().frame_pacing_decisions_observed, 2u);
    // A new frame decides again; a deadline that is already right is not rewritten.
    policy.BeginFramePacing(kPacingState);
    // Already the right value for the new frame, 1005 + 1 - 1, so the decision is made without a
    // write and the write statistic stays at 1.
    bus.Poke32(kDeadline, 1005);
    EXPECT_TRUE(policy.ApplyFramePacingDeadline(kPacingState, bus));
    EXPECT_EQ(bus.Writes(), writes);
    EXPECT_EQ(policy.Stats().frame_pacing_deadline_writes, 1u);
}

TEST(NativeFrameRatePolicy, AFramePacingStateThatChangesWithinAFrameIsRefused) {
    NativeFrameRatePolicy policy = PolicyFor(GameplayTimingMode::Enhanced60);
    FakeMemoryBus bus = GameAt30Hz();
    // The frame begins with one state address and the deadline is then requested for another.
    // Nothing is written, and the frame's decision stays open.
    policy.BeginFramePacing(kPacingState + 0x1000);
    EXPECT_FALSE(policy.ApplyFramePacingDeadline(kPacingState, bus));
    EXPECT_EQ(policy.LastError(), "native frame-pacing state changed within a frame");
    EXPECT_EQ(policy.Stats().read_failures, 1u);
    EXPECT_EQ(bus.Peek32(kDeadline), 1001u);
    EXPECT_TRUE(policy.CaptureTemporalState().frame_pacing_decision_pending);
}

// No frame is begun here: a new policy starts with a decision pending and no address, and it
// accepts the first pacing state it is given.
TEST(NativeFrameRatePolicy, ARefusedDeadlineWriteLeavesMemoryAndTheDecisionPending) {
    NativeFrameRatePolicy policy = PolicyFor(GameplayTimingMode::Enhanced60);
    FakeMemoryBus bus = GameAt30Hz();
    bus.RefuseWrite(1);
    const auto bytes = bus.Bytes();
    EXPECT_FALSE(policy.ApplyFramePacingDeadline(kPacingState, bus));
    EXPECT_EQ(policy.LastError(), "could not write the native frame-pacing deadline");
    EXPECT_EQ(policy.Stats().write_failures, 1u);
    EXPECT_EQ(bus.Bytes(), bytes);
    // The flag must survive the failure. If it were cleared, the retry below would count as
    // already decided and leave the old deadline of 1001 in place.
    EXPECT_TRUE(policy.CaptureTemporalState().frame_pacing_decision_pending);
    EXPECT_TRUE(policy.ApplyFramePacingDeadline(kPacingState, bus));
    EXPECT_EQ(bus.Peek32(kDeadline), 1000u);

    FakeMemoryBus unreadable = GameAt30Hz();
    unreadable.RefuseRead(2);
    // The retry above settled this frame's decision, but the call still reads memory, so a refused
    // read is still an error.
    EXPECT_FALSE(policy.ApplyFramePacingDeadline(kPacingState, unreadable));
    EXPECT_EQ(policy.LastError(), "could not read the native frame-pacing deadline");
}

// Restoring compares simulation rates, not modes: a state saved without interpolation fits an
// interpolated policy, since both run at 30 Hz.
TEST(NativeFrameRatePolicy, RestoringTheClockRequiresTheSameSimulationRate) {
    NativeFrameRatePolicy policy = PolicyFor(GameplayTimingMode::Native30Interpolated);
    // The clock values are tick, previous frame and current frame. This 0.5 step would be valid at
    // 60 Hz, so only the differing rate can cause the refusal.
    EXPECT_FALSE(policy.RestoreGameplayClock(GameplayTimingMode::Enhanced60, {4, 1.5, 2.0}));
    EXPECT_EQ(policy.LastError(), "savestate and runtime simulation rates differ");
    // The rates agree, but 1.0 to 3.0 is two logical frames and one 30 Hz step covers one. The
    // next attempt, 2.0 to 3.0, is a single step and passes.
    EXPECT_FALSE(policy.RestoreGameplayClock(GameplayTimingMode::Native30NoInterpolation, {4, 1.0, 3.0}));
    EXPECT_EQ(policy.LastError(), "native gameplay clock state is invalid");
    EXPECT_TRUE(policy.RestoreGameplayClock(GameplayTimingMode::Native30NoInterpolation, {4, 2.0, 3.0}));
    EXPECT_EQ(policy.LastError(), "");
    EXPECT_EQ(policy.GameplayClock().Context().simulation_tick, 4u);
    // An unknown mode has no contract to compare with, so it throws instead of returning false.
    EXPECT_THROW(policy.RestoreGameplayClock(static_cast<GameplayTimingMode>(3), {}), std::invalid_argument);
    policy.ResetGameplayClock();
    EXPECT_EQ(policy.GameplayClock().Context().simulation_tick, 0u);
}

// The state is the pacing address and the pending flag. Address 0 with nothing pending is refused
// because a decision is only ever made for a non-null pacing state; address 0 with a decision
// pending is the starting state.
TEST(NativeFrameRatePolicy, TemporalStateRoundTripsAndRefusesTheUnreachablePair) {
    NativeFrameRatePolicy policy = PolicyFor(GameplayTimingMode::Enhanced60);
    EXPECT_EQ(policy.CaptureTemporalState().frame_pacing_state_address, 0u);
    EXPECT_TRUE(policy.CaptureTemporalState().frame_pacing_decision_pending);
    // Preset so that the empty string after success proves the output was cleared.
    std::string error = "stale";
    EXPECT_TRUE(policy.RestoreTemporalState({kPacingState, false}, &error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(policy.CaptureTemporalState().frame_pacing_state_address, kPacingState);
    EXPECT_FALSE(policy.RestoreTemporalState({0, false}, &error));
    EXPECT_EQ(error, "native frame-rate policy temporal state is invalid");
    // The refused pair must leave the previously restored address in place.
    EXPECT_EQ(policy.CaptureTemporalState().frame_pacing_state_address, kPacingState);
    EXPECT_TRUE(policy.RestoreTemporalState({0, true}, nullptr));
    // Moves both values away from their starting ones, so the reset has something to undo.
    policy.RestoreTemporalState({kPacingState, false}, nullptr);
    policy.ResetTemporalState();
    EXPECT_EQ(policy.CaptureTemporalState().frame_pacing_state_address, 0u);
    EXPECT_TRUE(policy.CaptureTemporalState().frame_pacing_decision_pending);
}

TEST(NativeFrameRatePolicy, AContractWithoutAnExactIntegerRateIsRefused) {
    // Resolving a named mode gives an exact rate, so a contract without one has to be made by
    // editing a valid one. The constructor must throw, so that no policy can exist that would
    // write a rate of 0 to the game.
    auto contract = ResolveNativeFrameRateContract(GameplayTimingMode::Enhanced60, 0);
    contract.a32_update_rate_exact = false;
    contract.a32_update_rate = 0;
    try {
        NativeFrameRatePolicy policy(contract);
        ADD_FAILURE() << "an inexact contract was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(
            error.what(),
            "requested simulation rate cannot be represented exactly by the native A32 integer update-rate ABI");
    }
}

}  // namespace
