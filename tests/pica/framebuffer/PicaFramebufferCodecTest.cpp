// The framebuffer codec: tiled guest colour and depth-stencil buffers to host images and back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/pica/framebuffer/PicaFramebufferCodec.h"
#include "runtime/pica/memory/WexorPicaMemoryOperations.h"

namespace {

using namespace Frelk::RendererDuomar;

// Morton index inside a tile: x bits in the even positions, y bits in the odd ones.
std::uint32_t TileIndex(std::uint32_t x, std::uint32_t y) {
    // Example: x = 5 (101) sets bits 0 and 4, y = 3 (011) sets bits 1 and 3, giving 1 + 16 + 2 + 8
    // = 27. Three bits per axis cover an 8×8 tile, so the result runs from 0 to 63.
    std::uint32_t m = 0;
    for (std::uint32_t bit = 0; bit < 3; ++bit) {
        m |= ((x >> bit) & 1) << (2 * bit);
        m |= ((y >> bit) & 1) << (2 * bit + 1);
    }
    return m;
}

// Position of a pixel in guest order, with y counted from the bottom row of the image. Tiles
// follow each other row by row, 64 pixels each, and the width must be a multiple of 8. For width
// 24, pixel (9, 8) is in tile 3 * 1 + 1 = 4 at index 1, so 4 * 64 + 1 = 257.
std::uint64_t TiledPixel(std::uint32_t x, std::uint32_t y, std::uint32_t width) {
    return (std::uint64_t{width / 8} * (y / 8) + x / 8) * 64 + TileIndex(x % 8, y % 8);
}

std::vector<std::uint8_t> PatternImage(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> image(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < image.size(); ++i) {
        // The product alone repeats every 256 bytes, that is every 64 pixels, and could hide
        // swapped tiles. The shifted term breaks the period: byte 0 is 0, while byte 256 is 8.
        image[i] = static_cast<std::uint8_t>(i * 37 + (i >> 5));
    }
    return image;
}

// Turns a refusal into comparable text. Only std::runtime_error is caught, so another exception
// type escapes to the test framework, and a call that does not throw yields "no error", which
// matches none of the expected messages.
template <typename Call>
std::string ThrownText(Call&& call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

TEST(PicaFramebufferCodecTest, DecodesEachColourFormat) {
    struct Case {
        std::uint8_t format;
        std::vector<std::uint8_t> pixel;  // first tiled pixel
        std::vector<std::uint8_t> rgba;
    };
    // The 16-bit formats are little-endian: 0x20, 0x84 is 0x8420, which splits 5-6-5 into 16, 33
    // and 0. Widening repeats the high bits, so 16 becomes 128 + 4 = 0x84 and 33 becomes 132 + 2 =
    // 0x86. Format 3 keeps alpha in bit 0, and format 4 doubles each digit of 0x3C5A.
    const Case cases[] = {
        {0, {0x80, 0x30, 0x20, 0x10}, {0x10, 0x20, 0x30, 0x80}},
        {1, {0x30, 0x20, 0x10}, {0x10, 0x20, 0x30, 0xFF}},
        {2, {0xFF, 0xFF}, {255, 255, 255, 255}},
        {2, {0x20, 0x84}, {0x84, 0x86, 0x00, 0xFF}},  // R 16, G 33, B 0
        {3, {0x01, 0x00}, {0, 0, 0, 255}},
        {3, {0x3E, 0x00}, {0, 0, 255, 0}},
        {4, {0x5A, 0x3C}, {0x33, 0xCC, 0x55, 0xAA}},
    };
    for (const Case& c : cases) {
        // One whole 8×8 tile, the smallest extent used here; pixels other than the first stay
        // zero.
        std::vector<std::uint8_t> bytes(64 * c.pixel.size(), 0);
        std::copy(c.pixel.begin(), c.pixel.end(), bytes.begin());
        const std::vector<std::uint8_t> image = DecodePicaFramebuffer(bytes, 8, 8, c.format);
        ASSERT_EQ(image.size(), 8u * 8u * 4u);
        // Tiled row 0 column 0 is the bottom-left pixel: image row 7, column 0.
        EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 7 * 32, image.begin() + 7 * 32 + 4), c.rgba)
            << "format " << int(c.format);
    }
}

