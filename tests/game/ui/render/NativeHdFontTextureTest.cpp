// The A4 pixel work of HD text, read back through the PICA texture decoder: the enlarged texture keeps
// the game's pixels at every scale and carries the HD glyphs where they were placed; a glyph counts as on
// its surface only while every one of its pixels is.

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "game/ui/render/NativeHdFontTexture.h"
#include "runtime/pica/textures/PicaTextureDecode.h"

namespace {

using WexorNativeGame::BuildNativeHdA4Texture;
using WexorNativeGame::NativeGlyphIntact;
using WexorNativeGame::NativeHdGlyphDraw;
using WexorNativeGame::WriteA4Pixel;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kA4 = 11;

Bytes RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

// The alpha of every pixel, rows top to bottom, by the decoder the renderer uses.
Bytes DecodedAlpha(const Bytes& a4, std::uint32_t width, std::uint32_t height) {
    Bytes rgba;
    std::string error;
    EXPECT_TRUE(Wexor::Renderer::DecodePicaTextureRgba8(kA4, static_cast<std::uint16_t>(width),
                                                        static_cast<std::uint16_t>(height), a4, rgba, &error))
        << error;
    Bytes alpha;
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
        alpha.push_back(rgba[i]);
    }
    return alpha;
}

TEST(NativeHdFontTextureTest, EnlargementKeepsTheGamesPixelsAndDrawsHdGlyphsAtTheirScaledCells) {
    struct Case {
        std::uint32_t width, height, scale;
    };
    for (const Case c : {Case{16, 8, 1}, Case{16, 16, 2}, Case{24, 8, 3}, Case{8, 16, 4}}) {
        const Bytes source = RandomBytes(c.width * c.height / 2, c.width + c.scale);
        // An 8 × 8 native cell at (8, 0): its HD glyph covers (8s .. 16s) × (0 .. 8s).
        const std::uint32_t side = 8 * c.scale;
        Bytes hd(side * side);
        for (std::size_t i = 0; i < hd.size(); ++i) {
            hd[i] = static_cast<std::uint8_t>(i * 7);
        }
        const NativeHdGlyphDraw glyph{hd, 8, 8, 8, 0};
        const NativeHdGlyphDraw outside{hd, 8, 8, c.width - 7, 0};  // one pixel past the right edge: skipped
        const NativeHdGlyphDraw draws[] = {glyph, outside};
        const Bytes out = BuildNativeHdA4Texture(source, c.width, c.height, c.scale, draws);
        const std::uint32_t outWidth = c.width * c.scale;
        const std::uint32_t outHeight = c.height * c.scale;
        ASSERT_EQ(out.size(), std::size_t{outWidth} * outHeight / 2);

        const Bytes before = DecodedAlpha(source, c.width, c.height);
        const Bytes after = DecodedAlpha(out, outWidth, outHeight);
        for (std::uint32_t y = 0; y < outHeight; ++y) {
            for (std::uint32_t x = 0; x < outWidth; ++x) {
                const bool inGlyph = x >= 8 * c.scale && x < 16 * c.scale && y < side;
                const std::uint32_t expected = inGlyph ? hd[y * side + (x - 8 * c.scale)] / 17 * 17
                                                       : before[(y / c.scale) * c.width + x / c.scale];
                ASSERT_EQ(after[y * outWidth + x], expected)
                    << c.width << "x" << c.height << " scale " << c.scale << " at " << x << "," << y;
            }
        }
    }
}

