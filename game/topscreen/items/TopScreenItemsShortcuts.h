#pragma once

// The shortcut column beside the wide item grid and the D-pad picker, as pure state machines advanced
// once per pass of the game's pause update. Four rows stand for four D-pad actions (minimap toggle, view,
// velloru, all-boots toggle) in a player-chosen order: a tap picks a row, a tap on another swaps the two
// with a short slide, holding A on a row opens the picker, in which a D-pad direction receives the row's
// action.

#include <array>
#include <cstddef>
#include <cstdint>

#include "game/topscreen/config/TopScreenUiConfig.h"

namespace WexorNativeGame {

// Pad bits of the game's button words.
inline constexpr std::uint32_t kTopScreenPadA = 0x001;
inline constexpr std::uint32_t kTopScreenPadB = 0x002;
inline constexpr std::uint32_t kTopScreenPadRight = 0x010;
inline constexpr std::uint32_t kTopScreenPadLeft = 0x020;
inline constexpr std::uint32_t kTopScreenPadUp = 0x040;
inline constexpr std::uint32_t kTopScreenPadDown = 0x080;
inline constexpr std::uint32_t kTopScreenPadR = 0x100;
inline constexpr std::uint32_t kTopScreenPadL = 0x200;
inline constexpr std::uint32_t kTopScreenPadX = 0x400;
inline constexpr std::uint32_t kTopScreenPadY = 0x800;

// Sounds of a shortcut step.
inline constexpr std::uint32_t kTopScreenShortcutSoundMove = 1;
inline constexpr std::uint32_t kTopScreenShortcutSoundPick = 2;
inline constexpr std::uint32_t kTopScreenShortcutSoundCancel = 3;

// Phases of the picker.
inline constexpr std::uint32_t kTopScreenPickerIdle = 0;
inline constexpr std::uint32_t kTopScreenPickerOpening = 1;
inline constexpr std::uint32_t kTopScreenPickerChoosing = 2;
inline constexpr std::uint32_t kTopScreenPickerConfirmed = 3;
inline constexpr std::uint32_t kTopScreenPickerClosing = 4;

// The game's UI sounds the picker plays.
inline constexpr std::uint32_t kTopScreenUiSoundPlace = 0x0100048D;
inline constexpr std::uint32_t kTopScreenUiSoundRemove = 0x0100048F;
inline constexpr std::uint32_t kTopScreenUiSoundClose = 0x01000496;

struct TopScreenItemsShortcutState {
    std::array<std::uint8_t, 4> order{0, 1, 2, 3};  // display position i shows row order[i]
    std::int32_t cursor = -1;                       // display position, -1 outside the column
    std::int32_t picked = -1;
    std::int32_t swapTarget = -1;
    std::int32_t swapStep = -1;
    std::int32_t holdCount = -1;  // updates A has been held, -1 none
    std::int32_t swapFromY = 0;   // animated y of the picked row
    std::int32_t swapToY = 0;     // and of the row it swaps with
    std::uint32_t pickedUpdates = 0;
    bool orderChanged = false;  // the last swap completed

    bool operator==(const TopScreenItemsShortcutState&) const = default;
};

struct TopScreenItemsShortcutDrawState {
    bool valid = false;  // the column is shown this update
    bool dimmed = false;
    bool isChild = false;
    bool bothBootsOwned = false;
    std::uint8_t instrumentItem = 0xFF;  // 7 or 8, 0xFF none
    std::uint8_t bootsItem = 68;         // 68 normal, 69 heavy, 70 floating

    bool operator==(const TopScreenItemsShortcutDrawState&) const = default;
};

struct TopScreenItemsShortcutInput {
    bool pageOpen = false;  // the item grid takes input
    std::uint32_t column = 0;
    std::int32_t row = 0;
    std::uint32_t repeatButtons = 0;
    std::uint32_t pressedButtons = 0;
    std::uint32_t heldButtons = 0;
    std::array<bool, 4> enabled{};  // per display position
    std::int32_t touchedRow = -1;
};

struct TopScreenItemsShortcutUpdate {
    std::uint32_t consumeRepeat = 0;   // bits to clear in the auto-repeat words
    std::uint32_t consumePressed = 0;  // and in the newly-pressed words
    bool entered = false;
    bool left = false;
    bool moved = false;
    bool orderChanged = false;
    std::uint32_t column = 0;  // the game's cursor after the step
    std::uint32_t row = 0;
    TopScreenDpadAction pickerAction = TopScreenDpadAction::None;  // open the picker with it
    std::uint32_t sound = 0;
};

struct TopScreenDpadPickerState {
    std::uint32_t phase = kTopScreenPickerIdle;
    TopScreenDpadAction action = TopScreenDpadAction::None;  // the action being placed
    TopScreenDpadAssignment slots{};                         // working copy: up, down, left, right
    bool isChild = false;                                    // the age whose assignment is edited
    bool fromGearPage = false;
    std::uint32_t phaseUpdates = 0;
    std::uint32_t totalUpdates = 0;
    std::int32_t lastDirection = -1;
    std::int32_t clearHold = -1;  // X held: -1 not held, -2 done, else updates held
    std::uint32_t previousButtons = 0;

    bool operator==(const TopScreenDpadPickerState&) const = default;
};

// Indexed by action: the item id shown for actions 0..13 (0xFF none), then whether the view model can show
// the picker's item.
struct TopScreenDpadPickerDrawState {
    static constexpr std::size_t kViewModelAvailable = 14;

    TopScreenDpadPickerDrawState() {
        items.fill(0xFF);
        items[kViewModelAvailable] = 0;
    }

    std::array<std::uint8_t, 15> items;

    bool operator==(const TopScreenDpadPickerDrawState&) const = default;
};

struct TopScreenDpadPickerStep {
    bool changed = false;
    std::uint32_t sound = 0;
    bool viewRequested = false;
};

// Order bytes that are not a permutation of 0..3 read as 0, 1, 2, 3.
std::array<std::uint8_t, 4> ValidTopScreenItemsShortcutOrder(const std::array<std::uint8_t, 4>& order);

// The action of the row shown at `position` (above 3 counts as 0).
TopScreenDpadAction ResolveTopScreenItemsShortcutAction(const std::array<std::uint8_t, 4>& order,
                                                        std::uint32_t position);

// Outside the column with nothing picked, held or swapping; the order stays.
void ResetTopScreenItemsShortcuts(TopScreenItemsShortcutState& state);

TopScreenItemsShortcutUpdate AdvanceTopScreenItemsShortcuts(TopScreenItemsShortcutState& state,
                                                            const TopScreenItemsShortcutInput& input);

TopScreenDpadPickerStep AdvanceTopScreenDpadPicker(TopScreenDpadPickerState& picker, bool pageOpen, bool isChild,
                                                   std::uint32_t heldButtons);

}  // namespace WexorNativeGame
