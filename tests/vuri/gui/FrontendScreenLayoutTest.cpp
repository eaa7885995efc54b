/*
 * Checks where the two game screens are placed in a window, in a pane divided by a separator and
 * on a dual-screen device, and how a point is mapped back onto the touch screen. The expected
 * rectangles follow from a 5:3 top screen and a 4:3 touch screen, each fitted and centred in its
 * space. Sizes that make no sense must give all-zero rectangles. The later tests set the state of
 * a DuoGameDisplay by hand; they hold its mutex around LayoutLocked, but call Requested and Touch
 * without it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>

#include "vuri/window/gui/FrontendScreenProbe.h"

namespace {

using SolvaneFrontend::GamePresentation;
using SolvaneFrontend::GameScreenLayout;
using SolvaneFrontend::ScreenArrangement;
using SolvaneFrontend::ScreenRect;

// The tolerance is needed because sizes such as 218.5 * 5 / 3 have no exact float value. The trace
// names the rectangle, since the failing line is the same for every caller.
void ExpectRect(const ScreenRect& actual, const ScreenRect& expected, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
    EXPECT_NEAR(actual.width, expected.width, 1e-3f);
    EXPECT_NEAR(actual.height, expected.height, 1e-3f);
}

// All-zero rectangles stand for "no layout". The comparison is exact, and a NaN in any field makes
// it false, so a NaN that slipped through the layout would be noticed.
bool AllZero(const GameScreenLayout& layout) {
    const ScreenRect& t = layout.gameScreen;
    const ScreenRect& b = layout.bottomScreen;
    return t.x == 0 && t.y == 0 && t.width == 0 && t.height == 0 && b.x == 0 && b.y == 0 && b.width == 0 &&
           b.height == 0;
}

TEST(FrontendScreenLayoutTest, WindowArrangements) {
    struct Case {
        const char* name;
        float width, height;
        ScreenArrangement arrangement;
        float gap;
        ScreenRect top, touch;
    };
    // In the two-screen rows s is the height both screens share. Stacked: s = (615 - 15) / 2 =
    // 300, so the top screen is 500 wide and starts at (600 - 500) / 2 = 50, and the touch screen
    // is 400 wide, starts at 100 and lies at y = 300 + 15. Side by side the widths add up to 3 *
    // s, so with a gap s = (930 - 30) / 3 = 300. Single fits the top screen alone: 720 * 5 / 3 =
    // 1200 wide, 40 from the left.
    const Case cases[] = {
        {"single", 1280, 720, ScreenArrangement::Single, 0, {40, 0, 1200, 720}, {}},
        {"stacked", 600, 615, ScreenArrangement::Stacked, 15, {50, 0, 500, 300}, {100, 315, 400, 300}},
        // The gap is cut to the window's height: s = 0, both screens collapse onto the middle.
        {"stacked gap beyond the window", 600, 100, ScreenArrangement::Stacked, 500, {300, 0, 0, 0}, {300, 100, 0, 0}},
        // s = (900 - 0) / 3 = 300: 500 + 400 side by side in a 900x400 window.
        {"side by side", 900, 400, ScreenArrangement::SideBySide, 0, {0, 50, 500, 300}, {500, 50, 400, 300}},
        {"side by side gap", 930, 300, ScreenArrangement::SideBySide, 30, {0, 0, 500, 300}, {530, 0, 400, 300}},
        {"unknown arrangement lays out side by side",
         900,
         400,
         static_cast<ScreenArrangement>(7),
         0,
         {0, 50, 500, 300},
         {500, 50, 400, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GameScreenLayout layout = SolvaneFrontend::LayoutGameScreens(c.width, c.height, c.arrangement,
                                                                           SolvaneFrontend::kTopScreenAspect, c.gap);
        ExpectRect(layout.gameScreen, c.top, "top");
        ExpectRect(layout.bottomScreen, c.touch, "touch");
    }
}

TEST(FrontendScreenLayoutTest, BadSizesGiveNoLayout) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float width, height, aspect, gap;
    };
    // NaN needs its own rows because every ordered comparison with it is false, so a test such as
    // width <= 0 does not catch it.
    const Case cases[] = {{1280, 0, 5.0f / 3, 0},   {1280, 720, -1, 0},        {nan, 720, 5.0f / 3, 0},
                          {1280, inf, 5.0f / 3, 0}, {1280, 720, 5.0f / 3, -1}, {1280, 720, 5.0f / 3, nan}};
    for (const Case& c : cases) {
        // A bad gap is refused for Single as well, although that arrangement has no second screen
        // to keep apart.
        for (ScreenArrangement arrangement :
             {ScreenArrangement::Single, ScreenArrangement::Stacked, ScreenArrangement::SideBySide}) {
            EXPECT_TRUE(AllZero(SolvaneFrontend::LayoutGameScreens(c.width, c.height, arrangement, c.aspect, c.gap)))
                << c.width << "x" << c.height << " aspect " << c.aspect << " gap " << c.gap;
        }
    }
    ExpectRect(SolvaneFrontend::FitScreen({0, 0, 0, 10}, 1.0f), {}, "empty rectangle");
    ExpectRect(SolvaneFrontend::FitScreen({0, 0, 10, 10}, nan), {}, "NaN aspect");
}

TEST(FrontendScreenLayoutTest, DividedPanes) {
    const ScreenRect pane{0, 0, 669, 680};
    // A horizontal separator across the pane: top screen above it, touch screen below.
    GameScreenLayout across =
        SolvaneFrontend::LayoutDividedGameScreens(pane, {0, 218.5f, 669, 40}, GamePresentation::Dual);
    // The space above the separator is 669 by 218.5. Its height is the limit, so the screen is
    // 218.5 * 5 / 3, about 364.2, wide and centred.
    ExpectRect(across.gameScreen, {(669 - 218.5f * 5 / 3) / 2, 0, 218.5f * 5 / 3, 218.5f}, "across top");
    // The separator ends at 218.5 + 40 = 258.5, which leaves 421.5 of the height. At 4:3 that is
    // 562 wide, starting at (669 - 562) / 2 = 53.5.
    ExpectRect(across.bottomScreen, {53.5f, 258.5f, 562, 421.5f}, "across touch");
    // A vertical separator down the pane: top screen left of it.
    GameScreenLayout down =
        SolvaneFrontend::LayoutDividedGameScreens({0, 0, 1000, 300}, {500, 0, 20, 300}, GamePresentation::Dual);
    // The left part is 500 by 300, exactly 5:3, so the top screen fills it. The right part starts
    // at 520 and is 480 wide, so the 400 wide touch screen has 40 free on either side.
    ExpectRect(down.gameScreen, {0, 0, 500, 300}, "down top");
    ExpectRect(down.bottomScreen, {520 + (480 - 400) / 2.0f, 0, 400, 300}, "down touch");
    // Single takes the pane as it is, without fitting it.
    ExpectRect(SolvaneFrontend::LayoutDividedGameScreens(pane, {}, GamePresentation::Single).gameScreen, pane,
               "single");
    // A square in the middle touches neither side; an unknown presentation and an invalid pane give nothing.
    EXPECT_TRUE(AllZero(SolvaneFrontend::LayoutDividedGameScreens(pane, {300, 300, 50, 50}, GamePresentation::Dual)));
    EXPECT_TRUE(AllZero(
        SolvaneFrontend::LayoutDividedGameScreens(pane, {0, 218.5f, 669, 40}, static_cast<GamePresentation>(2))));
    EXPECT_TRUE(AllZero(SolvaneFrontend::LayoutDividedGameScreens({0, 0, -1, 10}, {}, GamePresentation::Single)));
}

TEST(FrontendScreenLayoutTest, TouchScreenEdgesAreExclusive) {
    const ScreenRect touch{100, 315, 400, 300};
    struct Case {
        float x, y;
        bool found;
        int tx, ty;
    };
    // The 400 by 300 rectangle maps onto 320 by 240 touch pixels, a factor of 0.8: x = 300 gives
    // (300 - 100) * 0.8 = 160. Fractions are cut off, so 499.99 gives 319. The right and bottom
    // edges are outside because they would give 320 and 240, one past the last pixel.
    const Case cases[] = {
        {100, 315, true, 0, 0},
        {499.99f, 614.99f, true, 319, 239},
        {500, 400, false, 0, 0},
        {200, 615, false, 0, 0},
        {99.9f, 400, false, 0, 0},
        {300, 465, true, 160, 120},
        {std::numeric_limits<float>::quiet_NaN(), 400, false, 0, 0},
    };
    for (const Case& c : cases) {
        const SolvaneFrontend::ScreenProbeTouchPoint point = SolvaneFrontend::MapToTouchScreen(touch, c.x, c.y);
        EXPECT_EQ(point.found, c.found) << c.x << "," << c.y;
        if (c.found) {
            EXPECT_EQ(point.x, c.tx) << c.x;
            EXPECT_EQ(point.y, c.ty) << c.y;
        }
    }
    // An empty rectangle holds no point, not even its own corner.
    EXPECT_FALSE(SolvaneFrontend::MapToTouchScreen({}, 0, 0).found);
}

// Holds a display whose state the tests set directly, so no real device is needed.
class DuoDisplayFixture : public ::testing::Test {
protected:
    // Puts the display into the state where a dual layout is possible, with a pane that fills the
    // whole device. It also resets mode and dualBlocked, so a test can call it again after
    // changing them.
    void SimulateDuo(const ScreenRect& separator) {
        display.spanned = true;
        display.dualBlocked = false;
        display.mode = 1;
        display.bounds = {0, 0, 669, 680};
        display.pane = {0, 0, 669, 680};
        display.separator = separator;
    }
    SolvaneFrontend::DuoGameDisplay display;
};

TEST_F(DuoDisplayFixture, DualLayoutFollowsTheSeparatorAndWindowScale) {
    SimulateDuo({0, 218.5f, 669, 40});
    // LayoutLocked is called with the mutex already held, so the lock covers all the calls below.
    std::lock_guard lock(display.mutex);
    const GameScreenLayout dual = display.LayoutLocked(669, 680, true);
    ExpectRect(dual.gameScreen, {(669 - 218.5f * 5 / 3) / 2, 0, 218.5f * 5 / 3, 218.5f}, "dual top");
    ExpectRect(dual.bottomScreen, {53.5f, 258.5f, 562, 421.5f}, "dual touch");
    // With dual switched off the top screen takes the whole pane, unfitted, and the touch screen
    // is empty.
    const GameScreenLayout single = display.LayoutLocked(669, 680, false);
    ExpectRect(single.gameScreen, {0, 0, 669, 680}, "single top");
    ExpectRect(single.bottomScreen, {}, "single touch");
    // The device maps into a window of twice its size.
    ExpectRect(display.LayoutLocked(1338, 1360, true).bottomScreen, {107, 517, 1124, 843}, "scaled touch");
    // A window without width gives no layout, not even the single one.
    EXPECT_TRUE(AllZero(display.LayoutLocked(0, 680, true)));
}

TEST_F(DuoDisplayFixture, RequestedOnlyInModeOneWithAPossibleDualLayout) {
    SimulateDuo({0, 218.5f, 669, 40});
    EXPECT_TRUE(display.Requested(true));
    EXPECT_FALSE(display.Requested(false));
    display.mode = 2;
    EXPECT_FALSE(display.Requested(true));
    display.mode = 1;
    display.dualBlocked = true;
    EXPECT_FALSE(display.Requested(true));
    // This clears dualBlocked again, so the refusal below comes from the separator alone: a square
    // in the middle does not divide the pane.
    SimulateDuo({300, 300, 50, 50});
    EXPECT_FALSE(display.Requested(true));
    std::lock_guard lock(display.mutex);
    // Even when dual is asked for, a separator that cannot divide the pane gives the single layout
    // rather than none.
    ExpectRect(display.LayoutLocked(669, 680, true).gameScreen, {0, 0, 669, 680}, "falls back to single");
}

TEST_F(DuoDisplayFixture, TouchNeedsDualAndSkipsBlockedRegions) {
    SimulateDuo({0, 218.5f, 669, 40});
    // The point is the centre of the touch screen: 53.5 + 562 / 2 = 334.5 and 258.5 + 421.5 / 2 =
    // 469.25. It is refused here only because dual is off; the next call finds it at (160, 120).
    EXPECT_FALSE(display.Touch(669, 680, false, 334.5f, 469.25f).found);
    const SolvaneFrontend::ScreenProbeTouchPoint centre = display.Touch(669, 680, true, 334.5f, 469.25f);
    ASSERT_TRUE(centre.found);
    EXPECT_EQ(centre.x, 160);
    EXPECT_EQ(centre.y, 120);
    EXPECT_FALSE(display.Touch(669, 680, true, 334.5f, 100).found) << "the top screen is no touch screen";
    // Left/top edge of a blocked region included, right/bottom excluded; empty regions are skipped.
    display.blockedTouchRegions = {{300, 400, 50, 50}, {0, 0, 0, 0}, {0, 258.5f, -5, 400}};
    // The first region covers x from 300 up to 350 and y from 400 up to 450, so 349.9 is still
    // blocked and 350 is free.
    EXPECT_FALSE(display.Touch(669, 680, true, 300, 400).found);
    EXPECT_FALSE(display.Touch(669, 680, true, 349.9f, 449.9f).found);
    EXPECT_TRUE(display.Touch(669, 680, true, 350, 420).found);
    EXPECT_TRUE(display.Touch(669, 680, true, 60, 300).found);
    // The same point was found one line earlier, so the refusal comes from the display no longer
    // being spanned.
    display.spanned = false;
    EXPECT_FALSE(display.Touch(669, 680, true, 60, 300).found);
}

}  // namespace
