// Composition sequences on the backend on lavapipe (validation on, any message fails): refused
// publications change nothing, a publication rebuilds the per-sequence state, which draws want
// preparation under the real effect-graph plans and bridge, the empty presentation of a frame without
// draws, shadow caster records pruned by the publication, a target presented twice in a host frame
// reported once, skipped draws that keep their schedule entry consumed, and the backend's own geometry registry feeding
// placement.
#include <cstdint>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/scene/PicaGeometryRegistry.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Frelk::RendererDuomar::PicaAttachmentFeatureRequests;
using Frelk::RendererDuomar::PicaCompositionDrawReference;
using Frelk::RendererDuomar::PicaCompositionPurpose;
using Frelk::RendererDuomar::PicaCompositionSequenceView;
using Draws = std::vector<PicaCompositionDrawReference>;

// Adds nothing to the shared harness; it only gives these tests a suite of their own.
class NativePicaCompositionSequenceTest : public NativePicaFrameTest {};

// Builds a reference by hand instead of from a draw view. The domain follows from the layer: layer
// 4 gives domain 2, any other layer gives domain 1, so the result always agrees with itself. A
// test that needs a contradiction has to change a field afterwards.
PicaCompositionDrawReference SceneDraw(std::uint64_t drawId, std::uint8_t layer = 1) {
    PicaCompositionDrawReference draw;
    draw.drawId = drawId;
    // All draws share this one target unless a test edits it, so a second presented sequence in
    // the same host frame repeats the target of the first.
    draw.target = {2, 0x18300000, 0x18400000, 400, 240, 0, 3};
    draw.domain = layer == 4 ? 2 : 1;
    draw.layer = layer;
    draw.provenance = 1;
    return draw;
}

// The view borrows the vector's storage, so the vector must outlive every use of the view. An
// empty vector becomes a null pointer with count 0, which is why passing a temporary {} is fine
// here while a filled temporary would leave a dangling pointer.
PicaCompositionSequenceView View(const Draws& draws, std::uint64_t id,
                                 PicaCompositionPurpose purpose = PicaCompositionPurpose::Presentation) {
    return {.schema = 5,
            .sequenceId = id,
            .draws = draws.empty() ? nullptr : draws.data(),
            .drawCount = draws.size(),
            .purpose = purpose};
}

// Consumes in the order given, which has to be the schedule's order. The ASSERT leaves only this
// helper on a failure; the calling test carries on.
void ConsumeAll(Frelk::GfxRenderingAPIVulkan& vulkan, const Draws& draws) {
    for (const PicaCompositionDrawReference& draw : draws) {
        std::string error;
        ASSERT_TRUE(Probe::ConsumeScheduledDraw(vulkan, draw, &error)) << error;
    }
}

