// The end-of-target work a display transfer (draw id 0) or a copy at a draw owes its target, over schedules
// compiled from real sequences: which shadow anchors are taken, and when grass is drawn.
#include "frelk/backends/vulkan/NativePicaTargetEndDispatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Frelk::RendererDuomar;
using Frelk::NativePicaTargetEndDispatch;
using Frelk::ResolveNativePicaTargetEndDispatch;
using Plan = Frelk::Renderer::ExtensionPassSchedulePlan;

// Checks which end-of-target work is resolved from a compiled schedule and from how far its draws
// have been consumed. The fixture compiles four draws, consumes some of them in order, and hands
// the schedule, the pass plans, a target and a draw id to the resolver, which answers with two
// optional anchors and a grass flag. An anchor counts as reached once as many draws are consumed
// as its position says. A nonzero draw id accepts any reached shadow anchor, while id 0 accepts
// only one that stands at a target end.
constexpr PicaCompositionTargetReference kTop{2, 0x18300000, 0x18400000, 400, 240, 0, 3};
constexpr PicaCompositionTargetReference kBottom{2, 0x18500000, 0x18600000, 320, 240, 0, 3};
// No draw of the fixture's sequence uses this target, so the schedule has no anchor to offer for
// it.
constexpr PicaCompositionTargetReference kSide{2, 0x18700000, 0, 320, 240, 0, 3};

PicaCompositionDrawReference Draw(std::uint64_t drawId, const PicaCompositionTargetReference& target,
                                  std::uint8_t layer = 1) {
    PicaCompositionDrawReference draw;
    draw.drawId = drawId;
    draw.target = target;
    draw.domain = 1;
    draw.layer = layer;
    draw.provenance = 1;
    return draw;
}

// Two opaque draws and a transparent one on the top screen, then one opaque draw on the bottom screen: the
// top screen's scene ends after its last draw (stage 0 at position 3, a target end), the transparent stage
// (5) stands before draw 3, and grass is published before the transparent draw. With the top screen drawn
// opaque only, grass is published at the sequence's end instead.
class NativePicaTargetEndDispatchTest : public testing::Test {
protected:
    void SetUp() override { Compile(false); }

    void Compile(bool opaqueOnly) {
        // Anchor positions are indices into this list, one less than the draw id here: draw 3
        // stands at position 2, draw 4 at position 3. Changing the order or the ids moves the
        // positions the tests expect.
        draws_ = {Draw(1, kTop), Draw(2, kTop), Draw(3, kTop, opaqueOnly ? 1 : 2), Draw(4, kBottom)};
        const PicaCompositionSequenceView view{.schema = kPicaCompositionSequenceSchema,
                                               .sequenceId = 41,
                                               .draws = draws_.data(),
                                               .drawCount = draws_.size(),
                                               .purpose = PicaCompositionPurpose::Presentation};
        ASSERT_TRUE(schedule_.Compile(view, nullptr));
    }

    // Goes on from where the schedule stands, so a second call continues instead of starting over.
    // The total may not pass the four draws, as the index is not checked. A failed ASSERT leaves
    // only this helper; the calling test runs on.
    void Consume(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_TRUE(schedule_.ConsumeDraw(draws_[schedule_.ConsumedDrawCount()], nullptr));
        }
    }

    std::vector<PicaCompositionDrawReference> draws_;
    PicaCompositionSchedule schedule_;
    // Position 3 is the place of draw 4, the first draw after the top screen's last one. The
    // identity is therefore that of a bottom screen draw, although the target is the top screen.
    const PicaCompositionStageAnchor sceneEnd_{
        .stage = 0, .target = kTop, .position = 3, .drawIdentity = 4, .atTargetEnd = 1};
    // The second value is the stage whose anchor the pass wants: 0 finds the scene's end, and 5 in
    // the plan below finds the anchor before the transparent draw.
    const Plan directional_{0xd1, 0, std::nullopt};
    const Plan point_{0xb2, 5, std::nullopt};
};

