// The composition schedule: compiling a sequence (its refusals leave the schedule reset), runs and target
// tallies, consuming draws in order, the move that empties its source, the empty presentation the backend
// takes, and the anchor queries over anchors the tests place.
#include "frelk/wexor/shadows/PicaCompositionSchedule.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Frelk::RendererDuomar {

// Places anchors the way the schedule's anchor placement will.
struct PicaCompositionScheduleTestHook {
    static void AddStageAnchor(PicaCompositionSchedule& s, const PicaCompositionStageAnchor& a) {
        s.stageAnchors_.push_back(a);
    }
    static void AddGeometryAnchor(PicaCompositionSchedule& s, const PicaCompositionStageAnchor& a) {
        s.geometryAnchors_.push_back(a);
    }
};

}  // namespace Frelk::RendererDuomar

namespace {

using namespace Frelk::RendererDuomar;
using Hook = PicaCompositionScheduleTestHook;

constexpr PicaCompositionTargetReference kTop{2, 0x18300000, 0x18400000, 400, 240, 0, 3};
constexpr PicaCompositionTargetReference kBottom{2, 0x18500000, 0x18600000, 320, 240, 0, 3};

PicaCompositionDrawReference Draw(std::uint64_t drawId, const PicaCompositionTargetReference& target,
                                  std::uint8_t layer = 1) {
    PicaCompositionDrawReference draw;
    draw.drawId = drawId;
    draw.target = target;
    draw.domain = layer == 4 ? 2 : 1;
    draw.layer = layer;
    draw.provenance = 1;
    return draw;
}

PicaCompositionSequenceView View(const std::vector<PicaCompositionDrawReference>& draws, std::uint64_t id = 41,
                                 PicaCompositionPurpose purpose = PicaCompositionPurpose::Presentation) {
    return {.schema = 5,
            .sequenceId = id,
            .draws = draws.empty() ? nullptr : draws.data(),
            .drawCount = draws.size(),
            .purpose = purpose};
}

// Five draws: two opaque and one transparent on the top screen (the transparent one a run of its own), a
// user-interface draw on the bottom screen, then the top screen again.
std::vector<PicaCompositionDrawReference> FiveDraws() {
    return {Draw(1, kTop), Draw(2, kTop), Draw(3, kTop, 2), Draw(4, kBottom, 4), Draw(5, kTop)};
}

TEST(PicaCompositionSchedule, RefusalsPassTheRuleMessageAndLeaveTheScheduleReset) {
    using Draws = std::vector<PicaCompositionDrawReference>;
    struct Case {
        const char* name;
        std::function<void(PicaCompositionSequenceView&, Draws&)> edit;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"schema 4", [](auto& v, auto&) { v.schema = 4; }, "native PICA composition sequence schema is unsupported"},
        {"identity 0", [](auto& v, auto&) { v.sequenceId = 0; },
         "native PICA composition sequence identity is missing"},
        {"purpose 2", [](auto& v, auto&) { v.purpose = static_cast<PicaCompositionPurpose>(2); },
         "native PICA composition purpose is unsupported"},
        {"no draws", [](auto& v, auto&) { v.drawCount = 0; }, "native PICA composition sequence has no draws"},
        {"repeated draw", [](auto&, auto& d) { d[4].drawId = 2; },
         "native PICA composition sequence has an invalid draw identity"},
        {"height 0", [](auto&, auto& d) { d[3].target.height = 0; },
         "native PICA composition sequence has an invalid target extent"},
        {"layer 4 in the scene", [](auto&, auto& d) { d[0].layer = 4; },
         "native PICA composition layer contradicts its domain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PicaCompositionSchedule schedule;
        const Draws previous = FiveDraws();
        ASSERT_TRUE(schedule.Compile(View(previous, 7), nullptr));
        Draws draws = FiveDraws();
        PicaCompositionSequenceView view = View(draws);
        c.edit(view, draws);
        std::string error;
        EXPECT_FALSE(schedule.Compile(view, &error));
        EXPECT_EQ(error, c.message);
        EXPECT_FALSE(schedule.Valid());
        EXPECT_EQ(schedule.SequenceId(), 0u);
        EXPECT_EQ(schedule.Stats(), PicaCompositionScheduleStats{});
    }
}

TEST(PicaCompositionSchedule, CompilationCopiesReferencesAndTalliesRunsAndTargets) {
    std::vector<PicaCompositionDrawReference> draws = FiveDraws();
    PicaCompositionSchedule schedule;
    ASSERT_TRUE(schedule.Compile(View(draws, 99, PicaCompositionPurpose::DependencyFlush), nullptr));
    draws.clear();  // the schedule keeps copies
    EXPECT_TRUE(schedule.Valid());
    EXPECT_EQ(schedule.SequenceId(), 99u);
    EXPECT_EQ(schedule.Purpose(), PicaCompositionPurpose::DependencyFlush);
    ASSERT_EQ(schedule.Draws().size(), 5u);
    EXPECT_EQ(schedule.Draws()[3], Draw(4, kBottom, 4));

    const std::vector<std::pair<std::uint64_t, std::uint64_t>> runs = {{0, 2}, {2, 1}, {3, 1}, {4, 1}};
    ASSERT_EQ(schedule.Runs().size(), runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(schedule.Runs()[i].firstDraw, runs[i].first) << i;
        EXPECT_EQ(schedule.Runs()[i].drawCount, runs[i].second) << i;
    }
    ASSERT_EQ(schedule.Targets().size(), 2u);
    const PicaCompositionTargetRecord top{.target = kTop, .drawCount = 4, .layer1Draws = 3, .layer2Draws = 1};
    const PicaCompositionTargetRecord bottom{.target = kBottom, .drawCount = 1, .layer4Draws = 1};
    EXPECT_EQ(schedule.Targets()[0], top);
    EXPECT_EQ(schedule.Targets()[1], bottom);
    const PicaCompositionScheduleStats stats = schedule.Stats();
    EXPECT_EQ(stats.drawCount, 5u);
    EXPECT_EQ(stats.runCount, 4u);
    EXPECT_EQ(stats.targetCount, 2u);
    EXPECT_EQ(stats.stageAnchorCount, 0u);
    EXPECT_EQ(stats.targetsByClassification[0], 2u);
}

TEST(PicaCompositionSchedule, DrawsAreConsumedInOrderAndEveryOtherReferenceIsRejected) {
    const std::vector<PicaCompositionDrawReference> draws = FiveDraws();
    PicaCompositionSchedule schedule;
    std::string error;
    EXPECT_FALSE(schedule.ConsumeDraw(draws[0], &error));
    EXPECT_EQ(error, "native PICA draw has no matching composition schedule entry");
    ASSERT_TRUE(schedule.Compile(View(draws), nullptr));

    PicaCompositionDrawReference changed = draws[0];
    changed.nativeValue = 1;  // any member differs
    struct Step {
        PicaCompositionDrawReference reference;
        const char* failure;  // null: consumed
    };
    const std::vector<Step> steps = {
        {draws[1], "native PICA draw contradicts its composition schedule"},
        {changed, "native PICA draw contradicts its composition schedule"},
        {draws[0], nullptr},
        {draws[1], nullptr},
        {draws[2], nullptr},
        {draws[3], nullptr},
        {draws[4], nullptr},
        {draws[4], "native PICA draw has no matching composition schedule entry"},
    };
    std::uint64_t consumed = 0;
    std::uint32_t rejected = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        error.clear();
        const bool accepted = schedule.ConsumeDraw(steps[i].reference, &error);
        EXPECT_EQ(accepted, steps[i].failure == nullptr);
        EXPECT_EQ(error, steps[i].failure == nullptr ? "" : steps[i].failure);
        accepted ? ++consumed : ++rejected;
        EXPECT_EQ(schedule.ConsumedDrawCount(), consumed);
        EXPECT_EQ(schedule.Stats().rejectedDrawCount, rejected);
    }
    EXPECT_EQ(schedule.Stats().consumedDrawCount, 5u);
}

