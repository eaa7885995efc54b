// The wide items runtime's shortcut column and D-pad picker over guest memory: the readers of the game's
// item page, equipment and inventory, the per-update step with its input consumption and guest calls,
// and the two configuration setters.
#include <stdexcept>

#include "game/topscreen/items/TopScreenWideItemsRuntime.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

constexpr const char* kReadFailure = "SingleScreen Items cannot read native draw state";
constexpr const char* kWriteFailure = "SingleScreen Items cannot write native shortcut state";

// Guest words of the item and gear pages.
constexpr std::uint32_t kPadHeld = 0x0050AF10;
// Pressed and repeat input each exist as a word and a copy. UpdateShortcuts prefers a non-zero
// copy, so consuming input has to clear both or the same press would be read again.
constexpr std::uint32_t kPadPressed = 0x0050AF14;
constexpr std::uint32_t kPadPressedCopy = 0x0050AF18;
constexpr std::uint32_t kPadRepeat = 0x0050AF2C;
constexpr std::uint32_t kPadRepeatCopy = 0x0050AF30;
// Mode 2 counts as open for input on either page, while ReadShortcutDrawState accepts any non-zero
// item page mode for drawing.
constexpr std::uint32_t kItemPageMode = 0x0050672C;
constexpr std::uint32_t kGearPageMode = 0x00504484;
constexpr std::uint32_t kItemColumn = 0x00506770;
constexpr std::uint32_t kItemRow = 0x00506774;
constexpr std::uint32_t kSelectedSlot = 0x00506760;
constexpr std::uint32_t kIconGroup = 0x00506734;
constexpr std::uint32_t kShortcutColumn = 0x0050678C;
constexpr std::uint32_t kShortcutRow = 0x00506790;
constexpr std::uint32_t kShortcutFlag = 0x005067A4;
constexpr std::uint32_t kItemSubMode = 0x00506730;
constexpr std::uint32_t kSubScreenOpen = 0x00506758;
constexpr std::uint32_t kAssignmentCountdown = 0x0050677C;
constexpr std::uint32_t kTouchActive = 0x0050BB40;
constexpr std::uint32_t kTouchX = 0x0050BB3A;
constexpr std::uint32_t kTouchY = 0x0050BB3C;
constexpr std::uint32_t kChildWord = 0x0058795C;
constexpr std::uint32_t kZrItem = 0x005879DB;
constexpr std::uint32_t kZlItem = 0x005879DC;
constexpr std::uint32_t kEquipped = 0x005879E2;
constexpr std::uint32_t kInventory = 0x005879E4;
// The two boots entries directly follow the 24 inventory slots (0x005879E4 + 24 = 0x005879FC), so
// OwnedInSlot, which stops at slot 23, does not reach them.
constexpr std::uint32_t kHeavyBootsEntry = 0x005879FC;
constexpr std::uint32_t kFloatingBootsEntry = 0x005879FD;
constexpr std::uint32_t kOwnedEquipment = 0x00587A0E;
constexpr std::uint32_t kLongSword = 0x005879AA;
constexpr std::uint32_t kItemSlots = 0x0053CC44;
constexpr std::uint32_t kViewModelObject = 0x004FC67C;
constexpr std::uint32_t kDescriptionSelector = 0x005C1885;
constexpr std::uint32_t kDescriptionContext = 0x005C1878;

// Game functions the column calls.
constexpr std::uint32_t kSlotIconFunction = 0x002F8D40;
constexpr std::uint32_t kPreviewItemFunction = 0x002E9B00;
constexpr std::uint32_t kDescriptionFunction = 0x002E9A1C;
constexpr std::uint32_t kDescriptionTextFunction = 0x002E9A3C;

constexpr std::uint32_t kUiSoundOpen = 0x01000497;

// The enumerator's value doubles as the index into the picker's item array, so renumbering the
// actions moves their cells.
std::uint8_t ActionIndex(TopScreenDpadAction action) {
    return static_cast<std::uint8_t>(action);
}

