// Visual frames: a scanout ends the frames of the pending work (split at intermediate scanouts, leaving
// next-frame draws behind), dependency work of texture copies, and restoring the accumulator's state.

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/frames/WexorPicaVisualFrameAccumulator.h"
#include "runtime/pica/interpolation/WexorPicaVisualDrawMatching.h"
#include "runtime/pica/presentation/WexorPicaVisualReplayState.h"
#include "tests/pica/support/PresentationWorkBuilder.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;

// Flattens the sample's draws into submission ids, in sample order. The views hold pointers to
// plans, so the ids are read out while those plans are still in place.
std::vector<std::uint64_t> DrawIds(const WexorPicaVisualFrameViewSample& sample) {
    std::vector<std::uint64_t> ids;
    for (const auto& view : sample.draws) {
        ids.push_back(view.plan->submissionId);
    }
    return ids;
}

// A fill is told apart here by the draw it precedes, so the expected lists in the cases name draw
// ids, not ids of the fills.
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

// The work is the stretch of the stream after the last completed copy, up to and including the
// last copy still pending. Without a pending copy past the last completed one there is no work,
// and the call returns false.
TEST(WexorPicaVisualFrameAccumulator, DependencyWorkRunsFromTheLastCompletedCopyToTheLastPendingOne) {
    struct Case {
        const char* name;
        std::vector<WexorPicaDisplayTransferSubmission> transfers;
        bool hasWork;
        std::vector<std::uint64_t> draws;
        std::vector<std::uint64_t> fills;
        std::vector<std::uint64_t> transferIds;
    };
    // Every case runs over draws 1 to 6, with fills before 1, 3, 5 and 6. In "pending after
    // completed", copy 50 is done after draw 1 and copy 52 is pending after draw 4, so the work is
    // draws 2 to 4, the fill before 3 and transfers 51 and 52. In "completed between pending", the
    // done copy 53 after draw 3 puts the older pending copy 52 behind the start, which leaves
    // draws 4 and 5 with copy 54.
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
        // Draws 2 and 4 have no fill, so a range that starts or ends one draw off picks up a wrong
        // fill or misses one in several cases.
        for (const std::uint64_t before : {1, 3, 5, 6}) {
            accumulator.Append(SyntheticFill(before));
        }
        for (const auto& transfer : c.transfers) {
            accumulator.Append(transfer);
        }
        WexorPicaVisualFrameViewSample sample;
        // A marker value: if it survives, the sample was not touched; if it reads zero, the sample
        // was filled afresh.
        sample.interpolatedDraws = 99;
        ASSERT_EQ(accumulator.ViewDependencyWork(sample), c.hasWork);
        if (!c.hasWork) {
            EXPECT_EQ(sample.interpolatedDraws, 99u);  // left alone
            continue;
        }
        EXPECT_EQ(DrawIds(sample), c.draws);
        EXPECT_EQ(FillIds(sample), c.fills);
        EXPECT_EQ(TransferIds(sample), c.transferIds);
        // Dependency work is not ended by a scanout, so the sample carries one with completion id
        // 0 and its interrupt flag set.
        EXPECT_EQ(sample.scanout.completion_id, 0u);
        EXPECT_TRUE(sample.scanout.signal_interrupt);
        EXPECT_EQ(sample.interpolatedDraws, 0u);
        // These draws run as they were captured, so no view may replace its plan's viewport.
        for (const auto& view : sample.draws) {
            EXPECT_EQ(view.Overrides().viewport, nullptr);
        }
    }
}

// The interrupt flag of a texture copy marks it as pending. Completing the work clears that flag
// on copy 11 and leaves the plain transfer 10, held at index 0, as it was.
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

