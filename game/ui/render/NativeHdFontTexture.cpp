#include "game/ui/render/NativeHdFontTexture.h"

#include <algorithm>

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
    // nibbles, each band of eight output rows (one row of tiles) is filled from them and the glyphs in
    // plain rows, and the band is tiled into the output a byte (two neighbouring pixels) at a time.
    std::vector<std::uint8_t> plain(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            plain[std::size_t{y} * width + x] = ReadA4Pixel(source, width, x, y);
        }
    }
    const std::uint32_t bandCount = outHeight / 8;
    std::vector<std::uint8_t> band(std::size_t{outWidth} * 8);
    for (std::uint32_t bandIndex = 0; bandIndex < bandCount; ++bandIndex) {
        const std::uint32_t top = bandIndex * 8;
        for (std::uint32_t row = 0; row < 8; ++row) {
            const std::uint8_t* from = plain.data() + std::size_t{(top + row) / scale} * width;
            std::uint8_t* to = band.data() + std::size_t{row} * outWidth;
            for (std::uint32_t x = 0; x < outWidth; ++x) {
                to[x] = from[x / scale];
            }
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
        // Pixels x and x + 1 (x even) share one byte, x in the low nibble: their Morton indexes differ in
        // bit 0 only.
        std::uint8_t* tiles = out.data() + std::size_t{bandIndex} * tilesPerRow * 32;
        for (std::uint32_t row = 0; row < 8; ++row) {
            const std::uint8_t* line = band.data() + std::size_t{row} * outWidth;
            std::uint32_t offsets[4];
            for (std::uint32_t pair = 0; pair < 4; ++pair) {
                offsets[pair] = Wexor::Renderer::PicaTileMortonIndex(pair * 2, row) / 2;
            }
            for (std::size_t tile = 0; tile < tilesPerRow; ++tile) {
                const std::uint8_t* pixel = line + tile * 8;
                std::uint8_t* bytes = tiles + tile * 32;
                for (std::uint32_t pair = 0; pair < 4; ++pair) {
                    bytes[offsets[pair]] = static_cast<std::uint8_t>(pixel[pair * 2] | (pixel[pair * 2 + 1] << 4));
                }
            }
        }
    }
    return out;
}

}  // namespace WexorNativeGame
