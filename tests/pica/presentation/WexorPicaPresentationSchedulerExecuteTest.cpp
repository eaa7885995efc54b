// Executions of the presentation scheduler: fills and transfers around their draws, draws once per
// namespace and presentation, refusals that stop and keep what ran.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pica/presentation/PresentationSchedulerFixture.h"

namespace wexor::test {
namespace {

using WexorNativeGame::WexorPicaVisualFrameViewSample;
using Purpose = Frelk::RendererDuomar::PicaCompositionPurpose;

// Checks the order of the walk: at one id the fill comes first, then the draw, then the transfer.
// The whole call list is compared, so an extra or missing call fails too.
TEST_F(PresentationSchedulerTest, RunsFillsBeforeAndTransfersAfterTheDrawTheyName) {
    struct Case {
        const char* name;
        SyntheticWork work;
        std::vector<std::string> walk;  // the calls between publication and the presentation transfer
    };
    // Fills and transfers are placed by id order, even when no draw has the id they name. In the
    // first case only draw 7 exists: the transfer after 6 runs ahead of everything as 106, then
    // fill 7, draw 7 and transfer 107, and the fill before 9 and the transfer after 9 still run at
    // the end.
    const std::vector<Case> cases = {
        {"one draw",
         SyntheticWork{}.Draws({7}).FillsBefore({7, 9}).TransfersAfter({6, 7, 9}),
         {TransferCall(106), FillCall(7), DrawCall(7), TransferCall(107), FillCall(9), TransferCall(109)}},
        {"interleaved",
         SyntheticWork{}.Draws({3, 5, 8}).FillsBefore({3, 4, 8, 10}).TransfersAfter({2, 5, 6, 11}),
         {TransferCall(102), FillCall(3), DrawCall(3), FillCall(4), DrawCall(5), TransferCall(105), TransferCall(106),
          FillCall(8), DrawCall(8), FillCall(10), TransferCall(111)}},
        {"no draws", SyntheticWork{}.FillsBefore({1}).TransfersAfter({1}), {FillCall(1), TransferCall(101)}},
    };
    // SetUp has already begun host frame 1, so counting on from 10 gives each case a presentation
    // of its own.
    std::uint64_t hostFrame = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.calls.clear();
        backend.transfers.clear();
        scheduler.BeginPresentation(++hostFrame);
        ASSERT_TRUE(Run(c.work, 2, Kind::CurrentFrame, true)) << error;
        std::vector<std::string> expected = {PublishCall()};
        expected.insert(expected.end(), c.walk.begin(), c.walk.end());
        expected.push_back(TransferCall(1000));  // the presentation transfer as a snapshot
        expected.push_back(TransferCall(1000));  // and presented
        EXPECT_EQ(backend.calls, expected);
        ASSERT_FALSE(backend.transfers.empty());
        // The snapshot and the presented transfer have the same call text. Only the recorded view
        // tells them apart, so the present flag is checked there: set on the last transfer, not on
        // the first.
        EXPECT_TRUE(backend.transfers.back().present);
        EXPECT_FALSE(backend.transfers.front().present);
    }
}

// A sample without draws is not skipped. Its sequence is published with no draws, and the scanout
// is still copied once as a snapshot and once presented.
TEST_F(PresentationSchedulerTest, EmptyCurrentFramePublishesSnapshotsAndPresents) {
    ASSERT_TRUE(Run(SyntheticWork{}, 2, Kind::CurrentFrame, true)) << error;
    EXPECT_EQ(backend.calls, (std::vector<std::string>{PublishCall(), TransferCall(1000), TransferCall(1000)}));
    ASSERT_EQ(backend.published_sequences.size(), 1u);
    EXPECT_TRUE(backend.published_sequences[0].draws.empty());
    const auto& stats = scheduler.Stats();
    EXPECT_EQ(stats.execution_lists, 1u);
    EXPECT_EQ(stats.current_frame_lists, 1u);
    EXPECT_EQ(stats.display_snapshots_executed, 1u);
    EXPECT_EQ(stats.presented_transfers, 1u);
}

// The scanout appears here both as a transfer after draw 2 and as the presentation's own transfer.
// Run separately that would be three calls with id 1000; the expected list has two, one snapshot
// and one presented, and the copy left out is counted as avoided.
TEST_F(PresentationSchedulerTest, ATransferOfTheSampleThatIsItsScanoutIsNotCopiedAgain) {
    SyntheticWork work = SyntheticWork{}.Draws({1, 2});
    work.transfers.push_back(work.scanout);
    work.transfers.back().after_draw_submission_id = 2;
    ASSERT_TRUE(Run(work, 2, Kind::CurrentFrame, true)) << error;
    EXPECT_EQ(backend.calls, (std::vector<std::string>{PublishCall(), DrawCall(1), DrawCall(2), TransferCall(1000),
                                                       TransferCall(1000)}));
    EXPECT_EQ(scheduler.Stats().redundant_top_snapshot_copies_avoided, 1u);
    EXPECT_EQ(scheduler.Stats().display_snapshots_executed, 1u);
    EXPECT_EQ(scheduler.Stats().presented_transfers, 1u);
    EXPECT_TRUE(backend.transfers.back().present);
}

// Executed ids are kept per namespace: draws 4 and 5 may run in namespace 1 and again in namespace
// 2, but not twice in either.
TEST_F(PresentationSchedulerTest, ADrawRunsOncePerNamespaceAndPresentation) {
    const SyntheticWork work = SyntheticWork{}.Draws({4, 5});
    ASSERT_TRUE(Run(work, 1, Kind::NativeFrame));
    ASSERT_TRUE(Run(work, 2));
    const auto callsBefore = backend.calls.size();

    // The repeat is found before the backend is touched. Not even a publication is recorded, so
    // the count of published sequences stays at the two successful runs.
    EXPECT_FALSE(Run(work, 2));
    EXPECT_EQ(error, "PICA draw would execute more than once in one presentation");
    EXPECT_EQ(backend.calls.size(), callsBefore);
    EXPECT_EQ(scheduler.Stats().duplicate_draw_attempts, 1u);
    EXPECT_EQ(scheduler.Stats().composition_sequences_published, 2u);

    scheduler.BeginPresentation(1);  // the same host frame keeps what ran
    EXPECT_FALSE(Run(work, 2));
    // A new host frame forgets the ids of both namespaces, which is why both runs below succeed
    // with the same work.
    scheduler.BeginPresentation(2);
    EXPECT_TRUE(Run(work, 2)) << error;
    EXPECT_TRUE(Run(work, 1)) << error;
}

TEST_F(PresentationSchedulerTest, LaterSamplesOfOnePresentationAreCheckedAgainstEveryEarlierOne) {
    // Ids that interleave the earlier samples' ids: a repeat anywhere among them is refused, and a refused
    // sample's new ids are not kept.
    struct Step {
        SyntheticWork work;
        bool runs;
    };
    // The third step is refused because of 30 alone, and the fifth then runs 25, which shows that
    // the refused step did not record it. Step four repeats 20 from a sample that listed it after
    // 40, so finding repeats can't depend on ids arriving in order.
    const std::vector<Step> steps = {
        {SyntheticWork{}.Draws({10, 30}), true},  {SyntheticWork{}.Draws({40, 20}), true},
        {SyntheticWork{}.Draws({25, 30}), false}, {SyntheticWork{}.Draws({20}), false},
        {SyntheticWork{}.Draws({25}), true},      {SyntheticWork{}.Draws({5, 50}), true},
        {SyntheticWork{}.Draws({50}), false},     {SyntheticWork{}.Draws({10}), false},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Run(steps[i].work), steps[i].runs) << error;
    }
    // One for each refused step, although the third step also held a new id.
    EXPECT_EQ(scheduler.Stats().duplicate_draw_attempts, 4u);
    EXPECT_TRUE(Run(SyntheticWork{}.Draws({10, 20, 30}), 1)) << error;  // another namespace has its own
}