// First a scanout comes with no draws pending, then one with two draws, then a third through the
// single-frame call. The sequence numbers show that the first attempt used none up.
TEST(WexorPicaVisualFrameAccumulator, AScanoutEndsOneFrameOfEverythingPending) {
    WexorPicaVisualFrameAccumulator accumulator;
    accumulator.Append(SyntheticFill(1));
    accumulator.Append(SyntheticTransfer(9, 0));
    // Without a draw there is no frame to end, so the fill and transfer 9 wait and turn up in the
    // frame finished below.
    EXPECT_TRUE(accumulator.FinishFrames(SyntheticTransfer(10, 0), {}, {}).empty());
    EXPECT_EQ(accumulator.CaptureState().memoryFills.size(), 1u);  // kept for the next frame

    accumulator.Append(SyntheticPlan(1));
    accumulator.Append(SyntheticTextureCopy(11, 1, false));
    accumulator.Append(SyntheticPlan(2));
    accumulator.Append(SyntheticTextureCopy(12, 2, true));
    // The transfers are 9, 11 and 12. Copy 11 is the last completed one and follows draw 1, so the
    // dependency draw is 1 and the count covers 9 and 11, which is 2. Copy 12 is still pending and
    // is not counted.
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
    // The pending copy 12 left with the frame, so the accumulator has none to wait for any more.
    EXPECT_FALSE(accumulator.HasPendingRawCopyCompletion());

    accumulator.Append(SyntheticPlan(3));
    const auto next = accumulator.Finish(SyntheticTransfer(14, 3));
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->sequence, 2u);
    // The dependency mark belongs to the frame that held the completed copy and must not leak into
    // the one after it.
    EXPECT_FALSE(next->hasDependencyWork);
}

constexpr std::uint32_t kOtherColorBuffer = 0x18500000;
// The viewport that some cases hand to FinishFrames. A draw with these half sizes and this corner
// gets special treatment just when the case lists it, as the pair of cases with and without the
// list shows.
constexpr WexorPicaViewportState kBackdrop{160.0f, 120.0f, 1.0f, 0.0f, 40, 0, false};

WexorPicaVulkanDrawPlan BackdropPlan(std::uint64_t id) {
    WexorPicaVulkanDrawPlan plan = SyntheticPlan(id);
    plan.drawState.half_width = kBackdrop.half_width;
    plan.drawState.half_height = kBackdrop.half_height;
    plan.drawState.corner_x = kBackdrop.corner_x;
    plan.drawState.depth_range = 0.5f;  // depth values do not tell viewports apart
    return plan;
}

// A draw into a buffer other than the one scanned out. Its id may lie past the scanout's draw and
// it still does not open the next frame.
WexorPicaVulkanDrawPlan OffscreenPlan(std::uint64_t id) {
    WexorPicaVulkanDrawPlan plan = SyntheticPlan(id);
    plan.drawState.color_physical_address = kOtherColorBuffer;
    return plan;
}

// Builds a throwaway transfer to learn its output address. This relies on the synthetic address
// following from the completion id and not from the draw, which is passed as 0 here but differs in
// the streams.
std::uint32_t OutputOf(std::uint64_t completionId) {
    return SyntheticTransfer(completionId, 0).output_physical_address;
}

struct ExpectedFrame {
    std::uint64_t completionId;  // of the transfer that ended it
    std::vector<std::uint64_t> draws;
    std::vector<std::uint64_t> fills;      // before-draw ids
    std::vector<std::uint64_t> transfers;  // completion ids
    std::uint64_t dependencyTransferCount = 0;
};