TEST(PicaFramebufferCodecTest, RefusesBadExtentsFormatsAndSizes) {
    const std::vector<std::uint8_t> bytes(8 * 8 * 4);
    const std::vector<std::uint8_t> image(8 * 8 * 4);
    const std::vector<float> depth(64);
    std::vector<float> depth_out;
    std::vector<std::uint8_t> stencil_out;
    const std::uint32_t huge = 0x80000000u;  // width × height × 4 wraps to 0 in 64 bits
    // Most rows spoil one argument of an otherwise valid 8×8 call, so the message can be tied to
    // that argument. The huge extent is a multiple of 8 and passes an alignment check; only an
    // overflow check can stop it, since its wrapped size of 0 would fit into any buffer.
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string message;
    };
    const Case cases[] = {
        {"decode one byte short",
         [&] {
             DecodePicaFramebuffer({bytes.data(), bytes.size() - 1}, 8, 8, 0);
         },
         "PICA framebuffer bytes are truncated"},
        {"decode width 12", [&] { DecodePicaFramebuffer(bytes, 12, 8, 0); },
         "invalid PICA framebuffer decode extent/format"},
        {"decode height 0", [&] { DecodePicaFramebuffer(bytes, 8, 0, 0); },
         "invalid PICA framebuffer decode extent/format"},
        {"decode format 5", [&] { DecodePicaFramebuffer(bytes, 8, 8, 5); },
         "invalid PICA framebuffer decode extent/format"},
        {"decode wrapping size", [&] { DecodePicaFramebuffer(bytes, huge, huge, 0); },
         "invalid PICA framebuffer decode extent/format"},
        {"depth decode format 1", [&] { DecodePicaDepthStencil(bytes, 8, 8, 1, depth_out, stencil_out); },
         "invalid PICA depth decode extent/format"},
        {"depth decode short",
         [&] {
             // An 8×8 image in format 3 needs 64 * 4 = 256 bytes, so this is one short. Depth
             // decoding reports it with the extent message, whereas colour decoding has a separate
             // text for truncated input.
             DecodePicaDepthStencil({bytes.data(), 255}, 8, 8, 3, depth_out, stencil_out);
         },
         "invalid PICA depth decode extent/format"},
        {"depth decode wrapping size", [&] { DecodePicaDepthStencil(bytes, huge, huge, 3, depth_out, stencil_out); },
         "invalid PICA depth decode extent/format"},
        {"encode image size mismatch", [&] { EncodePicaFramebuffer(image, 8, 7, 8, 8, 0); },
         "invalid PICA framebuffer encode extent/format"},
        {"encode image bytes not pixels",
         [&] {
             EncodePicaFramebuffer({image.data(), 255}, 8, 8, 8, 8, 0);
         },
         "invalid PICA framebuffer encode extent/format"},
        {"encode image width 0", [&] { EncodePicaFramebuffer({}, 0, 8, 8, 8, 0); },
         "invalid PICA framebuffer encode extent/format"},
        {"encode format 5", [&] { EncodePicaFramebuffer(image, 8, 8, 8, 8, 5); },
         "invalid PICA framebuffer encode extent/format"},
        {"encode wrapping size", [&] { EncodePicaFramebuffer(image, 8, 8, huge, huge, 0); },
         "PICA framebuffer byte size overflows"},
        {"depth encode count",
         [&] {
             // One value fewer than the 64 pixels. The stencil span may be empty, but if it is
             // given it needs one byte per pixel, which is why the 256-byte buffer in the next row
             // is refused.
             EncodePicaDepthStencil({depth.data(), 63}, {}, 8, 8, 0);
         },
         "invalid PICA depth encode extent/format"},
        {"depth encode stencil count", [&] { EncodePicaDepthStencil(depth, bytes, 8, 8, 3); },
         "invalid PICA depth encode extent/format"},
        {"depth encode format 4", [&] { EncodePicaDepthStencil(depth, {}, 8, 8, 4); },
         "invalid PICA depth encode extent/format"},
        {"depth encode wrapping size", [&] { EncodePicaDepthStencil(depth, {}, huge, huge, 3); },
         "invalid PICA depth encode extent/format"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ThrownText(c.call), c.message) << c.name;
    }
}

