#pragma once

// Keeps the player's per-frame timers right when the game logic is stepped at 60 Hz. At three ledge and
// wall tests it answers the game's frame-count threshold natively from scaled time; around the player's
// collision routine it compares the floor-type and ledge-contact timers the game advanced with what the
// native time model computes for the current step, and writes the native value back where the game's own
// per-step counting would be wrong. It never fails its caller: unreadable or unwritable guest bytes and
// unmatched hooks are counted, and a collision return from another simulation step changes nothing.

#include <cstdint>
#include <span>

#include "game/gameplay/TimeContext.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/MemoryBus.h"

namespace WexorNativeGame {

struct NativeA32PlayerTemporalBridgeStats {
    std::uint64_t collision_entries = 0;
    std::uint64_t collision_returns = 0;
    std::uint64_t logical_frame_returns = 0;
    std::uint64_t intermediate_returns = 0;
    std::uint64_t reconciliations = 0;
    std::uint64_t immediate_floor_type_changes = 0;
    std::uint64_t native_mutation_mismatches = 0;
    std::uint64_t ledge_increment_paths = 0;
    std::uint64_t ledge_wire_overflow_reconciliations = 0;
    std::uint64_t immediate_ledge_type_changes = 0;
    std::uint64_t ledge_timer_resets = 0;
    std::uint64_t ledge_mutation_mismatches = 0;
    std::uint64_t dynamic_wall_gate_evaluations = 0;
    std::uint64_t high_ledge_gate_evaluations = 0;
    std::uint64_t low_ledge_gate_evaluations = 0;
    std::uint64_t ledge_gates_reached = 0;
    std::uint64_t unmatched_returns = 0;
    std::uint64_t unmatched_ledge_increment_paths = 0;
    std::uint64_t abandoned_collisions = 0;
    std::uint64_t stale_collision_returns = 0;
    std::uint64_t read_failures = 0;
    std::uint64_t write_failures = 0;
};

// The seven guest block entries the bridge handles, ascending.
std::span<const std::uint32_t> NativeA32PlayerTemporalHookPcs();

class NativeA32PlayerTemporalBridge {
public:
    // The one entry point for every block entry; PCs the bridge does not handle are ignored.
    void ObserveBlockEntry(std::uint32_t pc, wexor::recomp::a32::GuestState& state, wexor::recomp::a32::MemoryBus& bus,
                           const wexor::gameplay::TimeContext& context);

    // Decides the ledge or wall test at a gate PC and rewrites the registers carrying its outcome.
    void ApplyLedgeGate(std::uint32_t pc, wexor::recomp::a32::GuestState& state,
                        const wexor::gameplay::TimeContext& context);
    // The player's address arrives in R1; the player's four timer bytes are remembered.
    void BeginCollision(const wexor::recomp::a32::GuestState& state, wexor::recomp::a32::MemoryBus& bus,
                        const wexor::gameplay::TimeContext& context);
    void FinishCollision(wexor::recomp::a32::MemoryBus& bus, const wexor::gameplay::TimeContext& context);
    void ObserveLedgeIncrementPath();

    // Zeroes the statistics and closes an open collision.
    void Reset();
    NativeA32PlayerTemporalBridgeStats Stats() const { return stats_; }

private:
    // The player's timer bytes as the collision routine found them.
    struct TimerBytes {
        std::uint8_t floor_type_timer = 0;
        std::uint8_t floor_type = 0;
        std::uint8_t ledge_contact_type = 0;
        std::uint8_t ledge_contact_timer = 0;
    };
    struct OpenCollision {
        std::uint32_t player_address = 0;
        std::uint64_t simulation_tick = 0;
        TimerBytes before;
        bool ledge_increment_seen = false;
    };

    bool ReadTimerBytes(wexor::recomp::a32::MemoryBus& bus, std::uint32_t player, TimerBytes* bytes);
    void ReconcileFloorTypeTimer(wexor::recomp::a32::MemoryBus& bus, const TimerBytes& after,
                                 const wexor::gameplay::TimeContext& context);
    void ReconcileLedgeContactTimer(wexor::recomp::a32::MemoryBus& bus, const TimerBytes& after,
                                    const wexor::gameplay::TimeContext& context);

    NativeA32PlayerTemporalBridgeStats stats_;
    OpenCollision collision_;
    bool open_ = false;
};

}  // namespace WexorNativeGame