// Where the game draws the icon of an inventory slot; four slots sit off the regular grid.
std::pair<std::uint32_t, std::uint32_t> SlotIconPosition(std::uint32_t slot) {
    switch (slot) {
        case 5:
            return {271, 7};
        case 23:
            return {271, 191};
        case 11:
            return {275, 73};
        case 17:
            return {263, 125};
        default:
            // Six columns, 48 apart both ways: slot 8 is column 2, row 1, at 107,55. By this
            // formula slot 11 would be at 251,55, but the case above puts it at 275,73.
            return {(slot % 6) * 48 + 11, (slot / 6) * 48 + 7};
    }
}

}  // namespace

void TopScreenWideItemsRuntime::ClearPicker() {
    picker = {};
}

// Compares the validated order, so handing back the current order returns early and leaves a pick
// or swap in progress alone.
void TopScreenWideItemsRuntime::SetShortcutOrder(const std::array<std::uint8_t, 4>& order) {
    const std::array<std::uint8_t, 4> valid = ValidTopScreenItemsShortcutOrder(order);
    if (valid == shortcuts.order) {
        return;
    }
    shortcuts.order = valid;
    // Pick, swap and hold refer to rows of the old order, so they are cancelled together.
    shortcuts.picked = -1;
    shortcuts.swapTarget = -1;
    shortcuts.swapStep = -1;
    shortcuts.holdCount = -1;
    shortcuts.orderChanged = false;
    // The cursor keeps its row, which may now hold another action; the next UpdateShortcuts that
    // gets past the picker handles the description.
    shortcutDescriptionPending = true;
    ClearPicker();
}

void TopScreenWideItemsRuntime::SetDpadAssignments(const TopScreenDpadAssignment& child,
                                                   const TopScreenDpadAssignment& adult) {
    // The picker edits its own copy of one age's slots, and RunPicker writes that copy back. If
    // the new assignment for that age differs, the picker is closed so that its stale copy cannot
    // overwrite it; a change to the other age leaves it open.
    if (picker.phase != kTopScreenPickerIdle && (picker.isChild ? child : adult) != picker.slots) {
        ClearPicker();
    }
    dpadChild = child;
    dpadAdult = adult;
}

// Zeroes the pressed and repeat words with their copies, but not the held word, which the picker
// needs to follow buttons from one update to the next.
void TopScreenWideItemsRuntime::ConsumePickerInput() {
    for (const std::uint32_t address : {kPadPressed, kPadPressedCopy, kPadRepeat, kPadRepeatCopy}) {
        WriteWord(address, 0);
    }
}

// The table gives the slot an item belongs to, and the slot must then contain that very item; a
// slot holding something else counts as not owned. Slot numbers above 23 are rejected before the
// inventory is read.
bool TopScreenWideItemsRuntime::OwnedInSlot(std::uint32_t item, const char* failure) const {
    const std::uint32_t slot = Read8(kItemSlots + item, failure);
    return slot <= 23 && Read8(kInventory + slot, failure) == item;
}

// Cancels an open picker, or a hold that may still open one, once its page closes or the age
// changes. An open picker is checked against its own page and age, a hold in the shortcut column
// against the item page and age, and a gear hold against the gear page alone.
void TopScreenWideItemsRuntime::ObserveDpadPickerPage() {
    bool watchGear = false;
    bool age = false;
    bool checkAge = true;
    if (picker.phase != kTopScreenPickerIdle) {
        watchGear = picker.fromGearPage;
        age = picker.isChild;
    } else {
        if (shortcuts.holdCount < 0 && gearHoldSlot < 0) {
            return;
        }
        watchGear = shortcuts.holdCount < 0;
        // This is the age from the previous ReadShortcutDrawState. UpdateShortcuts calls this
        // method before that read; in the opposite order the age would be compared with itself and
        // a change would go unnoticed.
        age = shortcutDraw.isChild;
        checkAge = !watchGear;
    }
    const bool open = ReadWord(watchGear ? kGearPageMode : kItemPageMode) == 2;
    const bool stays = open && (!checkAge || (ReadWord(kChildWord) != 0) == age);
    if (stays) {
        return;
    }
    ClearPicker();
    pickerDraw = {};
    shortcuts.holdCount = -1;
    gearHoldSlot = -1;
    gearHoldCount = 0;
}

