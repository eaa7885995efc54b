// The prepared transition over synthetic frames: what the analysis counts, what an in-between view
// replaces, and which frames a prepared pair refuses to sample.

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/interpolation/WexorPicaPreparedVisualTransition.h"
#include "runtime/pica/interpolation/WexorPicaVisualContinuityTracker.h"
#include "tests/pica/support/PresentationWorkBuilder.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;

WexorPicaVisualFrame Frame(std::uint64_t sequence, std::vector<WexorPicaVulkanDrawPlan> draws) {
    WexorPicaVisualFrame frame;
    frame.sequence = sequence;
    frame.scanout = SyntheticTransfer(100 + sequence, draws.empty() ? 0 : draws.back().submissionId);
    frame.draws = std::move(draws);
    frame.memoryFills.push_back(SyntheticFill(frame.draws.empty() ? 0 : frame.draws.front().submissionId));
    return frame;
}

WexorPicaVulkanDrawPlan Draw(std::uint64_t id, std::uint32_t sourcePc) {
    WexorPicaVulkanDrawPlan plan = SyntheticPlan(id);
    plan.sourcePc = sourcePc;
    return plan;
}

TEST(WexorPicaPreparedVisualTransition, IdenticalFramesChangeNothingAndAreContinuous) {
    const WexorPicaVisualFrame previous = Frame(1, {Draw(1, 0x100), Draw(2, 0x200)});
    const WexorPicaVisualFrame current = Frame(2, {Draw(3, 0x100), Draw(4, 0x200)});
    WexorPicaPreparedVisualTransition transition;
    ASSERT_TRUE(transition.Prepare(previous, current, nullptr));
    const WexorPicaVisualTransitionStats& stats = transition.Stats();
    EXPECT_EQ(stats.matchedDraws, 2u);
    EXPECT_EQ(stats.changedDraws, 0u);
    EXPECT_EQ(stats.sceneDraws, 2u);
    EXPECT_EQ(stats.coverage, 1.0);
    EXPECT_EQ(stats.medianResidual, 0.0);
    WexorPicaVisualContinuityTracker tracker;
    EXPECT_TRUE(tracker.Accept(stats));

    WexorPicaVisualFrameViewSample sample;
    ASSERT_TRUE(transition.Sample(previous, current, 0.5f, sample, nullptr));
    ASSERT_EQ(sample.draws.size(), 2u);
    EXPECT_EQ(sample.draws[0].plan, &current.draws[0]);
    EXPECT_FALSE(sample.draws[0].viewport || sample.draws[0].blendColor);
    EXPECT_EQ(sample.interpolatedDraws, 0u);
    EXPECT_EQ(sample.matchedDraws, 2u);
    EXPECT_EQ(sample.scanout.completion_id, current.scanout.completion_id);
    EXPECT_EQ(sample.memoryFills.data(), current.memoryFills.data());
}

// A matched draw whose viewport and blend colour moved is shown between the two at the fraction; the
// corner and the other draws keep the current values, and a non-finite previous value is not moved.
TEST(WexorPicaPreparedVisualTransition, SampleInterpolatesTheChangedViewportAndBlendColour) {
    WexorPicaVulkanDrawPlan before = Draw(1, 0x100);
    before.drawState.half_width = 200.0f;
    before.drawState.blend_constant = {0.0f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f};
    WexorPicaVulkanDrawPlan after = Draw(3, 0x100);
    after.drawState.half_width = 240.0f;
    after.drawState.corner_x = 8;
    after.drawState.blend_constant = {1.0f, 1.0f, 0.25f, 0.5f};
    const WexorPicaVisualFrame previous = Frame(1, {std::move(before), Draw(2, 0x200)});
    const WexorPicaVisualFrame current = Frame(2, {std::move(after), Draw(4, 0x200)});

    WexorPicaPreparedVisualTransition transition;
    ASSERT_TRUE(transition.Prepare(previous, current, nullptr));
    EXPECT_EQ(transition.Stats().changedDraws, 1u);
    struct Case {
        float t;
        float halfWidth;
        float red;
    };
    for (const Case c :
         {Case{0.25f, 210.0f, 0.25f}, Case{0.0f, 200.0f, 0.0f}, Case{1.0f, 240.0f, 1.0f}, Case{2.0f, 240.0f, 1.0f}}) {
        WexorPicaVisualFrameViewSample sample;
        ASSERT_TRUE(transition.Sample(previous, current, c.t, sample, nullptr));
        ASSERT_TRUE(sample.draws[0].viewport && sample.draws[0].blendColor) << c.t;
        EXPECT_EQ(sample.draws[0].viewport->half_width, c.halfWidth) << c.t;
        EXPECT_EQ(sample.draws[0].viewport->corner_x, 8) << c.t;
        EXPECT_EQ(*sample.draws[0].blendColor, (std::array<float, 4>{c.red, 1.0f, 0.25f, 0.5f})) << c.t;
        EXPECT_FALSE(sample.draws[1].viewport || sample.draws[1].blendColor);
        EXPECT_EQ(sample.interpolatedDraws, 1u);
    }
}