TEST_F(PresentationSchedulerTest, ARefusedSampleLeavesTheExecutedDrawsAsTheyWere) {
    struct Case {
        const char* name;
        WexorPicaVisualFrameViewSample sample;
    };
    // The broken samples are copies of this one, and all run in the one presentation from SetUp.
    // That makes the last run meaningful: it succeeds only if none of the refusals recorded 3 or
    // 4.
    const SyntheticWork work = SyntheticWork{}.Draws({3, 4});
    // Gives the ids 3, 4, 3: the repeat is not next to its first occurrence, so comparing
    // neighbours would miss it.
    WexorPicaVisualFrameViewSample repeated = work.Sample();
    repeated.draws.push_back(repeated.draws.front());
    // Ids otherwise rising, the order a sample's draws mostly come in.
    WexorPicaVisualFrameViewSample twiceInARow = work.Sample();
    // Gives the ids 3, 4, 4, which never fall, so the repeat shows only as an equal neighbour.
    twiceInARow.draws.push_back(twiceInARow.draws.back());
    WexorPicaVisualFrameViewSample withoutPlan = work.Sample();
    withoutPlan.draws.emplace_back();
    const std::vector<Case> cases = {
        {"an id twice", repeated}, {"an id twice in a row", twiceInARow}, {"a view without a plan", withoutPlan}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.calls.clear();
        // Calls the scheduler directly, since Run would take a fresh sample from the work and lose
        // the change. A view without a plan is refused with the same message as a repeat.
        EXPECT_FALSE(scheduler.Execute(backend, c.sample, 2, Kind::CurrentFrame, false, &error));
        EXPECT_EQ(error, "PICA draw would execute more than once in one presentation");
        EXPECT_TRUE(backend.calls.empty());
    }
    EXPECT_EQ(scheduler.Stats().duplicate_draw_attempts, 3u);
    EXPECT_EQ(scheduler.Stats().selected_draws, 0u);
    EXPECT_TRUE(Run(work)) << error;
}

