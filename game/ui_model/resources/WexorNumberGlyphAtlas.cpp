/*
 * Lays out the digit glyphs of the number atlas at compile time, one region for each combination
 * of profile, style and digit. A profile row supplies the glyph height, the first row and the
 * number of styles, and a second table supplies the row for style 1. Combinations that cannot be
 * drawn keep their place in the table and carry the reason, so a lookup can compute its index
 * directly.
 */
#include "game/ui_model/resources/WexorNumberGlyphAtlas.h"

namespace wexor::ui {

namespace {

// clang-format off
constexpr std::array<WexorNumberGlyphProfileRecord, kWexorNumberGlyphProfileCount> kProfiles = {{
    // profile, class, first row y, height, attribute, styles, available
    {0, 2, 0, 12, 3, 2, 1},
    {1, 2, 12, 12, 0, 2, 1},
    {2, 2, 24, 14, 0, 2, 1},
    {3, 2, 42, 14, 0, 2, 1},
    {4, 3, 60, 21, 4, 2, 1},
    {5, 3, 84, 21, 0, 2, 1},
    {6, 3, 108, 21, 0, 2, 1},
    {7, 3, 60, 21, 0, 2, 1},
    {8, 5, 60, 21, 1, 0, 0},
    {9, 4, 60, 21, 1, 1, 1},
}};
// clang-format on

// Style 0 draws on the profile's first row; style 1 on this row, with the profile's glyph height.
constexpr std::array<std::uint16_t, kWexorNumberGlyphProfileCount> kSecondStyleRowY = {
    12, 24, 42, 60, 84, 108, 60, 60, 0, 0,
};

constexpr std::uint16_t kGlyphWidth = 12;
constexpr std::uint16_t kAtlasWidth = 256;
constexpr std::uint16_t kAtlasHeight = 128;

// Profile 4, style 1, digit 7 gives x = 12 × 7 = 84, y = 84 from the second table, width 12 and
// height 21.
constexpr WexorNumberGlyphAtlasRegionRecord Region(std::uint8_t profile, std::uint8_t style, std::uint8_t digit) {
    using A = WexorNumberGlyphAvailability;
    WexorNumberGlyphAtlasRegionRecord region;
    region.profile = profile;
    region.style = style;
    region.digit = digit;
    const WexorNumberGlyphProfileRecord& glyphs = kProfiles[profile];
    // Checked before the style so that profile 8, which also has no styles, reports the profile as
    // the reason.
    if (glyphs.available == 0) {
        region.availability = A::ProfileWithoutGlyphs;
        return region;
    }
    // Profile 9 has one style, so style 1 stops here and the 0 in its second-row entry is never
    // used as a position.
    if (style >= glyphs.style_count) {
        region.availability = A::StyleWithoutGlyphs;
        return region;
    }
    region.x = static_cast<std::uint16_t>(kGlyphWidth * digit);
    region.y = style == 0 ? glyphs.first_row_y : kSecondStyleRowY[profile];
    region.width = kGlyphWidth;
    region.height = glyphs.glyph_height;
    // Profile 5 in style 1 starts at row 108 and ends at 108 + 21 = 129, one past the height of
    // 128, so it is OutsideAtlas. Its position and size are filled in all the same.
    const bool inside = region.x + region.width <= kAtlasWidth && region.y + region.height <= kAtlasHeight;
    region.availability = inside ? A::Available : A::OutsideAtlas;
    return region;
}

constexpr std::array<WexorNumberGlyphAtlasRegionRecord, kWexorNumberGlyphRegionCount> BuildRegions() {
    std::array<WexorNumberGlyphAtlasRegionRecord, kWexorNumberGlyphRegionCount> regions{};
    std::size_t next = 0;
    // Digit varies fastest, then style, then profile. The index formula in
    // WexorNumberGlyphAtlasRegion depends on this nesting.
    for (std::uint8_t profile = 0; profile < kWexorNumberGlyphProfileCount; ++profile) {
        for (std::uint8_t style = 0; style < kWexorNumberGlyphStyleCount; ++style) {
            for (std::uint8_t digit = 0; digit < kWexorNumberGlyphDigitCount; ++digit) {
                regions[next++] = Region(profile, style, digit);
            }
        }
    }
    return regions;
}

constexpr std::array<WexorNumberGlyphAtlasRegionRecord, kWexorNumberGlyphRegionCount> kRegions = BuildRegions();

}  // namespace

const std::array<WexorNumberGlyphProfileRecord, kWexorNumberGlyphProfileCount>& WexorNumberGlyphProfiles() {
    return kProfiles;
}

const WexorNumberGlyphProfileRecord* WexorNumberGlyphProfile(std::uint8_t profile) {
    // The pointer refers to the constant table; a profile number past its end gives null.
    return profile < kProfiles.size() ? &kProfiles[profile] : nullptr;
}

const std::array<WexorNumberGlyphAtlasRegionRecord, kWexorNumberGlyphRegionCount>& WexorNumberGlyphAtlasRegions() {
    return kRegions;
}

const WexorNumberGlyphAtlasRegionRecord* WexorNumberGlyphAtlasRegion(std::uint8_t profile, std::uint8_t style,
                                                                     std::uint8_t digit) {
    // Each part is checked by itself, because a digit or style that is too large could still
    // produce an index inside the table and return another glyph's region.
    if (profile >= kWexorNumberGlyphProfileCount || style >= kWexorNumberGlyphStyleCount ||
        digit >= kWexorNumberGlyphDigitCount) {
        return nullptr;
    }
    // A region returned here may still be one that cannot be drawn: non-null means the numbers are
    // in range, and availability tells whether there is a glyph.
    return &kRegions[(profile * kWexorNumberGlyphStyleCount + style) * kWexorNumberGlyphDigitCount + digit];
}

}  // namespace wexor::ui
