// The Quest B-button copies: quads near the HUD's B-button slot copied out of the main and child
// renderers and parked, renderers of another shape left alone, and the copies' primitives.
#include "game/topscreen/hud/TopScreenQuestBButtonCopies.h"

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/config/TopScreenUiConfig.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using WexorNativeGame::TopScreenQuestCopiedQuad;
using WexorNativeGame::TopScreenUiConfig;
using WexorTestSupport::GuestImageBuilder;

// A B-button renderer of `centres.size()` 10 × 10 quads, translation (2, 3), uv (0.25, 0.75)-(0.5, 0.5),
// colour (1, 0.5, 0.25, alpha).
std::uint32_t BuildBRenderer(GuestImageBuilder& image, const std::vector<std::array<float, 2>>& centres, float width,
                             float height, float alpha = 1.0f) {
    const auto n = static_cast<std::uint32_t>(centres.size());
    // A quad takes 48 bytes of positions (four vertices of three floats), 32 of uvs, 64 of colours
    // and 8 of translation. The extra four bytes keep the requested size above zero even for an
    // empty list of centres.
    const std::uint32_t r = image.Allocate(0x20);
    const std::uint32_t positions = image.Allocate(n * 48 + 4);
    const std::uint32_t uvs = image.Allocate(n * 32 + 4);
    const std::uint32_t colours = image.Allocate(n * 64 + 4);
    const std::uint32_t translations = image.Allocate(n * 8 + 4);
    image.Write32(r, n);
    image.WriteFloat(r + 4, width);
    image.WriteFloat(r + 8, height);
    // The stream pointers sit at +0x0C, +0x14, +0x18 and +0x1C; the word at +0x10 is not set here.
    image.Write32(r + 0x0C, positions);
    image.Write32(r + 0x14, uvs);
    image.Write32(r + 0x18, colours);
    image.Write32(r + 0x1C, translations);
    // The vertices go row by row, not round the edge: (-5, -5), (5, -5), (-5, 5), (5, 5). The uv
    // table uses the same order, with v falling from 0.75 to 0.5 as y rises.
    const std::array<float, 8> corners = {-5, -5, 5, -5, -5, 5, 5, 5};
    const std::array<float, 8> uv = {0.25f, 0.75f, 0.5f, 0.75f, 0.25f, 0.5f, 0.5f, 0.5f};
    for (std::uint32_t i = 0; i < n; ++i) {
        for (std::uint32_t v = 0; v < 4; ++v) {
            // The centre is given in screen space, so the translation is taken off before storing.
            // For centre x 272 the first vertex is stored as 272 - 2 - 5 = 265 and shows at 267
            // once the translation of 2 is added.
            image.WriteFloat(positions + i * 48 + v * 12, centres[i][0] - 2 + corners[v * 2]);
            image.WriteFloat(positions + i * 48 + v * 12 + 4, centres[i][1] - 3 + corners[v * 2 + 1]);
            image.WriteFloat(positions + i * 48 + v * 12 + 8, 9);
        }
        for (std::uint32_t k = 0; k < 8; ++k) {
            image.WriteFloat(uvs + i * 32 + k * 4, uv[k]);
        }
        // Only the quad's first vertex gets a colour, 16 of its 64 bytes, and the copy's expected
        // colour is exactly this one.
        image.WriteFloat(colours + i * 64, 1);
        image.WriteFloat(colours + i * 64 + 4, 0.5f);
        image.WriteFloat(colours + i * 64 + 8, 0.25f);
        image.WriteFloat(colours + i * 64 + 12, alpha);
        image.WriteFloat(translations + i * 8, 2);
        image.WriteFloat(translations + i * 8 + 4, 3);
    }
    return r;
}

// Averages the four vertices and adds the constant translation (2, 3) instead of reading the
// stream, so it suits only renderers from BuildBRenderer and would not notice a changed
// translation.
std::array<float, 2> ScreenCentre(GuestImageBuilder& image, std::uint32_t r, std::uint32_t i) {
    const std::uint32_t positions = image.Read32(r + 0x0C);
    float x = 0, y = 0;
    for (std::uint32_t v = 0; v < 4; ++v) {
        x += std::bit_cast<float>(image.Read32(positions + i * 48 + v * 12)) / 4;
        y += std::bit_cast<float>(image.Read32(positions + i * 48 + v * 12 + 4)) / 4;
    }
    return {x + 2, y + 3};
}