// Takes one accepted sequence from unconsumed through half consumed to fully consumed and tries
// refused publications at each point, checking the same state after them.
TEST_F(NativePicaCompositionSequenceTest, RefusedPublicationsChangeNothing) {
    Backend& vulkan = Start();
    // The geometry provider makes a presentation record its draw positions. Without it the
    // position map would stay empty and the comparison below would prove nothing.
    Probe::UpdateEffectGraph(vulkan, {.interactiveGrass = true});
    const Draws first = {SceneDraw(1), SceneDraw(2)};
    std::string error;
    // No frame is open yet, so the publication is refused with a message of its own, without the
    // compile prefix used further down, and no schedule comes into being.
    EXPECT_FALSE(vulkan.PublishPicaCompositionSequence(View(first, 10), &error));
    EXPECT_EQ(error, "native PICA composition sequence published outside an active Vulkan frame");
    EXPECT_FALSE(vulkan.CompositionSchedule().Valid());

    OpenFrame(0);
    ASSERT_TRUE(vulkan.PublishPicaCompositionSequence(View(first, 10), &error)) << error;
    // Plants one entry in each per-sequence map after the accepted publication. A successful
    // publication empties both maps, so a size of 1 later shows that a refused one never got as
    // far as clearing them.
    Probe::MaskSurfaceCounts(vulkan)[5] = 1;
    Probe::PreparedShadowCasters(vulkan)[1] = {};
    // A plain auto takes a copy, so the later comparisons are made against a snapshot and not
    // against the live map.
    const auto positions = Probe::SequenceDrawPositions(vulkan);
    // The consumed count is the only part that the test itself moves on, so it is passed in: 0
    // before any draw is consumed, 2 once both are.
    const auto expectUnchanged = [&](std::uint32_t consumed) {
        EXPECT_TRUE(vulkan.CompositionSchedule().Valid());
        EXPECT_EQ(vulkan.CompositionSchedule().SequenceId(), 10u);
        EXPECT_EQ(vulkan.CompositionSchedule().Stats().drawCount, 2u);
        EXPECT_EQ(vulkan.CompositionSchedule().Stats().consumedDrawCount, consumed);
        EXPECT_EQ(Probe::SequenceDrawPositions(vulkan), positions);
        EXPECT_EQ(Probe::MaskSurfaceCounts(vulkan).size(), 1u);
        EXPECT_EQ(Probe::PreparedShadowCasters(vulkan).size(), 1u);
    };

    // New draws under a new identity, so the unfinished predecessor is the only ground for
    // refusal. Consuming one of its two draws is still not enough.
    const Draws next = {SceneDraw(3), SceneDraw(4)};
    EXPECT_FALSE(vulkan.PublishPicaCompositionSequence(View(next, 11), &error));
    EXPECT_EQ(error, "previous native PICA composition sequence was not fully consumed");
    expectUnchanged(0);
    ASSERT_TRUE(Probe::ConsumeScheduledDraw(vulkan, first[0], &error)) << error;
    EXPECT_FALSE(vulkan.PublishPicaCompositionSequence(View(next, 11), &error));
    EXPECT_EQ(error, "previous native PICA composition sequence was not fully consumed");
    // With the last draw consumed, the "not fully consumed" refusal can no longer hide the reasons
    // tested in the table.
    ConsumeAll(vulkan, {first[1]});

    struct Case {
        const char* name;
        PicaCompositionSequenceView view;
        const char* message;
    };
    // These vectors are named locals because the views in the table keep pointers into them.
    Draws repeated = {SceneDraw(3), SceneDraw(3)};
    Draws flat = {SceneDraw(3)};
    flat[0].target.width = 0;
    Draws contradicting = {SceneDraw(3)};
    // SceneDraw(3) has already set domain 1, so changing only the layer yields layer 4 in domain
    // 1. SceneDraw(3, 4) would have set domain 2 and been consistent.
    contradicting[0].layer = 4;
    PicaCompositionSequenceView schema = View(next, 11);
    schema.schema = 4;
    PicaCompositionSequenceView purpose = View(next, 11);
    purpose.purpose = static_cast<PicaCompositionPurpose>(2);
    // Starts as an empty view with a null draw pointer and then claims two draws. The publication
    // has to refuse it before reading through the pointer; the same purpose with a count of 0 is
    // accepted in a later test.
    PicaCompositionSequenceView countless = View({}, 11, PicaCompositionPurpose::DependencyFlush);
    countless.drawCount = 2;
    const std::string compile = "native PICA composition schedule failed: ";
    const std::vector<Case> cases = {
        {"the consumed sequence's identity", View(next, 10), "native PICA composition sequence identity was reused"},
        {"schema 4", schema, "native PICA composition sequence schema is unsupported"},
        {"identity 0", View(next, 0), "native PICA composition sequence identity is missing"},
        {"purpose 2", purpose, "native PICA composition purpose is unsupported"},
        {"a count without draws", countless, "native PICA composition sequence has no draws"},
        {"a repeated draw", View(repeated, 11), "native PICA composition sequence has an invalid draw identity"},
        {"a target of width 0", View(flat, 11), "native PICA composition sequence has an invalid target extent"},
        {"layer 4 in the scene", View(contradicting, 11), "native PICA composition layer contradicts its domain"},
    };
    // Every case starts from the same state because each refusal leaves the consumed count at 2.
    // The error is cleared first so that a message left by the previous case cannot satisfy the
    // check.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        error.clear();
        EXPECT_FALSE(vulkan.PublishPicaCompositionSequence(c.view, &error));
        // Identity reuse is reported bare, while the other refusals carry the compile prefix.
        // Schema 4, for example, reads "native PICA composition schedule failed: native PICA
        // composition sequence schema is unsupported".
        const bool reuse = std::string(c.message).find("reused") != std::string::npos;
        EXPECT_EQ(error, reuse ? std::string(c.message) : compile + c.message);
        expectUnchanged(2);
    }
    CloseFrame();
    Finish();
}