// Uses a scheduler of its own because the fixture's has already begun a presentation. The refusal
// leaves all counters at their defaults and makes no backend call.
TEST_F(PresentationSchedulerTest, ExecutionNeedsAPresentation) {
    WexorNativeGame::WexorPicaPresentationScheduler fresh;
    EXPECT_FALSE(fresh.Execute(backend, SyntheticWork{}.Draws({1}).Sample(), 2, Kind::CurrentFrame, true, &error));
    EXPECT_EQ(error, "PICA presentation execution began without a host frame");
    EXPECT_EQ(fresh.Stats(), WexorNativeGame::WexorPicaPresentationSchedulerStats{});
    EXPECT_TRUE(backend.calls.empty());
}

TEST_F(PresentationSchedulerTest, PublishesOneReferencePerDrawMatchingTheDrawView) {
    // The first plan keeps its synthetic defaults and the second gets a different value for nearly
    // every tag, so a reference filled from the wrong plan can't match.
    SyntheticWork work = SyntheticWork{}.Draws({10, 11});
    work.plans[1].domain = 2;
    work.plans[1].layer = 4;
    work.plans[1].provenance = 3;
    work.plans[1].sourcePc = 0x00123456;
    work.plans[1].nativeValue = 9;
    work.plans[1].nativeActorGeometry = true;
    // Type 57 in the upper half and serial 3 below it. Together with the actor geometry flag this
    // is what makes the second draw a static shadow actor, while the untouched first one is not.
    work.plans[1].nativeActorIdentity = (std::uint64_t{57} << 32) | 3;
    work.plans[1].isolatedLighting = true;
    work.plans[1].temporalIdentity = {1, 2, 3, 4, 5};
    ASSERT_TRUE(Run(work, 2, Kind::Interpolated)) << error;

    ASSERT_EQ(backend.published_sequences.size(), 1u);
    const auto& sequence = backend.published_sequences[0];
    EXPECT_EQ(sequence.purpose, Purpose::Presentation);
    ASSERT_EQ(sequence.draws.size(), 2u);
    ASSERT_EQ(backend.draws.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& view = backend.draws[i];
        // Assembled by hand here instead of with BuildPicaCompositionDrawReference, so the
        // expectation does not lean on that helper.
        Frelk::RendererDuomar::PicaCompositionDrawReference fromView;
        fromView.drawId = view.drawId;
        // The values are matched by position: namespace, colour address, depth address, width,
        // height, colour format, depth format. A swapped pair would still compile.
        fromView.target = {view.namespaceId,      view.colorPhysicalAddress, view.depthPhysicalAddress,
                           view.framebufferWidth, view.framebufferHeight,    view.colorFormat,
                           view.depthFormat};
        Frelk::RendererDuomar::CopyPicaCompositionTags(view, fromView);
        fromView.staticShadowActor = view.staticShadowActor;
        EXPECT_EQ(fromView, sequence.draws[i]);
    }
    EXPECT_EQ(sequence.draws[0].target.namespaceId, 2u);
    EXPECT_EQ(sequence.draws[0].target.colorAddress, kSyntheticColorBuffer);
    EXPECT_EQ(sequence.draws[0].target.depthFormat, 3u);
    EXPECT_FALSE(sequence.draws[0].staticShadowActor);
    const auto& tagged = sequence.draws[1];
    EXPECT_TRUE(tagged.staticShadowActor);
    EXPECT_EQ(tagged.drawId, 11u);
    EXPECT_EQ(tagged.domain, 2u);
    EXPECT_EQ(tagged.layer, 4u);
    EXPECT_EQ(tagged.provenance, 3u);
    EXPECT_EQ(tagged.sourcePc, 0x00123456u);
    EXPECT_EQ(tagged.nativeValue, 9u);
    EXPECT_TRUE(tagged.nativeActorGeometry);
    EXPECT_EQ(tagged.nativeActorIdentity, work.plans[1].nativeActorIdentity);
    EXPECT_TRUE(tagged.isolatedLighting);
    EXPECT_EQ(tagged.temporalIdentity, work.plans[1].temporalIdentity);
}

