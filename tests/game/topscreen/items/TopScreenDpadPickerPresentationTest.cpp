// The D-pad picker overlay driven through the picker's own state machine: the fade and growth while it
// opens and closes, the slot icons from half fade, the centre with its flash, the fly-in of a choice, the
// legend line with and without the view model (centred, shrunk to the panel), and the clear-all ring.
#include "game/topscreen/items/TopScreenDpadPickerPresentation.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace WexorNativeGame;
using Action = TopScreenDpadAction;
using wexor::ui::UiPrimitive;
using wexor::ui::UiTextureIdentity;

// The sheet and the atlas get different keys so that the tests can tell which texture an icon was
// drawn from: the eye must carry the atlas key and the item icons the sheet key.
const UiTextureIdentity kSheet{0, 0, "wexor/pause/10"};
const UiTextureIdentity kAtlas{0, 0, "wexor/topscreen/3.0/ui_atlas"};

// Holds one picker between updates, with the draw state and ring cursor handed to each draw. Step
// moves the state machine and Draw only turns its present state into primitives, so a test can
// change the draw state and draw again without a further update.
struct Picker {
    TopScreenDpadPickerState state;
    TopScreenDpadPickerDrawState draw;
    TopScreenDpadPickerHoldCursor ring;

    // Opened on the item page for an adult, as the shortcut column opens it.
    explicit Picker(Action action) {
        // The phase is set directly, so the picker starts with no update behind it and the first
        // Step is the first of the opening.
        state.phase = kTopScreenPickerOpening;
        state.action = action;
        // The order is up, down, left, right, and it matches source quads 20 to 23 in the drawn
        // list. A press of Right therefore shows up in slots[3] and in quad 23.
        state.slots = {Action::View, Action::Velloru, Action::DrummetBoots, Action::SkiffelBoots};
        // These are icon numbers on the sheet, looked up by action: entry 2 gives the down slot
        // icon 7, entry 4 gives the right slot icon 70, and entry 7 gives the sword toggle icon
        // 59.
        draw.items[2] = 7;
        draw.items[3] = 69;
        draw.items[4] = 70;
        draw.items[7] = 59;
    }
    void Step(std::uint32_t held = 0) { AdvanceTopScreenDpadPicker(state, true, false, held); }
    // Eight updates complete the opening. A failed ASSERT in this helper returns from the helper
    // alone, so the calling test would carry on with a picker that is not yet choosing.
    void Open() {
        for (int i = 0; i < 8; ++i)
            Step();
        ASSERT_EQ(state.phase, kTopScreenPickerChoosing);
    }
    std::vector<UiPrimitive> Draw() {
        std::vector<UiPrimitive> list;
        const std::size_t count = AppendTopScreenDpadPickerPresentation(state, draw, kSheet, kAtlas, list, &ring);
        // The list starts empty, so the returned count must be the whole size; a primitive that
        // was appended but not counted fails every test that draws.
        EXPECT_EQ(count, list.size());
        return list;
    }
};

// Looks a primitive up by its source quad, the number that identifies each part of the overlay
// whatever its place in the list. Null means the part was not drawn. The pointer refers into the
// list, so it must be fetched again once the list is replaced.
const UiPrimitive* Index(const std::vector<UiPrimitive>& list, std::uint32_t index) {
    for (const UiPrimitive& p : list) {
        if (p.source_quad == index) return &p;
    }
    return nullptr;
}

float CentreX(const UiPrimitive& p) {
    return p.destination.x + p.destination.width / 2.0f;
}

float CentreY(const UiPrimitive& p) {
    return p.destination.y + p.destination.height / 2.0f;
}