// Each case feeds one stream, ends it with one scanout, and states both the frames that come out
// and the work that stays pending. The address list names the outputs whose transfers may end a
// frame early; the viewport list names the backdrops that stay with the frame before them.
TEST(WexorPicaVisualFrameAccumulator, FinishFramesCutsTheStreamAtScanoutsAndLeavesTheNextFrameBehind) {
    using Stream = std::function<void(WexorPicaVisualFrameAccumulator&)>;
    struct Case {
        // The name is more than a label: the checks below read its first word to decide whether
        // dependency work is expected.
        const char* name;
        Stream stream;
        WexorPicaDisplayTransferSubmission scanout;
        std::vector<std::uint32_t> addresses;
        std::vector<WexorPicaViewportState> viewports;
        std::vector<ExpectedFrame> frames;
        // What the accumulator must still hold after the scanout, by the same kinds of id as in
        // the expected frames.
        std::vector<std::uint64_t> pendingDraws, pendingFills, pendingTransfers;
    };
    const auto draws = [](WexorPicaVisualFrameAccumulator& a, std::initializer_list<std::uint64_t> ids) {
        for (const std::uint64_t id : ids) {
            a.Append(SyntheticPlan(id));
        }
    };
    const std::vector<Case> cases = {
        {"no draws keeps fills and transfers",
         [](auto& a) {
             // Nothing is drawn, so no frame ends, and both the fill and the transfer are expected
             // back as pending.
             a.Append(SyntheticFill(1));
             a.Append(SyntheticTransfer(9, 0));
         },
         SyntheticTransfer(10, 0),
         {},
         {},
         {},
         {},
         {1},
         {9}},
        {"next-frame draws stay pending with their fills and transfers",
         [&](auto& a) {
             // The scanout follows draw 2, and draw 4 is the first one past it that goes to the
             // scanned-out buffer. The cut falls there: draws 4 and 5 stay behind, and so do the
             // fill before 4 and transfer 40 after 4.
             a.Append(SyntheticFill(1));
             draws(a, {1, 2});
             a.Append(OffscreenPlan(3));  // not the scanout's buffer: still this frame
             a.Append(SyntheticFill(4));
             draws(a, {4});
             a.Append(SyntheticTransfer(40, 4));
             draws(a, {5});
         },
         SyntheticTransfer(20, 2),
         {},
         {},
         {{20, {1, 2, 3}, {1}, {}}},
         {4, 5},
         {4},
         {40}},
        {"a next-frame draw first carries nothing",
         [&](auto& a) {
             // Both draws are past the scanout's draw 2. Leaving them behind would give a frame
             // with no draws at all, so the cut is not made and the frame takes 3 and 4.
             draws(a, {3, 4});
         },
         SyntheticTransfer(20, 2),
         {},
         {},
         {{20, {3, 4}, {}, {}}},
         {},
         {},
         {}},
        {"two listed intermediate scanouts give three frames",
         [&](auto& a) {
             // Transfers 101 and 102 each end a frame and are also listed among that frame's
             // transfers. The closing scanout 200 was never appended, so the last frame's transfer
             // list is empty.
             draws(a, {1, 2});
             a.Append(SyntheticTransfer(101, 2));
             // Appended after transfer 101 and placed before draw 3, so it must go to the second
             // frame.
             a.Append(SyntheticFill(3));
             draws(a, {3, 4});
             a.Append(SyntheticTransfer(102, 4));
             draws(a, {5, 6});
         },
         SyntheticTransfer(200, 6),
         {OutputOf(101), OutputOf(102)},
         {},
         {{101, {1, 2}, {}, {101}}, {102, {3, 4}, {3}, {102}}, {200, {5, 6}, {}, {}}},
         {},
         {},
         {}},
        {"an unlisted output ends no frame",
         [&](auto& a) {
             // The case lists the output of 102, which never occurs in this stream. Transfer 101
             // is then an ordinary transfer inside the one frame.
             draws(a, {1, 2});
             a.Append(SyntheticTransfer(101, 2));
             draws(a, {3});
         },
         SyntheticTransfer(200, 3),
         {OutputOf(102)},
         {},
         {{200, {1, 2, 3}, {}, {101}}},
         {},
         {},
         {}},
        {"an intermediate scanout with no draw after it ends no frame",
         [&](auto& a) {
             // Cutting at 101 would leave no draws for the closing scanout, so 101 stays a plain
             // transfer and scanout 200 ends the frame.
             draws(a, {1, 2});
             a.Append(SyntheticTransfer(101, 2));
         },
         SyntheticTransfer(200, 3),
         {OutputOf(101)},
         {},
         {{200, {1, 2}, {}, {101}}},
         {},
         {},
         {}},
        {"an intermediate scanout without draws of its own ends no frame",
         [&](auto& a) {
             // Both outputs are listed, yet no draw lies between the two transfers. Transfer 101
             // makes the cut, and 102 joins the same frame's transfers instead of ending an empty
             // one.
             draws(a, {1, 2});
             a.Append(SyntheticTransfer(101, 2));
             a.Append(SyntheticTransfer(102, 2));
             draws(a, {3});
         },
         SyntheticTransfer(200, 3),
         {OutputOf(101), OutputOf(102)},
         {},
         {{101, {1, 2}, {}, {101, 102}}, {200, {3}, {}, {}}},
         {},
         {},
         {}},
        {"a backdrop after an intermediate scanout widens its frame",
         [&](auto& a) {
             // Draw 3 comes after transfer 101 but has the listed viewport, so it is added to the
             // frame that 101 ends and the next frame starts at draw 4.
             draws(a, {1, 2});
             a.Append(SyntheticTransfer(101, 2));
             a.Append(BackdropPlan(3));
             draws(a, {4, 5});
         },
         SyntheticTransfer(200, 5),
         {OutputOf(101)},
         {kBackdrop},
         {{101, {1, 2, 3}, {}, {101}}, {200, {4, 5}, {}, {}}},
         {},
         {},
         {}},
        {"without viewports the backdrop opens the next frame",
         [&](auto& a) {
             // The same stream as the case before it, with an empty viewport list: draw 3 is now a
             // draw like the others and goes to the second frame.
             draws(a, {1, 2});
             a.Append(SyntheticTransfer(101, 2));
             a.Append(BackdropPlan(3));
             draws(a, {4, 5});
         },
         SyntheticTransfer(200, 5),
         {OutputOf(101)},
         {},
         {{101, {1, 2}, {}, {101}}, {200, {3, 4, 5}, {}, {}}},
         {},
         {},
         {}},
        {"a backdrop of the next frame does not split it",
         [&](auto& a) {
             // The scanout follows draw 1, so draws 2 and 3 are both past it. Draw 2 has the
             // listed viewport and stays with this frame, and the part left behind starts at draw
             // 3.
             draws(a, {1});
             a.Append(BackdropPlan(2));
             draws(a, {3});
         },
         SyntheticTransfer(200, 1),
         {},
         {kBackdrop},
         {{200, {1, 2}, {}, {}}},
         {3},
         {},
         {}},
        {"completed copies are counted in the frames that hold them",
         [&](auto& a) {
             // Copy 150 after draw 3 is the last completed one. The transfers up to it are 101 and
             // 150, one in each of the first two frames, hence counts of 1 and 1. Transfer 102
             // comes after it and is not counted, and neither is pending copy 151, so the third
             // frame has 0.
             draws(a, {1, 2});
             a.Append(SyntheticTransfer(101, 2));
             a.Append(SyntheticTextureCopy(150, 3, false));
             draws(a, {3, 4});
             a.Append(SyntheticTransfer(102, 4));
             a.Append(SyntheticTextureCopy(151, 5, true));
             draws(a, {5, 6});
         },
         SyntheticTransfer(200, 6),
         {OutputOf(101), OutputOf(102)},
         {},
         {{101, {1, 2}, {}, {101}, 1}, {102, {3, 4}, {}, {150, 102}, 1}, {200, {5, 6}, {}, {151}, 0}},
         {},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WexorPicaVisualFrameAccumulator accumulator;
        // Starting at 4 instead of the default shows that the frames are numbered from the
        // restored sequence: three frames get 4, 5 and 6, and the next would be 7.
        accumulator.RestoreState({4, {}, {}, {}});
        c.stream(accumulator);
        const auto frames = accumulator.FinishFrames(c.scanout, c.addresses, c.viewports);
        // The sizes must match before the loop indexes the expected frames by the position of the
        // actual ones.
        ASSERT_EQ(frames.size(), c.frames.size());
        // Tied to the case name: a new case whose name starts with "completed" is expected to have
        // dependency work up to draw 3, and a case with completed copies under another name would
        // fail.
        const bool anyDone = std::string(c.name).starts_with("completed");
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            const WexorPicaVisualFrame& frame = frames[i];
            const ExpectedFrame& expected = c.frames[i];
            EXPECT_EQ(frame.sequence, 4 + i);
            EXPECT_EQ(frame.scanout.completion_id, expected.completionId);
            std::vector<std::uint64_t> ids, fills, transfers;
            for (const auto& plan : frame.draws)
                ids.push_back(plan.submissionId);
            for (const auto& fill : frame.memoryFills)
                fills.push_back(fill.before_draw_submission_id);
            for (const auto& transfer : frame.displayTransfers)
                transfers.push_back(transfer.completion_id);
            EXPECT_EQ(ids, expected.draws);
            EXPECT_EQ(fills, expected.fills);
            EXPECT_EQ(transfers, expected.transfers);
            // The mark and the dependency draw id are the same on all frames cut from one stream,
            // even on the third, which holds no finished transfer. The count alone differs from
            // frame to frame.
            EXPECT_EQ(frame.hasDependencyWork, anyDone);
            EXPECT_EQ(frame.dependencyDrawId, anyDone ? 3u : 0u);
            EXPECT_EQ(frame.dependencyTransferCount, expected.dependencyTransferCount);
        }
        const auto pending = accumulator.CaptureState();
        std::vector<std::uint64_t> ids, fills, transfers;
        for (const auto& plan : pending.draws)
            ids.push_back(plan.submissionId);
        for (const auto& fill : pending.memoryFills)
            fills.push_back(fill.before_draw_submission_id);
        for (const auto& transfer : pending.displayTransfers)
            transfers.push_back(transfer.completion_id);
        EXPECT_EQ(ids, c.pendingDraws);
        EXPECT_EQ(fills, c.pendingFills);
        EXPECT_EQ(transfers, c.pendingTransfers);
        // The sequence advances by the number of frames that came out, so the case without draws
        // leaves it at 4.
        EXPECT_EQ(pending.nextSequence, 4 + frames.size());
    }
}

