/*
 * Computes the item-icon regions at compile time from the item id alone, then serves them as a
 * whole table or by a search for one item. Column and row come from the remainder and quotient of
 * the id by 12, and a bounds test against the atlas size decides whether the cell can be drawn.
 */
#include "game/ui_model/resources/WexorItemIconAtlas.h"

#include <array>

namespace wexor::ui {

namespace {

constexpr std::uint16_t kCell = 42;
constexpr std::uint16_t kCellsPerRow = 12;
constexpr std::uint16_t kAtlasSize = 512;
// Ids 0 to 155 are the grid's first thirteen rows; three more ids sit on row 21.
constexpr std::size_t kGridIds = 156;
constexpr std::array<std::uint8_t, 3> kTrailingIds = {252, 254, 255};
// The one id with a record but no icon.
constexpr std::uint8_t kNoIconId = 255;

// Id 143 gives column 11, row 11, so x and y are both 462 and the cell ends at 504, inside 512. Id
// 144 starts row 12 at y 504 and would end at 546, so it is OutsideAtlas; its coordinates and size
// are still filled in.
constexpr WexorItemIconAtlasRegionRecord Region(std::uint8_t id) {
    WexorItemIconAtlasRegionRecord record;
    record.item = static_cast<ItemId>(id);
    record.x = static_cast<std::uint16_t>(kCell * (id % kCellsPerRow));
    record.y = static_cast<std::uint16_t>(kCell * (id / kCellsPerRow));
    // Returns before the size is set: id 255 keeps its cell position, x 126 and y 882, with width
    // and height 0.
    if (id == kNoIconId) {
        record.availability = WexorItemIconAvailability::NoIcon;
        return record;
    }
    record.width = kCell;
    record.height = kCell;
    const bool inside = record.x + record.width <= kAtlasSize && record.y + record.height <= kAtlasSize;
    record.availability = inside ? WexorItemIconAvailability::OnAtlas : WexorItemIconAvailability::OutsideAtlas;
    return record;
}

constexpr std::array<WexorItemIconAtlasRegionRecord, kWexorItemIconAtlasRegionCount> BuildRegions() {
    std::array<WexorItemIconAtlasRegionRecord, kWexorItemIconAtlasRegionCount> regions{};
    std::size_t next = 0;
    for (std::size_t id = 0; id < kGridIds; ++id) {
        regions[next++] = Region(static_cast<std::uint8_t>(id));
    }
    // These ids follow the grid in ascending order, which keeps the table sorted. The 156 grid ids
    // and these three must add up to the region count: an extra id would write past the array and
    // fail to compile.
    for (const std::uint8_t id : kTrailingIds) {
        regions[next++] = Region(id);
    }
    return regions;
}

constexpr std::array<WexorItemIconAtlasRegionRecord, kWexorItemIconAtlasRegionCount> kRegions = BuildRegions();

}  // namespace

const std::array<WexorItemIconAtlasRegionRecord, kWexorItemIconAtlasRegionCount>& WexorItemIconAtlasRegions() {
    return kRegions;
}

// Position in the table equals the id only up to 155, so the search compares ids; 156 to 251 and
// 253 find nothing. The pointer refers to the constant table and is not to be freed.
const WexorItemIconAtlasRegionRecord* WexorItemIconAtlasRegion(ItemId item) {
    for (const WexorItemIconAtlasRegionRecord& region : kRegions) {
        if (region.item == item) {
            return &region;
        }
    }
    return nullptr;
}

}  // namespace wexor::ui
