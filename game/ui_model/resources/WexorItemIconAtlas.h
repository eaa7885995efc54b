#pragma once

// Where each item's icon sits in the 512 × 512 item-icon atlas (the pause-shared texture of slot 10): a grid
// of 42-pixel cells, 12 to a row, by item id. Some ids lie on rows below the atlas, and one has no icon.

#include <cstddef>
#include <cstdint>
#include <array>
#include <string_view>

#include "game/ui_model/ItemId.h"

namespace wexor::ui {

enum class WexorItemIconAvailability : std::uint8_t {
    OnAtlas = 0,
    OutsideAtlas = 1,
    NoIcon = 2,
};

struct WexorItemIconAtlasRegionRecord {
    ItemId item{};
    std::string_view label;  // the item's name in the game's item list; nothing decides on it
    std::uint16_t atlas_slot = 10;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    WexorItemIconAvailability availability = WexorItemIconAvailability::NoIcon;
};

inline constexpr std::size_t kWexorItemIconAtlasRegionCount = 159;

// Sorted by item id.
const std::array<WexorItemIconAtlasRegionRecord, kWexorItemIconAtlasRegionCount>& WexorItemIconAtlasRegions();
// The first record of the item; null when it has none.
const WexorItemIconAtlasRegionRecord* WexorItemIconAtlasRegion(ItemId item);

}  // namespace wexor::ui