// Checks the identities at three points: as long as the draws in each frame, equal to a fresh
// computation from the plan, and unchanged after a replay state is encoded and decoded.
TEST(WexorPicaVisualFrameAccumulator, FinishedFramesCarryTheirVisualIdentitiesIntoReplayStates) {
    WexorPicaVisualFrameAccumulator accumulator;
    for (std::uint64_t id = 1; id <= 4; ++id) {
        WexorPicaVulkanDrawPlan plan = SyntheticPlan(id);
        plan.sourcePc = 0x100000 + static_cast<std::uint32_t>(id) * 4;  // distinct identities
        accumulator.Append(std::move(plan));
        // Placed after draw 2 and listed below, this transfer cuts the four draws into 1 and 2,
        // then 3 and 4. Both frames must then get the identities of their own draws.
        if (id == 2) {
            accumulator.Append(SyntheticTransfer(101, 2));
        }
    }
    auto frames = accumulator.FinishFrames(SyntheticTransfer(200, 4), std::vector<std::uint32_t>{OutputOf(101)}, {});
    ASSERT_EQ(frames.size(), 2u);
    for (const WexorPicaVisualFrame& frame : frames) {
        ASSERT_EQ(frame.drawIdentities.size(), frame.draws.size());
        for (std::size_t i = 0; i < frame.draws.size(); ++i) {
            EXPECT_EQ(frame.drawIdentities[i], ComputeWexorPicaVisualDrawIdentity(frame.draws[i]));
        }
    }
    // Guards against a computation that gives every plan the same value, which the comparisons
    // above could not notice.
    EXPECT_NE(frames[1].drawIdentities[0], frames[1].drawIdentities[1]);

    WexorPicaVisualReplayState state;
    // The frames are moved out here, so the comparisons after decoding read from the state and no
    // longer from the vector.
    state.previous_frame = std::move(frames[0]);
    state.current_frame = std::move(frames[1]);
    state.interpolation_ready = true;
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(EncodeWexorPicaVisualReplayState(state, bytes, &error)) << error;
    WexorPicaVisualReplayState decoded;
    ASSERT_TRUE(DecodeWexorPicaVisualReplayState(bytes, decoded, &error)) << error;
    ASSERT_TRUE(decoded.current_frame.has_value());
    EXPECT_EQ(decoded.current_frame->drawIdentities, state.current_frame->drawIdentities);
    EXPECT_EQ(decoded.previous_frame->drawIdentities, state.previous_frame->drawIdentities);
}

