// The shortcut rows: the four row kinds with their texels, the large cursor row, the rows left out, the
// brightness of usable, unusable and dimmed rows, a swap driven through the column's own state machine,
// and the picked row's flash.
#include "game/topscreen/items/TopScreenItemsShortcutPresentation.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace WexorNativeGame;
using wexor::ui::UiPrimitive;
using wexor::ui::UiTextureIdentity;

const UiTextureIdentity kSheet{0, 0, "wexor/pause/10"};
const UiTextureIdentity kAtlas{0, 0, "wexor/topscreen/3.0/ui_atlas"};

// An adult, since isChild keeps its default. Items are numbered along rows of 12 tiles of 42
// texels: 7 is column 7 of row 0, and 69 = 5 × 12 + 9 is column 9 of row 5.
TopScreenItemsShortcutDrawState AdultWithEverything() {
    TopScreenItemsShortcutDrawState draw;
    draw.valid = true;
    draw.bothBootsOwned = true;
    draw.instrumentItem = 7;
    draw.bootsItem = 69;
    return draw;
}

// The returned count has to match the list, which starts empty.
std::vector<UiPrimitive> Draw(const TopScreenItemsShortcutState& state, const TopScreenItemsShortcutDrawState& draw) {
    std::vector<UiPrimitive> list;
    const std::size_t count = AppendTopScreenItemsShortcutPresentation(state, draw, kSheet, kAtlas, list);
    EXPECT_EQ(count, list.size());
    return list;
}

// Finds a primitive by source_quad: the row's position 0-3, plus 4 for the boots badge and plus 8
// for the flash. The pointer lasts as long as the list, so a temporary list may be used within one
// expression only.
const UiPrimitive* Quad(const std::vector<UiPrimitive>& list, std::uint32_t quad) {
    for (const UiPrimitive& p : list) {
        if (p.source_quad == quad) return &p;
    }
    return nullptr;
}

void ExpectRow(const UiPrimitive* p, float x, float y, float size, const char* what) {
    // Leaves this helper alone when the row is missing; the calling test goes on.
    ASSERT_NE(p, nullptr) << what;
    EXPECT_FLOAT_EQ(p->destination.x, x) << what;
    EXPECT_FLOAT_EQ(p->destination.y, y) << what;
    EXPECT_FLOAT_EQ(p->destination.width, size) << what;
}

TEST(TopScreenItemsShortcutPresentation, FourRowsWithTheCursorRowLarge) {
    TopScreenItemsShortcutState state;
    state.cursor = 1;
    // Positions are 48 apart from y 7. A small row is 42 wide at x 47; the cursor row is 52 wide
    // and moved 5 left and 5 up, so both share a centre.
    const std::vector<UiPrimitive> list = Draw(state, AdultWithEverything());
    ASSERT_EQ(list.size(), 5u) << "four rows and the boots badge";
    for (const UiPrimitive& p : list) {
        EXPECT_EQ(p.subsystem, wexor::ui::UiSubsystem::Items);
        EXPECT_EQ(p.role, 15);
        EXPECT_EQ(p.owner_address, 0u);
        EXPECT_EQ(p.color.r, 1.0f);
    }
    // Minimap: the map icon of the item sheet.
    ExpectRow(Quad(list, 0), 47.0f, 7.0f, 42.0f, "minimap");
    EXPECT_EQ(Quad(list, 0)->texture.key, kSheet.key);
    EXPECT_FLOAT_EQ(Quad(list, 0)->uv.x, 420.5f / 512.0f);
    EXPECT_FLOAT_EQ(Quad(list, 0)->uv.width, 41.0f / 512.0f);
    EXPECT_EQ(Quad(list, 0)->layer, 14u);
    // View under the cursor: drawn large, the eye's height kept to its shape and centred, one unit right.
    const UiPrimitive* view = Quad(list, 1);
    // The eye is 47 × 30 texels, so at a width of 52 it is 33.19 high. Its row starts at y 55 − 5
    // = 50, and half the height left over, 9.40, is added.
    const float eye = 52.0f * 30.0f / 47.0f;
    ExpectRow(view, 43.0f, 50.0f + (52.0f - eye) / 2.0f, 52.0f, "view");
    EXPECT_FLOAT_EQ(view->destination.height, eye);
    EXPECT_EQ(view->texture.key, kAtlas.key);
    EXPECT_FLOAT_EQ(view->uv.x, 452.0f / 512.0f);
    EXPECT_FLOAT_EQ(view->uv.height, 30.0f / 256.0f);
    // The instrument and the current boots from the item sheet, the boots with the cycle badge.
    ExpectRow(Quad(list, 2), 47.0f, 103.0f, 42.0f, "velloru");
    EXPECT_FLOAT_EQ(Quad(list, 2)->uv.x, 7.0f * 42.0f / 512.0f);
    EXPECT_FLOAT_EQ(Quad(list, 2)->uv.y, 0.0f);
    ExpectRow(Quad(list, 3), 47.0f, 151.0f, 42.0f, "boots");
    EXPECT_FLOAT_EQ(Quad(list, 3)->uv.x, 9.0f * 42.0f / 512.0f);
    EXPECT_FLOAT_EQ(Quad(list, 3)->uv.y, 5.0f * 42.0f / 512.0f);
    // The badge belongs to position 3, hence quad 3 + 4 = 7. It covers the boots exactly, one
    // layer higher.
    ExpectRow(Quad(list, 7), 47.0f, 151.0f, 42.0f, "badge");
    EXPECT_EQ(Quad(list, 7)->layer, 15u);
    EXPECT_FLOAT_EQ(Quad(list, 7)->uv.x, 320.0f / 512.0f);

    // Right after a swap the cursor row is not enlarged; an invalid draw state draws nothing.
    state.orderChanged = true;
    ExpectRow(Quad(Draw(state, AdultWithEverything()), 1), 48.0f, 55.0f + (42.0f - 42.0f * 30.0f / 47.0f) / 2.0f, 42.0f,
              "view after a swap");
    // A default draw state has valid unset, which is enough to refuse everything.
    EXPECT_TRUE(Draw(state, TopScreenItemsShortcutDrawState{}).empty());
}

