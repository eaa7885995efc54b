// The item icon copies read from the game's item renderer: the region each quad's centre falls in, the
// regions' mappings, region 4 on request, the opacities reported, the D-pad group alpha and the nested
// owner, and every failure with the one record that causes it.
#include "game/topscreen/hud/TopScreenNativeItemIconCopies.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/hud/TopScreenTouchDynamicState.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using namespace WexorNativeGame;
using wexor::ui::UiPrimitive;
using wexor::ui::UiTextureIdentity;
using WexorTestSupport::GuestImageBuilder;

const UiTextureIdentity kIcons{0, 0, "slot 10"};
// The first field moves region 0 down: with 2 here its target top is 30, while
// RegionBoundsAreInclusiveAndTriedInOrder passes empty offsets and gets 28.
const TopScreenTouchRowOffsets kRows{2.0f, 0.0f, 0.0f, 2.0f};
// An address the image does not back. As it is not zero, it gets past a null check and fails at
// the read itself, which is how the failure table tells a missing pointer from an unreadable one.
constexpr std::uint32_t kUnmapped = 0x20000000;

// Five 20 × 20 quads centred at (340, 60) (moved there by a translation of (10, 5)), (341, 150),
// (200, 100), (20, 200) and (300, 200), the last two with alphas 0.25 and 0.5.
std::uint32_t BuildItemRenderer(GuestImageBuilder& image) {
    // Writes the whole chain the reader follows: the word at 0x0050AF48 points to the owner, the
    // word at owner + 0x10C to the renderer, and the renderer to its streams. The renderer address
    // is returned so that a test can compare it with descriptor_address or overwrite one stream
    // pointer.
    std::vector<GuestImageBuilder::RendererQuad> quads(5);
    quads[0].vertices = GuestImageBuilder::RectQuad(320, 45, 20, 20);
    // The rectangle's own centre is (330, 55). The translation puts it on (340, 60), exactly the
    // max_x and max_y of region 0, so this quad also shows that both upper bounds are inclusive
    // and that the translation is added before the region is chosen.
    quads[0].translation = {10, 5};
    quads[1].vertices = GuestImageBuilder::RectQuad(331, 140, 20, 20);
    quads[2].vertices = GuestImageBuilder::RectQuad(190, 90, 20, 20);
    quads[3].vertices = GuestImageBuilder::RectQuad(10, 190, 20, 20);
    quads[3].color = {1, 1, 1, 0.25f};
    quads[4].vertices = GuestImageBuilder::RectQuad(290, 190, 20, 20);
    quads[4].color = {1, 0.5f, 1, 0.5f};
    for (auto& quad : quads) {
        // Four (u, v) pairs with the larger v first. The copies turn v round: the top becomes 1 -
        // 0.75 = 0.25 and the bottom 1 - 0.5 = 0.5, which gives the uv rectangle (0.25, 0.25) with
        // a size of 0.25 × 0.25 checked below.
        quad.uvs = {0.25f, 0.75f, 0.5f, 0.75f, 0.25f, 0.5f, 0.5f, 0.5f};
    }
    const std::uint32_t renderer = image.BuildQuadRenderer(quads);
    // The owner has to reach past offset 0x10C, where the renderer pointer is stored.
    const std::uint32_t owner = image.Allocate(0x440);
    image.Write32(owner + 0x10C, renderer);
    image.Write32(0x0050AF48, owner);
    return renderer;
}