TEST(PicaCompositionSchedule, MovingTakesTheVectorsAndCopiesTheScalars) {
    const std::vector<PicaCompositionDrawReference> draws = FiveDraws();
    PicaCompositionSchedule source;
    ASSERT_TRUE(source.Compile(View(draws), nullptr));
    Hook::AddStageAnchor(source, {.stage = 3, .target = kTop, .drawPosition = 2, .anchorDrawId = 3});
    ASSERT_TRUE(source.ConsumeDraw(draws[0], nullptr));
    PicaCompositionSchedule target;
    target = std::move(source);
    EXPECT_TRUE(target.Valid());
    EXPECT_EQ(target.Stats().drawCount, 5u);
    EXPECT_EQ(target.Stats().stageAnchorCount, 1u);
    EXPECT_EQ(target.ConsumedDrawCount(), 1u);
    const PicaCompositionScheduleStats left = source.Stats();
    EXPECT_EQ(left.drawCount + left.runCount + left.targetCount + left.stageAnchorCount, 0u);
    EXPECT_TRUE(source.Valid());  // the scalars were copied, not cleared
    EXPECT_EQ(source.SequenceId(), 41u);
}

TEST(PicaCompositionSchedule, AnEmptyPresentationCompilesOnlyThroughItsOwnEntry) {
    PicaCompositionSchedule schedule;
    std::string error;
    EXPECT_FALSE(schedule.Compile(View({}), &error));
    EXPECT_EQ(error, "native PICA composition sequence has no draws");
    EXPECT_TRUE(schedule.Compile(View({}, 5, PicaCompositionPurpose::DependencyFlush), nullptr));

    EXPECT_TRUE(schedule.CompileEmptyPresentation(View({}, 6), &error));
    EXPECT_TRUE(schedule.Valid());
    EXPECT_EQ(schedule.Purpose(), PicaCompositionPurpose::Presentation);
    EXPECT_EQ(schedule.SequenceId(), 6u);
    EXPECT_EQ(schedule.Stats(), PicaCompositionScheduleStats{});

    PicaCompositionSequenceView badSchema = View({}, 8);
    badSchema.schema = 4;
    EXPECT_FALSE(schedule.CompileEmptyPresentation(badSchema, &error));
    EXPECT_EQ(error, "native PICA composition sequence schema is unsupported");
    EXPECT_FALSE(schedule.Valid());
    const std::vector<PicaCompositionDrawReference> draws = FiveDraws();
    EXPECT_FALSE(schedule.CompileEmptyPresentation(View(draws, 9), &error));
    EXPECT_EQ(error, "native PICA composition sequence is not an empty presentation");
}

