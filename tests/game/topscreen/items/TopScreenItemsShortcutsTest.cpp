// The shortcut column and the D-pad picker as pure state machines, driven update by update: the slide and
// exchange of a swap, taps, B, the A hold on enabled and disabled rows, entering, leaving and wrapping, and
// the picker's phases, placement, unassignment, clear-all hold and its closing on a page or age change.
#include "game/topscreen/items/TopScreenItemsShortcuts.h"

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace WexorNativeGame;
using Action = TopScreenDpadAction;

// A column with the cursor on `position`, the game's cursor under it.
struct Column {
    TopScreenItemsShortcutState state;

    explicit Column(std::int32_t position) { state.cursor = position; }

    // Runs one update with the game's cursor placed under the shortcut cursor, so the column is
    // not left through a mismatch. The defaults mean no buttons and four enabled rows; buttons do
    // not carry over between steps.
    TopScreenItemsShortcutUpdate Step(std::uint32_t repeat = 0, std::uint32_t pressed = 0, std::uint32_t held = 0,
                                      std::array<bool, 4> enabled = {true, true, true, true}) {
        TopScreenItemsShortcutInput input;
        input.pageOpen = true;
        input.column = 0;
        input.row = state.cursor;
        input.repeatButtons = repeat;
        input.pressedButtons = pressed;
        input.heldButtons = held;
        input.enabled = enabled;
        return AdvanceTopScreenItemsShortcuts(state, input);
    }
    // A tap takes two updates, because the action happens on release: the press only starts the
    // hold count.
    void Tap() {
        Step(0, kTopScreenPadA, kTopScreenPadA);
        Step();
    }
};

// The second tap lands on a different row than the picked one, which starts the swap at step 0
// instead of picking again.
TEST(TopScreenItemsShortcutsTest, ASwapSlidesBothRowsHalfWayForSixUpdatesAndExchangesOnTheSeventh) {
    Column column(0);
    column.Tap();
    ASSERT_EQ(column.state.picked, 0);
    const TopScreenItemsShortcutUpdate up = column.Step(kTopScreenPadUp);
    EXPECT_EQ(column.state.cursor, 3) << "up from position 0 wraps";
    // 0x0F0 covers the four directions, so the game's own cursor does not move along with the
    // shortcut cursor.
    EXPECT_EQ(up.consumeRepeat, 0x0F0u);
    column.Tap();
    ASSERT_EQ(column.state.swapStep, 0);
    // Each update covers half of the distance left, with the fraction dropped. The picked row runs
    // from 7 towards 151: 79 is half way, and from 142 the remaining 9 gives 4, so 146, then 5
    // gives 2, so 148.
    const std::vector<std::array<std::int32_t, 2>> slide = {{79, 79},  {115, 43}, {133, 25},
                                                            {142, 16}, {146, 12}, {148, 10}};
    for (const auto& [fromY, toY] : slide) {
        // A and B are pressed on each sliding update to show that the swap cannot be cancelled or
        // restarted: the presses are consumed and the slide goes on.
        const TopScreenItemsShortcutUpdate update = column.Step(0, kTopScreenPadA | kTopScreenPadB);
        EXPECT_EQ(update.consumePressed, 0xF03u);
        EXPECT_EQ(update.consumeRepeat, 0x0F0u);
        EXPECT_FALSE(update.orderChanged);
        EXPECT_EQ(column.state.swapFromY, fromY);
        EXPECT_EQ(column.state.swapToY, toY);
        EXPECT_EQ(column.state.order, (std::array<std::uint8_t, 4>{0, 1, 2, 3}));
    }
    const TopScreenItemsShortcutUpdate exchange = column.Step();
    EXPECT_TRUE(exchange.orderChanged);
    EXPECT_EQ(column.state.order, (std::array<std::uint8_t, 4>{3, 1, 2, 0}));
    EXPECT_EQ(column.state.picked, -1);
    // The exchange already clears the picked row, but the swap's step and target take one more
    // update to return to -1.
    column.Step();
    EXPECT_EQ(column.state.swapStep, -1);
    EXPECT_EQ(column.state.swapTarget, -1);
    EXPECT_EQ(column.state.cursor, 3);
}