TopScreenUiConfig Config() {
    TopScreenUiConfig config;
    config.hud_scale = 1.0f;
    config.hud_margin_x = 0;
    config.hud_margin_y = 0;
    return config;  // the reference point (248, 24), reach 24
}

// The model owner with the main renderer and one child owner holding the child renderer.
void BuildOwner(GuestImageBuilder& image, std::uint32_t main, std::uint32_t child, std::uint32_t childCount) {
    // The chain built here is the global at 0x004FC688, the owner, the child owner at +0x0C and
    // its renderer at +8. The main renderer hangs directly on the owner at +0x10C, and the number
    // of children is at +0x224.
    const std::uint32_t owner = image.Allocate(0x230);
    const std::uint32_t childOwner = image.Allocate(0x10);
    image.Write32(childOwner + 8, child);
    image.Write32(owner + 0x0C, childOwner);
    image.Write32(owner + 0x10C, main);
    image.Write32(owner + 0x224, childCount);
    image.Write32(0x004FC688, owner);
}

TEST(TopScreenQuestBButtonCopies, QuadsWithinReachAreCopiedAndParked) {
    GuestImageBuilder image;
    // 24 away on both axes is still within reach; 24.5 is not.
    const std::uint32_t main = BuildBRenderer(image, {{272, 48}, {272.5f, 24}, {250, 20}}, 512, 512);
    // The child differs from the main renderer in its 256 × 128 size and its alpha of 0. Its quad
    // lies 8 and 6 away from the reference point, so it is within reach.
    const std::uint32_t child = BuildBRenderer(image, {{240, 30}}, 256, 128, 0.0f);
    BuildOwner(image, main, child, 1);
    // The vector starts with three blank entries, so the expected size of 3 also proves that
    // capture drops old content before adding its own.
    std::vector<TopScreenQuestCopiedQuad> copies(3);
    std::string error;
    ASSERT_TRUE(WexorNativeGame::CaptureTopScreenQuestBButtonCopies(image.Memory(), Config(), &copies, &error))
        << error;
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0].source, 0u);
    // Positions are captured in screen space with the translation added: 272 - 5 = 267 and 48 - 5
    // = 43.
    EXPECT_EQ(copies[0].positions[0], (std::array<float, 2>{267, 43}));
    EXPECT_EQ(copies[0].uvs[2], (std::array<float, 2>{0.25f, 0.5f}));
    EXPECT_EQ(copies[0].color, (std::array<float, 4>{1, 0.5f, 0.25f, 1}));
    // The second copy comes from the main renderer's quad 2 (250 - 5 = 245, 20 - 5 = 15), because
    // quad 1 was out of reach. An index into the copies is therefore not a quad index.
    EXPECT_EQ(copies[1].positions[0], (std::array<float, 2>{245, 15}));
    EXPECT_EQ(copies[2].source, 1u);
    // Copied quads have been moved to the park point (500, 300), while quad 1 stays where it was
    // built.
    EXPECT_EQ(ScreenCentre(image, main, 0), (std::array<float, 2>{500, 300}));
    EXPECT_EQ(ScreenCentre(image, main, 1), (std::array<float, 2>{272.5f, 24}));
    EXPECT_EQ(ScreenCentre(image, main, 2), (std::array<float, 2>{500, 300}));
    EXPECT_EQ(ScreenCentre(image, child, 0), (std::array<float, 2>{500, 300}));

    // The primitives: role by source, the child copy invisible with alpha 0, nothing for an empty texture.
    std::vector<wexor::ui::UiPrimitive> primitives;
    const wexor::ui::UiTextureIdentity slot10{0, 0, "slot 10"};
    // The child copy has no texture in this call, so two of the three copies are appended.
    EXPECT_EQ(WexorNativeGame::AppendTopScreenQuestBButtonCopiesPresentation(copies, slot10, {}, primitives), 2u);
    EXPECT_EQ(
        WexorNativeGame::AppendTopScreenQuestBButtonCopiesPresentation(copies, slot10, {0, 0, "slot 9"}, primitives),
        3u);
    // The second call appends to the same vector: 2 + 3 = 5, which puts the child's copy at index
    // 4.
    ASSERT_EQ(primitives.size(), 5u);
    const wexor::ui::UiPrimitive& p = primitives[0];
    EXPECT_EQ(p.role, 7);
    EXPECT_EQ(p.owner_address, 0x0042B9F4u);
    EXPECT_EQ(p.source_quad, 0u);
    EXPECT_EQ(p.layer, 12u);
    EXPECT_EQ(p.texture.key, "slot 10");
    EXPECT_FLOAT_EQ(p.destination.x, 267);
    EXPECT_FLOAT_EQ(p.destination.y, 43);
    EXPECT_FLOAT_EQ(p.destination.width, 10);
    EXPECT_FLOAT_EQ(p.destination.height, 10);
    // The primitive's v runs the other way from the renderer's: the top is 1 - 0.75 = 0.25, and
    // the height is 0.75 - 0.5 = 0.25.
    EXPECT_FLOAT_EQ(p.uv.x, 0.25f);
    EXPECT_FLOAT_EQ(p.uv.y, 0.25f);
    EXPECT_FLOAT_EQ(p.uv.width, 0.25f);
    EXPECT_FLOAT_EQ(p.uv.height, 0.25f);
    EXPECT_TRUE(p.visible);
    EXPECT_EQ(primitives[4].role, 9);
    // source_quad is the position in the list of copies. The child's quad has index 0 in its own
    // renderer but is the third copy, hence 2.
    EXPECT_EQ(primitives[4].source_quad, 2u);
    // Alpha 0 clears the visible flag, yet the primitive is still appended and counted.
    EXPECT_FALSE(primitives[4].visible);
}

