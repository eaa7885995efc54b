#pragma once

// What the pause menu's inventory pages show, derived from the captured UI state: the equipment owned and
// equipped per category, the upgrade levels with the capacity each gives, the quest items, the three
// flags of each dungeon and the item grid with the item and ammunition behind each position. Pure: reads
// nothing but the state.

#include <array>
#include <cstdint>

#include "game/ui_model/ItemId.h"
#include "game/ui_model/content/UiContentValue.h"
#include "game/ui_model/state/WexorUiSemanticState.h"

namespace wexor::ui {

inline constexpr std::size_t kWexorEquipmentCategoryCount = 4;
inline constexpr std::size_t kWexorUpgradeTypeCount = 8;
inline constexpr std::size_t kWexorUpgradeLevelCount = 4;
// Quest item 24 has a bit but nothing to show.
inline constexpr std::size_t kWexorQuestItemCount = 25;
inline constexpr std::size_t kWexorDungeonFlagCount = 3;

struct UiInventoryEquipmentContent {
    std::uint8_t category = 0;
    // The category's 4-bit field of the current button set's equipment word, and of the owned word.
    UiContentValue<std::uint8_t> equipped{};
    UiContentValue<std::uint8_t> owned{};
};

struct UiInventoryUpgradeContent {
    std::uint32_t type = 0;
    UiContentValue<std::uint8_t> level{};
    // Invalid for a level past the last.
    UiContentValue<std::uint16_t> capacity{};
};

struct UiInventoryQuestItemContent {
    std::uint8_t item = 0;
    UiContentValue<std::uint8_t> owned{};
};

struct UiInventoryDungeonFlagContent {
    std::uint8_t flag = 0;
    UiContentValue<std::uint8_t> set{};
};

struct UiInventoryDungeonContent {
    std::array<UiInventoryDungeonFlagContent, kWexorDungeonFlagCount> flags{};
};

// A slot past the inventory has no item or ammunition; slots 16 to 25 have no ammunition.
struct UiInventoryGridContent {
    std::uint8_t position = 0;
    UiContentValue<InventorySlot> slot{};
    UiContentValue<ItemId> item{};
    UiContentValue<std::uint8_t> ammo{};
};

struct UiInventoryContent {
    std::array<UiInventoryEquipmentContent, kWexorEquipmentCategoryCount> equipment{};
    std::array<UiInventoryUpgradeContent, kWexorUpgradeTypeCount> upgrades{};
    std::array<UiInventoryQuestItemContent, kWexorQuestItemCount> quest_items{};
    std::array<UiInventoryDungeonContent, kWexorDungeonCount> dungeon_items{};
    // From the grid `inventory_grid_select` chooses; all absent when it chooses none.
    std::array<UiInventoryGridContent, kWexorItemGridSize> grid{};
};

UiInventoryContent BuildWexorUiInventoryContent(const WexorUiSemanticState& state);

}  // namespace wexor::ui