TEST_F(PresentationSchedulerTest, OnlyPresentationKindsPrepareDrawsAndOnlyTheOthersRenderTheGameTargets) {
    struct Case {
        Kind kind;
        bool prepares;
        Purpose purpose;
        // A pointer to the counter that belongs to the kind, so one loop can check a different
        // member for each row.
        std::uint64_t WexorNativeGame::WexorPicaPresentationSchedulerStats::*listCounter;
    };
    using Stats = WexorNativeGame::WexorPicaPresentationSchedulerStats;
    const std::vector<Case> cases = {
        {Kind::CurrentFrame, true, Purpose::Presentation, &Stats::current_frame_lists},
        {Kind::Interpolated, true, Purpose::Presentation, &Stats::interpolated_frame_lists},
        {Kind::Repeated, true, Purpose::Presentation, &Stats::repeated_frame_lists},
        {Kind::DependencyFlush, false, Purpose::DependencyFlush, &Stats::dependency_flushes},
        {Kind::NativeFrame, false, Purpose::DependencyFlush, &Stats::native_frame_lists},
    };
    backend.wants_sequence_draw_preparation = true;
    SyntheticWork work = SyntheticWork{}.Draws({1, 2});
    WexorPicaVisualFrameViewSample sample = work.Sample();
    // The sample's number is added for each execution whatever its kind, which gives the total of
    // 5 over the five cases below.
    sample.interpolatedDraws = 1;
    std::uint64_t hostFrame = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        backend.calls.clear();
        // All cases submit draws 1 and 2 in namespace 2, so each needs a new host frame or it
        // would be refused as a repeat.
        scheduler.BeginPresentation(++hostFrame);
        ASSERT_TRUE(scheduler.Execute(backend, sample, 2, c.kind, false, &error)) << error;
        EXPECT_EQ(backend.published_sequences.back().purpose, c.purpose);
        const std::vector<std::string> prepared = {PrepareCall(1), PrepareCall(2)};
        // Looks for the two preparations directly after one another. A lone preparation in a kind
        // that should make none would slip past this search; the total at the end guards against
        // that.
        const bool sawPreparation = std::search(backend.calls.begin(), backend.calls.end(), prepared.begin(),
                                                prepared.end()) != backend.calls.end();
        EXPECT_EQ(sawPreparation, c.prepares);
        EXPECT_EQ(scheduler.Stats().*c.listCounter, 1u);
    }
    // The counters run on across presentations. Three preparing kinds with two draws give 6
    // prepared draws, and all five kinds give 10 selected and 10 executed.
    EXPECT_EQ(scheduler.Stats().prepared_draws, 6u);
    EXPECT_EQ(scheduler.Stats().execution_lists, 5u);
    EXPECT_EQ(scheduler.Stats().interpolated_draws, 5u);
    EXPECT_EQ(scheduler.Stats().executed_draws, 10u);
    EXPECT_EQ(scheduler.Stats().selected_draws, 10u);
}

