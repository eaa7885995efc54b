// The hold rings: the background and progress segments over binary angles, the partial segment, corners on
// the two radii with their texels, empty rings for arguments that are not finite, the shortcut hold ring's
// conditions and place, and its A glyph.
#include "game/topscreen/items/TopScreenDpadPickerHoldCursor.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace WexorNativeGame;
using wexor::ui::UiPrimitive;
using wexor::ui::UiTextureIdentity;

const UiTextureIdentity kAtlas{0, 0, "wexor/topscreen/3.0/ui_atlas"};

// The binary angle (65536 per turn, clockwise from the top) of a corner around (x, y).
double Units(const TopScreenDpadPickerHoldCorner& c, float x, float y) {
    // Swapping the usual arguments puts 0 at the top, and y grows downwards, so angles run
    // clockwise: a corner straight to the right gives a quarter turn, 16384. The left half comes
    // out negative and gets a full turn added. The small tolerance keeps rounding noise at the top
    // near 0 instead of near 65536.
    double radians = std::atan2(static_cast<double>(c.x - x), static_cast<double>(y - c.y));
    if (radians < -1e-9) radians += 2.0 * std::numbers::pi;
    return radians * 65536.0 / (2.0 * std::numbers::pi);
}

double Radius(const TopScreenDpadPickerHoldCorner& c, float x, float y) {
    return std::hypot(static_cast<double>(c.x - x), static_cast<double>(c.y - y));
}

// Opaque black marks the background, which tells it from the progress segments that follow it in
// the same array.
bool IsBackground(const TopScreenDpadPickerHoldSegment& s) {
    return s.color.r == 0.0f && s.color.g == 0.0f && s.color.b == 0.0f && s.color.a == 1.0f;
}

TEST(TopScreenDpadPickerHoldCursor, HalfARingIsTwelveProgressSegmentsOverTheTwentyFourOfTheBackground) {
    const float x = 100.0f;
    const float y = 50.0f;
    const TopScreenDpadPickerHoldCursor half = BuildTopScreenDpadPickerHoldCursor(x, y, 0.5f);
    // 24 background segments come first, then 0.5 · 24 = 12 for the progress. The order matters
    // because the progress has to be drawn over the background.
    ASSERT_EQ(half.segment_count, 36u);
    EXPECT_EQ(half.mode, 2.0f);
    EXPECT_EQ(half.center_x, x);
    EXPECT_EQ(half.center_y, y);
    for (std::uint32_t k = 0; k < half.segment_count; ++k) {
        const TopScreenDpadPickerHoldSegment& s = half.segments[k];
        // Progress segments start again at the top: segment 24 covers the same step as segment 0,
        // and segment 35 the same as segment 11.
        const std::uint32_t step = k % 24;
        EXPECT_EQ(IsBackground(s), k < 24) << k;
        if (k >= 24) {
            EXPECT_EQ(s.color.g, 0.86f);
            EXPECT_EQ(s.color.b, 0.12f);
        }
        // Corners on the two radii, at the step's whole binary angles.
        for (const auto* c : {&s.outer_start, &s.outer_end})
            EXPECT_NEAR(Radius(*c, x, y), 12.133333, 1e-4) << k;
        for (const auto* c : {&s.inner_start, &s.inner_end})
            EXPECT_NEAR(Radius(*c, x, y), 6.466667, 1e-4) << k;
        // Each boundary is rounded down from the full turn, not built up from a rounded step.
        // Boundaries 1 and 2 are 2730 and 5461, so steps differ by one unit but neighbours meet
        // and the ring closes at 65536.
        const double from = std::floor(65536.0 * step / 24.0);
        const double to = std::floor(65536.0 * (step + 1) / 24.0);
        EXPECT_NEAR(Units(s.outer_start, x, y), from, 0.05) << k;
        EXPECT_NEAR(Units(s.inner_start, x, y), from, 0.05) << k;
        // The end of step 23 is a full turn, which may measure as just under 65536 or as 0. Adding
        // 1 before the remainder and taking it off afterwards brings both close to 0.
        EXPECT_NEAR(std::fmod(Units(s.outer_end, x, y) + 1.0, 65536.0) - 1.0, std::fmod(to, 65536.0), 0.05) << k;
        // In the atlas of 512 by 256 texels, u runs across the band from 423 outside to 428
        // inside, and v runs along the arc from 189.5 to 192.5.
        EXPECT_EQ(s.outer_start.u, 0.826171875f);
        EXPECT_EQ(s.outer_start.v, 0.740234375f);
        EXPECT_EQ(s.outer_end.v, 0.751953125f);
        EXPECT_EQ(s.inner_start.u, 0.8359375f);
        EXPECT_EQ(s.inner_end.u, 0.8359375f);
        EXPECT_EQ(s.inner_end.v, 0.751953125f);
    }
    // The first segment starts straight above the centre and runs clockwise (to the right).
    EXPECT_NEAR(half.segments[0].outer_start.x, x, 1e-4f);
    EXPECT_NEAR(half.segments[0].outer_start.y, y - 12.133333f, 1e-4f);
    EXPECT_GT(half.segments[0].outer_end.x, x);
}

