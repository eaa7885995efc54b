// The composition schedule: compiling a sequence (its refusals leave the schedule reset), runs, target
// classifications and the anchors they place, consuming draws in order, the move that empties its source,
// the empty presentation the backend takes, the anchor queries, boundaries and display compositions.
#include "frelk/wexor/shadows/PicaCompositionSchedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Frelk::RendererDuomar;

// The members run namespace, colour address, depth address, width, height, colour format and depth
// format. The two screens share the namespace, the height and both formats, so the addresses and
// the width are what tells them apart when draws are grouped by target.
constexpr PicaCompositionTargetReference kTop{2, 0x18300000, 0x18400000, 400, 240, 0, 3};
constexpr PicaCompositionTargetReference kBottom{2, 0x18500000, 0x18600000, 320, 240, 0, 3};

// The domain follows from the layer so that a plain call gives a pair Compile accepts: layer 4 is
// put in domain 2, layers 1 to 3 in domain 1. Tests that need a contradictory pair change one of
// the two members afterwards.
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

// The view borrows the vector's storage, so the vector must outlive the view and must not be
// resized while the view is in use. An empty vector gives a null pointer and a count of 0, which
// is why passing a temporary empty vector leaves nothing dangling.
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

// Each case starts from a schedule that already holds a good sequence, then compiles one with a
// single thing wrong. Without the first compile, a refusal that merely left the schedule untouched
// would look the same as one that reset it.
TEST(PicaCompositionSchedule, RefusalsPassTheRuleMessageAndLeaveTheScheduleReset) {
    using Draws = std::vector<PicaCompositionDrawReference>;
    struct Case {
        const char* name;
        // An edit may change the view or the draws. The view is built before the edit runs, so an
        // edit may overwrite elements in place, but adding or removing draws could leave the view
        // with a stale pointer or count.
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
        {"transparent world in the UI domain", [](auto&, auto& d) { d[3].layer = 2; },
         "native PICA composition layer contradicts its domain"},
        {"layer 5", [](auto&, auto& d) { d[1].layer = 5; }, "native PICA composition layer contradicts its domain"},
        // The UI draw on the bottom screen differs from the first draw in everything but the identity.
        {"one identity on two unlike draws", [](auto&, auto& d) { d[3].drawId = 1; },
         "native PICA composition sequence has an invalid draw identity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PicaCompositionSchedule schedule;
        const Draws previous = FiveDraws();
        // Identity 7 marks the earlier sequence. If a refused compile kept the old state, the
        // check for identity 0 below would see 7 instead.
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

// FiveDraws gives the top screen opaque draws at positions 0, 1 and 4 with a transparent one at 2,
// and the bottom screen one UI draw at 3. The expected runs, counts and classifications below all
// follow from that order.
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

    // Pairs of first draw and draw count. Draws 0 and 1 are alike but for their identity and share
    // a run. Draw 4 equals them too, yet it starts a run of its own, because a run covers
    // neighbouring draws only: 2 + 1 + 1 + 1 = 5 draws in 4 runs.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> runs = {{0, 2}, {2, 1}, {3, 1}, {4, 1}};
    ASSERT_EQ(schedule.Runs().size(), runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(schedule.Runs()[i].firstDraw, runs[i].first) << i;
        EXPECT_EQ(schedule.Runs()[i].drawCount, runs[i].second) << i;
    }
    ASSERT_EQ(schedule.Targets().size(), 2u);
    // The top screen's opaque draws are not contiguous; the bottom screen has no scene draw.
    const PicaCompositionTargetSchedule top{
        .target = kTop, .classification = 4, .drawCount = 4, .opaqueWorldCount = 3, .transparentWorldCount = 1};
    const PicaCompositionTargetSchedule bottom{.target = kBottom, .classification = 1, .drawCount = 1, .uiCount = 1};
    // Targets are listed in the order in which the sequence first draws to them, so the top screen
    // comes first although it is also the last one drawn to.
    EXPECT_EQ(schedule.Targets()[0], top);
    EXPECT_EQ(schedule.Targets()[1], bottom);
    const PicaCompositionScheduleStats stats = schedule.Stats();
    EXPECT_EQ(stats.drawCount, 5u);
    EXPECT_EQ(stats.runCount, 4u);
    EXPECT_EQ(stats.targetCount, 2u);
    EXPECT_EQ(stats.anchorCount, 3u);  // 3 before the first draw, 0 and 9 after the top screen's last
    // The bottom screen is counted here because it holds nothing but UI. The top screen counts as
    // noncontiguous, and worldStageTargets stays 0 because neither target has classification 0.
    EXPECT_EQ(stats.nonSceneTargets, 1u);
    EXPECT_EQ(stats.noncontiguousWorldTargets, 1u);
    EXPECT_EQ(stats.worldStageTargets, 0u);
}

// A refused draw must not move the schedule on: the two wrong references come first, and the right
// first draw is still accepted after them. The totals end at 5 consumed and 3 mismatches, the
// third being the last draw offered again once the sequence is used up.
TEST(PicaCompositionSchedule, DrawsAreConsumedInOrderAndEveryOtherReferenceIsRejected) {
    const std::vector<PicaCompositionDrawReference> draws = FiveDraws();
    PicaCompositionSchedule schedule;
    std::string error;
    // Before any compile there is no entry to compare with, so the message is the same as after
    // the last draw, not the one for a contradiction. Compile then starts the mismatch count
    // afresh, as the loop below expects 1 after its first refusal.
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
    std::uint32_t mismatches = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        // The string is reused between steps. Clearing it keeps the message of an earlier refusal
        // from being taken for one given by an accepted draw.
        error.clear();
        const bool accepted = schedule.ConsumeDraw(steps[i].reference, &error);
        EXPECT_EQ(accepted, steps[i].failure == nullptr);
        EXPECT_EQ(error, steps[i].failure == nullptr ? "" : steps[i].failure);
        accepted ? ++consumed : ++mismatches;
        EXPECT_EQ(schedule.ConsumedDrawCount(), consumed);
        EXPECT_EQ(schedule.Stats().mismatchCount, mismatches);
    }
    EXPECT_EQ(schedule.Stats().consumedDrawCount, 5u);
}

// One draw is consumed before the move so that the consumed count has a value other than its
// starting 0 to carry over.
TEST(PicaCompositionSchedule, MovingTakesTheVectorsAndCopiesTheScalars) {
    const std::vector<PicaCompositionDrawReference> draws = FiveDraws();
    PicaCompositionSchedule source;
    ASSERT_TRUE(source.Compile(View(draws), nullptr));
    ASSERT_TRUE(source.ConsumeDraw(draws[0], nullptr));
    PicaCompositionSchedule target;
    target = std::move(source);
    EXPECT_TRUE(target.Valid());
    EXPECT_EQ(target.Stats().drawCount, 5u);
    EXPECT_EQ(target.Stats().anchorCount, 3u);
    EXPECT_EQ(target.PublishedGeometryAnchors().size(), 1u);
    EXPECT_EQ(target.ConsumedDrawCount(), 1u);
    const PicaCompositionScheduleStats left = source.Stats();
    // The counts of the source drop to 0 because they come from the sizes of its lists, which the
    // move has taken. Valid and SequenceId are plain values and stay, so Valid on a moved-from
    // schedule does not mean that it still holds draws.
    EXPECT_EQ(left.drawCount + left.runCount + left.targetCount + left.anchorCount, 0u);
    EXPECT_TRUE(source.PublishedGeometryAnchors().empty());
    EXPECT_TRUE(source.Valid());  // the scalars were copied, not cleared
    EXPECT_EQ(source.SequenceId(), 41u);
}

// Whether an empty sequence is accepted by Compile depends on its purpose: a dependency flush may
// have no draws, a presentation may not. The separate entry takes the empty presentation, still
// checks the schema, and refuses a sequence that does have draws.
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
    // The schedule was valid with identity 6 just before, so this shows that a refusal by
    // CompileEmptyPresentation also drops the earlier state.
    EXPECT_FALSE(schedule.Valid());
    const std::vector<PicaCompositionDrawReference> draws = FiveDraws();
    EXPECT_FALSE(schedule.CompileEmptyPresentation(View(draws, 9), &error));
    EXPECT_EQ(error, "native PICA composition sequence is not an empty presentation");
}