TEST_F(NativePicaTargetEndDispatchTest, ShadowAnchorsAreTakenOnceReachedAndAtTheEndForATransfer) {
    struct Case {
        const char* name;
        std::size_t consumed;
        Plan directional;
        Plan point;
        PicaCompositionTargetReference target;
        std::uint64_t drawId;
        bool directionalTaken;
        bool pointTaken;
    };
    const Plan none;
    // The point anchor at position 2 is reached with two draws consumed but is no target end, so a
    // transfer leaves it and a copy takes it. Draw id 9 is in no sequence; it only has to be
    // nonzero. In the fallback row, stage 1 yields no anchor and the third plan value, 0, leads to
    // the scene's end, which a transfer may take.
    const std::vector<Case> cases = {
        {"a transfer before anything was drawn", 0, directional_, point_, kTop, 0, false, false},
        {"a transfer with the top screen half drawn", 2, directional_, point_, kTop, 0, false, false},
        {"a transfer after the top screen's last draw: only the end anchor", 3, directional_, point_, kTop, 0, true,
         false},
        {"a copy at a draw takes every reached anchor", 3, directional_, point_, kTop, 9, true, true},
        {"a copy at a draw before the point anchor was reached", 0, directional_, point_, kTop, 9, false, false},
        {"a copy at a draw once only the point anchor was reached", 2, directional_, point_, kTop, 9, false, true},
        {"invalid pass plans take nothing", 4, none, none, kTop, 9, false, false},
        {"the point plan falls back to the directional stage", 4, directional_, Plan(0xb2, 1, 0), kTop, 0, true, true},
        {"a target outside the sequence has no anchors", 4, directional_, point_, kSide, 0, false, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Compiles the schedule again, as the row before has already consumed draws from it.
        SetUp();
        Consume(row.consumed);
        // The provider plan is passed as invalid and the target as no grass source, so no row here
        // may draw grass, whatever its anchors.
        const NativePicaTargetEndDispatch dispatch = ResolveNativePicaTargetEndDispatch(
            schedule_, row.directional, row.point, false, row.target, row.drawId, false, false);
        EXPECT_EQ(dispatch.directionalShadowAnchor != nullptr, row.directionalTaken);
        if (dispatch.directionalShadowAnchor != nullptr) {
            EXPECT_EQ(*dispatch.directionalShadowAnchor, sceneEnd_);
        }
        EXPECT_EQ(dispatch.pointShadowAnchor != nullptr, row.pointTaken);
        EXPECT_FALSE(dispatch.drawInteractiveGrass);
    }
}

TEST_F(NativePicaTargetEndDispatchTest, GrassIsDrawnAtTheEndOfASourceTargetNotYetAttempted) {
    struct Case {
        const char* name;
        bool atTargetEnd;
        std::size_t consumed;
        bool providerPlanValid;
        std::uint64_t drawId;
        bool source;
        bool attempted;
        bool drawn;
    };
    // A transfer draws with nothing consumed, though the anchor stands at position 4; a copy has
    // to wait until four draws are consumed. Each of the last four rows is a transfer with one
    // condition changed, so that condition alone turns the grass off.
    const std::vector<Case> cases = {
        {"a transfer draws at once", true, 0, true, 0, true, false, true},
        {"a copy at a draw waits for the anchor", true, 2, true, 9, true, false, false},
        {"a copy at a draw once the anchor was reached", true, 4, true, 9, true, false, true},
        {"without a valid provider plan", true, 3, false, 0, true, false, false},
        {"on a target without grass-source draws", true, 3, true, 0, false, false, false},
        {"grass already attempted for the target", true, 3, true, 0, true, true, false},
        {"an anchor before a draw belongs to the draw stream", false, 3, true, 0, true, false, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Compile(row.atTargetEnd);
        const PicaCompositionStageAnchor* grass = schedule_.FindPublishedGeometryAnchor(kTop);
        ASSERT_NE(grass, nullptr);
        EXPECT_EQ(grass->atTargetEnd, row.atTargetEnd ? 1 : 0);
        EXPECT_EQ(grass->position, row.atTargetEnd ? 4u : 2u);
        Consume(row.consumed);
        const NativePicaTargetEndDispatch dispatch = ResolveNativePicaTargetEndDispatch(
            schedule_, directional_, point_, row.providerPlanValid, kTop, row.drawId, row.source, row.attempted);
        EXPECT_EQ(dispatch.drawInteractiveGrass, row.drawn);
    }
}

TEST_F(NativePicaTargetEndDispatchTest, AnInvalidScheduleOwesNothing) {
    Compile(true);
    Consume(4);
    // The arguments below are those of a transfer that does draw grass in the table above, so only
    // the reset explains the empty result.
    schedule_.Reset();
    const NativePicaTargetEndDispatch dispatch =
        ResolveNativePicaTargetEndDispatch(schedule_, directional_, point_, true, kTop, 0, true, false);
    EXPECT_EQ(dispatch.directionalShadowAnchor, nullptr);
    EXPECT_EQ(dispatch.pointShadowAnchor, nullptr);
    EXPECT_FALSE(dispatch.drawInteractiveGrass);
}

}  // namespace