// A refused state must leave the accumulator as it was, while an accepted one replaces the pending
// work instead of adding to it.
TEST(WexorPicaVisualFrameAccumulator, RestoreRefusesSequenceZeroAndOtherwiseTakesTheState) {
    WexorPicaVisualFrameAccumulator accumulator;
    accumulator.Append(SyntheticPlan(1));
    WexorPicaVisualFrameAccumulatorState state;
    state.nextSequence = 0;
    state.draws.push_back(SyntheticPlan(5));
    EXPECT_FALSE(accumulator.RestoreState(state));
    // Count 1 fits both the old draw and the refused one; the later steps go on from here with a
    // valid sequence.
    EXPECT_EQ(accumulator.PendingDrawCount(), 1u);

    state.nextSequence = 7;
    state.memoryFills.push_back(SyntheticFill(5));
    ASSERT_TRUE(accumulator.RestoreState(state));
    const auto captured = accumulator.CaptureState();
    EXPECT_EQ(captured.nextSequence, 7u);
    ASSERT_EQ(captured.draws.size(), 1u);
    // Draw 1, appended at the start, is gone and draw 5 stands alone, so restoring does not merge.
    EXPECT_EQ(captured.draws[0].submissionId, 5u);
    EXPECT_EQ(captured.memoryFills.size(), 1u);
    // The restored number is the one the next finished frame gets, not the number of the last
    // frame already finished.
    EXPECT_EQ(accumulator.Finish(SyntheticTransfer(1, 5))->sequence, 7u);
}

