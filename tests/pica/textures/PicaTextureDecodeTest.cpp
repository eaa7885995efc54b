// The PICA texture decoder on hand-worked texels: tiling, each format's channel table, and one ETC1 block per
// mode worked out bit by bit.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/pica/framebuffer/PicaFramebufferCodec.h"
#include "runtime/pica/textures/PicaTextureDecode.h"

namespace {

using Wexor::Renderer::DecodePicaTextureRgba8;
using Rgba = std::array<std::uint8_t, 4>;

Rgba PixelAt(const std::vector<std::uint8_t>& image, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t{y} * width + x) * 4;
    return {image[at], image[at + 1], image[at + 2], image[at + 3]};
}

std::vector<std::uint8_t> Decode(std::uint8_t format, std::uint16_t width, std::uint16_t height,
                                 const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out;
    std::string error;
    EXPECT_TRUE(DecodePicaTextureRgba8(format, width, height, data, out, &error)) << error;
    EXPECT_EQ(out.size(), std::size_t{width} * height * 4);
    return out;
}

// Stored pixel i of an RGBA8 texture carries i in its R byte, so a decoded pixel names the stored one.
std::vector<std::uint8_t> NumberedRgba8(std::size_t pixels) {
    std::vector<std::uint8_t> data(pixels * 4, 0);
    for (std::size_t i = 0; i < pixels; ++i) {
        data[i * 4 + 3] = static_cast<std::uint8_t>(i);
        data[i * 4 + 2] = static_cast<std::uint8_t>(i >> 8);
    }
    return data;
}

std::uint32_t StoredIndex(const Rgba& pixel) {
    return pixel[0] | (std::uint32_t{pixel[1]} << 8);
}

TEST(PicaTextureDecodeTest, TilesAreMortonOrderedRowByRowFromTheFirstStoredRow) {
    std::vector<std::uint8_t> data(8 * 8 * 4, 0);
    data[0] = 0x44;
    data[1] = 0x33;
    data[2] = 0x22;
    data[3] = 0x11;
    EXPECT_EQ(PixelAt(Decode(0, 8, 8, data), 8, 0, 0), (Rgba{0x11, 0x22, 0x33, 0x44}));

    const auto tile = Decode(0, 8, 8, NumberedRgba8(64));
    EXPECT_EQ(StoredIndex(PixelAt(tile, 8, 1, 0)), 1U);
    EXPECT_EQ(StoredIndex(PixelAt(tile, 8, 0, 1)), 2U);
    EXPECT_EQ(StoredIndex(PixelAt(tile, 8, 1, 1)), 3U);
    EXPECT_EQ(StoredIndex(PixelAt(tile, 8, 2, 0)), 4U);
    EXPECT_EQ(StoredIndex(PixelAt(tile, 8, 7, 7)), 63U);
    EXPECT_EQ(StoredIndex(PixelAt(tile, 8, 4, 2)), 0b011000U);  // x2 at bit 4, y1 at bit 3

    const auto wide = Decode(0, 16, 8, NumberedRgba8(128));
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 8; x < 16; ++x) {
            EXPECT_GE(StoredIndex(PixelAt(wide, 16, x, y)), 64U);
        }
    }
    const auto tall = Decode(0, 8, 16, NumberedRgba8(128));
    EXPECT_EQ(StoredIndex(PixelAt(tall, 8, 0, 8)), 64U);  // no vertical flip: tile row 1 is rows 8..15
}

TEST(PicaTextureDecodeTest, SmallTexturesReadTheTopLeftOfOneTile) {
    const auto small = Decode(0, 4, 4, NumberedRgba8(16));
    std::vector<bool> seen(16, false);
    for (std::uint32_t i = 0; i < 16; ++i) {
        seen[StoredIndex(PixelAt(small, 4, i % 4, i / 4))] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 16);
    // A 4 × 8 texture reaches stored pixel 47 and no further.
    const auto narrow = Decode(0, 4, 8, NumberedRgba8(48));
    EXPECT_EQ(StoredIndex(PixelAt(narrow, 4, 3, 7)), 47U);
    std::vector<std::uint8_t> out;
    std::string error;
    EXPECT_FALSE(DecodePicaTextureRgba8(0, 4, 8, std::vector<std::uint8_t>(47 * 4 + 3), out, &error));
    EXPECT_EQ(error, "tiled texture data is truncated");
    EXPECT_TRUE(out.empty());
}

