// The items hint: the rest count over cursor samples (half-unit tolerance, drift, unusable bounds), the
// 90-update wait, the 12-update fade-in and the 90-update pulse, the placement below or above the cursor
// and inside the canvas band, and the two primitives.
#include "game/topscreen/hud/TopScreenItemsHint.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace WexorNativeGame;
using wexor::ui::UiPrimitive;
using wexor::ui::UiTextureIdentity;

// The key has to be non-empty for anything to be appended; the last test passes an empty identity
// to show the refusal.
const UiTextureIdentity kAtlas{0, 0, "wexor/topscreen/3.0/ui_atlas"};

// A bottom of 0 stands for 40 below the top, so a real bottom of 0 cannot be asked for through
// this helper. A NaN bottom does not equal 0 and passes through unchanged, which the
// unusable-bounds test relies on.
TopScreenItemsHintCursorBounds Bounds(float x, float top, float bottom = 0.0f, float width = 40.0f) {
    TopScreenItemsHintCursorBounds b;
    b.valid = true;
    b.center_x = x;
    b.top = top;
    b.bottom = bottom == 0.0f ? top + 40.0f : bottom;
    b.width = width;
    return b;
}

// The pulse as the hint's design states it, from the update counter.
float Pulse(std::uint32_t counter) {
    // A triangle wave: 0.73 at the start of the cycle, 1 at update 45, then back down. At 60 it
    // gives (2 - 60 / 45) × 0.27 + 0.73 = 0.91.
    const float p = static_cast<float>(counter % 90);
    return (p < 45.0f ? p / 45.0f : 2.0f - p / 45.0f) * 0.27f + 0.73f;
}

// Walks one cursor through the whole life of the hint. Sample 91 is the first visible one, sample
// 103 ends the fade, and the remaining samples up to 400 hold several pulse cycles, enough to meet
// both extremes.
TEST(TopScreenItemsHint, ShownFromTheNinetiethRestingUpdateFadingInOverTwelveThenPulsing) {
    TopScreenItemsHintRuntimeState state;
    const TopScreenItemsHintCursorBounds b = Bounds(150.0f, 60.0f);
    // Both start outside the range alpha can take, so the first fully faded-in sample replaces
    // them.
    float lowest = 2.0f;
    float highest = 0.0f;
    for (std::uint32_t update = 1; update <= 400; ++update) {
        AdvanceTopScreenItemsHintState(state, b);
        // The first sample only records the cursor; each one after it at the same place is a resting update.
        const std::uint32_t resting = std::min<std::uint32_t>(update - 1, 102);
        ASSERT_EQ(state.stable_updates, resting) << update;
        const TopScreenItemsHintGeometry g = BuildTopScreenItemsHintGeometry(state, true);
        ASSERT_EQ(g.visible, resting >= 90) << update;
        if (!g.visible) continue;
        // The pulse follows the update counter, not the rest count, so the fade multiplies a wave
        // that is already running. At a rest count of 96 the factor is 6 / 12, half of the pulse.
        float expected = Pulse(state.update_counter);
        if (resting < 102) expected *= static_cast<float>(resting - 90) / 12.0f;
        EXPECT_NEAR(g.label.alpha, expected, 1e-5f) << update;
        EXPECT_EQ(g.icon.alpha, g.label.alpha);
        // The hint counts as visible on its first update although it is still fully transparent,
        // since the fade starts from zero.
        if (resting == 90) {
            EXPECT_EQ(g.label.alpha, 0.0f);
        }
        // The rest count stops at 102, so this holds from the end of the fade onwards. Counter 180
        // gives the low point and counter 135 the peak.
        if (resting == 102) {
            lowest = std::min(lowest, g.label.alpha);
            highest = std::max(highest, g.label.alpha);
        }
    }
    EXPECT_NEAR(lowest, 0.73f, 1e-5f);
    EXPECT_NEAR(highest, 1.0f, 1e-5f);
    // Disabled, nothing shows whatever the count.
    EXPECT_FALSE(BuildTopScreenItemsHintGeometry(state, false).visible);
}