// Equipment, age and instrument are filled in before the visibility test at the end, so the picker
// and the input code can use them even when valid stays false.
void TopScreenWideItemsRuntime::ReadShortcutDrawState() {
    shortcutDraw = {};
    constexpr const char* kEquipmentFailure = "SingleScreen Items cannot read shortcut equipment";
    const std::uint32_t owned = Read16(kOwnedEquipment, kEquipmentFailure);
    const std::uint32_t equipped = Read16(kEquipped, kEquipmentFailure);
    const std::uint32_t heavyEntry = Read8(kHeavyBootsEntry, kEquipmentFailure);
    const std::uint32_t floatingEntry = Read8(kFloatingBootsEntry, kEquipmentFailure);
    shortcutDraw.isChild = ReadWord(kChildWord) != 0;
    // Each pair of boots counts as owned through either its equipment bit or its inventory entry.
    shortcutDraw.bothBootsOwned =
        ((owned & 0x2000) != 0 || heavyEntry == 69) && (floatingEntry == 70 || (owned & 0x4000) != 0);
    const std::uint32_t boots = (equipped >> 12) & 0xF;
    // The top four bits select the worn boots: 1 to 3 become items 68 to 70, so 0x2000 gives 69.
    // Zero or a larger value falls back to 68.
    shortcutDraw.bootsItem = static_cast<std::uint8_t>(boots >= 1 && boots <= 3 ? boots + 67 : 68);
    constexpr const char* kInventoryFailure = "SingleScreen Items cannot read shortcut inventory";
    if (OwnedInSlot(7, kInventoryFailure)) {
        shortcutDraw.instrumentItem = 7;
    }
    // Tested second so that item 8 wins when both instruments are found.
    if (OwnedInSlot(8, kInventoryFailure)) {
        shortcutDraw.instrumentItem = 8;
    }
    if (ReadWord(kItemPageMode) == 0 || ReadWord(kSubScreenOpen) != 0 || ReadWord(kAssignmentCountdown) != 0) {
        return;
    }
    shortcutDraw.dimmed = ReadWord(kItemSubMode) > 1;
    shortcutDraw.valid = true;
}

// Fills one cell per available action and leaves the others at their defaults. Instrument and
// boots come from shortcutDraw, so ReadShortcutDrawState must have run earlier in the update.
void TopScreenWideItemsRuntime::ReadDpadPickerDrawState() {
    pickerDraw = {};
    std::array<std::uint8_t, 15>& items = pickerDraw.items;
    constexpr const char* kEquipmentFailure = "SingleScreen picker cannot read native equipment";
    const std::uint32_t owned = Read16(kOwnedEquipment, kEquipmentFailure);
    const std::uint32_t equipped = Read16(kEquipped, kEquipmentFailure);
    constexpr const char* kInventoryFailure = "SingleScreen picker cannot read native inventory";
    const auto at = [&](TopScreenDpadAction action) -> std::uint8_t& { return items[ActionIndex(action)]; };
    at(TopScreenDpadAction::Velloru) = shortcutDraw.instrumentItem;
    at(TopScreenDpadAction::ItemZr) = static_cast<std::uint8_t>(Read8(kZrItem, kInventoryFailure));
    at(TopScreenDpadAction::ItemZl) = static_cast<std::uint8_t>(Read8(kZlItem, kInventoryFailure));
    if ((owned & 0x2000) != 0 || Read8(kHeavyBootsEntry, kInventoryFailure) == 69) {
        at(TopScreenDpadAction::DrummetBoots) = 69;
    }
    if ((owned & 0x4000) != 0 || Read8(kFloatingBootsEntry, kInventoryFailure) == 70) {
        at(TopScreenDpadAction::SkiffelBoots) = 70;
    }
    if (shortcutDraw.bothBootsOwned) {
        at(TopScreenDpadAction::AllBootsToggle) = shortcutDraw.bootsItem;
    }
    if (OwnedInSlot(14, kInventoryFailure)) {
        at(TopScreenDpadAction::Boomerang) = 14;
    }
    if (OwnedInSlot(6, kInventoryFailure)) {
        at(TopScreenDpadAction::Slingshot) = 6;
    }
    const std::uint32_t sword = equipped & 0xF;
    const std::uint32_t shield = (equipped >> 4) & 0xF;
    const std::uint32_t tunic = (equipped >> 8) & 0xF;
    const auto inRange = [](std::uint32_t value) { return value >= 1 && value <= 3; };
    // A sword toggle needs both ownership bits of 0x6 and a sword in hand; equipped values 1 to 3
    // become items 59 to 61.
    if ((owned & 0x6) == 0x6 && inRange(sword)) {
        at(TopScreenDpadAction::SwordToggle) = static_cast<std::uint8_t>(sword + 58);
    }
    // Two of the three tunics are enough for a toggle, whichever two they are.
    const int tunics = ((owned & 0x100) != 0) + ((owned & 0x200) != 0) + ((owned & 0x400) != 0);
    if (tunics >= 2 && inRange(tunic)) {
        // For 1 to 3 the OR equals adding 64, giving items 65 to 67.
        at(TopScreenDpadAction::TunicToggle) = static_cast<std::uint8_t>(tunic | 0x40);
    }
    if ((owned & 0x60) == 0x60 && inRange(shield)) {
        at(TopScreenDpadAction::ShieldToggle) = static_cast<std::uint8_t>(shield + 61);
    }
    // This cell is a flag, not an item: it is set only while the picker is open, the view model
    // object exists and the current action leads to an item that can be shown.
    items[TopScreenDpadPickerDrawState::kViewModelAvailable] =
        picker.phase != kTopScreenPickerIdle && ReadWord(kViewModelObject) != 0 && PickerViewItem() >= 0;
}