TEST(TopScreenDpadPickerPresentation, OpensFrom85PercentFadingInOverEightUpdates) {
    Picker picker(Action::MinimapToggle);
    EXPECT_TRUE(picker.Draw().empty()) << "nothing before the first update";
    for (int k = 1; k <= 8; ++k) {
        picker.Step();
        const std::vector<UiPrimitive> list = picker.Draw();
        const float g = k < 8 ? static_cast<float>(k) / 8.0f : 1.0f;
        // The scale follows the fade from 0.85 to 1. At k = 4, g is 0.5 and s is 0.925, which puts
        // the panel's corner at 200 - 72.15 = 127.85 across and 120 - 79.55 = 40.45 down.
        const float s = 0.85f + 0.15f * g;
        const UiPrimitive* dim = Index(list, 0);
        ASSERT_NE(dim, nullptr) << k;
        EXPECT_FLOAT_EQ(dim->color.a, g) << k;
        EXPECT_EQ(dim->destination.width, 400.0f);
        EXPECT_EQ(dim->layer, 30u);
        EXPECT_EQ(dim->role, 13);
        EXPECT_EQ(dim->owner_address, 0x005E9348u);
        EXPECT_EQ(dim->subsystem, wexor::ui::UiSubsystem::Items);
        // The panel's corner and its stretched top edge.
        const UiPrimitive* corner = Index(list, 1);
        const UiPrimitive* edge = Index(list, 2);
        EXPECT_FLOAT_EQ(corner->destination.x, 200.0f - 78.0f * s) << k;
        EXPECT_FLOAT_EQ(corner->destination.y, 120.0f - 86.0f * s) << k;
        // The 156 is twice the half width of 78. The 24 taken off is not scaled, so the borders
        // keep their size while the stretched part grows, here to 132 at full scale. The side edge
        // works alike with 172 and 12.
        EXPECT_FLOAT_EQ(edge->destination.width, 156.0f * s - 24.0f) << k;
        EXPECT_FLOAT_EQ(edge->uv.x, 387.0f / 512.0f);
        EXPECT_FLOAT_EQ(Index(list, 9)->uv.y, 64.0f / 256.0f);
        EXPECT_FLOAT_EQ(Index(list, 5)->destination.height, 172.0f * s - 12.0f);
        EXPECT_FLOAT_EQ(Index(list, 10)->destination.width, 58.0f * s);
        // Slot icons from half fade on.
        EXPECT_EQ(Index(list, 21) != nullptr, g >= 0.5f) << k;
        // The centre's flash only once fully shown.
        EXPECT_EQ(Index(list, 31) != nullptr, g == 1.0f) << k;
    }
    EXPECT_EQ(picker.state.phase, kTopScreenPickerChoosing);
}

// A and B close the picker at once, while a direction first spends 12 updates in the confirmed
// phase. All three must then fade over the same six updates.
TEST(TopScreenDpadPickerPresentation, FadesOutOverSixUpdatesAfterAChoiceOrAOrB) {
    for (const std::uint32_t button : {kTopScreenPadA, kTopScreenPadB, kTopScreenPadRight}) {
        Picker picker(Action::MinimapToggle);
        picker.Open();
        picker.Step(button);
        if (button == kTopScreenPadRight) {
            ASSERT_EQ(picker.state.phase, kTopScreenPickerConfirmed);
            for (int i = 0; i < 12; ++i)
                picker.Step();
        }
        ASSERT_EQ(picker.state.phase, kTopScreenPickerClosing) << button;
        for (int k = 1; k <= 6; ++k) {
            picker.Step();
            const std::vector<UiPrimitive> list = picker.Draw();
            // The sixth closing update already returns to idle and draws nothing, so the last
            // visible alpha is 1/6, at k = 5.
            if (k == 6) {
                EXPECT_TRUE(list.empty()) << button;
                EXPECT_EQ(picker.state.phase, kTopScreenPickerIdle);
                continue;
            }
            ASSERT_FALSE(list.empty()) << button << " " << k;
            EXPECT_FLOAT_EQ(Index(list, 0)->color.a, 1.0f - static_cast<float>(k) / 6.0f) << button << " " << k;
        }
    }
}