// A plan built where it stays, and one taken back before anything else changed, leave the accumulator as
// the plain appends would: a random stream of draws, possible frame ends and withdrawn captures ends the
// same frames, with the same pending work, as the stream without the withdrawn ones.
// A plan built where the accumulator keeps it, as the drain builds one: a binding and a texture per
// submission id, so that lists taken over from a recycled plan show through as wrong contents.
void BuildInPlace(WexorPicaVulkanDrawPlan& plan, std::uint64_t id) {
    // The plan must arrive blank, whatever a recycled or withdrawn plan left in its place before.
    EXPECT_TRUE(plan.vertexBindings.empty());
    EXPECT_TRUE(plan.textures.empty());
    EXPECT_EQ(plan.submissionId, 0u);
    // Assigning a whole synthetic plan would replace the two lists and lose their storage. They
    // are moved aside first and moved back afterwards, so the entries below go into the room the
    // plan came with.
    std::vector<WexorPicaVulkanVertexBinding> bindings = std::move(plan.vertexBindings);
    std::vector<WexorPicaVulkanTextureBinding> textures = std::move(plan.textures);
    plan = SyntheticPlan(id);
    plan.vertexBindings = std::move(bindings);
    plan.textures = std::move(textures);
    // The contents follow from the id, so they can be checked later without a second copy. Id 8
    // gives 8 % 7 + 1 = 2 bytes of value 8 and a texture unit of 8 % 3 = 2.
    plan.vertexBindings.emplace_back().bytes.assign(static_cast<std::size_t>(id % 7 + 1),
                                                    static_cast<std::uint8_t>(id));
    plan.textures.emplace_back().unit = static_cast<std::uint8_t>(id % 3);
}

// Compares ids pairwise. With the flag set, the lists of the actual draws are also checked,
// against what BuildInPlace derives from the id and not against the expected draws. That is why a
// plain stream, whose plans never went through BuildInPlace, can serve as the expected side.
void ExpectSameDraws(const std::vector<WexorPicaVulkanDrawPlan>& expected,
                     const std::vector<WexorPicaVulkanDrawPlan>& actual, bool builtInPlace) {
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t d = 0; d < expected.size(); ++d) {
        EXPECT_EQ(expected[d].submissionId, actual[d].submissionId);
        if (builtInPlace) {
            const std::uint64_t id = actual[d].submissionId;
            // Exactly one entry: a leftover from a recycled plan would make it two.
            ASSERT_EQ(actual[d].vertexBindings.size(), 1u);
            EXPECT_EQ(actual[d].vertexBindings[0].Bytes(),
                      std::vector<std::uint8_t>(static_cast<std::size_t>(id % 7 + 1), static_cast<std::uint8_t>(id)));
            ASSERT_EQ(actual[d].textures.size(), 1u);
            EXPECT_EQ(actual[d].textures[0].unit, id % 3);
        }
    }
}

