// The grass rule editor: the preview grid sampled from small masks, and the real preview item driven
// with the mouse to draw and remove active rectangles.
#include "frelk/wexor/settings_panel/GrassTextureRuleControls.h"

#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/wexor/settings_panel/support/PanelHarness.h"

namespace Frelk::Wexor {
namespace {

GrassScalarMask Mask(std::uint16_t width, std::uint16_t height, std::uint8_t value) {
    // The width is widened before the multiplication, so the byte count is computed in size_t. The
    // vector then holds exactly one byte per texel, which the short mask test below cuts by one.
    return {width, height, GrassSampleChannel::Alpha, std::vector<std::uint8_t>(std::size_t{width} * height, value)};
}

// Level = texel value.
GrassPlacementRule Linear() {
    GrassPlacementRule rule;
    // The default black level would shift the values, so it is set to 0 and a texel of 20 gives 20
    // / 255.
    rule.InputBlack = 0.0f;
    return rule;
}

TEST(GrassMaskPreviewGridTest, CellCountsAndSizeFollowTheMask) {
    struct Case {
        const char* name;
        std::uint16_t width, height;
        float available;
        std::uint32_t columns, rows;
        float previewWidth, previewHeight;
    };
    // Columns and rows stop at 64 each. The width is the available room kept within 1 to 320, and
    // the height follows the mask's proportions within 24 to 180. For 256 x 128 in 40 pixels that
    // is 40 * 128 / 256 = 20, raised to 24.
    const std::vector<Case> cases{
        {"16 x 16 keeps every texel", 16, 16, 200.0f, 16, 16, 200.0f, 180.0f},
        {"256 x 128: 64 x 64 cells, half as high", 256, 128, 500.0f, 64, 64, 320.0f, 160.0f},
        {"narrow: height kept at 24", 256, 128, 40.0f, 64, 64, 40.0f, 24.0f},
        {"no room still 1 pixel wide", 8, 8, -5.0f, 8, 8, 1.0f, 24.0f},
        {"tall: height kept at 180", 1, 2000, 100.0f, 1, 64, 100.0f, 180.0f},
    };
    for (const Case& c : cases) {
        const auto grid = SampleGrassMaskPreview(Mask(c.width, c.height, 255), Linear(), 1.0f, c.available);
        ASSERT_TRUE(grid.has_value()) << c.name;
        EXPECT_EQ(grid->columns, c.columns) << c.name;
        EXPECT_EQ(grid->rows, c.rows) << c.name;
        EXPECT_EQ(grid->values.size(), std::size_t{c.columns} * c.rows) << c.name;
        EXPECT_FLOAT_EQ(grid->width, c.previewWidth) << c.name;
        EXPECT_FLOAT_EQ(grid->height, c.previewHeight) << c.name;
    }
}

TEST(GrassMaskPreviewGridTest, MasksWithoutEnoughBytesAreUnavailable) {
    GrassScalarMask shortMask = Mask(16, 16, 255);
    // One byte short of the 256 that 16 x 16 needs, so a read of the last texel would leave the
    // buffer.
    shortMask.values.resize(255);
    EXPECT_FALSE(SampleGrassMaskPreview(shortMask, Linear(), 1.0f, 100.0f).has_value());
    EXPECT_FALSE(SampleGrassMaskPreview(GrassScalarMask{}, Linear(), 1.0f, 100.0f).has_value());
    // A width of 0 needs no bytes at all, so the byte count alone would accept this mask. It must
    // be refused for its size.
    EXPECT_FALSE(SampleGrassMaskPreview({0, 4, GrassSampleChannel::Red, {1, 2, 3, 4}}, Linear(), 1.0f, 100.0f));
    EXPECT_FALSE(GrassScalarMaskReady(shortMask));
}

TEST(GrassMaskPreviewGridTest, CellsTakeEverySecondTexelOfAWideRow) {
    GrassScalarMask ramp = Mask(128, 1, 0);
    for (std::size_t x = 0; x < ramp.values.size(); ++x) {
        // The 128 texels hold their own position, 0 to 127, which fits a byte, so a cell's value
        // tells which texel it took.
        ramp.values[x] = static_cast<std::uint8_t>(x);
    }
    const auto grid = SampleGrassMaskPreview(ramp, Linear(), 1.0f, 320.0f);
    ASSERT_TRUE(grid.has_value());
    ASSERT_EQ(grid->columns, 64u);
    for (std::uint32_t j = 1; j < 64; ++j) {
        // 128 texels share 64 cells, so cell j takes texel 2j: cell 10 shows 20 / 255.
        EXPECT_FLOAT_EQ(grid->values[j], static_cast<float>(2 * j) / 255.0f) << j;
    }
}

TEST(GrassMaskPreviewGridTest, StrengthScalesValuesAndTheCountsFollow) {
    struct Case {
        float strength;
        float mean;
        std::uint32_t present, full;
    };
    // Half strength leaves all 16 cells present but none full. At 0.001 the cells are above zero,
    // yet too faint to count as present.
    const std::vector<Case> cases{{1.0f, 1.0f, 16, 16}, {0.5f, 0.5f, 16, 0}, {0.001f, 0.001f, 0, 0}};
    for (const Case& c : cases) {
        const auto grid = SampleGrassMaskPreview(Mask(4, 4, 255), Linear(), c.strength, 100.0f);
        ASSERT_TRUE(grid.has_value());
        EXPECT_FLOAT_EQ(grid->sum / 16.0f, c.mean) << c.strength;
        EXPECT_EQ(grid->present, c.present) << c.strength;
        EXPECT_EQ(grid->full, c.full) << c.strength;
    }
}

TEST(GrassMaskPreviewGridTest, CellsOutsideEveryRectangleAreBlackWhateverTheLevels) {
    GrassPlacementRule rule = Linear();
    rule.OutputBlack = 1.0f;  // full level even for black texels
    // The rectangle covers the upper left half of each side, which is two of the four rows and
    // columns.
    rule.ActiveRects = {{0.0f, 0.0f, 0.5f, 0.5f}};
    const auto grid = SampleGrassMaskPreview(Mask(4, 4, 0), rule, 1.0f, 100.0f);
    ASSERT_TRUE(grid.has_value());
    for (std::uint32_t i = 0; i < 4; ++i) {
        for (std::uint32_t j = 0; j < 4; ++j) {
            // Values are stored row by row, so row 1, column 2 is index 6. Outside the rectangle
            // the result is 0 even though the output black is 1.
            EXPECT_EQ(grid->values[i * 4 + j], i < 2 && j < 2 ? 1.0f : 0.0f) << i << ", " << j;
        }
    }
}

// The editor over a 16 x 16 mask in the texture source cache, driven with the mouse.
class GrassMaskPreviewTest : public testing::Test {
protected:
    static constexpr std::uint64_t kTexture = 0x6A55;

