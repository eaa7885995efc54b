// The texture pixel preview: the box it fits an image into, and the waiting line for pixels that are
// missing or fewer than the size needs.
#include "frelk/wexor/settings_panel/TexturePixelPreview.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "tests/frelk/wexor/settings_panel/support/PanelHarness.h"

namespace Frelk::Wexor {
namespace {

constexpr char kWaiting[] = "Texture preview is waiting for decoded RGBA pixels.";

TEST(TexturePixelPreviewTest, FitsTheImageIntoTheBoxOrWaits) {
    struct Case {
        const char* name;
        std::size_t bytes;
        std::uint32_t width, height;
        float maxWidth, maxHeight;
        bool drawn;
        float drawnWidth, drawnHeight;
    };
    const std::vector<Case> cases{
        {"wide image reduced", 4 * 2 * 4, 4, 2, 260.0f, 190.0f, true, 260.0f, 130.0f},
        {"tall image enlarged", 1 * 2 * 4, 1, 2, 40.0f, 40.0f, true, 20.0f, 40.0f},
        {"thin line kept 1 pixel high", 1000 * 4, 1000, 1, 100.0f, 100.0f, true, 100.0f, 1.0f},
        {"zero width", 16, 0, 2, 40.0f, 40.0f, false, 0, 0},
        {"one byte short", 15, 2, 2, 40.0f, 40.0f, false, 0, 0},
        // 65536 x 65536 x 4 wraps to 0 in 32 bits; the check must not.
        {"size wrapping 32 bits", 16, 65536, 65536, 40.0f, 40.0f, false, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> pixels(c.bytes, 128);
        Testing::PanelHarness harness{
            [&] { DrawTexturePixelPreview(pixels, c.width, c.height, c.maxWidth, c.maxHeight); }};
        harness.Frame();
        EXPECT_EQ(harness.Shows(kWaiting), !c.drawn) << c.name;
        const auto item = harness.Find("##shared_texture_catalog_preview");
        ASSERT_EQ(item.has_value(), c.drawn) << c.name;
        if (item) {
            EXPECT_FLOAT_EQ(item->maxX - item->minX, c.drawnWidth) << c.name;
            EXPECT_FLOAT_EQ(item->maxY - item->minY, c.drawnHeight) << c.name;
        }
    }
}

// Counted in the window's draw list: each cell is one filled rectangle of four vertices; the outline
// adds the same vertices whatever the image.
TEST(TexturePixelPreviewTest, DrawsAtMost56By56NearestTexelCells) {
    struct Drawn {
        int vertices = 0;
        ImVec2 firstMin, firstMax;
        ImU32 firstColour = 0;
    };
    const auto draw = [](std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& pixels) {
        Drawn drawn;
        Testing::PanelHarness harness{[&] {
            ImDrawList* list = ImGui::GetWindowDrawList();
            const int before = list->VtxBuffer.Size;
            DrawTexturePixelPreview(pixels, width, height, 260.0f, 190.0f);
            drawn.vertices = list->VtxBuffer.Size - before;
            drawn.firstMin = list->VtxBuffer[before].pos;
            drawn.firstMax = list->VtxBuffer[before + 2].pos;
            drawn.firstColour = list->VtxBuffer[before].col;
        }};
        harness.Frame();
        return drawn;
    };
    const Drawn one = draw(1, 1, {10, 20, 30, 40});
    EXPECT_FLOAT_EQ(one.firstMax.x - one.firstMin.x, 190.0f);
    EXPECT_FLOAT_EQ(one.firstMax.y - one.firstMin.y, 190.0f);
    EXPECT_EQ(one.firstColour, IM_COL32(10, 20, 30, 40)) << "red in the lowest byte, alpha kept";

    std::vector<std::uint8_t> large(512 * 256 * 4, 255);
    large[0] = 7;  // texel (0, 0) is the first cell's
    const Drawn many = draw(512, 256, large);
    EXPECT_EQ(many.vertices - one.vertices, (56 * 56 - 1) * 4);
    EXPECT_EQ(many.firstColour, IM_COL32(7, 255, 255, 255));
    EXPECT_FLOAT_EQ(many.firstMax.x - many.firstMin.x, 260.0f / 56.0f);
}

}  // namespace
}  // namespace Frelk::Wexor
