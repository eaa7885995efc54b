#pragma once

// The game's bitmap font files ("VGL1"): a 16-byte header, a table from character codes to glyph indices
// and fixed-size 4-bit alpha glyph cells. Native and HD fonts share the layout; a glyph bitmap is known by
// its byte offset inside the file, which is what the game passes to its blit.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace WexorNativeGame {

// Font files come from outside (the game's data, coverage packs); nothing larger is ever a font.
inline constexpr std::uint64_t kVglFontMaxBytes = 33'554'432;
inline constexpr std::uint64_t kVglFontHeaderBytes = 16;
inline constexpr std::uint64_t kVglCharacterEntryBytes = 8;

struct VglCharacter {
    std::uint16_t code = 0;
    std::uint16_t glyph = 0;
};

struct VglFont {
    std::uint16_t glyph_count = 0;
    std::uint16_t required_code = 0;
    std::uint32_t cell_width = 0;
    std::uint32_t cell_height = 0;
    std::vector<VglCharacter> characters;  // codes strictly increasing

    std::uint64_t GlyphBytes() const { return std::uint64_t{cell_width} * cell_height / 2; }
    std::uint64_t GlyphOffset(std::uint16_t glyph) const {
        return kVglFontHeaderBytes + kVglCharacterEntryBytes * characters.size() + glyph * GlyphBytes();
    }
    // The table entry of `code`, or null.
    const VglCharacter* Find(std::uint16_t code) const;
};

// The exact size of a file with this header; 64-bit so no header can wrap it.
std::uint64_t VglFontFileBytes(std::uint64_t characters, std::uint64_t glyphs, std::uint64_t cellWidth,
                               std::uint64_t cellHeight);

// Nothing unless every rule of the format holds: size bounds and exact size, magic, 4 bits per pixel,
// layout version 2, at least one character and one glyph, cell sizes non-zero multiples of 8, strictly
// increasing codes, glyph indices below the glyph count, the required code in the table.
std::optional<VglFont> ParseVglFont(std::span<const std::uint8_t> file);

}  // namespace WexorNativeGame