    // The harness member already exists when this body runs. The first frame is drawn last, after
    // the texture is cached and the rule points to it, so the preview item is there for the mouse
    // helpers.
    GrassMaskPreviewTest() {
        const std::vector<std::uint8_t> pixels(16 * 16 * 4, 200);
        GrassTextureSourceCache::Instance().ObserveDecoded(kTexture, 16, 16, pixels);
        rule.Target.Rgba8Hash = kTexture;
        harness.Frame();
    }
    // The cache is shared by the process, so the texture would otherwise remain for later tests.
    ~GrassMaskPreviewTest() override { GrassTextureSourceCache::Instance().Clear(); }

    // The screen point of a texture point on the preview.
    ImVec2 At(float u, float v) const {
        // Uses the item's rectangle from the last drawn frame. At u = 0.5 the point lies midway
        // between minX and maxX. If the layout has changed, a frame must be drawn before asking.
        const std::optional<PanelWidgetItem> item = harness.Find("##GrassMaskPreview");
        EXPECT_TRUE(item.has_value());
        if (!item) {
            return {};
        }
        return {item->minX + u * (item->maxX - item->minX), item->minY + v * (item->maxY - item->minY)};
    }

    // The mouse first rests on the start for a frame, so the preview is hovered when the button
    // goes down. A frame follows each step, because ImGui derives presses, drags and releases from
    // the difference between frames.
    void Drag(ImVec2 from, ImVec2 to) {
        vuri_test::ImGuiHarness::MoveMouse(from.x, from.y);
        harness.Frame();
        vuri_test::ImGuiHarness::SetMouseButton(0, true);
        harness.Frame();
        vuri_test::ImGuiHarness::MoveMouse((from.x + to.x) * 0.5f, (from.y + to.y) * 0.5f);
        harness.Frame();
        vuri_test::ImGuiHarness::MoveMouse(to.x, to.y);
        harness.Frame();
        vuri_test::ImGuiHarness::SetMouseButton(0, false);
        harness.Frame();
    }

    // Button 1 is the right one. Press and release get a frame each, or ImGui might not see the
    // click.
    void RightClick(ImVec2 at) {
        vuri_test::ImGuiHarness::MoveMouse(at.x, at.y);
        harness.Frame();
        vuri_test::ImGuiHarness::SetMouseButton(1, true);
        harness.Frame();
        vuri_test::ImGuiHarness::SetMouseButton(1, false);
        harness.Frame();
    }

