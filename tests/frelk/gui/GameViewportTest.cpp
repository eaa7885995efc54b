// The render dimensions, integer factor and game image placement the renderer GUI derives from the
// "Main Game" region and the resolution console variables.

#include "frelk/gui/GameViewport.h"

#include <gtest/gtest.h>

namespace {

using Frelk::AdvancedResolution;
using Frelk::FrameSize;
using Frelk::GameImageFit;
using Frelk::GameImageRect;
using Frelk::IntegerScale;

TEST(InterfacePixelRatio, DrawableOverWindowWidthClampedToOneThroughFour) {
    struct Case {
        int window;
        int drawable;
        float ratio;
    };
    // 2560 / 1280 gives 2 and 1920 / 1280 gives 1.5, so fractions survive. 6000 / 1280 is about
    // 4.69 and is cut to 4, 640 / 1280 is 0.5 and is raised to 1. A window width of 0 has no
    // usable quotient and must yield 1.
    const Case cases[] = {{1280, 2560, 2.0f}, {1280, 6000, 4.0f}, {1280, 1280, 1.0f},
                          {1280, 640, 1.0f},  {1280, 1920, 1.5f}, {0, 2560, 1.0f}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(Frelk::InterfacePixelRatioFor(c.window, c.drawable), c.ratio) << c.window << " " << c.drawable;
    }
}

TEST(LowResDimensions, ModesFixTheLineCountAndKeepTheRegionAspect) {
    struct Case {
        int mode;
        FrameSize expected;
    };
    const FrameSize current{1000, 500};
    // The region is 2:1. Mode 1 ignores that and stays at 320 x 240, while modes 2 and 3 fix 240
    // and 480 lines and take the width from the region, 240 * 2 = 480 and 480 * 2 = 960. Values
    // outside 1 to 3 return the current size unchanged.
    const Case cases[] = {{1, {320, 240}}, {2, {480, 240}}, {3, {960, 480}}, {0, current}, {4, current}};
    for (const Case& c : cases) {
        EXPECT_EQ(Frelk::LowResDimensions(c.mode, current, 1000.0f, 500.0f), c.expected) << c.mode;
    }
}

TEST(ApplyResolutionChanges, VerticalToggleFitAndClamps) {
    struct Case {
        const char* name;
        AdvancedResolution settings;
        FrameSize current;
        float availX;
        float availY;
        FrameSize expected;
    };
    // Sizes are truncated, not rounded: 480 * 16 / 9 = 853.3 gives 853, 500 * 16 / 9 = 888.9 gives
    // 888, and 500 * 9 / 16 = 281.25 gives 281. The width is derived from the requested line count
    // before that count is clamped: 100 lines at 16:9 give 177, raised to 320, where the clamped
    // 240 lines would have given 426. Likewise 9000 lines at 1:1 end at 8096 wide, not 4320. With
    // neither a valid aspect nor a region to take one from, the width stays at 1000 and only the
    // height follows the toggle.
    const Case cases[] = {
        {"toggle 16:9 at 480 lines", {16.0f, 9.0f, 480, true}, {1000, 500}, 1000.0f, 500.0f, {853, 480}},
        {"toggle with aspect 0:9 keeps the region's",
         {0.0f, 9.0f, 480, true},
         {1000, 500},
         1000.0f,
         500.0f,
         {960, 480}},
        {"wide region: width from height", {16.0f, 9.0f, 480, false}, {1000, 500}, 1000.0f, 500.0f, {888, 500}},
        {"tall region: height from width", {16.0f, 9.0f, 480, false}, {500, 1000}, 500.0f, 1000.0f, {500, 281}},
        {"invalid aspect keeps the size", {16.0f, -1.0f, 480, false}, {1000, 500}, 1000.0f, 500.0f, {1000, 500}},
        {"width above the limit", {1000.0f, 1.0f, 10, true}, {1000, 500}, 1000.0f, 500.0f, {8096, 240}},
        {"height below the limit", {16.0f, 9.0f, 100, true}, {1000, 500}, 1000.0f, 500.0f, {320, 240}},
        {"tall lines clamp to 4320", {1.0f, 1.0f, 9000, true}, {1000, 500}, 1000.0f, 500.0f, {8096, 4320}},
        {"empty region with invalid aspect", {0.0f, 0.0f, 480, true}, {1000, 500}, 0.0f, 0.0f, {1000, 480}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Frelk::ApplyResolutionChanges(c.settings, c.current, c.availX, c.availY), c.expected) << c.name;
    }
}

TEST(GetIntegerScaleFactor, AutomaticManualAndAtLeastOne) {
    struct Case {
        const char* name;
        IntegerScale settings;
        FrameSize dimensions;
        std::uint32_t viewportWidth;
        std::uint32_t viewportHeight;
        std::int16_t expected;
    };
    // The fit is the smaller whole quotient of the two axes: 1000 / 400 = 2 against 1080 / 240 = 4
    // gives 2. The settings read as automatic, manual factor, cap to the fit, and extra steps; the
    // extra is added even with the cap set, 4 + 2 = 6. A result of 0 or below becomes 1, which
    // covers a viewport smaller than the image, zero dimensions and a negative manual factor.
    const Case cases[] = {
        {"fit by height", {true, 1, true, 0}, {400, 240}, 1920, 1080, 4},
        {"fit by width", {true, 1, true, 0}, {400, 240}, 1000, 1080, 2},
        {"automatic plus exceed", {true, 1, true, 2}, {400, 240}, 1920, 1080, 6},
        {"manual capped to the fit", {false, 9, true, 0}, {400, 240}, 1920, 1080, 4},
        {"manual beyond bounds allowed", {false, 9, false, 0}, {400, 240}, 1920, 1080, 9},
        {"fit factor 0 still draws at 1", {false, 3, true, 0}, {400, 240}, 200, 100, 1},
        {"automatic with fit 0", {true, 1, true, 0}, {400, 240}, 200, 100, 1},
        {"zero dimensions divide to 0", {true, 1, true, 0}, {0, 0}, 1920, 1080, 1},
        {"negative manual factor", {false, -5, false, 0}, {400, 240}, 1920, 1080, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Frelk::GetIntegerScaleFactor(c.settings, c.dimensions, c.viewportWidth, c.viewportHeight), c.expected)
            << c.name;
    }
}

TEST(PlaceGameImage, FitsCentreAndBoxTheImage) {
    struct Case {
        const char* name;
        GameImageFit fit;
        FrameSize dimensions;
        std::int16_t factor;
        GameImageRect expected;
    };
    // A 1000 x 500 region throughout.
    const Case cases[] = {
        {"fill", GameImageFit::Fill, {400, 240}, 1, {0.0f, 0.0f, 1000.0f, 500.0f}},
        {"low-res 4:3 centred", GameImageFit::LowRes320, {320, 240}, 1, {166.0f, 0.0f, 666.6667f, 500.0f}},
        {"pixel perfect x2 centred", GameImageFit::PixelPerfect, {400, 240}, 2, {100.0f, 10.0f, 800.0f, 480.0f}},
        {"pillarbox keeps 5:3", GameImageFit::KeepAspect, {400, 240}, 1, {83.0f, 0.0f, 833.3333f, 500.0f}},
        {"letterbox keeps 4:1", GameImageFit::KeepAspect, {800, 200}, 1, {0.0f, 125.0f, 1000.0f, 250.0f}},
    };
    for (const Case& c : cases) {
        const GameImageRect rect = Frelk::PlaceGameImage(c.fit, c.dimensions, c.factor, 1000.0f, 500.0f);
        EXPECT_FLOAT_EQ(rect.x, c.expected.x) << c.name;
        EXPECT_FLOAT_EQ(rect.y, c.expected.y) << c.name;
        EXPECT_NEAR(rect.width, c.expected.width, 1e-3) << c.name;
        EXPECT_NEAR(rect.height, c.expected.height, 1e-3) << c.name;
    }
}

}  // namespace