TEST(TopScreenItemsHint, AMoveOfMoreThanHalfAUnitRestartsTheCount) {
    struct Case {
        const char* name;
        float dx;
        float dtop;
        std::uint16_t after;  // the count after 10 resting updates and the moved sample
    };
    // The limit is inclusive: 0.5 continues the count and 0.51 resets it to 0, in either direction
    // and on either axis.
    for (const Case c : {Case{"still", 0.0f, 0.0f, 11}, Case{"half a unit in x", 0.5f, 0.0f, 11},
                         Case{"just over in x", 0.51f, 0.0f, 0}, Case{"just over in top", 0.0f, -0.51f, 0},
                         Case{"the bottom alone does not count", 0.0f, 0.0f, 11}}) {
        TopScreenItemsHintRuntimeState state;
        // Eleven samples give a count of 10, because the first has nothing to be compared with.
        for (int i = 0; i < 11; ++i)
            AdvanceTopScreenItemsHintState(state, Bounds(150.0f, 60.0f));
        ASSERT_EQ(state.stable_updates, 10);
        // The moved sample has its bottom at 130 instead of 100 in every row, so the rows that
        // expect 11 also show that a changed bottom is ignored.
        AdvanceTopScreenItemsHintState(state, Bounds(150.0f + c.dx, 60.0f + c.dtop, 130.0f));
        EXPECT_EQ(state.stable_updates, c.after) << c.name;
    }
    // Small steps are measured from where the cursor came to rest, so a slow drift restarts too.
    TopScreenItemsHintRuntimeState state;
    AdvanceTopScreenItemsHintState(state, Bounds(150.0f, 60.0f));
    AdvanceTopScreenItemsHintState(state, Bounds(150.3f, 60.0f));
    EXPECT_EQ(state.stable_updates, 1);
    // Only 0.3 from the previous sample but 0.6 from the resting place at 150.0, so the count
    // restarts and 150.6 becomes the new reference.
    AdvanceTopScreenItemsHintState(state, Bounds(150.6f, 60.0f));
    EXPECT_EQ(state.stable_updates, 0);
    EXPECT_FLOAT_EQ(state.last_x, 150.6f);
}

TEST(TopScreenItemsHint, UnusableBoundsForgetTheCursor) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    TopScreenItemsHintCursorBounds invalid = Bounds(150.0f, 60.0f);
    invalid.valid = false;
    // One bad field per entry: the valid flag, then a non-finite centre, top and bottom, then a
    // width that is zero, negative or infinite.
    for (const TopScreenItemsHintCursorBounds& bad :
         {invalid, Bounds(nan, 60.0f), Bounds(150.0f, inf), Bounds(150.0f, 60.0f, nan),
          Bounds(150.0f, 60.0f, 0.0f, 0.0f), Bounds(150.0f, 60.0f, 0.0f, -4.0f), Bounds(150.0f, 60.0f, 0.0f, inf)}) {
        TopScreenItemsHintRuntimeState state;
        // A hundred samples reach a count of 99, past the 90 needed to show, so the hint's absence
        // afterwards is due to the bad sample alone.
        for (int i = 0; i < 100; ++i)
            AdvanceTopScreenItemsHintState(state, Bounds(150.0f, 60.0f));
        AdvanceTopScreenItemsHintState(state, bad);
        EXPECT_EQ(state.stable_updates, 0);
        EXPECT_FALSE(state.has_last);
        EXPECT_FALSE(state.last_bounds.valid);
        // Forgetting puts both coordinates back to 0.5, while the update counter still advances,
        // so the pulse keeps its phase across the interruption.
        EXPECT_EQ(state.last_x, 0.5f);
        EXPECT_EQ(state.last_y, 0.5f);
        EXPECT_EQ(state.update_counter, 101u);
        EXPECT_FALSE(BuildTopScreenItemsHintGeometry(state, true).visible);
    }
}

// 120 samples take the count to its cap of 102, which leaves a fully faded-in hint whose alpha is
// the pulse at counter 120, about 0.91.
TopScreenItemsHintGeometry Rested(const TopScreenItemsHintCursorBounds& b) {
    TopScreenItemsHintRuntimeState state;
    for (int i = 0; i < 120; ++i)
        AdvanceTopScreenItemsHintState(state, b);
    return BuildTopScreenItemsHintGeometry(state, true);
}