TEST(PicaCompositionSchedule, AnchorQueriesFindPlacedAnchorsOnly) {
    const std::vector<PicaCompositionDrawReference> draws = FiveDraws();
    PicaCompositionSchedule schedule;
    ASSERT_TRUE(schedule.Compile(View(draws), nullptr));
    EXPECT_EQ(schedule.FindAnchorBeforeDraw(3, kTop, 3), nullptr);
    EXPECT_EQ(schedule.FindPublishedGeometryAnchor(kTop), nullptr);

    const PicaCompositionStageAnchor end{.stage = 3, .target = kTop, .drawPosition = 5, .atTargetEnd = true};
    const PicaCompositionStageAnchor before{.stage = 3, .target = kTop, .drawPosition = 2, .anchorDrawId = 3};
    const PicaCompositionStageAnchor grass{.stage = 6, .target = kTop, .drawPosition = 2, .anchorDrawId = 3};
    Hook::AddStageAnchor(schedule, end);
    Hook::AddStageAnchor(schedule, before);
    Hook::AddGeometryAnchor(schedule, grass);
    const PicaCompositionStageAnchor* found = schedule.FindAnchorBeforeDraw(3, kTop, 3);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, before);
    EXPECT_EQ(schedule.FindAnchorBeforeDraw(3, kTop, 0), nullptr);  // the target-end anchor is not one
    EXPECT_EQ(schedule.FindAnchorBeforeDraw(4, kTop, 3), nullptr);
    EXPECT_EQ(schedule.FindAnchorBeforeDraw(3, kBottom, 3), nullptr);
    ASSERT_NE(schedule.FindPublishedGeometryAnchor(kTop), nullptr);
    EXPECT_EQ(*schedule.FindPublishedGeometryAnchor(kTop), grass);
    EXPECT_EQ(schedule.FindPublishedGeometryAnchor(kBottom), nullptr);

    // A pass finds the target's first anchor of its stage, else of its fallback stage.
    using Plan = Frelk::Renderer::ExtensionPassSchedulePlan;
    ASSERT_NE(FindPicaEffectPassAnchor(schedule, Plan(17, 3, std::nullopt), kTop), nullptr);
    EXPECT_EQ(*FindPicaEffectPassAnchor(schedule, Plan(17, 3, std::nullopt), kTop), end);
    ASSERT_NE(FindPicaEffectPassAnchor(schedule, Plan(17, 2, 3), kTop), nullptr);
    EXPECT_EQ(*FindPicaEffectPassAnchor(schedule, Plan(17, 2, 3), kTop), end);
    EXPECT_EQ(FindPicaEffectPassAnchor(schedule, Plan(17, 2, std::nullopt), kTop), nullptr);
    EXPECT_EQ(FindPicaEffectPassAnchor(schedule, Plan(17, 3, std::nullopt), kBottom), nullptr);
    EXPECT_EQ(FindPicaEffectPassAnchor(schedule, Plan(), kTop), nullptr) << "an invalid plan finds none";

    EXPECT_FALSE(schedule.Reached(before));
    ASSERT_TRUE(schedule.ConsumeDraw(draws[0], nullptr));
    ASSERT_TRUE(schedule.ConsumeDraw(draws[1], nullptr));
    EXPECT_TRUE(schedule.Reached(before));
    EXPECT_FALSE(schedule.Reached(end));
    schedule.Reset();
    EXPECT_FALSE(schedule.Reached(PicaCompositionStageAnchor{}));

    // A reset schedule holds no anchor; until anchors are placed by compilation there is no boundary.
    const Frelk::Renderer::ExtensionPassSchedulePlan plan(17, 3, 5);
    EXPECT_EQ(FindPicaEffectPassAnchor(schedule, plan, kTop), nullptr);
    EXPECT_EQ(BuildPicaExtensionScheduleBoundary(schedule, before), PicaExtensionScheduleBoundary{});
}

