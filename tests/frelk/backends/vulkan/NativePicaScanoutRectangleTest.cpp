/*
 * Checks how a display image stored in portrait is fitted, turned to landscape, into a whole
 * window or into a given rectangle of it. The image's stored height becomes the shown width, the
 * picture is scaled by the smaller of the two side ratios and centred in the space left over. Each
 * result pairs a fractional picture rectangle with a whole-pixel scissor that stays inside the
 * window, and a zero side anywhere makes it empty.
 */
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/NativePicaScanoutRectangle.h"

namespace {

// One window and image size with the expected picture rectangle in floats and the expected scissor
// in whole pixels.
struct RectangleCase {
    const char* name;
    std::uint32_t windowWidth, windowHeight, imageWidth, imageHeight;
    float x, y, width, height;
    std::int32_t scissorX, scissorY;
    std::uint32_t scissorWidth, scissorHeight;
};

// The top screen's display image is 240×400 (portrait): shown 400 wide and 240 high.
TEST(NativePicaScanoutRectangleTest, FitsThePortraitImageCentredIntoAnyWindow) {
    // The spare space is halved on the longer side: (1000 - 400) / 2 = 300 and (1000 - 240) / 2 =
    // 380. In the fractional row the ratios are 401 / 400 and 241 / 240; the smaller one gives a
    // height of 240.6 and leaves 0.4, so y is 0.2. The scissor widens to the full rows 0 to 241
    // and so cuts off no partly covered pixel.
    const RectangleCase cases[] = {
        {"exact", 400, 240, 240, 400, 0.0f, 0.0f, 400.0f, 240.0f, 0, 0, 400, 240},
        {"wide", 1000, 240, 240, 400, 300.0f, 0.0f, 400.0f, 240.0f, 300, 0, 400, 240},
        {"tall", 400, 1000, 240, 400, 0.0f, 380.0f, 400.0f, 240.0f, 0, 380, 400, 240},
        {"fractional", 401, 241, 240, 400, 0.0f, 0.2f, 401.0f, 240.6f, 0, 0, 401, 241},
    };
    for (const RectangleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Frelk::NativePicaScanoutRectangle r =
            Frelk::FitNativePicaScanout(c.windowWidth, c.windowHeight, c.imageWidth, c.imageHeight);
        EXPECT_NEAR(r.x, c.x, 1e-3f);
        EXPECT_NEAR(r.y, c.y, 1e-3f);
        EXPECT_NEAR(r.width, c.width, 1e-3f);
        EXPECT_NEAR(r.height, c.height, 1e-3f);
        EXPECT_EQ(r.scissorX, c.scissorX);
        EXPECT_EQ(r.scissorY, c.scissorY);
        EXPECT_EQ(r.scissorWidth, c.scissorWidth);
        EXPECT_EQ(r.scissorHeight, c.scissorHeight);
        EXPECT_FALSE(r.Empty());
    }
}

TEST(NativePicaScanoutRectangleTest, AnyZeroSideGivesAnEmptyRectangle) {
    EXPECT_TRUE(Frelk::FitNativePicaScanout(400, 0, 240, 400).Empty());
    EXPECT_TRUE(Frelk::FitNativePicaScanout(0, 240, 240, 400).Empty());
    EXPECT_TRUE(Frelk::FitNativePicaScanout(400, 240, 0, 400).Empty());
    EXPECT_TRUE(Frelk::FitNativePicaScanout(400, 240, 240, 0).Empty());
    // The rectangle to fit into counts as well: with a width of 0 the result is empty although
    // window and image have a size.
    EXPECT_TRUE(Frelk::FitNativePicaScanoutInto(0.0f, 0.0f, 0.0f, 100.0f, 400, 240, 240, 400).Empty());
    EXPECT_TRUE(Frelk::FitNativePicaScanoutInto(0.0f, 0.0f, 100.0f, 100.0f, 400, 240, 240, 0).Empty());
}

TEST(NativePicaScanoutRectangleTest, FitsIntoAProbeScreenRectangle) {
    // A 320×240 lower screen image stored portrait (240×320) in a 200×200 rectangle at (100, 300).
    const Frelk::NativePicaScanoutRectangle r =
        Frelk::FitNativePicaScanoutInto(100.0f, 300.0f, 200.0f, 200.0f, 800, 600, 240, 320);
    EXPECT_NEAR(r.width, 200.0f, 1e-3f);
    EXPECT_NEAR(r.height, 150.0f, 1e-3f);
    EXPECT_NEAR(r.x, 100.0f, 1e-3f);
    EXPECT_NEAR(r.y, 325.0f, 1e-3f);
    // The scissor never passes the window's edge.
    const Frelk::NativePicaScanoutRectangle clipped =
        Frelk::FitNativePicaScanoutInto(700.0f, 500.0f, 200.0f, 200.0f, 800, 600, 240, 320);
    // The rectangle would reach to 900 across, and the picture, 150 high from y 525, down to 675.
    // Both ends of the scissor are pulled back to the window's 800 and 600, since Vulkan does not
    // allow drawing outside the render area.
    EXPECT_EQ(clipped.scissorX + static_cast<std::int32_t>(clipped.scissorWidth), 800);
    EXPECT_EQ(clipped.scissorY + static_cast<std::int32_t>(clipped.scissorHeight), 600);
}

}  // namespace
