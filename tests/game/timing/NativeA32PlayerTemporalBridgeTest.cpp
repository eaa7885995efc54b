// The player temporal bridge: hook sites, gates in native time units and the two timers.

#include "game/timing/NativeA32PlayerTemporalBridge.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/support/FakeMemoryBus.h"

namespace {

using wexor::gameplay::TimeContext;
using wexor::recomp::a32::GuestState;
using wexor::test::FakeMemoryBus;
using WexorNativeGame::NativeA32PlayerTemporalBridge;

// Guest code addresses of the hook sites, in ascending order, which the hook list test relies on.
// The PC passed to ObserveBlockEntry selects what the bridge does: decide a gate, open a
// collision, mark the increment path or close the collision.
constexpr std::uint32_t kDynamicWallGate = 0x23C8A4;
constexpr std::uint32_t kHighLedgeGate = 0x23C8F0;
constexpr std::uint32_t kLowLedgeGate = 0x23CAB0;
constexpr std::uint32_t kCollisionReturn = 0x251708;
constexpr std::uint32_t kOtherCollisionReturn = 0x251DDC;
constexpr std::uint32_t kCollisionEntry = 0x32EEB4;
constexpr std::uint32_t kLedgeIncrementPath = 0x32F75C;

// The player's guest address, handed over in R1 at collision entry. The timers are single bytes at
// offsets from it, so the floor timer lies at 0x08000000 + 0x2489 = 0x08002489.
constexpr std::uint32_t kPlayer = 0x08000000;
constexpr std::uint32_t kFloorTypeTimer = kPlayer + 0x2489;
constexpr std::uint32_t kFloorType = kPlayer + 0x248B;
constexpr std::uint32_t kLedgeContactType = kPlayer + 0x2278;
constexpr std::uint32_t kLedgeContactTimer = kPlayer + 0x2279;

// A step of the 60 Hz clock: odd ticks end half-way through a logical frame, even ones cross into the next.
TimeContext Step60(std::uint64_t tick) {
    // The tick must be at least 1, because tick - 1 is unsigned. Tick 1 runs from frame 0.0 to 0.5
    // with index 0 and no crossing; tick 2 runs from 0.5 to 1.0 with index 1 and a crossing.
    TimeContext context;
    context.simulation_tick = tick;
    context.step_seconds = 1.0 / 60.0;
    context.native_update_rate = 1.0f;
    context.previous_logical_frame = (tick - 1) * 0.5;
    context.current_logical_frame = tick * 0.5;
    context.logical_frame_index = tick / 2;
    context.crossed_logical_frame = tick % 2 == 0;
    return context;
}

// The test rows fill this by position, so the field order matters: {5, 3, 2, 255} is floor timer
// 5, floor type 3, contact type 2 and contact timer 255.
struct TimerBytes {
    std::uint8_t floor_type_timer;
    std::uint8_t floor_type;
    std::uint8_t ledge_contact_type;
    std::uint8_t ledge_contact_timer;
};

// Plays the part of the game's own stores. Pokes are not counted as bus writes, so bus.Writes()
// shows what the bridge wrote.
void PokeTimers(FakeMemoryBus& bus, const TimerBytes& bytes) {
    bus.Poke8(kFloorTypeTimer, bytes.floor_type_timer);
    bus.Poke8(kFloorType, bytes.floor_type);
    bus.Poke8(kLedgeContactType, bytes.ledge_contact_type);
    bus.Poke8(kLedgeContactTimer, bytes.ledge_contact_timer);
}

// One pass of the player's collision routine: entered with the bytes before, the game leaves the bytes
// after, optionally through the ledge-contact increment path, and returns in the same step.
void RunCollision(NativeA32PlayerTemporalBridge& bridge, FakeMemoryBus& bus, const TimeContext& context,
                  const TimerBytes& before, const TimerBytes& after, bool ledge_increment) {
    GuestState state{};
    state.r[1] = kPlayer;
    PokeTimers(bus, before);
    // The bytes before must be in memory by now: the bridge reads them here and judges the bytes
    // at the return against them.
    bridge.ObserveBlockEntry(kCollisionEntry, state, bus, context);
    if (ledge_increment) {
        bridge.ObserveBlockEntry(kLedgeIncrementPath, state, bus, context);
    }
    PokeTimers(bus, after);
    // Passes the same context as the entry. With another step's tick the return would count as
    // stale and the timers would be left alone.
    bridge.ObserveBlockEntry(kCollisionReturn, state, bus, context);
}

TEST(NativeA32PlayerTemporalBridge, HookPcsAreTheSevenSitesAscending) {
    const auto pcs = WexorNativeGame::NativeA32PlayerTemporalHookPcs();
    // Compares the order as well as the content, so a site that is added, dropped or moved fails
    // here.
    EXPECT_EQ(std::vector<std::uint32_t>(pcs.begin(), pcs.end()),
              (std::vector<std::uint32_t>{kDynamicWallGate, kHighLedgeGate, kLowLedgeGate, kCollisionReturn,
                                          kOtherCollisionReturn, kCollisionEntry, kLedgeIncrementPath}));
}

TEST(NativeA32PlayerTemporalBridge, GatesDecideFromTheCounterInNativeTimeUnits) {
    struct Case {
        std::uint32_t pc;
        std::uint32_t counter_register;
        std::uint32_t counter;
        float rate;
        bool reached;
        std::uint32_t r0, r1, r2;  // after the gate
    };
    // The rows fit low byte of the counter * rate / 2, cut to a whole number: 25 * 1 / 2 gives 12
    // and 26 * 1 / 2 gives 13. The wall gate returns that number in R1 and is reached at 13. The
    // high gate is reached at 9 (18 / 2) and returns a flag in R2; the low gate is reached at 4 (8
    // / 2 or 4 * 2 / 2) and returns its flag in R1.
    const Case cases[] = {
        {kDynamicWallGate, 1, 26, 1.0f, true, 0xAA, 13, 0xCC},
        {kDynamicWallGate, 1, 25, 1.0f, false, 0xAA, 12, 0xCC},
        {kDynamicWallGate, 1, 0x10D, 2.0f, true, 0xAA, 13, 0xCC},  // only the low byte counts: 13 steps of 2
        {kHighLedgeGate, 2, 18, 1.0f, true, 0xAA, 0, 1},
        {kHighLedgeGate, 2, 17, 1.0f, false, 0xAA, 0, 0},
        {kLowLedgeGate, 1, 8, 1.0f, true, 0, 1, 0xCC},
        {kLowLedgeGate, 1, 4, 2.0f, true, 0, 1, 0xCC},
        {kLowLedgeGate, 1, 7, 1.0f, false, 0, 0, 0xCC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pc) + " counter " + std::to_string(c.counter));
        NativeA32PlayerTemporalBridge bridge;
        FakeMemoryBus bus;
        GuestState state{};
        // Markers that show which registers a gate leaves alone: R0 and R2 for the wall gate, R0
        // for the high one, R2 for the low one. The counter replaces one of them, so it has to be
        // set after them.
        state.r[0] = 0xAA;
        state.r[1] = 0xBB;
        state.r[2] = 0xCC;
        state.r[c.counter_register] = c.counter;
        TimeContext context = Step60(1);
        context.native_update_rate = c.rate;
        bridge.ObserveBlockEntry(c.pc, state, bus, context);
        EXPECT_EQ(state.r[0], c.r0);
        EXPECT_EQ(state.r[1], c.r1);
        EXPECT_EQ(state.r[2], c.r2);
        const auto stats = bridge.Stats();
        EXPECT_EQ(stats.ledge_gates_reached, c.reached ? 1u : 0u);
        EXPECT_EQ(
            stats.dynamic_wall_gate_evaluations + stats.high_ledge_gate_evaluations + stats.low_ledge_gate_evaluations,
            1u);
        // The gates work on registers alone and must not touch guest memory.
        EXPECT_EQ(bus.Reads() + bus.Writes(), 0u);
    }
}

