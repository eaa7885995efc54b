/*
 * Makes small fonts and serialises them to VGL bytes. TinyVglFont fills in a consistent font, a
 * test may then change any field, and WriteVgl writes the fields as they stand without checking
 * them. That is how a file with one broken rule is made.
 */
#include "tests/game/ui/support/VglTestFont.h"

namespace wexor::test {

VglTestFont TinyVglFont(std::uint8_t cell, std::uint8_t seed) {
    VglTestFont font;
    font.cell_width = cell;
    font.cell_height = cell;
    font.codes = {0x41, 0x42, 0x43};
    font.glyph_indices = {0, 1, 1};
    for (std::uint32_t glyph = 0; glyph < 2; ++glyph) {
        std::vector<std::uint8_t> pixels(std::size_t{cell} * cell);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // Values stay in 0 to 15 to fit four bits. Glyph 1 with seed 0 has 3 * 4 + 5 = 17 at
            // pixel 3, stored as 1.
            pixels[i] = static_cast<std::uint8_t>((i * (glyph + 3) + glyph * 5 + seed) % 16);
        }
        font.glyphs.push_back(std::move(pixels));
    }
    return font;
}

std::vector<std::uint8_t> WriteVgl(const VglTestFont& font) {
    std::vector<std::uint8_t> out = {'V', 'G', 'L', '1'};
    // Low byte first; anything above 16 bits is dropped.
    const auto u16 = [&](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    u16(static_cast<std::uint32_t>(font.codes.size()));
    u16(static_cast<std::uint32_t>(font.glyphs.size()));
    u16(font.required_code);
    u16(0);
    out.push_back(font.bits_per_pixel);
    out.push_back(font.cell_width);
    out.push_back(font.cell_height);
    out.push_back(font.version);
    for (std::size_t i = 0; i < font.codes.size(); ++i) {
        u16(font.codes[i]);
        u16(font.glyph_indices[i]);
        // Pads each record to the 8 bytes GlyphOffset counts on.
        out.insert(out.end(), 4, 0xEE);  // unread
    }
    for (const auto& glyph : font.glyphs) {
        // Pixels are taken in pairs, so an odd last one is not written. The pair 3, 10 becomes
        // 0x3A.
        for (std::size_t i = 0; i + 1 < glyph.size(); i += 2) {
            out.push_back(static_cast<std::uint8_t>((glyph[i] << 4) | (glyph[i + 1] & 0x0F)));
        }
    }
    return out;
}

}  // namespace wexor::test