TEST(TopScreenDpadPickerPresentation, SlotsAroundTheDpadAndTheActionInTheCentre) {
    Picker picker(Action::View);
    picker.Open();
    picker.Step();
    const std::vector<UiPrimitive> list = picker.Draw();
    // Up holds view: the eye, 0.5 right of its slot.
    const UiPrimitive* up = Index(list, 20);
    EXPECT_FLOAT_EQ(CentreX(*up), 200.9f + 0.5f);
    EXPECT_FLOAT_EQ(CentreY(*up), 60.0f);
    EXPECT_FLOAT_EQ(up->destination.width, 28.0f);
    // The eye keeps the 47 by 30 shape of its atlas picture: 28 wide gives about 17.87 high, where
    // the item icons are square cells.
    EXPECT_FLOAT_EQ(up->destination.height, 28.0f * 30.0f / 47.0f);
    EXPECT_EQ(up->texture.key, kAtlas.key);
    // Down the instrument, left and right the two boots, from the draw state's items.
    const UiPrimitive* down = Index(list, 21);
    EXPECT_FLOAT_EQ(CentreX(*down), 200.9f);
    EXPECT_FLOAT_EQ(CentreY(*down), 160.0f);
    EXPECT_EQ(down->texture.key, kSheet.key);
    // Sheet cells are 42 pixels wide, twelve to a row, on a texture 512 wide. Icon 7 lies in
    // column 7, at 294/512; icon 70 further down lies in column 70 % 12 = 10, at 420/512.
    EXPECT_FLOAT_EQ(down->uv.x, 7.0f * 42.0f / 512.0f);
    EXPECT_FLOAT_EQ(CentreX(*Index(list, 22)), 150.0f);
    EXPECT_FLOAT_EQ(CentreX(*Index(list, 23)), 250.0f);
    EXPECT_FLOAT_EQ(Index(list, 23)->uv.x, (70 % 12) * 42.0f / 512.0f);
    for (const std::uint32_t slot : {20u, 21u, 22u, 23u}) {
        EXPECT_EQ(Index(list, slot)->role, 15);
        EXPECT_EQ(Index(list, slot)->layer, 33u);
        // A badge uses its icon's source quad plus 100, so quad 123 would be the badge of the
        // right slot.
        EXPECT_EQ(Index(list, slot + 100), nullptr) << "none of these carries a badge";
    }
    // The view being placed sits in the centre, 1.5 right and 1 up, with its flash 0.5 right and 1 up.
    const UiPrimitive* centre = Index(list, 30);
    // The centre of the slots is (200, 110), midway between up at 60 and down at 160. It lies 10
    // above the panel's own centre at 120.
    EXPECT_FLOAT_EQ(CentreX(*centre), 201.5f);
    EXPECT_FLOAT_EQ(CentreY(*centre), 109.0f);
    EXPECT_FLOAT_EQ(centre->destination.width, 30.0f);
    const UiPrimitive* flash = Index(list, 31);
    EXPECT_FLOAT_EQ(CentreX(*flash), 200.5f);
    EXPECT_EQ(flash->role, 14);
    EXPECT_EQ(flash->layer, 35u);
    // The flash is a triangle wave of 32 updates. It rises from 0.1 at t = 0 to 0.6625 at t = 15,
    // holds that value at t = 16, since 31 - 16 is also 15, and falls back to 0.1 at t = 31. A t
    // of 9 gives 0.4375.
    const std::uint32_t t = picker.state.totalUpdates % 32;
    EXPECT_FLOAT_EQ(flash->color.a, 0.1f + 0.6f * static_cast<float>(t < 16 ? t : 31 - t) / 16.0f);
}

