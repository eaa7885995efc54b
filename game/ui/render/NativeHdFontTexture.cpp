#include "game/ui/render/NativeHdFontTexture.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "runtime/pica/textures/PicaTextureTiling.h"

namespace WexorNativeGame {

namespace {

std::uint64_t A4PixelIndex(std::uint32_t width, std::uint32_t x, std::uint32_t y) {
    const std::uint64_t tilesPerRow = (std::uint64_t{width} + 7) / 8;
    return ((y / 8) * tilesPerRow + x / 8) * 64 + Wexor::Renderer::PicaTileMortonIndex(x % 8, y % 8);
}

// The glyph bitmap's own pixel (rows top to bottom, left pixel high).
std::uint8_t GlyphPixel(std::span<const std::uint8_t> glyph, std::uint32_t cellWidth, std::uint32_t column,
                        std::uint32_t row) {
    const std::size_t index = std::size_t{row} * cellWidth + column;
    const std::uint8_t byte = glyph[index / 2];
    return index % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

// The inverse of the Morton order inside a tile: where in the 8 x 8 tile the pixel of each index lies.
struct TileCell {
    std::uint8_t x = 0;
    std::uint8_t y = 0;
};

constexpr std::array<TileCell, 64> kTileCells = [] {
    std::array<TileCell, 64> cells{};
    for (std::uint8_t y = 0; y < 8; ++y) {
        for (std::uint8_t x = 0; x < 8; ++x) {
            cells[Wexor::Renderer::PicaTileMortonIndex(x, y)] = TileCell{x, y};
        }
    }
    return cells;
}();

bool CellFits(std::uint32_t width, std::uint32_t height, std::uint32_t cellWidth, std::uint32_t cellHeight,
              std::uint32_t x, std::uint32_t y) {
    return x <= width && cellWidth <= width - x && y <= height && cellHeight <= height - y;
}

}  // namespace

std::uint8_t ReadA4Pixel(std::span<const std::uint8_t> texture, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
    const std::uint64_t index = A4PixelIndex(width, x, y);
    const std::uint8_t byte = texture[static_cast<std::size_t>(index / 2)];
    return index % 2 == 1 ? byte >> 4 : byte & 0x0F;
}

void WriteA4Pixel(std::span<std::uint8_t> texture, std::uint32_t width, std::uint32_t x, std::uint32_t y,
                  std::uint8_t nibble) {
    const std::uint64_t index = A4PixelIndex(width, x, y);
    std::uint8_t& byte = texture[static_cast<std::size_t>(index / 2)];
    byte = index % 2 == 1 ? static_cast<std::uint8_t>((byte & 0x0F) | (nibble << 4))
                          : static_cast<std::uint8_t>((byte & 0xF0) | (nibble & 0x0F));
}

bool NativeGlyphIntact(std::span<const std::uint8_t> texture, std::uint32_t width, std::uint32_t height,
                       std::span<const std::uint8_t> glyph, std::uint32_t cellWidth, std::uint32_t cellHeight,
                       std::uint32_t x, std::uint32_t y) {
    if (width % 8 != 0 || height % 8 != 0 || !CellFits(width, height, cellWidth, cellHeight, x, y) ||
        texture.size() < std::uint64_t{width} * height / 2 ||
        glyph.size() < std::uint64_t{cellWidth} * cellHeight / 2) {
        return false;
    }
    for (std::uint32_t row = 0; row < cellHeight; ++row) {
        for (std::uint32_t column = 0; column < cellWidth; ++column) {
            if (GlyphPixel(glyph, cellWidth, column, row) != ReadA4Pixel(texture, width, x + column, y + row)) {
                return false;
            }
        }
    }
    return true;
}

std::vector<std::uint8_t> BuildNativeHdA4Texture(std::span<const std::uint8_t> source, std::uint32_t width,
                                                 std::uint32_t height, std::uint32_t scale,
                                                 std::span<const NativeHdGlyphDraw> glyphs) {
    const std::uint64_t pixels = std::uint64_t{width} * height * scale * scale;
    if (width == 0 || height == 0 || scale == 0 || width % 8 != 0 || height % 8 != 0 ||
        pixels > kNativeHdFontMaxOutputPixels || source.size() < std::uint64_t{width} * height / 2) {
        return {};
    }
    const std::uint32_t outWidth = width * scale;
    const std::uint32_t outHeight = height * scale;
    const std::size_t tilesPerRow = outWidth / 8;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(pixels / 2), 0);

