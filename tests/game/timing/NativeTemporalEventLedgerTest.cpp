// The temporal event ledger: events against the baseline, a full ledger and fingerprints against Python.

#include "game/timing/NativeTemporalEventLedger.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using wexor::gameplay::TimeContext;
using WexorNativeGame::NativeA32PlayerTimingSnapshot;
using WexorNativeGame::NativeTemporalEventKind;
using WexorNativeGame::NativeTemporalEventLedger;

// The index is the logical frame cut to a whole number, so 10.25 gives index 10.
TimeContext At(std::uint64_t tick, double logical_frame) {
    TimeContext context;
    context.simulation_tick = tick;
    context.current_logical_frame = logical_frame;
    context.logical_frame_index = static_cast<std::uint64_t>(logical_frame);
    return context;
}

// The words below all differ, so a ledger that mixed up two fields would give a wrong event or
// fingerprint. Tests choose the address and change single words afterwards.
NativeA32PlayerTimingSnapshot Player(std::uint32_t address) {
    NativeA32PlayerTimingSnapshot snapshot;
    snapshot.player_address = address;
    snapshot.animation_resource = 0x00A00000;
    snapshot.action_function = 0x00B00000;
    snapshot.state_flags_1 = 0x11;
    snapshot.state_flags_2 = 0x22;
    snapshot.background_check_flags = 0x0004;
    return snapshot;
}

// FNV-1a 64 of each sequence, computed by Python over each value's 64-bit little-endian bytes: an oracle
// independent of the ledger's own hashing. One interpreter serves all sequences; empty without python3.
std::vector<std::uint64_t> PythonFnv1a64(const std::vector<std::vector<std::uint64_t>>& sequences) {
    // Each sequence becomes one hex argument, and the script prints one hash per argument in the
    // same order. An empty sequence would leave just a space, which the shell drops, so its hash
    // would be missing from the result.
    std::string arguments;
    for (const auto& values : sequences) {
        arguments += " ";
        for (std::uint64_t value : values) {
            // The low byte goes first: 0x100 becomes 0001000000000000.
            for (int byte = 0; byte < 8; ++byte) {
                char text[3];
                std::snprintf(text, sizeof(text), "%02x", static_cast<unsigned>((value >> (byte * 8)) & 0xFF));
                arguments += text;
            }
        }
    }
    // The script stands in single quotes, so the shell passes its line breaks and double quotes on
    // unchanged, and the script itself must contain no single quote. The arguments hold just hex
    // digits and spaces and need no quoting. The modulus keeps Python's unbounded integers to 64
    // bits.
    const std::string command =
        "python3 -c 'import sys\n"
        "for a in sys.argv[1:]:\n"
        "    h=0xcbf29ce484222325\n"
        "    for b in bytes.fromhex(a):\n"
        "        h=((h^b)*0x100000001b3)%(1<<64)\n"
        "    print(\"%016x\"%h)' " +
        arguments + " 2>/dev/null";
    std::vector<std::uint64_t> hashes;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return hashes;
    }
    char line[32] = {};
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        hashes.push_back(std::strtoull(line, nullptr, 16));
    }
    // popen starts a shell, so a missing python3 shows up as a non-zero exit status here and not
    // as a null pipe. Clearing the list also throws away the hashes of a script that failed part
    // way.
    if (pclose(pipe) != 0) {
        hashes.clear();
    }
    return hashes;
}

// Two words change. The flag word gains just bit 29, so a comparison of its low bits alone would
// miss it. The argument is a copy, which leaves the caller's snapshot usable as the baseline.
NativeA32PlayerTimingSnapshot WithChangedActionAndFlags(NativeA32PlayerTimingSnapshot snapshot) {
    snapshot.action_function = 0x00B00040;
    snapshot.state_flags_2 = 0x20000022;
    return snapshot;
}

// Three transitions at logical frame 1.5, one of them a non-change in between.
void FeedThreeTransitions(NativeTemporalEventLedger& ledger) {
    const TimeContext context = At(3, 1.5);
    ledger.ObserveTransition(context, NativeTemporalEventKind::PlayerAnimationTransition, 0x100, 1, 2);
    ledger.ObserveTransition(context, NativeTemporalEventKind::PlayerBackgroundFlagsTransition, 0x100, 3, 4);
    ledger.ObserveTransition(context, NativeTemporalEventKind::PlayerStateFlags1Transition, 0x100, 5, 5);
    ledger.ObserveTransition(context, NativeTemporalEventKind::PlayerStateFlags1Transition, 0x100, 5, 6);
}

