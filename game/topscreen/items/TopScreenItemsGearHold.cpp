// The wide items runtime's gear page: the legend counters that decide when the "View Model" legend shows,
// and the A hold on a gear slot that opens the D-pad picker for the slot's action.
#include <cstdint>

#include "game/topscreen/items/TopScreenWideItemsRuntime.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kPadHeld = 0x0050AF10;
constexpr std::uint32_t kPadPressed = 0x0050AF14;
constexpr std::uint32_t kPadPressedCopy = 0x0050AF18;
constexpr std::uint32_t kGearPageMode = 0x00504484;
constexpr std::uint32_t kGearCursorSlot = 0x0050448C;
constexpr std::uint32_t kChildWord = 0x0058795C;
constexpr std::uint32_t kOwnedEquipment = 0x00587A0E;
constexpr std::uint32_t kInventory = 0x005879E4;
constexpr std::uint32_t kInstrumentSlot7 = 0x0053CC4B;
constexpr std::uint32_t kInstrumentSlot8 = 0x0053CC4C;
// One shift byte for each row of gear slots, and below it one 32-bit mask for each column;
// GearSlotAction combines the two.
constexpr std::uint32_t kEquipmentShifts = 0x0053CB08;
constexpr std::uint32_t kEquipmentMasks = 0x0053CB24;

constexpr std::uint32_t kUiSoundOpen = 0x01000497;
// The legend shows once the count passes 90 and fades in over 12 more updates, so counting beyond
// 102 would change nothing.
constexpr std::uint32_t kLegendStableLimit = 102;
constexpr std::uint32_t kHoldUpdates = 15;

}  // namespace

// The update counter runs on any page because it drives the legend's pulse, while the stable count
// starts over when the slot changes.
void TopScreenWideItemsRuntime::UpdateGearLegend() {
    ++legendUpdates;
    if (ReadWord(kGearPageMode) != 2) {
        legendStableCount = 0;
        // No real slot matches -1, so the first update back on the gear page counts as a move and
        // starts from 0.
        legendSlot = -1;
        return;
    }
    const auto slot = static_cast<std::int32_t>(ReadWord(kGearCursorSlot));
    if (slot == legendSlot) {
        if (legendStableCount < kLegendStableLimit) {
            ++legendStableCount;
        }
        return;
    }
    legendStableCount = 0;
    legendSlot = slot;
}

// Returns the action's number, or -1 when the slot has none or it would be of no use. A toggle
// needs two pieces to switch between, and the slot's own piece must be owned as well.
int TopScreenWideItemsRuntime::GearSlotAction(int slot) const {
    TopScreenDpadAction action = TopScreenDpadAction::None;
    if (slot >= 0 && slot <= 2) {
        action = TopScreenDpadAction::SwordToggle;
    } else if (slot >= 3 && slot <= 5) {
        action = TopScreenDpadAction::ShieldToggle;
    } else if (slot >= 6 && slot <= 8) {
        action = TopScreenDpadAction::TunicToggle;
    } else if (slot == 18) {
        action = TopScreenDpadAction::Velloru;
    } else {
        return -1;
    }
    constexpr const char* kEquipmentFailure = "SingleScreen Gear hold cannot read the equipment";
    const bool child = Read32(kChildWord, kEquipmentFailure) != 0;
    const std::uint32_t owned = Read16(kOwnedEquipment, kEquipmentFailure);
    const int result = static_cast<int>(action);
    switch (action) {
        case TopScreenDpadAction::SwordToggle:
            // Both bits, 0x0002 and 0x0004, have to be set, and a child gets no sword toggle.
            if (child || (owned & 0x0006) != 0x0006) {
                return -1;
            }
            break;
        case TopScreenDpadAction::TunicToggle:
            // Counts the three tunic bits and asks for two: 0x0300 passes, 0x0100 alone does not.
            if (child || ((owned & 0x0100) != 0) + ((owned & 0x0200) != 0) + ((owned & 0x0400) != 0) < 2) {
                return -1;
            }
            break;
        case TopScreenDpadAction::ShieldToggle: {
            // The pair of shields depends on age: bits 0x10 and 0x20 for a child, 0x20 and 0x40
            // for an adult.
            const std::uint32_t needed = child ? 0x0030 : 0x0060;
            if ((owned & needed) != needed) {
                return -1;
            }
            break;
        }
        default: {
            // The instrument slot: either instrument in its inventory slot.
            constexpr const char* kFailure = "SingleScreen Gear hold cannot read the Velloru";
            const std::uint32_t slot7 = Read8(kInstrumentSlot7, kFailure);
            const std::uint32_t first = Read8(kInventory + slot7, kFailure);
            const std::uint32_t slot8 = Read8(kInstrumentSlot8, kFailure);
            const std::uint32_t second = Read8(kInventory + slot8, kFailure);
            // Returns here because slot 18 lies outside the three rows that the lookup below
            // covers.
            return first == 7 || second == 8 ? result : -1;
        }
    }
    // The slot's own piece of equipment: the game's mask of the column shifted to the row's field.
    constexpr const char* kShiftFailure = "SingleScreen Gear hold cannot read the equipment shifts";
    // Slot 7 is row 2, column 1, so its shift is byte 2 of one table and its mask word 1 of the
    // other.
    const auto row = static_cast<std::uint32_t>(slot / 3);
    const std::uint32_t shift = Read8(kEquipmentShifts + row, kShiftFailure);
    const std::uint32_t mask =
        Read32(kEquipmentMasks + 4 * (static_cast<std::uint32_t>(slot) - 3 * row), kShiftFailure);
    // A shift past the word's width reaches no owned bit (the guest's shift would give 0 there too).
    const std::uint64_t piece = shift < 32 ? (static_cast<std::uint64_t>(mask) << shift) & 0xFFFFFFFFu : 0;
    return (owned & piece) != 0 ? result : -1;
}