// Each round fills the per-sequence state with stale entries, publishes, and checks what is left.
// The state has to be dirtied again every time, since the publication before has emptied it.
TEST_F(NativePicaCompositionSequenceTest, APublicationRebuildsThePerSequenceState) {
    Backend& vulkan = Start();
    struct Case {
        const char* name;
        PicaAttachmentFeatureRequests requests;
        PicaCompositionPurpose purpose;
        bool positions;
    };
    // Positions need both a presentation and the geometry provider. The second and third cases
    // each take away one of the two conditions.
    const std::vector<Case> cases = {
        {"a presentation with the geometry provider",
         {.interactiveGrass = true},
         PicaCompositionPurpose::Presentation,
         true},
        {"a dependency flush with the geometry provider",
         {.interactiveGrass = true},
         PicaCompositionPurpose::DependencyFlush,
         false},
        {"a presentation without it", {}, PicaCompositionPurpose::Presentation, false},
    };
    OpenFrame(0);
    std::uint64_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe::UpdateEffectGraph(vulkan, c.requests);
        ASSERT_EQ(vulkan.PicaSequenceDrawPreparationNeedsFragmentState(), c.requests.interactiveGrass);
        auto& masks = Probe::MaskSurfaceCounts(vulkan);
        auto& casters = Probe::PreparedShadowCasters(vulkan);
        // Sixty-four entries make the hash tables grow, so the bucket counts taken below can tell
        // a map cleared in place from one replaced by a new, small map.
        for (std::uint64_t key = 0; key < 64; ++key) {
            masks[key] = 1;
            casters[key] = {};
        }
        // Key 99 is none of the draw ids used here (15 to 17, 25 to 27, 35 to 37), so it would
        // show up if old positions survived, also in the cases that expect an empty map.
        Probe::SequenceDrawPositions(vulkan)[99] = 7;
        const std::size_t maskBuckets = masks.bucket_count();
        const std::size_t casterBuckets = casters.bucket_count();
        // The ids are kept well away from 0, 1 and 2 so that an id cannot pass for a position. The
        // middle draw is on layer 2 and still takes a position: the first round expects 15 at 0,
        // 16 at 1 and 17 at 2.
        const Draws draws = {SceneDraw(id * 10 + 5), SceneDraw(id * 10 + 6, 2), SceneDraw(id * 10 + 7)};
        std::string error;
        ASSERT_TRUE(vulkan.PublishPicaCompositionSequence(View(draws, id, c.purpose), &error)) << error;
        EXPECT_TRUE(masks.empty());
        EXPECT_TRUE(casters.empty());
        EXPECT_EQ(masks.bucket_count(), maskBuckets);  // emptied in place
        EXPECT_EQ(casters.bucket_count(), casterBuckets);
        std::unordered_map<std::uint64_t, std::uint64_t> expected;
        if (c.positions) {
            expected = {{draws[0].drawId, 0}, {draws[1].drawId, 1}, {draws[2].drawId, 2}};
        }
        EXPECT_EQ(Probe::SequenceDrawPositions(vulkan), expected);
        EXPECT_EQ(vulkan.CompositionSchedule().Purpose(), c.purpose);
        // Without this the next round's publication would be refused because its predecessor was
        // not fully consumed.
        ConsumeAll(vulkan, draws);
        ++id;
    }
    CloseFrame();
    Finish();
}