// The enlargement as plain per-pixel writes, the form the row-wise build must agree with.
Bytes PixelByPixel(const Bytes& source, std::uint32_t width, std::uint32_t height, std::uint32_t scale,
                   const std::vector<NativeHdGlyphDraw>& glyphs) {
    const std::uint32_t outWidth = width * scale;
    Bytes out(std::size_t{outWidth} * height * scale / 2);
    for (std::uint32_t y = 0; y < height * scale; ++y) {
        for (std::uint32_t x = 0; x < outWidth; ++x) {
            WriteA4Pixel(out, outWidth, x, y, WexorNativeGame::ReadA4Pixel(source, width, x / scale, y / scale));
        }
    }
    for (const NativeHdGlyphDraw& glyph : glyphs) {
        const std::uint32_t rowPixels = glyph.cell_width * scale;
        const std::uint32_t rows = glyph.cell_height * scale;
        if (glyph.x + glyph.cell_width > width || glyph.y + glyph.cell_height > height ||
            glyph.pixels.size() != std::size_t{rowPixels} * rows) {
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

TEST(NativeHdFontTextureTest, TheRowWiseBuildAgreesWithPixelByPixelWritesOverRandomSurfaces) {
    std::mt19937 random(29);
    for (unsigned round = 0; round < 60; ++round) {
        const std::uint32_t width = 8 * (1 + random() % 6);
        const std::uint32_t height = 8 * (1 + random() % 6);
        const std::uint32_t scale = 1 + random() % 5;
        const Bytes source = RandomBytes(width * height / 2, round);
        // Overlapping glyphs anywhere, some of them past an edge, the last one a pixel short.
        std::vector<Bytes> bitmaps(6);
        std::vector<NativeHdGlyphDraw> glyphs;
        for (std::size_t g = 0; g < bitmaps.size(); ++g) {
            NativeHdGlyphDraw glyph;
            glyph.cell_width = 1 + random() % 9;
            glyph.cell_height = 1 + random() % 9;
            glyph.x = random() % (width + 2);
            glyph.y = random() % (height + 2);
            const std::size_t size = std::size_t{glyph.cell_width} * glyph.cell_height * scale * scale;
            bitmaps[g] = RandomBytes(g + 1 == bitmaps.size() ? size - 1 : size, round * 10 + g);
            glyph.pixels = bitmaps[g];
            glyphs.push_back(glyph);
        }
        ASSERT_EQ(BuildNativeHdA4Texture(source, width, height, scale, glyphs),
                  PixelByPixel(source, width, height, scale, glyphs))
            << width << "x" << height << " scale " << scale << " round " << round;
    }
}

// Past a scale of eight a source pixel no longer fits one word of copies, a glyph taller than a band of
// eight output rows is drawn into several bands, and glyph rows not a multiple of eight pixels long end
// in single pixels; the overlapping glyphs keep their order.
TEST(NativeHdFontTextureTest, TheRowWiseBuildAgreesAtLargeScalesAndForGlyphsAcrossBands) {
    std::mt19937 random(31);
    for (const std::uint32_t scale : {7u, 8u, 9u, 12u}) {
        const std::uint32_t width = 16;
        const std::uint32_t height = 16;
        const Bytes source = RandomBytes(width * height / 2, scale);
        std::vector<Bytes> bitmaps(5);
        std::vector<NativeHdGlyphDraw> glyphs;
        for (std::size_t g = 0; g < bitmaps.size(); ++g) {
            NativeHdGlyphDraw glyph;
            glyph.cell_width = 1 + random() % 7;
            glyph.cell_height = 1 + random() % 7;
            glyph.x = random() % (width - glyph.cell_width + 1);
            glyph.y = random() % (height - glyph.cell_height + 1);
            bitmaps[g] = RandomBytes(std::size_t{glyph.cell_width} * glyph.cell_height * scale * scale, 100 + g);
            glyph.pixels = bitmaps[g];
            glyphs.push_back(glyph);
        }
        ASSERT_EQ(BuildNativeHdA4Texture(source, width, height, scale, glyphs),
                  PixelByPixel(source, width, height, scale, glyphs))
            << "scale " << scale;
    }
}

TEST(NativeHdFontTextureTest, OutputSizeAndItsCap) {
    const Bytes text(256 * 256 / 2, 0x5A);
    EXPECT_EQ(BuildNativeHdA4Texture(text, 256, 256, 4, {}).size(), 524'288u);
    EXPECT_TRUE(BuildNativeHdA4Texture(Bytes(4096 * 4096 / 2), 4096, 4096, 3, {}).empty());
    EXPECT_TRUE(BuildNativeHdA4Texture(Bytes(256 * 256 / 2 - 1), 256, 256, 2, {}).empty());
    EXPECT_TRUE(BuildNativeHdA4Texture(text, 256, 256, 0, {}).empty());
    EXPECT_TRUE(BuildNativeHdA4Texture(text, 252, 256, 1, {}).empty());
}

TEST(NativeHdFontTextureTest, AGlyphIsIntactOnlyWhileEveryPixelIsOnTheSurface) {
    constexpr std::uint32_t kWidth = 32;
    constexpr std::uint32_t kHeight = 16;
    // A 16 × 8 glyph bitmap: rows top to bottom, left pixel in the high nibble.
    const Bytes glyph = RandomBytes(16 * 8 / 2, 3);
    Bytes surface = RandomBytes(kWidth * kHeight / 2, 4);
    for (std::uint32_t row = 0; row < 8; ++row) {
        for (std::uint32_t column = 0; column < 16; ++column) {
            const std::uint8_t byte = glyph[(row * 16 + column) / 2];
            WriteA4Pixel(surface, kWidth, 13 + column, 5 + row, column % 2 == 0 ? byte >> 4 : byte & 0x0F);
        }
    }
    EXPECT_TRUE(NativeGlyphIntact(surface, kWidth, kHeight, glyph, 16, 8, 13, 5));
    EXPECT_FALSE(NativeGlyphIntact(surface, kWidth, kHeight, glyph, 16, 8, 12, 5)) << "another place";
    EXPECT_FALSE(NativeGlyphIntact(surface, kWidth, kHeight, glyph, 16, 8, 17, 5)) << "past the right edge";
    EXPECT_FALSE(NativeGlyphIntact(surface, kWidth, kHeight, glyph, 16, 8, 13, 9)) << "past the bottom";
    EXPECT_FALSE(NativeGlyphIntact(Bytes(10), kWidth, kHeight, glyph, 16, 8, 13, 5)) << "short surface";

    // The game clears one pixel of the glyph's last row.
    Bytes cleared = surface;
    WriteA4Pixel(cleared, kWidth, 13 + 15, 5 + 7, static_cast<std::uint8_t>(~glyph.back() & 0x0F));
    EXPECT_FALSE(NativeGlyphIntact(cleared, kWidth, kHeight, glyph, 16, 8, 13, 5));
    // A pixel beside it changes nothing.
    Bytes beside = surface;
    WriteA4Pixel(beside, kWidth, 29, 12, 0xF);
    WriteA4Pixel(beside, kWidth, 12, 5, 0xF);
    EXPECT_TRUE(NativeGlyphIntact(beside, kWidth, kHeight, glyph, 16, 8, 13, 5));
}

}  // namespace
