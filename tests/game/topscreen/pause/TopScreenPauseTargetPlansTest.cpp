// Where the pause pages and the pause icon land on the wide top screen: the composition target plans with
// their viewports, the widening for the wide pages, and the icon placed by the HUD's options.
#include "game/topscreen/pause/TopScreenPauseTargetPlans.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

using namespace WexorNativeGame;

// The parameters follow the plan's field order, so height comes before width. The two leading ones
// mark a plan that is both present and routed.
TopScreenPauseTargetPlan Routed(std::uint32_t offset, std::uint32_t command, std::uint32_t x, std::uint32_t height,
                                std::uint32_t width) {
    return {1, 1, offset, command, 0, x, height, width};
}

// A present command that is not routed: the second flag is 0, the command word is kept, and offset
// and viewport stay 0.
TopScreenPauseTargetPlan Passed(std::uint32_t command) {
    return {1, 0, 0, command, 0, 0, 0, 0};
}

// Command 1024 routes to offset 60 and 1025 to offset 56; other commands pass through. For 1025 a
// third command word of 1 halves the height from 480 to 240. The redraw variant gives 1024 the
// viewport that 1025 has, x 40 and height 480, and accepts only a first word of 1, where the
// target variant also takes 2.
TEST(TopScreenPauseTargetPlansTest, EachVariantRoutesTheScreenTargetsWithItsViewports) {
    enum class Variant { Target, Redraw };
    struct Row {
        const char* name;
        Variant variant;
        TopScreenPauseTargetCommand command;
        bool enabled;
        TopScreenPauseTargetPlan plan;
    };
    const Row rows[] = {
        {"main", Variant::Target, {1, 1024, 0}, true, Routed(60, 1024, 0, 240, 320)},
        {"second", Variant::Target, {1, 1025, 0}, true, Routed(56, 1025, 40, 480, 320)},
        {"second_single", Variant::Target, {1, 1025, 1}, true, Routed(56, 1025, 40, 240, 320)},
        {"other", Variant::Target, {1, 1026, 0}, true, Passed(1026)},
        {"disabled", Variant::Target, {1, 1024, 0}, false, {}},
        {"absent", Variant::Target, {0, 1024, 0}, true, {}},
        {"present_2", Variant::Target, {2, 1024, 0}, true, Routed(60, 1024, 0, 240, 320)},
        {"redraw_main", Variant::Redraw, {1, 1024, 0}, false, Routed(60, 1024, 40, 480, 320)},
        {"redraw_second_single", Variant::Redraw, {1, 1025, 1}, false, Routed(56, 1025, 40, 240, 320)},
        {"redraw_other", Variant::Redraw, {1, 0, 0}, false, Passed(0)},
        {"redraw_present_2", Variant::Redraw, {2, 1024, 0}, false, {}},
        {"redraw_absent", Variant::Redraw, {0, 1024, 0}, false, {}},
    };
    for (const Row& row : rows) {
        // The redraw resolver has no enabled parameter, so the false in the redraw rows has no
        // effect on their result.
        const TopScreenPauseTargetPlan plan = row.variant == Variant::Target
                                                  ? ResolveTopScreenPauseTargetCommand(row.command, row.enabled)
                                                  : ResolveTopScreenPausePageRedrawTargetCommand(row.command);
        EXPECT_EQ(plan, row.plan) << row.name;
    }
}

// The flags after the command are the enabled route, the redraw route and page owner d. Redraw is
// used only while owner d is off; otherwise the first variant decides, and that one gives an empty
// plan when its route is not enabled.
TEST(TopScreenPauseTargetPlansTest, TheCompositionVariantAndTheWidening) {
    const TopScreenPauseTargetCommand main{1, 1024, 0};
    EXPECT_EQ(ResolveTopScreenPauseCompositionTargetCommand(main, false, true, false), Routed(60, 1024, 40, 480, 320))
        << "the redraw route needs no enabled route";
    EXPECT_EQ(ResolveTopScreenPauseCompositionTargetCommand(main, true, true, true), Routed(60, 1024, 0, 240, 320))
        << "page owner d keeps the first variant";
    EXPECT_EQ(ResolveTopScreenPauseCompositionTargetCommand(main, false, true, true), TopScreenPauseTargetPlan{});
    EXPECT_EQ(ResolveTopScreenPauseCompositionTargetCommand(main, true, false, false), Routed(60, 1024, 0, 240, 320));

    struct Row {
        const char* name;
        TopScreenPauseTargetPlan plan;
        bool widen;
        TopScreenPauseTargetPlan widened;
    };
    // Widening takes in the 40 pixel border on both sides: 40 + 320 + 40 = 400, so x becomes 0 and
    // width 400. Plans of height 240 and plans that are not routed stay as they are, even when
    // widening is asked for.
    const Row rows[] = {
        {"page", Routed(60, 1024, 40, 480, 320), true, Routed(60, 1024, 0, 480, 400)},
        {"second", Routed(56, 1025, 40, 480, 320), true, Routed(56, 1025, 0, 480, 400)},
        {"not_asked", Routed(60, 1024, 40, 480, 320), false, Routed(60, 1024, 40, 480, 320)},
        {"single_height", Routed(56, 1025, 40, 240, 320), true, Routed(56, 1025, 40, 240, 320)},
        {"main_screen", Routed(60, 1024, 0, 240, 320), true, Routed(60, 1024, 0, 240, 320)},
        {"not_routed", {1, 0, 60, 1024, 0, 40, 480, 320}, true, {1, 0, 60, 1024, 0, 40, 480, 320}},
    };
    for (const Row& row : rows) {
        TopScreenPauseTargetPlan plan = row.plan;
        WidenTopScreenPauseTargetForPage(plan, row.widen);
        EXPECT_EQ(plan, row.widened) << row.name;
    }
}