// Asks about the same draw before the frame, after its publication and after the frame, for one
// combination of plans, purpose and draw at a time.
TEST_F(NativePicaCompositionSequenceTest, PreparationFollowsThePlansTheScheduleAndTheBridge) {
    Backend& vulkan = Start();
    // Depends on the device, so the expectation is combined with it below. The printed line tells
    // from the log whether a run could see any draw wanted at all.
    const bool owned = Probe::OwnedDrawsEnabled(vulkan);
    std::cout << "NRI-owned draws on this device: " << owned << "\n";
    struct Case {
        const char* name;
        PicaAttachmentFeatureRequests requests;
        PicaCompositionPurpose purpose;
        PicaCompositionDrawReference draw;
        bool wanted;  // with owned draws
    };
    // An opaque draw that would be wanted with directional shadows, as the second case shows; the
    // flag alone turns the answer around.
    PicaCompositionDrawReference projected = SceneDraw(3);
    projected.nativeProjectedShadow = true;
    // Layer 1 is wanted for either kind of shadow or for the geometry provider, layer 2 only for
    // the provider, and layers 3 and 4 not even then. The last case repeats the provider case as a
    // dependency flush, which wants nothing.
    const std::vector<Case> cases = {
        {"no consumer", {}, PicaCompositionPurpose::Presentation, SceneDraw(3), false},
        {"directional shadows", {.directionalShadows = true}, PicaCompositionPurpose::Presentation, SceneDraw(3), true},
        {"point shadows", {.pointShadows = true}, PicaCompositionPurpose::Presentation, SceneDraw(3), true},
        {"the geometry provider", {.interactiveGrass = true}, PicaCompositionPurpose::Presentation, SceneDraw(3), true},
        {"a transparent draw with shadows only",
         {.directionalShadows = true},
         PicaCompositionPurpose::Presentation,
         SceneDraw(3, 2),
         false},
        {"a transparent draw with the geometry provider",
         {.interactiveGrass = true},
         PicaCompositionPurpose::Presentation,
         SceneDraw(3, 2),
         true},
        {"an atmosphere draw",
         {.interactiveGrass = true},
         PicaCompositionPurpose::Presentation,
         SceneDraw(3, 3),
         false},
        {"a user-interface draw",
         {.interactiveGrass = true},
         PicaCompositionPurpose::Presentation,
         SceneDraw(3, 4),
         false},
        {"the projected shadow", {.directionalShadows = true}, PicaCompositionPurpose::Presentation, projected, false},
        {"a dependency flush",
         {.interactiveGrass = true},
         PicaCompositionPurpose::DependencyFlush,
         SceneDraw(3),
         false},
    };
    std::uint64_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe::UpdateEffectGraph(vulkan, c.requests);
        const Draws draws = {c.draw};
        EXPECT_FALSE(vulkan.WantsPicaSequenceDrawPreparation(c.draw));  // no frame, no schedule
        OpenFrame(0);
        std::string error;
        ASSERT_TRUE(vulkan.PublishPicaCompositionSequence(View(draws, id++, c.purpose), &error)) << error;
        // Without owned draws every case must answer false, whatever the plans ask for.
        EXPECT_EQ(vulkan.WantsPicaSequenceDrawPreparation(c.draw), c.wanted && owned);
        ConsumeAll(vulkan, draws);
        CloseFrame();
        EXPECT_FALSE(vulkan.WantsPicaSequenceDrawPreparation(c.draw));  // the frame ended
    }
    Finish();
}

// A sequence of no draws counts as fully consumed at once, so the next publication can follow
// without any consumption between them.
TEST_F(NativePicaCompositionSequenceTest, AnEmptyPresentationIsAcceptedAndTheNextSequencePublishes) {
    Backend& vulkan = Start();
    OpenFrame(0);
    std::string error;
    ASSERT_TRUE(vulkan.PublishPicaCompositionSequence(View({}, 1), &error)) << error;
    EXPECT_TRUE(vulkan.CompositionSchedule().Valid());
    EXPECT_EQ(vulkan.CompositionSchedule().Purpose(), PicaCompositionPurpose::Presentation);
    EXPECT_EQ(vulkan.CompositionSchedule().Stats().drawCount, 0u);
    // The identity rule holds for empty sequences too, although there was no draw to consume under
    // identity 1.
    EXPECT_FALSE(vulkan.PublishPicaCompositionSequence(View({}, 1), &error));
    EXPECT_EQ(error, "native PICA composition sequence identity was reused");
    PicaCompositionSequenceView schema = View({}, 2);
    schema.schema = 4;
    EXPECT_FALSE(vulkan.PublishPicaCompositionSequence(schema, &error));
    EXPECT_EQ(error, "native PICA composition schedule failed: native PICA composition sequence schema is unsupported");

    const Draws draws = {SceneDraw(1), SceneDraw(2)};
    // Identity 2 was just refused for its schema and is accepted here: a refused publication does
    // not use up its identity.
    ASSERT_TRUE(vulkan.PublishPicaCompositionSequence(View(draws, 2), &error)) << error;
    EXPECT_EQ(vulkan.CompositionSchedule().Stats().drawCount, 2u);
    ConsumeAll(vulkan, draws);
    ASSERT_TRUE(vulkan.PublishPicaCompositionSequence(View({}, 3), &error)) << error;
    ASSERT_TRUE(vulkan.PublishPicaCompositionSequence(View({}, 4, PicaCompositionPurpose::DependencyFlush), &error))
        << error;
    CloseFrame();
    Finish();
}

