// The drawing fixture title's expected image and the comparer the window tests use: the fixture's own data
// against the texture decoder, the image's known pixels, the top screen's quarter turn, the asymmetry that
// makes a wrong turn or flip fail, the comparer's tolerance and edge mask, and the XWD reader.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/textures/PicaTextureDecode.h"
#include "tests/app/bootstrap/support/DrawFixtureImage.h"
#include "tests/app/bootstrap/support/WindowCapture.h"
#include "tests/fixtures/draw/DrawFixtureScene.h"

namespace {

using bootstrap_test::CompareWithExpectedImage;
using bootstrap_test::ExpectedImage;
using bootstrap_test::RgbaImage;
using namespace wexor::fixture;

// Copies the four channels out as one value, so an assertion compares a whole pixel at once and
// prints its bytes when it fails.
std::vector<std::uint8_t> Pixel(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = image.At(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// The first compared pixel, scanning from the top left.
std::pair<std::uint32_t, std::uint32_t> FirstCompared(const ExpectedImage& image, bool compared) {
    for (std::uint32_t y = 0; y < image.image.height; ++y) {
        for (std::uint32_t x = 0; x < image.image.width; ++x) {
            if ((image.compared[y * image.image.width + x] != 0) == compared) {
                return {x, y};
            }
        }
    }
    ADD_FAILURE() << "no such pixel";
    return {0, 0};
}

TEST(DrawFixtureImage, TheTiledTextureTheTitleCopiesDecodesToTheTextureTheImageSamples) {
    const std::vector<std::uint8_t> untiled = DrawFixtureTexture();
    std::vector<std::uint8_t> decoded;
    std::string error;
    // The decoder has to undo exactly what TileDrawFixtureTexture does. The untiled texels are the
    // ones the expected image samples, so if the two disagreed, the window tests would compare
    // against a texture the title never shows.
    ASSERT_TRUE(Wexor::Renderer::DecodePicaTextureRgba8(0, kTextureSize, kTextureSize, TileDrawFixtureTexture(untiled),
                                                        decoded, &error))
        << error;
    EXPECT_EQ(decoded, untiled);
    // And the block the program copies holds those tiled bytes at the address the texture register names.
    const DrawFixtureData data = BuildDrawFixtureData();
    const std::vector<std::uint8_t> tiled = TileDrawFixtureTexture(untiled);
    // This bound has to hold before the comparison below: std::equal with three iterators reads
    // tiled.size() bytes from the block without knowing where the block ends.
    ASSERT_LE(data.texture_offset + tiled.size(), data.block.size());
    EXPECT_TRUE(std::equal(tiled.begin(), tiled.end(), data.block.begin() + data.texture_offset));
    // The register holds the address divided by eight. Shifting left by 3 leaves the low three
    // bits zero, so the equality also requires the texture to start on a multiple of eight bytes.
    EXPECT_EQ(DrawFixtureRegisters(data).Value(0x85) << 3, kDrawHeapPhysical + kDataOffset + data.texture_offset);
}

TEST(DrawFixtureImage, TheFramebufferHoldsTheClearColourAndTheCombinedTexelsWhereKnown) {
    const ExpectedImage frame = bootstrap_test::DrawFixtureFramebufferImage();
    ASSERT_EQ(frame.image.width, kTopWidth);
    ASSERT_EQ(frame.image.height, kTopHeight);
    // A corner no triangle reaches keeps the fill.
    EXPECT_EQ(Pixel(frame.image, kTopWidth - 1, 0), std::vector<std::uint8_t>(kClearColor.begin(), kClearColor.end()));
    // The orange triangle samples one texel everywhere: texture (0.9, 0.9) is column 7 of the first stored
    // row; stage 0 multiplies it by the vertex colour (1, 0.55, 0.2).
    const std::vector<DrawFixtureVertex> v = DrawFixtureVertices();
    // The mean of vertices 3 to 5 is the triangle's centre in clip space, where -1 to 1 spans the
    // 240 pixels of a line. A mean x of 0.5 would give (0.5 + 1) * 240 / 2 = 180.
    const float cx = ((v[3].position[0] + v[4].position[0] + v[5].position[0]) / 3 + 1) * kTopWidth / 2;
    // The first line is clip y = +1.
    const float cy = (1 - (v[3].position[1] + v[4].position[1] + v[5].position[1]) / 3) * kTopHeight / 2;
    const std::vector<std::uint8_t> texture = DrawFixtureTexture();
    // A texel takes four bytes, so column 7 of the first stored row starts at byte 28.
    const std::uint8_t* texel = &texture[7 * 4];
    const auto x = static_cast<std::uint32_t>(cx);
    const auto y = static_cast<std::uint32_t>(cy);
    // The centre must lie clear of the masked edges, or the colour expected below need not be the
    // one stored there.
    ASSERT_TRUE(frame.compared[y * kTopWidth + x]);
    const std::vector<std::uint8_t> got = Pixel(frame.image, x, y);
    // One level of slack covers either way of rounding the product: a texel byte of 255 times 0.55
    // is 140.25, and both 140 and 141 pass.
    EXPECT_NEAR(got[0], texel[0] * 1.0, 1.0);
    EXPECT_NEAR(got[1], texel[1] * 0.55, 1.0);
    EXPECT_NEAR(got[2], texel[2] * 0.2, 1.0);
    // Pixels across an edge are masked, and most are compared.
    std::size_t compared = 0;
    // Mask entries are 0 or 1, so their sum is the number of compared pixels.
    for (const std::uint8_t c : frame.compared) {
        compared += c;
    }
    // With 240 x 400 = 96000 pixels, more than 76800 must be compared, so that a mask grown too
    // wide cannot hollow out the window tests. The upper bound demands at least one masked pixel.
    EXPECT_GT(compared, frame.compared.size() * 8 / 10);
    EXPECT_LT(compared, frame.compared.size());
}

TEST(DrawFixtureImage, TheQuarterTurnPutsEachFramebufferCornerWhereTheScanoutShowsIt) {
    ExpectedImage frame;
    frame.image.width = kTopWidth;
    frame.image.height = kTopHeight;
    frame.image.rgba.assign(std::size_t{kTopWidth} * kTopHeight * 4, 0);
    frame.compared.assign(std::size_t{kTopWidth} * kTopHeight, 1);
    struct Case {
        std::uint32_t x, line;             // framebuffer pixel
        std::uint32_t window_x, window_y;  // where the window shows it
    };
    // The turn sends framebuffer pixel (x, line) to window pixel (399 - line, 239 - x). For the
    // last case that is 399 - 20 = 379 and 239 - 10 = 229.
    const Case cases[] = {
        {0, 0, 399, 239},  // the first pixel of the first line: bottom right
        {239, 0, 399, 0},  // the last pixel of the first line: top right
        {0, 399, 0, 239},  // the first pixel of the last line: bottom left
        {239, 399, 0, 0},  // top left
        {10, 20, 379, 229},
    };
    for (const Case& c : cases) {
        // The marks 1 to 5 come from the case's position in the array, on a frame of zeros, so two
        // exchanged corners show up as well as a lost one. The loop has to bind by reference for
        // the pointer difference to mean anything.
        frame.image.At(c.x, c.line)[0] = static_cast<std::uint8_t>(1 + (&c - cases));
    }
    frame.compared[20 * kTopWidth + 10] = 0;
    const ExpectedImage window = bootstrap_test::TurnTopScreenIntoWindow(frame);
    ASSERT_EQ(window.image.width, 400u);
    ASSERT_EQ(window.image.height, 240u);
    for (const Case& c : cases) {
        EXPECT_EQ(window.image.At(c.window_x, c.window_y)[0], 1 + (&c - cases)) << c.x << "," << c.line;
    }
    EXPECT_EQ(window.compared[229 * 400 + 379], 0) << "the mask turns with the image";
}

TEST(DrawFixtureImage, AWrongTurnOrFlipOfTheWindowImageFailsTheComparison) {
    const ExpectedImage expected = bootstrap_test::DrawFixtureWindowImage();
    // The image must first match itself; otherwise the failures below would say nothing about the
    // turns.
    ASSERT_TRUE(CompareWithExpectedImage(expected, expected.image).matches);
    const std::uint32_t w = expected.image.width;
    const std::uint32_t h = expected.image.height;
    struct Case {
        const char* name;
        // Both functions take (x, y, width, height) of the pixel being written and return the
        // coordinate to read from. The lambdas capture nothing, which lets them convert to plain
        // function pointers.
        std::uint32_t (*x)(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t);
        std::uint32_t (*y)(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t);
    };
    const Case cases[] = {
        {"flipped vertically", [](auto x, auto, auto, auto) { return x; },
         [](auto, auto y, auto, auto hh) { return hh - 1 - y; }},
        {"flipped horizontally", [](auto x, auto, auto ww, auto) { return ww - 1 - x; },
         [](auto, auto y, auto, auto) { return y; }},
        {"turned half", [](auto x, auto, auto ww, auto) { return ww - 1 - x; },
         [](auto, auto y, auto, auto hh) { return hh - 1 - y; }},
    };
    for (const Case& c : cases) {
        RgbaImage wrong = expected.image;
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                // In the vertical flip, row 0 of the wrong image is read from row 239. These three
                // changes are their own inverses, so reading from or writing to the changed
                // position gives the same picture.
                const std::uint8_t* from = expected.image.At(c.x(x, y, w, h), c.y(x, y, w, h));
                std::copy(from, from + 4, wrong.At(x, y));
            }
        }
        const bootstrap_test::ImageComparison result = CompareWithExpectedImage(expected, wrong);
        EXPECT_FALSE(result.matches) << c.name;
        // More than a tenth of the compared pixels must differ, so the fixture has to be clearly
        // asymmetric and not fail on a few stray pixels.
        EXPECT_GT(result.mismatched, result.compared / 10) << c.name;
    }
    // The other quarter turn gives a portrait image, which does not even have the window's size.
    EXPECT_FALSE(CompareWithExpectedImage(expected, bootstrap_test::DrawFixtureFramebufferImage().image).matches);
}

TEST(DrawFixtureImage, TheComparerAllowsTwoLevelsOnInteriorPixelsAndMasksEdges) {
    ExpectedImage expected;
    expected.image.width = 4;
    expected.image.height = 3;
    // Starting every byte at 100 leaves room for the deltas below: the results run from 97 to 250
    // and never wrap when cast to a byte.
    expected.image.rgba.assign(4 * 3 * 4, 100);
    expected.compared.assign(4 * 3, 1);
    expected.compared[1 * 4 + 2] = 0;  // an edge pixel
    struct Case {
        const char* name;
        std::uint32_t x, y;
        int channel;
        int delta;
        bool matches;
    };
    // The limit is tried from both sides: 102 and 98 pass, 103 and 97 fail. The last case hits the
    // masked pixel (2, 1), where even 250 against 100 must not count.
    const Case cases[] = {
        {"identical", 0, 0, 0, 0, true},
        {"interior red two levels up", 1, 1, 0, 2, true},
        {"interior blue two levels down", 3, 2, 2, -2, true},
        {"interior green three levels up", 1, 2, 1, 3, false},
        {"interior red three levels down", 0, 0, 0, -3, false},
        {"alpha is not compared", 0, 1, 3, 100, true},
        {"a masked edge pixel far off", 2, 1, 0, 150, true},
    };
    for (const Case& c : cases) {
        RgbaImage actual = expected.image;
        actual.At(c.x, c.y)[c.channel] = static_cast<std::uint8_t>(100 + c.delta);
        const bootstrap_test::ImageComparison result = CompareWithExpectedImage(expected, actual);
        EXPECT_EQ(result.matches, c.matches) << c.name << ": " << result.description;
        // Twelve pixels less the masked one. The count stays 11 in the failing cases too, so the
        // comparer may not stop at its first mismatch.
        EXPECT_EQ(result.compared, 11u) << c.name;
        if (!c.matches) {
            EXPECT_EQ(result.mismatched, 1u) << c.name;
            // The description has to give the position of the bad pixel as "(x, y)", for example
            // "(1, 2)" for the green case.
            EXPECT_NE(result.description.find("(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")"),
                      std::string::npos)
                << result.description;
        }
    }
    // The remaining bytes are still 100 and the buffer fits the new width, so the size is the one
    // thing left to refuse.
    RgbaImage smaller = expected.image;
    smaller.width = 3;
    smaller.rgba.resize(3 * 3 * 4);
    EXPECT_FALSE(CompareWithExpectedImage(expected, smaller).matches);
}

// An XWD file as xwd writes it: the header in big-endian words, the window name, colour entries, then the
// pixels in the file's byte order.
std::vector<std::uint8_t> XwdFile(std::uint32_t byte_order, std::uint32_t bits_per_pixel,
                                  const std::vector<std::uint32_t>& pixels, std::uint32_t width, std::uint32_t height) {
    const std::string name = "win\0";
    // The 25 header words take 100 bytes and the window name with its terminator 4, so the colour
    // entry starts at byte 104.
    const std::uint32_t header_size = 100 + 4;
    const std::uint32_t step = bits_per_pixel / 8;
    // Rows are padded to a multiple of four bytes. Three pixels of 24 bits take 9 bytes and are
    // stored in 12; at 32 bits they fill 12 exactly.
    const std::uint32_t bytes_per_line = (width * step + 3) / 4 * 4;
    // These words must agree with what is appended below: the 1 before the second width announces
    // the single colour entry, and the three masks put red in the top byte of a 24-bit pixel, so
    // 0x112233 is red 0x11, green 0x22, blue 0x33.
    const std::uint32_t words[25] = {header_size,
                                     7,
                                     2,
                                     24,
                                     width,
                                     height,
                                     0,
                                     byte_order,
                                     32,
                                     byte_order,
                                     32,
                                     bits_per_pixel,
                                     bytes_per_line,
                                     4,
                                     0xFF0000,
                                     0xFF00,
                                     0xFF,
                                     8,
                                     256,
                                     1,
                                     width,
                                     height,
                                     0,
                                     0,
                                     0};
    std::vector<std::uint8_t> file;
    for (const std::uint32_t w : words) {
        // Header words go out high byte first whatever byte_order says; that setting applies to
        // the pixels alone.
        for (int s = 24; s >= 0; s -= 8) {
            file.push_back(static_cast<std::uint8_t>(w >> s));
        }
    }
    file.insert(file.end(), {'w', 'i', 'n', 0});
    file.insert(file.end(), 12, 0);  // one colour entry
    for (std::uint32_t y = 0; y < height; ++y) {
        // Padding keeps the filler 0xEE, so a reader that takes rows as packed, starting the
        // second at byte 9 and not 12, gets wrong colours.
        std::vector<std::uint8_t> row(bytes_per_line, 0xEE);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[y * width + x];
            for (std::uint32_t b = 0; b < step; ++b) {
                // Order 0 stores the low byte first: 0x112233 at 24 bits becomes 33 22 11, and
                // with order 1 it becomes 11 22 33. At 32 bits the extra high byte is zero.
                row[x * step + (byte_order == 0 ? b : step - 1 - b)] = static_cast<std::uint8_t>(p >> (8 * b));
            }
        }
        file.insert(file.end(), row.begin(), row.end());
    }
    return file;
}

