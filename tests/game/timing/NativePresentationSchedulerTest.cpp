// The presentation scheduler: first frames, batches, dropped and deferred refreshes, refused times.

#include "game/timing/NativePresentationScheduler.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

using WexorNativeGame::NativePresentationScheduler;
using WexorNativeGame::NativePresentationSchedulerState;
using WexorNativeGame::NativePresentationStep;
using WexorNativeGame::NativeSimulationCatchUpPolicy;

// A first Advance has no earlier frame to measure from, so its five seconds are discarded and not
// turned into the 300 refreshes they would hold at 60 Hz. The constructor takes the visual sample
// rate, the catch-up policy and the largest batch of refreshes for one frame.
TEST(NativePresentationScheduler, TheFirstFrameRunsOneRefreshWhateverTheElapsedTime) {
    NativePresentationScheduler scheduler(30, NativeSimulationCatchUpPolicy::Drop, 2);
    const NativePresentationStep first = scheduler.Advance(5.0);
    EXPECT_EQ(first.guest_refreshes, 1u);
    EXPECT_EQ(first.dropped_guest_refreshes, 0u);
    EXPECT_EQ(first.visual_alpha, 1.0);
    EXPECT_EQ(first.guest_refresh_phase, 0.0);

    const NativePresentationStep second = scheduler.Advance(1.0 / 60.0);
    EXPECT_EQ(second.guest_refreshes, 1u);
    EXPECT_NEAR(second.visual_alpha, 0.5, 1e-12);
    EXPECT_NEAR(second.guest_refresh_phase, 0.0, 1e-9);

    // Each sixtieth of a second is half a 30 Hz sample. The second half brings the visual phase to
    // 1.0, which wraps to zero, and alpha then reads 1.0, not 0.
    const NativePresentationStep third = scheduler.Advance(1.0 / 60.0);
    EXPECT_EQ(third.guest_refreshes, 1u);
    EXPECT_EQ(third.visual_alpha, 1.0);  // a new visual sample is due at 30 Hz
    EXPECT_NEAR(third.visual_sample_phase, 0.0, 1e-9);

    EXPECT_EQ(scheduler.Stats().presentation_frames, 3u);
    EXPECT_EQ(scheduler.Stats().guest_refreshes_scheduled, 3u);
    EXPECT_EQ(scheduler.Stats().maximum_guest_refresh_batch, 1u);
}

TEST(NativePresentationScheduler, RefreshesBeyondTheBatchAreDroppedOrDeferredUpToEight) {
    struct Case {
        NativeSimulationCatchUpPolicy policy;
        std::uint32_t deferred;
        std::uint32_t dropped;
        // Whole refreshes still owed count in the phase, so eight deferred ones read as 8.0.
        double phase;
    };
    // Half a second is 30 refreshes; the batch runs 2.
    const Case cases[] = {
        {NativeSimulationCatchUpPolicy::Drop, 0, 28, 0.0},
        {NativeSimulationCatchUpPolicy::Defer, 8, 20, 8.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.policy));
        NativePresentationScheduler scheduler(30, c.policy, 2);
        scheduler.Advance(0.0);
        // Of the 30 due, 28 remain after the batch. Drop discards them all; Defer keeps at most 8
        // and discards the other 20, so a long stall cannot build up an unbounded debt.
        const NativePresentationStep step = scheduler.Advance(0.5);
        EXPECT_EQ(step.guest_refreshes, 2u);
        EXPECT_EQ(step.deferred_guest_refreshes, c.deferred);
        EXPECT_EQ(step.dropped_guest_refreshes, c.dropped);
        EXPECT_NEAR(step.guest_refresh_phase, c.phase, 1e-9);
        EXPECT_EQ(step.visual_sample_phase, 0.0);
        EXPECT_EQ(step.visual_alpha, 1.0);
        const auto stats = scheduler.Stats();
        EXPECT_EQ(stats.guest_refreshes_dropped, c.dropped);
        // This counter adds up the deferred refreshes, 8 here; it does not count the frames that
        // deferred, which would give 1.
        EXPECT_EQ(stats.deferred_guest_refresh_observations, c.deferred);
        EXPECT_EQ(stats.maximum_deferred_guest_refreshes, c.deferred);
        EXPECT_EQ(stats.batched_presentation_frames, 1u);
        EXPECT_EQ(stats.maximum_guest_refresh_batch, 2u);
    }
}

// Six refreshes fall due and four run, so two are carried over. An Advance of zero seconds adds
// nothing new but still runs those two.
TEST(NativePresentationScheduler, DeferredRefreshesAreRunInLaterFrames) {
    NativePresentationScheduler scheduler(60, NativeSimulationCatchUpPolicy::Defer, 4);
    scheduler.Advance(0.0);
    EXPECT_EQ(scheduler.Advance(6.0 / 60.0).guest_refreshes, 4u);
    const NativePresentationStep catch_up = scheduler.Advance(0.0);
    EXPECT_EQ(catch_up.guest_refreshes, 2u);
    EXPECT_EQ(catch_up.deferred_guest_refreshes, 0u);
    EXPECT_EQ(scheduler.BatchLimit(), 4u);
}

