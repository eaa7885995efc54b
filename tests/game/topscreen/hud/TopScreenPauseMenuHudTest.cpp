// The pause menu's pieces of the single-screen HUD: the edge strips with their slide and fade, the tab hint
// read from guest memory, and the flipped file-select strip with its gate.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/hud/TopScreenFileSelectStrip.h"
#include "game/topscreen/hud/TopScreenPauseEdgeGeometry.h"
#include "game/topscreen/hud/TopScreenTabHint.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using namespace WexorNativeGame;
using wexor::ui::UiPrimitive;
using wexor::ui::UiTextureIdentity;
using WexorTestSupport::GuestImageBuilder;

const UiTextureIdentity kTexture{0, 0, "slot 3"};

TEST(TopScreenPauseEdgeGeometry, ProgressZeroIsOffScreenAndDark) {
    // The progress of 0 is the sixth argument. Without a play scene the scene state, pause state,
    // fade byte and fade step before it play no part.
    const auto g = BuildTopScreenPauseEdgeGeometry(false, 0, 0, 0, 0, 0.0f, 1.0f, false, false);
    EXPECT_EQ(g.strength, 0.0f);
    std::vector<UiPrimitive> list;
    ASSERT_EQ(AppendTopScreenPauseEdgePresentation(g, kTexture, list), 2u);
    // The geometry is in a 320-unit wide space and the presentation scales x by 1.25. The strip is
    // 32 units wide, so it becomes 40. The right one starts at 320 and lands at 400, the left one
    // at -32 and lands at -40, both just outside the screen.
    EXPECT_EQ(list[0].destination.x, 400.0f);
    EXPECT_EQ(list[0].destination.width, 40.0f);
    EXPECT_EQ(list[1].destination.x, -40.0f);
    // The strips fade by darkening the colour, not by transparency: strength 0 gives black with an
    // alpha of 1.
    EXPECT_EQ(list[0].color.r, 0.0f);
    EXPECT_EQ(list[0].color.a, 1.0f);
    EXPECT_EQ(list[1].role, 13);
    EXPECT_EQ(list[1].owner_address, 0x005CD1E0u);
    EXPECT_EQ(list[1].layer, 14u);
    EXPECT_FLOAT_EQ(list[0].uv.x, 0.75f);
    EXPECT_FLOAT_EQ(list[0].uv.width, 0.25f);
    // The left strip uses the same quarter of the texture as the right one, read from 1.0
    // backwards with a negative width, which mirrors it.
    EXPECT_FLOAT_EQ(list[1].uv.x, 1.0f);
    EXPECT_FLOAT_EQ(list[1].uv.width, -0.25f);
    EXPECT_FLOAT_EQ(list[1].uv.height, 240.0f / 256.0f);
    EXPECT_EQ(AppendTopScreenPauseEdgePresentation(g, UiTextureIdentity{}, list), 0u);
}

TEST(TopScreenPauseEdgeGeometry, FadeStepFadeByteAndHideFlags) {
    // Pause state 1 in a play scene: ten steps are half the slide; a fade byte of 51 keeps 80 % of the light.
    auto g = BuildTopScreenPauseEdgeGeometry(true, 3, 1, 51, 10, 0.0f, 1.0f, false, false);
    // Half of the 32-unit slide: 320 - 16 = 304 on the right and -32 + 16 = -16 on the left. The
    // strength is the progress times the light left by the fade byte, 0.5 × (1 - 51/255) = 0.4.
    EXPECT_FLOAT_EQ(g.positions[0][0], 304.0f);
    EXPECT_FLOAT_EQ(g.positions[1][0], -16.0f);
    EXPECT_FLOAT_EQ(g.strength, 0.4f);
    // Outside the pause states 1 and 2 the caller's progress holds.
    g = BuildTopScreenPauseEdgeGeometry(true, 3, 4, 0, 10, 1.0f, 2.0f, false, false);
    // The step of 10 would give 304, so 288 shows that the caller's progress of 1 was used. The
    // factor of 2 is then clamped, leaving a strength of 1.
    EXPECT_FLOAT_EQ(g.positions[0][0], 288.0f);
    EXPECT_FLOAT_EQ(g.strength, 1.0f);
    // Another scene state ignores the fade step and the fade byte.
    g = BuildTopScreenPauseEdgeGeometry(true, 2, 1, 255, 40, 0.5f, 1.0f, false, false);
    // A fade byte of 255 would leave no light and a step of 40 would complete the slide. The
    // strength of 0.5 shows that neither was applied.
    EXPECT_FLOAT_EQ(g.strength, 0.5f);
    // The whole slide is 20 steps, so 100 would be five slides without the cap.
    g = BuildTopScreenPauseEdgeGeometry(true, 3, 2, 0, 100, 0.0f, 1.0f, false, false);
    EXPECT_FLOAT_EQ(g.positions[0][0], 288.0f);  // the step is capped at the whole slide

    // The first hide flag collapses only the right strip to zero width, and the second collapses
    // both.
    g = BuildTopScreenPauseEdgeGeometry(false, 0, 0, 0, 0, 1.0f, 1.0f, true, false);
    EXPECT_EQ(g.sizes[0][0], 0.0f);
    EXPECT_EQ(g.sizes[1][0], 32.0f);
    g = BuildTopScreenPauseEdgeGeometry(false, 0, 0, 0, 0, 1.0f, 1.0f, false, true);
    EXPECT_EQ(g.sizes[0][0], 0.0f);
    EXPECT_EQ(g.sizes[1][0], 0.0f);
}