// Only draws into the presented screen's colour buffer give residuals; the median is element n/2 and the
// high residual element 9(n-1)/10 of the sorted list.
TEST(WexorPicaPreparedVisualTransition, ResidualsComeFromTheScreensDrawsOnly) {
    std::vector<WexorPicaVulkanDrawPlan> before;
    std::vector<WexorPicaVulkanDrawPlan> after;
    // Uniform 0.x before and after: relative changes 0, 0.5, 0.25 and 0.8.
    const std::array<std::array<float, 2>, 4> moves = {{{0.0f, 0.0f}, {0.0f, 0.5f}, {0.0f, 0.25f}, {1.0f, 5.0f}}};
    for (std::uint32_t i = 0; i < moves.size(); ++i) {
        before.push_back(Draw(1 + i, 0x100 * (i + 1)));
        before.back().vertexShader.uniforms.Mutable().f[0][0] = moves[i][0];
        after.push_back(Draw(10 + i, 0x100 * (i + 1)));
        after.back().vertexShader.uniforms.Mutable().f[0][0] = moves[i][1];
    }
    WexorPicaVulkanDrawPlan offscreen = Draw(20, 0x900);
    offscreen.drawState.color_physical_address = 0x18700000;
    offscreen.vertexShader.uniforms.Mutable().f[0][0] = 100.0f;
    before.push_back(Draw(5, 0x900));
    before.back().drawState.color_physical_address = 0x18700000;
    after.push_back(std::move(offscreen));

    WexorPicaPreparedVisualTransition transition;
    ASSERT_TRUE(transition.Prepare(Frame(1, std::move(before)), Frame(2, std::move(after)), nullptr));
    const WexorPicaVisualTransitionStats& stats = transition.Stats();
    EXPECT_EQ(stats.matchedDraws, 5u);
    EXPECT_EQ(stats.sceneDraws, 4u);
    EXPECT_DOUBLE_EQ(stats.medianResidual, 0.5);
    EXPECT_DOUBLE_EQ(stats.highResidual, 0.5);  // element 2 of {0, 0.25, 0.5, 0.8}
}

// The next pair usually starts from the last pair's current frame, whose identities the transition kept:
// they must stay that frame's, so reordered draws of the new frame still pair crosswise as unique matches,
// exactly as a fresh transition pairs them.
TEST(WexorPicaPreparedVisualTransition, TheFollowingPairMatchesAsAFreshTransitionWould) {
    const WexorPicaVisualFrame a = Frame(1, {Draw(1, 0x100), Draw(2, 0x200)});
    const WexorPicaVisualFrame b = Frame(2, {Draw(3, 0x100), Draw(4, 0x200)});
    const WexorPicaVisualFrame c = Frame(3, {Draw(5, 0x200), Draw(6, 0x100)});
    WexorPicaPreparedVisualTransition following;
    ASSERT_TRUE(following.Prepare(a, b, nullptr));
    ASSERT_TRUE(following.Prepare(b, c, nullptr));
    WexorPicaPreparedVisualTransition fresh;
    ASSERT_TRUE(fresh.Prepare(b, c, nullptr));
    EXPECT_EQ(following.Stats().uniqueMatches, 2u);
    EXPECT_EQ(fresh.Stats().uniqueMatches, 2u);

    // A frame that carries identities of its own (as a restored replay does) is grouped by them, not by
    // recomputed ones: here they name the other draw, so no pair passes the layout check.
    WexorPicaVisualFrame restored = Frame(4, {Draw(7, 0x200), Draw(8, 0x100)});
    restored.drawIdentities = {ComputeWexorPicaVisualDrawIdentity(c.draws[1]),
                               ComputeWexorPicaVisualDrawIdentity(c.draws[0])};
    ASSERT_TRUE(following.Prepare(c, restored, nullptr));
    EXPECT_EQ(following.Stats().uniqueMatches, 0u);
}

TEST(WexorPicaPreparedVisualTransition, RefusesFramesOtherThanThePreparedPair) {
    WexorPicaVisualFrame previous = Frame(1, {Draw(1, 0x100)});
    WexorPicaVisualFrame current = Frame(2, {Draw(2, 0x100), Draw(3, 0x200)});
    WexorPicaPreparedVisualTransition transition;
    WexorPicaVisualInterpolationTiming timing;
    ASSERT_TRUE(transition.Prepare(previous, current, &timing));
    EXPECT_EQ(transition.Stats().unmatchedCurrent, 1u);
    EXPECT_EQ(transition.Stats().coverage, 0.5);

    WexorPicaVisualFrameViewSample sample;
    WexorPicaVisualFrame recut = Frame(2, {Draw(2, 0x100)});
    EXPECT_FALSE(transition.Sample(previous, recut, 0.5f, sample, &timing)) << "same sequence, other draw count";
    WexorPicaVisualFrame later = Frame(3, {Draw(2, 0x100), Draw(3, 0x200)});
    EXPECT_FALSE(transition.Sample(previous, later, 0.5f, sample, &timing)) << "other sequence";
    EXPECT_TRUE(transition.Sample(previous, current, 0.5f, sample, &timing));

    // A current frame without draws cannot be interpolated to.
    EXPECT_FALSE(transition.Prepare(previous, Frame(4, {}), &timing));
    EXPECT_FALSE(transition.Ready());
    EXPECT_FALSE(transition.Sample(previous, current, 0.5f, sample, &timing)) << "prepared for another pair";
}

}  // namespace
}  // namespace wexor::test
