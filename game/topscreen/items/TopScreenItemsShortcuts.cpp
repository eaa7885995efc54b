/*
 * Steps two independent state machines: a column of four reorderable rows, and a picker that
 * places an action in a D-pad slot. Neither calls the game; buttons and cursor come in, and the
 * cursor, a sound and the button bits to clear go back to the caller. A column pass checks in a
 * fixed order for leaving, entering, a running swap, then B, A and last the directions, and a
 * stage that returns early hides those after it. The link between the two is pickerAction, set by
 * a long hold on A; opening the picker with it is left to the caller.
 */
#include "game/topscreen/items/TopScreenItemsShortcuts.h"

#include <cstddef>
#include <utility>

namespace WexorNativeGame {
namespace {

// Indexed by the row number stored in `order`, not by display position, so moving an entry here
// changes what an existing order means.
constexpr std::array<TopScreenDpadAction, 4> kRowActions = {TopScreenDpadAction::MinimapToggle,
                                                            TopScreenDpadAction::View, TopScreenDpadAction::Velloru,
                                                            TopScreenDpadAction::AllBootsToggle};

// Mask of the vertical and of all four direction bits.
constexpr std::uint32_t kVertical = kTopScreenPadUp | kTopScreenPadDown;
constexpr std::uint32_t kDirections = kVertical | kTopScreenPadLeft | kTopScreenPadRight;

// Positions 0 to 3 give y 7, 55, 103 and 151.
std::int32_t RowY(std::int32_t position) {
    return position * 48 + 7;
}

// Rows swapping slide half of what is left each update.
void SlideSwap(TopScreenItemsShortcutState& state) {
    // The division truncates, so a neighbour 48 away is approached by 24, 12, 6, 3, 1 and 1. Six
    // slides end one short of the target, and the order change that follows covers the rest.
    state.swapFromY += (RowY(state.swapTarget) - state.swapFromY) / 2;
    state.swapToY += (RowY(state.picked) - state.swapToY) / 2;
}

// Runs for eight passes after the tap that set swapStep to 0: steps 0 to 5 slide, step 6 exchanges
// the rows and step 7 clears the target. Move is not reached meanwhile, so the cursor stays put.
void StepSwap(TopScreenItemsShortcutState& state, TopScreenItemsShortcutUpdate& update) {
    update.consumeRepeat = kDirections;
    // A, B, R, L, X and Y together.
    update.consumePressed = 0xF03;
    if (state.swapStep <= 5) {
        SlideSwap(state);
        ++state.swapStep;
    } else if (state.swapStep == 6) {
        // The order changes only after the slide, so a reset in mid-slide drops the swap and
        // leaves the old order whole.
        std::swap(state.order[state.picked & 3], state.order[state.swapTarget & 3]);
        state.picked = -1;
        // This flag stays up until the cursor moves, re-enters or is reset; the one in `update`
        // lasts for this pass.
        state.orderChanged = true;
        update.orderChanged = true;
        state.swapStep = 7;
    } else {
        state.swapTarget = -1;
        state.swapStep = -1;
    }
}

// Up or down (or a touch on another row) moves the cursor; `mask` is consumed from the repeat words when
// the D-pad moved it.
void Move(TopScreenItemsShortcutState& state, const TopScreenItemsShortcutInput& input,
          TopScreenItemsShortcutUpdate& update, std::int32_t dy, std::uint32_t mask) {
    // A touch on another row wins over the D-pad. A touch on the cursor's own row falls through,
    // so up and down still count.
    if (input.touchedRow >= 0 && input.touchedRow != state.cursor) {
        state.cursor = input.touchedRow & 3;
    } else if (dy != 0) {
        // The mask wraps both ways: up from row 0 gives -1 & 3 = 3, down from row 3 gives 4 & 3 =
        // 0.
        state.cursor = (state.cursor + dy) & 3;
        update.consumeRepeat = mask;
    } else {
        return;
    }
    // Forgets a running hold, so letting go of A after the move is not taken as a tap on the new
    // row.
    state.holdCount = -1;
    state.orderChanged = false;
    update.moved = true;
    update.column = 0;
    update.row = static_cast<std::uint32_t>(state.cursor);
    update.sound = kTopScreenShortcutSoundMove;
}

// Nothing picked: left or right leaves the column (the press stays for the game's own cursor step),
// otherwise the cursor may move.
void StepIdle(TopScreenItemsShortcutState& state, const TopScreenItemsShortcutInput& input,
              TopScreenItemsShortcutUpdate& update, std::int32_t dy) {
    const bool right = (input.repeatButtons & kTopScreenPadRight) != 0;
    if (right || (input.repeatButtons & kTopScreenPadLeft) != 0) {
        // These are the grid edges at which the column is entered, now used to leave it. Right
        // wins if both bits are set.
        update.column = right ? 5 : 0;
        // Must be read before the reset below, which sets the cursor to -1.
        update.row = static_cast<std::uint32_t>(state.cursor);
        update.left = true;
        update.moved = true;
        update.consumeRepeat = kVertical;
        ResetTopScreenItemsShortcuts(state);
        return;
    }
    Move(state, input, update, dy, kVertical);
}

// A row is picked: left and right are swallowed, up and down move the cursor.
void StepPicked(TopScreenItemsShortcutState& state, const TopScreenItemsShortcutInput& input,
                TopScreenItemsShortcutUpdate& update, std::int32_t dy) {
    // Stands when the cursor does not move by D-pad; otherwise Move replaces it with all four
    // directions.
    update.consumeRepeat = kTopScreenPadLeft | kTopScreenPadRight;
    Move(state, input, update, dy, kDirections);
}

}  // namespace

std::array<std::uint8_t, 4> ValidTopScreenItemsShortcutOrder(const std::array<std::uint8_t, 4>& order) {
    unsigned seen = 0;
    for (const std::uint8_t row : order) {
        // Checked before the shift, which would be undefined for large bytes.
        if (row > 3) {
            return {0, 1, 2, 3};
        }
        seen |= 1u << row;
    }
    // Four values in range fill all four bits only without duplicates: {0, 1, 1, 3} gives 0xB and
    // falls back to the default order.
    return seen == 0xF ? order : std::array<std::uint8_t, 4>{0, 1, 2, 3};
}

TopScreenDpadAction ResolveTopScreenItemsShortcutAction(const std::array<std::uint8_t, 4>& order,
                                                        std::uint32_t position) {
    // Validating on each call keeps the index inside kRowActions whatever bytes the order holds.
    // With order {2, 0, 1, 3}, position 0 gives Velloru.
    return kRowActions[ValidTopScreenItemsShortcutOrder(order)[position > 3 ? 0 : position]];
}

void ResetTopScreenItemsShortcuts(TopScreenItemsShortcutState& state) {
    state.cursor = -1;
    state.picked = -1;
    state.swapTarget = -1;
    state.swapStep = -1;
    state.holdCount = -1;
    state.swapFromY = 0;
    state.swapToY = 0;
    state.pickedUpdates = 0;
    state.orderChanged = false;
}

// The caller has to carry column and row back into the game's cursor: while the column is active,
// the next pass must report column 0 and the same row, or the column counts as left.
TopScreenItemsShortcutUpdate AdvanceTopScreenItemsShortcuts(TopScreenItemsShortcutState& state,
                                                            const TopScreenItemsShortcutInput& input) {
    TopScreenItemsShortcutUpdate update;
    update.column = input.column;
    update.row = static_cast<std::uint32_t>(input.row);
    if (!input.pageOpen) {
        update.left = state.cursor >= 0;
        ResetTopScreenItemsShortcuts(state);
        return update;
    }
    if (state.cursor >= 0 && (input.column != 0 || input.row != state.cursor)) {
        // The game moved its cursor away from under the column.
        update.left = true;
        ResetTopScreenItemsShortcuts(state);
    }
    const std::int32_t dy = ((input.repeatButtons & kTopScreenPadDown) != 0 ? 1 : 0) -
                            ((input.repeatButtons & kTopScreenPadUp) != 0 ? 1 : 0);
    if (state.cursor < 0) {
        // The column lies beyond both side edges of the grid: right from column 5 or left from
        // column 0 enters it, and so does a touch from anywhere.
        const bool enter = (input.column == 5 && (input.repeatButtons & kTopScreenPadRight) != 0) ||
                           (input.column == 0 && (input.repeatButtons & kTopScreenPadLeft) != 0) ||
                           input.touchedRow >= 0;
        if (!enter) {
            return update;
        }
        // A diagonal press enters one row up or down, wrapping: row 3 with down gives row 0.
        state.cursor = (input.touchedRow >= 0 ? input.touchedRow : input.row + dy) & 3;
        state.holdCount = -1;
        state.orderChanged = false;
        update.moved = true;
        update.column = 0;
        update.row = static_cast<std::uint32_t>(state.cursor);
        update.sound = kTopScreenShortcutSoundMove;
        update.entered = true;
        // Leaving and re-entering within one pass is reported as an entry alone.
        update.left = false;
        update.consumeRepeat = kDirections;
        return update;
    }
    if (state.swapStep >= 0) {
        StepSwap(state, update);
        return update;
    }
    update.consumePressed = 0xC01;  // A, X, Y
    // With a row picked, B cancels the pick and is consumed. With none picked, B is left to the
    // game.
    if (state.picked >= 0) {
        ++state.pickedUpdates;
        update.consumePressed = 0xF01;  // also L and R
        if ((input.pressedButtons & kTopScreenPadB) != 0) {
            state.picked = -1;
            state.holdCount = -1;
            update.consumePressed = 0xF03;
            update.sound = kTopScreenShortcutSoundCancel;
        }
    }
    if (state.holdCount < 0) {
        if ((input.pressedButtons & kTopScreenPadA) != 0) {
            state.holdCount = 0;
        }
    } else if ((input.heldButtons & kTopScreenPadA) != 0) {
        if (state.picked < 0) {
            // The pass that sees the press sets 0 and later passes count up, so the picker is
            // requested on the 15th held pass after it. With a row picked the count stands still
            // and only the release matters.
            const std::int32_t held = state.holdCount++;
            if (held >= 14) {
                // Ends the hold even on a disabled row, so the coming release does not pick it.
                state.holdCount = -1;
                if (input.enabled[state.cursor & 3]) {
                    update.pickerAction =
                        ResolveTopScreenItemsShortcutAction(state.order, static_cast<std::uint32_t>(state.cursor));
                }
                return update;
            }
        }
    } else {
        // A released before the picker opened: a tap.
        state.holdCount = -1;
        if (state.picked < 0) {
            state.picked = state.cursor;
            state.pickedUpdates = 0;
            update.sound = kTopScreenShortcutSoundPick;
        } else if (state.picked == state.cursor) {
            state.picked = -1;
            update.sound = kTopScreenShortcutSoundCancel;
        } else {
            state.swapFromY = RowY(state.picked);
            state.swapToY = RowY(state.cursor);
            // The target is kept apart from the cursor because StepPicked below may still move the
            // cursor in this same pass.
            state.swapTarget = state.cursor;
            state.swapStep = 0;
            update.sound = kTopScreenShortcutSoundPick;
        }
    }
    if (state.picked >= 0) {
        StepPicked(state, input, update, dy);
    } else {
        StepIdle(state, input, update, dy);
    }
    return update;
}

// Whoever opens the picker must set its isChild to the value passed here, or the next pass wipes
// it, working slots included.
TopScreenDpadPickerStep AdvanceTopScreenDpadPicker(TopScreenDpadPickerState& picker, bool pageOpen, bool isChild,
                                                   std::uint32_t heldButtons) {
    TopScreenDpadPickerStep step;
    if (!pageOpen || isChild != picker.isChild) {
        picker = {};
        return step;
    }
    if (picker.phase == kTopScreenPickerIdle) {
        return step;
    }
    const std::uint32_t previous = picker.previousButtons;
    // Recorded in every running phase, so a button pressed during the opening and still held does
    // not count as new when choosing starts.
    picker.previousButtons = heldButtons;
    ++picker.phaseUpdates;
    ++picker.totalUpdates;
    const auto after = [&](std::uint32_t updates, std::uint32_t next) {
        // The counter was already raised this pass, so a limit of 8 means eight passes in the
        // phase.
        if (picker.phaseUpdates >= updates) {
            picker.phase = next;
            picker.phaseUpdates = 0;
        }
    };
    switch (picker.phase) {
        case kTopScreenPickerOpening:
            after(8, kTopScreenPickerChoosing);
            return step;
        case kTopScreenPickerConfirmed:
            after(12, kTopScreenPickerClosing);
            return step;
        case kTopScreenPickerChoosing:
            break;
        default:
            // Closing ends here: the sixth pass resets everything, which also returns the phase to
            // idle.
            if (picker.phaseUpdates >= 6) {
                picker = {};
            }
            return step;
    }
    const std::uint32_t newly = heldButtons & ~previous;
    if ((heldButtons & kTopScreenPadX) != 0) {
        // Clearing every slot takes a fresh X press held for 45 updates; X held since opening never does.
        if (picker.clearHold < 0) {
            if ((previous & kTopScreenPadX) == 0) {
                picker.clearHold = 0;
            }
        } else if (picker.clearHold++ >= 44) {
            picker.slots.fill(TopScreenDpadAction::None);
            // -2 blocks a second clear until X is released, which sets -1 again.
            picker.clearHold = -2;
            step.changed = true;
            step.sound = kTopScreenUiSoundClose;
        }
    } else {
        picker.clearHold = -1;
    }
    // Same order as the slots: up, down, left, right. If several are newly pressed, the first in
    // this list wins.
    constexpr std::array<std::uint32_t, 4> kSlotBits = {kTopScreenPadUp, kTopScreenPadDown, kTopScreenPadLeft,
                                                        kTopScreenPadRight};
    for (std::size_t slot = 0; slot < kSlotBits.size(); ++slot) {
        if ((newly & kSlotBits[slot]) == 0) {
            continue;
        }
        picker.lastDirection = static_cast<std::int32_t>(slot);
        picker.phaseUpdates = 0;
        step.changed = true;
        // Choosing the slot that already holds the action removes it and skips the confirmed
        // phase.
        if (picker.slots[slot] == picker.action) {
            picker.slots[slot] = TopScreenDpadAction::None;
            picker.lastDirection = -1;
            picker.phase = kTopScreenPickerClosing;
            step.sound = kTopScreenUiSoundRemove;
            return step;
        }
        // The action moves here; the slot that held it takes this slot's old action.
        for (std::size_t other = 0; other < picker.slots.size(); ++other) {
            // With View on up and Velloru on down, placing View on down moves Velloru to up. This
            // has to run before the slot is overwritten; if no slot held the action, the old one
            // is dropped.
            if (other != slot && picker.slots[other] == picker.action) {
                picker.slots[other] = picker.slots[slot];
                break;
            }
        }
        picker.slots[slot] = picker.action;
        picker.phase = kTopScreenPickerConfirmed;
        step.sound = kTopScreenUiSoundPlace;
        return step;
    }
    // A and B both just close; B does not restore the slots.
    if ((newly & (kTopScreenPadA | kTopScreenPadB)) != 0) {
        picker.phase = kTopScreenPickerClosing;
        picker.phaseUpdates = 0;
        step.sound = kTopScreenUiSoundClose;
        return step;
    }
    // Only a request to the caller; the picker stays in its choosing phase.
    step.viewRequested = (newly & kTopScreenPadY) != 0;
    return step;
}

}  // namespace WexorNativeGame