// Maps the picker's action to the item the view model should show, or -1 for none. Toggles show
// what is equipped now, so the result changes with the equipment while the action stays the same.
std::int32_t TopScreenWideItemsRuntime::PickerViewItem() const {
    const TopScreenDpadAction action = picker.action;
    if (action == TopScreenDpadAction::None || action == TopScreenDpadAction::View ||
        action == TopScreenDpadAction::MinimapToggle) {
        return -1;
    }
    constexpr const char* kFailure = "SingleScreen View Model cannot read the equipment";
    const std::uint32_t equipped = Read16(kEquipped, kFailure);
    const std::uint32_t zr = Read8(kZrItem, kFailure);
    const std::uint32_t zl = Read8(kZlItem, kFailure);
    // Takes one four-bit equipment field, adds the base for 1 to 3 and otherwise uses the
    // fallback. With equipped at 0x0013 the sword is 3 + 58 = 61 and the shield 1 + 61 = 62.
    const auto field = [&](unsigned shift, std::uint32_t base, std::uint32_t fallback) {
        const std::uint32_t value = (equipped >> shift) & 0xF;
        return value >= 1 && value <= 3 ? value + base : fallback;
    };
    std::uint32_t item = 0;
    switch (action) {
        case TopScreenDpadAction::Velloru:
            item = shortcutDraw.instrumentItem != 0xFF ? shortcutDraw.instrumentItem : 7;
            break;
        case TopScreenDpadAction::DrummetBoots:
            item = 69;
            break;
        case TopScreenDpadAction::SkiffelBoots:
            item = 70;
            break;
        case TopScreenDpadAction::ItemZr:
        case TopScreenDpadAction::ItemZl: {
            const std::uint32_t button = action == TopScreenDpadAction::ItemZr ? zr : zl;
            // Button items above 61 become 255, which the final range test turns into -1. Item 61
            // passes and goes through the sword variants below.
            item = button > 61 ? 255 : button;
            break;
        }
        case TopScreenDpadAction::SwordToggle:
            item = field(0, 58, 59);
            break;
        case TopScreenDpadAction::AllBootsToggle:
            item = field(12, 67, 68);
            break;
        case TopScreenDpadAction::Boomerang:
            item = 14;
            break;
        case TopScreenDpadAction::Slingshot:
            item = 6;
            break;
        case TopScreenDpadAction::TunicToggle:
            item = field(8, 64, 65);
            break;
        case TopScreenDpadAction::ShieldToggle:
            item = field(4, 61, 62);
            break;
        default:
            return -1;
    }
    if (item == 61) {
        // The third sword shows its long or its broken variant.
        constexpr const char* kSwordFailure = "SingleScreen View Model cannot read the sword state";
        // The long sword byte is tested first, so it wins over the ownership bit; with neither set
        // the item stays 61.
        if (Read8(kLongSword, kSwordFailure) != 0) {
            item = 123;
        } else if ((Read16(kOwnedEquipment, kSwordFailure) & 0x0008) != 0) {
            item = 85;
        }
    }
    // Item 68 has no view, so the boots toggle returns -1 while the first boots, or none, are
    // equipped.
    return item > 123 || item == 68 ? -1 : static_cast<std::int32_t>(item);
}

