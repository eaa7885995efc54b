// The number-glyph profiles and regions: the rows by profile and style, the zero regions of profiles and
// styles without glyphs, the out-of-range lookups, and the counts by availability that the HUD asset
// catalog's own count is built on.

#include <array>
#include <cstdint>
#include <map>

#include <gtest/gtest.h>

#include "game/ui_model/resources/WexorNumberGlyphAtlas.h"

namespace {

using namespace wexor::ui;
using GlyphAvailability = WexorNumberGlyphAvailability;

TEST(WexorNumberGlyphAtlasTest, Profiles) {
    struct Expected {
        std::uint8_t glyph_class;
        std::uint16_t y, height;
        std::uint8_t attribute, styles, available;
    };
    // Rows are in profile order. Profile 8 has no styles and is not available, and profile 9 has a
    // single style; the region tests below depend on these two exceptions.
    constexpr std::array<Expected, 10> kExpected = {{
        {2, 0, 12, 3, 2, 1},
        {2, 12, 12, 0, 2, 1},
        {2, 24, 14, 0, 2, 1},
        {2, 42, 14, 0, 2, 1},
        {3, 60, 21, 4, 2, 1},
        {3, 84, 21, 0, 2, 1},
        {3, 108, 21, 0, 2, 1},
        {3, 60, 21, 0, 2, 1},
        {5, 60, 21, 1, 0, 0},
        {4, 60, 21, 1, 1, 1},
    }};
    const auto& profiles = WexorNumberGlyphProfiles();
    for (std::uint8_t p = 0; p < 10; ++p) {
        const WexorNumberGlyphProfileRecord* profile = WexorNumberGlyphProfile(p);
        // The lookup must return the table's own element, which also shows that it is not null
        // before the fields are read.
        ASSERT_EQ(profile, &profiles[p]);
        EXPECT_EQ(profile->profile, p);
        EXPECT_EQ(profile->glyph_class, kExpected[p].glyph_class) << int(p);
        EXPECT_EQ(profile->first_row_y, kExpected[p].y) << int(p);
        EXPECT_EQ(profile->glyph_height, kExpected[p].height) << int(p);
        EXPECT_EQ(profile->attribute, kExpected[p].attribute) << int(p);
        EXPECT_EQ(profile->style_count, kExpected[p].styles) << int(p);
        EXPECT_EQ(profile->available, kExpected[p].available) << int(p);
        EXPECT_EQ(profile->reserved, 0);
    }
    EXPECT_EQ(WexorNumberGlyphProfile(10), nullptr);
}

// Checks the ten digits of each of the 17 profile and style pairs that have a glyph row. The three
// remaining pairs are covered by the test for zero regions.
TEST(WexorNumberGlyphAtlasTest, RowsByProfileAndStyle) {
    struct Row {
        std::uint8_t profile, style;
        std::uint16_t y, height;
        GlyphAvailability availability;
    };
    using A = GlyphAvailability;
    // Style 0 lies at the profile's own first_row_y, and style 1 at that of the next profile while
    // keeping its own height: 3/1 starts at 60 like profile 4 but is 14 high, not 21. The rows at
    // y 108 end at 108 + 21 = 129 and are marked outside the atlas, while those at y 84 end at 105
    // and are available.
    constexpr Row kRows[] = {
        {0, 0, 0, 12, A::Available},      {0, 1, 12, 12, A::Available}, {1, 0, 12, 12, A::Available},
        {1, 1, 24, 12, A::Available},     {2, 0, 24, 14, A::Available}, {2, 1, 42, 14, A::Available},
        {3, 0, 42, 14, A::Available},     {3, 1, 60, 14, A::Available}, {4, 0, 60, 21, A::Available},
        {4, 1, 84, 21, A::Available},     {5, 0, 84, 21, A::Available}, {5, 1, 108, 21, A::OutsideAtlas},
        {6, 0, 108, 21, A::OutsideAtlas}, {6, 1, 60, 21, A::Available}, {7, 0, 60, 21, A::Available},
        {7, 1, 60, 21, A::Available},     {9, 0, 60, 21, A::Available},
    };
    for (const Row& row : kRows) {
        for (std::uint8_t digit = 0; digit < 10; ++digit) {
            const WexorNumberGlyphAtlasRegionRecord* region =
                WexorNumberGlyphAtlasRegion(row.profile, row.style, digit);
            ASSERT_NE(region, nullptr);
            SCOPED_TRACE(testing::Message() << int(row.profile) << "/" << int(row.style) << "/" << int(digit));
            EXPECT_EQ(region->profile, row.profile);
            EXPECT_EQ(region->style, row.style);
            EXPECT_EQ(region->digit, digit);
            // The region's attribute is 9 on all these rows, whatever attribute its profile has.
            EXPECT_EQ(region->attribute, 9);
            // Digits stand side by side, 12 apart, so digit 7 starts at x 84, as the written-out
            // case below confirms.
            EXPECT_EQ(region->x, 12 * digit);
            EXPECT_EQ(region->y, row.y);
            EXPECT_EQ(region->width, 12);
            EXPECT_EQ(region->height, row.height);
            EXPECT_EQ(region->availability, row.availability);
        }
    }
    const auto* seven = WexorNumberGlyphAtlasRegion(4, 0, 7);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->x, 84);
    EXPECT_EQ(seven->y, 60);
    EXPECT_EQ(seven->width, 12);
    EXPECT_EQ(seven->height, 21);
}