// Where every stored pixel lands, not only that it lands somewhere: the second tile of a 16 × 8 texture is
// exactly stored pixels 64 to 127 in columns 8 to 15, and a 4 × 4 texture is exactly the Morton offsets 0
// to 15 of one tile at their Morton places.
TEST(PicaTextureDecodeTest, EveryStoredPixelLandsAtItsMortonPlace) {
    const auto morton = [](std::uint32_t x, std::uint32_t y) {
        std::uint32_t index = 0;
        for (std::uint32_t bit = 0; bit < 3; ++bit) {
            index |= ((x >> bit) & 1U) << (2 * bit);
            index |= ((y >> bit) & 1U) << (2 * bit + 1);
        }
        return index;
    };
    const auto wide = Decode(0, 16, 8, NumberedRgba8(128));
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x) {
            EXPECT_EQ(StoredIndex(PixelAt(wide, 16, x, y)), (x / 8) * 64 + morton(x % 8, y)) << x << "," << y;
        }
    }
    const auto small = Decode(0, 4, 4, NumberedRgba8(16));
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(StoredIndex(PixelAt(small, 4, x, y)), morton(x, y)) << x << "," << y;
        }
    }
    // The 4 × 4 texture needs only its 16 pixels, not the whole tile.
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(DecodePicaTextureRgba8(0, 4, 4, NumberedRgba8(16), out));
    EXPECT_FALSE(DecodePicaTextureRgba8(0, 4, 4, std::vector<std::uint8_t>(15 * 4 + 3), out));
}