TEST(TopScreenItemsShortcutsTest, ATapPicksATapOnThePickedRowDropsAndBCancels) {
    Column column(1);
    column.Step(0, kTopScreenPadA, kTopScreenPadA);
    EXPECT_EQ(column.state.picked, -1) << "the press alone starts the hold";
    EXPECT_EQ(column.Step().sound, kTopScreenShortcutSoundPick);
    EXPECT_EQ(column.state.picked, 1);
    column.Step(0, kTopScreenPadA, kTopScreenPadA);
    EXPECT_EQ(column.Step().sound, kTopScreenShortcutSoundCancel);
    EXPECT_EQ(column.state.picked, -1);

    column.Tap();
    ASSERT_EQ(column.state.picked, 1);
    // With a row picked B belongs to the column, so it is in the consumed mask and cancels the
    // pick without leaving the column.
    const TopScreenItemsShortcutUpdate b = column.Step(0, kTopScreenPadB);
    EXPECT_EQ(b.sound, kTopScreenShortcutSoundCancel);
    EXPECT_EQ(b.consumePressed, 0xF03u);
    EXPECT_EQ(column.state.picked, -1);
    EXPECT_EQ(column.state.cursor, 1);
}

TEST(TopScreenItemsShortcutsTest, HoldingAOpensThePickerOnlyOnAnEnabledRowAndTheHoldResetsEitherWay) {
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        Column column(2);  // velloru in the default order
        column.Step(0, kTopScreenPadA, kTopScreenPadA);
        // The press was count 0, and held updates 1 to 14 must report nothing on either kind of
        // row. The fifteenth decides.
        for (int update = 1; update < 15; ++update) {
            EXPECT_EQ(column.Step(0, 0, kTopScreenPadA, {true, true, enabled, true}).pickerAction, Action::None);
        }
        const TopScreenItemsShortcutUpdate last = column.Step(0, 0, kTopScreenPadA, {true, true, enabled, true});
        EXPECT_EQ(last.pickerAction, enabled ? Action::Velloru : Action::None);
        // A count of -1 means no hold is running. It is reset on the disabled row too, so the
        // later release is not taken for a tap.
        EXPECT_EQ(column.state.holdCount, -1);
        EXPECT_EQ(column.state.picked, -1);
        // Keeping A held does not start another hold, and releasing it afterwards is no tap.
        column.Step(0, 0, kTopScreenPadA);
        EXPECT_EQ(column.Step().sound, 0u);
        EXPECT_EQ(column.state.picked, -1);
    }
}

