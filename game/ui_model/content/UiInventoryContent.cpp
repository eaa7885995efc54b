/*
 * Unpacks the packed words of the save into one entry per category, upgrade, quest item and
 * dungeon flag, and follows the chosen item grid from position to slot to item and ammunition.
 * Each entry is given its own number where it has one, even if its source was not read, so a
 * reader can identify it whatever its status. Unread sources leave values absent; values out of
 * range become invalid.
 */
#include "game/ui_model/content/UiInventoryContent.h"

namespace wexor::ui {
namespace {

// Where one upgrade's level lies in the upgrades word and what each level gives. The mask is in
// place, not shifted down, so `shift` must equal the position of its lowest set bit.
struct UpgradeField {
    std::uint32_t mask;
    std::uint32_t shift;
    std::array<std::uint16_t, kWexorUpgradeLevelCount> capacities;
};

// The row's position is the upgrade type. The row with mask 0x3000 has two bits and cannot exceed
// level 3; the others have three bits and can hold levels 4 to 7, for which there is no capacity.
// Rows of zeros yield a valid capacity of 0, not an invalid one.
constexpr std::array<UpgradeField, kWexorUpgradeTypeCount> kUpgradeFields = {{
    {0x7, 0, {0, 30, 40, 50}},
    {0x38, 3, {0, 20, 30, 40}},
    {0x1C0, 6, {0, 0, 0, 0}},
    {0xE00, 9, {0, 0, 0, 0}},
    {0x3000, 12, {99, 200, 500, 500}},
    {0x1C000, 14, {0, 30, 40, 50}},
    {0xE0000, 17, {0, 10, 20, 30}},
    {0x700000, 20, {0, 20, 30, 40}},
}};

constexpr std::size_t kNoQuestItem = 24;

// A field of a read source; the source's status decides.
template <typename T>
UiContentValue<std::uint8_t> Bits(const SemanticValue<T>& source, std::uint32_t shift, std::uint32_t mask) {
    // Here the mask applies after the shift, so callers pass it as low bits. For word 0x1234,
    // shift 8 and mask 0xF give 2. The masks in use, 0xF and 1, fit the 8-bit result.
    if (!source.IsRead()) return {};
    return ValidContent(static_cast<std::uint8_t>((static_cast<std::uint32_t>(source.value) >> shift) & mask));
}

std::array<UiInventoryUpgradeContent, kWexorUpgradeTypeCount> Upgrades(const SemanticWord& upgrades) {
    std::array<UiInventoryUpgradeContent, kWexorUpgradeTypeCount> content{};
    for (std::size_t t = 0; t < content.size(); ++t) {
        const UpgradeField& field = kUpgradeFields[t];
        content[t].type = static_cast<std::uint32_t>(t);
        if (!upgrades.IsRead()) continue;
        // Word 0x10 under mask 0x38 and shift 3 is level 2, which for type 1 means capacity 30. A
        // level of 5 would still be reported as valid, with only its capacity invalid.
        const auto level = static_cast<std::uint8_t>((upgrades.value & field.mask) >> field.shift);
        content[t].level = ValidContent(level);
        content[t].capacity =
            level < kWexorUpgradeLevelCount ? ValidContent(field.capacities[level]) : InvalidContent<std::uint16_t>();
    }
    return content;
}

// Returns a pointer into `state`, so it must not outlive it. Null covers both an unread selector
// and any value other than 0 or 1.
const SemanticRun<InventorySlot, kWexorItemGridSize>* SelectedGrid(const WexorUiSemanticState& state) {
    const SemanticWord& select = state.save.inventory_grid_select;
    if (!select.IsRead()) return nullptr;
    if (select.value == 1) return &state.pause.item_grid_a;
    if (select.value == 0) return &state.pause.item_grid_b;
    return nullptr;
}

std::array<UiInventoryGridContent, kWexorItemGridSize> Grid(const WexorUiSemanticState& state) {
    std::array<UiInventoryGridContent, kWexorItemGridSize> grid{};
    const auto* selected = SelectedGrid(state);
    for (std::size_t position = 0; position < grid.size(); ++position) {
        UiInventoryGridContent& entry = grid[position];
        entry.position = static_cast<std::uint8_t>(position);
        if (selected == nullptr || !(*selected)[position].IsRead()) continue;
        const InventorySlot slot = (*selected)[position].value;
        const auto index = static_cast<std::size_t>(slot);
        entry.slot = ValidContent(slot);
        // Items and ammunition have different limits, so each index is checked against its own
        // array: slot 20 has an item but invalid ammunition. The slot itself is reported as valid
        // even when it is past both.
        entry.item = index < kInventorySlotCount ? CopyContent(state.save.items[index]) : InvalidContent<ItemId>();
        entry.ammo = index < kWexorAmmoSlotCount ? CopyContent(state.save.ammo[index]) : InvalidContent<std::uint8_t>();
    }
    return grid;
}

}  // namespace

UiInventoryContent BuildWexorUiInventoryContent(const WexorUiSemanticState& state) {
    const UiSaveState& save = state.save;
    UiInventoryContent content;
    for (std::size_t k = 0; k < kWexorEquipmentCategoryCount; ++k) {
        // Categories are packed four bits apart, lowest first, and both words use the same layout:
        // category 2 starts at bit 8 in each.
        const auto shift = static_cast<std::uint32_t>(4 * k);
        content.equipment[k] = {static_cast<std::uint8_t>(k), Bits(save.buttons.equipment, shift, 0xF),
                                Bits(save.equipment_owned, shift, 0xF)};
    }
    content.upgrades = Upgrades(save.upgrades);
    for (std::size_t q = 0; q < kWexorQuestItemCount; ++q) {
        content.quest_items[q].item = static_cast<std::uint8_t>(q);
        // The excluded item is invalid whether or not the quest word was read; the others turn
        // absent when it was not.
        content.quest_items[q].owned = q == kNoQuestItem ? InvalidContent<std::uint8_t>()
                                                         : Bits(save.quest_items, static_cast<std::uint32_t>(q), 1);
    }
    for (std::size_t d = 0; d < kWexorDungeonCount; ++d) {
        for (std::uint32_t f = 0; f < kWexorDungeonFlagCount; ++f) {
            content.dungeon_items[d].flags[f] = {static_cast<std::uint8_t>(f), Bits(save.dungeon_items[d], f, 1)};
        }
    }
    content.grid = Grid(state);
    return content;
}

}  // namespace wexor::ui