TEST(NativePresentationScheduler, OnlyFiniteNonNegativeElapsedTimesAreAccepted) {
    NativePresentationScheduler scheduler(30, NativeSimulationCatchUpPolicy::Drop, 2);
    scheduler.Advance(0.0);
    EXPECT_NO_THROW(scheduler.Advance(-0.0));
    // NaN compares false with everything, so a plain test for values below zero would let it
    // through. Negative zero equals zero and is accepted above.
    for (double bad : {-0.001, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        const auto before = scheduler.CaptureState();
        const auto frames = scheduler.Stats().presentation_frames;
        try {
            scheduler.Advance(bad);
            ADD_FAILURE() << bad << " was accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "presentation elapsed time must be finite and non-negative");
        }
        // A refused time must leave no trace: if the frame were counted or the phase moved before
        // the throw, a caller that catches the error would go on from a half-updated scheduler.
        EXPECT_EQ(scheduler.Stats().presentation_frames, frames);
        EXPECT_EQ(scheduler.CaptureState().visual_sample_phase, before.visual_sample_phase);
    }
}

TEST(NativePresentationScheduler, ConstructionClampsTheBatchAndRefusesAZeroSampleRate) {
    EXPECT_EQ(NativePresentationScheduler(30, NativeSimulationCatchUpPolicy::Drop, 0).BatchLimit(), 1u);
    EXPECT_EQ(NativePresentationScheduler(30, NativeSimulationCatchUpPolicy::Drop, 12).BatchLimit(), 8u);
    NativePresentationScheduler wide(30, NativeSimulationCatchUpPolicy::Drop, 12);
    wide.Advance(0.0);
    // One second makes 60 refreshes due, so the eight that run show that Advance uses the clamped
    // limit and not the 12 passed in.
    EXPECT_EQ(wide.Advance(1.0).guest_refreshes, 8u);
    try {
        NativePresentationScheduler(0, NativeSimulationCatchUpPolicy::Defer, 2);
        ADD_FAILURE() << "a zero sample rate was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "visual sample rate must be positive");
    }
}

// The table walks the edges of what Restore takes. The refresh phase may reach 9.0, which covers
// eight deferred refreshes plus a fraction. The visual phase may exceed 1.0 by a rounding error,
// which is then cut back to 1.0.
TEST(NativePresentationScheduler, RestoreAcceptsStatesAdvanceCanReach) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        NativePresentationSchedulerState state;
        bool accepted;
    };
    const Case cases[] = {
        {{0.0, 0.0, false}, true},  {{8.75, 0.5, true}, true},         {{9.0, 0.0, true}, true},
        {{9.5, 0.0, true}, false},  {{0.0, 1.0000000005, true}, true}, {{0.0, 1.01, true}, false},
        {{0.5, 0.0, false}, false},  // not started, but refreshes owed
        {{-0.1, 0.0, true}, false}, {{nan, 0.0, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state.guest_refresh_phase) + "/" + std::to_string(c.state.visual_sample_phase) +
                     "/" + std::to_string(c.state.started));
        NativePresentationScheduler scheduler(30, NativeSimulationCatchUpPolicy::Defer, 2);
        scheduler.Advance(0.0);
        // A hundredth of a second leaves 0.6 of a refresh and 0.3 of a visual sample, so the
        // earlier state is non-zero and a refused state that leaked in would show.
        scheduler.Advance(0.01);
        const auto before = scheduler.CaptureState();
        std::string error = "stale";
        EXPECT_EQ(scheduler.Restore(c.state, &error), c.accepted);
        const auto after = scheduler.CaptureState();
        if (c.accepted) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(after.guest_refresh_phase, c.state.guest_refresh_phase);
            EXPECT_EQ(after.visual_sample_phase, std::fmin(c.state.visual_sample_phase, 1.0));
            EXPECT_EQ(after.started, c.state.started);
        } else {
            EXPECT_EQ(error, "native presentation scheduler state is invalid");
            EXPECT_EQ(after.guest_refresh_phase, before.guest_refresh_phase);
            EXPECT_EQ(after.visual_sample_phase, before.visual_sample_phase);
        }
    }
}

TEST(NativePresentationScheduler, ARestoredUnstartedStateDiscardsTheNextElapsedTimeAgain) {
    NativePresentationScheduler scheduler(30, NativeSimulationCatchUpPolicy::Drop, 2);
    scheduler.Advance(0.0);
    scheduler.Advance(0.02);
    // The error string may be null. The scheduler now counts as not started, so the three seconds
    // below run one refresh; a started one would owe 180, run 2 and drop 178.
    ASSERT_TRUE(scheduler.Restore({0.0, 0.0, false}, nullptr));
    const NativePresentationStep step = scheduler.Advance(3.0);
    EXPECT_EQ(step.guest_refreshes, 1u);
    EXPECT_EQ(step.dropped_guest_refreshes, 0u);
}

// An enormous elapsed time (a fixed delta typed wrong, a stalled host) must leave a state that saves and
// restores, and counts that stay within their types.
TEST(NativePresentationScheduler, AnEnormousElapsedTimeLeavesARestorableState) {
    for (auto policy : {NativeSimulationCatchUpPolicy::Drop, NativeSimulationCatchUpPolicy::Defer}) {
        NativePresentationScheduler scheduler(60, policy, 2);
        scheduler.Advance(0.0);
        // This asks for 6e301 refreshes, far more than a 32-bit count can hold, and converting
        // such a double to an integer is undefined behaviour in C++. The dropped count must stop
        // at the type's maximum under both policies.
        const NativePresentationStep step = scheduler.Advance(1e300);
        EXPECT_EQ(step.guest_refreshes, 2u);
        EXPECT_EQ(step.dropped_guest_refreshes, std::numeric_limits<std::uint32_t>::max());
        EXPECT_EQ(step.visual_alpha, 1.0);
        NativePresentationScheduler fresh(60, policy, 2);
        std::string error;
        // A NaN, infinite or oversized phase left behind by that frame would be refused here.
        EXPECT_TRUE(fresh.Restore(scheduler.CaptureState(), &error)) << error;
    }
}

}  // namespace
