// Display snapshots presented again per namespace and completion, and dependency flushes of the work the
// guest waits for.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pica/presentation/PresentationSchedulerFixture.h"

namespace wexor::test {
namespace {

using WexorNativeGame::WexorPicaVisualFrameViewSample;

// A snapshot is looked up by namespace and output address, and its completion id has to match as
// well. The test stores completion 40 under namespace 2, asks for it with a wrong namespace and a
// wrong completion, presents it again, and then overwrites it with completion 41.
TEST_F(PresentationSchedulerTest, SnapshotsArePresentedAgainPerNamespaceAndCompletion) {
    const auto shown = SyntheticTransfer(40, 0);
    auto newer = SyntheticTransfer(41, 0);
    // Both transfers now write to the same output, so the completion id, 40 against 41, is what
    // tells their snapshots apart.
    newer.output_physical_address = shown.output_physical_address;
    SyntheticWork work = SyntheticWork{}.Draws({1});
    work.scanout = shown;
    ASSERT_TRUE(Run(work));

    EXPECT_TRUE(scheduler.HasSnapshot(shown, 2));
    EXPECT_FALSE(scheduler.HasSnapshot(shown, 1));
    EXPECT_FALSE(scheduler.HasSnapshot(newer, 2));
    // The slot for this output is filled, but by completion 40. Asking for 41 therefore fails
    // instead of showing older content.
    EXPECT_FALSE(scheduler.PresentExisting(backend, newer, 2, &error));
    EXPECT_EQ(error, "PICA display snapshot has not been executed");
    EXPECT_FALSE(scheduler.PresentExisting(backend, shown, 1, &error));

    // Dropping the calls made by Run lets the comparison below prove that presenting again submits
    // one transfer and repeats no draw.
    backend.calls.clear();
    ASSERT_TRUE(scheduler.PresentExisting(backend, shown, 2, &error)) << error;
    EXPECT_EQ(backend.calls, std::vector<std::string>{TransferCall(40)});
    EXPECT_TRUE(backend.transfers.back().present);
    // Showing a stored image again concerns the display alone, so it must not raise an interrupt
    // in the guest.
    EXPECT_FALSE(backend.transfers.back().signalInterrupt);
    EXPECT_EQ(scheduler.Stats().reused_snapshots, 1u);
    EXPECT_EQ(scheduler.Stats().presented_transfers, 1u);

    // A newer transfer to the same output replaces the snapshot.
    SyntheticWork next = SyntheticWork{}.Draws({2});
    // This work uses draw 2 because draw 1 has already run in the current presentation and would
    // fail validation.
    next.scanout = newer;
    ASSERT_TRUE(Run(next));
    EXPECT_TRUE(scheduler.HasSnapshot(newer, 2));
    EXPECT_FALSE(scheduler.HasSnapshot(shown, 2));
    // Completion 41 overwrote the entry of 40 instead of adding a second one, because the key
    // holds just the namespace and the output address. The completion id is the stored value.
    EXPECT_EQ(scheduler.CaptureState().presentedSnapshots.size(), 1u);
    EXPECT_EQ(WexorNativeGame::WexorPicaPresentationScheduler::MakeSnapshotTarget(newer, 2),
              (WexorNativeGame::WexorPicaSnapshotTarget{2, newer.output_physical_address}));
}

// A failure inside the backend has to reach the caller with the backend's own text, not with the
// message for a missing snapshot.
TEST_F(PresentationSchedulerTest, ARefusedPresentationOfASnapshotKeepsTheBackendMessage) {
    ASSERT_TRUE(Run(SyntheticWork{}.Draws({1})));
    backend.RefuseNext("SubmitPicaDisplayTransfer", "scanout refused");
    // Completion 1000 is the scanout that the default synthetic work leaves as a snapshot in
    // namespace 2, so the lookup succeeds and the refusal comes from the backend.
    EXPECT_FALSE(scheduler.PresentExisting(backend, SyntheticTransfer(1000, 0), 2, &error));
    EXPECT_EQ(error, "scanout refused");
    // The reuse counter moves after the backend has accepted the transfer, so a refused attempt is
    // not counted.
    EXPECT_EQ(scheduler.Stats().reused_snapshots, 0u);
}

// Draws 1..3 with a texture copy after draw 2 whose interrupt the guest waits for.
class DependencyFlushTest : public PresentationSchedulerTest {
protected:
    void SetUp() override {
        PresentationSchedulerTest::SetUp();
        for (std::uint64_t id = 1; id <= 3; ++id) {
            scheduler.Capture(SyntheticPlan(id));
        }
        // The fill belongs before draw 2, and the copy with completion 7 comes after it. Draw 3
        // lies behind the copy and is therefore not part of the work the guest waits for.
        scheduler.Capture(SyntheticFill(2));
        scheduler.Capture(SyntheticTextureCopy(7, 2, true));
        // The view describes the waiting work without taking it out of the scheduler. If this
        // assertion fails, GoogleTest does not run the test body, so no test works on an empty
        // sample.
        ASSERT_TRUE(scheduler.ViewDependencyWork(sample));
    }