// The column sits between grid columns 5 and 0, so Right from 5 and Left from 0 lead into it. In
// the third case Left enters at row 3 and Down applies in the same update, wrapping to row 0.
TEST(TopScreenItemsShortcutsTest, EnteringNeedsRightFromColumnFiveOrLeftFromColumnZeroAndLeavingKeepsThePress) {
    struct Case {
        std::uint32_t column;
        std::int32_t row;
        std::uint32_t repeat;
        std::int32_t cursor;  // -1: stays outside
    };
    for (const Case& c : std::vector<Case>{{5, 1, kTopScreenPadRight, 1},
                                           {0, 2, kTopScreenPadLeft, 2},
                                           {0, 3, kTopScreenPadLeft | kTopScreenPadDown, 0},
                                           {5, 1, kTopScreenPadLeft, -1},
                                           {0, 1, kTopScreenPadRight, -1},
                                           {3, 1, kTopScreenPadRight, -1}}) {
        SCOPED_TRACE(testing::Message() << c.column << " " << c.repeat);
        TopScreenItemsShortcutState state;
        TopScreenItemsShortcutInput input;
        input.pageOpen = true;
        input.column = c.column;
        input.row = c.row;
        input.repeatButtons = c.repeat;
        const TopScreenItemsShortcutUpdate update = AdvanceTopScreenItemsShortcuts(state, input);
        EXPECT_EQ(state.cursor, c.cursor);
        EXPECT_EQ(update.entered, c.cursor >= 0);
        if (c.cursor >= 0) {
            EXPECT_EQ(update.consumeRepeat, 0x0F0u);
            EXPECT_EQ(update.column, 0u);
            EXPECT_EQ(update.row, static_cast<std::uint32_t>(c.cursor));
            EXPECT_EQ(update.sound, kTopScreenShortcutSoundMove);
        } else {
            // When the column is not entered, the directions must remain for the game, or its grid
            // cursor would stop moving.
            EXPECT_EQ(update.consumeRepeat, 0u);
        }
    }
    Column column(3);
    EXPECT_EQ(column.Step(kTopScreenPadDown).row, 0u) << "down from position 3 wraps";
    const TopScreenItemsShortcutUpdate right = column.Step(kTopScreenPadRight);
    EXPECT_TRUE(right.left);
    EXPECT_TRUE(right.moved);
    EXPECT_EQ(right.column, 5u);
    EXPECT_EQ(right.row, 0u);
    // 0x0C0 is the vertical part of 0x0F0. The game's cursor is put on column 5 and its own Right
    // step then carries it on, so consuming Right here would leave it there.
    EXPECT_EQ(right.consumeRepeat, 0x0C0u) << "the horizontal press stays for the game's own cursor";
    EXPECT_EQ(column.state.cursor, -1);
}

TEST(TopScreenItemsShortcutsTest, TheGameMovingItsCursorOrClosingThePageLeavesTheColumn) {
    TopScreenItemsShortcutState state;
    state.cursor = 2;
    state.picked = 1;
    TopScreenItemsShortcutInput input;
    input.pageOpen = true;
    input.column = 0;
    // The shortcut cursor is on 2 but the game reports row 1, so the game has moved its cursor
    // itself. The column is left and the picked row is dropped.
    input.row = 1;
    EXPECT_TRUE(AdvanceTopScreenItemsShortcuts(state, input).left);
    EXPECT_EQ(state.cursor, -1);
    EXPECT_EQ(state.picked, -1);
    state.cursor = 1;
    input.pageOpen = false;
    EXPECT_TRUE(AdvanceTopScreenItemsShortcuts(state, input).left);
    // Leaving is reported once. The cursor is already -1, so a second update with the page closed
    // has nothing to leave.
    EXPECT_FALSE(AdvanceTopScreenItemsShortcuts(state, input).left) << "already outside";
}

TEST(TopScreenItemsShortcutsTest, ATouchOnAnotherRowMovesTheCursorAndEntersFromOutside) {
    TopScreenItemsShortcutState state;
    TopScreenItemsShortcutInput input;
    input.pageOpen = true;
    input.column = 2;
    input.row = 0;
    // A touch enters from any grid column, here 2, without the edge and direction that a button
    // press needs.
    input.touchedRow = 3;
    EXPECT_TRUE(AdvanceTopScreenItemsShortcuts(state, input).entered);
    EXPECT_EQ(state.cursor, 3);
    // Stands in for the caller, which writes the returned column and row to the game's cursor.
    // Without it the next update would see a mismatch and leave.
    input.column = 0;
    input.row = 3;
    input.touchedRow = 1;
    const TopScreenItemsShortcutUpdate moved = AdvanceTopScreenItemsShortcuts(state, input);
    EXPECT_TRUE(moved.moved);
    EXPECT_EQ(moved.row, 1u);
    EXPECT_EQ(state.cursor, 1);
}