TEST(TopScreenItemsShortcutPresentation, RowsThatCannotBeUsedAreLeftOutOrDimmed) {
    TopScreenItemsShortcutState state;
    // Indexed by position and holding the row's kind, so the boots come first.
    state.order = {3, 2, 1, 0};  // boots, velloru, view, minimap
    TopScreenItemsShortcutDrawState draw = AdultWithEverything();
    // 0xFF stands for no instrument. Without both boots the boots row goes too, and the two rows
    // left keep their positions 2 and 3 instead of moving up.
    draw.instrumentItem = 0xFF;
    draw.bothBootsOwned = false;
    std::vector<UiPrimitive> list = Draw(state, draw);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(Quad(list, 0), nullptr);
    EXPECT_EQ(Quad(list, 1), nullptr);
    EXPECT_NE(Quad(list, 2), nullptr);

    // A child who owns both boots sees the boots row, too dark to use.
    draw = AdultWithEverything();
    draw.isChild = true;
    list = Draw(state, draw);
    // Dimming lowers the colour and leaves alpha at 1, so the row is darker and not see-through.
    EXPECT_EQ(Quad(list, 0)->color.r, 0.3f);
    EXPECT_EQ(Quad(list, 0)->color.a, 1.0f);
    EXPECT_EQ(Quad(list, 1)->color.r, 1.0f);
    // A sub-screen dims every row.
    draw.isChild = false;
    draw.dimmed = true;
    // The badge is in this list too and is dimmed with its row.
    for (const UiPrimitive& p : Draw(state, draw)) {
        EXPECT_EQ(p.color.g, 0.3f) << p.source_quad;
    }
}

// A column driven through its own state machine, the cursor under the game's cursor.
struct Column {
    TopScreenItemsShortcutState state;

    // One update of the page. The row fed in is the state's own cursor, so moves add up from step
    // to step.
    void Step(std::uint32_t repeat = 0, std::uint32_t pressed = 0, std::uint32_t held = 0) {
        TopScreenItemsShortcutInput input;
        input.pageOpen = true;
        input.row = state.cursor;
        input.repeatButtons = repeat;
        input.pressedButtons = pressed;
        input.heldButtons = held;
        input.enabled = {true, true, true, true};
        AdvanceTopScreenItemsShortcuts(state, input);
    }
    // The second step releases A, so that the next tap counts as a new press.
    void Tap() {
        Step(0, kTopScreenPadA, kTopScreenPadA);
        Step();
    }
};