// Checks one quad for each outcome: regions 0, 3 and 5, a centre in no region, and region 4 both
// left out and asked for. The copies keep the order of the source quads, so list[0] to list[2] are
// quads 0 to 2, and list[3] is quad 4 as long as quad 3, the one in region 4, is skipped.
TEST(TopScreenNativeItemIconCopies, QuadsMapByTheRegionOfTheirCentre) {
    GuestImageBuilder image;
    const std::uint32_t renderer = BuildItemRenderer(image);
    std::vector<UiPrimitive> list;
    TopScreenNativeItemOpacity opacity;
    std::string error;
    ASSERT_TRUE(AppendTopScreenNativeItemIconCopies(image.Memory(), kRows, 0.5f, kIcons, list, &error, false, &opacity))
        << error;
    ASSERT_EQ(list.size(), 4u);  // region 4 left out
    const UiPrimitive& region0 = list[0];
    // The translated left edge is 320 + 10 = 330. The mapping takes the distance from the region's
    // origin, scales it by 0.6 and adds the target: 366 + 64 × 0.6 = 404.4. The top edge works the
    // same way, 30 + 48 × 0.6 = 58.8, and the size of 20 shrinks to 12.
    EXPECT_FLOAT_EQ(region0.destination.x, 366.0f + (330.0f - 266.0f) * 0.6f);
    EXPECT_FLOAT_EQ(region0.destination.y, 30.0f + (50.0f - 2.0f) * 0.6f);  // row 0 held
    EXPECT_FLOAT_EQ(region0.destination.width, 12.0f);
    EXPECT_FLOAT_EQ(region0.destination.height, 12.0f);
    EXPECT_FLOAT_EQ(region0.uv.x, 0.25f);
    EXPECT_FLOAT_EQ(region0.uv.y, 0.25f);
    EXPECT_FLOAT_EQ(region0.uv.width, 0.25f);
    EXPECT_FLOAT_EQ(region0.uv.height, 0.25f);
    // The quad's own alpha of 1 times the HUD alpha of 0.5.
    EXPECT_EQ(region0.color.a, 0.5f);
    EXPECT_EQ(region0.role, 7);
    EXPECT_EQ(region0.owner_address, 0x005C9940u);
    EXPECT_EQ(region0.descriptor_address, renderer);
    EXPECT_EQ(region0.layer, 13u);
    EXPECT_TRUE(region0.visible);

    const UiPrimitive& region5 = list[1];
    // The quad's left and top edges lie before the region's origin of (370, 215), so both
    // distances are negative: x is 240 - 23.4 = 216.6 and y is 24 - 45 = -21. The result is not
    // clamped to the screen.
    EXPECT_FLOAT_EQ(region5.destination.x, 240.0f + (331.0f - 370.0f) * 0.6f);
    EXPECT_FLOAT_EQ(region5.destination.y, 24.0f + (140.0f - 215.0f) * 0.6f);

    const UiPrimitive& parked = list[2];  // in no region: centred on (500, 300)
    // A parked copy keeps its unscaled size of 20, so centring it on (500, 300) puts its corner at
    // (490, 290). It still takes a place in the list.
    EXPECT_FLOAT_EQ(parked.destination.x, 490.0f);
    EXPECT_FLOAT_EQ(parked.destination.y, 290.0f);
    EXPECT_FLOAT_EQ(parked.destination.width, 20.0f);

    const UiPrimitive& region3 = list[3];
    EXPECT_EQ(region3.source_quad, 4u);
    EXPECT_FLOAT_EQ(region3.destination.y, 54.0f + (190.0f - 186.0f) * 0.6f);
    // The quad's alpha of 0.5 times the HUD alpha of 0.5. The HUD alpha touches alpha alone: green
    // stays at the quad's 0.5.
    EXPECT_FLOAT_EQ(region3.color.a, 0.25f);
    EXPECT_FLOAT_EQ(region3.color.g, 0.5f);

    // The reported opacities are the quads' own alphas before the HUD alpha is applied, so region
    // 3 reports 0.5 although its copy has 0.25. Region 4 is reported even though its copy was left
    // out of the list.
    EXPECT_EQ(opacity.region0, 1.0f);
    EXPECT_EQ(opacity.region3, 0.5f);
    EXPECT_EQ(opacity.region4, 0.25f);

    list.clear();
    // Now region 4 is asked for, so all five quads are copied and quad 3 moves into list[3]. The
    // opacity output is optional and may be null.
    ASSERT_TRUE(AppendTopScreenNativeItemIconCopies(image.Memory(), kRows, 2.0f, kIcons, list, &error, true, nullptr));
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[3].source_quad, 3u);
    // Region 4 has its own scale of 0.38. The left edge of 10 is 8 past the region's origin,
    // giving 22 + 3.04 = 25.04, and the width becomes 7.6.
    EXPECT_FLOAT_EQ(list[3].destination.x, 22.0f + 8.0f * 0.38f);
    EXPECT_FLOAT_EQ(list[3].destination.width, 20.0f * 0.38f);
    EXPECT_EQ(list[0].color.a, 1.0f);  // the HUD alpha clamped to 1

    // A HUD alpha of 0 keeps the copies, invisible.
    list.clear();
    ASSERT_TRUE(AppendTopScreenNativeItemIconCopies(image.Memory(), kRows, 0.0f, kIcons, list, &error, false, nullptr));
    EXPECT_FALSE(list[0].visible);
}