// The three 16-bit words and the alpha and luminance nibbles at full scale, in pixels beyond the first.
TEST(PicaTextureDecodeTest, FullScaleWordsAndNibblesAwayFromTheFirstPixel) {
    std::vector<std::uint8_t> words(64 * 2, 0);
    words[2 * 2] = 0x00;  // stored pixel 2, output (0, 1)
    words[2 * 2 + 1] = 0xF8;
    EXPECT_EQ(PixelAt(Decode(3, 8, 8, words), 8, 0, 1), (Rgba{255, 0, 0, 255}));  // RGB565 0xF800
    words[2 * 2] = 0x01;
    words[2 * 2 + 1] = 0x00;
    EXPECT_EQ(PixelAt(Decode(2, 8, 8, words), 8, 0, 1), (Rgba{0, 0, 0, 255}));  // RGBA5551 0x0001
    words[2 * 2] = 0x0F;
    words[2 * 2 + 1] = 0xF0;
    EXPECT_EQ(PixelAt(Decode(4, 8, 8, words), 8, 0, 1), (Rgba{255, 0, 0, 255}));  // RGBA4444 0xF00F

    std::vector<std::uint8_t> nibbles(32, 0);
    nibbles[1] = 0xF0;  // stored pixel 3, output (1, 1): the high nibble
    EXPECT_EQ(PixelAt(Decode(10, 8, 8, nibbles), 8, 1, 1), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(PixelAt(Decode(10, 8, 8, nibbles), 8, 0, 1), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(PixelAt(Decode(11, 8, 8, nibbles), 8, 1, 1), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(PixelAt(Decode(11, 8, 8, nibbles), 8, 0, 1), (Rgba{0, 0, 0, 0}));
    std::vector<std::uint8_t> alpha(64, 0);
    alpha[63] = 0xFF;
    EXPECT_EQ(PixelAt(Decode(8, 8, 8, alpha), 8, 7, 7), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(PixelAt(Decode(8, 8, 8, alpha), 8, 6, 7), (Rgba{0, 0, 0, 0}));
}

struct PixelCase {
    std::uint8_t format;
    std::vector<std::uint8_t> stored;  // the first stored pixel's bytes
    Rgba expected;
};

TEST(PicaTextureDecodeTest, EachFormatConvertsItsChannelsByTheTable) {
    const std::vector<PixelCase> cases = {
        {0, {0xA0, 0xB0, 0xC0, 0xD0}, {0xD0, 0xC0, 0xB0, 0xA0}},
        {1, {0x10, 0x20, 0x30}, {0x30, 0x20, 0x10, 255}},
        {2, {0x01, 0x00}, {0, 0, 0, 255}},      // RGBA5551 0x0001
        {2, {0x3E, 0x00}, {0, 0, 255, 0}},      // blue 31, alpha bit clear
        {2, {0x00, 0x84}, {0x84, 0x84, 0, 0}},  // 0x8400: R 16 and G 16 both expand to 0x84
        {3, {0x00, 0xF8}, {255, 0, 0, 255}},    // RGB565 0xF800
        {3, {0xE0, 0x07}, {0, 255, 0, 255}},    // 0x07E0
        {3, {0x20, 0x00}, {0, 4, 0, 255}},      // G 1 → 4
        {4, {0x0F, 0xF0}, {255, 0, 0, 255}},    // RGBA4444 0xF00F
        {4, {0x3C, 0x00}, {0, 0, 0x33, 0xCC}},
        {5, {0x40, 0x90}, {0x90, 0x90, 0x90, 0x40}},
        {6, {0x12, 0x34}, {0x34, 0x12, 0, 255}},
        {7, {0x7F}, {0x7F, 0x7F, 0x7F, 255}},
        {8, {0x80}, {0, 0, 0, 0x80}},
        {9, {0x2E}, {0x22, 0x22, 0x22, 0xEE}},
        {10, {0x0F}, {255, 255, 255, 255}},
        {11, {0x09}, {0, 0, 0, 0x99}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        std::vector<std::uint8_t> data = c.stored;
        data.resize(64 * 4, 0);
        EXPECT_EQ(PixelAt(Decode(c.format, 8, 8, data), 8, 0, 0), c.expected);
    }
}

TEST(PicaTextureDecodeTest, NibbleFormatsTakeTheLowNibbleForEvenX) {
    std::vector<std::uint8_t> data(32, 0);
    data[0] = 0xA5;  // stored pixels 0 (x 0) and 1 (x 1)
    data[1] = 0x3C;  // stored pixels 2 (0, 1) and 3 (1, 1)
    const auto l4 = Decode(10, 8, 8, data);
    EXPECT_EQ(PixelAt(l4, 8, 0, 0), (Rgba{0x55, 0x55, 0x55, 255}));
    EXPECT_EQ(PixelAt(l4, 8, 1, 0), (Rgba{0xAA, 0xAA, 0xAA, 255}));
    EXPECT_EQ(PixelAt(l4, 8, 0, 1), (Rgba{0xCC, 0xCC, 0xCC, 255}));
    const auto a4 = Decode(11, 8, 8, data);
    EXPECT_EQ(PixelAt(a4, 8, 1, 1), (Rgba{0, 0, 0, 0x33}));
    std::vector<std::uint8_t> out;
    std::string error;
    EXPECT_FALSE(DecodePicaTextureRgba8(10, 8, 8, std::vector<std::uint8_t>(31), out, &error));
    EXPECT_EQ(error, "tiled 4bpp texture data is truncated");
    EXPECT_TRUE(DecodePicaTextureRgba8(10, 1, 1, std::vector<std::uint8_t>(1), out, &error));
}

TEST(PicaTextureDecodeTest, RefusalsNameTheirCauseAndLeaveNoPixels) {
    std::vector<std::uint8_t> out = {1, 2, 3};
    std::string error;
    EXPECT_TRUE(DecodePicaTextureRgba8(0, 0, 8, {}, out, &error));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(DecodePicaTextureRgba8(14, 8, 0, {}, out, &error));
    out = {1};
    EXPECT_FALSE(DecodePicaTextureRgba8(14, 8, 8, std::vector<std::uint8_t>(1024), out, &error));
    EXPECT_EQ(error, "unsupported native PICA texture format");
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(DecodePicaTextureRgba8(255, 1, 1, std::vector<std::uint8_t>(1024), out));
    EXPECT_TRUE(DecodePicaTextureRgba8(12, 8, 8, std::vector<std::uint8_t>(32), out, &error));
    EXPECT_FALSE(DecodePicaTextureRgba8(12, 8, 8, std::vector<std::uint8_t>(24), out, &error));
    EXPECT_EQ(error, "ETC1 texture data is truncated");
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(DecodePicaTextureRgba8(13, 8, 8, std::vector<std::uint8_t>(63), out, &error));
    EXPECT_EQ(error, "ETC1 texture data is truncated");
    // The largest extent with almost no data fails on its bytes, not by reading past them.
    EXPECT_FALSE(DecodePicaTextureRgba8(0, 65535, 65535, std::vector<std::uint8_t>(16), out, &error));
    EXPECT_TRUE(out.empty());
}

// A standard (big-endian) ETC1 block stored the PICA way: its eight bytes reversed.
std::vector<std::uint8_t> StoredEtc1(std::uint64_t block) {
    std::vector<std::uint8_t> bytes(8);
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<std::uint8_t>(block >> (i * 8));
    }
    return bytes;
}

TEST(PicaTextureDecodeTest, Etc1IndividualModeWithTheFlipBit) {
    // Individual, flipped: top half (rows 0-1) colour 1 = (0x1, 0x2, 0x3) × 17, table 0; bottom half colour 2 =
    // (0xE, 0xD, 0xC) × 17, table 7. Pixel (0, 0) index 0 → +2; pixel (1, 2) index 3 (both bits) → -183.
    std::uint64_t block = 0;
    block |= std::uint64_t{0x1E} << 56 | std::uint64_t{0x2D} << 48 | std::uint64_t{0x3C} << 40;
    block |= std::uint64_t{0} << 37 | std::uint64_t{7} << 34 | std::uint64_t{1} << 32;
    const std::uint32_t bit12 = 1 * 4 + 2;  // pixel (1, 2)
    block |= (std::uint64_t{1} << bit12) | (std::uint64_t{1} << (bit12 + 16));
    const std::uint32_t bit30 = 3 * 4 + 0;  // pixel (3, 0): index 1 → +8 (table 0 large)
    block |= std::uint64_t{1} << bit30;
    const auto image = Decode(12, 4, 4, StoredEtc1(block));
    EXPECT_EQ(PixelAt(image, 4, 0, 0), (Rgba{0x11 + 2, 0x22 + 2, 0x33 + 2, 255}));
    EXPECT_EQ(PixelAt(image, 4, 3, 0), (Rgba{0x11 + 8, 0x22 + 8, 0x33 + 8, 255}));
    EXPECT_EQ(PixelAt(image, 4, 1, 2), (Rgba{0xEE - 183, 0xDD - 183, 0xCC - 183, 255}));
    // Pixel (3, 3): index 0 of table 7 → +47, clamped in red and green.
    EXPECT_EQ(PixelAt(image, 4, 3, 3), (Rgba{255, 255, 0xCC + 47, 255}));
}

TEST(PicaTextureDecodeTest, Etc1DifferentialModeWithANegativeDeltaAndModulo) {
    // Differential, not flipped: left half base R 20, G 1, B 31; deltas R -3, G -2 (wraps to 31), B +3 (wraps
    // to 2). Table 2 left (9, 29), table 5 right (24, 80).
    std::uint64_t block = 0;
    block |= (std::uint64_t{20} << 3 | 0b101) << 56;  // delta -3
    block |= (std::uint64_t{1} << 3 | 0b110) << 48;   // delta -2
    block |= (std::uint64_t{31} << 3 | 0b011) << 40;  // delta +3
    block |= std::uint64_t{2} << 37 | std::uint64_t{5} << 34 | std::uint64_t{1} << 33;
    const std::uint32_t bit = 2 * 4 + 1;  // pixel (2, 1): index 2 → -24
    block |= std::uint64_t{1} << (bit + 16);
    const auto image = Decode(12, 4, 4, StoredEtc1(block));
    const auto expand5 = [](int v) { return (v << 3) | (v >> 2); };
    EXPECT_EQ(PixelAt(image, 4, 0, 0),
              (Rgba{static_cast<std::uint8_t>(expand5(20) + 9), static_cast<std::uint8_t>(expand5(1) + 9), 255, 255}));
    EXPECT_EQ(PixelAt(image, 4, 2, 1),
              (Rgba{static_cast<std::uint8_t>(expand5(17) - 24), static_cast<std::uint8_t>(expand5(31) - 24),
                    static_cast<std::uint8_t>(0), 255}));  // B: expand5(2) = 16, 16 - 24 clamps to 0
}

TEST(PicaTextureDecodeTest, Etc1A4AlphaNibblesComeColumnMajorBeforeTheColourBlock) {
    std::uint64_t alpha = 0;
    for (std::uint32_t x = 0; x < 4; ++x) {
        for (std::uint32_t y = 0; y < 4; ++y) {
            alpha |= std::uint64_t{(x * 4 + y) & 15U} << (x * 16 + y * 4);
        }
    }
    std::vector<std::uint8_t> data = StoredEtc1(alpha);  // little-endian word, same byte order
    const auto colour = StoredEtc1(0);                   // individual, black, table 0 index 0 → +2
    data.insert(data.end(), colour.begin(), colour.end());
    const auto image = Decode(13, 4, 4, data);
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(PixelAt(image, 4, x, y), (Rgba{2, 2, 2, static_cast<std::uint8_t>((x * 4 + y) * 17)}));
        }
    }
}

TEST(PicaTextureDecodeTest, Etc1BlocksWithinATileRunTopLeftTopRightBottomLeftBottomRight) {
    // Four blocks of flat individual colours 1..4 (× 17, +2 from table 0 index 0), then a second tile.
    std::vector<std::uint8_t> data;
    for (std::uint64_t n = 1; n <= 8; ++n) {
        const auto block = StoredEtc1((n << 60) | (n << 56) | (n << 52) | (n << 48) | (n << 44) | (n << 40));
        data.insert(data.end(), block.begin(), block.end());
    }
    const auto image = Decode(12, 16, 8, data);
    const auto grey = [](std::uint32_t n) {
        const auto v = static_cast<std::uint8_t>(n * 17 + 2);
        return Rgba{v, v, v, 255};
    };
    EXPECT_EQ(PixelAt(image, 16, 0, 0), grey(1));
    EXPECT_EQ(PixelAt(image, 16, 4, 0), grey(2));
    EXPECT_EQ(PixelAt(image, 16, 0, 4), grey(3));
    EXPECT_EQ(PixelAt(image, 16, 7, 7), grey(4));
    EXPECT_EQ(PixelAt(image, 16, 8, 0), grey(5));
    EXPECT_EQ(PixelAt(image, 16, 15, 7), grey(8));
}

// The framebuffer codec reads the same tiles for colour formats 0-4, but from the bottom row up and with
// its own numbering of the 16-bit formats.
TEST(PicaTextureDecodeTest, AgreesWithTheFramebufferCodecOnItsColourFormats) {
    constexpr std::uint32_t kWidth = 16;
    constexpr std::uint32_t kHeight = 24;
    const std::array<std::pair<std::uint8_t, std::uint8_t>, 5> formats = {{{0, 0}, {1, 1}, {2, 3}, {3, 2}, {4, 4}}};
    std::uint32_t state = 12345;
    for (const auto& [texture, framebuffer] : formats) {
        SCOPED_TRACE(static_cast<int>(texture));
        std::vector<std::uint8_t> data(kWidth * kHeight * Frelk::RendererDuomar::PicaColorBytesPerPixel(framebuffer));
        for (auto& byte : data) {
            state = state * 1664525U + 1013904223U;
            byte = static_cast<std::uint8_t>(state >> 24);
        }
        const auto ours = Decode(texture, kWidth, kHeight, data);
        const auto theirs = Frelk::RendererDuomar::DecodePicaFramebuffer(data, kWidth, kHeight, framebuffer);
        ASSERT_EQ(theirs.size(), ours.size());
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                ASSERT_EQ(PixelAt(ours, kWidth, x, y), PixelAt(theirs, kWidth, x, kHeight - 1 - y)) << x << "," << y;
            }
        }
    }
}

}  // namespace