TEST(TopScreenDpadPickerHoldCursor, APartialStepAddsOneShortSegment) {
    const TopScreenDpadPickerHoldCursor ring = BuildTopScreenDpadPickerHoldCursor(0.0f, 0.0f, 0.51f);
    ASSERT_EQ(ring.segment_count, 37u);
    const TopScreenDpadPickerHoldSegment& last = ring.segments[36];
    EXPECT_FALSE(IsBackground(last));
    // 0.51 · 24 = 12.24: from the half turn, floor(0.24 · 2730) = 655 units on.
    EXPECT_NEAR(Units(last.outer_start, 0.0f, 0.0f), 32768.0, 0.05);
    EXPECT_NEAR(Units(last.outer_end, 0.0f, 0.0f), 32768.0 + 655.0, 0.05);
    EXPECT_NEAR(Units(last.inner_end, 0.0f, 0.0f), 32768.0 + 655.0, 0.05);

    struct Case {
        float fraction;
        std::uint32_t segments;
    };
    // The fraction is clamped to 0 and 1 first, so 7 gives the same 48 segments as 1. One
    // forty-eighth is half a step and adds one short segment. 44/45 gives 23.47 steps, which is 23
    // whole ones and a short one, so the count is also 48.
    for (const Case c : {Case{0.0f, 24}, Case{-3.0f, 24}, Case{1.0f / 48.0f, 25}, Case{1.0f, 48}, Case{7.0f, 48},
                         Case{44.0f / 45.0f, 48}}) {
        EXPECT_EQ(BuildTopScreenDpadPickerHoldCursor(0.0f, 0.0f, c.fraction).segment_count, c.segments) << c.fraction;
    }
}

TEST(TopScreenDpadPickerHoldCursor, ArgumentsThatAreNotFiniteGiveAnEmptyRing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // An infinite fraction gives an empty ring and is not clamped to a full one, unlike the finite
    // 7 above.
    for (const auto& [x, y, f] : {std::array{nan, 0.0f, 0.5f}, std::array{0.0f, -inf, 0.5f},
                                  std::array{0.0f, 0.0f, inf}, std::array{0.0f, 0.0f, nan}}) {
        const TopScreenDpadPickerHoldCursor ring = BuildTopScreenDpadPickerHoldCursor(x, y, f);
        EXPECT_EQ(ring.segment_count, 0u);
        EXPECT_EQ(ring.mode, 1.0f);
        // Walks the whole array, not just segment_count entries: in an empty ring the unused
        // segments hold opaque white and mode is 1 instead of 2.
        for (const TopScreenDpadPickerHoldSegment& s : ring.segments) {
            EXPECT_EQ(s.color.r, 1.0f);
            EXPECT_EQ(s.color.a, 1.0f);
        }
        std::vector<UiPrimitive> list;
        EXPECT_FALSE(AppendTopScreenItemsShortcutHoldPresentation(ring, kAtlas, list));
        EXPECT_TRUE(list.empty());
    }
}

TopScreenItemsHintCursorBounds Cursor() {
    TopScreenItemsHintCursorBounds b;
    b.valid = true;
    b.center_x = 68.0f;
    b.top = 7.0f;
    b.bottom = 59.0f;
    b.width = 52.0f;
    return b;
}