    GrassPlacementRule rule;
    int changes = 0;
    // The editor changes the rule in place, and the counter grows by one for each frame that
    // reports it.
    Testing::PanelHarness harness{[this] { changes += DrawGrassTextureRuleControls(rule, true, 1.0f) ? 1 : 0; }};
};

TEST_F(GrassMaskPreviewTest, ShowsTheMaskStateAndStatistics) {
    EXPECT_TRUE(harness.Shows("Grass mask: ready (16x16)"));
    // All channels hold 200, and 200 / 255 = 0.784.
    EXPECT_EQ(harness.TextStartingWith("alpha-weighted average RGB"), "alpha-weighted average RGB 0.784, 0.784, 0.784");
    // The default levels of the rule apply here, not the linear ones, and turn 0.784 into 0.668.
    // All cells are equal, so all are present and none is full.
    EXPECT_EQ(harness.TextStartingWith("Mean"), "Mean 0.668 | present 100.0% | full 0.0%");
    EXPECT_TRUE(harness.Shows("Maximum surface slope"));

    rule.Target.Rgba8Hash = 0x404;  // not decoded
    harness.Frame();
    EXPECT_TRUE(harness.Shows("Grass mask: waiting (0x0)"));
    EXPECT_TRUE(harness.Shows("Mask preview unavailable"));
    EXPECT_FALSE(harness.Shows("##GrassMaskPreview"));
    // The levels can still be edited while the texture is not decoded; it is the preview that goes
    // away.
    EXPECT_TRUE(harness.Shows("Input black"));
}

TEST_F(GrassMaskPreviewTest, ADragAddsItsRectangleOnlyWhenBothSidesExceedAHundredth) {
    // The drag is 0.6 high but just 0.005 wide, below the limit of 0.01. The next one has the
    // sides exchanged, so both limits are tested.
    Drag(At(0.5f, 0.2f), At(0.505f, 0.8f));
    EXPECT_TRUE(rule.ActiveRects.empty()) << "too narrow";
    Drag(At(0.2f, 0.5f), At(0.8f, 0.505f));
    EXPECT_TRUE(rule.ActiveRects.empty()) << "too flat";
    EXPECT_EQ(changes, 0);

    // The end lies above and to the left of the start, so the corners must be sorted before they
    // are stored, or minimum and maximum would trade places.
    Drag(At(0.6f, 0.7f), At(0.2f, 0.1f));  // towards the top left
    ASSERT_EQ(rule.ActiveRects.size(), 1u);
    const GrassMaskRect& rect = rule.ActiveRects[0];
    EXPECT_NEAR(rect.uMin, 0.2f, 0.01f);
    EXPECT_NEAR(rect.vMin, 0.1f, 0.01f);
    EXPECT_NEAR(rect.uMax, 0.6f, 0.01f);
    EXPECT_NEAR(rect.vMax, 0.7f, 0.01f);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(harness.Shows("Only inside them the mask applies; elsewhere it is 0 (right-click removes)."));
}

TEST_F(GrassMaskPreviewTest, ARightClickRemovesTheLatestRectangleUnderIt) {
    rule.ActiveRects = {{0.1f, 0.1f, 0.6f, 0.6f}, {0.4f, 0.4f, 0.9f, 0.9f}, {0.0f, 0.8f, 0.2f, 1.0f}};
    harness.Frame();
    // The point lies in the first two rectangles. The later one in the list goes, which leaves
    // those starting at 0.1 and 0.0.
    RightClick(At(0.5f, 0.5f));
    ASSERT_EQ(rule.ActiveRects.size(), 2u);
    EXPECT_FLOAT_EQ(rule.ActiveRects[0].uMin, 0.1f);
    EXPECT_FLOAT_EQ(rule.ActiveRects[1].uMin, 0.0f);
    RightClick(At(0.95f, 0.05f));  // in none
    EXPECT_EQ(rule.ActiveRects.size(), 2u);
    // The click outside all rectangles removed nothing and was not reported.
    EXPECT_EQ(changes, 1);
}

// The rectangle list outgrows the host window, so its buttons are checked, not clicked.
TEST_F(GrassMaskPreviewTest, SixteenRectanglesAreTheLimit) {
    // With 15 there is room for one more, so the button is still drawn. The rectangles may be
    // identical, since duplicates are not merged.
    rule.ActiveRects.assign(15, GrassMaskRect{0.0f, 0.0f, 0.1f, 0.1f});
    harness.Frame();
    EXPECT_TRUE(harness.Shows("Add rectangle"));

    rule.ActiveRects.emplace_back(GrassMaskRect{0.0f, 0.0f, 0.1f, 0.1f});
    harness.Frame();
    EXPECT_FALSE(harness.Shows("Add rectangle"));
    EXPECT_TRUE(harness.Shows("Clear rectangles"));
    // The drag itself is large enough to count, so it is the limit that stops it. No change may be
    // reported either.
    Drag(At(0.3f, 0.3f), At(0.9f, 0.9f));
    EXPECT_EQ(rule.ActiveRects.size(), 16u);
    EXPECT_EQ(changes, 0);
}

TEST_F(GrassMaskPreviewTest, AddAndClearRectangles) {
    harness.Click("Add rectangle");
    ASSERT_EQ(rule.ActiveRects.size(), 1u);
    // The button adds a centred rectangle from 0.25 to 0.75, half the texture's width and height.
    EXPECT_FLOAT_EQ(rule.ActiveRects[0].uMin, 0.25f);
    EXPECT_FLOAT_EQ(rule.ActiveRects[0].vMax, 0.75f);
    harness.Click("Clear rectangles");
    EXPECT_TRUE(rule.ActiveRects.empty());
    EXPECT_TRUE(harness.Shows("None: the whole mask applies. Drag on the preview to add one."));
    // Adding and clearing count as one change each.
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace Frelk::Wexor