// Appends the preview and description calls for the row under the cursor. The extra text is only
// for the boots row with both boots owned and boots other than 68 worn: item 69 asks for text
// 0x745.
void TopScreenWideItemsRuntime::AppendShortcutDescription(Sequence& sequence) {
    AppendCall(sequence, kPreviewItemFunction, {0xFFFFFFFF, 0, 0, 0});
    AppendCall(sequence, kDescriptionFunction, {kDescriptionContext, 0, 0, 0});
    if (shortcuts.cursor >= 0 &&
        ResolveTopScreenItemsShortcutAction(shortcuts.order, static_cast<std::uint32_t>(shortcuts.cursor)) ==
            TopScreenDpadAction::AllBootsToggle &&
        shortcutDraw.bothBootsOwned && shortcutDraw.bootsItem != 68) {
        AppendCall(sequence, kDescriptionTextFunction, {kDescriptionContext, shortcutDraw.bootsItem + 0x700u, 1, 0});
        Write8(kDescriptionSelector, 1, "SingleScreen Items cannot select the boots description");
    }
}

// Appends only the closing sound and no preview call, so a caller whose page is still open has to
// restore the preview itself.
void TopScreenWideItemsRuntime::CloseViewModel(Sequence& sequence) {
    viewModelActive = false;
    viewModelClosed = true;
    AppendUiSound(sequence, kTopScreenUiSoundClose);
}

std::int32_t TopScreenWideItemsRuntime::TouchedShortcutRow() {
    constexpr const char* kFailure = "SingleScreen Items cannot read shortcut touch input";
    if (Read16(kTouchActive, kFailure) == 0) {
        return -1;
    }
    const std::uint32_t x = Read16(kTouchX, kFailure);
    const std::uint32_t y = Read16(kTouchY, kFailure);
    // Anything outside the 256-wide, 198-high touch range is no row.
    if (x > 255 || y > 197) {
        return -1;
    }
    // The lower screen's column, mapped onto the wide grid's coordinates.
    const double gx = (static_cast<double>(x) - 2.0) / 0.85 - 44.0;
    // The accepted band is 42 wide, like a normal row icon, and corresponds to touch x 8 to 43: x
    // 8 maps to about -36.9 and x 44 to about 5.4, just outside.
    if (gx < -37.0 || gx > 5.0) {
        return -1;
    }
    for (std::int32_t row = 0; row < 4; ++row) {
        const std::uint32_t top = 7 + 48 * static_cast<std::uint32_t>(row);
        // Both ends count, so row 1 takes y 55 to 97; a touch at 98 to 102 falls between rows and
        // gives -1.
        if (y >= top && y <= top + 42) {
            return row;
        }
    }
    return -1;
}