TEST(TopScreenQuestBButtonCopies, RenderersOfAnotherShapeCopyNothingAndMissingOnesFail) {
    struct Row {
        const char* name;
        std::uint32_t quads;
        float width, height;
        std::uint32_t childCount;
    };
    // Both rows put their quads at (250, 20), well within reach, so it is the quad count or the
    // atlas size that keeps them from being copied.
    const Row rows[] = {
        {"nine quads", 9, 512, 512, 0},
        {"another atlas", 1, 256, 256, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GuestImageBuilder image;
        const std::uint32_t main =
            BuildBRenderer(image, std::vector<std::array<float, 2>>(row.quads, {250, 20}), row.width, row.height);
        BuildOwner(image, main, 0, row.childCount);
        std::vector<TopScreenQuestCopiedQuad> copies(1);
        std::string error;
        ASSERT_TRUE(WexorNativeGame::CaptureTopScreenQuestBButtonCopies(image.Memory(), Config(), &copies, &error))
            << error;
        // A foreign shape is a success with an empty result: the entry placed in the vector
        // beforehand is gone and the quad has not been parked.
        EXPECT_TRUE(copies.empty());
        EXPECT_EQ(ScreenCentre(image, main, 0), (std::array<float, 2>{250, 20}));
    }
    std::string error;
    std::vector<TopScreenQuestCopiedQuad> copies;
    GuestImageBuilder image;
    const std::uint32_t main = BuildBRenderer(image, {{250, 20}}, 512, 512);
    BuildOwner(image, main, 0, 1);  // a child count without a child renderer
    EXPECT_FALSE(WexorNativeGame::CaptureTopScreenQuestBButtonCopies(image.Memory(), Config(), &copies, &error));
    EXPECT_EQ(error, "cannot read TopScreen Quest B renderers");
    EXPECT_EQ(copies.size(), 1u);  // what was copied and parked before the failure stays
    // A null output is refused with an error of its own, unlike the null owner below, which counts
    // as nothing to copy.
    EXPECT_FALSE(WexorNativeGame::CaptureTopScreenQuestBButtonCopies(image.Memory(), Config(), nullptr, &error));
    EXPECT_EQ(error, "missing Quest B copy output");
    // With no owner the call succeeds and still empties the list, which held the copy left by the
    // failed call.
    image.Write32(0x004FC688, 0);
    EXPECT_TRUE(WexorNativeGame::CaptureTopScreenQuestBButtonCopies(image.Memory(), Config(), &copies, &error));
    EXPECT_TRUE(copies.empty());
}

}  // namespace
