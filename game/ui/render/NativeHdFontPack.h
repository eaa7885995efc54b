#pragma once

// The HD font coverage pack: a zip archive prepared outside the system with "manifest.json", each font
// at the game's size and at an HD multiple of it, and optionally the fonts exactly as the game's data
// carries them (the sources a style swap may overwrite in guest memory). Everything in it is outside
// input, so every entry and the whole of what one load reads are bounded.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "game/ui/render/NativeFontCoverage.h"

namespace WexorNativeGame {

inline constexpr std::uint64_t kNativeHdFontEntryMaxBytes = 33'554'432;
inline constexpr std::uint64_t kNativeHdFontPackMaxBytes = 268'435'456;
inline constexpr std::size_t kNativeHdFontMaxFonts = 8;
inline constexpr std::size_t kNativeHdFontMaxSources = 8;

struct NativeHdFont {
    std::vector<std::uint8_t> native_file;
    NativeFontCoverage coverage;
    std::string style;
};

struct NativeHdFontPack {
    std::vector<NativeHdFont> fonts;                        // 1 to 8, in manifest order
    std::vector<std::vector<std::uint8_t>> native_sources;  // at most 8
    std::size_t selected = 0;
    bool style_choice = false;  // some font is "regular" and some "bold"
};

// Reads and checks the whole pack; nothing and the reason in `error` (when given) on any failure. The
// style is "regular" only when requested exactly so, "bold" otherwise; the last font of that style is
// selected, font 0 when none has it.
std::optional<NativeHdFontPack> ReadNativeHdFontPack(const std::filesystem::path& path,
                                                     const std::string& requestedStyle, std::string* error);

// Whether `font` (a native VGL file) can be written in place over guest memory holding `source`: the same
// header, character count and codes (glyph indices may differ), a source of exactly its own VGL size and
// not shorter than the font.
bool NativeSourceHoldsFont(std::span<const std::uint8_t> source, std::span<const std::uint8_t> font);

}  // namespace WexorNativeGame