TEST(TopScreenTabHint, ReadsPageOwnersAndShoulderButtons) {
    GuestImageBuilder image;
    TopScreenTabHintInputs inputs;
    // Starts as open, so the check proves that an image without page owners writes false rather
    // than leaving the field alone.
    inputs.page_open = true;
    ASSERT_TRUE(ReadTopScreenTabHintInputs(image.Memory(), &inputs));
    EXPECT_FALSE(inputs.page_open);
    // Any one of these three words opens the hint, and each gets its own image so that they are
    // tested apart. A value of 1 is enough. The bit 0x200 at 0x005655A0 is the left shoulder
    // button.
    for (const std::uint32_t owner : {0x0050672Cu, 0x00504484u, 0x00506CE8u}) {
        GuestImageBuilder page;
        page.Write32(owner, 1);
        page.Write32(0x005655A0, 0x200);
        ASSERT_TRUE(ReadTopScreenTabHintInputs(page.Memory(), &inputs));
        EXPECT_TRUE(inputs.page_open) << std::hex << owner;
        EXPECT_TRUE(inputs.left_held);
        EXPECT_FALSE(inputs.right_held);
    }
    // The fourth page owner (the system page) does not open it.
    GuestImageBuilder system;
    system.Write32(0x0050A530, 1);
    ASSERT_TRUE(ReadTopScreenTabHintInputs(system.Memory(), &inputs));
    EXPECT_FALSE(inputs.page_open);

    EXPECT_FALSE(ReadTopScreenTabHintInputs(image.Memory(), nullptr));
    // The page owners can be read here and only the button word's page is missing. The caller's
    // struct must not be half filled, so it keeps all its old values.
    GuestImageBuilder broken({}, {0x00565000});
    inputs = {true, true, true};
    EXPECT_FALSE(ReadTopScreenTabHintInputs(broken.Memory(), &inputs));
    EXPECT_TRUE(inputs.left_held);  // untouched
}

TEST(TopScreenTabHint, LabelsAndGlyphsDarkenedWhileHeld) {
    std::vector<UiPrimitive> list;
    // The fields are page open, left held and right held. A closed page adds nothing, whatever is
    // held.
    EXPECT_EQ(AppendTopScreenTabHintPresentation({false, true, true}, kTexture, list), 0u);
    // Two labels come first and the two shoulder glyphs after them, so list[2] is the left glyph
    // and list[3] the right one.
    ASSERT_EQ(AppendTopScreenTabHintPresentation({true, false, true}, kTexture, list), 4u);
    EXPECT_EQ(list[0].role, 13);
    EXPECT_EQ(list[1].destination.x, 293.5f);
    EXPECT_EQ(list[2].role, 22);
    EXPECT_EQ(list[2].source_quad, 2u);
    // The left button is not held and its glyph keeps full colour. The held right one is darkened
    // to 0.55 in colour while its alpha stays at 1.
    EXPECT_EQ(list[2].color.r, 1.0f);
    EXPECT_FLOAT_EQ(list[3].color.g, 0.55f);
    EXPECT_EQ(list[3].color.a, 1.0f);
    EXPECT_FLOAT_EQ(list[3].destination.x, 295.575f);
    EXPECT_FLOAT_EQ(list[3].destination.height, 29.4f);
    EXPECT_FLOAT_EQ(list[3].uv.x, 240.0f / 512.0f);
    EXPECT_EQ(list[3].owner_address, 0x005D4A0Cu);
    EXPECT_EQ(list[3].layer, 14u);
}

