// The scheduler's state: composition identities, capture counters, timings, reset, restore and the name
// tables of its records.

#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pica/presentation/PresentationSchedulerFixture.h"

namespace wexor::test {
namespace {

using WexorNativeGame::WexorPicaPresentationSchedulerState;

// Keeps the order in which the backend accepted the sequences, so an identity used up by a refused
// publication shows as a gap.
std::vector<std::uint64_t> PublishedIds(const RecordingPicaRenderBackend& backend) {
    std::vector<std::uint64_t> ids;
    for (const auto& sequence : backend.published_sequences) {
        ids.push_back(sequence.sequenceId);
    }
    return ids;
}

// Adding one to the largest 64-bit value would wrap to 0, so the successor of that value is 1.
// Zero as input also yields 1.
TEST(CompositionSequenceId, CountsUpAndNeverYieldsZero) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> cases = {
        {1, 2}, {41, 42}, {kMax - 1, kMax}, {kMax, 1}, {0, 1}};
    for (const auto& [current, next] : cases) {
        EXPECT_EQ(WexorNativeGame::NextWexorPicaCompositionSequenceId(current), next) << current;
    }
}

// An identity is taken when a sequence goes to the backend, not when work is handed in. The first
// run takes 1, the two early failures take none, the refused publication takes 2 and the last run
// gets 3.
TEST_F(PresentationSchedulerTest, CompositionIdentitiesRunOnAcrossResetsAndRefusals) {
    const SyntheticWork work = SyntheticWork{}.Draws({1});
    ASSERT_TRUE(Run(work));
    EXPECT_FALSE(Run(work));  // fails validation: consumes nothing
    scheduler.Reset();
    EXPECT_FALSE(Run(work));  // no presentation after a reset: consumes nothing
    scheduler.BeginPresentation(2);
    backend.RefuseNext("PublishPicaCompositionSequence", "refused");
    EXPECT_FALSE(Run(work));  // refused at publication: consumes identity 2
    // A new presentation follows the refused one, so the last run starts without anything left
    // from it.
    scheduler.BeginPresentation(3);
    ASSERT_TRUE(Run(work)) << error;
    // The recording backend keeps only accepted sequences.
    EXPECT_EQ(PublishedIds(backend), (std::vector<std::uint64_t>{1, 3}));
}

TEST_F(PresentationSchedulerTest, CaptureCountsAndFinishingHandsTheWorkOver) {
    scheduler.Capture(SyntheticPlan(1));
    scheduler.Capture(SyntheticPlan(2));
    scheduler.Capture(SyntheticFill(2));
    scheduler.Capture(SyntheticTransfer(5, 2));
    EXPECT_EQ(scheduler.PendingDrawCount(), 2u);

    // Finishing moves the pending work into a frame and closes it with the given scanout. The
    // second argument of the transfer names the last captured draw, here 2.
    auto frames = scheduler.FinishFrames(SyntheticTransfer(6, 2), {}, {});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].sequence, 1u);
    EXPECT_EQ(frames[0].draws.size(), 2u);
    EXPECT_EQ(scheduler.PendingDrawCount(), 0u);
    // With no work pending there is no frame, and no sequence number is used up. That is why the
    // next frame gets 2 and not 3.
    EXPECT_FALSE(scheduler.FinishFrame(SyntheticTransfer(7, 2)).has_value());
    scheduler.Capture(SyntheticPlan(3));
    const auto frame = scheduler.FinishFrame(SyntheticTransfer(8, 3));
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->sequence, 2u);

    const auto& stats = scheduler.Stats();
    EXPECT_EQ(stats.produced_guest_draws, 3u);
    EXPECT_EQ(stats.captured_memory_fills, 1u);
    // Transfer 5 was captured, while 6, 7 and 8 were passed in as scanouts to finish frames. The
    // counter includes captured ones alone.
    EXPECT_EQ(stats.captured_display_transfers, 1u);
    EXPECT_EQ(stats.completed_visual_frames, 2u);
    EXPECT_EQ(stats.superseded_visual_frames, 0u);
}