TEST(DrawFixtureImage, TheXwdReaderTakesBothByteOrdersAndRefusesShortFiles) {
    const std::vector<std::uint32_t> pixels = {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0x010203};
    for (const std::uint32_t order : {0u, 1u}) {
        for (const std::uint32_t bits : {24u, 32u}) {
            SCOPED_TRACE("byte order " + std::to_string(order) + ", " + std::to_string(bits) + " bits");
            const std::vector<std::uint8_t> file = XwdFile(order, bits, pixels, 3, 2);
            std::string error;
            const auto image = bootstrap_test::ReadXwdImage(file, &error);
            ASSERT_TRUE(image) << error;
            ASSERT_EQ(image->width, 3u);
            ASSERT_EQ(image->height, 2u);
            // The file carries no alpha, so the reader has to supply 0xFF, also at 32 bits, where
            // the spare byte is zero.
            EXPECT_EQ(Pixel(*image, 0, 0), (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0xFF}));
            // The last pixel of the second row comes out right only if the header, the colour
            // entry and the row padding were all skipped correctly.
            EXPECT_EQ(Pixel(*image, 2, 1), (std::vector<std::uint8_t>{0x01, 0x02, 0x03, 0xFF}));
            // At 24 bits the byte cut off is mere padding, with every pixel still present, and the
            // file must be refused all the same.
            const std::vector<std::uint8_t> cut(file.begin(), file.end() - 1);
            EXPECT_FALSE(bootstrap_test::ReadXwdImage(cut, &error));
            EXPECT_EQ(error, "the XWD file is shorter than its image");
        }
    }
    // Forty bytes cannot hold the 100-byte header, and the reader must cope with a null error
    // pointer while refusing them.
    EXPECT_FALSE(bootstrap_test::ReadXwdImage(std::vector<std::uint8_t>(40, 0), nullptr));
}

}  // namespace
