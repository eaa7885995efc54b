// The player temporal bridge: the ledge and wall gates answered from scaled time, and the floor-type and
// ledge-contact timers kept right around the collision routine.

#include "game/timing/NativeA32PlayerTemporalBridge.h"

#include <algorithm>
#include <array>

#include "game/gameplay/PlayerTimers.h"

namespace WexorNativeGame {

namespace {

using wexor::gameplay::PlayerLedgeGate;
using wexor::gameplay::TimeContext;
using Stats = NativeA32PlayerTemporalBridgeStats;

// The player's timer bytes, relative to the player actor's guest address.
constexpr std::uint32_t kFloorTypeTimerOffset = 0x2489;
// The floor type sits in byte 3 and its timer in byte 1 of the guest word at 0x2488, which the
// player timing probe reads whole.
constexpr std::uint32_t kFloorTypeOffset = 0x248B;
constexpr std::uint32_t kLedgeContactTypeOffset = 0x2278;
constexpr std::uint32_t kLedgeContactTimerOffset = 0x2279;
// The collision routine receives the player's address in R1.
constexpr std::uint32_t kCollisionPlayerRegister = 1;

// Marks a rule that clears no extra register; it is no valid index into the register array, so it
// must be tested for before use.
constexpr int kNoRegister = -1;

// A gate test: the game's frame counter arrives in the low byte of one register, and the outcome leaves in
// another, with one more register cleared at some sites.
struct GateRule {
    // Selects the threshold that PlayerLedgeGateReached applies.
    PlayerLedgeGate gate;
    // A pointer to member, so that one function can count each gate in its own statistic.
    std::uint64_t Stats::*evaluations;
    // This may be the same register as outcome_register, so the counter has to be read before any
    // outcome is written.
    int counter_register;
    int cleared_register;
    int outcome_register;
    std::uint32_t reached_value;
    std::uint32_t missed_value;
};

// R1 brings the counter in and carries 13 or 12 out; no other register changes.
constexpr GateRule kDynamicWallGate{
    PlayerLedgeGate::DynamicWall, &Stats::dynamic_wall_gate_evaluations, 1, kNoRegister, 1, 13, 12};
// The counter arrives in R2, R1 becomes 0, and R2 leaves as 1 when the threshold is reached,
// otherwise 0.
constexpr GateRule kHighLedgeGate{PlayerLedgeGate::HighLedge, &Stats::high_ledge_gate_evaluations, 2, 1, 2, 1, 0};
constexpr GateRule kLowLedgeGate{PlayerLedgeGate::LowLedge, &Stats::low_ledge_gate_evaluations, 1, 0, 1, 1, 0};

enum class HookRole : std::uint8_t { LedgeGate, CollisionReturn, CollisionEntry, LedgeIncrementPath };

// The gate pointer is set for the LedgeGate role alone; ApplyLedgeGate takes a null gate as a sign
// that the PC is not its business.
struct HookSite {
    std::uint32_t pc;
    HookRole role;
    const GateRule* gate;
};

// Ascending by PC.
constexpr std::array<HookSite, 7> kHookSites{{
    {0x23C8A4, HookRole::LedgeGate, &kDynamicWallGate},
    {0x23C8F0, HookRole::LedgeGate, &kHighLedgeGate},
    {0x23CAB0, HookRole::LedgeGate, &kLowLedgeGate},
    {0x251708, HookRole::CollisionReturn, nullptr},
    {0x251DDC, HookRole::CollisionReturn, nullptr},
    {0x32EEB4, HookRole::CollisionEntry, nullptr},
    {0x32F75C, HookRole::LedgeIncrementPath, nullptr},
}};

// Built from kHookSites at compile time, so the PCs given to callers cannot differ from the ones
// dispatched here.
constexpr std::array<std::uint32_t, kHookSites.size()> kHookPcs = [] {
    std::array<std::uint32_t, kHookSites.size()> pcs{};
    for (std::size_t i = 0; i < kHookSites.size(); ++i) {
        pcs[i] = kHookSites[i].pc;
    }
    return pcs;
}();
// FindHookSite searches by halving, so a site inserted out of order could be missed at run time;
// this turns that into a build error.
static_assert(std::is_sorted(kHookPcs.begin(), kHookPcs.end()));

// Finds the first site whose PC is not below the one asked for, then insists on equality. For
// example 0x23C900 lands on 0x23CAB0 and gives null, and a PC above the last site gives end(),
// which is tested before it is dereferenced.
const HookSite* FindHookSite(std::uint32_t pc) {
    const auto* found = std::lower_bound(kHookSites.begin(), kHookSites.end(), pc,
                                         [](const HookSite& site, std::uint32_t value) { return site.pc < value; });
    return found != kHookSites.end() && found->pc == pc ? found : nullptr;
}

}  // namespace

// The span views a constant with static storage, so it stays valid for the whole run.
std::span<const std::uint32_t> NativeA32PlayerTemporalHookPcs() {
    return kHookPcs;
}

// A tracked collision goes through three roles: CollisionEntry opens the record,
// LedgeIncrementPath may mark it, and either CollisionReturn site closes it and corrects the
// timers. The gates are independent of that record and can come at any point.
void NativeA32PlayerTemporalBridge::ObserveBlockEntry(std::uint32_t pc, wexor::recomp::a32::GuestState& state,
                                                      wexor::recomp::a32::MemoryBus& bus, const TimeContext& context) {
    const HookSite* site = FindHookSite(pc);
    if (site == nullptr) {
        return;
    }
    switch (site->role) {
        case HookRole::LedgeGate:
            ApplyLedgeGate(pc, state, context);
            break;
        case HookRole::CollisionReturn:
            FinishCollision(bus, context);
            break;
        case HookRole::CollisionEntry:
            BeginCollision(state, bus, context);
            break;
        case HookRole::LedgeIncrementPath:
            ObserveLedgeIncrementPath();
            break;
    }
}

// Looks the site up again instead of taking it from ObserveBlockEntry, because it is public:
// called with an unhandled or non-gate PC it changes neither registers nor statistics.
void NativeA32PlayerTemporalBridge::ApplyLedgeGate(std::uint32_t pc, wexor::recomp::a32::GuestState& state,
                                                   const TimeContext& context) {
    const HookSite* site = FindHookSite(pc);
    if (site == nullptr || site->gate == nullptr) {
        return;
    }
    const GateRule& rule = *site->gate;
    ++(stats_.*rule.evaluations);
    // Only the low byte counts, so a register holding 0x105 is a counter of 5. The read comes
    // before the writes below, since all three rules return their outcome in this same register.
    const auto counter = static_cast<std::uint8_t>(state.r[rule.counter_register]);
    // Converts steps to the time model's units: a counter of 10 at an update rate of 0.5 is tested
    // as 5.0.
    const double native_time = static_cast<double>(counter) * static_cast<double>(context.native_update_rate);
    const bool reached = wexor::gameplay::PlayerLedgeGateReached(native_time, rule.gate);
    if (rule.cleared_register != kNoRegister) {
        state.r[rule.cleared_register] = 0;
    }
    state.r[rule.outcome_register] = reached ? rule.reached_value : rule.missed_value;
    if (reached) {
        ++stats_.ledge_gates_reached;
    }
}

// Stops at the first failed read, which leaves the later bytes at their previous values, so a
// caller must discard the whole set on false.
bool NativeA32PlayerTemporalBridge::ReadTimerBytes(wexor::recomp::a32::MemoryBus& bus, std::uint32_t player,
                                                   TimerBytes* bytes) {
    return bus.Read8(player + kFloorTypeTimerOffset, &bytes->floor_type_timer) &&
           bus.Read8(player + kFloorTypeOffset, &bytes->floor_type) &&
           bus.Read8(player + kLedgeContactTypeOffset, &bytes->ledge_contact_type) &&
           bus.Read8(player + kLedgeContactTimerOffset, &bytes->ledge_contact_timer);
}

void NativeA32PlayerTemporalBridge::BeginCollision(const wexor::recomp::a32::GuestState& state,
                                                   wexor::recomp::a32::MemoryBus& bus, const TimeContext& context) {
    ++stats_.collision_entries;
    // Only one collision is tracked at a time. A new entry while one is open means its return was
    // not observed, so the old record is dropped and never matched with a later return.
    if (open_) {
        ++stats_.abandoned_collisions;
        open_ = false;
    }
    const std::uint32_t player = state.r[kCollisionPlayerRegister];
    TimerBytes before;
    // A null player is counted like an unreadable one. As open_ stays false, the increment path
    // and return that follow are counted as unmatched.
    if (player == 0 || !ReadTimerBytes(bus, player, &before)) {
        ++stats_.read_failures;
        return;
    }
    // The tick is kept so that FinishCollision can refuse to compare bytes taken in different
    // simulation steps.
    collision_ = OpenCollision{player, context.simulation_tick, before, false};
    open_ = true;
}

// Only leaves a mark; the ledge timer is judged at the return, when the game's final byte is
// known.
void NativeA32PlayerTemporalBridge::ObserveLedgeIncrementPath() {
    if (!open_) {
        ++stats_.unmatched_ledge_increment_paths;
        return;
    }
    collision_.ledge_increment_seen = true;
    ++stats_.ledge_increment_paths;
}

void NativeA32PlayerTemporalBridge::FinishCollision(wexor::recomp::a32::MemoryBus& bus, const TimeContext& context) {
    ++stats_.collision_returns;
    if (!open_) {
        ++stats_.unmatched_returns;
        return;
    }
    // Closed before the checks below, so that every early exit also ends the record and a second
    // return cannot use it again.
    open_ = false;
    if (collision_.simulation_tick != context.simulation_tick) {
        ++stats_.stale_collision_returns;
        return;
    }
    TimerBytes after;
    if (!ReadTimerBytes(bus, collision_.player_address, &after)) {
        ++stats_.read_failures;
        return;
    }
    // This choice affects the statistics only; both kinds of return go on to reconcile the timers.
    if (context.crossed_logical_frame) {
        ++stats_.logical_frame_returns;
    } else {
        ++stats_.intermediate_returns;
    }
    // Both calls work from the one sample read above. They write different guest bytes, so neither
    // disturbs what the other compares.
    ReconcileFloorTypeTimer(bus, after, context);
    ReconcileLedgeContactTimer(bus, after, context);
}

// Replays the step in the native model and overwrites the game's byte only where the two differ.
// With 5 before and an unchanged floor the game must have left 6; if the model still says 5, then
// 5 is written back.
void NativeA32PlayerTemporalBridge::ReconcileFloorTypeTimer(wexor::recomp::a32::MemoryBus& bus, const TimerBytes& after,
                                                            const TimeContext& context) {
    const TimerBytes& before = collision_.before;
    const bool floor_changed = after.floor_type != before.floor_type;
    if (floor_changed) {
        ++stats_.immediate_floor_type_changes;
    }
    // The game counts the timer up once per step, or restarts it on a new floor type; anything else is a
    // change the native model does not know, and is left alone.
    const std::uint8_t game_expected = floor_changed ? 0 : static_cast<std::uint8_t>(before.floor_type_timer + 1u);
    // The expected value wraps as the guest byte does, so 255 is expected to become 0.
    if (after.floor_type_timer != game_expected) {
        ++stats_.native_mutation_mismatches;
        return;
    }
    // Starts from the bytes before the routine; starting from the game's result would count this
    // step twice.
    wexor::gameplay::PlayerFloorTypeTimerState native{before.floor_type_timer, before.floor_type};
    wexor::gameplay::PlayerUpdateFloorTypeTimer(native, after.floor_type, context);
    if (native.timer == after.floor_type_timer) {
        return;
    }
    if (bus.Write8(collision_.player_address + kFloorTypeTimerOffset, native.timer)) {
        ++stats_.reconciliations;
    } else {
        ++stats_.write_failures;
    }
}

// Corrects the byte in one case only: same ledge type, increment path seen, and a timer exactly
// one higher. Every other outcome is sorted into a statistic and left as the game wrote it.
void NativeA32PlayerTemporalBridge::ReconcileLedgeContactTimer(wexor::recomp::a32::MemoryBus& bus,
                                                               const TimerBytes& after, const TimeContext& context) {
    const TimerBytes& before = collision_.before;
    const bool seen = collision_.ledge_increment_seen;
    const std::uint8_t timer_before = before.ledge_contact_timer;
    const std::uint8_t timer_after = after.ledge_contact_timer;
    if (after.ledge_contact_type != before.ledge_contact_type) {
        ++stats_.immediate_ledge_type_changes;
        // A new type is expected to come with a timer of 0 and no increment; anything else is also
        // counted as a mismatch.
        if (seen || timer_after != 0) {
            ++stats_.ledge_mutation_mismatches;
        }
        return;
    }
    // Without the increment path the timer should stand still. A drop to 0 is a reset, and any
    // other movement is a mismatch.
    if (!seen) {
        if (timer_after == timer_before) {
            return;
        }
        ++(timer_after == 0 ? stats_.ledge_timer_resets : stats_.ledge_mutation_mismatches);
        return;
    }
    // From 7, an 8 is the plain increment and passes on, a 1 is a reset followed by the increment,
    // and any other value is a mismatch. From 255 the plain increment is 0.
    if (timer_after != static_cast<std::uint8_t>(timer_before + 1u)) {
        ++(timer_before != 0 && timer_after == 1 ? stats_.ledge_timer_resets : stats_.ledge_mutation_mismatches);
        return;
    }
    // The game's byte counts steps; the native timer counts 60 Hz units and stops short of the byte's wrap.
    wexor::gameplay::PlayerLedgeContactTimerState native{
        static_cast<double>(timer_before) * static_cast<double>(context.native_update_rate), before.ledge_contact_type};
    wexor::gameplay::PlayerUpdateLedgeContactTimer(native, before.ledge_contact_type, false, true, context);
    const int wire = wexor::gameplay::PlayerProjectLedgeContactTimerToWire(native, context);
    // Guest memory is written only when the projected count differs from the game's byte, so the
    // statistic below counts real replacements.
    if (wire == timer_after) {
        return;
    }
    if (bus.Write8(collision_.player_address + kLedgeContactTimerOffset, static_cast<std::uint8_t>(wire))) {
        ++stats_.ledge_wire_overflow_reconciliations;
    } else {
        ++stats_.write_failures;
    }
}

// The open collision is not counted as abandoned, and a return that arrives after this is
// unmatched.
void NativeA32PlayerTemporalBridge::Reset() {
    stats_ = NativeA32PlayerTemporalBridgeStats{};
    collision_ = OpenCollision{};
    open_ = false;
}

}  // namespace WexorNativeGame