// These pairs are inside the table's bounds, so the lookup returns a record and not nullptr. A
// caller therefore has to look at the availability, since a non-null pointer alone does not mean
// there is a glyph to draw.
TEST(WexorNumberGlyphAtlasTest, ProfilesAndStylesWithoutGlyphsKeepZeroRegions) {
    struct Case {
        std::uint8_t profile, style;
        GlyphAvailability availability;
    };
    for (const Case c :
         {Case{8, 0, GlyphAvailability::ProfileWithoutGlyphs}, Case{8, 1, GlyphAvailability::ProfileWithoutGlyphs},
          Case{9, 1, GlyphAvailability::StyleWithoutGlyphs}}) {
        for (std::uint8_t digit = 0; digit < 10; ++digit) {
            const auto* region = WexorNumberGlyphAtlasRegion(c.profile, c.style, digit);
            ASSERT_NE(region, nullptr);
            EXPECT_EQ(region->availability, c.availability) << int(c.profile) << "/" << int(c.style);
            EXPECT_EQ(region->x + region->y + region->width + region->height, 0);
        }
    }
}

TEST(WexorNumberGlyphAtlasTest, IndexingBoundsAndCounts) {
    const auto& regions = WexorNumberGlyphAtlasRegions();
    ASSERT_EQ(regions.size(), 200u);
    std::map<GlyphAvailability, int> counts;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        // The table is laid out by profile, then style, then digit, with 20 records to a profile
        // and 10 to a style. Profile 4, style 0, digit 7 is at 4 * 20 + 0 + 7 = 87. Matching each
        // index this way also leaves no room for gaps or duplicates.
        EXPECT_EQ(regions[i].profile * 20u + regions[i].style * 10u + regions[i].digit, i);
        EXPECT_EQ(WexorNumberGlyphAtlasRegion(regions[i].profile, regions[i].style, regions[i].digit), &regions[i]);
        ++counts[regions[i].availability];
    }
    // Each profile and style pair adds ten digits: 15 available pairs, 2 outside the atlas, both
    // styles of profile 8, and style 1 of profile 9. That makes 150 + 20 + 20 + 10 = 200.
    EXPECT_EQ(counts[GlyphAvailability::Available], 150);
    EXPECT_EQ(counts[GlyphAvailability::OutsideAtlas], 20);
    EXPECT_EQ(counts[GlyphAvailability::ProfileWithoutGlyphs], 20);
    EXPECT_EQ(counts[GlyphAvailability::StyleWithoutGlyphs], 10);

    // Each index is one past its end while the other two are valid, so the three bounds are tested
    // separately. Without its own check, style 2 of profile 0 would land on index 20, which is a
    // record of profile 1.
    EXPECT_EQ(WexorNumberGlyphAtlasRegion(10, 0, 0), nullptr);
    EXPECT_EQ(WexorNumberGlyphAtlasRegion(0, 2, 0), nullptr);
    EXPECT_EQ(WexorNumberGlyphAtlasRegion(0, 0, 10), nullptr);
}

}  // namespace