TEST(PicaFramebufferCodecTest, EncodeResamplesAtPixelCentresWithRowsFlipped) {
    // A 1×1 image fills every pixel.
    const std::vector<std::uint8_t> one = {0x11, 0x22, 0x33, 0x44};
    const std::vector<std::uint8_t> filled = EncodePicaFramebuffer(one, 1, 1, 8, 8, 0);
    for (std::size_t i = 0; i < filled.size(); i += 4) {
        ASSERT_EQ(std::vector<std::uint8_t>(filled.begin() + i, filled.begin() + i + 4),
                  (std::vector<std::uint8_t>{0x44, 0x33, 0x22, 0x11}));
    }
    // A 16×16 image to 8×8 takes the odd pixels; image row 15 lands in tiled row 0.
    std::vector<std::uint8_t> image(16 * 16 * 4);
    for (std::uint32_t y = 0; y < 16; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x) {
            const std::size_t p = (y * 16 + x) * 4;
            // Red holds the column and green the row, so an encoded pixel tells which source pixel
            // it was taken from.
            image[p] = static_cast<std::uint8_t>(x), image[p + 1] = static_cast<std::uint8_t>(y);
        }
    }
    const std::vector<std::uint8_t> out = EncodePicaFramebuffer(image, 16, 16, 8, 8, 0);
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 8; ++x) {
            // Format 0 stores a pixel as A, B, G, R, so red is byte 3 and green byte 2. Column x
            // samples at (x + 0.5) * 2 = 2x + 1: x = 3 takes column 7. Tiled row 3 is output row 4
            // from the top and samples at 4.5 * 2 = 9, which is 15 - 2 * 3.
            const std::uint64_t p = TiledPixel(x, y, 8) * 4;
            EXPECT_EQ(out[p + 3], 2 * x + 1) << x << ", " << y;   // R holds the column
            EXPECT_EQ(out[p + 2], 15 - 2 * y) << x << ", " << y;  // G holds the row
        }
    }
}

TEST(PicaFramebufferCodecTest, EncodePacksEachColourFormat) {
    struct Case {
        std::uint8_t format;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<std::uint8_t> rgba = {0x84, 0x86, 0xFF, 0x80};
    // Formats 2 and 3 both give 0x843F by different routes: 5-6-5 packs 16, 33 and 31, while
    // 5-5-5-1 packs 16, 16, 31 and an alpha bit of 1 from 0x80. Format 4 keeps the high digit of
    // each channel, 0x88F8, stored low byte first.
    const Case cases[] = {
        {0, {0x80, 0xFF, 0x86, 0x84}}, {1, {0xFF, 0x86, 0x84}}, {2, {0x3F, 0x84}}, {3, {0x3F, 0x84}}, {4, {0xF8, 0x88}},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> out = EncodePicaFramebuffer(rgba, 1, 1, 8, 8, c.format);
        ASSERT_EQ(out.size(), 64 * c.bytes.size());
        EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + c.bytes.size()), c.bytes)
            << "format " << int(c.format);
    }
}

TEST(PicaFramebufferCodecTest, ColourAndDepthStencilRoundTripExactly) {
    // Width and height differ and span several tiles, so mixing up the two or the tile order would
    // show. Format 0 keeps all eight bits of each channel, so equality can be exact.
    const std::vector<std::uint8_t> image = PatternImage(24, 16);
    EXPECT_EQ(DecodePicaFramebuffer(EncodePicaFramebuffer(image, 24, 16, 24, 16, 0), 24, 16, 0), image);

    // Every 24-bit depth survives the trip through a float: the float's error stays below half a step.
    std::vector<std::uint8_t> guest(24 * 16 * 4);
    for (std::size_t i = 0; i < guest.size(); ++i) {
        guest[i] = static_cast<std::uint8_t>(i * 101 + (i >> 3) + 0xF0);
    }
    std::vector<float> depth;
    std::vector<std::uint8_t> stencil;
    DecodePicaDepthStencil(guest, 24, 16, 3, depth, stencil);
    EXPECT_EQ(EncodePicaDepthStencil(depth, stencil, 24, 16, 3), guest);
}

