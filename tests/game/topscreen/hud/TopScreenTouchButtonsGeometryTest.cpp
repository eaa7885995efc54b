// The touch cluster, its labels and the auxiliary touch buttons with the view indicator in both layouts,
// and the extended item buttons.
#include "game/topscreen/hud/TopScreenTouchButtonsGeometry.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/hud/TopScreenExtendedItemButtons.h"
#include "game/topscreen/hud/TopScreenTouchDynamicState.h"

namespace {

using namespace WexorNativeGame;
using wexor::ui::UiPrimitive;
using wexor::ui::UiTextureIdentity;

// A filled-in identity is what lets the append functions emit quads. The cluster test passes a
// default UiTextureIdentity at its end and gets a count of 0.
const UiTextureIdentity kAtlas{0, 0, "wexor/topscreen/3.0/ui_atlas"};
// Rows 0 and 2 are pushed down by 2 units and rows 1 and 3 rest at 0, so a quad that follows the
// wrong row lands 2 units off in the position checks.
const TopScreenTouchRowOffsets kRows{2.0f, 0.0f, 2.0f, 0.0f};

// Finds a quad by its source number because skipped quads shift the list positions. The result
// points into the vector, so it holds only until the list grows, and it is null for a quad that
// was not appended. Callers that dereference it first assert the count or otherwise know the quad
// is there.
const UiPrimitive* Quad(const std::vector<UiPrimitive>& list, std::uint32_t quad) {
    for (const UiPrimitive& p : list) {
        if (p.source_quad == quad) return &p;
    }
    return nullptr;
}

TEST(TopScreenTouchButtonsGeometry, ClusterInBothLayouts) {
    std::vector<UiPrimitive> normal;
    ASSERT_EQ(AppendTopScreenTouchClusterPresentation(
                  BuildTopScreenTouchClusterGeometry(kRows, 0.5f, TopScreenHudLayout::Normal), kAtlas, normal),
              6u);
    EXPECT_EQ(Quad(normal, 0)->destination.y, 6.0f);  // row 0 held
    EXPECT_EQ(Quad(normal, 2)->destination.x, 366.0f);
    EXPECT_EQ(Quad(normal, 2)->destination.y, 30.0f);
    EXPECT_EQ(Quad(normal, 4)->destination.x, 232.0f);
    EXPECT_EQ(Quad(normal, 4)->destination.y, 8.0f);
    // Quad 4 ignores the HUD alpha of 0.5 passed in and stays opaque, while quad 5 takes that
    // alpha unchanged.
    EXPECT_EQ(Quad(normal, 4)->color.a, 1.0f);
    EXPECT_EQ(Quad(normal, 5)->color.a, 0.5f);
    EXPECT_EQ(Quad(normal, 5)->destination.width, 28.0f);
    // Texture coordinates are texels divided by the atlas size, 512 wide here, so texel column 385
    // becomes 385/512.
    EXPECT_FLOAT_EQ(Quad(normal, 5)->uv.x, 385.0f / 512.0f);
    EXPECT_FLOAT_EQ(Quad(normal, 0)->uv.width, 48.0f / 512.0f);
    EXPECT_EQ(Quad(normal, 3)->role, 22);
    EXPECT_EQ(Quad(normal, 3)->owner_address, 0x005C9940u);
    EXPECT_EQ(Quad(normal, 3)->layer, 12u);

    std::vector<UiPrimitive> restoration;
    // This layout drops quads 2 and 3, so four of the six remain. The others keep their source
    // numbers, which is why they are looked up by number and not by index.
    ASSERT_EQ(
        AppendTopScreenTouchClusterPresentation(
            BuildTopScreenTouchClusterGeometry(kRows, 0.5f, TopScreenHudLayout::Restoration), kAtlas, restoration),
        4u);
    EXPECT_EQ(Quad(restoration, 2), nullptr);
    EXPECT_EQ(Quad(restoration, 3), nullptr);
    // Quad 4 moves from (232, 8) to (342, 52), a shift of (110, 44). The latched auxiliary element
    // makes the same shift, from (227, 10) to (337, 54), so it stays 5 left of and 2 below this
    // quad in both layouts. Change the two together.
    EXPECT_EQ(Quad(restoration, 4)->destination.x, 342.0f);
    EXPECT_EQ(Quad(restoration, 4)->destination.y, 52.0f);
}

TEST(TopScreenTouchButtonsGeometry, ClusterAlphasAreClampedAndSkippedAtZero) {
    struct Case {
        float alpha;
        std::size_t appended;  // quad 4 always shows
        float drawn;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN needs its own handling: it fails every ordered comparison, so a plain clamp could let it
    // through to the colour. Here it counts as 0, like a negative alpha, and leaves quad 4 alone
    // in the list.
    for (const Case c : {Case{1.5f, 6, 1.0f}, Case{0.0f, 1, 0.0f}, Case{-0.5f, 1, 0.0f}, Case{nan, 1, 0.0f}}) {
        std::vector<UiPrimitive> list;
        auto geometry = BuildTopScreenTouchClusterGeometry(kRows, c.alpha, TopScreenHudLayout::Normal);
        EXPECT_EQ(AppendTopScreenTouchClusterPresentation(geometry, kAtlas, list), c.appended) << c.alpha;
        // With an alpha of 0 quad 0 is not in the list and the lookup would give null, so its
        // colour is read only when all six were appended.
        if (c.appended == 6) {
            EXPECT_EQ(Quad(list, 0)->color.a, c.drawn);
        }
    }
    // The presentation's D-pad group alpha on quad 5 takes effect through the geometry.
    auto geometry = BuildTopScreenTouchClusterGeometry(kRows, 1.0f, TopScreenHudLayout::Normal);
    geometry.alphas[5] = 0.0f;
    std::vector<UiPrimitive> list;
    EXPECT_EQ(AppendTopScreenTouchClusterPresentation(geometry, kAtlas, list), 5u);
    EXPECT_EQ(Quad(list, 5), nullptr);
    // The list still holds five quads from the call before. The return value counts what this call
    // added, not the size of the list.
    EXPECT_EQ(AppendTopScreenTouchClusterPresentation(geometry, UiTextureIdentity{}, list), 0u);
}

TEST(TopScreenTouchButtonsGeometry, LabelsFollowRowsAndFadeOutInTheRestorationLayout) {
    std::vector<UiPrimitive> list;
    ASSERT_EQ(AppendTopScreenTouchLabelsPresentation(
                  BuildTopScreenTouchLabelsGeometry(kRows, 0.5f, TopScreenHudLayout::Normal), kAtlas, list),
              2u);
    EXPECT_EQ(list[0].destination.x, 364.0f);
    EXPECT_EQ(list[0].destination.y, 33.0f);
    EXPECT_EQ(list[1].destination.y, 55.0f);
    // Labels are drawn at nine tenths of the HUD alpha: 0.5 · 0.9 = 0.45.
    EXPECT_FLOAT_EQ(list[0].color.a, 0.45f);
    EXPECT_FLOAT_EQ(list[1].uv.x, 245.0f / 512.0f);
    // One layer above the cluster's 12, so that the labels lie over their buttons.
    EXPECT_EQ(list[1].layer, 13u);
    EXPECT_EQ(list[1].source_quad, 1u);
    // The clamp comes after the scaling: 2.0 · 0.9 = 1.8 is cut to 1. Clamping first would give
    // 0.9.
    EXPECT_EQ(BuildTopScreenTouchLabelsGeometry(kRows, 2.0f, TopScreenHudLayout::Normal).elements[0].a, 1.0f);
    for (const auto& [alpha, layout] :
         {std::pair{0.5f, TopScreenHudLayout::Restoration}, std::pair{-1.0f, TopScreenHudLayout::Normal}}) {
        list.clear();
        EXPECT_EQ(AppendTopScreenTouchLabelsPresentation(BuildTopScreenTouchLabelsGeometry(kRows, alpha, layout),
                                                         kAtlas, list),
                  0u);
    }
}

TEST(TopScreenTouchButtonsGeometry, AuxiliaryButtonsAndTheLatch) {
    TopScreenAuxiliaryTouchInputs inputs;
    auto g = BuildTopScreenAuxiliaryTouchGeometry(inputs, kRows, 0.5f, TopScreenHudLayout::Normal);
    EXPECT_EQ(g.elements[0].y, 8.0f);
    EXPECT_EQ(g.elements[1].x, 314.0f);
    EXPECT_FLOAT_EQ(g.elements[0].a, 0.45f);
    // Without the latch element 2 is both hidden and parked at x = 500, away from its usual 227.
    EXPECT_FALSE(g.elements[2].visible);
    EXPECT_EQ(g.elements[2].x, 500.0f);
    EXPECT_FALSE(g.elements[3].visible);
    std::vector<UiPrimitive> list;
    EXPECT_EQ(AppendTopScreenAuxiliaryTouchPresentation(g, kAtlas, list), 3u);  // e0, e1 and the view indicator
    // The source number is 34 plus the element index: element 0 gives 34 and element 4, the view
    // indicator, gives 38. Hidden elements leave gaps in the numbers but not in the list.
    EXPECT_EQ(list[0].source_quad, 34u);
    EXPECT_EQ(list[2].source_quad, 38u);

    inputs.touch_copy_latch = true;
    g = BuildTopScreenAuxiliaryTouchGeometry(inputs, kRows, 0.5f, TopScreenHudLayout::Normal);
    EXPECT_TRUE(g.elements[2].visible);
    EXPECT_EQ(g.elements[2].x, 227.0f);
    EXPECT_EQ(g.elements[2].y, 10.0f);
    g = BuildTopScreenAuxiliaryTouchGeometry(inputs, kRows, 0.5f, TopScreenHudLayout::Restoration);
    EXPECT_EQ(g.elements[2].x, 337.0f);
    EXPECT_EQ(g.elements[2].y, 54.0f);

    // The presentation hides the view indicator; a HUD alpha of 0 leaves nothing.
    g.elements[4].visible = false;
    list.clear();
    // The count is three again, but with the latched element 2 in place of the view indicator.
    EXPECT_EQ(AppendTopScreenAuxiliaryTouchPresentation(g, kAtlas, list), 3u);
    list.clear();
    // Even the latched element disappears at alpha 0, unlike quad 4 of the cluster, which ignores
    // the HUD alpha.
    EXPECT_EQ(AppendTopScreenAuxiliaryTouchPresentation(
                  BuildTopScreenAuxiliaryTouchGeometry(inputs, kRows, 0.0f, TopScreenHudLayout::Normal), kAtlas, list),
              0u);
}

TEST(TopScreenTouchButtonsGeometry, ViewIndicatorVariantsAndItsAlpha) {
    struct Case {
        const char* name;
        TopScreenAuxiliaryTouchInputs inputs;
        float x, y, w, h, atlasX, atlasY;
    };
    // The special view flag is set here and in the play scene case too, so these cases also fix
    // the order of precedence: view mode 1 first, then a play scene with a HUD mode, then the
    // special view, then the default.
    TopScreenAuxiliaryTouchInputs view;
    view.view_mode = 1;
    view.special_view = true;
    TopScreenAuxiliaryTouchInputs playing;
    playing.scene_present = true;
    playing.scene_state = 3;
    playing.scene_substate = 2;
    playing.hud_mode = 4;
    playing.special_view = true;
    TopScreenAuxiliaryTouchInputs playingNoMode = playing;
    playingNoMode.hud_mode = 0;
    TopScreenAuxiliaryTouchInputs plain;
    // The variants share a centre although their sizes differ: 21.43 + 17.14 / 2 = 30 across, and
    // 40 + 5 or 38 + 7 = 45 down. The special view uses the texels of view mode 1 but sits one
    // unit further right, centred on 31.
    const Case cases[] = {
        {"view mode 1", view, 21.428572f, 40, 17.142857f, 10, 320, 198},
        {"play scene with HUD mode", playing, 23, 38, 14, 14, 199, 3},
        {"special view", playingNoMode, 22.428572f, 40, 17.142857f, 10, 320, 198},
        {"default", plain, 22, 40, 16, 10, 451, 73},
    };
    for (const Case& c : cases) {
        const auto e =
            BuildTopScreenAuxiliaryTouchGeometry(c.inputs, kRows, 0.8f, TopScreenHudLayout::Normal).elements[4];
        EXPECT_EQ(e.x, c.x) << c.name;
        EXPECT_EQ(e.y, c.y) << c.name;
        EXPECT_EQ(e.w, c.w) << c.name;
        EXPECT_EQ(e.h, c.h) << c.name;
        EXPECT_EQ(e.atlas_x, c.atlasX) << c.name;
        EXPECT_EQ(e.atlas_y, c.atlasY) << c.name;
        // The view indicator takes the HUD alpha as it is, without the 0.9 of elements 0 and 1.
        EXPECT_EQ(e.a, 0.8f) << c.name;
    }
    // These touch buttons blank the indicator through its alpha. Button 20 below lies between two
    // of them and still shows it, so the rule is a set of values and not a range.
    for (const std::uint32_t button : {12u, 19u, 23u}) {
        TopScreenAuxiliaryTouchInputs inputs;
        inputs.touch_button = button;
        EXPECT_EQ(BuildTopScreenAuxiliaryTouchGeometry(inputs, kRows, 0.8f, TopScreenHudLayout::Normal).elements[4].a,
                  0.0f)
            << button;
    }
    TopScreenAuxiliaryTouchInputs inputs;
    inputs.touch_button = 20;
    EXPECT_EQ(BuildTopScreenAuxiliaryTouchGeometry(inputs, kRows, 1.5f, TopScreenHudLayout::Normal).elements[4].a,
              1.0f);
    EXPECT_EQ(BuildTopScreenAuxiliaryTouchGeometry(inputs, kRows, -1.0f, TopScreenHudLayout::Normal).elements[4].a,
              0.0f);
}

TEST(TopScreenTouchButtonsGeometry, ExtendedItemButtonsEachByItsFlag) {
    std::vector<UiPrimitive> list;
    // The first flag governs quad 5 and the second quad 6. With just the second set, quad 6 comes
    // first in the list, so the index says nothing about which button it is.
    EXPECT_EQ(AppendTopScreenExtendedItemButtonsPresentation(BuildTopScreenExtendedItemButtonsGeometry(false, true),
                                                             kAtlas, list),
              1u);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].source_quad, 6u);
    EXPECT_EQ(list[0].role, 7);
    EXPECT_EQ(list[0].destination.x, 44.0f);
    EXPECT_EQ(list[0].destination.width, 14.0f);
    EXPECT_FLOAT_EQ(list[0].uv.x, 420.0f / 512.0f);
    EXPECT_FLOAT_EQ(list[0].uv.height, 42.0f / 256.0f);
    EXPECT_EQ(list[0].color.a, 1.0f);
    list.clear();
    EXPECT_EQ(AppendTopScreenExtendedItemButtonsPresentation(BuildTopScreenExtendedItemButtonsGeometry(true, true),
                                                             kAtlas, list),
              2u);
    EXPECT_EQ(list[0].source_quad, 5u);
    EXPECT_EQ(list[0].destination.x, 2.0f);
}

}  // namespace