TEST(NativeTemporalEventLedger, RecordsChangedWordsAgainstTheBaseline) {
    NativeTemporalEventLedger ledger(16);
    const NativeA32PlayerTimingSnapshot first = Player(0x08000000);
    // The first observation of a player sets the words to compare with: it is hashed into the
    // baseline fingerprint but yields no event.
    ledger.ObservePlayer(At(1, 0.5), first);
    EXPECT_TRUE(ledger.Events().empty());
    const std::uint64_t baseline = ledger.Stats().baseline_fingerprint;
    EXPECT_NE(baseline, WexorNativeGame::kFnv1a64OffsetBasis);

    ledger.ObservePlayer(At(7, 10.25), WithChangedActionAndFlags(first));
    ASSERT_EQ(ledger.Events().size(), 2u);
    // One observation can yield several events, the action before the flags, numbered in that
    // order from 0.
    const auto& action = ledger.Events()[0];
    EXPECT_EQ(action.sequence, 0u);
    EXPECT_EQ(action.kind, NativeTemporalEventKind::PlayerActionTransition);
    EXPECT_EQ(action.simulation_tick, 7u);
    EXPECT_EQ(action.logical_frame, 10.25);
    EXPECT_EQ(action.logical_frame_index, 10u);
    EXPECT_EQ(action.subject_address, 0x08000000u);
    EXPECT_EQ(action.previous_value, 0x00B00000u);
    EXPECT_EQ(action.current_value, 0x00B00040u);
    const auto& flags = ledger.Events()[1];
    EXPECT_EQ(flags.sequence, 1u);
    EXPECT_EQ(flags.kind, NativeTemporalEventKind::PlayerStateFlags2Transition);

    const auto stats = ledger.Stats();
    EXPECT_EQ(stats.player_observations, 2u);
    EXPECT_EQ(stats.events_observed, 2u);
    EXPECT_EQ(stats.events_recorded, 2u);
    EXPECT_EQ(stats.baseline_fingerprint, baseline);
}

TEST(NativeTemporalEventLedger, ANewPlayerAddressTakesANewBaselineWithoutEvents) {
    NativeTemporalEventLedger ledger(16);
    ledger.ObservePlayer(At(1, 1.0), Player(0x08000000));
    const std::uint64_t first_baseline = ledger.Stats().baseline_fingerprint;
    NativeA32PlayerTimingSnapshot other = Player(0x08100000);
    // The resource differs too, so comparing the new player with the old one's words would wrongly
    // record an animation event.
    other.animation_resource = 0x00A00100;
    ledger.ObservePlayer(At(2, 2.0), other);
    EXPECT_TRUE(ledger.Events().empty());
    EXPECT_EQ(ledger.Stats().player_identity_changes, 1u);
    // The offset basis is the hash of no input at all, so this shows that no event was hashed.
    EXPECT_EQ(ledger.Stats().event_fingerprint, WexorNativeGame::kFnv1a64OffsetBasis);
    EXPECT_NE(ledger.Stats().baseline_fingerprint, first_baseline);
}

TEST(NativeTemporalEventLedger, AFullLedgerDropsEventsButItsFingerprintCoversThem) {
    NativeTemporalEventLedger full(1);
    FeedThreeTransitions(full);
    // With room for one event the ledger keeps the first, not the latest. The call from 5 to 5 is
    // not counted: three observed are one recorded plus two dropped.
    ASSERT_EQ(full.Events().size(), 1u);
    EXPECT_EQ(full.Events()[0].kind, NativeTemporalEventKind::PlayerAnimationTransition);
    const auto stats = full.Stats();
    EXPECT_EQ(stats.events_observed, 3u);
    EXPECT_EQ(stats.events_recorded, 1u);
    EXPECT_EQ(stats.events_dropped, 2u);
    NativeTemporalEventLedger roomy(16);
    FeedThreeTransitions(roomy);
    EXPECT_EQ(roomy.Events().size(), 3u);
    EXPECT_EQ(roomy.Events()[2].sequence, 2u);
    // Events are hashed whether or not there is room for them, so two runs can be compared by
    // fingerprint even if their ledgers differ in size.
    EXPECT_EQ(stats.event_fingerprint, roomy.Stats().event_fingerprint);
}

