#pragma once

// Records every change of five words of the player's state with the simulation time at which it happened,
// so that runs at different simulation rates can be compared event by event. Two running FNV-1a-64
// fingerprints cover every baseline and every transition, including transitions observed after the ledger
// is full and no longer stores them. It never fails its caller: a full ledger counts what it drops.

#include <cstdint>
#include <string_view>
#include <vector>

#include "game/gameplay/NativeA32PlayerTimingSnapshot.h"
#include "game/gameplay/TimeContext.h"

namespace WexorNativeGame {

enum class NativeTemporalEventKind : std::uint32_t {
    PlayerActionTransition = 0,
    PlayerAnimationTransition = 1,
    PlayerBackgroundFlagsTransition = 2,
    PlayerStateFlags1Transition = 3,
    PlayerStateFlags2Transition = 4,
};

// "player_action_transition" and so on; "unknown" for any other value.
std::string_view NativeTemporalEventKindName(NativeTemporalEventKind kind);

struct NativeTemporalEvent {
    std::uint64_t sequence = 0;  // the transition's number among all observed transitions
    std::uint64_t simulation_tick = 0;
    double logical_frame = 0.0;
    std::uint64_t logical_frame_index = 0;
    NativeTemporalEventKind kind = NativeTemporalEventKind::PlayerActionTransition;
    std::uint32_t subject_address = 0;
    std::uint64_t previous_value = 0;
    std::uint64_t current_value = 0;
};

inline constexpr std::uint64_t kFnv1a64OffsetBasis = 0xcbf29ce484222325ull;

struct NativeTemporalEventLedgerStats {
    std::uint64_t player_observations = 0;
    std::uint64_t player_identity_changes = 0;
    std::uint64_t events_observed = 0;
    std::uint64_t events_recorded = 0;
    std::uint64_t events_dropped = 0;
    std::uint64_t baseline_fingerprint = kFnv1a64OffsetBasis;
    std::uint64_t event_fingerprint = kFnv1a64OffsetBasis;
};

class NativeTemporalEventLedger {
public:
    // Keeps at most `capacity` events; their storage is reserved here.
    explicit NativeTemporalEventLedger(unsigned long capacity);

    // Once per player update: records the changed words against the previous snapshot of the same player,
    // or takes a new baseline when the player's address changed (or on the first call).
    void ObservePlayer(const wexor::gameplay::TimeContext& context, const NativeA32PlayerTimingSnapshot& snapshot);
    void EstablishPlayerBaseline(const NativeA32PlayerTimingSnapshot& snapshot);
    // Nothing happens when the values are equal.
    void ObserveTransition(const wexor::gameplay::TimeContext& context, NativeTemporalEventKind kind,
                           std::uint32_t subject, std::uint64_t previous, std::uint64_t current);
    // Forgets everything but the storage.
    void Reset();

    NativeTemporalEventLedgerStats Stats() const { return stats_; }
    const std::vector<NativeTemporalEvent>& Events() const { return events_; }

private:
    std::uint64_t capacity_;
    NativeTemporalEventLedgerStats stats_;
    NativeA32PlayerTimingSnapshot last_snapshot_;
    bool has_baseline_ = false;
    std::vector<NativeTemporalEvent> events_;
};

}  // namespace WexorNativeGame