TEST_F(PresentationSchedulerTest, ARefusalStopsTheExecutionAndKeepsWhatRan) {
    struct Case {
        const char* operation;
        // Counts calls of that operation from 1 within the case: 2 for SubmitPicaMemoryFill
        // refuses the fill before draw 2, not the second call overall.
        int call;
        std::vector<std::string> calls;  // up to and including the refused call
    };
    // Each list is the same walk cut off at the refused call, which is itself recorded. The second
    // transfer is the snapshot of the scanout, since 102 was the first, so the presented transfer
    // never follows.
    const std::vector<Case> cases = {
        {"PublishPicaCompositionSequence", 1, {PublishCall()}},
        {"PreparePicaSequenceDraw", 2, {PublishCall(), PrepareCall(1), PrepareCall(2)}},
        {"SubmitPicaMemoryFill",
         2,
         {PublishCall(), PrepareCall(1), PrepareCall(2), FillCall(1), DrawCall(1), FillCall(2)}},
        {"SubmitPicaDraw",
         2,
         {PublishCall(), PrepareCall(1), PrepareCall(2), FillCall(1), DrawCall(1), FillCall(2), DrawCall(2)}},
        {"SubmitPicaDisplayTransfer",
         2,
         {PublishCall(), PrepareCall(1), PrepareCall(2), FillCall(1), DrawCall(1), FillCall(2), DrawCall(2),
          TransferCall(102), TransferCall(1000)}},
    };
    backend.wants_sequence_draw_preparation = true;
    const SyntheticWork work = SyntheticWork{}.Draws({1, 2}).FillsBefore({1, 2}).TransfersAfter({2});
    std::uint64_t hostFrame = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        backend.calls.clear();
        scheduler.BeginPresentation(++hostFrame);
        backend.RefuseCall(c.operation, c.call, "backend refused");
        EXPECT_FALSE(Run(work, 2, Kind::CurrentFrame, true));
        EXPECT_EQ(error, "backend refused");
        EXPECT_EQ(backend.calls, c.calls);
        // The draws stay recorded as executed in this presentation.
        EXPECT_FALSE(Run(work));
        // This holds for the first case as well, where the publication was refused and no draw
        // reached the backend: the ids are recorded before the first backend call. Running the
        // same draws again takes a new presentation.
        EXPECT_EQ(error, "PICA draw would execute more than once in one presentation");
    }
    EXPECT_EQ(scheduler.Stats().composition_publication_failures, 1u);
    // Four of the five cases got past publication; only the first was refused there.
    EXPECT_EQ(scheduler.Stats().composition_sequences_published, 4u);
    EXPECT_EQ(scheduler.Stats().presented_transfers, 0u);
}

}  // namespace
}  // namespace wexor::test
