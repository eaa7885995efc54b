/*
 * Finds an item's inventory slot by a direct table lookup, with the item id as index. Ids 7 and 8
 * both give slot 7, and ids 20 to 32 all give slot 18; the largest slot in the table is 23, within
 * the 26 inventory slots.
 */
#include "game/ui_model/content/ResolveWexorInventorySlotForItem.h"

#include <array>
#include <cstdint>

namespace wexor::ui {
namespace {

// Slot of each item id, index = id.
constexpr std::array<std::uint8_t, kWexorSlottedItemCount> kSlotOfItem = {
    0,  1,  2,  3,  4,  5,  6,  7,                   // 0 - 7
    7,  8,  9,  9,                                   // 8 - 11
    10, 11, 12, 13, 14, 15, 16, 17, 18,              // 12 - 20
    18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18,  // 21 - 32
    23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23,  // 33 - 44
    22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22,      // 45 - 55
};

}  // namespace

UiContentValue<InventorySlot> ResolveWexorInventorySlotForItem(ItemId item) {
    const auto id = static_cast<std::size_t>(item);
    // An id is a byte and can reach 255, so the bound has to be checked before the table is
    // indexed.
    if (id >= kSlotOfItem.size()) return InvalidContent<InventorySlot>();
    return ValidContent(static_cast<InventorySlot>(kSlotOfItem[id]));
}

}  // namespace wexor::ui
