// The plain view of a visual frame with and without the work its dependency flush already ran, and the
// texture copies a frame reads.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/frames/WexorPicaVisualFrameView.h"
#include "tests/pica/support/PresentationWorkBuilder.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;

// Draws 1..4 with a fill before draws 1 and 3, a texture copy after draw 2 and a transfer after draw 4.
WexorPicaVisualFrame FrameWithDependencyWork(std::uint64_t dependencyDrawId, std::uint64_t doneTransfers) {
    WexorPicaVisualFrame frame;
    frame.sequence = 7;
    frame.scanout = SyntheticTransfer(90, 4);
    for (std::uint64_t id = 1; id <= 4; ++id) {
        frame.draws.push_back(SyntheticPlan(id));
    }
    frame.memoryFills = {SyntheticFill(1), SyntheticFill(3)};
    frame.displayTransfers = {SyntheticTextureCopy(50, 2, false), SyntheticTransfer(51, 4)};
    // A dependency draw id of 0 stands for no flush, so the tests can ask for a frame without one
    // by passing 0 and 0.
    frame.hasDependencyWork = dependencyDrawId != 0;
    frame.dependencyDrawId = dependencyDrawId;
    frame.dependencyTransferCount = doneTransfers;
    return frame;
}

// Skipping drops the draws up to the dependency draw, the fills before them and as many leading
// transfers as were done. Without the skip flag the marks on the frame have no effect.
TEST(ViewWexorPicaVisualFrame, SkipsOnlyWhatTheDependencyFlushAlreadyRan) {
    struct Case {
        const char* name;
        std::uint64_t dependencyDrawId;
        std::uint64_t doneTransfers;
        bool skip;
        std::vector<std::uint64_t> draws;
        std::vector<std::uint64_t> fills;  // before-draw ids
        std::vector<std::uint64_t> transfers;
    };
    // With dependency draw 2 and one done transfer, draws 1 and 2, the fill before 1 and copy 50
    // drop out, which leaves draws 3 and 4, the fill before 3 and transfer 51. A done count of 5
    // against two held transfers drops both and must not run past the end.
    const std::vector<Case> cases = {
        {"no dependency work", 0, 0, true, {1, 2, 3, 4}, {1, 3}, {50, 51}},
        {"dependency work not skipped", 2, 1, false, {1, 2, 3, 4}, {1, 3}, {50, 51}},
        {"dependency work skipped", 2, 1, true, {3, 4}, {3}, {51}},
        {"more done transfers than held", 2, 5, true, {3, 4}, {3}, {}},
        {"everything already ran", 4, 2, true, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WexorPicaVisualFrame frame = FrameWithDependencyWork(c.dependencyDrawId, c.doneTransfers);
        WexorPicaVisualFrameViewSample sample;
        sample.matchedDraws = 3;  // stale values from an earlier use must not survive
        // True even in the last case, where everything is skipped and the sample ends up empty:
        // what counts is that the frame has draws, not that any are left to run.
        EXPECT_TRUE(ViewWexorPicaVisualFrame(frame, sample, c.skip));
        EXPECT_EQ(sample.scanout, frame.scanout);
        EXPECT_EQ(sample.matchedDraws, 0u);
        std::vector<std::uint64_t> draws, fills, transfers;
        for (const auto& view : sample.draws) {
            draws.push_back(view.plan->submissionId);
            EXPECT_FALSE(view.viewport.has_value());
        }
        for (const auto& fill : sample.memoryFills) {
            fills.push_back(fill.before_draw_submission_id);
        }
        for (const auto& transfer : sample.displayTransfers) {
            transfers.push_back(transfer.completion_id);
        }
        EXPECT_EQ(draws, c.draws);
        EXPECT_EQ(fills, c.fills);
        EXPECT_EQ(transfers, c.transfers);
    }
}

// The session views each new frame into the sample its last interpolation filled: every replacement of
// that sample is gone, whether the new frame has fewer draws than the sample held or more.
TEST(ViewWexorPicaVisualFrame, AReusedSampleKeepsNoReplacementOfItsLastUse) {
    // The frame has four draws, so six earlier views make the sample shrink and two make it grow;
    // entries that stay in place must be cleared in both.
    for (const std::size_t earlierViews : {std::size_t{6}, std::size_t{2}}) {
        SCOPED_TRACE(earlierViews);
        const WexorPicaVisualFrame frame = FrameWithDependencyWork(0, 0);
        // Belongs to no frame, so a view that kept its old plan pointer would differ from the
        // frame's own draw.
        const WexorPicaVulkanDrawPlan stale = SyntheticPlan(99);
        WexorPicaVisualFrameViewSample sample;
        sample.draws.resize(earlierViews);
        for (WexorPicaVisualDrawView& view : sample.draws) {
            view.plan = &stale;
            view.vertexUniforms.emplace();
            view.fragmentUniforms.emplace();
            view.viewport.emplace();
            view.blendColor.emplace();
            view.lightBinding.emplace();
            view.vertexBindings.emplace(1);
        }
        sample.interpolatedDraws = 2;
        ASSERT_TRUE(ViewWexorPicaVisualFrame(frame, sample, false));
        ASSERT_EQ(sample.draws.size(), frame.draws.size());
        for (std::size_t i = 0; i < sample.draws.size(); ++i) {
            const WexorPicaVisualDrawView& view = sample.draws[i];
            // The view points into the frame itself, so the frame must outlive the sample and its
            // draws must not move meanwhile.
            EXPECT_EQ(view.plan, &frame.draws[i]);
            EXPECT_FALSE(view.vertexUniforms || view.fragmentUniforms || view.viewport || view.blendColor ||
                         view.lightBinding || view.vertexBindings)
                << "draw " << i;
        }
        EXPECT_EQ(sample.interpolatedDraws, 0u);
    }
}

// A transfer alone is not enough: without draws the call returns false.
TEST(ViewWexorPicaVisualFrame, AFrameWithoutDrawsCannotBeViewed) {
    WexorPicaVisualFrame frame;
    frame.displayTransfers = {SyntheticTransfer(51, 0)};
    WexorPicaVisualFrameViewSample sample;
    EXPECT_FALSE(ViewWexorPicaVisualFrame(frame, sample, false));
}

TEST(CollectWexorPicaFrameCopyReferences, AppendsEveryBindingsCopiesInPlanOrder) {
    WexorPicaVisualFrame frame;
    for (std::uint64_t id = 1; id <= 2; ++id) {
        WexorPicaVulkanDrawPlan plan = SyntheticPlan(id);
        for (std::uint64_t unit = 0; unit < 2; ++unit) {
            WexorPicaVulkanTextureBinding& texture = plan.textures.emplace_back();
            // The first value is the completion id, made from draw and unit: draw 2 with unit 1
            // gives 21. That makes the order of plans and of bindings readable in the result.
            texture.copyReferences.push_back({id * 10 + unit, id, 0x18000000, 64});
        }
        frame.draws.push_back(std::move(plan));
    }
    // One entry is there beforehand; its id 1 must stay in front, which shows that the call
    // appends and does not clear.
    std::vector<Frelk::RendererDuomar::PicaTextureCopyReference> references{{1, 0, 0, 0}};
    CollectWexorPicaFrameCopyReferences(frame, references);
    std::vector<std::uint64_t> completions;
    for (const auto& reference : references) {
        completions.push_back(reference.completion_id);
    }
    EXPECT_EQ(completions, (std::vector<std::uint64_t>{1, 10, 11, 20, 21}));
}

TEST(WexorPicaVisualDrawView, OverridesPointAtExactlyTheEngagedReplacements) {
    using Pointers = std::array<const void*, 6>;
    // Turns the record into a list of addresses so that all six members are compared at once. The
    // order here must match the order of the views and of the engaged addresses below.
    const auto pointers = [](const WexorPicaVulkanDrawOverrides& o) {
        return Pointers{o.vertexUniforms, o.fragmentUniforms, o.lightBinding,
                        o.viewport,       o.blendColor,       o.vertexBindings};
    };
    WexorPicaVisualDrawView none;
    // A value-initialized array holds null pointers, so a view with nothing engaged must override
    // nothing.
    EXPECT_EQ(pointers(none.Overrides()), Pointers{});

    // Each member engaged alone, in the record's order.
    std::array<WexorPicaVisualDrawView, 6> views;
    views[0].vertexUniforms.emplace();
    views[1].fragmentUniforms.emplace();
    views[2].lightBinding.emplace();
    views[3].viewport.emplace();
    views[4].blendColor.emplace();
    // Engaged with an empty list: the override must still be set, since an empty replacement is
    // not the same as none.
    views[5].vertexBindings.emplace();
    const std::array<const void*, 6> engaged = {&*views[0].vertexUniforms, &*views[1].fragmentUniforms,
                                                &*views[2].lightBinding,   &*views[3].viewport,
                                                &*views[4].blendColor,     &*views[5].vertexBindings};
    for (std::size_t member = 0; member < views.size(); ++member) {
        SCOPED_TRACE(member);
        // One address at the member's position and null elsewhere, so a pointer wired to the wrong
        // member fails twice.
        Pointers expected{};
        expected[member] = engaged[member];
        EXPECT_EQ(pointers(views[member].Overrides()), expected);
    }
}

// A replacement reads as an optional, but its value lives in a block the view keeps across resets, so a
// view reused frame after frame allocates it once; copies own their own block, and a moved-from one is empty.
TEST(WexorPicaVisualDrawReplacement, KeepsItsBlockAcrossResetsAndCopiesOwnTheirs) {
    using Replacement = WexorPicaVisualDrawReplacement<WexorPicaFragmentUniformState>;
    Replacement held;
    EXPECT_FALSE(held.has_value());
    // Emplace returns the new value, which lets the color be set in the same statement.
    held.emplace().fog_color = {1.0f, 2.0f, 3.0f, 4.0f};
    ASSERT_TRUE(held);
    const WexorPicaFragmentUniformState* block = &*held;

    held.reset();
    EXPECT_FALSE(held);
    WexorPicaFragmentUniformState value;
    value.fog_color = {5.0f, 6.0f, 7.0f, 8.0f};
    held = value;
    ASSERT_TRUE(held);
    EXPECT_EQ(&*held, block) << "a reset keeps the block for the next value";
    EXPECT_EQ(held->fog_color, value.fog_color);
    // Emplacing over a held value must start from a default and not show the color left in the
    // kept block.
    EXPECT_EQ(held.emplace().fog_color, WexorPicaFragmentUniformState{}.fog_color) << "emplace makes a default";
    // Puts the color back, because the copy and move checks below compare against it.
    held = value;

    Replacement copy = held;
    ASSERT_TRUE(copy);
    EXPECT_NE(&*copy, &*held);
    copy->fog_color[0] = 9.0f;
    EXPECT_EQ(held->fog_color[0], 5.0f) << "a copy shares nothing";

    Replacement empty;
    copy = empty;
    EXPECT_FALSE(copy) << "assigning an empty replacement empties it";
    copy = held;
    EXPECT_EQ(copy->fog_color, value.fog_color);

    Replacement moved = std::move(held);
    EXPECT_FALSE(held) << "a moved-from replacement is empty";
    ASSERT_TRUE(moved);
    // The move hands over the block itself, so the address is still the one noted at the start.
    EXPECT_EQ(&*moved, block);
    held = std::move(empty);
    EXPECT_FALSE(held);

    // The views are copied as values: each copy presents its own replacements.
    WexorPicaVisualDrawView view;
    view.vertexUniforms.emplace().f[0] = {1.0f, 1.0f, 1.0f, 1.0f};
    const WexorPicaVisualDrawView viewCopy = view;
    // Changed after the copy was taken; the copy must go on reporting 1 through its own override.
    view.vertexUniforms->f[0][0] = 2.0f;
    ASSERT_NE(viewCopy.Overrides().vertexUniforms, nullptr);
    EXPECT_EQ(viewCopy.Overrides().vertexUniforms->f[0][0], 1.0f);
    EXPECT_EQ(viewCopy.Overrides().fragmentUniforms, nullptr);
}

// Unlike the view sample, which points at the frame's plans, this one stores the draws, fills and
// transfers themselves. The inner scope destroys the frame before anything is read.
TEST(WexorPicaVisualFrameSample, OwnsCopiesThatOutliveTheFrame) {
    WexorPicaVisualFrameSample sample;
    {
        WexorPicaVisualFrame frame = FrameWithDependencyWork(0, 0);
        sample.scanout = frame.scanout;
        sample.draws = frame.draws;
        sample.memoryFills = frame.memoryFills;
        sample.displayTransfers = frame.displayTransfers;
        frame.draws[0].submissionId = 99;  // the sample holds copies, not views
    }
    ASSERT_EQ(sample.draws.size(), 4u);
    EXPECT_EQ(sample.draws[0].submissionId, 1u);
    EXPECT_EQ(sample.memoryFills.size(), 2u);
    EXPECT_EQ(sample.displayTransfers[1].completion_id, 51u);
    EXPECT_EQ(sample.scanout.completion_id, 90u);
    // Nothing above sets the counters, so this checks that a new sample starts them at zero.
    EXPECT_EQ(sample.matchedDraws + sample.interpolatedDraws + sample.vertexDraws, 0u);
}

}  // namespace
}  // namespace wexor::test