// Pins what happens on a shared edge. Regions 0 and 1 meet at y = 60 and both bounds count as
// inside, so the order of the table decides. Reordering kNativeItemIconRegions would change the
// result.
TEST(TopScreenNativeItemIconCopies, RegionBoundsAreInclusiveAndTriedInOrder) {
    EXPECT_EQ(kNativeItemIconRegions[0].max_x, 340.0f);
    EXPECT_EQ(kNativeItemIconRegions[0].max_y, 60.0f);
    EXPECT_EQ(kNativeItemIconRegions[1].min_y, 60.0f);  // (300, 60) belongs to region 0, the first tried
    GuestImageBuilder image;
    std::vector<GuestImageBuilder::RendererQuad> quads(5);
    quads[0].vertices = GuestImageBuilder::RectQuad(290, 50, 20, 20);  // centre (300, 60)
    // The other quads are centred on (200, 100), which lies in no region, so they cannot be
    // mistaken for the quad on the edge.
    for (std::size_t i = 1; i < quads.size(); ++i) {
        quads[i].vertices = GuestImageBuilder::RectQuad(190, 90, 20, 20);
    }
    const std::uint32_t owner = image.Allocate(0x440);
    image.Write32(owner + 0x10C, image.BuildQuadRenderer(quads));
    image.Write32(0x0050AF48, owner);
    std::vector<UiPrimitive> list;
    // Empty row offsets leave region 0 at its unshifted top of 28, and the error output may be
    // null.
    ASSERT_TRUE(AppendTopScreenNativeItemIconCopies(image.Memory(), {}, 1.0f, kIcons, list, nullptr, false, nullptr));
    // Region 0's mapping of the top edge: 50 - 2 = 48, scaled to 28.8, gives 56.8.
    EXPECT_FLOAT_EQ(list[0].destination.y, 28.0f + 48.0f * 0.6f);
}

TEST(TopScreenNativeItemIconCopies, DpadGroupAlphaAndTheNestedOwner) {
    struct Case {
        float region0, region3;
        bool nested;
        float alpha;
    };
    // An opacity above 0 in region 0 or 3 decides the group alpha, capped at 1, and the nested
    // flag then has no say: 0.5 stays 0.5 even with a nested owner. Without such an opacity the
    // flag chooses between 0.3 and 1. A negative value counts as none. Region 4's opacity is 1 in
    // every case and never shows in the result.
    for (const Case c : {Case{0.5f, 0.2f, true, 0.5f}, Case{0.0f, 0.7f, true, 0.7f}, Case{2.0f, 0.0f, false, 1.0f},
                         Case{0.0f, 0.0f, true, 0.3f}, Case{-1.0f, 0.0f, false, 1.0f}}) {
        EXPECT_FLOAT_EQ(ResolveTopScreenDpadGroupAlpha({c.region0, c.region3, 1.0f}, c.nested), c.alpha)
            << c.region0 << " " << c.region3;
    }

    struct OwnerCase {
        const char* name;
        bool scene;
        std::uint8_t state, substate;
        bool player;
        std::uint32_t nested;
        bool expected;
    };
    // The flag needs the whole chain: a scene record, state 3 with substate 2, a player extension
    // and a word other than 0 at player + 0x12B8. Each row after the first lacks one or more of
    // these.
    const OwnerCase cases[] = {
        {"nested owner", true, 3, 2, true, 0x08100000, true}, {"no nested owner", true, 3, 2, true, 0, false},
        {"no scene record", false, 0, 0, false, 0, false},    {"no player extension", true, 3, 2, false, 0, false},
        {"not playing", true, 3, 1, true, 0x08100000, false},
    };
    for (const OwnerCase& c : cases) {
        GuestImageBuilder image;
        if (c.scene) {
            const auto record = image.BuildSceneRecord(c.state, c.substate, c.player);
            if (c.player) image.Write32(record.player + 0x12B8, c.nested);
        }
        // Starts at the opposite of the expected value, so a call that succeeds without writing
        // its output fails the check.
        bool nested = !c.expected;
        // A missing scene or player is an ordinary answer of false, and the call still returns
        // true.
        ASSERT_TRUE(ReadTopScreenPlayerNestedOwner(image.Memory(), &nested)) << c.name;
        EXPECT_EQ(nested, c.expected) << c.name;
    }
    // Unmaps the page that holds the scene record pointer at 0x005043E0. This is a failed read, so
    // the call returns false and leaves the caller's value alone.
    GuestImageBuilder broken({}, {0x00504000});
    bool nested = true;
    EXPECT_FALSE(ReadTopScreenPlayerNestedOwner(broken.Memory(), &nested));
    EXPECT_TRUE(nested);
}