// Plans built in place, withdrawn, or built into the room of recycled frames: every frame, identity and
// pending count is what plain appends give.
TEST(WexorPicaVisualFrameAccumulator, PlansBuiltInPlaceWithdrawnOrRecycledAgreeWithPlainAppends) {
    // A fixed seed makes every run draw the same streams, so a failing round can be repeated.
    std::mt19937 random(201);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        WexorPicaVisualFrameAccumulator plain;
        // Four accumulators see the same stream. This one and the plain one hold bare synthetic
        // plans; the other two hold plans with a binding and a texture, and differ from each other
        // just in recycling.
        WexorPicaVisualFrameAccumulator inPlace;
        WexorPicaVisualFrameAccumulator built;  // as the recycling one, without recycling
        WexorPicaVisualFrameAccumulator recycling;
        std::uint64_t nextDraw = 1;
        std::uint64_t nextTransfer = 100;
        for (int step = 0; step < 60; ++step) {
            // Of the five outcomes two append a draw, one appends and withdraws, one appends a
            // transfer and the default one ends the frame.
            switch (random() % 5) {
                case 0:
                case 1: {
                    const std::uint64_t id = nextDraw++;
                    plain.Append(SyntheticPlan(id));
                    // The plan is written through the returned reference, after the append itself
                    // is over. The identities compared later must therefore come from the finished
                    // plan and not from the blank one.
                    inPlace.AppendDraw() = SyntheticPlan(id);
                    BuildInPlace(built.AppendDraw(), id);
                    BuildInPlace(recycling.AppendDraw(), id);
                    break;
                }
                case 2:
                    // Id 9999 cannot meet a real one, since a round has at most 60 draws. The
                    // plain accumulator gets nothing here and the draw counter does not move, so
                    // any trace of the withdrawn draw shows up as a difference.
                    inPlace.AppendDraw() = SyntheticPlan(9999);
                    inPlace.RemoveLastDraw();
                    BuildInPlace(built.AppendDraw(), 9999);
                    built.RemoveLastDraw();
                    BuildInPlace(recycling.AppendDraw(), 9999);
                    recycling.RemoveLastDraw();
                    break;
                case 3: {
                    // The transfer follows the newest draw, which is id 0 as long as nothing was
                    // drawn in this round.
                    const auto transfer = SyntheticTransfer(nextTransfer++, nextDraw - 1);
                    plain.Append(transfer);
                    inPlace.Append(transfer);
                    built.Append(transfer);
                    recycling.Append(transfer);
                    break;
                }
                default: {
                    // Placed after the newest draw, so no draw counts as belonging to the next
                    // frame. With no draws pending, all four must give no frame and keep their
                    // transfers.
                    const auto scanout = SyntheticTransfer(nextTransfer++, nextDraw - 1);
                    const auto plainFrames = plain.FinishFrames(scanout, {}, {});
                    const auto inPlaceFrames = inPlace.FinishFrames(scanout, {}, {});
                    const auto builtFrames = built.FinishFrames(scanout, {}, {});
                    // Not const like the other three, because its draws are moved out when they
                    // are recycled.
                    auto recycledFrames = recycling.FinishFrames(scanout, {}, {});
                    ASSERT_EQ(plainFrames.size(), inPlaceFrames.size());
                    ASSERT_EQ(plainFrames.size(), builtFrames.size());
                    ASSERT_EQ(plainFrames.size(), recycledFrames.size());
                    for (std::size_t f = 0; f < plainFrames.size(); ++f) {
                        EXPECT_EQ(plainFrames[f].sequence, inPlaceFrames[f].sequence);
                        EXPECT_EQ(plainFrames[f].sequence, recycledFrames[f].sequence);
                        EXPECT_EQ(plainFrames[f].drawIdentities, inPlaceFrames[f].drawIdentities);
                        // The recycling stream is held against the built one here, since the plain
                        // plans lack the binding and the texture.
                        EXPECT_EQ(builtFrames[f].drawIdentities, recycledFrames[f].drawIdentities);
                        ExpectSameDraws(plainFrames[f].draws, inPlaceFrames[f].draws, false);
                        ExpectSameDraws(builtFrames[f].draws, recycledFrames[f].draws, true);
                    }
                    // Sometimes several frames come back at once, sometimes none.
                    for (auto& frame : recycledFrames) {
                        // About two thirds of the frames go back and the rest are dropped, so
                        // later plans find recycled room in some rounds and none in others. The
                        // comparisons above come first because recycling takes the draws away.
                        if (random() % 3 != 0) {
                            recycling.Recycle(std::move(frame.draws));
                        }
                    }
                }
            }
            ASSERT_EQ(plain.PendingDrawCount(), inPlace.PendingDrawCount());
            // Counted after every step and not just at a frame end, so a withdrawal that removes
            // too much or too little fails at once.
            ASSERT_EQ(plain.PendingDrawCount(), recycling.PendingDrawCount());
        }
        // A round may stop in the middle of a frame, so the draws still pending are compared as
        // well.
        const auto plainState = plain.CaptureState();
        const auto inPlaceState = inPlace.CaptureState();
        const auto recycledState = recycling.CaptureState();
        ExpectSameDraws(plainState.draws, inPlaceState.draws, false);
        ExpectSameDraws(plainState.draws, recycledState.draws, true);
    }
}

