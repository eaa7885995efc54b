// Visual frames: a scanout ends one frame of all pending work, dependency work of texture copies, and
// restoring the accumulator's state.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/frames/WexorPicaVisualFrameAccumulator.h"
#include "tests/pica/support/PresentationWorkBuilder.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;

std::vector<std::uint64_t> DrawIds(const WexorPicaVisualFrameViewSample& sample) {
    std::vector<std::uint64_t> ids;
    for (const auto& view : sample.draws) {
        ids.push_back(view.plan->submissionId);
    }
    return ids;
}

std::vector<std::uint64_t> FillIds(const WexorPicaVisualFrameViewSample& sample) {
    std::vector<std::uint64_t> ids;
    for (const auto& fill : sample.memoryFills) {
        ids.push_back(fill.before_draw_submission_id);
    }
    return ids;
}

std::vector<std::uint64_t> TransferIds(const WexorPicaVisualFrameViewSample& sample) {
    std::vector<std::uint64_t> ids;
    for (const auto& transfer : sample.displayTransfers) {
        ids.push_back(transfer.completion_id);
    }
    return ids;
}

TEST(WexorPicaVisualFrameAccumulator, DependencyWorkRunsFromTheLastCompletedCopyToTheLastPendingOne) {
    struct Case {
        const char* name;
        std::vector<WexorPicaDisplayTransferSubmission> transfers;
        bool hasWork;
        std::vector<std::uint64_t> draws;
        std::vector<std::uint64_t> fills;
        std::vector<std::uint64_t> transferIds;
    };
    const std::vector<Case> cases = {
        {"no copies", {SyntheticTransfer(50, 2)}, false, {}, {}, {}},
        {"only completed copies", {SyntheticTextureCopy(50, 2, false)}, false, {}, {}, {}},
        {"completed after pending",
         {SyntheticTextureCopy(50, 2, true), SyntheticTextureCopy(51, 4, false)},
         false,
         {},
         {},
         {}},
        {"pending only",
         {SyntheticTransfer(49, 1), SyntheticTextureCopy(50, 3, true), SyntheticTransfer(51, 5)},
         true,
         {1, 2, 3},
         {1, 3},
         {49, 50}},
        {"pending after completed",
         {SyntheticTextureCopy(50, 1, false), SyntheticTransfer(51, 2), SyntheticTextureCopy(52, 4, true)},
         true,
         {2, 3, 4},
         {3},
         {51, 52}},
        {"completed between pending",
         {SyntheticTextureCopy(52, 2, true), SyntheticTextureCopy(53, 3, false), SyntheticTextureCopy(54, 5, true)},
         true,
         {4, 5},
         {5},
         {54}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WexorPicaVisualFrameAccumulator accumulator;
        for (std::uint64_t id = 1; id <= 6; ++id) {
            accumulator.Append(SyntheticPlan(id));
        }
        for (const std::uint64_t before : {1, 3, 5, 6}) {
            accumulator.Append(SyntheticFill(before));
        }
        for (const auto& transfer : c.transfers) {
            accumulator.Append(transfer);
        }
        WexorPicaVisualFrameViewSample sample;
        sample.interpolatedDraws = 99;
        ASSERT_EQ(accumulator.ViewDependencyWork(sample), c.hasWork);
        if (!c.hasWork) {
            EXPECT_EQ(sample.interpolatedDraws, 99u);  // left alone
            continue;
        }
        EXPECT_EQ(DrawIds(sample), c.draws);
        EXPECT_EQ(FillIds(sample), c.fills);
        EXPECT_EQ(TransferIds(sample), c.transferIds);
        EXPECT_EQ(sample.scanout.completion_id, 0u);
        EXPECT_TRUE(sample.scanout.signal_interrupt);
        EXPECT_EQ(sample.interpolatedDraws, 0u);
        for (const auto& view : sample.draws) {
            EXPECT_EQ(view.Overrides().viewport, nullptr);
        }
    }
}

TEST(WexorPicaVisualFrameAccumulator, CompletingDependencyWorkClearsOnlyTextureCopyInterrupts) {
    WexorPicaVisualFrameAccumulator accumulator;
    accumulator.Append(SyntheticPlan(1));
    accumulator.Append(SyntheticTransfer(10, 1));
    accumulator.Append(SyntheticTextureCopy(11, 1, true));
    EXPECT_TRUE(accumulator.HasPendingRawCopyCompletion());
    accumulator.CompleteDependencyWork();
    EXPECT_FALSE(accumulator.HasPendingRawCopyCompletion());
    const auto state = accumulator.CaptureState();
    EXPECT_TRUE(state.displayTransfers[0].signal_interrupt);
    EXPECT_FALSE(state.displayTransfers[1].signal_interrupt);
}

TEST(WexorPicaVisualFrameAccumulator, AScanoutEndsOneFrameOfEverythingPending) {
    WexorPicaVisualFrameAccumulator accumulator;
    accumulator.Append(SyntheticFill(1));
    accumulator.Append(SyntheticTransfer(9, 0));
    EXPECT_TRUE(accumulator.FinishFrames(SyntheticTransfer(10, 0), {}, {}).empty());
    EXPECT_EQ(accumulator.CaptureState().memoryFills.size(), 1u);  // kept for the next frame

    accumulator.Append(SyntheticPlan(1));
    accumulator.Append(SyntheticTextureCopy(11, 1, false));
    accumulator.Append(SyntheticPlan(2));
    accumulator.Append(SyntheticTextureCopy(12, 2, true));
    auto frames = accumulator.FinishFrames(SyntheticTransfer(13, 2), {}, {});
    ASSERT_EQ(frames.size(), 1u);
    const WexorPicaVisualFrame& frame = frames[0];
    EXPECT_EQ(frame.sequence, 1u);
    EXPECT_EQ(frame.scanout.completion_id, 13u);
    EXPECT_EQ(frame.draws.size(), 2u);
    EXPECT_EQ(frame.memoryFills.size(), 1u);
    EXPECT_EQ(frame.displayTransfers.size(), 3u);
    EXPECT_TRUE(frame.hasDependencyWork);
    EXPECT_EQ(frame.dependencyDrawId, 1u);
    EXPECT_EQ(frame.dependencyTransferCount, 2u);
    EXPECT_EQ(accumulator.PendingDrawCount(), 0u);
    EXPECT_FALSE(accumulator.HasPendingRawCopyCompletion());

    accumulator.Append(SyntheticPlan(3));
    const auto next = accumulator.Finish(SyntheticTransfer(14, 3));
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->sequence, 2u);
    EXPECT_FALSE(next->hasDependencyWork);
}

TEST(WexorPicaVisualFrameAccumulator, RestoreRefusesSequenceZeroAndOtherwiseTakesTheState) {
    WexorPicaVisualFrameAccumulator accumulator;
    accumulator.Append(SyntheticPlan(1));
    WexorPicaVisualFrameAccumulatorState state;
    state.nextSequence = 0;
    state.draws.push_back(SyntheticPlan(5));
    EXPECT_FALSE(accumulator.RestoreState(state));
    EXPECT_EQ(accumulator.PendingDrawCount(), 1u);

    state.nextSequence = 7;
    state.memoryFills.push_back(SyntheticFill(5));
    ASSERT_TRUE(accumulator.RestoreState(state));
    const auto captured = accumulator.CaptureState();
    EXPECT_EQ(captured.nextSequence, 7u);
    ASSERT_EQ(captured.draws.size(), 1u);
    EXPECT_EQ(captured.draws[0].submissionId, 5u);
    EXPECT_EQ(captured.memoryFills.size(), 1u);
    EXPECT_EQ(accumulator.Finish(SyntheticTransfer(1, 5))->sequence, 7u);
}

}  // namespace
}  // namespace wexor::test