TEST(TopScreenDpadPickerHoldCursor, TheShortcutRingShowsForHoldCountsTwoToFourteenOnAnUnpickedRow) {
    TopScreenItemsShortcutState state;
    state.cursor = 2;
    // The loop runs past both ends, so the hidden counts on each side of 2 to 14 are tested too.
    for (std::int32_t hold = -1; hold <= 16; ++hold) {
        state.holdCount = hold;
        const TopScreenDpadPickerHoldCursor ring = BuildTopScreenItemsShortcutHoldCursor(state, Cursor());
        const bool shown = hold >= 2 && hold <= 14;
        ASSERT_EQ(ring.segment_count != 0, shown) << hold;
        if (!shown) continue;
        // The ring sits at the cursor's right edge, 68 + 26 = 94, then one outer radius further
        // and 2 units back, so it overlaps the cursor by 2. Its height is the middle of 7 and 59.
        EXPECT_FLOAT_EQ(ring.center_x, 68.0f + 26.0f + 12.133333f - 2.0f);
        EXPECT_FLOAT_EQ(ring.center_y, 33.0f);
        // A full hold is 15 counts. Count 2 gives 3.2 steps and so 28 segments; count 14 gives
        // 22.4 and 47, so the ring disappears before it closes. The sum stays in float so that it
        // rounds like the code under test.
        const float d = static_cast<float>(hold) / 15.0f * 24.0f;
        EXPECT_EQ(ring.segment_count, 24u + static_cast<std::uint32_t>(std::ceil(d))) << hold;
    }

    struct Case {
        const char* name;
        TopScreenItemsShortcutState state;
        TopScreenItemsHintCursorBounds bounds;
    };
    TopScreenItemsShortcutState holding;
    holding.cursor = 1;
    holding.holdCount = 5;
    // Proves that the unchanged state does show a ring. Each case below alters one thing in a copy
    // of it or of the bounds, so an empty ring can be put down to that one condition.
    ASSERT_NE(BuildTopScreenItemsShortcutHoldCursor(holding, Cursor()).segment_count, 0u);
    const auto edit = [](auto value, auto change) {
        change(value);
        return value;
    };
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // Row 0 counts as a picked row, so 0 does not mean that nothing is picked. Cursor values -1
    // and 4 lie just outside the column on either side.
    const Case cases[] = {
        {"outside the column", edit(holding, [](auto& s) { s.cursor = -1; }), Cursor()},
        {"a cursor past the column", edit(holding, [](auto& s) { s.cursor = 4; }), Cursor()},
        {"a row picked", edit(holding, [](auto& s) { s.picked = 0; }), Cursor()},
        {"a swap running", edit(holding, [](auto& s) { s.swapStep = 7; }), Cursor()},
        {"invalid bounds", holding, edit(Cursor(), [](auto& b) { b.valid = false; })},
        {"a centre that is not a number", holding, edit(Cursor(), [](auto& b) { b.center_x = nan; })},
        {"no width", holding, edit(Cursor(), [](auto& b) { b.width = 0.0f; })},
        {"top not above bottom", holding, edit(Cursor(), [](auto& b) { b.top = b.bottom; })},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildTopScreenItemsShortcutHoldCursor(c.state, c.bounds).segment_count, 0u) << c.name;
    }
}

TEST(TopScreenDpadPickerHoldCursor, TheHoldDrawsTheAGlyphInTheRingsMiddle) {
    const TopScreenDpadPickerHoldCursor ring = BuildTopScreenDpadPickerHoldCursor(120.0f, 40.0f, 0.3f);
    std::vector<UiPrimitive> list;
    ASSERT_TRUE(AppendTopScreenItemsShortcutHoldPresentation(ring, kAtlas, list));
    // The ring's own segments do not go into this list; the call adds the glyph alone, and the
    // ring only supplies its centre.
    ASSERT_EQ(list.size(), 1u);
    const UiPrimitive& a = list[0];
    EXPECT_EQ(a.subsystem, wexor::ui::UiSubsystem::Items);
    EXPECT_EQ(a.role, 14);
    EXPECT_EQ(a.owner_address, 0x005E34A4u);
    EXPECT_EQ(a.source_quad, 0u);
    EXPECT_EQ(a.layer, 38u);
    // The glyph is 13 units wide, so it starts 6.5 left of and above the centre: 120 - 6.5 = 113.5
    // and 40 - 6.5 = 33.5.
    EXPECT_EQ(a.destination.x, 113.5f);
    EXPECT_EQ(a.destination.y, 33.5f);
    EXPECT_EQ(a.destination.width, 13.0f);
    EXPECT_FLOAT_EQ(a.uv.x, 46.0f / 512.0f);
    EXPECT_FLOAT_EQ(a.uv.y, 89.0f / 256.0f);
    EXPECT_FLOAT_EQ(a.uv.width, 32.0f / 512.0f);
    EXPECT_EQ(a.color.a, 1.0f);
    // Without a texture the call returns false and leaves the list as it was, even for a ring that
    // has segments.
    EXPECT_FALSE(AppendTopScreenItemsShortcutHoldPresentation(ring, UiTextureIdentity{}, list));
    EXPECT_EQ(list.size(), 1u);
}

}  // namespace