TEST(TopScreenNativeItemIconCopies, FailureTable) {
    struct Case {
        const char* name;
        // Runs after the intact renderer has been built and damages one record of it. The second
        // argument is the renderer's address, for the cases that replace a stream pointer.
        void (*breakIt)(GuestImageBuilder&, std::uint32_t renderer);
        const char* message;
        // How many copies remain in the list after the failure. Copies are appended quad by quad
        // and not taken back, so a caller can be left with a partial list.
        std::size_t kept;
    };
    // The message tells how far the read got. A null or unreadable owner, or a null renderer
    // pointer, gives "renderer is unavailable"; an unreadable renderer or a null stream pointer
    // gives "geometry stream is unavailable"; a stream pointer that is set but cannot be read
    // fails only at the quad.
    const Case cases[] = {
        {"no owner", [](GuestImageBuilder& i, std::uint32_t) { i.Write32(0x0050AF48, 0); },
         "native TopScreen PlayState item renderer is unavailable", 0},
        {"no renderer", [](GuestImageBuilder& i, std::uint32_t) { i.Write32(i.Read32(0x0050AF48) + 0x10C, 0); },
         "native TopScreen PlayState item renderer is unavailable", 0},
        {"owner unmapped", [](GuestImageBuilder& i, std::uint32_t) { i.Write32(0x0050AF48, kUnmapped); },
         "native TopScreen PlayState item renderer is unavailable", 0},
        {"colour stream missing", [](GuestImageBuilder& i, std::uint32_t r) { i.Write32(r + 0x18, 0); },
         "native TopScreen item geometry stream is unavailable", 0},
        {"renderer unmapped",
         [](GuestImageBuilder& i, std::uint32_t) { i.Write32(i.Read32(0x0050AF48) + 0x10C, kUnmapped); },
         "native TopScreen item geometry stream is unavailable", 0},
        {"uv stream unmapped", [](GuestImageBuilder& i, std::uint32_t r) { i.Write32(r + 0x14, kUnmapped); },
         "cannot read a native TopScreen item source quad", 0},
        // The last three quads' vertices past the end of the heap: the first two stay appended.
        {"quad 2 unreadable",
         [](GuestImageBuilder& i, std::uint32_t r) {
             // A quad's positions take 48 bytes, four vertices of three floats. Starting 96 bytes
             // before the heap's end at 0x08400000 leaves room for quads 0 and 1, and quad 2 would
             // begin exactly at the end.
             const std::uint32_t positions = 0x08400000 - 2 * 48;
             for (std::uint32_t q = 0; q < 2; ++q) {
                 i.WriteQuad(positions + q * 48, GuestImageBuilder::RectQuad(190, 90, 20, 20));
             }
             // Redirects the position stream only. The uv, colour and translation streams stay
             // intact, so the failure can come from nothing but the positions.
             i.Write32(r + 0x0C, positions);
         },
         "cannot read a native TopScreen item source quad", 2},
    };
    for (const Case& c : cases) {
        GuestImageBuilder image;
        const std::uint32_t renderer = BuildItemRenderer(image);
        c.breakIt(image, renderer);
        std::vector<UiPrimitive> list;
        std::string error;
        EXPECT_FALSE(
            AppendTopScreenNativeItemIconCopies(image.Memory(), kRows, 1.0f, kIcons, list, &error, false, nullptr))
            << c.name;
        EXPECT_EQ(error, c.message) << c.name;
        EXPECT_EQ(list.size(), c.kept) << c.name;
    }
    // The guest image is intact here and only the texture identity differs from kIcons. The call
    // stops before it appends anything.
    GuestImageBuilder image;
    BuildItemRenderer(image);
    std::vector<UiPrimitive> list;
    std::string error;
    EXPECT_FALSE(AppendTopScreenNativeItemIconCopies(image.Memory(), kRows, 1.0f, UiTextureIdentity{1, 2, ""}, list,
                                                     &error, false, nullptr));
    EXPECT_EQ(error, "native TopScreen item-icon texture is unavailable");
    EXPECT_TRUE(list.empty());
}

}  // namespace