    WexorPicaVisualFrameViewSample sample;
};

TEST_F(DependencyFlushTest, RunsTheWaitedForWorkAndCompletesTheCopies) {
    ASSERT_TRUE(scheduler.Execute(backend, sample, 1, Kind::DependencyFlush, false, &error)) << error;
    // The order is the guest's: the composition is published first, the fill lands between draws 1
    // and 2, and the copy reads the result of draw 2.
    EXPECT_EQ(backend.calls,
              (std::vector<std::string>{PublishCall(), DrawCall(1, 1), FillCall(2), DrawCall(2, 1), TransferCall(7)}));
    ASSERT_EQ(backend.transfers.size(), 1u);
    EXPECT_TRUE(backend.transfers[0].signalInterrupt);
    EXPECT_FALSE(backend.transfers[0].present);
    EXPECT_FALSE(scheduler.HasPendingRawCopyCompletion());
    EXPECT_EQ(scheduler.Stats().dependency_flushes, 1u);
    EXPECT_EQ(scheduler.Stats().redundant_top_snapshot_copies_avoided, 0u);
    // A flush runs the waiting work early but leaves it captured, so all three draws are still
    // there for the frame that is finished later.
    EXPECT_EQ(scheduler.PendingDrawCount(), 3u);
}

TEST_F(DependencyFlushTest, AFlushThatWouldPresentFailsAfterRunningAndLeavesTheCopiesPending) {
    EXPECT_FALSE(scheduler.Execute(backend, sample, 1, Kind::DependencyFlush, true, &error));
    EXPECT_EQ(error, "PICA dependency flush cannot present a scanout");
    // The check for presenting comes after the work was submitted, so draws 1 and 2 and the copy
    // have run even though the call reports failure.
    EXPECT_EQ(backend.calls.back(), TransferCall(7));
    EXPECT_EQ(scheduler.Stats().executed_draws, 2u);
    // The completion stays pending after the failure, so the guest's wait is not ended by a flush
    // that did not succeed.
    EXPECT_TRUE(scheduler.HasPendingRawCopyCompletion());
}

TEST_F(DependencyFlushTest, OnlyAFlushRaisesTheCopyCompletion) {
    WexorPicaVisualFrameViewSample presented = sample;
    presented.scanout = SyntheticTransfer(1000, 0);
    ASSERT_TRUE(scheduler.Execute(backend, presented, 2, Kind::CurrentFrame, false, &error)) << error;
    // The first transfer is the texture copy and the second is the scanout. The copy runs in a
    // normal frame too, but without its interrupt, which stays pending.
    ASSERT_EQ(backend.transfers.size(), 2u);
    EXPECT_EQ(backend.transfers[0].completionId, 7u);
    EXPECT_FALSE(backend.transfers[0].signalInterrupt);
    EXPECT_TRUE(scheduler.HasPendingRawCopyCompletion());
}

TEST_F(DependencyFlushTest, FillsAloneAreNotWorkTheGuestWaitsFor) {
    WexorPicaVisualFrameViewSample fillsOnly = sample;
    // With draws and transfers removed, the fill is the one piece of work left in the sample.
    fillsOnly.draws.clear();
    fillsOnly.displayTransfers = {};
    EXPECT_FALSE(scheduler.Execute(backend, fillsOnly, 1, Kind::DependencyFlush, false, &error));
    EXPECT_EQ(error, "PICA presentation sample is incomplete");
    // The sample is refused before anything is published, so the backend sees no call.
    EXPECT_TRUE(backend.calls.empty());
    EXPECT_EQ(scheduler.Stats().dependency_flushes, 0u);
    // Any other kind runs the same sample.
    EXPECT_TRUE(scheduler.Execute(backend, fillsOnly, 1, Kind::NativeFrame, false, &error)) << error;
}

TEST_F(DependencyFlushTest, AFlushNeedsADrawOrATransfer) {
    struct Case {
        const char* name;
        bool draws;
        bool transfers;
        bool runs;
    };
    const std::vector<Case> cases = {
        {"draws and transfers", true, true, true},
        {"draws only", true, false, true},
        {"transfers only", false, true, true},
        {"fills only", false, false, false},
    };
    std::uint64_t hostFrame = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WexorPicaVisualFrameViewSample flush = sample;
        if (!c.draws) {
            flush.draws.clear();
        }
        if (!c.transfers) {
            flush.displayTransfers = {};
        }
        // A new host frame per case lets draws 1 and 2 run again. Within one presentation their
        // second execution would fail validation.
        scheduler.BeginPresentation(++hostFrame);
        // Successful cases are compared with an empty message, so text from an earlier case must
        // not linger.
        error.clear();
        // The counter adds up over the cases, so the test compares the difference: one more for a
        // case that runs, none for a refused one.
        const auto flushesBefore = scheduler.Stats().dependency_flushes;
        EXPECT_EQ(scheduler.Execute(backend, flush, 1, Kind::DependencyFlush, false, &error), c.runs) << error;
        EXPECT_EQ(error, c.runs ? "" : "PICA presentation sample is incomplete");
        EXPECT_EQ(scheduler.Stats().dependency_flushes, flushesBefore + (c.runs ? 1u : 0u));
    }
}

}  // namespace
}  // namespace wexor::test
