/*
 * Pairs each glyph of the native font with the high-density pixels of the same character, keyed by
 * the native glyph's byte offset. `Load` parses both fonts, checks that their cells differ by one
 * whole factor, and matches glyphs through character codes, since glyph indices may differ between
 * the fonts. `Glyph` then answers from that map alone.
 */
#include "game/ui/render/NativeFontCoverage.h"

#include <optional>

#include "game/ui/render/VglFont.h"
#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {

namespace {

// 4-bit alpha to 8-bit, high nibble first (the left pixel): 0..15 onto 0..255.
std::shared_ptr<const std::vector<std::uint8_t>> ExpandGlyph(std::span<const std::uint8_t> packed) {
    auto pixels = std::make_shared<std::vector<std::uint8_t>>();
    pixels->reserve(packed.size() * 2);
    for (const std::uint8_t byte : packed) {
        pixels->push_back(static_cast<std::uint8_t>((byte >> 4) * 17));
        pixels->push_back(static_cast<std::uint8_t>((byte & 0x0F) * 17));
    }
    return pixels;
}

}  // namespace

bool NativeFontCoverage::Load(std::span<const std::uint8_t> native, std::span<const std::uint8_t> hd,
                              std::string* error) {
    const std::optional<VglFont> nativeFont = ParseVglFont(native);
    const std::optional<VglFont> hdFont = ParseVglFont(hd);
    if (!nativeFont || !hdFont) {
        return Fail(error, "invalid or unsupported VGL coverage");
    }
    const std::uint32_t nw = nativeFont->cell_width;
    const std::uint32_t nh = nativeFont->cell_height;
    const std::uint32_t hw = hdFont->cell_width;
    const std::uint32_t hh = hdFont->cell_height;
    // Cells of 12 × 16 and 48 × 64 give scale 4; 24 × 64 is refused, as 2 differs from 4.
    if (hw % nw != 0 || hh % nh != 0 || hw < nw || hw / nw != hh / nh) {
        return Fail(error, "nonuniform VGL coverage density");
    }
    // Filled aside and moved in at the end, so a failed load keeps the previous coverage.
    NativeFontCoverage next;
    next.native_cell_width = nw;
    next.native_cell_height = nh;
    next.scale = hw / nw;
    // One expansion per HD glyph index, made when first needed.
    std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> expanded(hdFont->glyph_count);
    for (const VglCharacter& character : nativeFont->characters) {
        const VglCharacter* hdCharacter = hdFont->Find(character.code);
        if (hdCharacter == nullptr) {
            return Fail(error, "missing native VGL character");
        }
        auto& hdGlyph = expanded[hdCharacter->glyph];
        if (!hdGlyph) {
            hdGlyph = ExpandGlyph(hd.subspan(hdFont->GlyphOffset(hdCharacter->glyph), hdFont->GlyphBytes()));
        }
        const auto offset = static_cast<std::uint32_t>(nativeFont->GlyphOffset(character.glyph));
        const auto [it, inserted] = next.glyphs.emplace(offset, hdGlyph);
        // Characters may share a native glyph only if their HD pixels agree, since one offset can
        // hold one image. The pointer test spares the byte comparison when they share the HD glyph
        // too.
        if (!inserted && it->second != hdGlyph && *it->second != *hdGlyph) {
            return Fail(error, "ambiguous native VGL glyph alias");
        }
    }
    *this = std::move(next);
    return true;
}

// The offset must be exactly where a native glyph starts; any other gives null. Don't keep the
// pointer across a successful `Load`, which replaces the map.
const std::vector<std::uint8_t>* NativeFontCoverage::Glyph(std::uint32_t offset) const {
    const auto it = glyphs.find(offset);
    return it != glyphs.end() ? it->second.get() : nullptr;
}

}  // namespace WexorNativeGame
