#pragma once

// HD font coverage: glyph surfaces of the game's fonts drawn at a higher resolution, replacing the
// game's own font textures when the PICA path takes a snapshot of them. The fonts come from the coverage
// pack the window session loads at start-up; the game's glyph blits and font lookups are observed at two
// guest PCs, and Resolve hands the decoder an enlarged copy of a text texture.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "game/ui/render/NativeHdFontPack.h"

namespace wexor::recomp::a32 {
struct GuestState;
}

namespace WexorNativeGame {

class NativeA32Memory;

class WexorPicaPhysicalMemoryView;
struct WexorPicaTextureState;
struct WexorPicaResourceSnapshot;

// The game's font routines that HD fonts replace.
inline constexpr std::uint32_t kNativeVglA4Blit = 0x2D2504;
inline constexpr std::uint32_t kNativeVglLookup = 0x2D2674;

inline constexpr std::size_t kNativeHdFontMaxSurfaces = 128;
inline constexpr std::size_t kNativeHdFontMaxPlacements = 4096;

// Written by the run summary as "hd_font_style_selections", "hd_font_native_blits",
// "hd_font_atlas_rebuilds" and "hd_font_texture_replacements".
struct NativeHdFontStats {
    std::uint64_t style_selections = 0;
    std::uint64_t native_blits = 0;
    std::uint64_t atlas_rebuilds = 0;
    std::uint64_t texture_replacements = 0;
};

class NativeHdFontRuntime {
public:
    using Font = NativeHdFont;

    // One glyph the game drew on a text surface; at most one per (x, y).
    struct GlyphPlacement {
        std::uint64_t font = 0;           // index into the fonts
        std::uint32_t native_offset = 0;  // the glyph's byte offset in the font's native file
        std::uint32_t x = 0;              // top-left of the glyph cell on the surface, pixels
        std::uint32_t y = 0;
    };

    // A text texture the game blits into, keyed by the guest address of its image data.
    struct Surface {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::vector<GlyphPlacement> placements;  // at most 4096
        std::vector<std::uint8_t> source_bytes;  // the A4 bytes the last output was built from
        std::shared_ptr<const std::vector<std::uint8_t>> output;
        std::uint32_t output_scale = 0;
        std::uint64_t output_hash = 0;
        bool dirty = true;
    };

    // Reads the pack at `path`; the style is "regular" when `weight` is exactly that, "bold" otherwise
    // (and when no weight is given). Only a complete success replaces fonts, sources, selection and the
    // style-choice flag and drops every surface; a failure keeps them and puts the reason into `error`.
    bool Load(const std::filesystem::path& path, std::string* error, const std::string* weight);
    // Drops every surface: after a state load and at setup, the game's text textures are not the ones seen.
    void Reset() { surfaces_.clear(); }
    // With an output at least 480 pixels high, an A4 texture of one level whose bytes are a text surface
    // the game blitted into gets the surface's enlarged copy with HD glyphs as its replacement (size and
    // both hashes with it); rebuilt only when the placements or the bytes changed.
    void Resolve(const WexorPicaPhysicalMemoryView& view, const WexorPicaTextureState& texture,
                 WexorPicaResourceSnapshot& snapshot);
    // The block-entry policy's call at the game's glyph blit: records which glyph of which pack font the
    // game puts where on which text surface (r1 its image, r2 × r3 its size, r0 the text drawer; glyph
    // address, cell size and position on the stack). Reads guest memory only.
    void ObserveBlit(const wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory);
    // The block-entry policy's call at the game's font lookup (r0 the font object): with a style choice,
    // swaps the font data for the selected weight, only over data equal to one of the pack's sources.
    void ObserveLookup(const wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory);
    // The pack offers both a "regular" and a "bold" font; written by the run summary as
    // "hd_font_style_choices".
    bool DialogueFontChoicesAvailable() const { return styleChoice_; }
    const NativeHdFontStats& Stats() const { return stats_; }
    // The statistics under their run-summary keys, then "hd_font_style_choices" (0 or 1).
    std::array<std::pair<const char*, std::uint64_t>, 5> SummaryCounters() const;
    const std::vector<Font>& Fonts() const { return fonts_; }
    std::size_t SelectedFont() const { return selected_; }
    const std::unordered_map<std::uint32_t, Surface>& Surfaces() const { return surfaces_; }
    // The output height in pixels, stored by the host frame every frame (at least 1): sharper glyphs only
    // pay off on a tall enough output.
    void SetOutputHeight(std::uint32_t height) { outputHeight_ = height > 0 ? height : 1; }
    std::uint32_t OutputHeight() const { return outputHeight_; }

private:
    // A font's native file last found intact at `address` while the range stood at `generation`: the same
    // answer as comparing the whole file again, until the range is written or a write pointer escapes.
    struct VerifiedFontData {
        bool valid = false;
        std::uint32_t address = 0;
        std::uint64_t generation = 0;
    };
    struct GlyphMatch {
        std::uint64_t font = 0;
        std::uint32_t offset = 0;
    };

    bool FontDataMatches(std::size_t font, std::uint32_t address, NativeA32Memory& memory);
    bool MatchGlyph(std::uint32_t drawer, std::uint32_t glyph, std::uint32_t cellWidth, std::uint32_t cellHeight,
                    NativeA32Memory& memory, GlyphMatch& match);
    Surface* FindSurface(const WexorPicaPhysicalMemoryView& view, std::uint32_t guest, std::uint32_t width,
                         std::uint32_t height, std::span<const std::uint8_t> bytes);
    void Rebuild(Surface& surface, std::span<const std::uint8_t> bytes);
    void Place(std::uint32_t key, std::uint32_t width, std::uint32_t height, const GlyphPlacement& placement);

    NativeHdFontStats stats_;
    std::vector<VerifiedFontData> verified_;
    std::vector<Font> fonts_;
    std::vector<std::vector<std::uint8_t>> nativeSources_;
    std::size_t selected_ = 0;
    bool styleChoice_ = false;
    std::unordered_map<std::uint32_t, Surface> surfaces_;
    std::uint32_t outputHeight_ = 1;
};

}  // namespace WexorNativeGame