// The first order repeats 0 and the second holds 4, which is past the last row. The third is the
// valid default and passes through unchanged.
TEST(TopScreenItemsShortcutsTest, AnInvalidOrderBehavesAsTheDefaultOrder) {
    for (const std::array<std::uint8_t, 4> order :
         {std::array<std::uint8_t, 4>{0, 0, 1, 2}, std::array<std::uint8_t, 4>{4, 1, 2, 3},
          std::array<std::uint8_t, 4>{0, 1, 2, 3}}) {
        EXPECT_EQ(ValidTopScreenItemsShortcutOrder(order), (std::array<std::uint8_t, 4>{0, 1, 2, 3}));
        EXPECT_EQ(ResolveTopScreenItemsShortcutAction(order, 0), Action::MinimapToggle);
        EXPECT_EQ(ResolveTopScreenItemsShortcutAction(order, 3), Action::AllBootsToggle);
    }
    EXPECT_EQ(ResolveTopScreenItemsShortcutAction({3, 2, 1, 0}, 0), Action::AllBootsToggle);
    // An out-of-range position falls back to 0 and is then looked up in the given order, whose
    // first entry is 3, the all-boots toggle.
    EXPECT_EQ(ResolveTopScreenItemsShortcutAction({3, 2, 1, 0}, 7), Action::AllBootsToggle) << "position 7 is 0";
}

// A picker placing velloru into the adult's default assignment, opened as the column opens it.
TopScreenDpadPickerState OpenPicker(std::uint32_t held = 0) {
    TopScreenDpadPickerState picker;
    picker.phase = kTopScreenPickerOpening;
    picker.action = Action::Velloru;
    picker.slots = {Action::View, Action::Velloru, Action::DrummetBoots, Action::SkiffelBoots};
    // Buttons already down when the picker opens count as old, so the A that opened it cannot
    // close it straight away.
    picker.previousButtons = held;
    // This is the first of the eight opening updates, which is why the loop in the next test
    // starts at 2.
    AdvanceTopScreenDpadPicker(picker, true, false, held);
    return picker;
}

TEST(TopScreenItemsShortcutsTest, ThePickerOpensForEightUpdatesConfirmsForTwelveAndClosesForSix) {
    TopScreenDpadPickerState picker = OpenPicker();
    for (int update = 2; update <= 8; ++update) {
        EXPECT_EQ(picker.phase, kTopScreenPickerOpening) << update;
        AdvanceTopScreenDpadPicker(picker, true, false, 0);
    }
    ASSERT_EQ(picker.phase, kTopScreenPickerChoosing);
    // Left is slot 2. Velloru moves there from slot 1, and the drummet boots it displaces go to
    // slot 1, so the assignment stays free of duplicates.
    const TopScreenDpadPickerStep placed = AdvanceTopScreenDpadPicker(picker, true, false, kTopScreenPadLeft);
    EXPECT_TRUE(placed.changed);
    EXPECT_EQ(placed.sound, kTopScreenUiSoundPlace);
    EXPECT_EQ(picker.slots,
              (TopScreenDpadAssignment{Action::View, Action::DrummetBoots, Action::Velloru, Action::SkiffelBoots}))
        << "the slot that held velloru takes the displaced action";
    EXPECT_EQ(picker.lastDirection, 2);
    // Left stays held through the twelve confirming updates to show that the same press does not
    // place the action a second time.
    for (int update = 1; update <= 12; ++update) {
        EXPECT_EQ(picker.phase, kTopScreenPickerConfirmed) << update;
        AdvanceTopScreenDpadPicker(picker, true, false, kTopScreenPadLeft);
    }
    for (int update = 1; update <= 6; ++update) {
        EXPECT_EQ(picker.phase, kTopScreenPickerClosing) << update;
        AdvanceTopScreenDpadPicker(picker, true, false, 0);
    }
    // After the last closing update the state equals a fresh one, so nothing from this session
    // reaches the next opening.
    EXPECT_EQ(picker, TopScreenDpadPickerState{});
}

