#pragma once

// The pairing of one of the game's fonts with the same font drawn at an integer multiple of its cell size:
// for every glyph bitmap of the native font, the matching HD glyph as 8-bit alpha, keyed by the native
// glyph's byte offset in the native file (which is how a glyph the game blits is recognised).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace WexorNativeGame {

struct NativeFontCoverage {
    std::uint32_t native_cell_width = 0;
    std::uint32_t native_cell_height = 0;
    std::uint32_t scale = 0;  // HD cell size over native cell size, the same on both axes
    // (W × scale) × (H × scale) bytes each, rows top to bottom. Native glyphs that several codes share,
    // and native glyphs whose codes meet one HD glyph, hold one expansion between them: a pair of
    // crafted files could otherwise expand one HD cell tens of thousands of times.
    std::unordered_map<std::uint32_t, std::shared_ptr<const std::vector<std::uint8_t>>> glyphs;

    // Replaces the coverage only when both files are valid fonts of one uniform density and every native
    // code has its HD glyph; otherwise keeps it and puts the reason into `error` (when given).
    bool Load(std::span<const std::uint8_t> native, std::span<const std::uint8_t> hd, std::string* error);
    // The HD glyph of the native glyph at `offset`, or null.
    const std::vector<std::uint8_t>* Glyph(std::uint32_t offset) const;
};

}  // namespace WexorNativeGame