TEST(TopScreenDpadPickerPresentation, AChoiceFliesToItsSlotWhileTheSlotSwells) {
    Picker picker(Action::SwordToggle);
    picker.Open();
    picker.Step(kTopScreenPadRight);
    // The choice is stored on the very update of the press, before the icon flies, so the slot
    // already shows the new action during the flight.
    ASSERT_EQ(picker.state.slots[3], Action::SwordToggle);
    // Six of the 12 confirmed updates bring the flight to its midpoint.
    for (int i = 0; i < 6; ++i)
        picker.Step();
    std::vector<UiPrimitive> list = picker.Draw();
    // f = 0.5: V = 0.75.
    const UiPrimitive* fly = Index(list, 31);
    ASSERT_NE(fly, nullptr);
    EXPECT_EQ(Index(list, 30), nullptr);
    // Position and size follow V: the width goes from 30 to 28, so 30 - 2 * 0.75 = 28.5, and the
    // centre goes from 200 to 250, so 200 + 50 * 0.75 = 237.5.
    EXPECT_FLOAT_EQ(fly->destination.width, 28.5f);
    EXPECT_FLOAT_EQ(CentreX(*fly), 237.5f);
    EXPECT_FLOAT_EQ(CentreY(*fly), 110.0f);
    // The alpha matches V only at this midpoint. On arrival V is 1 while the alpha has dropped to
    // 0, as the end of this test checks.
    EXPECT_FLOAT_EQ(fly->color.a, 0.75f);
    EXPECT_EQ(fly->role, 14);
    EXPECT_EQ(fly->layer, 35u);
    EXPECT_FLOAT_EQ(fly->uv.x, (59 % 12) * 42.0f / 512.0f);
    EXPECT_EQ(Index(list, 131), nullptr) << "the flying icon carries no badge";
    const UiPrimitive* slot = Index(list, 23);
    // The slot is a quarter larger than its usual 28 at the midpoint and back at 28 on arrival.
    // Its badge takes the same width, so the two stay aligned.
    EXPECT_FLOAT_EQ(slot->destination.width, 35.0f);
    EXPECT_FLOAT_EQ(CentreX(*slot), 250.0f);
    ASSERT_NE(Index(list, 123), nullptr) << "the slot's sword toggle has its badge";
    EXPECT_FLOAT_EQ(Index(list, 123)->destination.width, 35.0f);
    EXPECT_EQ(Index(list, 123)->layer, 34u);

    // Closing after the choice the icon has arrived and is gone.
    for (int i = 0; i < 6; ++i)
        picker.Step();
    ASSERT_EQ(picker.state.phase, kTopScreenPickerClosing);
    list = picker.Draw();
    fly = Index(list, 31);
    ASSERT_NE(fly, nullptr);
    // No closing update has run yet, so the icon is still in the list at its target, with nothing
    // of it visible.
    EXPECT_FLOAT_EQ(CentreX(*fly), 250.0f);
    EXPECT_EQ(fly->color.a, 0.0f);
    EXPECT_FLOAT_EQ(Index(list, 23)->destination.width, 28.0f);
}

struct Line {
    float start = 0.0f;
    float end = 0.0f;
    float letterHeightOfB = 0.0f;
    std::size_t buttons = 0;
};

// The legend's extent: from its first glyph's slot to the advance of its last letter.
Line Legend(const std::vector<UiPrimitive>& list) {
    Line line;
    const UiPrimitive* first = Index(list, 40);
    line.start = first->destination.x - 1.0f;
    // Quads 40 to 42 are the button glyphs; the third is present only with the view model.
    for (std::uint32_t i = 40; i < 43; ++i)
        line.buttons += Index(list, i) != nullptr ? 1 : 0;
    const UiPrimitive* back = Index(list, 50);  // the B of "Back"
    line.letterHeightOfB = back->destination.height;
    // The B is 25 font units high, so its drawn height yields the text scale without asking the
    // code under test for it. At full size that is about 0.317.
    const float e = back->destination.height / 25.0f;
    const UiPrimitive* last = nullptr;
    // Letters are numbered without gaps from 50, so the first missing number marks the end of the
    // text.
    for (std::uint32_t i = 50; Index(list, i) != nullptr; ++i)
        last = Index(list, i);
    // The last letter is the "l" of "Model" (x offset −2, advance 9) or ")" of "(Hold)" (−3, 11).
    const bool model = line.buttons == 3;
    // The drawn x already contains the letter's negative offset. Adding the offset back and then
    // the advance gives the true end: 11 units after the drawn "l", 14 after the drawn ")".
    line.end = last->destination.x + e * (model ? 2.0f + 9.0f : 3.0f + 11.0f);
    return line;
}