// A target with unusual values: the depth address is 0 and the height is 1, the least that is
// accepted, as a height of 0 is refused. It shares no member with the two screens other than by
// value range, so it also serves as a target that a sequence does not contain.
constexpr PicaCompositionTargetReference kSide{7, 0xffffffff, 0, 0xffff, 1, 0xff, 0xff};

// A sequence written as tokens of a target letter (A top, B bottom, C side), a domain digit and a layer
// digit: "A11 A24" is an opaque world draw on the top screen, then a UI draw on it. Draw identities count
// from 100 so that no identity equals a position.
std::vector<PicaCompositionDrawReference> Parse(const std::string& text) {
    std::vector<PicaCompositionDrawReference> draws;
    std::istringstream tokens(text);
    for (std::string token; tokens >> token;) {
        PicaCompositionDrawReference draw;
        draw.drawId = 100 + draws.size();
        draw.target = token[0] == 'A' ? kTop : token[0] == 'B' ? kBottom : kSide;
        draw.domain = static_cast<std::uint8_t>(token[1] - '0');
        draw.layer = static_cast<std::uint8_t>(token[2] - '0');
        draw.provenance = 1;
        draws.push_back(draw);
    }
    return draws;
}

// Anchors written as "stage@position", with "e" when at the target's end, in list order.
std::string Describe(std::span<const PicaCompositionStageAnchor> anchors,
                     const PicaCompositionTargetReference& target) {
    std::string text;
    for (const PicaCompositionStageAnchor& anchor : anchors) {
        if (anchor.target == target) {
            text += (text.empty() ? "" : " ") + std::to_string(anchor.stage) + "@" + std::to_string(anchor.position) +
                    (anchor.atTargetEnd != 0 ? "e" : "");
        }
    }
    return text;
}