// The frame number is set by hand while one Vulkan frame stays open, so hundreds of frames pass
// between publications without any being rendered.
TEST_F(NativePicaCompositionSequenceTest, PublicationsPruneShadowCasterRecordsAndPrepareTheHistory) {
    Backend& vulkan = Start();
    OpenFrame(0);
    Probe::SetTemporalHistoryWanted(vulkan, true);
    // The subscript creates the record; key 7 stands for a caster last seen in frame 100.
    Probe::ShadowCasterAnchors(vulkan)[7].lastFrame = 100;
    // Frame and whether the record last seen at 100 is still there after that frame's publication.
    const std::vector<std::pair<std::uint32_t, bool>> frames = {{700, true}, {701, true}, {1299, true}, {1300, false}};
    std::uint64_t id = 1;
    for (const auto& [frame, kept] : frames) {
        SCOPED_TRACE(frame);
        Probe::SetFrameNumber(vulkan, frame);
        const Draws draws = {SceneDraw(id)};
        std::string error;
        ASSERT_TRUE(vulkan.PublishPicaCompositionSequence(View(draws, id++), &error)) << error;
        EXPECT_EQ(Probe::ShadowCasterAnchors(vulkan).contains(7), kept);
        // Age alone does not remove a record; a prune has to be due. At 700 the record is 600
        // frames old and stays, and the next prune is set for 1300. At 701 and 1299 it is older
        // but no prune is due. At 1300 it goes, and the next prune moves to 1900.
        EXPECT_EQ(Probe::NextShadowCasterPruneFrame(vulkan), frame < 1300 ? 1300u : 1900u);
        EXPECT_EQ(Probe::TemporalHistory(vulkan).frameIndex, frame);
        ConsumeAll(vulkan, draws);
    }
    CloseFrame();
    Finish();
}

// A target in a second presented sequence of one host frame draws without motion history; the line is
// printed at the first refusal only, until the history is emptied.
TEST_F(NativePicaCompositionSequenceTest, ATargetPresentedTwiceInAHostFrameIsReportedOnce) {
    Backend& vulkan = Start();
    OpenFrame(0);
    Probe::SetTemporalHistoryWanted(vulkan, true);
    // Publishes the given number of one-draw sequences under one host frame number, all on the
    // same target. The first is normal and each further one is a repeat. Callers continue the
    // identities (1 to 3, 4 to 5, 6 to 7) because a reused one would be refused.
    const auto publishFrame = [&](std::uint32_t frame, std::uint64_t firstId, int sequences) {
        Probe::SetFrameNumber(vulkan, frame);
        for (std::uint64_t id = firstId; id < firstId + sequences; ++id) {
            const Draws draws = {SceneDraw(id)};
            std::string error;
            EXPECT_TRUE(vulkan.PublishPicaCompositionSequence(View(draws, id), &error)) << error;
            ConsumeAll(vulkan, draws);
        }
    };
    const auto lines = [](const std::string& log) {
        std::size_t count = 0;
        for (std::size_t at = log.find("KESTROWE_TEMPORAL_DUPLICATE_TARGET frame="); at != std::string::npos;
             at = log.find("KESTROWE_TEMPORAL_DUPLICATE_TARGET frame=", at + 1)) {
            ++count;
        }
        return count;
    };
    // A capture has to be ended by GetCapturedStderr before another can start, so the two halves
    // of the test each have their own pair.
    testing::internal::CaptureStderr();
    publishFrame(40, 1, 3);
    publishFrame(41, 4, 2);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines(log), 1u);
    EXPECT_NE(log.find("KESTROWE_TEMPORAL_DUPLICATE_TARGET frame=40: a target was presented twice in one host frame; "
                       "its second sequence draws without motion history\n"),
              std::string::npos);
    // The count goes on while the log stays silent: three sequences in frame 40 make two repeats
    // and two in frame 41 make one, which gives 3 for a single printed line.
    EXPECT_EQ(Probe::TemporalHistory(vulkan).duplicateTargetCount, 3u);
    // An emptied history reports the next refusal again.
    Probe::TemporalHistory(vulkan) = {};
    testing::internal::CaptureStderr();
    publishFrame(42, 6, 2);
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines(log), 1u);
    EXPECT_NE(log.find("frame=42"), std::string::npos);
    CloseFrame();
    Finish();
}

