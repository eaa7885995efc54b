// The hearts: fill rows, the beating last heart, parked hearts beyond the capacity, the alternate style and
// the snapshot states that hide them.
#include "game/topscreen/hud/TopScreenHealthGeometry.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "game/ui_model/content/UiHudContent.h"

namespace {

using wexor::ui::UiContentStatus;
using wexor::ui::UiContentValue;
using wexor::ui::UiHudContentSnapshot;
using wexor::ui::UiPrimitive;
using wexor::ui::UiTextureIdentity;
using wexor::ui::ValidContent;
using WexorNativeGame::AppendTopScreenHealthPresentation;
using WexorNativeGame::BuildTopScreenHealthGeometry;

// A texture identity the append accepts. Its key is compared later to show that it is passed on to
// the primitives.
UiTextureIdentity Slot2() {
    return {0, 0, "slot 2"};
}

// Marks health and capacity as valid and leaves the other fields at their defaults, which neither
// hide the hearts nor choose the alternate style.
UiHudContentSnapshot Snapshot(std::uint16_t health, std::uint16_t capacity) {
    UiHudContentSnapshot content;
    content.health = ValidContent(health);
    content.health_capacity = ValidContent(capacity);
    return content;
}

// A heart holds 16 units, so a capacity of 48 gives three hearts and a health of 40 fills two,
// with 40 - 32 = 8 left for the third. Hearts are 12 apart, starting at x 8, which puts index 2 at
// 8 + 2 * 12 = 32.
TEST(TopScreenHealthGeometry, ThreeHeartsWithFortySixteenthsFillTwoAndBeatTheThird) {
    const auto g = BuildTopScreenHealthGeometry(40, 48, false, 6);
    EXPECT_EQ(g.atlas_positions[0][1], 144.0f);
    EXPECT_EQ(g.atlas_positions[1][1], 144.0f);
    EXPECT_EQ(g.atlas_positions[2][1], 112.0f);  // 8 sixteenths left
    EXPECT_EQ(g.atlas_positions[2][0], 240.0f);
    EXPECT_EQ(g.last_heart, 2);
    EXPECT_EQ(g.beat, 3.0f);
    EXPECT_EQ(g.positions[0][0], 8.0f);
    EXPECT_EQ(g.positions[2][0], 32.0f);
    EXPECT_EQ(g.positions[2][1], 6.0f);
    // The geometry has a fixed 20 places, and those beyond the capacity are parked at (400, 400)
    // instead of being left out.
    for (std::size_t i = 3; i < 20; ++i) {
        EXPECT_EQ(g.positions[i][0], 400.0f) << i;
        EXPECT_EQ(g.positions[i][1], 400.0f) << i;
    }
}

TEST(TopScreenHealthGeometry, FillRowsBeatTableAndSecondRow) {
    struct Case {
        std::uint16_t health;
        float row;
    };
    // The third heart's fill decides its row: 0, 1..4, 5..8, 9..12, 13 and more.
    for (const Case c : {Case{32, 80}, Case{33, 96}, Case{36, 96}, Case{37, 112}, Case{41, 128}, Case{44, 128},
                         Case{45, 144}, Case{60, 144}}) {
        EXPECT_EQ(BuildTopScreenHealthGeometry(c.health, 48, false, 0).atlas_positions[2][1], c.row) << c.health;
    }
    // The last argument picks the beat size: 0.75 at 0, 3 at 6 and 2.25 at 9. Values of 14 and 255
    // give no beat at all.
    EXPECT_EQ(BuildTopScreenHealthGeometry(40, 48, false, 14).beat, 0.0f);
    EXPECT_EQ(BuildTopScreenHealthGeometry(40, 48, false, 255).beat, 0.0f);
    EXPECT_EQ(BuildTopScreenHealthGeometry(40, 48, false, 0).beat, 0.75f);
    EXPECT_EQ(BuildTopScreenHealthGeometry(40, 48, false, 9).beat, 2.25f);
    EXPECT_EQ(BuildTopScreenHealthGeometry(0, 48, false, 6).beat, 0.0f);  // nothing to beat without health

    // A started heart counts as a whole one: 305 / 16 is just over 19, so 20 hearts are placed,
    // while 304 is exactly 19 and leaves index 19 parked. Ten hearts fill a row, so index 10
    // returns to x 8 one row lower, and index 19 sits at 8 + 9 * 12 = 116.
    const auto wide = BuildTopScreenHealthGeometry(320, 305, true, 0);
    EXPECT_EQ(wide.positions[10][0], 8.0f);
    EXPECT_EQ(wide.positions[10][1], 15.75f);
    EXPECT_EQ(wide.positions[19][0], 116.0f);      // 20 hearts from a capacity of 305
    EXPECT_EQ(wide.atlas_positions[0][1], 64.0f);  // the alternate style, 80 texels up
    EXPECT_EQ(wide.last_heart, 19);
    EXPECT_EQ(BuildTopScreenHealthGeometry(320, 304, false, 0).positions[19][0], 400.0f);
}

TEST(TopScreenHealthGeometry, AppendGrowsTheLastHeartAndAppendsEveryHeart) {
    std::vector<UiPrimitive> list;
    ASSERT_EQ(AppendTopScreenHealthPresentation(Snapshot(40, 48), Slot2(), 6, list), 20u);
    ASSERT_EQ(list.size(), 20u);
    const UiPrimitive& beating = list[2];
    EXPECT_EQ(beating.role, 1);
    EXPECT_EQ(beating.layer, 10u);
    EXPECT_EQ(beating.source_quad, 6u);
    EXPECT_EQ(beating.texture.key, "slot 2");
    // The beat of 3 pushes out all four sides, so the heart grows around its centre: 32 - 3 = 29,
    // 6 - 3 = 3 and 9 + 2 * 3 = 15. The texture rectangle stays 12 by 12 texels.
    EXPECT_FLOAT_EQ(beating.destination.x, 29.0f);
    EXPECT_FLOAT_EQ(beating.destination.y, 3.0f);
    EXPECT_FLOAT_EQ(beating.destination.width, 15.0f);
    EXPECT_FLOAT_EQ(beating.destination.height, 15.0f);
    EXPECT_FLOAT_EQ(beating.uv.x, 240.0f / 512.0f);
    EXPECT_FLOAT_EQ(beating.uv.y, 112.0f / 256.0f);
    EXPECT_FLOAT_EQ(beating.uv.width, 12.0f / 512.0f);
    EXPECT_FLOAT_EQ(beating.uv.height, 12.0f / 256.0f);
    EXPECT_EQ(list[0].destination.width, 9.0f);
    EXPECT_EQ(list[19].destination.x, 400.0f);
    // A parked heart remains visible as far as its flag goes. Its position alone takes it out of
    // view.
    EXPECT_TRUE(list[19].visible);

    // The alternate style needs its flag shown and set; a negative health fills nothing.
    UiHudContentSnapshot alternate = Snapshot(0x8000, 48);
    alternate.hearts_alternate = ValidContent<std::uint8_t>(1);
    list.clear();
    AppendTopScreenHealthPresentation(alternate, Slot2(), 6, list);
    ASSERT_EQ(list.size(), 20u);
    EXPECT_FLOAT_EQ(list[0].uv.y, 0.0f);
    EXPECT_EQ(list[0].destination.width, 9.0f);
    // The flag's value is still 1, but with its status invalid it no longer counts and the normal
    // empty row at 80 comes back.
    alternate.hearts_alternate.status = UiContentStatus::Invalid;
    list.clear();
    AppendTopScreenHealthPresentation(alternate, Slot2(), 6, list);
    EXPECT_FLOAT_EQ(list[0].uv.y, 80.0f / 256.0f);
}

TEST(TopScreenHealthGeometry, StatesThatHideTheHearts) {
    struct Case {
        const char* name;
        UiContentStatus health;
        UiContentStatus capacity;
        UiContentValue<std::uint16_t> mode;
        bool drawn;
    };
    const UiContentStatus valid = UiContentStatus::Valid;
    // Modes 1, 2 and 52 hide the hearts, and mode 3 does not. The last row carries mode 1 with an
    // invalid status, which shows that the value is ignored unless it was read.
    const Case cases[] = {
        {"shown", valid, valid, {}, true},
        {"health not shown", UiContentStatus::Invalid, valid, {}, false},
        {"capacity absent", valid, UiContentStatus::Absent, {}, false},
        {"mode 1", valid, valid, ValidContent<std::uint16_t>(1), false},
        {"mode 2", valid, valid, ValidContent<std::uint16_t>(2), false},
        {"mode 52", valid, valid, ValidContent<std::uint16_t>(52), false},
        {"mode 3", valid, valid, ValidContent<std::uint16_t>(3), true},
        {"mode 1 not read", valid, valid, {1, UiContentStatus::Invalid}, true},
    };
    for (const Case& c : cases) {
        UiHudContentSnapshot content = Snapshot(40, 48);
        content.health.status = c.health;
        content.health_capacity.status = c.capacity;
        content.hud_visibility_mode = c.mode;
        std::vector<UiPrimitive> list;
        EXPECT_EQ(AppendTopScreenHealthPresentation(content, Slot2(), 0, list), c.drawn ? 20u : 0u) << c.name;
        EXPECT_EQ(list.size(), c.drawn ? 20u : 0u) << c.name;
    }
    std::vector<UiPrimitive> list;
    // Uses the same health and capacity as the row that draws, so the texture identity is what
    // makes the append add nothing.
    EXPECT_EQ(AppendTopScreenHealthPresentation(Snapshot(40, 48), UiTextureIdentity{7, 8, ""}, 0, list), 0u);
    EXPECT_TRUE(list.empty());
}

}  // namespace
