#pragma once

// The digits of the shared 256 × 128 number-glyph atlas: ten glyph profiles (one per kind of counter), each
// with up to two styles, and one region per profile, style and digit. Every available digit is 12 pixels
// wide at x = 12 × digit on its style's row; a few rows lie below the atlas, and profiles or styles without
// glyphs keep zero regions. Both records have the byte layout of the game's tables.

#include <array>
#include <cstddef>
#include <cstdint>

namespace wexor::ui {

struct WexorNumberGlyphProfileRecord {
    std::uint8_t profile = 0;
    std::uint8_t glyph_class = 0;
    std::uint16_t first_row_y = 0;
    std::uint16_t glyph_height = 0;
    std::uint8_t attribute = 0;  // carried as the game has it; nothing reads it
    std::uint8_t style_count = 0;
    std::uint8_t available = 0;
    std::uint8_t reserved = 0;
};
static_assert(sizeof(WexorNumberGlyphProfileRecord) == 10);

enum class WexorNumberGlyphAvailability : std::uint8_t {
    Available = 0,
    OutsideAtlas = 1,
    ProfileWithoutGlyphs = 3,
    StyleWithoutGlyphs = 4,
};

struct WexorNumberGlyphAtlasRegionRecord {
    std::uint8_t profile = 0;
    std::uint8_t style = 0;
    std::uint8_t digit = 0;
    std::uint8_t attribute = 9;  // carried as the game has it; nothing reads it
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    WexorNumberGlyphAvailability availability = WexorNumberGlyphAvailability::Available;
    std::uint8_t reserved = 0;
};
static_assert(sizeof(WexorNumberGlyphAtlasRegionRecord) == 14);

inline constexpr std::size_t kWexorNumberGlyphProfileCount = 10;
inline constexpr std::size_t kWexorNumberGlyphStyleCount = 2;
inline constexpr std::size_t kWexorNumberGlyphDigitCount = 10;
inline constexpr std::size_t kWexorNumberGlyphRegionCount =
    kWexorNumberGlyphProfileCount * kWexorNumberGlyphStyleCount * kWexorNumberGlyphDigitCount;

const std::array<WexorNumberGlyphProfileRecord, kWexorNumberGlyphProfileCount>& WexorNumberGlyphProfiles();
// Null for 10 or more.
const WexorNumberGlyphProfileRecord* WexorNumberGlyphProfile(std::uint8_t profile);

// Record profile × 20 + style × 10 + digit.
const std::array<WexorNumberGlyphAtlasRegionRecord, kWexorNumberGlyphRegionCount>& WexorNumberGlyphAtlasRegions();
// Null when the profile is above 9, the style above 1 or the digit above 9.
const WexorNumberGlyphAtlasRegionRecord* WexorNumberGlyphAtlasRegion(std::uint8_t profile, std::uint8_t style,
                                                                     std::uint8_t digit);

}  // namespace wexor::ui
