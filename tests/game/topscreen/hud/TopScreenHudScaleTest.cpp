// The HUD scale over a primitive list (neutral settings, anchoring and margins, parking, the magic bar,
// the D-pad and button groups), the button-group placement's clamps, and the canvas clip with its uv.
#include "game/topscreen/hud/TopScreenHudScale.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/config/TopScreenUiConfig.h"

namespace {

using wexor::ui::UiPrimitive;
using wexor::ui::UiRect;
using WexorNativeGame::TopScreenUiConfig;

// Every adjustment neutral.
TopScreenUiConfig Neutral() {
    // Rows start from these values and change just the fields under test, so a moved rectangle can
    // be traced to them. The HUD scale is a factor, neutral at 1, while the two group sizes are
    // percentages, neutral at 100.
    TopScreenUiConfig config;
    config.hud_scale = 1.0f;
    config.hud_margin_x = 0;
    config.hud_margin_y = 0;
    config.magic_bar_y = 0;
    config.dpad_offset_x = 0;
    config.dpad_offset_y = 0;
    config.dpad_size_percent = 100;
    config.button_group_offset_x = 0;
    config.button_group_offset_y = 0;
    config.button_group_size_percent = 100;
    return config;
}

// The default role and owner put a quad in none of the special cases below, so its position alone
// decides how it is anchored. The D-pad rows override both, and the bottom-centre rows pass role
// 23.
UiPrimitive Quad(UiRect destination, std::uint8_t role = 1, std::uint32_t owner = 0x005C9940) {
    UiPrimitive p;
    p.destination = destination;
    p.role = role;
    p.owner_address = owner;
    return p;
}

// The tolerance absorbs float rounding from products such as 16 × 0.8, which has no exact binary
// form.
void ExpectRect(const UiRect& actual, const UiRect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
    EXPECT_NEAR(actual.width, expected.width, 1e-3f);
    EXPECT_NEAR(actual.height, expected.height, 1e-3f);
}

TEST(TopScreenHudScale, EachAdjustmentMovesItsPrimitives) {
    struct Row {
        const char* name;
        std::function<void(TopScreenUiConfig&)> configure;
        UiPrimitive primitive;
        UiRect expected;
    };
    // Expected rectangles follow from a canvas of 400 × 240. The parked quad at 492, 292 lies
    // wholly outside it and must keep its size as well as its place, or scaling towards an edge
    // would pull it into view. The magic bar row uses role 2, whose y goes from 15.75 to 25.75
    // with an offset of 10.
    const std::vector<Row> rows = {
        {"neutral settings leave it", [](TopScreenUiConfig&) {}, Quad({300, 200, 16, 16}), {300, 200, 16, 16}},
        {"neutral settings leave even a D-pad icon",
         [](TopScreenUiConfig&) {},
         Quad({5, 60, 14, 14}, 7, 0x005D4A8C),
         {5, 60, 14, 14}},
        {"scale 0.8 and margins 4/1 anchor bottom right",
         [](TopScreenUiConfig& c) {
             // The distance to the right and bottom edges shrinks, then the margin pushes inwards:
             // x = 400 - 100 × 0.8 - 4 = 316 and y = 240 - 40 × 0.8 - 1 = 207.
             c.hud_scale = 0.8f;
             c.hud_margin_x = 4;
             c.hud_margin_y = 1;
         },
         Quad({300, 200, 16, 16}),
         {316, 207, 12.8f, 12.8f}},
        {"and top left",
         [](TopScreenUiConfig& c) {
             // Near the top left the margins are added instead of subtracted: x = 20 × 0.5 + 4 =
             // 14 and y = 10 × 0.5 + 1 = 6.
             c.hud_scale = 0.5f;
             c.hud_margin_x = 4;
             c.hud_margin_y = 1;
         },
         Quad({20, 10, 10, 10}),
         {14, 6, 5, 5}},
        {"a parked primitive never moves",
         [](TopScreenUiConfig& c) { c.hud_scale = 0.5f; },
         Quad({492, 292, 16, 16}),
         {492, 292, 16, 16}},
        {"the magic bar moves down",
         [](TopScreenUiConfig& c) { c.magic_bar_y = 10; },
         Quad({20, 15.75f, 8, 8}, 2),
         {20, 25.75f, 8, 8}},
        {"the bottom-centre role anchors at the bottom middle without margins",
         [](TopScreenUiConfig& c) {
             // The anchor is (200, 240): x = 200 - 20 × 0.5 = 190 and y = 240 - 40 × 0.5 = 220.
             // Both margins are set to 4 to show that neither reaches the result.
             c.hud_scale = 0.5f;
             c.hud_margin_x = 4;
             c.hud_margin_y = 4;
         },
         Quad({180, 200, 40, 20}, 23),
         {190, 220, 20, 10}},
        {"the D-pad group scales about its own centre",
         [](TopScreenUiConfig& c) {
             // The group's centre is (30, 67), not the centre of this quad, so several icons keep
             // their arrangement. x = 30 - 20 × 0.5 + 3 = 23 and y = 67 - 10 × 0.5 - 2 = 60; the
             // offset is added after scaling.
             c.dpad_size_percent = 50;
             c.dpad_offset_x = 3;
             c.dpad_offset_y = -2;
         },
         Quad({10, 57, 20, 20}, 7, 0x005D4A8C),
         {23, 60, 10, 10}},
        {"the touch cluster's D-pad quad joins the D-pad group",
         [](TopScreenUiConfig& c) { c.dpad_size_percent = 50; },
         [] {
             // This quad keeps the default owner, so role, layer and source quad have to identify
             // it. It lands where the icon above would without its offset.
             UiPrimitive p = Quad({10, 57, 20, 20}, 22);
             p.layer = 12;
             p.source_quad = 5;
             return p;
         }(),
         {20, 62, 10, 10}},
        {"the button group scales towards the top right edge",
         [](TopScreenUiConfig& c) {
             // The fixed point is the corner (400, 0): x = 400 - 40 × 0.5 = 380 and y = 20 × 0.5 +
             // 4 = 14. The next row has the same rectangle with role 23 and stays put, so position
             // alone does not admit a quad to the group.
             c.button_group_size_percent = 50;
             c.button_group_offset_y = 4;
         },
         Quad({360, 20, 20, 20}),
         {380, 14, 10, 10}},
        {"a bottom-centre piece in the corner is not in the button group",
         [](TopScreenUiConfig& c) { c.button_group_size_percent = 50; },
         Quad({360, 20, 20, 20}, 23),
         {360, 20, 20, 20}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh configuration for each row keeps one row's settings out of the next.
        TopScreenUiConfig config = Neutral();
        row.configure(config);
        std::vector<UiPrimitive> list = {row.primitive};
        WexorNativeGame::ApplyTopScreenHudScale(list, config);
        ExpectRect(list[0].destination, row.expected);
    }
}

TEST(TopScreenButtonGroupPlacement, OffsetsAreClampedInScaledUnits) {
    TopScreenUiConfig config = Neutral();
    config.hud_scale = 1.2f;
    // Offsets are divided by the HUD scale: -20 / 1.2 = -16.667 and 40 / 1.2 = 33.333. The size is
    // just the percentage as a fraction.
    config.button_group_offset_x = -20;
    config.button_group_offset_y = 40;
    config.button_group_size_percent = 80;
    const auto placement = WexorNativeGame::ResolveTopScreenButtonGroupPlacement(config);
    EXPECT_NEAR(placement.group_size, 0.8f, 1e-6f);
    EXPECT_NEAR(placement.group_offset_x, -16.667f, 1e-3f);
    EXPECT_NEAR(placement.group_offset_y, 33.333f, 1e-3f);
    // A scale of 0 or less counts as 1.
    config.hud_scale = 0.0f;
    // With the scale counted as 1, an offset of 60 comes out as 10, which is the upper clamp at
    // work; without the fallback this would divide by zero.
    config.button_group_offset_x = 60;
    EXPECT_NEAR(WexorNativeGame::ResolveTopScreenButtonGroupPlacement(config).group_offset_x, 10.0f, 1e-6f);
}

TEST(TopScreenGameplayCanvas, ClipsToTheCanvasMovingTheUvAndHidesWhatCannotBeDrawn) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* name;
        UiRect destination;
        UiRect uv;
        bool visible;
        UiRect expectedDestination;
        UiRect expectedUv;
    };
    // Clipping cuts the uv by the same share as the destination. Over the left edge 10 of 20 units
    // go, so a uv width of 0.5 loses 0.25 and its start moves by 0.25. At the bottom 230 + 20
    // passes 240 by 10, which halves the uv height but leaves its start. A quad starting at x =
    // 400 has no part inside.
    const Row rows[] = {
        {"inside", {10, 10, 20, 20}, {0, 0, 1, 1}, true, {10, 10, 20, 20}, {0, 0, 1, 1}},
        {"over the left edge", {-10, 10, 20, 20}, {0, 0, 0.5f, 0.5f}, true, {0, 10, 10, 20}, {0.25f, 0, 0.25f, 0.5f}},
        {"over the bottom edge", {10, 230, 20, 20}, {0, 0, 1, 1}, true, {10, 230, 20, 10}, {0, 0, 1, 0.5f}},
        {"past the right edge", {400, 10, 20, 20}, {0, 0, 1, 1}, false, {}, {}},
        {"no width", {10, 10, 0, 20}, {0, 0, 1, 1}, false, {}, {}},
        {"a negative height", {10, 10, 20, -1}, {0, 0, 1, 1}, false, {}, {}},
        {"a NaN destination", {kNaN, 10, 20, 20}, {0, 0, 1, 1}, false, {}, {}},
        {"an infinite size", {0, 10, kInf, 20}, {0, 0, 1, 1}, false, {}, {}},
        {"a NaN uv", {10, 10, 20, 20}, {0, kNaN, 1, 1}, false, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<UiPrimitive> list(1);
        list[0].destination = row.destination;
        list[0].uv = row.uv;
        WexorNativeGame::ApplyTopScreenGameplayCanvas(list);
        EXPECT_EQ(list[0].visible, row.visible);
        // Rectangles of hidden primitives are not compared, which is why those rows leave the
        // expected ones empty.
        if (row.visible) {
            ExpectRect(list[0].destination, row.expectedDestination);
            ExpectRect(list[0].uv, row.expectedUv);
        }
    }
    // An already hidden primitive is neither shown again nor clipped: x stays at -10, where a
    // visible one would be moved to 0.
    std::vector<UiPrimitive> hidden(1);
    hidden[0].visible = false;
    hidden[0].destination = {-10, 0, 20, 20};
    WexorNativeGame::ApplyTopScreenGameplayCanvas(hidden);
    EXPECT_FALSE(hidden[0].visible);
    EXPECT_EQ(hidden[0].destination.x, -10.0f);
}

}  // namespace