// A press of A on a slot with an action is kept from the game until it proves to be a tap or a
// hold. gearHoldSlot is the whole state: -1 while nothing is held, otherwise the slot the press
// began on.
void TopScreenWideItemsRuntime::UpdateGearHold(Sequence& sequence) {
    if (picker.phase != kTopScreenPickerIdle || viewModelActive || ReadWord(kGearPageMode) != 2) {
        gearHoldSlot = -1;
        return;
    }
    const std::uint32_t pressedCopy = ReadWord(kPadPressedCopy);
    const std::uint32_t pressed = pressedCopy != 0 ? pressedCopy : ReadWord(kPadPressed);
    const auto cursor = static_cast<std::int32_t>(ReadWord(kGearCursorSlot));
    // Clears A in both words; left in either one, the press could still be read there.
    const auto consumeA = [&] {
        WriteWord(kPadPressed, ReadWord(kPadPressed) & ~kTopScreenPadA);
        WriteWord(kPadPressedCopy, ReadWord(kPadPressedCopy) & ~kTopScreenPadA);
    };
    if (gearHoldSlot < 0) {
        // A slot without an action does not start a hold, so its A press is left untouched.
        if ((pressed & kTopScreenPadA) != 0 && GearSlotAction(cursor) >= 0) {
            consumeA();
            gearHoldSlot = cursor;
            gearHoldCount = 0;
        }
        return;
    }
    // Moving the cursor drops the hold, and the press held back is not given to the game.
    if (cursor != gearHoldSlot) {
        gearHoldSlot = -1;
        return;
    }
    const std::uint32_t held = ReadWord(kPadHeld);
    if ((held & kTopScreenPadA) == 0) {
        // A tap: the press held back on the first update reaches the game now.
        WriteWord(kPadPressedCopy, ReadWord(kPadPressedCopy) | kTopScreenPadA);
        gearHoldSlot = -1;
        return;
    }
    consumeA();
    const std::uint32_t previous = gearHoldCount++;
    // The count starts at 0 on the press itself, so the picker opens on the 15th update after it
    // on which A is still down.
    if (previous + 1 < kHoldUpdates) {
        return;
    }
    // Asked again at the end of the hold, since equipment is read from memory each time and may
    // have changed.
    const int action = GearSlotAction(gearHoldSlot);
    gearHoldSlot = -1;
    if (action < 0) {
        return;
    }
    // Has to run before isChild is copied below, because the picker chooses its set of slots by
    // it.
    ReadShortcutDrawState();
    picker = {};
    picker.phase = kTopScreenPickerOpening;
    picker.action = static_cast<TopScreenDpadAction>(action);
    picker.isChild = shortcutDraw.isChild;
    picker.slots = picker.isChild ? dpadChild : dpadAdult;
    picker.lastDirection = -1;
    picker.clearHold = -1;
    // A is still down at this point, so it is recorded as already pressed when the picker starts.
    picker.previousButtons = held;
    picker.fromGearPage = true;
    AppendUiSound(sequence, kUiSoundOpen);
}

}  // namespace WexorNativeGame