TEST(TopScreenPauseIconBuildTest, OnlyTheIconAtY197IsPlacedByTheHudOptions) {
    struct Row {
        const char* name;
        float scale;
        TopScreenHudLayout layout;
        std::int8_t marginX, marginY;
        TopScreenPauseIconBuild placed;
    };
    // The icon is placed by its centre, and half of the scaled size 28 is taken off before
    // rounding. The native row gives -152 + 400 - 14 = 234 and 24 - 14 = 10. A positive x margin
    // moves the icon left, a positive y margin moves it down.
    const Row rows[] = {
        {"native", 1.0f, TopScreenHudLayout::Normal, 0, 0, {234, 10, 28, 28}},
        // 0.7 x -152 + 400 - 4 - 9.8 = 279.8; 16.8 + 1 - 9.8 = 8; 19.6
        {"defaults", 0.7f, TopScreenHudLayout::Normal, 4, 1, {280, 8, 20, 20}},
        // 1.2 x -42 + 400 + 3 - 16.8 = 335.8; 81.6 + 16 - 16.8 = 80.8; 33.6
        {"restoration", 1.2f, TopScreenHudLayout::Restoration, -3, 16, {336, 81, 34, 34}},
        // 28 x 0.125 = 3.5 rounds away from zero
        {"half", 0.125f, TopScreenHudLayout::Normal, 0, 0, {379, 1, 4, 4}},
    };
    for (const Row& row : rows) {
        TopScreenUiConfig config;
        config.hud_scale = row.scale;
        config.hud_layout = row.layout;
        config.hud_margin_x = row.marginX;
        config.hud_margin_y = row.marginY;
        // Only y 197 selects the icon. The x of 50 and the size of 42 are replaced, so they appear
        // in none of the expected results.
        TopScreenPauseIconBuild build{50, 197, 42, 42};
        EXPECT_TRUE(ResolveTopScreenPauseIconBuild(&build, config)) << row.name;
        EXPECT_EQ(build, row.placed) << row.name << " " << build.x << " " << build.y << " " << build.width;
    }

    TopScreenUiConfig config;
    // One pixel beside 197 is enough to be refused, and a refused build keeps its four words. A
    // null build is refused too.
    TopScreenPauseIconBuild other{50, 198, 42, 42};
    EXPECT_FALSE(ResolveTopScreenPauseIconBuild(&other, config));
    EXPECT_EQ(other, (TopScreenPauseIconBuild{50, 198, 42, 42}));
    EXPECT_FALSE(ResolveTopScreenPauseIconBuild(nullptr, config));

    // A scale no file can hold still gives defined words: NaN is 0 and infinity saturates.
    config.hud_scale = std::numeric_limits<float>::quiet_NaN();
    // The y word shows that the build was written: it goes from 197 to 0, while the other three
    // were 0 before.
    TopScreenPauseIconBuild nan{0, 197, 0, 0};
    EXPECT_TRUE(ResolveTopScreenPauseIconBuild(&nan, config));
    EXPECT_EQ(nan, (TopScreenPauseIconBuild{0, 0, 0, 0}));
    config.hud_scale = std::numeric_limits<float>::infinity();
    TopScreenPauseIconBuild huge{0, 197, 0, 0};
    EXPECT_TRUE(ResolveTopScreenPauseIconBuild(&huge, config));
    EXPECT_EQ(huge.width, 0x7FFFFFFFu);
    // The scaled x offset is negative in both layouts, so infinity drives x to the lowest signed
    // 32-bit value while the width goes to the highest.
    EXPECT_EQ(huge.x, 0x80000000u);
}

}  // namespace