TEST(TopScreenItemsShortcutsTest, ChoosingTheSlotThatHoldsTheActionUnassignsItAndClosesAndAOrBClose) {
    TopScreenDpadPickerState picker = OpenPicker();
    // Sets the phase directly to skip the remaining seven opening updates, which do not matter
    // here.
    picker.phase = kTopScreenPickerChoosing;
    // Down is slot 1, where velloru already is. Choosing it again clears the slot and goes
    // straight to closing, without the confirming phase.
    const TopScreenDpadPickerStep removed = AdvanceTopScreenDpadPicker(picker, true, false, kTopScreenPadDown);
    EXPECT_TRUE(removed.changed);
    EXPECT_EQ(removed.sound, kTopScreenUiSoundRemove);
    EXPECT_EQ(picker.slots[1], Action::None);
    EXPECT_EQ(picker.lastDirection, -1);
    EXPECT_EQ(picker.phase, kTopScreenPickerClosing);

    for (const std::uint32_t button : {kTopScreenPadA, kTopScreenPadB}) {
        picker = OpenPicker();
        picker.phase = kTopScreenPickerChoosing;
        const TopScreenDpadPickerStep closed = AdvanceTopScreenDpadPicker(picker, true, false, button);
        EXPECT_FALSE(closed.changed);
        EXPECT_EQ(closed.sound, kTopScreenUiSoundClose);
        EXPECT_EQ(picker.phase, kTopScreenPickerClosing);
    }
    picker = OpenPicker();
    picker.phase = kTopScreenPickerChoosing;
    EXPECT_TRUE(AdvanceTopScreenDpadPicker(picker, true, false, kTopScreenPadY).viewRequested);
    // The view request fires on the change from up to down, so holding Y gives one request instead
    // of one per update.
    EXPECT_FALSE(AdvanceTopScreenDpadPicker(picker, true, false, kTopScreenPadY).viewRequested) << "Y still held";
}

TEST(TopScreenItemsShortcutsTest, ClearingAllTakesAFreshXPressHeldForFortyFiveUpdates) {
    TopScreenDpadPickerState picker = OpenPicker(kTopScreenPadX);  // X held since opening
    // Eighty updates are more than the opening and a full clear hold together, so an X that
    // wrongly counted would have cleared the slots by now.
    for (int update = 0; update < 80; ++update) {
        AdvanceTopScreenDpadPicker(picker, true, false, kTopScreenPadX);
    }
    ASSERT_EQ(picker.phase, kTopScreenPickerChoosing);
    EXPECT_EQ(picker.slots[0], Action::View) << "X held since opening never clears";
    // One update with X released is what lets the next press count as fresh.
    AdvanceTopScreenDpadPicker(picker, true, false, 0);
    EXPECT_FALSE(AdvanceTopScreenDpadPicker(picker, true, false, kTopScreenPadX).changed);  // the fresh press
    for (int update = 1; update < 45; ++update) {  // the 44 updates after the press
        EXPECT_FALSE(AdvanceTopScreenDpadPicker(picker, true, false, kTopScreenPadX).changed) << update;
    }
    // The press is count 0, so the forty-fifth update after it clears the slots.
    const TopScreenDpadPickerStep cleared = AdvanceTopScreenDpadPicker(picker, true, false, kTopScreenPadX);
    EXPECT_TRUE(cleared.changed);
    EXPECT_EQ(cleared.sound, kTopScreenUiSoundClose);
    EXPECT_EQ(picker.slots, TopScreenDpadAssignment{});
    // The value -2 marks a hold that has done its work. The sixty further updates with X down,
    // longer than a full hold, must not report another change.
    EXPECT_EQ(picker.clearHold, -2);
    for (int update = 0; update < 60; ++update) {
        EXPECT_FALSE(AdvanceTopScreenDpadPicker(picker, true, false, kTopScreenPadX).changed) << "holding on";
    }
}

// Both changes reset the picker in a single update, without the closing phase: first the page no
// longer open, then the age switching to child under a picker opened for the adult.
TEST(TopScreenItemsShortcutsTest, APageOrAgeChangeClearsThePicker) {
    TopScreenDpadPickerState page = OpenPicker();
    AdvanceTopScreenDpadPicker(page, false, false, 0);
    EXPECT_EQ(page, TopScreenDpadPickerState{});
    TopScreenDpadPickerState age = OpenPicker();
    AdvanceTopScreenDpadPicker(age, true, true, 0);
    EXPECT_EQ(age, TopScreenDpadPickerState{});
}

}  // namespace
