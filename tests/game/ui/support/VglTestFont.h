#pragma once

// Tiny font files in the game's VGL layout, written field by field so a test can break one rule at a time.

#include <cstdint>
#include <vector>

namespace wexor::test {

struct VglTestFont {
    std::uint16_t required_code = 0x41;
    std::uint8_t bits_per_pixel = 4;
    std::uint8_t cell_width = 8;
    std::uint8_t cell_height = 8;
    std::uint8_t version = 2;
    std::vector<std::uint16_t> codes;
    std::vector<std::uint16_t> glyph_indices;       // one per code
    std::vector<std::vector<std::uint8_t>> glyphs;  // 4-bit pixels (0..15), cell_width × cell_height each

    std::size_t GlyphBytes() const { return std::size_t{cell_width} * cell_height / 2; }
    std::uint32_t GlyphOffset(std::uint16_t index) const {
        return static_cast<std::uint32_t>(16 + 8 * codes.size() + index * GlyphBytes());
    }
};

// Three characters 'A', 'B', 'C' over two glyphs ('B' and 'C' share glyph 1), cells of `cell` × `cell`;
// every pixel a function of glyph, position and `seed`, so fonts of one seed draw the same shapes.
VglTestFont TinyVglFont(std::uint8_t cell, std::uint8_t seed = 0);

// The file bytes: header, character table, glyphs packed two pixels per byte, left pixel high.
std::vector<std::uint8_t> WriteVgl(const VglTestFont& font);

}  // namespace wexor::test