// The cases share one schedule of five draws and run in order, so each one's consumed count builds
// on the case before it.
TEST_F(NativePicaCompositionSequenceTest, ASkippedDrawKeepsItsScheduleEntryConsumed) {
    Backend& vulkan = Start();
    OpenFrame(0);
    auto& slot = vulkan.FrameSlotResources(0);
    Frelk::Wexor::PicaPreparedGeometry geometry;
    // The resolve result points at this geometry, so it has to stay alive for as long as the case
    // bodies can run.
    geometry.payload.assign(64, 0x11);
    const Frelk::Wexor::PicaGeometryResolveResult transient{.geometry = &geometry};
    const Draws draws = {SceneDraw(1), SceneDraw(2), SceneDraw(3), SceneDraw(4), SceneDraw(5)};
    std::string error;
    ASSERT_TRUE(vulkan.PublishPicaCompositionSequence(View(draws, 1), &error)) << error;
    // The return type is spelled out because a body that only throws would otherwise be deduced as
    // void and not fit a function returning bool.
    const std::function<bool()> refuse = []() -> bool {
        throw Frelk::PicaGuestStateRefusal("native PICA draw state is unsupported");
    };
    struct Case {
        const char* name;
        std::size_t draw;
        std::function<bool()> body;
        bool result;
        const char* error;  // null: untouched
        std::uint64_t consumed;
    };
    // A refusal is a skip: the entry reports success and makes sure the draw is consumed exactly
    // once, whether the body got to it (1 to 2) or not (0 to 1). Other exceptions fail and consume
    // nothing. A refusal also fails when its draw is not next, since draw 4 cannot be consumed
    // while draw 3 is waiting.
    const std::vector<Case> cases = {
        {"the arena is exhausted before the entry is consumed", 0,
         [&] {
             // Leaves 63 free bytes for a payload of 64, one too few. The placement throws, so the
             // return below is not reached and the true result comes from the skip.
             slot.vertexBytesUsed = slot.vertexArena.size - 63;
             Probe::PlaceNativePicaGeometry(vulkan, transient, nullptr);
             return true;
         },
         true, nullptr, 1},
        {"a refusal after the body consumed its entry", 1,
         [&] {
             EXPECT_TRUE(Probe::ConsumeScheduledDraw(vulkan, draws[1], nullptr));
             return refuse();
         },
         true, nullptr, 2},
        {"an ordinary failure", 2, []() -> bool { throw std::runtime_error("native PICA draw failed"); }, false,
         "native PICA draw failed", 2},
        {"a refused draw that is not the next one", 3, refuse, false,
         "native PICA draw contradicts its composition schedule", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker text, because an empty string could not tell an error left alone from one that
        // was cleared.
        error = "untouched";
        EXPECT_EQ(Probe::RunPicaDrawEntry(vulkan, &draws[c.draw], &error, c.body), c.result);
        EXPECT_EQ(error, c.error == nullptr ? "untouched" : c.error);
        EXPECT_EQ(vulkan.CompositionSchedule().ConsumedDrawCount(), c.consumed);
    }
    EXPECT_EQ(slot.vertexBytesUsed, slot.vertexArena.size - 63);  // the refused placement changed nothing
    // Only the first two cases count as skips; the two failures add nothing to the total.
    const Frelk::NativePicaDrawSkips& skips = vulkan.SkippedPicaDraws();
    EXPECT_EQ(skips.total, 2u);
    EXPECT_EQ(skips.byMessage.at("native PICA transient geometry arena exhausted"), 1u);
    EXPECT_EQ(skips.byMessage.at("native PICA draw state is unsupported"), 1u);

    // Draw 3 failed and was not consumed: its submission comes again, then the rest run and are skipped.
    ConsumeAll(vulkan, {draws[2]});
    // Draws 4 and 5 are now next in turn, so their refusals are skips. With the one from the table
    // that makes three under this message.
    EXPECT_TRUE(Probe::RunPicaDrawEntry(vulkan, &draws[3], &error, refuse));
    EXPECT_TRUE(Probe::RunPicaDrawEntry(vulkan, &draws[4], &error, refuse));
    EXPECT_EQ(vulkan.SkippedPicaDraws().byMessage.at("native PICA draw state is unsupported"), 3u);
    const Draws next = {SceneDraw(6)};
    // Succeeds only if all five draws are consumed, which shows that skipped draws do not block
    // the next sequence.
    EXPECT_TRUE(vulkan.PublishPicaCompositionSequence(View(next, 2), &error)) << error;
    // Without a schedule entry to keep (preparation), a refusal is still a skip.
    EXPECT_TRUE(Probe::RunPicaDrawEntry(vulkan, nullptr, &error, refuse));
    EXPECT_EQ(vulkan.CompositionSchedule().ConsumedDrawCount(), 0u);
    ConsumeAll(vulkan, next);
    CloseFrame();
    Finish();
}

// Follows one persistent geometry from the registry into mapped memory, then checks that both the
// registry entry and the buffer are gone after the end.
TEST_F(NativePicaCompositionSequenceTest, TheBackendsRegistryFeedsPlacementAndIsClearedAtShutdown) {
    Backend& vulkan = Start();
    OpenFrame(0);
    // Four vertices of 12 bytes make the 48 bytes. The stream and the request only point at this
    // data, and the request is resolved twice, so all three must stay in scope.
    const std::vector<std::uint8_t> vertices(48, 0x42);
    const Frelk::Wexor::PicaGeometrySourceStream stream{
        .binding = 0, .stride = 12, .data = vertices.data(), .size = vertices.size()};
    const Frelk::Wexor::PicaGeometryRequest request{.identity = 9,
                                                    .contentVersion = 3,
                                                    .persistent = true,
                                                    .stamp = 1,
                                                    .streams = &stream,
                                                    .streamCount = 1,
                                                    .vertexCount = 4};
    // Held by reference so that the same registry can still be read after Finish.
    Frelk::Wexor::PicaGeometryRegistry& registry = vulkan.GeometryRegistry();
    const Frelk::Wexor::PicaGeometryResolveResult built = registry.Resolve(request);
    ASSERT_NE(built.geometry, nullptr);
    const auto placement = Probe::PlaceNativePicaGeometry(vulkan, built, nullptr);
    EXPECT_TRUE(placement.persistent);
    // The first byte read back through the mapping shows that the vertex data itself arrived, not
    // just that a place was assigned.
    EXPECT_EQ(static_cast<const std::uint8_t*>(placement.mapped)[0], 0x42);
    // The same identity and content version find the existing entry, so the count stays at 1.
    EXPECT_TRUE(registry.Resolve(request).reused);
    EXPECT_EQ(registry.Stats().entryCount, 1u);
    CloseFrame();
    Finish();
    // Read after Finish on purpose: the entry was still counted just before the frame closed, so
    // the zero comes from the shutdown.
    EXPECT_EQ(registry.Stats().entryCount, 0u);
    EXPECT_EQ(Probe::NativeGeometryBufferCount(vulkan), 0u);
}

}  // namespace
}  // namespace wexor::test::vulkan