void TopScreenWideItemsRuntime::RunPicker(Sequence& sequence, bool pickerPageOpen, std::uint32_t held) {
    // Saved before the step, which works on the picker itself, so a change is stored under the age
    // the picker was opened for.
    const bool age = picker.isChild;
    const TopScreenDpadPickerStep step = AdvanceTopScreenDpadPicker(picker, pickerPageOpen, shortcutDraw.isChild, held);
    // Input is consumed even in the update where the page has closed, and a changed assignment and
    // the sound below are still delivered then.
    ConsumePickerInput();
    if (step.changed) {
        (age ? dpadChild : dpadAdult) = picker.slots;
        if (onDpadAssignmentsChanged) {
            onDpadAssignmentsChanged(age, picker.slots);
        }
    }
    AppendUiSound(sequence, step.sound);
    if (!pickerPageOpen) {
        return;
    }
    ReadDpadPickerDrawState();
    // A view request is dropped when the action has no item to show.
    if (step.viewRequested) {
        const std::int32_t item = PickerViewItem();
        if (item >= 0) {
            EnterViewModel(sequence, 1, item);
        }
    }
}

// Starts the picker from the item page on a copy of the current age's assignment; edits reach
// dpadChild or dpadAdult only through RunPicker.
void TopScreenWideItemsRuntime::OpenPicker(Sequence& sequence, TopScreenDpadAction action, std::uint32_t held) {
    picker.fromGearPage = false;
    picker.action = action;
    picker.isChild = shortcutDraw.isChild;
    picker.slots = picker.isChild ? dpadChild : dpadAdult;
    picker.phaseUpdates = 0;
    picker.totalUpdates = 0;
    picker.lastDirection = -1;
    picker.clearHold = -1;
    // Buttons already down count as previous, so the press that opened the picker is not taken as
    // a new one.
    picker.previousButtons = held;
    picker.phase = kTopScreenPickerOpening;
    // Runs the first step at once, so the draw state read next already reflects it; the step's
    // result is not used.
    AdvanceTopScreenDpadPicker(picker, true, picker.isChild, held);
    ReadDpadPickerDrawState();
    ConsumePickerInput();
    AppendUiSound(sequence, kUiSoundOpen);
}

// Carries the result of the shortcut step over to guest memory and the call sequence: first the
// consumed input, then the icon of the slot being left, then the cursor words.
void TopScreenWideItemsRuntime::ApplyShortcutUpdate(Sequence& sequence, const TopScreenItemsShortcutUpdate& update) {
    const auto clearBits = [&](std::uint32_t address, std::uint32_t mask) {
        if (mask != 0) {
            // Clears only the consumed bits and leaves the other buttons for the guest's own code;
            // a zero mask writes nothing.
            WriteWord(address, ReadWord(address) & ~mask);
        }
    };
    clearBits(kPadRepeat, update.consumeRepeat);
    clearBits(kPadRepeatCopy, update.consumeRepeat);
    clearBits(kPadPressed, update.consumePressed);
    clearBits(kPadPressedCopy, update.consumePressed);
    if (update.entered) {
        const std::uint32_t slot = ReadWord(kSelectedSlot);
        const std::uint32_t group = ReadWord(kIconGroup);
        // Without an icon group, or with a slot beyond the 24, no icon call is made.
        if (slot <= 23 && group != 0) {
            const auto [x, y] = SlotIconPosition(slot);
            Call call;
            call.pc = kSlotIconFunction;
            call.r = {group, slot, x, y};
            call.hasStackArgs = true;
            call.stack0 = 42;
            call.stack1 = 42;
            sequence.calls.push_back(call);
        }
    }
    if (update.moved) {
        WriteWord(kItemColumn, update.column);
        WriteWord(kItemRow, update.row);
        // Moving within or into the column also sets the shortcut cursor, its flag and a new
        // description. With moved and left both set, only the two item cursor words are written.
        if (!update.left) {
            WriteWord(kShortcutColumn, 0);
            WriteWord(kShortcutRow, update.row);
            WriteWord(kShortcutFlag, 1);
            AppendShortcutDescription(sequence);
        }
    } else if (update.left) {
        WriteWord(kShortcutColumn, update.column);
        WriteWord(kShortcutRow, update.row);
        WriteWord(kShortcutFlag, 0);
    }
}