// Plan lists come back from the thread that executed them; the next finish hands the room of the newest
// to the plans captured after it, and a reset forgets them.
TEST_F(PresentationSchedulerTest, HandedBackPlansLendTheirRoomAfterTheNextFinish) {
    std::uint64_t nextId = 1;
    // A frame of two plans, the second with the given number of vertex bindings.
    const auto frameOf = [&](std::size_t bindings) {
        scheduler.CaptureInPlace() = SyntheticPlan(nextId++);
        WexorNativeGame::WexorPicaVulkanDrawPlan& second = scheduler.CaptureInPlace();
        second.submissionId = nextId++;
        second.vertexBindings.resize(bindings);
        // After both plans nextId is one past the second id, so nextId - 1 names the last draw. In
        // the first frame the plans are 1 and 2, nextId is 3, and the scanout has completion 1003
        // after draw 2.
        auto frames = scheduler.FinishFrames(SyntheticTransfer(1000 + nextId, nextId - 1), {}, {});
        EXPECT_EQ(frames.size(), 1u);
        return std::move(frames.at(0));
    };
    // A finish without pending work yields no frame but still makes handed-back plan lists
    // available, which is the step under test.
    const auto finishNothing = [&] { EXPECT_TRUE(scheduler.FinishFrames(SyntheticTransfer(999, 0), {}, {}).empty()); };
    WexorNativeGame::WexorPicaVisualFrame older = frameOf(1);
    WexorNativeGame::WexorPicaVisualFrame old = frameOf(2);
    WexorNativeGame::WexorPicaVisualFrame newest = frameOf(3);
    // The address is noted before the plans are moved away. Moving a vector keeps its buffer, so
    // the same address can be recognised when the room is lent out.
    const auto* newestRoom = newest.draws[1].vertexBindings.data();
    // The lists are handed back on another thread, as an executing thread would do it, and the
    // newest goes last. The join makes all three arrive before the test goes on.
    std::thread executor([&] {
        scheduler.RecycleDraws(std::move(older.draws));
        scheduler.RecycleDraws(std::move(old.draws));
        scheduler.RecycleDraws(std::move(newest.draws));
    });
    executor.join();
    EXPECT_EQ(scheduler.CaptureInPlace().vertexBindings.capacity(), 0u);  // not before the next finish
    // Takes back the plan captured for the check above. Otherwise the next finish would find work
    // and return a frame.
    scheduler.WithdrawCapture();
    finishNothing();
    // The first capture takes the room of the first plan. The second then lines up with draws[1]
    // of the newest frame, whose buffer address was noted.
    scheduler.CaptureInPlace();
    const WexorNativeGame::WexorPicaVulkanDrawPlan& taker = scheduler.CaptureInPlace();
    EXPECT_EQ(taker.vertexBindings.data(), newestRoom);
    // Just the memory is reused. Old bindings left in the plan would become part of a new draw.
    EXPECT_TRUE(taker.vertexBindings.empty());
    // One withdrawal per capture, so the next frame again starts with nothing pending and has
    // exactly two plans.
    scheduler.WithdrawCapture();
    scheduler.WithdrawCapture();

    WexorNativeGame::WexorPicaVisualFrame last = frameOf(4);
    scheduler.RecycleDraws(std::move(last.draws));
    // The reset falls between handing back and finishing, so the finish below finds no list to
    // lend and the second plan starts without room.
    scheduler.Reset();
    finishNothing();
    scheduler.CaptureInPlace();
    EXPECT_EQ(scheduler.CaptureInPlace().vertexBindings.capacity(), 0u);
}

