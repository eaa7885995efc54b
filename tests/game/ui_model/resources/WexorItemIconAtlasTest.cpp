// The item-icon regions: the spot cells the HUD relies on, the ids without a record, and the counts by
// availability that the HUD asset catalog's own count is built on.

#include <cstdint>
#include <map>

#include <gtest/gtest.h>

#include "game/ui_model/resources/WexorItemIconAtlas.h"

namespace {

using namespace wexor::ui;
using IconAvailability = WexorItemIconAvailability;

// Raw ids go through the public lookup, so a test can also ask for ids that have no record; those
// come back as nullptr.
const WexorItemIconAtlasRegionRecord* Icon(std::uint8_t id) {
    return WexorItemIconAtlasRegion(static_cast<ItemId>(id));
}

TEST(WexorItemIconAtlasTest, SpotRegions) {
    struct Case {
        std::uint8_t id;
        std::uint16_t x, y, width, height;
        IconAvailability availability;
    };
    // Cells are 42 by 42 and twelve to a row, so x is id % 12 * 42 and y is id / 12 * 42. Id 143
    // falls in column 11 of row 11, at 462, 462, and id 144 opens row 12 at y 504, outside the
    // atlas. Id 255 keeps its computed position, 126, 882, but has no size.
    constexpr Case kCases[] = {
        {0, 0, 0, 42, 42, IconAvailability::OnAtlas},
        {13, 42, 42, 42, 42, IconAvailability::OnAtlas},
        {143, 462, 462, 42, 42, IconAvailability::OnAtlas},
        {144, 0, 504, 42, 42, IconAvailability::OutsideAtlas},
        {155, 462, 504, 42, 42, IconAvailability::OutsideAtlas},
        {252, 0, 882, 42, 42, IconAvailability::OutsideAtlas},
        {254, 84, 882, 42, 42, IconAvailability::OutsideAtlas},
        {255, 126, 882, 0, 0, IconAvailability::NoIcon},
    };
    for (const Case& c : kCases) {
        const WexorItemIconAtlasRegionRecord* region = Icon(c.id);
        // The checks below dereference the pointer, so a missing record has to end the test here.
        ASSERT_NE(region, nullptr) << int(c.id);
        EXPECT_EQ(static_cast<int>(region->item), c.id);
        EXPECT_EQ(region->atlas_slot, 10);
        EXPECT_EQ(region->x, c.x) << int(c.id);
        EXPECT_EQ(region->y, c.y) << int(c.id);
        EXPECT_EQ(region->width, c.width) << int(c.id);
        EXPECT_EQ(region->height, c.height) << int(c.id);
        EXPECT_EQ(region->availability, c.availability) << int(c.id);
    }
    for (const std::uint8_t id : {156, 200, 251, 253}) {
        EXPECT_EQ(Icon(id), nullptr) << int(id);
    }
}

TEST(WexorItemIconAtlasTest, RecordsAreSortedAndCountedByAvailability) {
    const auto& regions = WexorItemIconAtlasRegions();
    ASSERT_EQ(regions.size(), 159u);
    std::map<IconAvailability, int> counts;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        // The strict comparison rules out two records for one item as well as a wrong order.
        if (i > 0) {
            EXPECT_LT(static_cast<int>(regions[i - 1].item), static_cast<int>(regions[i].item));
        }
        EXPECT_EQ(regions[i].atlas_slot, 10);
        ++counts[regions[i].availability];
    }
    // The three counts add up to the table size: 144 + 14 + 1 = 159. The 14 are ids 144 to 155
    // together with 252 and 254.
    EXPECT_EQ(counts[IconAvailability::OnAtlas], 144);
    EXPECT_EQ(counts[IconAvailability::OutsideAtlas], 14);
    EXPECT_EQ(counts[IconAvailability::NoIcon], 1);
}

}  // namespace
