// The temporal event ledger: changes of the player's state words, timestamped and fingerprinted.

#include "game/timing/NativeTemporalEventLedger.h"

#include <array>

#include "game/timing/TimingMath.h"

namespace WexorNativeGame {

namespace {

constexpr std::uint64_t kFnv1a64Prime = 0x100000001b3ull;

// Every value enters a fingerprint as its 64-bit little-endian form, so narrower words are zero-extended.
void Feed(std::uint64_t& fingerprint, std::uint64_t value) {
    // Bytes are taken by shifting, lowest first, so the result does not depend on the host's byte
    // order. The XOR must precede the multiplication, which wraps modulo 2^64.
    for (int byte = 0; byte < 8; ++byte) {
        fingerprint ^= (value >> (byte * 8)) & 0xFFu;
        fingerprint *= kFnv1a64Prime;
    }
}

// Ties a kind to its name and to the snapshot word it watches. The name lookup, the baseline and
// the comparison all walk this one table, so reordering its rows changes the fingerprints and the
// sequence of events found in one observation.
struct KindRow {
    NativeTemporalEventKind kind;
    std::string_view name;
    std::uint64_t (*word)(const NativeA32PlayerTimingSnapshot&);
};

// In the order the words are compared.
constexpr std::array<KindRow, 5> kKinds{{
    {NativeTemporalEventKind::PlayerActionTransition, "player_action_transition",
     [](const NativeA32PlayerTimingSnapshot& s) -> std::uint64_t { return s.action_function; }},
    {NativeTemporalEventKind::PlayerAnimationTransition, "player_animation_transition",
     [](const NativeA32PlayerTimingSnapshot& s) -> std::uint64_t { return s.animation_resource; }},
    {NativeTemporalEventKind::PlayerBackgroundFlagsTransition, "player_background_flags_transition",
     [](const NativeA32PlayerTimingSnapshot& s) -> std::uint64_t { return s.background_check_flags; }},
    {NativeTemporalEventKind::PlayerStateFlags1Transition, "player_state_flags_1_transition",
     [](const NativeA32PlayerTimingSnapshot& s) -> std::uint64_t { return s.state_flags_1; }},
    {NativeTemporalEventKind::PlayerStateFlags2Transition, "player_state_flags_2_transition",
     [](const NativeA32PlayerTimingSnapshot& s) -> std::uint64_t { return s.state_flags_2; }},
}};

}  // namespace

std::string_view NativeTemporalEventKindName(NativeTemporalEventKind kind) {
    for (const KindRow& row : kKinds) {
        if (row.kind == kind) {
            return row.name;
        }
    }
    return "unknown";
}

// ObserveTransition stores no event beyond the capacity, so with this reservation its push_back
// does not reallocate. A capacity of 0 stores nothing, while counts and fingerprints still
// advance.
NativeTemporalEventLedger::NativeTemporalEventLedger(unsigned long capacity) : capacity_(capacity) {
    events_.reserve(capacity);
}

void NativeTemporalEventLedger::ObservePlayer(const wexor::gameplay::TimeContext& context,
                                              const NativeA32PlayerTimingSnapshot& snapshot) {
    ++stats_.player_observations;
    // Words are compared only for an unchanged address; differences between two players are not
    // transitions.
    if (has_baseline_ && snapshot.player_address == last_snapshot_.player_address) {
        for (const KindRow& row : kKinds) {
            ObserveTransition(context, row.kind, snapshot.player_address, row.word(last_snapshot_), row.word(snapshot));
        }
    } else {
        // The first observation also takes a baseline but is not an identity change.
        if (has_baseline_) {
            ++stats_.player_identity_changes;
        }
        EstablishPlayerBaseline(snapshot);
    }
    // Replaced on both paths, so the next call compares with the immediately preceding observation
    // and a word that changes and later returns yields two events.
    last_snapshot_ = snapshot;
    has_baseline_ = true;
}

// Only feeds the baseline fingerprint, address first. ObservePlayer itself stores the snapshot and
// sets the baseline flag.
void NativeTemporalEventLedger::EstablishPlayerBaseline(const NativeA32PlayerTimingSnapshot& snapshot) {
    Feed(stats_.baseline_fingerprint, snapshot.player_address);
    for (const KindRow& row : kKinds) {
        Feed(stats_.baseline_fingerprint, row.word(snapshot));
    }
}

void NativeTemporalEventLedger::ObserveTransition(const wexor::gameplay::TimeContext& context,
                                                  NativeTemporalEventKind kind, std::uint32_t subject,
                                                  std::uint64_t previous, std::uint64_t current) {
    if (previous == current) {
        return;
    }
    // Taken before the capacity check, so dropped events use up numbers too, and observed equals
    // recorded plus dropped.
    const std::uint64_t sequence = stats_.events_observed++;
    // Half logical frames are the finest step a 60 Hz run takes, so doubling makes them whole.
    const std::int64_t half_frames = timing::RoundToInt64(context.current_logical_frame * 2.0);
    // The fingerprint takes the logical time, not the simulation tick, whose value for the same
    // logical frame depends on the simulation rate. Logical frame 10.5 enters as 21. Feeding
    // before the capacity check keeps the result independent of how many events fit.
    Feed(stats_.event_fingerprint, static_cast<std::uint64_t>(kind));
    Feed(stats_.event_fingerprint, static_cast<std::uint64_t>(half_frames));
    Feed(stats_.event_fingerprint, subject);
    Feed(stats_.event_fingerprint, previous);
    Feed(stats_.event_fingerprint, current);
    if (events_.size() < capacity_) {
        events_.push_back({sequence, context.simulation_tick, context.current_logical_frame,
                           context.logical_frame_index, kind, subject, previous, current});
        ++stats_.events_recorded;
    } else {
        ++stats_.events_dropped;
    }
}

// Assigning fresh statistics returns both fingerprints to the FNV offset basis, not to 0, and
// restarts sequence numbers at 0. The next observation takes a baseline without counting an
// identity change.
void NativeTemporalEventLedger::Reset() {
    stats_ = NativeTemporalEventLedgerStats{};
    last_snapshot_ = NativeA32PlayerTimingSnapshot{};
    has_baseline_ = false;
    events_.clear();
}

}  // namespace WexorNativeGame