    // The work goes row by row rather than pixel by pixel: the source is untiled once into plain rows of
    // nibbles, each source row is enlarged once into a plain output row, each band of eight output rows
    // (one row of tiles) is copied from those and the glyphs drawn over it in plain rows, and the band is
    // tiled into the output a byte (two neighbouring pixels) at a time.
    std::vector<std::uint8_t> plain(std::size_t{width} * height);
    const std::size_t sourceTilesPerRow = width / 8;
    for (std::uint32_t tileY = 0; tileY < height / 8; ++tileY) {
        for (std::size_t tileX = 0; tileX < sourceTilesPerRow; ++tileX) {
            const std::uint8_t* tile = source.data() + (tileY * sourceTilesPerRow + tileX) * 32;
            for (std::uint32_t index = 0; index < 64; ++index) {
                const TileCell cell = kTileCells[index];
                const std::uint8_t byte = tile[index / 2];
                plain[(std::size_t{tileY} * 8 + cell.y) * width + tileX * 8 + cell.x] =
                    static_cast<std::uint8_t>(index % 2 == 1 ? byte >> 4 : byte & 0x0F);
            }
        }
    }
    // Where in a band the two pixels of each of a tile's 32 bytes lie, from the tile's first column.
    std::array<std::size_t, 32> pairOffsets{};
    for (std::uint32_t b = 0; b < 32; ++b) {
        pairOffsets[b] = std::size_t{kTileCells[b * 2].y} * outWidth + kTileCells[b * 2].x;
    }
    const std::uint32_t bandCount = outHeight / 8;
    std::vector<std::uint8_t> band(std::size_t{outWidth} * 8);
    std::vector<std::uint8_t> enlarged(outWidth);
    std::uint32_t enlargedRow = height;  // none yet
    for (std::uint32_t bandIndex = 0; bandIndex < bandCount; ++bandIndex) {
        const std::uint32_t top = bandIndex * 8;
        for (std::uint32_t row = 0; row < 8; ++row) {
            const std::uint32_t sourceRow = (top + row) / scale;
            if (sourceRow != enlargedRow) {
                const std::uint8_t* from = plain.data() + std::size_t{sourceRow} * width;
                std::uint8_t* to = enlarged.data();
                for (std::uint32_t x = 0; x < width; ++x) {
                    for (std::uint32_t copy = 0; copy < scale; ++copy) {
                        *to++ = from[x];
                    }
                }
                enlargedRow = sourceRow;
            }
            std::memcpy(band.data() + std::size_t{row} * outWidth, enlarged.data(), outWidth);
        }
        for (const NativeHdGlyphDraw& glyph : glyphs) {
            const std::uint64_t rowPixels = std::uint64_t{glyph.cell_width} * scale;
            const std::uint64_t rows = std::uint64_t{glyph.cell_height} * scale;
            if (!CellFits(width, height, glyph.cell_width, glyph.cell_height, glyph.x, glyph.y) ||
                glyph.pixels.size() != rowPixels * rows) {
                continue;
            }
            const std::uint64_t glyphTop = std::uint64_t{glyph.y} * scale;
            const std::uint64_t first = std::max<std::uint64_t>(glyphTop, top);
            const std::uint64_t last = std::min<std::uint64_t>(glyphTop + rows, top + 8);
            for (std::uint64_t y = first; y < last; ++y) {
                const std::uint8_t* from = glyph.pixels.data() + (y - glyphTop) * rowPixels;
                std::uint8_t* to = band.data() + (y - top) * outWidth + std::size_t{glyph.x} * scale;
                for (std::uint64_t column = 0; column < rowPixels; ++column) {
                    to[column] = static_cast<std::uint8_t>(from[column] / 17);
                }
            }
        }
        // A tile's bytes in order, each from two neighbouring pixels of the band: byte b holds the pixels
        // of Morton indexes 2b (low nibble) and 2b + 1, which differ in x's bit 0 only.
        std::uint8_t* bytes = out.data() + std::size_t{bandIndex} * tilesPerRow * 32;
        for (std::size_t tile = 0; tile < tilesPerRow; ++tile, bytes += 32) {
            const std::uint8_t* pixels = band.data() + tile * 8;
            for (std::uint32_t b = 0; b < 32; ++b) {
                const std::uint8_t* pair = pixels + pairOffsets[b];
                bytes[b] = static_cast<std::uint8_t>(pair[0] | (pair[1] << 4));
            }
        }
    }
    return out;
}

}  // namespace WexorNativeGame
