/*
 * Turns the captured state into one HUD snapshot, mostly by copying fields and otherwise by
 * deriving values from them. The deriving helpers keep two failures apart: a source that was not
 * read leaves the result absent, while one that was read but cannot be used makes it invalid. An
 * index taken from the state is range-checked before it reaches an array. Within a button the
 * order matters, because its ammunition is looked up through the slot settled just before.
 */
#include "game/ui_model/content/UiHudContent.h"

#include "game/ui_model/content/ResolveWexorInventorySlotForItem.h"
#include "game/ui_model/content/UiHeartContent.h"

namespace wexor::ui {
namespace {

// Reduces a flag to exactly 0 or 1. Since an unread flag stays absent, a valid 0 means the flag
// was read and was clear.
UiContentValue<std::uint8_t> CopyFlag(const SemanticFlag& flag) {
    return flag.IsRead() ? ValidContent<std::uint8_t>(flag.value ? 1 : 0) : UiContentValue<std::uint8_t>{};
}

// Only whole hearts make a capacity the meter can show.
UiContentValue<std::uint16_t> HeartCapacity(const SemanticHalf& capacity) {
    if (!capacity.IsRead()) return {};
    // The low four bits are the part of a heart: 0x30 passes and gives 3, while 0x38 leaves 8 over
    // and is invalid. Bit 15 is not tested here, unlike in the heart count.
    if ((capacity.value & 0xFu) != 0) return InvalidContent<std::uint16_t>();
    return ValidContent(static_cast<std::uint16_t>(capacity.value / kWexorHealthUnitsPerHeart));
}

UiContentValue<std::uint8_t> SmallKeys(const WexorUiSemanticState& state) {
    const SemanticHalf& index = state.save_hud.key_scene_index;
    if (!index.IsRead()) return {};
    // An index at or past the count must stop here, since the next line uses it to read the array.
    // An unread index has already returned absent, so invalid means the scene was known but has no
    // key counter.
    if (index.value >= kWexorSmallKeyDungeonCount) return InvalidContent<std::uint8_t>();
    return CopyContent(state.save.small_keys[index.value]);
}

UiContentValue<std::uint8_t> AmmoOfSlot(const WexorUiSemanticState& state, const UiContentValue<InventorySlot>& slot) {
    // Absence has to be tested first: an absent slot is not valid either, so the next check would
    // turn it into invalid.
    if (slot.status == UiContentStatus::Absent) return {};
    const auto index = static_cast<std::size_t>(slot.value);
    // The index is computed even for an invalid slot but is used only after this check. Slot 15
    // still reads its counter; slot 16 gives invalid.
    if (!slot.IsValid() || index >= kWexorAmmoSlotCount) return InvalidContent<std::uint8_t>();
    return CopyContent(state.save.ammo[index]);
}

// Builds the buttons in index order. An item that is absent or invalid on button 0 leaves that
// button's slot absent, and its ammunition then becomes absent too.
std::array<UiHudButtonContent, kWexorButtonCount> Buttons(const WexorUiSemanticState& state) {
    const UiButtonSetState& current = state.save.buttons;
    std::array<UiHudButtonContent, kWexorButtonCount> buttons{};
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        UiHudButtonContent& button = buttons[i];
        button.index = static_cast<std::uint8_t>(i);
        button.item = CopyContent(current.items[i]);
        if (i == 0) {
            // Button 0 has no slot of its own in the set: its item decides.
            if (button.item.IsValid()) button.slot = ResolveWexorInventorySlotForItem(button.item.value);
        } else {
            // The set stores slots for buttons 1 and up only, so button 1 reads slots[0]; without
            // the offset each button would show its neighbour's slot.
            button.slot = CopyContent(current.slots[i - 1]);
        }
        button.extra = CopyContent(state.save_hud.button_extra[i]);
        button.ammo = AmmoOfSlot(state, button.slot);
    }
    return buttons;
}

// Gathers values stored apart into two pairs of the same layout: two halves of the pair's own,
// then the pair's element of each of two shared arrays. The position within `values` is the only
// thing that tells them apart, so both pairs must keep the same order.
std::array<UiHudPairContent, 2> Pairs(const UiSaveHudState& save_hud) {
    std::array<UiHudPairContent, 2> pairs{};
    pairs[0] = {0,
                {CopyContent(save_hud.half_155e), CopyContent(save_hud.half_1560), CopyContent(save_hud.half_1566[0]),
                 CopyContent(save_hud.half_156a[0])}};
    pairs[1] = {1,
                {CopyContent(save_hud.half_1562), CopyContent(save_hud.half_1564), CopyContent(save_hud.half_1566[1]),
                 CopyContent(save_hud.half_156a[1])}};
    return pairs;
}

}  // namespace

UiHudContentSnapshot BuildWexorUiHudContent(const WexorUiSemanticState& state) {
    const UiHudState& hud = state.hud;
    const UiSaveHudState& save_hud = state.save_hud;
    UiHudContentSnapshot content;
    content.health = CopyContent(hud.health);
    content.health_capacity = CopyContent(hud.health_capacity);
    // One call supplies both hearts and remainder, which keeps their statuses equal. The capacity
    // is checked separately, so hearts can be valid beside an invalid capacity: health 40 with
    // capacity 0x38 gives 2 hearts and no capacity.
    const UiHeartCount hearts = CountWexorHearts(hud.health);
    content.hearts = hearts.hearts;
    content.heart_remainder = hearts.remainder;
    content.heart_capacity = HeartCapacity(hud.health_capacity);
    content.half_15b2 = CopyContent(save_hud.half_15b2);
    content.hearts_alternate = CopyFlag(state.save.hearts_alternate);
    content.magic = {CopyContent(hud.magic), CopyContent(hud.magic_capacity), CopyContent(state.save.byte_46),
                     CopyFlag(state.save.magic_acquired), CopyFlag(state.save.magic_extended)};
    content.half_1580 = CopyContent(hud.half_1580);
    content.half_1582 = CopyContent(save_hud.half_1582);
    content.half_1586 = CopyContent(hud.half_1586);
    content.half_1588 = CopyContent(hud.half_1588);
    content.currency = CopyContent(hud.currency);
    content.half_155c = CopyContent(save_hud.half_155c);
    content.half_e8 = CopyContent(state.save.half_e8);
    content.small_keys = SmallKeys(state);
    content.buttons = Buttons(state);
    content.pairs = Pairs(save_hud);
    content.hud_visibility_mode = CopyContent(hud.hud_visibility_mode);
    content.half_1578 = CopyContent(hud.half_1578);
    content.half_157e = CopyContent(save_hud.half_157e);
    content.half_157c = CopyContent(hud.half_157c);
    content.byte_1576 = CopyContent(save_hud.byte_1576);
    content.half_1594 = CopyContent(hud.half_1594);
    content.half_1596 = CopyContent(hud.half_1596);
    content.half_7e = CopyContent(state.save.half_7e);
    content.key_scene_index = CopyContent(save_hud.key_scene_index);
    return content;
}

}  // namespace wexor::ui