TEST(TopScreenDpadPickerPresentation, TheLegendIsCentredAndShrunkToThePanelNeverWrapped) {
    Picker picker(Action::Velloru);
    picker.Open();
    picker.Step();
    std::vector<UiPrimitive> list = picker.Draw();
    Line line = Legend(list);
    EXPECT_EQ(line.buttons, 2u) << "without a view model: Back and Clear All";
    EXPECT_NEAR((line.start + line.end) / 2.0f, 200.0f, 1e-3f);
    EXPECT_FLOAT_EQ(line.letterHeightOfB, 25.0f * 0.422836f * 0.75f) << "fits at full scale";
    const float y0 = 120.0f + 86.0f - 22.0f;
    EXPECT_FLOAT_EQ(CentreY(*Index(list, 40)), y0 + 8.0f);
    EXPECT_FLOAT_EQ(Index(list, 41)->uv.x, 116.0f / 512.0f) << "the X glyph";
    EXPECT_EQ(Index(list, 40)->role, 19);
    EXPECT_EQ(Index(list, 40)->layer, 36u);

    // Only the draw state changes here and no update runs, so the third button and the smaller
    // text come from this entry alone.
    picker.draw.items[TopScreenDpadPickerDrawState::kViewModelAvailable] = 1;
    list = picker.Draw();
    line = Legend(list);
    EXPECT_EQ(line.buttons, 3u);
    EXPECT_FLOAT_EQ(Index(list, 42)->uv.x, 151.0f / 512.0f) << "the Y glyph";
    EXPECT_LT(line.letterHeightOfB, 25.0f * 0.422836f * 0.75f) << "shrunk";
    EXPECT_NEAR((line.start + line.end) / 2.0f, 200.0f, 1e-3f);
    // The bounds are the panel's edges at full scale, 200 - 78 and 200 + 78.
    EXPECT_GT(line.start, 122.0f);
    EXPECT_LT(line.end, 278.0f);
    for (const UiPrimitive& p : list) {
        // This range takes in the glyphs and the letters but stops before quad 90, the X in the
        // ring. Centres must lie between 184 and 200; a second line would fall outside.
        if (p.source_quad >= 40 && p.source_quad < 90) {
            EXPECT_NEAR(CentreY(p), y0 + 8.0f, 8.0f) << "one line: " << p.source_quad;
        }
    }
}

// X stays held for 60 updates, longer than the 45 a clear needs, so the test sees the ring fill,
// the slots empty, and the remaining hold start nothing new.
TEST(TopScreenDpadPickerPresentation, TheClearAllRingFillsFromTheSecondHeldUpdateAndIsNeverDrawnFull) {
    Picker picker(Action::Velloru);
    picker.Open();
    int shown = 0;
    for (int update = 0; update < 60; ++update) {
        picker.Step(kTopScreenPadX);
        const std::vector<UiPrimitive> list = picker.Draw();
        const std::int32_t hold = picker.state.clearHold;
        const UiPrimitive* x = Index(list, 90);
        // The ring's segments and the X inside it must appear on the same update. The asserts also
        // protect the pointer and the last-segment index used below.
        ASSERT_EQ(picker.ring.segment_count != 0, hold >= 2) << update;
        ASSERT_EQ(x != nullptr, hold >= 2) << update;
        if (hold < 2) continue;
        ++shown;
        const UiPrimitive* glyph = Index(list, 41);
        EXPECT_FLOAT_EQ(picker.ring.center_x, CentreX(*glyph));
        EXPECT_FLOAT_EQ(picker.ring.center_y, CentreY(*glyph));
        EXPECT_FLOAT_EQ(CentreX(*x), picker.ring.center_x);
        EXPECT_FLOAT_EQ(CentreY(*x), picker.ring.center_y);
        EXPECT_EQ(x->destination.width, 13.0f);
        EXPECT_EQ(x->layer, 38u);
        // The expected ring is built from the hold as a share of 45, so the last one drawn stands
        // at 44/45 of a turn.
        const TopScreenDpadPickerHoldCursor expected =
            BuildTopScreenDpadPickerHoldCursor(picker.ring.center_x, picker.ring.center_y, hold / 45.0f);
        EXPECT_EQ(picker.ring.segment_count, expected.segment_count) << hold;
        // A full ring would close at the top, where its first progress segment starts.
        const TopScreenDpadPickerHoldCorner& end = picker.ring.segments[picker.ring.segment_count - 1].outer_end;
        // At 44/45 an eighth of a twentieth is not the measure, but the 8 degrees left open: at
        // this radius they span about 1.7, which clears the limit of 1.
        EXPECT_GT(std::hypot(end.x - picker.ring.center_x, end.y - (picker.ring.center_y - 12.133333f)), 1.0f) << hold;
    }
    EXPECT_EQ(shown, 43) << "clearHold 2 .. 44";
    // The clear leaves -2, and the value stays there while X is still held, so a long hold does
    // not begin a second count.
    EXPECT_EQ(picker.state.clearHold, -2);
    EXPECT_EQ(picker.state.slots, (TopScreenDpadAssignment{Action::None, Action::None, Action::None, Action::None}));

    // Idle, the ring handed in is emptied.
    picker.ring = BuildTopScreenDpadPickerHoldCursor(1.0f, 1.0f, 0.5f);
    picker.state = {};
    EXPECT_TRUE(picker.Draw().empty());
    EXPECT_EQ(picker.ring.segment_count, 0u);
}

}  // namespace
