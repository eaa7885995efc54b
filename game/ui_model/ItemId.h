#pragma once

// The game's own one-byte numbering of items and of the 26 inventory slots of its save record, kept as the
// game stores them. No value is named here: the item-icon regions and the HUD content give them meaning.

#include <cstddef>
#include <cstdint>

namespace wexor::ui {

enum class ItemId : std::uint8_t {};

enum class InventorySlot : std::uint8_t {};
inline constexpr std::size_t kInventorySlotCount = 26;

}  // namespace wexor::ui