// What recycling is for: the next frame's plans get the lists of the plans in their places, empty with
// their room, a withdrawn draw gives them back to the next, and the list's own room serves a later run.
TEST(WexorPicaVisualFrameAccumulator, RecycledPlansLendTheirRoomToThePlansInTheirPlaces) {
    // The test follows storage addresses through three frames: the first is recycled, the second
    // builds its plans in the lists of the first, and the third gets the first frame's outer list.
    WexorPicaVisualFrameAccumulator accumulator;
    for (std::uint64_t id = 1; id <= 3; ++id) {
        BuildInPlace(accumulator.AppendDraw(), id);
    }
    std::vector<WexorPicaVisualFrame> first = accumulator.FinishFrames(SyntheticTransfer(100, 3), {}, {});
    ASSERT_EQ(first.size(), 1u);
    // These addresses are kept for comparison and never read through, since their storage changes
    // hands below.
    std::vector<const WexorPicaVulkanVertexBinding*> bindingRoom;
    std::vector<const WexorPicaVulkanTextureBinding*> textureRoom;
    for (const WexorPicaVulkanDrawPlan& plan : first[0].draws) {
        bindingRoom.push_back(plan.vertexBindings.data());
        textureRoom.push_back(plan.textures.data());
    }
    const WexorPicaVulkanDrawPlan* listRoom = first[0].draws.data();
    // Moving the outer list leaves its elements where they are, so the noted addresses stay
    // meaningful.
    accumulator.Recycle(std::move(first[0].draws));

    // Takes the room of the first place without filling it. The reference is not used after the
    // withdrawal, and draw 4 must then find that same room again.
    WexorPicaVulkanDrawPlan& withdrawn = accumulator.AppendDraw();
    EXPECT_EQ(withdrawn.vertexBindings.data(), bindingRoom[0]);
    accumulator.RemoveLastDraw();
    for (std::uint64_t id = 4; id <= 6; ++id) {
        WexorPicaVulkanDrawPlan& plan = accumulator.AppendDraw();
        // Ids 4, 5 and 6 map to places 0, 1 and 2. The addresses are checked before the plan is
        // built, while the lists are empty, so they show lent storage and not storage allocated
        // for new contents.
        EXPECT_EQ(plan.vertexBindings.data(), bindingRoom[id - 4]);
        EXPECT_EQ(plan.textures.data(), textureRoom[id - 4]);
        BuildInPlace(plan, id);
    }
    // A fourth place had no plan in the recycled frame: its plan starts without room.
    WexorPicaVulkanDrawPlan& extra = accumulator.AppendDraw();
    // Capacity, not size, is the point here: the lent lists are empty too, but they come with
    // room.
    EXPECT_EQ(extra.vertexBindings.capacity(), 0u);
    BuildInPlace(extra, 7);
    std::vector<WexorPicaVisualFrame> second = accumulator.FinishFrames(SyntheticTransfer(101, 7), {}, {});
    ASSERT_EQ(second.size(), 1u);
    // The same list is passed on both sides because just the check of the contents against the ids
    // matters. It shows that draws 4 to 7 hold their own values and none of those of draws 1 to 3.
    ExpectSameDraws(second[0].draws, second[0].draws, true);
    // The frame after takes the first frame's list for its run.
    BuildInPlace(accumulator.AppendDraw(), 8);
    std::vector<WexorPicaVisualFrame> third = accumulator.FinishFrames(SyntheticTransfer(102, 8), {}, {});
    ASSERT_EQ(third.size(), 1u);
    // One plan fits in a list that held three, so the storage need not move and the address noted
    // from the first frame comes back.
    EXPECT_EQ(third[0].draws.data(), listRoom);
    EXPECT_EQ(third[0].draws[0].submissionId, 8u);
}

}  // namespace
}  // namespace wexor::test