TEST(TopScreenFileSelectStrip, GateAndFlippedStrip) {
    struct Case {
        const char* name;
        bool scene;
        std::uint32_t pause;
        std::uint8_t first, second;
        bool active;
    };
    // The strip needs all four conditions at once: a scene record, a pause word of 4 and both gate
    // bytes set. Each later row takes away one.
    const Case cases[] = {
        {"active", true, 4, 1, 1, true},
        {"no scene", false, 4, 1, 1, false},
        {"pause state 3", true, 3, 1, 1, false},
        {"first byte clear", true, 4, 0, 1, false},
        {"second byte clear", true, 4, 1, 0, false},
    };
    for (const Case& c : cases) {
        GuestImageBuilder image;
        if (c.scene) image.BuildSceneRecord(3, 2);
        image.Write32(0x00588E3C, c.pause);
        image.Write8(0x005C3F61, c.first);
        image.Write8(0x005C3F62, c.second);
        // Starts at the opposite of the expected result, so an output that was never written is
        // noticed.
        bool active = !c.active;
        ASSERT_TRUE(ReadTopScreenFileSelectStripActive(image.Memory(), &active, nullptr)) << c.name;
        EXPECT_EQ(active, c.active) << c.name;
    }
    GuestImageBuilder image;
    std::string error;
    EXPECT_FALSE(ReadTopScreenFileSelectStripActive(image.Memory(), nullptr, &error));
    EXPECT_EQ(error, "TopScreen file-select strip output is null");
    // Both gate bytes lie in this page. A failed read is an error with a message, unlike a clear
    // byte, which is a normal false.
    GuestImageBuilder broken({}, {0x005C3000});
    bool active = false;
    EXPECT_FALSE(ReadTopScreenFileSelectStripActive(broken.Memory(), &active, &error));
    EXPECT_EQ(error, "cannot read native file-select strip gate");

    std::vector<UiPrimitive> list;
    const UiTextureIdentity texture{0, 0, "wexor/native/localized/file_select_active"};
    EXPECT_EQ(AppendTopScreenFileSelectStripPresentation(BuildTopScreenFileSelectStripGeometry(false), texture, list),
              0u);
    auto geometry = BuildTopScreenFileSelectStripGeometry(true);
    // Clears only the flag on otherwise complete geometry, which shows that the presentation
    // checks `active` itself.
    geometry.active = false;
    EXPECT_EQ(AppendTopScreenFileSelectStripPresentation(geometry, texture, list), 0u);
    ASSERT_EQ(AppendTopScreenFileSelectStripPresentation(BuildTopScreenFileSelectStripGeometry(true), texture, list),
              1u);
    const UiPrimitive& p = list[0];
    EXPECT_EQ(p.destination.x, 66.0f);
    EXPECT_EQ(p.destination.width, 252.0f);
    EXPECT_EQ(p.destination.height, 28.0f);
    EXPECT_FLOAT_EQ(p.uv.x, 0.0f);
    // The negative height flips the strip vertically: its top edge samples v = 0.40625 and its
    // bottom edge 0.40625 - 0.1796875 = 0.2265625. Making the height positive would read other
    // rows of the texture.
    EXPECT_FLOAT_EQ(p.uv.y, 1.0f - 152.0f / 256.0f);
    EXPECT_FLOAT_EQ(p.uv.width, 289.0f / 512.0f);
    EXPECT_FLOAT_EQ(p.uv.height, -46.0f / 256.0f);
    EXPECT_FLOAT_EQ(p.color.r, 0.74f);
    EXPECT_EQ(p.role, 19);
    EXPECT_EQ(p.owner_address, 0x005CD64Cu);
    EXPECT_EQ(p.layer, 22u);
}

}  // namespace