TEST(TopScreenItemsShortcutPresentation, ASwapSlidesBothRowsLargeThenDropsThemAtTheirNewPlaces) {
    Column column;
    column.state.cursor = 0;
    // The first tap picks position 0. Up then wraps round to 3, and the second tap starts the
    // swap.
    column.Tap();
    column.Step(kTopScreenPadUp);  // to position 3
    column.Tap();
    ASSERT_EQ(column.state.swapStep, 0);
    // While they slide, both rows keep their old quad numbers and are drawn large, 5 above the y
    // values of the state machine.
    for (int step = 0; step < 6; ++step) {
        column.Step();
        const std::vector<UiPrimitive> list = Draw(column.state, AdultWithEverything());
        ExpectRow(Quad(list, 0), 42.0f, static_cast<float>(column.state.swapFromY) - 5.0f, 52.0f, "picked");
        ExpectRow(Quad(list, 3), 42.0f, static_cast<float>(column.state.swapToY) - 5.0f, 52.0f, "target");
        ASSERT_NE(Quad(list, 8), nullptr) << "the picked row flashes while it slides";
    }
    EXPECT_EQ(column.state.swapFromY, 148);
    column.Step();  // the exchange
    // The order is exchanged on this step, so from here the quad numbers stand for the new places.
    ASSERT_EQ(column.state.swapStep, 7);
    std::vector<UiPrimitive> list = Draw(column.state, AdultWithEverything());
    ExpectRow(Quad(list, 0), 47.0f, 7.0f, 42.0f, "boots, now first");
    EXPECT_FLOAT_EQ(Quad(list, 0)->uv.y, 5.0f * 42.0f / 512.0f);
    ExpectRow(Quad(list, 3), 47.0f, 151.0f, 42.0f, "minimap, now last");
    EXPECT_FLOAT_EQ(Quad(list, 3)->uv.x, 420.5f / 512.0f);
    // Badge quads follow the position: 3 + 4 before the exchange, 0 + 4 after it.
    EXPECT_NE(Quad(list, 4), nullptr) << "the badge moved with the boots";
    EXPECT_EQ(Quad(list, 8), nullptr);
    column.Step();  // the swap ends
    ExpectRow(Quad(Draw(column.state, AdultWithEverything()), 3), 47.0f, 151.0f, 42.0f,
              "the cursor row stays small until the cursor moves");
    // Down wraps from 3 to 0. Moving the cursor is what brings back the large size: 47 − 5 = 42
    // and 7 − 5 = 2.
    column.Step(kTopScreenPadDown);
    ExpectRow(Quad(Draw(column.state, AdultWithEverything()), 0), 42.0f, 2.0f, 52.0f, "the cursor row again");
}

TEST(TopScreenItemsShortcutPresentation, ThePickedRowFlashesWithAPeriodOf32Updates) {
    TopScreenItemsShortcutState state;
    state.cursor = 2;
    state.picked = 2;
    struct Case {
        std::uint32_t updates;
        float flash;
    };
    // The flash climbs from 0 to 1 in 16 updates and falls back in 16, so 31 gives (32 − 31) / 16.
    // Update 0 is the exception: it starts at full strength, while 32 gives 0.
    for (const Case c : {Case{0, 1.0f}, Case{8, 0.5f}, Case{16, 1.0f}, Case{24, 0.5f}, Case{31, 1.0f / 16.0f},
                         Case{32, 0.0f}, Case{40, 0.5f}}) {
        state.pickedUpdates = c.updates;
        const std::vector<UiPrimitive> list = Draw(state, AdultWithEverything());
        const UiPrimitive* row = Quad(list, 2);
        const UiPrimitive* flash = Quad(list, 2 | 8);
        ASSERT_NE(flash, nullptr) << c.updates;
        EXPECT_FLOAT_EQ(flash->color.a, c.flash) << c.updates;
        EXPECT_EQ(flash->color.r, 1.0f);
        EXPECT_EQ(flash->layer, 16u);
        // The flash is the row drawn a second time, with the same place, size and texels, two
        // layers above the row's 14.
        EXPECT_EQ(flash->destination.x, row->destination.x);
        EXPECT_EQ(flash->destination.width, 52.0f);
        EXPECT_EQ(flash->uv.x, row->uv.x);
        EXPECT_EQ(flash->texture.key, row->texture.key);
    }
}

}  // namespace
