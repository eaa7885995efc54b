#pragma once

// The inventory slot an item lives in; several items share one slot.
// Ids past the game's last item have no slot.

#include "game/ui_model/ItemId.h"
#include "game/ui_model/content/UiContentValue.h"

namespace wexor::ui {

inline constexpr std::size_t kWexorSlottedItemCount = 56;

// Valid for ids 0 to 55, invalid above.
UiContentValue<InventorySlot> ResolveWexorInventorySlotForItem(ItemId item);

}  // namespace wexor::ui
