#pragma once

// The pixel work of HD text: A4 textures in the PICA's tiled layout (8 × 8 tiles row after row, Morton
// order inside a tile, two pixels per byte with the odd x in the high nibble), the check that a glyph the
// game blitted is still on its surface, and the enlarged texture with HD glyphs drawn over it.

#include <cstdint>
#include <span>
#include <vector>

namespace WexorNativeGame {

// Enlargements above this many output pixels are not built (2 × 4096 × 8192 plus one).
inline constexpr std::uint64_t kNativeHdFontMaxOutputPixels = 0x4000001;

std::uint8_t ReadA4Pixel(std::span<const std::uint8_t> texture, std::uint32_t width, std::uint32_t x, std::uint32_t y);
void WriteA4Pixel(std::span<std::uint8_t> texture, std::uint32_t width, std::uint32_t x, std::uint32_t y,
                  std::uint8_t nibble);

// Every pixel of the native glyph bitmap (`cellWidth` × `cellHeight`, rows top to bottom, left pixel in
// the high nibble) equals the A4 pixel of `texture` at (x + column, y + row). False when the cell does not
// lie on the texture or either buffer is too short.
bool NativeGlyphIntact(std::span<const std::uint8_t> texture, std::uint32_t width, std::uint32_t height,
                       std::span<const std::uint8_t> glyph, std::uint32_t cellWidth, std::uint32_t cellHeight,
                       std::uint32_t x, std::uint32_t y);

// One HD glyph to draw: 8-bit alpha of (cellWidth × scale) × (cellHeight × scale), its native cell at (x, y).
struct NativeHdGlyphDraw {
    std::span<const std::uint8_t> pixels;
    std::uint32_t cell_width = 0;
    std::uint32_t cell_height = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
};

// The A4 texture of (width × scale) × (height × scale) pixels in the same tiled layout: each pixel the
// nibble of source pixel (x / scale, y / scale), then every glyph drawn at (x × scale, y × scale) with each
// 8-bit value v as the nibble v / 17. Width and height are multiples of 8; glyphs that do not fit or whose
// size is wrong are skipped. Empty when the source is shorter than width × height / 2 or the output
// would exceed the pixel cap.
std::vector<std::uint8_t> BuildNativeHdA4Texture(std::span<const std::uint8_t> source, std::uint32_t width,
                                                 std::uint32_t height, std::uint32_t scale,
                                                 std::span<const NativeHdGlyphDraw> glyphs);

}  // namespace WexorNativeGame