TEST(PicaCompositionSchedule, ABoundaryNamesOnlyTheTargetsOwnAnchorOfItsStage) {
    const std::vector<PicaCompositionDrawReference> draws = FiveDraws();
    PicaCompositionSchedule schedule;
    ASSERT_TRUE(schedule.Compile(View(draws, 41), nullptr));
    const PicaCompositionStageAnchor before{.stage = 3, .target = kTop, .drawPosition = 2, .anchorDrawId = 3};
    const PicaCompositionStageAnchor later{.stage = 3, .target = kTop, .drawPosition = 4, .anchorDrawId = 5};
    const PicaCompositionStageAnchor end{.stage = 9, .target = kBottom, .drawPosition = 4, .atTargetEnd = true};
    Hook::AddStageAnchor(schedule, before);
    Hook::AddStageAnchor(schedule, later);
    Hook::AddStageAnchor(schedule, end);

    PicaExtensionScheduleBoundary expected{.sequenceId = 41,
                                           .surface = BuildPicaExtensionSurfaceIdentity(kTop),
                                           .stage = 3,
                                           .atTargetEnd = 0,
                                           .drawIdentity = 3,
                                           .reached = false};
    EXPECT_EQ(BuildPicaExtensionScheduleBoundary(schedule, before), expected);
    ASSERT_TRUE(schedule.ConsumeDraw(draws[0], nullptr));
    ASSERT_TRUE(schedule.ConsumeDraw(draws[1], nullptr));
    expected.reached = true;
    EXPECT_EQ(BuildPicaExtensionScheduleBoundary(schedule, before), expected);
    EXPECT_TRUE(BuildPicaExtensionScheduleBoundary(schedule, before).StructurallyValid());
    // Only the target's first anchor of the stage is a boundary, and only when equal in every member.
    EXPECT_EQ(BuildPicaExtensionScheduleBoundary(schedule, later), PicaExtensionScheduleBoundary{});
    PicaCompositionStageAnchor moved = before;
    moved.drawPosition = 1;
    EXPECT_EQ(BuildPicaExtensionScheduleBoundary(schedule, moved), PicaExtensionScheduleBoundary{});
    const PicaExtensionScheduleBoundary atEnd = BuildPicaExtensionScheduleBoundary(schedule, end);
    EXPECT_EQ(atEnd.atTargetEnd, 1);
    EXPECT_EQ(atEnd.drawIdentity, 0u);
    EXPECT_EQ(atEnd.surface, BuildPicaExtensionSurfaceIdentity(kBottom));
    EXPECT_NE(atEnd.surface, expected.surface);

    // FNV-1a over the seven members as eight little-endian bytes each.
    std::uint64_t hash = 0x14650fb0739d0383ull;
    for (const std::uint64_t field : {2ull, 0x18300000ull, 0x18400000ull, 400ull, 240ull, 0ull, 3ull}) {
        for (int byte = 0; byte < 8; ++byte) {
            hash = (hash ^ ((field >> (8 * byte)) & 0xff)) * 0x100000001b3ull;
        }
    }
    EXPECT_EQ(BuildPicaExtensionSurfaceIdentity(kTop).Hash(), hash);
    // The first two words: the target's namespace word and its colour address.
    EXPECT_EQ(BuildPicaExtensionSurfaceIdentity(kTop).words[0], 2u);
    EXPECT_EQ(BuildPicaExtensionSurfaceIdentity(kTop).words[1], 0x18300000u);
    schedule.Reset();
    EXPECT_EQ(BuildPicaExtensionScheduleBoundary(schedule, before), PicaExtensionScheduleBoundary{});
}

