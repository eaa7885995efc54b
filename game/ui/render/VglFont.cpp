/*
 * Parses a "VGL1" font file into a character table and looks codes up in it. ParseVglFont checks
 * the header and the exact file size before it reads the table, and refuses the whole file at the
 * first broken rule. It also enforces the ascending codes on which Find's binary search depends.
 */
#include "game/ui/render/VglFont.h"

#include <algorithm>
#include <cstring>

namespace WexorNativeGame {

namespace {

// Low byte first: 0x34 0x12 reads as 0x1234. The caller must make sure that at + 1 lies inside the
// span.
std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

bool ValidCell(std::uint32_t size) {
    return size != 0 && size % 8 == 0;
}

}  // namespace

// The pointer refers into the characters vector, so it lasts only as long as the font and that
// vector stay unchanged.
const VglCharacter* VglFont::Find(std::uint16_t code) const {
    const auto it = std::lower_bound(characters.begin(), characters.end(), code,
                                     [](const VglCharacter& entry, std::uint16_t c) { return entry.code < c; });
    return it != characters.end() && it->code == code ? &*it : nullptr;
}

std::uint64_t VglFontFileBytes(std::uint64_t characters, std::uint64_t glyphs, std::uint64_t cellWidth,
                               std::uint64_t cellHeight) {
    // Two pixels share a byte, so a 16 × 16 cell takes 128 bytes per glyph.
    return kVglFontHeaderBytes + kVglCharacterEntryBytes * characters + glyphs * (cellWidth * cellHeight / 2);
}

std::optional<VglFont> ParseVglFont(std::span<const std::uint8_t> file) {
    if (file.size() < kVglFontHeaderBytes || file.size() > kVglFontMaxBytes ||
        std::memcmp(file.data(), "VGL1", 4) != 0) {
        return std::nullopt;
    }
    const std::uint16_t characterCount = ReadU16(file, 4);
    VglFont font;
    font.glyph_count = ReadU16(file, 6);
    font.required_code = ReadU16(file, 8);
    font.cell_width = file[13];
    font.cell_height = file[14];
    if (characterCount == 0 || font.glyph_count == 0 || file[12] != 4 || file[15] != 2 || !ValidCell(font.cell_width) ||
        !ValidCell(font.cell_height) ||
        file.size() != VglFontFileBytes(characterCount, font.glyph_count, font.cell_width, font.cell_height)) {
        return std::nullopt;
    }
    font.characters.reserve(characterCount);
    for (std::size_t i = 0; i < characterCount; ++i) {
        const std::size_t at = kVglFontHeaderBytes + kVglCharacterEntryBytes * i;
        const VglCharacter entry{ReadU16(file, at), ReadU16(file, at + 2)};
        // Requiring strictly rising codes rejects duplicates as well as disorder, and the glyph
        // test keeps each index below glyph_count.
        if ((!font.characters.empty() && entry.code <= font.characters.back().code) ||
            entry.glyph >= font.glyph_count) {
            return std::nullopt;
        }
        font.characters.push_back(entry);
    }
    if (font.Find(font.required_code) == nullptr) {
        return std::nullopt;
    }
    return font;
}

}  // namespace WexorNativeGame