TEST(TopScreenItemsHint, SitsBelowTheCursorOrAboveItNearTheBottomAndInsideTheBand) {
    // Width 40: label 32 × 8, icon 11.6, total 46.6.
    struct Case {
        const char* name;
        float x, top, bottom, offset;
        float labelX, labelY;
    };
    // Centred, the label starts at 150 - 46.6 / 2 = 126.7. A cursor bottom of 212 still has it
    // below, while 213 moves it 16 above the top, 180 - 16 = 164. The band runs from offset - 80
    // to offset + 318, so with offset 80 the rightmost start is 398 - 46.6 = 351.4, and with
    // offset 40 it is 311.4.
    const Case cases[] = {
        {"below, centred", 150.0f, 60.0f, 100.0f, 80.0f, 126.7f, 100.0f},
        {"label bottom at 224 still fits below", 150.0f, 172.0f, 212.0f, 80.0f, 126.7f, 212.0f},
        {"above near the bottom", 150.0f, 180.0f, 213.0f, 80.0f, 126.7f, 164.0f},
        {"clamped at the band's left", 10.0f, 60.0f, 100.0f, 80.0f, 0.0f, 100.0f},
        {"clamped at the band's right", 395.0f, 60.0f, 100.0f, 80.0f, 351.4f, 100.0f},
        {"the band follows the canvas offset", 395.0f, 60.0f, 100.0f, 40.0f, 311.4f, 100.0f},
        {"and on the left", -50.0f, 60.0f, 100.0f, 40.0f, -40.0f, 100.0f},
    };
    for (const Case& c : cases) {
        TopScreenItemsHintCursorBounds b = Bounds(c.x, c.top, c.bottom);
        b.canvas_offset_x = c.offset;
        const TopScreenItemsHintGeometry g = Rested(b);
        ASSERT_TRUE(g.visible) << c.name;
        EXPECT_NEAR(g.label.x, c.labelX, 1e-4f) << c.name;
        EXPECT_NEAR(g.label.y, c.labelY, 1e-4f) << c.name;
        EXPECT_FLOAT_EQ(g.label.w, 32.0f);
        EXPECT_FLOAT_EQ(g.label.h, 8.0f);
        EXPECT_FLOAT_EQ(g.icon.w, 11.6f);
        // The icon starts 3 units after the 32-wide label and is centred on its height; being
        // taller, it begins 1.8 above it.
        EXPECT_NEAR(g.icon.x, g.label.x + 35.0f, 1e-4f);
        EXPECT_NEAR(g.icon.y, g.label.y + (8.0f - 11.6f) / 2.0f, 1e-4f);
        EXPECT_GE(g.label.x, c.offset - 80.0f - 1e-4f) << c.name;
        EXPECT_LE(g.icon.x + g.icon.w, c.offset + 318.0f + 1e-4f) << c.name;
    }
}

TEST(TopScreenItemsHint, AppendsTheLabelAndTheIconOverTheUiAtlas) {
    const TopScreenItemsHintGeometry g = Rested(Bounds(150.0f, 60.0f, 100.0f));
    // Three existing entries show that the call appends and that its result counts what it added,
    // not the size of the list.
    std::vector<UiPrimitive> list(3);
    ASSERT_EQ(AppendTopScreenItemsHintPresentation(g, kAtlas, list), 2u);
    const UiPrimitive& label = list[3];
    const UiPrimitive& icon = list[4];
    for (const UiPrimitive* p : {&label, &icon}) {
        EXPECT_EQ(p->subsystem, wexor::ui::UiSubsystem::Items);
        EXPECT_EQ(p->role, 19);
        EXPECT_EQ(p->owner_address, 0x005E0E6Cu);
        EXPECT_EQ(p->layer, 15u);
        EXPECT_EQ(p->texture.key, kAtlas.key);
        EXPECT_EQ(p->color.a, g.label.alpha);
    }
    EXPECT_EQ(label.source_quad, 0u);
    EXPECT_EQ(icon.source_quad, 1u);
    // The texture coordinates are texel positions divided by an atlas size of 512 × 256.
    EXPECT_FLOAT_EQ(label.uv.x, 277.0f / 512.0f);
    EXPECT_FLOAT_EQ(label.uv.y, 222.0f / 256.0f);
    EXPECT_FLOAT_EQ(label.uv.width, 64.0f / 512.0f);
    EXPECT_FLOAT_EQ(icon.uv.x, 344.0f / 512.0f);
    EXPECT_FLOAT_EQ(icon.uv.height, 16.0f / 256.0f);
    EXPECT_EQ(label.destination.x, g.label.x);

    // Either a missing texture or an invisible geometry is enough to append nothing and leave the
    // list alone.
    std::vector<UiPrimitive> none;
    EXPECT_EQ(AppendTopScreenItemsHintPresentation(g, UiTextureIdentity{}, none), 0u);
    EXPECT_EQ(AppendTopScreenItemsHintPresentation(TopScreenItemsHintGeometry{}, kAtlas, none), 0u);
    EXPECT_TRUE(none.empty());
}

}  // namespace
