#include "game/ui/render/NativeHdFontTexture.h"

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
    std::vector<std::uint8_t> out(static_cast<std::size_t>(pixels / 2), 0);
    for (std::uint32_t y = 0; y < outHeight; ++y) {
        for (std::uint32_t x = 0; x < outWidth; ++x) {
            WriteA4Pixel(out, outWidth, x, y, ReadA4Pixel(source, width, x / scale, y / scale));
        }
    }
    for (const NativeHdGlyphDraw& glyph : glyphs) {
        const std::uint64_t rowPixels = std::uint64_t{glyph.cell_width} * scale;
        const std::uint64_t rows = std::uint64_t{glyph.cell_height} * scale;
        if (!CellFits(width, height, glyph.cell_width, glyph.cell_height, glyph.x, glyph.y) ||
            glyph.pixels.size() != rowPixels * rows) {
            continue;
        }
        for (std::uint32_t row = 0; row < rows; ++row) {
            for (std::uint32_t column = 0; column < rowPixels; ++column) {
                WriteA4Pixel(out, outWidth, glyph.x * scale + column, glyph.y * scale + row,
                             static_cast<std::uint8_t>(glyph.pixels[row * rowPixels + column] / 17));
            }
        }
    }
    return out;
}

}  // namespace WexorNativeGame