TEST(NativeTemporalEventLedger, FingerprintsAgreeWithPythonsFnv1a) {
    NativeTemporalEventLedger changes(16);
    changes.ObservePlayer(At(1, 0.5), Player(0x08000000));
    changes.ObservePlayer(At(7, 10.25), WithChangedActionAndFlags(Player(0x08000000)));
    NativeTemporalEventLedger identities(16);
    identities.ObservePlayer(At(1, 1.0), Player(0x08000000));
    identities.ObservePlayer(At(2, 2.0), Player(0x08100000));
    NativeTemporalEventLedger full(1);
    FeedThreeTransitions(full);

    // A baseline row lists address, action, animation, background flags and the two state flag
    // words. An event adds kind, half frames, address, previous and current value; tick and
    // sequence are not hashed. Frame 1.5 enters as 3. The third row holds twelve words because a
    // new player extends the running hash instead of restarting it.
    const std::vector<std::uint64_t> expected = PythonFnv1a64({
        {0x08000000, 0x00B00000, 0x00A00000, 0x0004, 0x11, 0x22},
        // Logical frame 10.25 enters as 21 half frames (20.5 rounded away from zero).
        {0, 21, 0x08000000, 0x00B00000, 0x00B00040, 4, 21, 0x08000000, 0x22, 0x20000022},
        {0x08000000, 0x00B00000, 0x00A00000, 0x0004, 0x11, 0x22, 0x08100000, 0x00B00000, 0x00A00000, 0x0004, 0x11,
         0x22},
        {1, 3, 0x100, 1, 2, 2, 3, 0x100, 3, 4, 3, 3, 0x100, 5, 6},
    });
    if (expected.empty()) {
        GTEST_SKIP() << "python3 is not available";
    }
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(changes.Stats().baseline_fingerprint, expected[0]);
    EXPECT_EQ(changes.Stats().event_fingerprint, expected[1]);
    EXPECT_EQ(identities.Stats().baseline_fingerprint, expected[2]);
    EXPECT_EQ(full.Stats().event_fingerprint, expected[3]);
}

TEST(NativeTemporalEventLedger, ResetForgetsEverythingAndTheNextObservationIsABaseline) {
    NativeTemporalEventLedger ledger(4);
    ledger.ObservePlayer(At(1, 1.0), Player(0x08000000));
    NativeA32PlayerTimingSnapshot changed = Player(0x08000000);
    // Leaves 0x99 as the last value seen, so if Reset kept it, the later observation of 0x11 would
    // record an event.
    changed.state_flags_1 = 0x99;
    ledger.ObservePlayer(At(2, 2.0), changed);
    ledger.Reset();
    EXPECT_TRUE(ledger.Events().empty());
    EXPECT_EQ(ledger.Stats().events_observed, 0u);
    EXPECT_EQ(ledger.Stats().baseline_fingerprint, WexorNativeGame::kFnv1a64OffsetBasis);
    EXPECT_EQ(ledger.Stats().event_fingerprint, WexorNativeGame::kFnv1a64OffsetBasis);
    ledger.ObservePlayer(At(3, 3.0), Player(0x08000000));
    EXPECT_TRUE(ledger.Events().empty());
    // After Reset the player counts as the first one seen, not as a change of player.
    EXPECT_EQ(ledger.Stats().player_identity_changes, 0u);
}

TEST(NativeTemporalEventKindName, NamesEveryKind) {
    EXPECT_EQ(WexorNativeGame::NativeTemporalEventKindName(NativeTemporalEventKind::PlayerActionTransition),
              "player_action_transition");
    EXPECT_EQ(WexorNativeGame::NativeTemporalEventKindName(NativeTemporalEventKind::PlayerAnimationTransition),
              "player_animation_transition");
    EXPECT_EQ(WexorNativeGame::NativeTemporalEventKindName(NativeTemporalEventKind::PlayerBackgroundFlagsTransition),
              "player_background_flags_transition");
    EXPECT_EQ(WexorNativeGame::NativeTemporalEventKindName(NativeTemporalEventKind::PlayerStateFlags1Transition),
              "player_state_flags_1_transition");
    EXPECT_EQ(WexorNativeGame::NativeTemporalEventKindName(NativeTemporalEventKind::PlayerStateFlags2Transition),
              "player_state_flags_2_transition");
    // The kinds run from 0 to 4, so 5 is the first value without a name.
    EXPECT_EQ(WexorNativeGame::NativeTemporalEventKindName(static_cast<NativeTemporalEventKind>(5)), "unknown");
}

}  // namespace