TEST(NativeA32PlayerTemporalBridge, FloorTypeTimerFollowsLogicalFramesNotSteps) {
    struct Case {
        const char* name;
        std::uint64_t tick;
        TimerBytes before;
        TimerBytes after;    // as the game left them
        std::uint8_t timer;  // in memory afterwards
        std::uint64_t reconciliations;
        std::uint64_t mismatches;
        std::uint64_t floor_changes;
    };
    // The game adds 1 on every pass, but the timer may only advance on a crossing step. On tick 1
    // a change from 5 to 6 is therefore set back to 5, while on tick 2 the 6 stands. Only a plain
    // increment on the same floor is taken back; 255 to 0 counts as one. A change the bridge
    // cannot explain, such as 5 to 40, stays in memory and counts as a mismatch.
    const Case cases[] = {
        {"half-way step counted by the game", 1, {5, 3, 0, 0}, {6, 3, 0, 0}, 5, 1, 0, 0},
        {"crossing step", 2, {5, 3, 0, 0}, {6, 3, 0, 0}, 6, 0, 0, 0},
        {"byte wrap on a crossing step", 2, {255, 3, 0, 0}, {0, 3, 0, 0}, 0, 0, 0, 0},
        {"new floor, game restarted the timer", 1, {5, 3, 0, 0}, {0, 4, 0, 0}, 0, 0, 0, 1},
        {"new floor, timer not restarted", 1, {5, 3, 0, 0}, {6, 4, 0, 0}, 6, 0, 1, 1},
        {"timer set by other code", 1, {5, 3, 0, 0}, {40, 3, 0, 0}, 40, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeA32PlayerTemporalBridge bridge;
        FakeMemoryBus bus;
        RunCollision(bridge, bus, Step60(c.tick), c.before, c.after, false);
        EXPECT_EQ(bus.Peek8(kFloorTypeTimer), c.timer);
        const auto stats = bridge.Stats();
        EXPECT_EQ(stats.reconciliations, c.reconciliations);
        EXPECT_EQ(stats.native_mutation_mismatches, c.mismatches);
        EXPECT_EQ(stats.immediate_floor_type_changes, c.floor_changes);
        // One write for each timer set back, and none when the game's value stands.
        EXPECT_EQ(bus.Writes(), c.reconciliations);
        EXPECT_EQ(stats.logical_frame_returns, c.tick % 2 == 0 ? 1u : 0u);
        EXPECT_EQ(stats.intermediate_returns, c.tick % 2 == 0 ? 0u : 1u);
    }
}

TEST(NativeA32PlayerTemporalBridge, LedgeContactTimerIsKeptFromWrappingAndResetsAreClassified) {
    struct Case {
        const char* name;
        TimerBytes before;
        TimerBytes after;
        bool increment_path;
        std::uint8_t timer;  // in memory afterwards
        std::uint64_t overflow_reconciliations;
        std::uint64_t resets;
        std::uint64_t mismatches;
        std::uint64_t type_changes;
    };
    // The contact timer is a byte that must stop at 255, so a wrap to 0 on the increment path is
    // put back to 255. A 1 on that path is a restart followed by the increment, and a 0 off the
    // path is a plain clear. When the contact type changes, a 0 is expected off the path but is a
    // mismatch on it, where the increment should have left its mark.
    const Case cases[] = {
        {"ordinary increment", {0, 0, 2, 3}, {1, 0, 2, 4}, true, 4, 0, 0, 0, 0},
        {"increment that would wrap", {0, 0, 2, 255}, {1, 0, 2, 0}, true, 255, 1, 0, 0, 0},
        {"restart through the increment path", {0, 0, 2, 9}, {1, 0, 2, 1}, true, 1, 0, 1, 0, 0},
        {"unexplained change on the path", {0, 0, 2, 9}, {1, 0, 2, 30}, true, 30, 0, 0, 1, 0},
        {"cleared without the path", {0, 0, 2, 9}, {1, 0, 2, 0}, false, 0, 0, 1, 0, 0},
        {"unchanged without the path", {0, 0, 2, 9}, {1, 0, 2, 9}, false, 9, 0, 0, 0, 0},
        {"changed without the path", {0, 0, 2, 9}, {1, 0, 2, 10}, false, 10, 0, 0, 1, 0},
        {"new ledge kind, timer cleared", {0, 0, 2, 9}, {1, 0, 5, 0}, false, 0, 0, 0, 0, 1},
        {"new ledge kind on the path", {0, 0, 2, 9}, {1, 0, 5, 0}, true, 0, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeA32PlayerTemporalBridge bridge;
        FakeMemoryBus bus;
        // Tick 2 crosses a frame, and in each row the floor timer goes from 0 to 1, which is right
        // for such a step. The floor timer thus needs no correction here.
        RunCollision(bridge, bus, Step60(2), c.before, c.after, c.increment_path);
        EXPECT_EQ(bus.Peek8(kLedgeContactTimer), c.timer);
        const auto stats = bridge.Stats();
        EXPECT_EQ(stats.ledge_wire_overflow_reconciliations, c.overflow_reconciliations);
        EXPECT_EQ(stats.ledge_timer_resets, c.resets);
        EXPECT_EQ(stats.ledge_mutation_mismatches, c.mismatches);
        EXPECT_EQ(stats.immediate_ledge_type_changes, c.type_changes);
        EXPECT_EQ(stats.ledge_increment_paths, c.increment_path ? 1u : 0u);
    }
}

TEST(NativeA32PlayerTemporalBridge, AReturnFromAnotherStepChangesNothing) {
    NativeA32PlayerTemporalBridge bridge;
    FakeMemoryBus bus;
    GuestState state{};
    state.r[1] = kPlayer;
    // Both timers are set up to need a correction: the floor timer will count on the half-way tick
    // 5 and the contact timer will wrap from 255.
    PokeTimers(bus, {5, 3, 2, 255});
    bridge.ObserveBlockEntry(kCollisionEntry, state, bus, Step60(5));
    bridge.ObserveBlockEntry(kLedgeIncrementPath, state, bus, Step60(5));
    PokeTimers(bus, {6, 3, 2, 0});
    // The entry was on tick 5 and this return is on tick 6. Bytes from different steps cannot be
    // compared, so the game's 6 and 0 stay.
    bridge.ObserveBlockEntry(kOtherCollisionReturn, state, bus, Step60(6));
    EXPECT_EQ(bus.Writes(), 0u);
    EXPECT_EQ(bus.Peek8(kFloorTypeTimer), 6u);
    EXPECT_EQ(bridge.Stats().stale_collision_returns, 1u);
    EXPECT_EQ(bridge.Stats().collision_returns, 1u);
    // The collision is closed all the same.
    bridge.ObserveBlockEntry(kCollisionReturn, state, bus, Step60(6));
    EXPECT_EQ(bridge.Stats().unmatched_returns, 1u);
}

TEST(NativeA32PlayerTemporalBridge, UnmatchedHooksAndUnreadablePlayersAreCounted) {
    NativeA32PlayerTemporalBridge bridge;
    FakeMemoryBus bus;
    GuestState state{};
    // No collision is open yet, so this and the following return are only counted as unmatched.
    bridge.ObserveBlockEntry(kLedgeIncrementPath, state, bus, Step60(1));
    bridge.ObserveBlockEntry(kCollisionReturn, state, bus, Step60(1));
    bridge.ObserveBlockEntry(kCollisionEntry, state, bus, Step60(1));  // R1 is 0: no player
    state.r[1] = kPlayer;
    // The argument is the ordinal of the read on this bus, counted from 1. The entry with R1 at 0
    // fails without reading, so the third read falls in the next entry.
    bus.RefuseRead(3);
    bridge.ObserveBlockEntry(kCollisionEntry, state, bus, Step60(1));  // third byte unreadable
    // Opens a collision without abandoning one, since the failed entry before it left none open.
    bridge.ObserveBlockEntry(kCollisionEntry, state, bus, Step60(1));
    bridge.ObserveBlockEntry(kCollisionEntry, state, bus, Step60(1));  // the open one is abandoned
    bridge.ObserveBlockEntry(0x00100000, state, bus, Step60(1));       // not a bridge site
    auto stats = bridge.Stats();
    EXPECT_EQ(stats.unmatched_ledge_increment_paths, 1u);
    EXPECT_EQ(stats.unmatched_returns, 1u);
    EXPECT_EQ(stats.collision_entries, 4u);
    EXPECT_EQ(stats.read_failures, 2u);
    EXPECT_EQ(stats.abandoned_collisions, 1u);

    // A return whose bytes cannot be read writes nothing.
    bus.RefuseRead(bus.Reads() + 2);
    bridge.ObserveBlockEntry(kCollisionReturn, state, bus, Step60(1));
    EXPECT_EQ(bridge.Stats().read_failures, 3u);
    EXPECT_EQ(bus.Writes(), 0u);

    // Leaves a collision open on purpose, to show that Reset drops it along with the counters. The
    // return after it is unmatched, and the count is 1 rather than 2 because the earlier one was
    // cleared.
    bridge.ObserveBlockEntry(kCollisionEntry, state, bus, Step60(1));
    bridge.Reset();
    EXPECT_EQ(bridge.Stats().collision_entries, 0u);
    bridge.ObserveBlockEntry(kCollisionReturn, state, bus, Step60(1));
    EXPECT_EQ(bridge.Stats().unmatched_returns, 1u);
}

TEST(NativeA32PlayerTemporalBridge, ARefusedWriteIsCountedAndLeavesTheGamesValue) {
    NativeA32PlayerTemporalBridge bridge;
    FakeMemoryBus bus;
    // The same bytes on tick 1 would be set back to 5. With the first write refused, the 6 remains
    // and the attempt counts as a failure, not as a reconciliation.
    bus.RefuseWrite(1);
    RunCollision(bridge, bus, Step60(1), {5, 3, 0, 0}, {6, 3, 0, 0}, false);
    EXPECT_EQ(bus.Peek8(kFloorTypeTimer), 6u);
    EXPECT_EQ(bridge.Stats().write_failures, 1u);
    EXPECT_EQ(bridge.Stats().reconciliations, 0u);
}

}  // namespace