// Runs one update of the column. Page and age checks come first, then the fresh draw state and
// input; an open picker takes the whole update and returns, so the column advances only while the
// picker is idle.
void TopScreenWideItemsRuntime::UpdateShortcuts(Sequence& sequence) {
    ObserveDpadPickerPage();
    ReadShortcutDrawState();
    TopScreenItemsShortcutInput input;
    input.pageOpen = ReadWord(kItemPageMode) == 2;
    input.column = ReadWord(kItemColumn);
    input.row = static_cast<std::int32_t>(ReadWord(kItemRow));
    const std::uint32_t repeat = ReadWord(kPadRepeatCopy);
    input.repeatButtons = repeat != 0 ? repeat : ReadWord(kPadRepeat);
    const std::uint32_t pressed = ReadWord(kPadPressedCopy);
    input.pressedButtons = pressed != 0 ? pressed : ReadWord(kPadPressed);
    input.heldButtons = ReadWord(kPadHeld);
    const std::uint32_t held = input.heldButtons;

    const bool viewFromPicker = viewModelActive && viewModelMode == 1;
    const bool pickerPageOpen = picker.fromGearPage ? ReadWord(kGearPageMode) == 2 : input.pageOpen;
    if (picker.phase != kTopScreenPickerIdle) {
        // While an item is viewed from the picker, the picker itself stands still. If the page
        // closes or the age changes, control falls to RunPicker instead.
        if (viewFromPicker && pickerPageOpen && shortcutDraw.isChild == picker.isChild) {
            // New presses come from the held word and the previous buttons, because the guest's
            // pressed words are cleared on every picker update.
            StepViewModel(sequence, held, held & ~picker.previousButtons);
            picker.previousButtons = held;
            ConsumePickerInput();
            ReadDpadPickerDrawState();
            return;
        }
        RunPicker(sequence, pickerPageOpen, held);
        return;
    }
    if (viewFromPicker) {
        CloseViewModel(sequence);  // the picker's page is gone: no preview to restore
    }
    // These conditions mirror RowEnabled in the presentation; if they drifted apart, a row drawn
    // as dimmed could still react, or the reverse.
    for (std::uint32_t position = 0; position < 4; ++position) {
        switch (ResolveTopScreenItemsShortcutAction(shortcuts.order, position)) {
            case TopScreenDpadAction::Velloru:
                input.enabled[position] = shortcutDraw.instrumentItem != 0xFF;
                break;
            case TopScreenDpadAction::AllBootsToggle:
                input.enabled[position] = !shortcutDraw.isChild && shortcutDraw.bothBootsOwned;
                break;
            default:
                input.enabled[position] = true;
                break;
        }
    }
    input.touchedRow = TouchedShortcutRow();
    if (input.touchedRow >= 0 && input.touchedRow == shortcuts.cursor) {
        input.pressedButtons |= kTopScreenPadA;  // a touch on the cursor's own row taps it
    }
    const TopScreenItemsShortcutUpdate update = AdvanceTopScreenItemsShortcuts(shortcuts, input);
    if (!input.pageOpen && !picker.fromGearPage) {
        ClearPicker();
    }
    ApplyShortcutUpdate(sequence, update);
    // A move has already appended its description, so the pending one is added only without a
    // move. The flag is cleared either way, since entering the column later appends its own.
    if (shortcutDescriptionPending && shortcuts.cursor >= 0 && !update.moved) {
        AppendShortcutDescription(sequence);
    }
    shortcutDescriptionPending = false;
    if (update.orderChanged) {
        AppendShortcutDescription(sequence);
        if (onShortcutOrderChanged) {
            onShortcutOrderChanged(shortcuts.order);
        }
    }
    // Comes after the step's input and cursor writes, because OpenPicker clears all remaining
    // pressed and repeat input.
    if (update.pickerAction != TopScreenDpadAction::None) {
        OpenPicker(sequence, update.pickerAction, held);
    }
    constexpr std::array<std::uint32_t, 4> kSounds = {0, 0x0100048E, 0x0100048D, 0x0100048F};
    // Index 0 means silence, and an index past the table is ignored; sound 2 plays 0x0100048D.
    if (update.sound != 0 && update.sound < kSounds.size()) {
        AppendUiSound(sequence, kSounds[update.sound]);
    }
}

}  // namespace WexorNativeGame