// Depth is the stored value divided by the format's largest value in double precision, then rounded to a
// float: every 16-bit value, and a spread of 24-bit values over the whole range.
TEST(PicaFramebufferCodecTest, DepthDecodesToTheRoundedQuotient) {
    struct Case {
        std::uint8_t format;
        std::uint32_t bytes_per_pixel;
        double scale;
        std::uint32_t step;  // between the values tried
    };
    for (const Case c : {Case{0, 2, 65535.0, 1}, Case{2, 3, 16777215.0, 251}, Case{3, 4, 16777215.0, 257}}) {
        // 256 × 256 gives 65536 pixels, just enough for every 16-bit value once with step 1.
        const std::uint32_t width = 256;
        const std::uint32_t height = 256;
        std::vector<std::uint8_t> guest(std::size_t{width} * height * c.bytes_per_pixel);
        std::vector<std::uint32_t> values(std::size_t{width} * height);
        const std::uint32_t top = c.format == 0 ? 0xFFFF : 0xFFFFFF;
        for (std::uint32_t i = 0; i < values.size(); ++i) {
            // The last pixel is forced to the largest value so that the quotient 1.0 is always
            // tried. The mask matters for step 257, where 65281 * 257 is 16777217 and wraps to 1.
            values[i] = i + 1 == values.size() ? top : (i * c.step) & top;
            // At most three bytes carry depth, low byte first; the fourth byte of format 3 is
            // stencil and stays zero.
            for (std::uint32_t b = 0; b < std::min(c.bytes_per_pixel, 3u); ++b) {
                guest[std::size_t{i} * c.bytes_per_pixel + b] = static_cast<std::uint8_t>(values[i] >> (8 * b));
            }
        }
        std::vector<float> depth;
        std::vector<std::uint8_t> stencil;
        DecodePicaDepthStencil(guest, width, height, c.format, depth, stencil);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint32_t value = values[TiledPixel(x, y, width)];
                // Guest rows run from the bottom up, hence the mirrored row. The comparison is
                // exact on purpose: dividing in float could differ from the expected value in the
                // last bit.
                ASSERT_EQ(depth[std::size_t{width} * (height - 1 - y) + x],
                          static_cast<float>(static_cast<double>(value) / c.scale))
                    << "format " << int(c.format) << " value " << value;
            }
        }
    }
}

TEST(PicaFramebufferCodecTest, DepthClampsAndStencilDefaults) {
    std::vector<float> depth(64, 0.5f);
    depth[7 * 8] = -0.5f;  // image row 7, column 0: tiled pixel 0
    depth[7 * 8 + 1] = 2.0f;
    // NaN compares false with everything, so a clamp must place it deliberately; converting it to
    // an integer unclamped would be undefined behaviour. The expected result is 0.
    depth[7 * 8 + 2] = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::uint8_t format;
        std::uint32_t high;
    };
    for (const Case c : {Case{0, 65535}, Case{2, 16777215}, Case{3, 16777215}}) {
        const std::vector<std::uint8_t> out = EncodePicaDepthStencil(depth, {}, 8, 8, c.format);
        const std::size_t bpp = out.size() / 64;
        // Reads the depth of one tiled pixel back, low byte first, and leaves out the stencil byte
        // of the four-byte format.
        const auto value = [&](std::uint64_t pixel) {
            std::uint32_t v = 0;
            for (std::size_t b = 0; b < std::min<std::size_t>(bpp, 3); ++b) {
                v |= std::uint32_t{out[pixel * bpp + b]} << (8 * b);
            }
            return v;
        };
        EXPECT_EQ(value(TiledPixel(0, 0, 8)), 0u) << int(c.format);
        EXPECT_EQ(value(TiledPixel(1, 0, 8)), c.high) << int(c.format);
        EXPECT_EQ(value(TiledPixel(2, 0, 8)), 0u) << int(c.format);
        if (c.format == 3) {
            EXPECT_EQ(out[3], 0);  // empty stencil span
        }
    }
    std::vector<float> back;
    // Filled beforehand to show that decoding a format without stencil empties the vector instead
    // of leaving old values in it.
    std::vector<std::uint8_t> stencil = {1, 2, 3};
    DecodePicaDepthStencil(EncodePicaDepthStencil(depth, {}, 8, 8, 0), 8, 8, 0, back, stencil);
    EXPECT_TRUE(stencil.empty());
    // The first image pixel was left at 0.5. 0.5 * 65535 is 32767.5, which rounds up to 32768, so
    // the value comes back slightly above one half.
    EXPECT_FLOAT_EQ(back[0], static_cast<float>(32768.0 / 65535.0));
}