TEST_F(PresentationSchedulerTest, TimingTotalsClearOnlyWhenTheSwitchChangesOrOnReset) {
    // Walks the table of member pointers, so a total added to the table is checked here without a
    // change to the test.
    const auto totalsAreZero = [this] {
        for (const auto& total : WexorNativeGame::kWexorPicaPresentationSchedulerTotals) {
            if (scheduler.Timings().*total.seconds != 0.0) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(Run(SyntheticWork{}.Draws({1})));
    EXPECT_TRUE(totalsAreZero());  // no clock while timing is off

    scheduler.SetTimingEnabled(true);
    // Presenting is switched on here so that the time of the present transfer is measured too.
    // Without it that total would stay zero and the loop below would fail.
    ASSERT_TRUE(Run(SyntheticWork{}.Draws({2}), 2, Kind::CurrentFrame, true));
    const double executed = scheduler.Timings().execute_seconds;
    EXPECT_GT(executed, 0.0);
    // Submitting draws happens inside the execution, so its share cannot exceed the whole.
    EXPECT_LE(scheduler.Timings().draw_submission_seconds, executed);
    // Every step the execution went through has a total of its own.
    using Timings = WexorNativeGame::WexorPicaPresentationSchedulerTimings;
    for (const auto member :
         {&Timings::validation_seconds, &Timings::composition_publication_seconds, &Timings::draw_submission_seconds,
          &Timings::draw_view_construction_seconds, &Timings::draw_backend_submission_seconds,
          &Timings::snapshot_transfer_seconds, &Timings::present_transfer_seconds}) {
        EXPECT_GT(scheduler.Timings().*member, 0.0);
    }
    // Setting the switch to the value it already has is no change, so the measured totals must
    // survive.
    scheduler.SetTimingEnabled(true);
    EXPECT_EQ(scheduler.Timings().execute_seconds, executed);

    scheduler.Reset();
    EXPECT_TRUE(totalsAreZero());
    // A reset clears the totals but leaves the switch on, so measuring goes on with the next
    // execution.
    EXPECT_TRUE(scheduler.Timings().timing_enabled);
    scheduler.BeginPresentation(5);
    // This run gives the totals something to hold again, so the check after switching off proves
    // that they were cleared.
    ASSERT_TRUE(Run(SyntheticWork{}.Draws({3})));
    scheduler.SetTimingEnabled(false);
    EXPECT_TRUE(totalsAreZero());
    EXPECT_FALSE(scheduler.Timings().timing_enabled);
}

// Draw 9 stays captured and draw 1 is executed, so the reset has pending work, a snapshot and a
// running presentation to forget.
TEST_F(PresentationSchedulerTest, ResetForgetsWorkSnapshotsAndThePresentationButKeepsCounting) {
    scheduler.Capture(SyntheticPlan(9));
    ASSERT_TRUE(Run(SyntheticWork{}.Draws({1})));
    scheduler.Reset();

    EXPECT_EQ(scheduler.PendingDrawCount(), 0u);
    EXPECT_FALSE(scheduler.HasSnapshot(SyntheticTransfer(1000, 0), 2));
    EXPECT_FALSE(Run(SyntheticWork{}.Draws({1})));
    EXPECT_EQ(error, "PICA presentation execution began without a host frame");
    // The counters describe the scheduler's whole life. The reset adds to them and keeps the one
    // draw executed before it.
    EXPECT_EQ(scheduler.Stats().resets, 1u);
    EXPECT_EQ(scheduler.Stats().executed_draws, 1u);
    EXPECT_EQ(scheduler.CaptureState().accumulator.nextSequence, 1u);
    // The same host frame id starts a presentation again after a reset, and the draw may run again.
    scheduler.BeginPresentation(1);
    EXPECT_TRUE(Run(SyntheticWork{}.Draws({1}))) << error;
}

TEST_F(PresentationSchedulerTest, RestoreTakesOverAValidStateAndLeavesNoPresentation) {
    ASSERT_TRUE(Run(SyntheticWork{}.Draws({1})));
    WexorPicaPresentationSchedulerState saved;
    saved.accumulator.nextSequence = 12;
    saved.accumulator.draws.push_back(SyntheticPlan(30));
    // The key is namespace 2 with an output address, and the value is the completion id, 77.
    saved.presentedSnapshots[{2, 0x18555000}] = 77;

    WexorPicaPresentationSchedulerState invalid = saved;
    // Frame sequence numbers start at 1, so a state whose next number is 0 is refused. The checks
    // below show that the refusal leaves snapshots, pending work and the presentation as they
    // were.
    invalid.accumulator.nextSequence = 0;
    EXPECT_FALSE(scheduler.RestoreState(std::move(invalid)));
    EXPECT_TRUE(scheduler.HasSnapshot(SyntheticTransfer(1000, 0), 2));
    EXPECT_EQ(scheduler.PendingDrawCount(), 0u);
    EXPECT_TRUE(Run(SyntheticWork{}.Draws({2}))) << error;  // the presentation is still current

    ASSERT_TRUE(scheduler.RestoreState(saved));
    // Restoring replaces the stored snapshots and does not merge them, so the one from the first
    // run is gone.
    EXPECT_FALSE(scheduler.HasSnapshot(SyntheticTransfer(1000, 0), 2));
    auto restoredTransfer = SyntheticTransfer(77, 0);
    // Both parts have to fit for a match: the address finds the entry and completion 77 equals its
    // value.
    restoredTransfer.output_physical_address = 0x18555000;
    EXPECT_TRUE(scheduler.HasSnapshot(restoredTransfer, 2));
    EXPECT_EQ(scheduler.PendingDrawCount(), 1u);
    EXPECT_FALSE(Run(SyntheticWork{}.Draws({3})));
    EXPECT_EQ(error, "PICA presentation execution began without a host frame");
    scheduler.BeginPresentation(1);
    EXPECT_TRUE(Run(SyntheticWork{}.Draws({1}))) << error;  // the executed draws were forgotten

    const WexorPicaPresentationSchedulerState captured = scheduler.CaptureState();
    EXPECT_EQ(captured.accumulator.nextSequence, 12u);
    // Plan 30 is still pending because Run executes a sample of its own and does not consume
    // captured work.
    ASSERT_EQ(captured.accumulator.draws.size(), 1u);
    EXPECT_EQ(captured.accumulator.draws[0].submissionId, 30u);
    // One entry is the restored one at 0x18555000, the other comes from the scanout of the last
    // run.
    EXPECT_EQ(captured.presentedSnapshots.size(), 2u);
    EXPECT_EQ(scheduler.Stats().resets, 0u);
}

TEST(PresentationSchedulerState, MoveAssignmentTakesEverythingAndEmptiesTheSource) {
    WexorPicaPresentationSchedulerState source;
    source.accumulator.nextSequence = 4;
    source.accumulator.draws.push_back(SyntheticPlan(1));
    source.accumulator.memoryFills.push_back(SyntheticFill(1));
    source.accumulator.displayTransfers.push_back(SyntheticTransfer(3, 1));
    source.presentedSnapshots[{1, 0x18000000}] = 3;
    WexorPicaPresentationSchedulerState target;
    // The target starts with a draw of its own, so the test can tell replacing from appending.
    target.accumulator.draws.push_back(SyntheticPlan(99));

    target = std::move(source);
    EXPECT_EQ(target.accumulator.nextSequence, 4u);
    ASSERT_EQ(target.accumulator.draws.size(), 1u);
    EXPECT_EQ(target.accumulator.draws[0].submissionId, 1u);
    EXPECT_EQ(target.accumulator.memoryFills.size(), 1u);
    EXPECT_EQ(target.accumulator.displayTransfers.size(), 1u);
    EXPECT_EQ(target.presentedSnapshots.size(), 1u);
    // The standard promises a valid but otherwise unspecified state for containers such as a
    // moved-from map. Emptiness is therefore checked here as a rule of this type, so that no work
    // can be handled twice.
    EXPECT_TRUE(source.accumulator.draws.empty());
    EXPECT_TRUE(source.accumulator.memoryFills.empty());
    EXPECT_TRUE(source.accumulator.displayTransfers.empty());
    EXPECT_TRUE(source.presentedSnapshots.empty());
}

// Byte offset of a member reached through a table entry.
template <typename Record, typename Member>
std::size_t OffsetOf(const Record& record, Member Record::*member) {
    // The offsetof macro needs a member's name, but the tables hold member pointers, so the offset
    // is the distance between the member's address and the record's.
    return reinterpret_cast<std::uintptr_t>(&(record.*member)) - reinterpret_cast<std::uintptr_t>(&record);
}

TEST(PresentationSchedulerNames, TablesListEveryMemberOnceInRecordOrder) {
    const WexorNativeGame::WexorPicaPresentationSchedulerStats stats;
    const auto& counters = WexorNativeGame::kWexorPicaPresentationSchedulerCounters;
    // The size shows that no member is missing from the table: one counter without an entry makes
    // the record 8 bytes larger. The loop then requires entry i at byte i * 8, so the third sits
    // at 16, which rules out duplicates and a changed order.
    EXPECT_EQ(sizeof(stats), counters.size() * sizeof(std::uint64_t));
    for (std::size_t i = 0; i < counters.size(); ++i) {
        EXPECT_EQ(OffsetOf(stats, counters[i].value), i * sizeof(std::uint64_t)) << counters[i].name;
    }
    // The index is a constant beside the table and has to move along when a counter is inserted
    // before this entry.
    EXPECT_EQ(counters[WexorNativeGame::kWexorPicaPresentationListCountersBegin].name, "current_frame_lists");

    const WexorNativeGame::WexorPicaPresentationSchedulerTimings timings;
    const auto& totals = WexorNativeGame::kWexorPicaPresentationSchedulerTotals;
    // The extra 8 bytes hold timing_enabled and its padding in front of the totals. The first
    // total therefore starts at byte 8 and the third at 24.
    EXPECT_EQ(sizeof(timings), (totals.size() + 1) * sizeof(double));
    for (std::size_t i = 0; i < totals.size(); ++i) {
        EXPECT_EQ(OffsetOf(timings, totals[i].seconds), (i + 1) * sizeof(double)) << totals[i].name;
    }
}

}  // namespace
}  // namespace wexor::test