// Every anchor names the draw at its position, or 0 past the sequence's end.
void ExpectIdentitiesMatchPositions(const PicaCompositionSchedule& schedule) {
    const auto draws = schedule.Draws();
    for (const auto list : {schedule.Anchors(), schedule.PublishedGeometryAnchors()}) {
        for (const PicaCompositionStageAnchor& anchor : list) {
            // The bound is inclusive because a position equal to the number of draws is the valid
            // place after the last one. A failed ASSERT leaves this helper only, and the calling
            // test goes on.
            ASSERT_LE(anchor.position, draws.size());
            EXPECT_EQ(anchor.drawIdentity, anchor.position < draws.size() ? draws[anchor.position].drawId : 0u)
                << "stage " << int(anchor.stage) << " at " << anchor.position;
        }
    }
}

// Classification 0 places the full set of stages, 4 and 5 the scene anchors only, and 1, 2 and 3
// none. The geometry anchor is a separate list, filled for 0, 4 and 5. In "A11 A12 A11" it lies at
// 1, after the first stretch of opaque draws, though another opaque draw follows.
TEST(PicaCompositionSchedule, TargetsAreClassifiedAndAnchoredByTheirDrawOrder) {
    struct Case {
        // The anchors of target A are compared alone, but draws to B still shift their positions.
        // In "B24 A11 B24 A12 B24" stage 5 belongs before the next draw of A, so it skips the B
        // draw at 2 and lies at 3.
        const char* sequence;
        int classification;   // of target A
        const char* anchors;  // of target A
        const char* geometry;
    };
    const std::vector<Case> cases = {
        // The canonical order: every stage where it belongs.
        {"A11 A11 A12 A13 A24", 0, "3@0 0@4 9@4 5@2 6@2 7@3 8@3 10@5e", "6@2"},
        // Opaque draws split by a transparent one: the scene anchors only.
        {"A11 A12 A11", 4, "3@0 0@3e 9@3e", "6@1"},
        {"A11 A13 A12", 5, "3@0 0@3e 9@3e", "6@1"},
        // UI drawn between world draws: no point where the scene is finished.
        {"A11 A24 A12", 0, "3@0 5@1 6@1 7@3e 8@3e 10@3e", "6@1"},
        {"A11 A24 A11", 4, "3@0", "6@1"},
        // Without UI the scene ends after the target's last draw, however many other draws follow.
        {"A11 A11 B24 B24", 0, "3@0 0@2e 9@2e 5@4e 6@4e 7@4e 8@4e 10@4e", "6@4e"},
        {"B24 A11 B24 A12 B24", 0, "3@1 0@4e 9@4e 5@3 6@3 7@5e 8@5e 10@5e", "6@3"},
        // Stage 7 after the last transparent draw, before the target's next draw (here its UI).
        {"A11 A12 A12 A24", 0, "3@0 0@3 9@3 5@1 6@1 7@3 8@3 10@4e", "6@1"},
        {"A11 A13 A24 A13", 0, "3@0 5@1 6@1 7@1 8@1 10@4e", "6@1"},
        {"A11", 0, "3@0 0@1e 9@1e 5@1e 6@1e 7@1e 8@1e 10@1e", "6@1e"},
        {"A12 A13 A24", 3, "", ""},
        {"A24 A24", 1, "", ""},
        {"A11 A10", 2, "", ""},
        {"A00 A11", 2, "", ""},
        {"A20", 2, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequence);
        const std::vector<PicaCompositionDrawReference> draws = Parse(c.sequence);
        PicaCompositionSchedule schedule;
        std::string error;
        ASSERT_TRUE(schedule.Compile(View(draws), &error)) << error;
        // FindTarget returns null for a target the sequence never draws to, so the pointer is
        // asserted here before it is read. The bottom screen appears in some of the cases only,
        // hence the condition further down.
        const PicaCompositionTargetSchedule* top = schedule.FindTarget(kTop);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->classification, c.classification);
        EXPECT_EQ(Describe(schedule.Anchors(), kTop), c.anchors);
        EXPECT_EQ(Describe(schedule.PublishedGeometryAnchors(), kTop), c.geometry);
        ExpectIdentitiesMatchPositions(schedule);
        if (const PicaCompositionTargetSchedule* bottom = schedule.FindTarget(kBottom)) {
            EXPECT_EQ(bottom->classification, 1);
            EXPECT_EQ(Describe(schedule.Anchors(), kBottom), "");
        }
        EXPECT_EQ(schedule.FindTarget(kSide), nullptr);
    }

    // The extra UI draw on the bottom screen adds a second target and a fifth run but no anchor,
    // so all 8 anchors belong to the top screen: stages 3, 0, 9, 5, 6, 7, 8 and 10.
    const std::vector<PicaCompositionDrawReference> canonical = Parse("A11 A11 A12 A13 A24 B24");
    PicaCompositionSchedule schedule;
    ASSERT_TRUE(schedule.Compile(View(canonical), nullptr));
    EXPECT_EQ(schedule.Targets()[0], (PicaCompositionTargetSchedule{.target = kTop,
                                                                    .classification = 0,
                                                                    .drawCount = 5,
                                                                    .opaqueWorldCount = 2,
                                                                    .transparentWorldCount = 1,
                                                                    .atmosphereCount = 1,
                                                                    .uiCount = 1}));
    const PicaCompositionScheduleStats stats = schedule.Stats();
    EXPECT_EQ(stats.anchorCount, 8u);
    EXPECT_EQ(stats.worldStageTargets, 1u);
    EXPECT_EQ(stats.nonSceneTargets, 1u);
    // This pins the order in which the statistics are written out, which must match the order of
    // the keys: index 4 holds the 8 anchors and index 11 the mismatch count. A field inserted in
    // the middle would pair later values with the wrong keys.
    EXPECT_EQ(PicaCompositionScheduleStatValues(stats),
              (std::array<std::uint32_t, 12>{6, 0, 5, 2, 8, 1, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(kPicaCompositionScheduleStatKeys[4], "pica_composition_stage_anchor_count");
    EXPECT_EQ(kPicaCompositionScheduleStatKeys[11], "pica_composition_execution_mismatch_count");
}

// Parse gives the ten draws ten different identities, and they still form one run, so the identity
// is left out of the comparison between neighbours.
TEST(PicaCompositionSchedule, EqualDrawsFormOneRunAndAnyOtherMemberStartsANewOne) {
    const std::vector<PicaCompositionDrawReference> ten = Parse("A11 A11 A11 A11 A11 A11 A11 A11 A11 A11");
    PicaCompositionSchedule schedule;
    ASSERT_TRUE(schedule.Compile(View(ten), nullptr));
    ASSERT_EQ(schedule.Runs().size(), 1u);
    EXPECT_EQ(schedule.Runs()[0].firstDraw, 0u);
    EXPECT_EQ(schedule.Runs()[0].drawCount, 10u);

    std::vector<PicaCompositionDrawReference> varied = ten;
    varied[3].temporalIdentity.slot = 1;
    varied[6].staticShadowActor = true;
    ASSERT_TRUE(schedule.Compile(View(varied), nullptr));
    // A changed draw splits the run twice, once where it differs from the draw before it and once
    // where the next draw differs from it. With draws 3 and 6 changed, the ten draws fall into 3 +
    // 1 + 2 + 1 + 3.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> runs = {{0, 3}, {3, 1}, {4, 2}, {6, 1}, {7, 3}};
    ASSERT_EQ(schedule.Runs().size(), runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(schedule.Runs()[i].firstDraw, runs[i].first) << i;
        EXPECT_EQ(schedule.Runs()[i].drawCount, runs[i].second) << i;
    }
}

// Each member but the id, changed alone on one draw of ten equal ones, makes that draw a run of its own.
TEST(PicaCompositionSchedule, EachMemberButTheIdSplitsARunAlone) {
    using Reference = PicaCompositionDrawReference;
    // A member added to the draw reference needs a line here, or a comparison that overlooks it
    // would go unnoticed. The edits keep the sequence compilable, and each must really change the
    // value that Parse set.
    const std::vector<std::pair<const char*, std::function<void(Reference&)>>> edits = {
        {"target namespace", [](Reference& d) { ++d.target.namespaceId; }},
        {"target colour address", [](Reference& d) { d.target.colorAddress += 0x100; }},
        {"target depth address", [](Reference& d) { d.target.depthAddress += 0x100; }},
        {"target width", [](Reference& d) { ++d.target.width; }},
        {"target height", [](Reference& d) { ++d.target.height; }},
        {"target colour format", [](Reference& d) { ++d.target.colorFormat; }},
        {"target depth format", [](Reference& d) { ++d.target.depthFormat; }},
        {"domain", [](Reference& d) { d.domain = 2; }},
        {"layer", [](Reference& d) { d.layer = 1; }},
        {"provenance", [](Reference& d) { d.provenance = 2; }},
        {"source pc", [](Reference& d) { d.sourcePc = 0x00100004; }},
        {"native value", [](Reference& d) { d.nativeValue = 7; }},
        {"projected shadow", [](Reference& d) { d.nativeProjectedShadow = true; }},
        {"actor geometry", [](Reference& d) { d.nativeActorGeometry = true; }},
        {"actor identity", [](Reference& d) { d.nativeActorIdentity = 0x0003000000000000ull; }},
        {"isolated lighting", [](Reference& d) { d.isolatedLighting = true; }},
        {"temporal owner", [](Reference& d) { d.temporalIdentity.owner = 1; }},
        {"temporal instance", [](Reference& d) { d.temporalIdentity.instance = 1; }},
        {"temporal part", [](Reference& d) { d.temporalIdentity.part = 1; }},
        {"temporal slot", [](Reference& d) { d.temporalIdentity.slot = 1; }},
        {"temporal lifetime", [](Reference& d) { d.temporalIdentity.lifetime = 1; }},
        {"static shadow actor", [](Reference& d) { d.staticShadowActor = true; }},
    };
    // Layer 0 is used because it is accepted in domain 1 and in domain 2. With layer 1, the edit
    // that sets domain 2 would be refused as a contradiction before any run could be compared.
    const std::vector<PicaCompositionDrawReference> ten = Parse("A10 A10 A10 A10 A10 A10 A10 A10 A10 A10");
    // The changed draw sits in the middle, so the draws after it equal those before it and must
    // still not join them: five draws, the odd one, then four.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> runs = {{0, 5}, {5, 1}, {6, 4}};
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        std::vector<PicaCompositionDrawReference> draws = ten;
        edit(draws[5]);
        PicaCompositionSchedule schedule;
        std::string error;
        ASSERT_TRUE(schedule.Compile(View(draws), &error)) << error;
        ASSERT_EQ(schedule.Runs().size(), runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(schedule.Runs()[i].firstDraw, runs[i].first) << i;
            EXPECT_EQ(schedule.Runs()[i].drawCount, runs[i].second) << i;
        }
    }
}

// The classification the draw order of one target earns, written from the rules as patterns over its
// layer digits rather than as the schedule's walk.
int OracleClassification(const std::string& domains, const std::string& layers) {
    if (layers.find('0') != std::string::npos) {
        return 2;
    }
    if (domains.find('1') == std::string::npos) {
        return 1;
    }
    if (layers.find('1') == std::string::npos) {
        return 3;
    }
    const std::size_t first = layers.find('1');
    const std::size_t last = layers.rfind('1');
    // 1+ from the first 1 to the last.
    if (layers.substr(first, last - first + 1).find_first_not_of('1') != std::string::npos) {
        return 4;
    }
    std::string tail = layers.substr(last + 1);
    // UI draws do not affect the order of the world layers behind the last opaque draw. For layers
    // "1243" the tail "243" becomes "23", which is in order and gives 0.
    std::erase(tail, '4');
    // 2*3* after it, 4s aside.
    const std::size_t threes = std::min(tail.find_first_not_of('2'), tail.size());
    return tail.find_first_not_of('3', threes) == std::string::npos ? 0 : 5;
}

TEST(PicaCompositionSchedule, RandomSequencesAgreeWithTheRulesAndAreConsumedInOrderOnly) {
    // The domain and layer pairs a well-formed sequence may hold, world layers more often.
    const std::vector<std::string> pairs = {"11", "11", "11", "12", "12", "13", "13", "24", "24", "10", "20", "00"};
    // The seed is fixed and the numbers are reduced with a remainder instead of a library
    // distribution. The output of the generator is set by the C++ standard and that of the
    // distributions is not, so the sequences are the same with each standard library.
    std::mt19937 random(0x5eed222);
    for (int round = 0; round < 400; ++round) {
        const int targetCount = 1 + static_cast<int>(random() % 3);
        const int drawCount = 1 + static_cast<int>(random() % 14);
        std::string text;
        // Only letters that were really drawn get an entry. A round allowed three targets may use
        // fewer, and the loop over this map then does not ask the schedule for a target it cannot
        // know.
        std::map<char, std::pair<std::string, std::string>> perTarget;  // domains and layers
        for (int i = 0; i < drawCount; ++i) {
            const char target = static_cast<char>('A' + random() % targetCount);
            // Unknown layers would classify most targets 2; keep them to one round in four.
            std::string pair = pairs[random() % pairs.size()];
            // Drawing again until the layer is not 0 ends because nine of the twelve pairs
            // qualify. In rounds 0, 4, 8 and so on the loop is skipped, so unknown layers are
            // still covered.
            while (round % 4 != 0 && pair[1] == '0') {
                pair = pairs[random() % pairs.size()];
            }
            text += std::string(text.empty() ? "" : " ") + target + pair;
            perTarget[target].first += pair[0];
            perTarget[target].second += pair[1];
        }
        SCOPED_TRACE(text);
        const std::vector<PicaCompositionDrawReference> draws = Parse(text);
        PicaCompositionSchedule schedule;
        ASSERT_TRUE(schedule.Compile(View(draws), nullptr));
        ExpectIdentitiesMatchPositions(schedule);

        for (const auto& [letter, order] : perTarget) {
            const PicaCompositionTargetReference& target = letter == 'A' ? kTop : letter == 'B' ? kBottom : kSide;
            const PicaCompositionTargetSchedule* record = schedule.FindTarget(target);
            ASSERT_NE(record, nullptr);
            const int classification = OracleClassification(order.first, order.second);
            EXPECT_EQ(record->classification, classification) << letter;
            // The scene ends where the target's UI, if any, is all that is left of it.
            // [^2]*2*: from the target's first UI draw on, only UI draws.
            const std::size_t ui = order.first.find('2');
            // Domains "1122" have a scene end, since nothing but UI follows the first 2, while
            // "121" have none, because a world draw comes after UI has begun. A target without UI
            // has one as well, after its last draw.
            const bool sceneEnd =
                ui == std::string::npos || order.first.find_first_not_of('2', ui) == std::string::npos;
            std::size_t expectedAnchors = 0;
            if (classification == 0) {
                // Stage 3 is placed in any case, and stages 0 and 9 join it when the scene has an
                // end. The other five are stages 5, 6, 7, 8 and 10. That makes 8 anchors, or 6 for
                // an order such as "A11 A24 A12".
                expectedAnchors = (sceneEnd ? 3 : 1) + 5;
            } else if (classification >= 4) {
                expectedAnchors = sceneEnd ? 3 : 1;
            }
            const std::size_t anchors = std::count_if(schedule.Anchors().begin(), schedule.Anchors().end(),
                                                      [&](const auto& a) { return a.target == target; });
            EXPECT_EQ(anchors, expectedAnchors) << letter;
            EXPECT_EQ(schedule.FindPublishedGeometryAnchor(target) != nullptr,
                      classification == 0 || classification >= 4);
            // These stages get no anchor from the schedule whatever the classification. A pass
            // that asks for one of them depends on its fallback stage.
            for (const Frelk::Renderer::ExtensionStage stage : {1, 2, 4}) {
                EXPECT_EQ(schedule.FindAnchor(stage, target), nullptr);
            }
        }

        // Draw out of order at a random point: refused with the contradiction, nothing consumed.
        const std::size_t stop = random() % draws.size();
        std::string error;
        // The loop runs one step past the last draw so that anchors at the sequence's end are seen
        // to be reached once everything is consumed. It leaves before reading a draw there, as
        // none exists at that index.
        for (std::size_t i = 0; i <= draws.size(); ++i) {
            for (const PicaCompositionStageAnchor& anchor : schedule.Anchors()) {
                EXPECT_EQ(schedule.Reached(anchor), i >= anchor.position) << "stage " << int(anchor.stage);
            }
            if (i == draws.size()) {
                break;
            }
            if (i == stop && draws.size() > 1) {
                // The offset lies between 1 and the number of draws less one, so the result is
                // never i itself. With 4 draws and i = 2 the offsets 1 to 3 give 3, 0 and 1. A
                // single draw has no other to pick and would make the divisor 0, hence the
                // condition.
                const std::size_t other = (i + 1 + random() % (draws.size() - 1)) % draws.size();
                const std::uint32_t mismatches = schedule.Stats().mismatchCount;
                EXPECT_FALSE(schedule.ConsumeDraw(draws[other], &error));
                EXPECT_EQ(error, "native PICA draw contradicts its composition schedule");
                EXPECT_EQ(schedule.ConsumedDrawCount(), i);
                EXPECT_EQ(schedule.Stats().mismatchCount, mismatches + 1);
            }
            ASSERT_TRUE(schedule.ConsumeDraw(draws[i], &error)) << i;
        }
    }
}

// Positions 0 to 4 carry identities 100 to 104. The top screen has its UI at 3, so its scene ends
// before draw 103. The bottom screen draws only at 4, so its scene ends at 5, past the last draw.
TEST(PicaCompositionSchedule, AnchorQueriesSeparateBeforeDrawAndTargetEndAnchors) {
    const std::vector<PicaCompositionDrawReference> draws = Parse("A11 A11 A12 A24 B11");
    PicaCompositionSchedule schedule;
    EXPECT_EQ(schedule.FindAnchor(3, kTop), nullptr);
    ASSERT_TRUE(schedule.Compile(View(draws), nullptr));

    const PicaCompositionStageAnchor* shadow = schedule.FindAnchor(3, kTop);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(*shadow, (PicaCompositionStageAnchor{3, kTop, 0, 100, 0}));
    // The two queries must return the same entry of the schedule, not an equal copy, so addresses
    // are compared. The pointer refers to the schedule's own storage and must not be used after
    // Reset or another Compile.
    EXPECT_EQ(schedule.FindAnchorBeforeDraw(3, kTop, 100), shadow);
    EXPECT_EQ(schedule.FindAnchorBeforeDraw(3, kTop, 101), nullptr);
    EXPECT_EQ(schedule.FindAnchorBeforeDraw(3, kBottom, 100), nullptr);
    EXPECT_EQ(schedule.FindTargetEndAnchor(3, kTop), nullptr);
    // The bottom screen has no UI: its scene ends at the sequence's end, found only as a target end.
    const PicaCompositionStageAnchor* bottomEnd = schedule.FindTargetEndAnchor(0, kBottom);
    ASSERT_NE(bottomEnd, nullptr);
    EXPECT_EQ(*bottomEnd, (PicaCompositionStageAnchor{0, kBottom, 5, 0, 1}));
    // Anchors at the sequence's end carry identity 0, so asking for identity 0 would match them if
    // the search did not also leave out target-end anchors.
    EXPECT_EQ(schedule.FindAnchorBeforeDraw(0, kBottom, 0), nullptr);
    EXPECT_EQ(*schedule.FindTargetEndAnchor(10, kTop), (PicaCompositionStageAnchor{10, kTop, 5, 0, 1}));
    EXPECT_EQ(*schedule.FindAnchorBeforeDraw(9, kTop, 103), (PicaCompositionStageAnchor{9, kTop, 3, 103, 0}));
    // Stage 7 lies after the last transparent draw, here before the UI draw, not at the target's end.
    EXPECT_EQ(schedule.FindTargetEndAnchor(7, kTop), nullptr);
    EXPECT_EQ(*schedule.FindPublishedGeometryAnchor(kTop), (PicaCompositionStageAnchor{6, kTop, 2, 102, 0}));
    // Looking up an anchor by its own stage, target and identity must not lead to a target-end
    // anchor. The ones in this sequence all lie at 5 with identity 0, and the lookup may find
    // nothing for them.
    for (const PicaCompositionStageAnchor& anchor : schedule.Anchors()) {
        const PicaCompositionStageAnchor* found =
            schedule.FindAnchorBeforeDraw(anchor.stage, anchor.target, anchor.drawIdentity);
        EXPECT_TRUE(found == nullptr || found->atTargetEnd == 0);
    }

    // A pass finds the target's anchor of its stage, else of its fallback stage, only with a valid plan.
    using Plan = Frelk::Renderer::ExtensionPassSchedulePlan;
    EXPECT_EQ(FindPicaEffectPassAnchor(schedule, Plan(17, 3, std::nullopt), kTop), shadow);
    // Stage 2 has no anchor in a schedule, so the search goes on to the fallback stage 3. The next
    // line has the same stage without a fallback and finds nothing.
    EXPECT_EQ(FindPicaEffectPassAnchor(schedule, Plan(17, 2, 3), kTop), shadow) << "the fallback's anchor";
    EXPECT_EQ(FindPicaEffectPassAnchor(schedule, Plan(17, 2, std::nullopt), kTop), nullptr);
    EXPECT_EQ(FindPicaEffectPassAnchor(schedule, Plan(17, 3, std::nullopt), kSide), nullptr);
    EXPECT_EQ(FindPicaEffectPassAnchor(schedule, Plan(), kTop), nullptr) << "an invalid plan finds none";
    schedule.Reset();
    EXPECT_EQ(FindPicaEffectPassAnchor(schedule, Plan(17, 3, std::nullopt), kTop), nullptr);
    // The default anchor is at position 0 and no draws are consumed, so comparing the two numbers
    // alone would call it reached. A schedule that has been reset must answer false before it
    // compares.
    EXPECT_FALSE(schedule.Reached(PicaCompositionStageAnchor{}));
}

TEST(PicaCompositionSchedule, ABoundaryNamesOnlyTheTargetsOwnAnchorOfItsStage) {
    const std::vector<PicaCompositionDrawReference> draws = Parse("A11 A11 A12 B11");
    PicaCompositionSchedule schedule;
    ASSERT_TRUE(schedule.Compile(View(draws, 41), nullptr));
    // The anchor is copied out of the schedule, not kept as a pointer, because it is used again
    // after Reset at the end of the test. Stage 5 lies after the two opaque draws, at position 2
    // before draw 102.
    const PicaCompositionStageAnchor transparent = *schedule.FindAnchor(5, kTop);
    PicaExtensionScheduleBoundary expected{.sequenceId = 41,
                                           .surface = BuildPicaExtensionSurfaceIdentity(kTop),
                                           .stage = 5,
                                           .atTargetEnd = 0,
                                           .drawIdentity = 102,
                                           .reached = false};
    EXPECT_EQ(BuildPicaExtensionScheduleBoundary(schedule, transparent), expected);
    ASSERT_TRUE(schedule.ConsumeDraw(draws[0], nullptr));
    ASSERT_TRUE(schedule.ConsumeDraw(draws[1], nullptr));
    // A boundary is a snapshot of the progress when it is built. After two consumed draws position
    // 2 is reached and a new boundary says so, with the other members unchanged.
    expected.reached = true;
    EXPECT_EQ(BuildPicaExtensionScheduleBoundary(schedule, transparent), expected);
    EXPECT_TRUE(BuildPicaExtensionScheduleBoundary(schedule, transparent).StructurallyValid());
    // Only an anchor equal in every member to the schedule's own is a boundary.
    PicaCompositionStageAnchor moved = transparent;
    // Stage, target and identity still match here, so a lookup by those three would accept the
    // anchor. The changed position alone must make the result the empty boundary.
    moved.position = 1;
    EXPECT_EQ(BuildPicaExtensionScheduleBoundary(schedule, moved), PicaExtensionScheduleBoundary{});
    PicaCompositionStageAnchor elsewhere = transparent;
    elsewhere.target = kSide;
    EXPECT_EQ(BuildPicaExtensionScheduleBoundary(schedule, elsewhere), PicaExtensionScheduleBoundary{});
    const PicaExtensionScheduleBoundary atEnd =
        BuildPicaExtensionScheduleBoundary(schedule, *schedule.FindAnchor(10, kBottom));
    EXPECT_EQ(atEnd.atTargetEnd, 1);
    EXPECT_EQ(atEnd.drawIdentity, 0u);
    EXPECT_FALSE(atEnd.reached);
    EXPECT_EQ(atEnd.surface, BuildPicaExtensionSurfaceIdentity(kBottom));
    schedule.Reset();
    EXPECT_EQ(BuildPicaExtensionScheduleBoundary(schedule, transparent), PicaExtensionScheduleBoundary{});
}

// The expected hashes are computed outside the tested code, so a change to the order or packing of
// the members fails here instead of agreeing with itself. After an intended change they must be
// computed again by the script, not copied from the failing output.
TEST(PicaCompositionSchedule, TheSurfaceIdentityHashesTheSevenMembersAsTheIndependentScriptDoes) {
    // Values printed by support/surface_identity_fnv.py.
    struct Case {
        PicaCompositionTargetReference target;
        std::uint64_t hash;
    };
    const std::vector<Case> cases = {
        {kTop, 0x5bd158940a281095ull}, {kBottom, 0xaa12ab4a347454c5ull}, {kSide, 0xe40c3980e8589da7ull}};
    for (const Case& c : cases) {
        const Frelk::Renderer::ExtensionSurfaceIdentity surface = BuildPicaExtensionSurfaceIdentity(c.target);
        EXPECT_EQ(surface.words[0], c.target.namespaceId);
        EXPECT_EQ(surface.words[1], c.target.colorAddress);
        EXPECT_EQ(surface.Hash(), c.hash);
    }
}

TEST(PicaCompositionSchedule, ADisplayCopyShowsTheResolvedSceneOnlyBeforeTheTargetsUi) {
    // The top screen: world, then UI; the bottom screen: UI only; the side target: world without UI.
    const std::vector<PicaCompositionDrawReference> draws = Parse("A11 C11 A12 A24 B24 A24");
    PicaCompositionSchedule schedule;
    // Before a compile the result still names the target that was asked for, while its other
    // members keep their defaults, the sequence identity among them.
    EXPECT_EQ(ResolvePicaDisplayComposition(schedule, kTop), (PicaDisplayComposition{.target = kTop}));
    ASSERT_TRUE(schedule.Compile(View(draws), nullptr));
    using D = PicaCompositionDomain;
    struct Row {
        D top;
        bool topResolved;
        D bottom;
        D side;
        bool sideResolved;
    };
    // After each number of consumed draws, 0 to 6.
    const std::vector<Row> rows = {
        {D::Unknown, false, D::Ui, D::Unknown, false},  // the UI target's domain needs no draw consumed
        {D::Unknown, false, D::Ui, D::Unknown, false},
        {D::Unknown, false, D::Ui, D::Scene, true},  // the side target's last draw
        {D::Scene, true, D::Ui, D::Scene, true},     // the top screen's scene is finished, its UI not begun
        {D::Scene, false, D::Ui, D::Scene, true},
        {D::Scene, false, D::Ui, D::Scene, true},
        {D::Scene, false, D::Ui, D::Scene, true},
    };
    // There is one row more than there are draws, as row 0 stands for the state before the first.
    // Row n is checked after consuming draw n - 1, so the rows build on each other and cannot be
    // reordered.
    for (std::size_t consumed = 0; consumed < rows.size(); ++consumed) {
        SCOPED_TRACE(consumed);
        if (consumed > 0) {
            ASSERT_TRUE(schedule.ConsumeDraw(draws[consumed - 1], nullptr));
        }
        const PicaDisplayComposition top = ResolvePicaDisplayComposition(schedule, kTop);
        EXPECT_EQ(top.sequenceId, 41u);
        EXPECT_EQ(top.target, kTop);
        EXPECT_EQ(top.domain, rows[consumed].top);
        EXPECT_EQ(top.sceneResolved, rows[consumed].topResolved);
        const PicaDisplayComposition bottom = ResolvePicaDisplayComposition(schedule, kBottom);
        EXPECT_EQ(bottom.domain, rows[consumed].bottom);
        EXPECT_FALSE(bottom.sceneResolved);
        const PicaDisplayComposition side = ResolvePicaDisplayComposition(schedule, kSide);
        EXPECT_EQ(side.domain, rows[consumed].side);
        EXPECT_EQ(side.sceneResolved, rows[consumed].sideResolved);
    }
    // This target is not in the sequence: it has the size and formats of the top screen but other
    // addresses. Matching by size would wrongly give it the top screen's domain.
    constexpr PicaCompositionTargetReference kElsewhere{2, 0x18700000, 0, 400, 240, 0, 3};
    EXPECT_EQ(ResolvePicaDisplayComposition(schedule, kElsewhere).domain, D::Unknown);
    // A UI target with an unknown layer beside its UI is not a UI composition.
    const std::vector<PicaCompositionDrawReference> mixed = Parse("B24 B20");
    ASSERT_TRUE(schedule.Compile(View(mixed), nullptr));
    // Both draws are in domain 2, but the layer 0 makes the classification 2 instead of 1. The UI
    // domain is thus given by the classification, not by the domains of the draws alone.
    EXPECT_EQ(ResolvePicaDisplayComposition(schedule, kBottom).domain, D::Unknown);
}

}  // namespace