// Two tilings built apart: the memory-side display transfer, linear to tiled with the flip flag, writes the
// same bytes as encoding the same image.
TEST(PicaFramebufferCodecTest, EncodeAgreesWithTheFlippingDisplayTransfer) {
    using namespace WexorNativeGame;
    constexpr std::uint32_t kBase = 0x18000000;
    constexpr std::uint32_t kWidth = 24;
    constexpr std::uint32_t kHeight = 16;
    NativeA32Memory memory;
    NativeA32MemoryRegionConfig config;
    config.name = "vram";
    config.base_address = kBase;
    // Room for both buffers: the source takes 24 * 16 * 4 = 1536 bytes at the base, and the
    // destination starts 0x8000 further on, so they do not overlap.
    config.size = 0x10000;
    config.writable = true;
    ASSERT_TRUE(memory.MapRegion(config));

    const std::vector<std::uint8_t> image = PatternImage(kWidth, kHeight);
    std::vector<std::uint8_t> guest_linear(image.size());  // RGBA8 in guest byte order: A, B, G, R
    for (std::size_t i = 0; i < image.size(); i += 4) {
        // Copies one pixel with its four bytes reversed: the reverse iterators start at byte i + 3
        // and end after byte i, which turns R, G, B, A into A, B, G, R.
        std::copy(image.rbegin() + (image.size() - i - 4), image.rbegin() + (image.size() - i),
                  guest_linear.begin() + i);
    }
    ASSERT_TRUE(memory.WriteBytes(kBase, guest_linear));
    for (std::uint32_t out_format = 0; out_format <= 4; ++out_format) {
        constexpr std::uint32_t kSize = kHeight << 16 | kWidth;
        // Bit 0 flips the rows, bit 1 selects linear to tiled, and the output format starts at bit
        // 12. The input format is left at 0, which matches the four-byte pixels written above.
        const std::uint32_t flags = 0x1 | 0x2 | (out_format << 12);
        std::string error;
        ASSERT_TRUE(ExecuteWexorPicaDisplayTransfer({kBase, kBase + 0x8000, kSize, kSize, flags, 0}, memory, &error))
            << error;
        const std::vector<std::uint8_t> encoded =
            EncodePicaFramebuffer(image, kWidth, kHeight, kWidth, kHeight, static_cast<std::uint8_t>(out_format));
        // Sized from the encoder's result, so the read covers as many bytes as the output format
        // needs: 1536 for format 0, 1152 for format 1 and 768 for the two-byte ones.
        std::vector<std::uint8_t> transferred(encoded.size());
        ASSERT_TRUE(memory.ReadBytes(kBase + 0x8000, transferred));
        EXPECT_EQ(transferred, encoded) << "format " << out_format;
    }
}

TEST(PicaFramebufferCodecTest, BytesPerPixelOfEachFormat) {
    const std::uint32_t color[] = {4, 3, 2, 2, 2};
    for (std::uint8_t format = 0; format < 5; ++format) {
        // The cast in the message matters: streamed as std::uint8_t, the format would print as a
        // character.
        EXPECT_EQ(PicaColorBytesPerPixel(format), color[format]) << int(format);
    }
    EXPECT_EQ(PicaColorBytesPerPixel(5), 0u);          // no such colour format
    const std::uint32_t depth[] = {2, 0, 3, 4, 0, 0};  // 1 and anything above 3 hold no depth
    for (std::uint8_t format = 0; format < 6; ++format) {
        EXPECT_EQ(PicaDepthBytesPerPixel(format), depth[format]) << int(format);
    }
    // The largest possible argument must also give 0, so a lookup has to check its range before it
    // indexes a table.
    EXPECT_EQ(PicaDepthBytesPerPixel(255), 0u);
}

}  // namespace