TEST(PicaCompositionSchedule, ADisplayCompositionIsCompleteOnceTheTargetsLastDrawWasConsumed) {
    const std::vector<PicaCompositionDrawReference> draws = FiveDraws();
    PicaCompositionSchedule schedule;
    EXPECT_EQ(ResolvePicaDisplayComposition(schedule, kTop), PicaDisplayComposition{});
    ASSERT_TRUE(schedule.Compile(View(draws), nullptr));
    constexpr PicaCompositionTargetReference kElsewhere{2, 0x18700000, 0, 400, 240, 0, 3};
    // After each consumed draw: whether the top and the bottom screen are complete.
    const std::vector<std::pair<bool, bool>> expected = {
        {false, false}, {false, false}, {false, false}, {false, true}, {true, true}};
    for (std::size_t i = 0; i < draws.size(); ++i) {
        ASSERT_TRUE(schedule.ConsumeDraw(draws[i], nullptr));
        const PicaDisplayComposition top = ResolvePicaDisplayComposition(schedule, kTop);
        const PicaDisplayComposition bottom = ResolvePicaDisplayComposition(schedule, kBottom);
        EXPECT_EQ(top.sequenceId, 41u);
        EXPECT_EQ(top.domain, 0u);
        EXPECT_EQ(top.complete, expected[i].first) << i;
        EXPECT_EQ(bottom.complete, expected[i].second) << i;
    }
    EXPECT_FALSE(ResolvePicaDisplayComposition(schedule, kElsewhere).complete);
}

}  // namespace
