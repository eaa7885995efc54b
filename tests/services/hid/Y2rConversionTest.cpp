// The YUV-to-RGB unit's commands and conversion against frames laid out by hand.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/hid/Y2rConversion.h"

namespace DmrServices {
namespace {

using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::NativeA32MemoryRegionConfig;

// Converts tiny frames whose sample values name their own position, so an output byte shows which
// input sample it came from. A test fills the state and the guest buffers, then either calls
// ConvertY2r or sends a command number through DispatchY2r, and compares output bytes or reply
// words. Commands act on one shared state, so within a test their order matters. Simple
// coefficient sets reduce the colour formula to luma, or to luma plus one chroma value. A marker
// byte in the output area reveals writes that should not have happened.
constexpr std::uint32_t kRam = 0x20000000;
// Holds the planes, 0x10000 apart, and the output area, which takes the upper half from 0x40000
// on.
constexpr std::uint32_t kRamSize = 0x80000;
constexpr std::uint32_t kReadOnly = 0x30000000;
constexpr std::uint32_t kY = kRam;
constexpr std::uint32_t kU = kRam + 0x10000;
constexpr std::uint32_t kV = kRam + 0x20000;
constexpr std::uint32_t kYuyv = kRam + 0x30000;
constexpr std::uint32_t kOut = kRam + 0x40000;
// Put into the output area before a conversion, so bytes the converter left alone can be
// recognised.
constexpr std::uint8_t kSentinel = 0xCD;

// Coefficients with R = G = B = Y: t = 256·Y, every other term 0, and c5..c7 cancel the +24.
constexpr std::array<std::int16_t, 8> kIdentity = {256, 0, 0, 0, 0, -24, -24, -24};
// G = Y, R = Y + V, B = Y + U: shows which chroma sample a pixel took.
constexpr std::array<std::int16_t, 8> kChromaProbe = {256, 256, 0, 0, 256, -24, -24, -24};

class Y2rConversionTest : public ::testing::Test {
protected:
    void SetUp() override {
        NativeA32MemoryRegionConfig ram;
        ram.name = "ram";
        ram.base_address = kRam;
        ram.size = kRamSize;
        ram.writable = true;
        ASSERT_TRUE(memory.MapRegion(ram));
        // This region never gets writable set, unlike the RAM above; a conversion into it is meant
        // to be refused.
        NativeA32MemoryRegionConfig rom;
        rom.name = "rom";
        rom.base_address = kReadOnly;
        rom.size = 0x1000;
        ASSERT_TRUE(memory.MapRegion(rom));
    }

    void Put(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
        ASSERT_TRUE(memory.WriteBytes(address, bytes));
    }

    std::vector<std::uint8_t> Get(std::uint32_t address, std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        EXPECT_TRUE(memory.ReadBytes(address, bytes));
        return bytes;
    }

    // Planar 8-bit 4:2:2 input with Y = pixel index (mod 256) and neutral chroma, one transfer per plane,
    // ABGR output in one transfer.
    void PrepareIndexedFrame(std::uint32_t width, std::uint32_t height) {
        // The table tests run many cases on one fixture, so the whole state is reset here. Changes
        // to a case must therefore come after this call.
        state = Y2rState{};
        // Marks everything from kOut to the end of RAM, 0x40000 bytes, so bytes behind the frame
        // can be checked too.
        ASSERT_TRUE(memory.Fill(kOut, kRamSize - (kOut - kRam), kSentinel));
        state.width = width;
        state.height = height;
        state.coefficients = kIdentity;
        state.alpha = 0xAA;
        const std::uint32_t n = width * height;
        std::vector<std::uint8_t> luma(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            // Values repeat after 256 pixels, so frames up to 16 by 16 give every pixel its own
            // number.
            luma[i] = static_cast<std::uint8_t>(i);
        }
        Put(kY, luma);
        Put(kU, std::vector<std::uint8_t>(n / 2, 0));
        Put(kV, std::vector<std::uint8_t>(n / 2, 0));
        // A buffer is given as address, total size, transfer unit and gap. A unit equal to the
        // total moves the plane in one piece. In this 4:2:2 layout the chroma planes are half as
        // large as luma.
        state.buffers[kY2rBufferY] = {kY, n, n, 0};
        state.buffers[kY2rBufferU] = {kU, n / 2, n / 2, 0};
        state.buffers[kY2rBufferV] = {kV, n / 2, n / 2, 0};
        state.buffers[kY2rBufferOutput] = {kOut, 4 * n, 4 * n, 0};
    }

    // The red channel of each output pixel of an ABGR frame.
    std::vector<std::uint8_t> RedChannel(std::size_t pixels) {
        // A four-byte pixel lies in memory as alpha, blue, green, red, so red is byte 3. Alpha is
        // checked on the way, which also shows that the pixel was written.
        const std::vector<std::uint8_t> bytes = Get(kOut, 4 * pixels);
        std::vector<std::uint8_t> red(pixels);
        for (std::size_t p = 0; p < pixels; ++p) {
            EXPECT_EQ(bytes[4 * p], 0xAA) << p;
            red[p] = bytes[4 * p + 3];
        }
        return red;
    }

    // Without words the command arrives with no parameters, which is how the tests ask getters and
    // provoke refusals.
    Y2rReply Dispatch(std::uint32_t id, std::vector<std::uint32_t> words = {}) {
        return DispatchY2r(state, memory, id, std::span<const std::uint32_t>(words));
    }

    NativeA32Memory memory;
    Y2rState state;
};

TEST_F(Y2rConversionTest, EveryRotationAndTilingPlacesPixelsAsLaidOut) {
    // Each table lists, in output order, which input pixel (8·y + x) lands there.
    struct Case {
        std::uint32_t rotation;
        std::uint32_t tiled;
        std::array<std::uint8_t, 64> expected;
    };
    // Tiling is applied to the rotated picture. Rotation 1 starts with 56, 48, the left column
    // read upwards, and continues in its second row with 57, 49. Tiled output visits positions 0,
    // 1, 8, 9 first, so {1, 1} starts 56, 48, 57, 49.
    const Case cases[] = {
        {0, 0, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
                44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63}},
        {0, 1, {0,  1,  8,  9,  2,  3,  10, 11, 16, 17, 24, 25, 18, 19, 26, 27, 4,  5,  12, 13, 6,  7,
                14, 15, 20, 21, 28, 29, 22, 23, 30, 31, 32, 33, 40, 41, 34, 35, 42, 43, 48, 49, 56, 57,
                50, 51, 58, 59, 36, 37, 44, 45, 38, 39, 46, 47, 52, 53, 60, 61, 54, 55, 62, 63}},
        {1, 0, {56, 48, 40, 32, 24, 16, 8,  0,  57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36, 28, 20, 12, 4,  61, 53, 45, 37,
                29, 21, 13, 5,  62, 54, 46, 38, 30, 22, 14, 6,  63, 55, 47, 39, 31, 23, 15, 7}},
        {1, 1, {56, 48, 57, 49, 40, 32, 41, 33, 58, 50, 59, 51, 42, 34, 43, 35, 24, 16, 25, 17, 8,  0,
                9,  1,  26, 18, 27, 19, 10, 2,  11, 3,  60, 52, 61, 53, 44, 36, 45, 37, 62, 54, 63, 55,
                46, 38, 47, 39, 28, 20, 29, 21, 12, 4,  13, 5,  30, 22, 31, 23, 14, 6,  15, 7}},
        {2, 0, {63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42,
                41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20,
                19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1,  0}},
        {2, 1, {63, 62, 55, 54, 61, 60, 53, 52, 47, 46, 39, 38, 45, 44, 37, 36, 59, 58, 51, 50, 57, 56,
                49, 48, 43, 42, 35, 34, 41, 40, 33, 32, 31, 30, 23, 22, 29, 28, 21, 20, 15, 14, 7,  6,
                13, 12, 5,  4,  27, 26, 19, 18, 25, 24, 17, 16, 11, 10, 3,  2,  9,  8,  1,  0}},
        {3, 0, {7,  15, 23, 31, 39, 47, 55, 63, 6,  14, 22, 30, 38, 46, 54, 62, 5,  13, 21, 29, 37, 45,
                53, 61, 4,  12, 20, 28, 36, 44, 52, 60, 3,  11, 19, 27, 35, 43, 51, 59, 2,  10, 18, 26,
                34, 42, 50, 58, 1,  9,  17, 25, 33, 41, 49, 57, 0,  8,  16, 24, 32, 40, 48, 56}},
        {3, 1, {7,  15, 6,  14, 23, 31, 22, 30, 5,  13, 4,  12, 21, 29, 20, 28, 39, 47, 38, 46, 55, 63,
                54, 62, 37, 45, 36, 44, 53, 61, 52, 60, 3,  11, 2,  10, 19, 27, 18, 26, 1,  9,  0,  8,
                17, 25, 16, 24, 35, 43, 34, 42, 51, 59, 50, 58, 33, 41, 32, 40, 49, 57, 48, 56}},
    };
    // The frame has 64 different values, so a pixel that is misplaced, doubled or lost breaks the
    // comparison.
    for (const Case& c : cases) {
        PrepareIndexedFrame(8, 8);
        state.rotation = c.rotation;
        state.tiled = c.tiled;
        ASSERT_TRUE(ConvertY2r(state, memory)) << c.rotation << "/" << c.tiled;
        const std::vector<std::uint8_t> red = RedChannel(64);
        EXPECT_EQ(red, std::vector<std::uint8_t>(c.expected.begin(), c.expected.end()))
            << "rotation " << c.rotation << " tiled " << c.tiled;
    }
}

TEST_F(Y2rConversionTest, SecondStripAndSecondTileOfALargerFrame) {
    // Input pixel (x 9, y 10) of a 16×16 frame is value 169; it lies in strip 1, which starts at pixel 128.
    struct Case {
        std::uint32_t rotation;
        std::uint32_t tiled;
        std::uint32_t position;
    };
    // Strips are eight lines high and are rotated one by one, keeping their order. That is why
    // each position starts at 128, even for rotation 2, where turning the whole frame would move
    // the pixel into the first strip. Turned by 1 or 3, a strip is 8 wide and 16 high, so the
    // pitch drops from 16 to 8.
    const Case cases[] = {
        {0, 0, 128 + 9 + 2 * 16},  // column 9, row 2, pitch 16
        {0, 1, 128 + 9 + 64},      // Morton (1, 2) = 9, second tile across
        {1, 0, 128 + 5 + 9 * 8},   // column 7 - 2, row 9, pitch 8
        {1, 1, 128 + 19 + 64},     // Morton (5, 1) = 19, second tile down
        {2, 0, 128 + 6 + 5 * 16},  // column 15 - 9, row 7 - 2
        {2, 1, 128 + 54},          // Morton (6, 5) = 54, first tile
        {3, 0, 128 + 2 + 6 * 8},   // column 2, row 15 - 9
        {3, 1, 128 + 44},          // Morton (2, 6) = 44
    };
    for (const Case& c : cases) {
        PrepareIndexedFrame(16, 16);
        state.rotation = c.rotation;
        state.tiled = c.tiled;
        ASSERT_TRUE(ConvertY2r(state, memory));
        // 10 * 16 + 9 = 169, and no other pixel of the frame has this value.
        EXPECT_EQ(RedChannel(256)[c.position], 169) << "rotation " << c.rotation << " tiled " << c.tiled;
    }
}

TEST_F(Y2rConversionTest, GreyInputWithStandardCoefficientsZero) {
    // t = 256·128 = 32768
    // R = -5743 + ((32768 + 358·128) >> 3) + 24 = 4105 -> 128
    // G = 4334 + ((32768 - 88·128 - 182·128) >> 3) + 24 = 4134 -> 129
    // B = -7259 + ((32768 + 453·128) >> 3) + 24 = 4109 -> 128
    const std::uint32_t n = 8 * 8;
    // Loads coefficient set 0 through the command, so the test covers the built-in numbers as well
    // as the formula.
    ASSERT_EQ(Dispatch(32, {0}).words, std::vector<std::uint32_t>{0});
    state.width = 8;
    state.height = 8;
    state.alpha = 0x1FF;  // only the low byte reaches a four-byte pixel
    Put(kY, std::vector<std::uint8_t>(n, 128));
    Put(kU, std::vector<std::uint8_t>(n / 2, 128));
    Put(kV, std::vector<std::uint8_t>(n / 2, 128));
    // The order is Y, U, V, packed input and output. The packed slot stays empty because planar
    // input does not read it.
    state.buffers = {Y2rBuffer{kY, n, n, 0}, Y2rBuffer{kU, n / 2, n / 2, 0}, Y2rBuffer{kV, n / 2, n / 2, 0},
                     Y2rBuffer{}, Y2rBuffer{kOut, 4 * n, 4 * n, 0}};
    ASSERT_TRUE(ConvertY2r(state, memory));
    const std::vector<std::uint8_t> out = Get(kOut, 4 * n);
    for (std::uint32_t p = 0; p < n; ++p) {
        // Green comes out as 129, not 128: the sums are shifted right by 5 and cut off, and 4134
        // >> 5 is 129. Equal channels are not to be expected from grey input.
        ASSERT_EQ((std::vector<std::uint8_t>(out.begin() + 4 * p, out.begin() + 4 * p + 4)),
                  (std::vector<std::uint8_t>{0xFF, 128, 129, 128}))
            << p;
    }
}

TEST_F(Y2rConversionTest, OutputFormatsAndChannelClamping) {
    // c0 = 0 leaves only the constants: channel = (c + 24) >> 5.
    struct Case {
        std::uint32_t output;
        std::uint32_t alpha;
        std::int16_t c5, c6, c7;  // red, green, blue constants
        std::vector<std::uint8_t> pixel;
    };
    // The constant 32 * 200 - 24 becomes (6400 - 24 + 24) >> 5 = 200. The 16-bit formats are
    // stored low byte first, so 0xCB0D appears as 0x0D, 0xCB. In the last row 20024 >> 5 = 625 is
    // limited to 255, while blue reaches 8191 >> 5 = 255 without any limiting.
    const Case cases[] = {
        {0, 0x42, 32 * 200 - 24, 32 * 100 - 24, 32 * 50 - 24, {0x42, 50, 100, 200}},
        {1, 0x42, 32 * 200 - 24, 32 * 100 - 24, 32 * 50 - 24, {50, 100, 200}},
        // (25 << 11) | (12 << 6) | (6 << 1) | alpha bit 7
        {2, 0x80, 32 * 200 - 24, 32 * 100 - 24, 32 * 50 - 24, {0x0D, 0xCB}},
        {2, 0x7F, 32 * 200 - 24, 32 * 100 - 24, 32 * 50 - 24, {0x0C, 0xCB}},
        // (25 << 11) | (25 << 5) | 6
        {3, 0, 32 * 200 - 24, 32 * 100 - 24, 32 * 50 - 24, {0x26, 0xCB}},
        // below 0 gives 0, above 255 gives 255
        {1, 0, -1000, 20000, 32 * 255 + 31 - 24, {255, 255, 0}},
    };
    for (const Case& c : cases) {
        // A single line is enough here, because linear output without rotation does not need a
        // full strip of eight lines.
        PrepareIndexedFrame(8, 1);
        state.output = c.output;
        state.alpha = c.alpha;
        state.coefficients = {0, 0, 0, 0, 0, c.c5, c.c6, c.c7};
        // The buffer must fit the format: eight pixels take 32, 24 or 16 bytes at four, three or
        // two bytes each.
        const std::uint32_t size = 8 * Y2rBytesPerPixel(c.output);
        state.buffers[kY2rBufferOutput] = {kOut, size, size, 0};
        ASSERT_TRUE(ConvertY2r(state, memory)) << c.output;
        const std::vector<std::uint8_t> out = Get(kOut, size);
        for (std::uint32_t p = 0; p < 8; ++p) {
            EXPECT_EQ(
                std::vector<std::uint8_t>(out.begin() + p * c.pixel.size(), out.begin() + (p + 1) * c.pixel.size()),
                c.pixel)
                << "format " << c.output << " pixel " << p;
        }
        // The first byte after the frame keeps the marker, so a pixel written too wide would be
        // noticed.
        EXPECT_EQ(Get(kOut + size, 1)[0], kSentinel);
    }
}

TEST_F(Y2rConversionTest, InputFormatsTakeTheirChromaSamples) {
    // An 8×2 frame: Y = 10 + index, U plane 100 + i, V plane 50 + i. With G = Y, R = Y + V and B = Y + U,
    // each pixel shows the chroma samples it used.
    const std::uint32_t w = 8;
    const std::uint32_t h = 2;
    std::vector<std::uint8_t> luma8;
    std::vector<std::uint8_t> luma16;
    for (std::uint8_t i = 0; i < w * h; ++i) {
        luma8.push_back(static_cast<std::uint8_t>(10 + i));
        // Wide samples carry their value in the first of two bytes. The 0xEE behind it would spoil
        // the result if it were used.
        luma16.push_back(static_cast<std::uint8_t>(10 + i));
        luma16.push_back(0xEE);  // second byte of a 16-bit sample is ignored
    }
    // The planes hold eight chroma samples, enough for 4:2:2. The 4:2:0 cases describe just the
    // first four of them through their buffer size.
    std::vector<std::uint8_t> u8, v8, u16, v16;
    for (std::uint8_t i = 0; i < 8; ++i) {
        u8.push_back(static_cast<std::uint8_t>(100 + i));
        v8.push_back(static_cast<std::uint8_t>(50 + i));
        u16.insert(u16.end(), {static_cast<std::uint8_t>(100 + i), 0xEE});
        v16.insert(v16.end(), {static_cast<std::uint8_t>(50 + i), 0xEE});
    }
    // Packed Y0 U Y1 V: pixel pair k has Y 10+2k, 10+2k+1, U 100+k, V 50+k.
    std::vector<std::uint8_t> yuyv;
    // Two pixels share one U and one V, so the 16 pixels take eight groups of four bytes.
    for (std::uint8_t k = 0; k < 8; ++k) {
        yuyv.insert(yuyv.end(), {static_cast<std::uint8_t>(10 + 2 * k), static_cast<std::uint8_t>(100 + k),
                                 static_cast<std::uint8_t>(11 + 2 * k), static_cast<std::uint8_t>(50 + k)});
    }

    struct Case {
        std::uint32_t input;
        std::uint32_t pixel;          // index x + 8·y
        std::uint32_t chroma_sample;  // which U and V sample it must use
    };
    const Case cases[] = {
        {0, 3, 1},  {0, 11, 5},  // 4:2:2: (x + W·y) / 2
        {1, 3, 1},  {1, 11, 1},  // 4:2:0: both lines share chroma line 0
        {2, 11, 5}, {3, 11, 1},  // the same with 16-bit samples
        {4, 3, 1},  {4, 11, 5},  // packed
    };
    for (const Case& c : cases) {
        state = Y2rState{};
        state.width = w;
        state.height = h;
        state.input = c.input;
        state.output = 1;
        state.coefficients = kChromaProbe;
        const bool wide = c.input == 2 || c.input == 3;
        // The frame needs 8 chroma samples in 4:2:2 and 4 in 4:2:0, and the size doubles for
        // two-byte samples.
        const std::uint32_t chroma_size = (c.input == 1 || c.input == 3) ? (wide ? 8 : 4) : (wide ? 16 : 8);
        Put(kY, wide ? luma16 : luma8);
        Put(kU, wide ? u16 : u8);
        Put(kV, wide ? v16 : v8);
        // All the layouts are filled in for each case, so taking the wrong buffer would go through
        // but show other values.
        Put(kYuyv, yuyv);
        state.buffers[kY2rBufferY] = {kY, wide ? 32u : 16u, wide ? 32u : 16u, 0};
        state.buffers[kY2rBufferU] = {kU, chroma_size, chroma_size, 0};
        state.buffers[kY2rBufferV] = {kV, chroma_size, chroma_size, 0};
        state.buffers[kY2rBufferYuyv] = {kYuyv, 32, 32, 0};
        state.buffers[kY2rBufferOutput] = {kOut, 48, 48, 0};
        ASSERT_TRUE(ConvertY2r(state, memory)) << c.input;
        // Output 1 has three bytes per pixel in the order blue, green, red, so pixel 11 starts at
        // byte 33.
        const std::vector<std::uint8_t> out = Get(kOut + 3 * c.pixel, 3);
        const std::uint8_t y = static_cast<std::uint8_t>(10 + c.pixel);
        // For input 0 and pixel 11, y is 21 and the sample is 5: blue 21 + 105 = 126, green 21,
        // red 21 + 55 = 76. The sums stay below 255, so no limiting hides a wrong sample.
        EXPECT_EQ(out, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(y + 100 + c.chroma_sample), y,
                                                  static_cast<std::uint8_t>(y + 50 + c.chroma_sample)}))
            << "input " << c.input << " pixel " << c.pixel;
    }
}

TEST_F(Y2rConversionTest, TransferUnitsAndGapsSpreadTheBuffers) {
    PrepareIndexedFrame(8, 8);
    // Y arrives in 16-byte units with 16-byte gaps between them.
    std::vector<std::uint8_t> spread(128, 0xEE);
    for (std::uint32_t i = 0; i < 64; ++i) {
        // Byte 20 belongs to unit 1 and goes to 1 * 32 + 4 = 36. The gaps keep 0xEE, which would
        // appear in the picture if the gap were ignored.
        spread[(i / 16) * 32 + i % 16] = static_cast<std::uint8_t>(i);
    }
    Put(kY, spread);
    // The total of 64 counts picture bytes and leaves the gaps out, although the data spans 112
    // bytes in memory.
    state.buffers[kY2rBufferY] = {kY, 64, 16, 16};
    // The output leaves 8 untouched bytes after every 24.
    state.buffers[kY2rBufferOutput] = {kOut, 256, 24, 8};
    // These two values decide the layout that is checked: 32 bytes of pixels, then 8 bytes of gap.
    // 256 / 32 gives 8 chunks that start 40 bytes apart.
    state.buffers[kY2rBufferOutput].transfer_unit = 32;
    state.buffers[kY2rBufferOutput].gap = 8;
    ASSERT_TRUE(ConvertY2r(state, memory));
    const std::vector<std::uint8_t> out = Get(kOut, 8 * 40);
    for (std::uint32_t p = 0; p < 64; ++p) {
        const std::uint32_t chunk = (4 * p) / 32;
        // Pixel 8 begins at picture byte 32, so it opens chunk 1 at address offset 40.
        const std::uint32_t at = chunk * 40 + (4 * p) % 32;
        EXPECT_EQ(out[at + 3], p) << p;
    }
    // The gap after the last chunk is checked as well, so 8 * 40 = 320 bytes are read.
    for (std::uint32_t chunk = 0; chunk < 8; ++chunk) {
        EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + chunk * 40 + 32, out.begin() + chunk * 40 + 40),
                  std::vector<std::uint8_t>(8, kSentinel))
            << chunk;
    }
}

TEST_F(Y2rConversionTest, RefusedConversionsLeaveTheOutputUntouched) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        void (*change)(Y2rState&);
    };
    const Case cases[] = {
        {"height 6 with rotation 1",
         [](Y2rState& s) {
             s.height = 6;
             s.rotation = 1;
         }},
        {"height 6 tiled",
         [](Y2rState& s) {
             s.height = 6;
             s.tiled = 1;
         }},
        {"4:2:0 with odd height",
         [](Y2rState& s) {
             s.height = 7;
             s.input = 1;
         }},
        {"width not a multiple of 8", [](Y2rState& s) { s.width = 12; }},
        {"height 0", [](Y2rState& s) { s.height = 0; }},
        {"height 1025", [](Y2rState& s) { s.height = 1025; }},
        {"input 5", [](Y2rState& s) { s.input = 5; }},
        {"output 4", [](Y2rState& s) { s.output = 4; }},
        {"unit does not divide the output", [](Y2rState& s) { s.buffers[kY2rBufferOutput].transfer_unit = 7; }},
        {"zero output unit", [](Y2rState& s) { s.buffers[kY2rBufferOutput].transfer_unit = 0; }},
        {"output larger than its buffer", [](Y2rState& s) { s.buffers[kY2rBufferOutput].total_size = 255; }},
        {"unit does not divide the input", [](Y2rState& s) { s.buffers[kY2rBufferY].transfer_unit = 24; }},
        {"input past the address space",
         [](Y2rState& s) {
             s.buffers[kY2rBufferU] = {0xFFFFFFF0u, 32, 16, 0};
         }},
        {"last output chunk read-only",
         [](Y2rState& s) {
             s.buffers[kY2rBufferOutput] = {kReadOnly - 128, 256, 128, 0};
         }},
    };
    for (const Case& c : cases) {
        // Each case starts again from a frame that converts, so the refusal can be put down to its
        // own change.
        PrepareIndexedFrame(8, 8);
        c.change(state);
        EXPECT_FALSE(ConvertY2r(state, memory)) << c.what;
        // The marker must survive in full: a refusal has to be decided before the first pixel is
        // written.
        EXPECT_EQ(Get(kOut, 256), std::vector<std::uint8_t>(256, kSentinel)) << c.what;
    }

    // With rotation 0 and linear output a height of 6 converts.
    PrepareIndexedFrame(8, 6);
    ASSERT_TRUE(ConvertY2r(state, memory));
    // The last pixel has number 47, which shows that all six lines were converted and not just a
    // complete strip.
    EXPECT_EQ(RedChannel(48)[47], 47);
    EXPECT_EQ(Get(kOut + 4 * 48, 1)[0], kSentinel);
}

TEST_F(Y2rConversionTest, ChunkEndingExactlyAtTheEndOfTheAddressSpaceIsAllowed) {
    NativeA32Memory top;
    NativeA32MemoryRegionConfig region;
    region.name = "top";
    // The region ends at 0xFFFFF000 + 0x1000, exactly 2^32, so its end address no longer fits in
    // 32 bits.
    region.base_address = 0xFFFFF000u;
    region.size = 0x1000;
    region.writable = true;
    ASSERT_TRUE(top.MapRegion(region));
    state.width = 8;
    state.height = 2;
    state.input = 4;
    state.output = 3;
    state.coefficients = kIdentity;
    // Packed input has two bytes per pixel, so 8 by 2 pixels make 32 bytes.
    state.buffers[kY2rBufferYuyv] = {0xFFFFF000u, 32, 32, 0};
    // 0xFFFFFFE0 + 32 is exactly 2^32. The last byte is still valid, so an end check must not
    // treat the wrapped sum 0 as a failure.
    state.buffers[kY2rBufferOutput] = {0xFFFFFFE0u, 32, 32, 0};
    EXPECT_TRUE(ConvertY2r(state, top));
    // The first chunk fits, but the second would start at 0xFFFFFFE0 + 16 + 0xFFFF, which wraps to
    // 0xFFEF.
    state.buffers[kY2rBufferOutput] = {0xFFFFFFE0u, 32, 16, 0xFFFF};  // second chunk would wrap
    EXPECT_FALSE(ConvertY2r(state, top));
}

TEST_F(Y2rConversionTest, SettersRefuseOutOfRangeValuesAndKeepTheOldOne) {
    struct Case {
        std::uint32_t set;
        std::uint32_t get;
        std::uint32_t good;
        std::uint32_t bad;
    };
    // In most rows good is the largest accepted value and bad lies just above it. Width also
    // refuses 0 and values that are not a multiple of 8, such as 12. Height appears with 1023
    // because 1024 gets its own check below.
    const Case cases[] = {
        {1, 2, 4, 5},
        {3, 4, 3, 4},
        {5, 6, 3, 4},
        {7, 8, 1, 2},
        {9, 10, 1, 2},
        {11, 12, 1, 2},
        {13, 14, 1, 2},
        {26, 27, 8, 12},
        {26, 27, 1024, 1032},
        {26, 27, 16, 0},
        {28, 29, 1023, 1025},
        {28, 29, 1, 0},
        {34, 35, 0xFFFF, 0x10000},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Dispatch(c.set, {c.good}).words, std::vector<std::uint32_t>{0}) << c.set;
        const Y2rReply refused = Dispatch(c.set, {c.bad});
        // A bad value is still a known command: it is handled and answered with the error word,
        // unlike an unknown id.
        EXPECT_TRUE(refused.handled);
        EXPECT_EQ(refused.words, std::vector<std::uint32_t>{kY2rResultError}) << c.set << " " << c.bad;
        // The getter answers with the result and then the value, and must still give the good one
        // after the refusal.
        EXPECT_EQ(Dispatch(c.get).words, (std::vector<std::uint32_t>{0, c.good})) << c.get;
        // A setter without its parameter word is refused too.
        EXPECT_EQ(Dispatch(c.set).words, std::vector<std::uint32_t>{kY2rResultError}) << c.set;
    }

    // Height 1024 is accepted but not stored.
    ASSERT_EQ(Dispatch(28, {100}).words, std::vector<std::uint32_t>{0});
    EXPECT_EQ(Dispatch(28, {1024}).words, std::vector<std::uint32_t>{0});
    // The command reports success, yet the earlier 100 remains. Width differs here, since 1024 is
    // stored for it.
    EXPECT_EQ(Dispatch(29).words, (std::vector<std::uint32_t>{0, 100}));
}

TEST_F(Y2rConversionTest, CoefficientWeightAndBufferCommands) {
    // Eight coefficients come two to a word, so four words are needed and two are refused.
    EXPECT_EQ(Dispatch(30, {0x00020001, 0xFFFF0003}).words, std::vector<std::uint32_t>{kY2rResultError});
    ASSERT_EQ(Dispatch(30, {0x00020001, 0xFFFF0003, 0x00060005, 0x80000007}).words, std::vector<std::uint32_t>{0});
    // The low half of a word comes first and both halves are signed: 0xFFFF0003 gives 3 and -1,
    // 0x80000007 gives 7 and -32768.
    EXPECT_EQ(state.coefficients, (std::array<std::int16_t, 8>{1, 2, 3, -1, 5, 6, 7, -32768}));
    // The way back must cut negative values to 16 bits, or their sign bits would spill into the
    // neighbouring coefficient.
    EXPECT_EQ(Dispatch(31).words, (std::vector<std::uint32_t>{0, 0x00020001, 0xFFFF0003, 0x00060005, 0x80000007}));

    // Command 33 returns a built-in set without loading it. The words match the numbers of the
    // grey test: 0x0100 is 256, 0x0166 is 358 and 0xE991 is -5743.
    EXPECT_EQ(Dispatch(33, {0}).words, (std::vector<std::uint32_t>{0, 0x01660100, 0x005800B6, 0xE99101C5, 0xE3A510EE}));
    EXPECT_EQ(Dispatch(33, {3}).words, (std::vector<std::uint32_t>{0, 0x01CA012A, 0x00360088, 0xE0FC021C, 0xDBDF099C}));
    EXPECT_EQ(Dispatch(33, {4}).words, std::vector<std::uint32_t>{kY2rResultError});
    EXPECT_EQ(Dispatch(32, {4}).words, std::vector<std::uint32_t>{kY2rResultError});
    // Still the value from command 30, so neither reading the sets nor the refused index 4 has
    // touched the state.
    EXPECT_EQ(state.coefficients[0], 1);  // unchanged

    std::vector<std::uint32_t> weights;
    for (std::uint32_t i = 0; i < 8; ++i) {
        // Gives the sixteen halves the values 0 to 15, low half first: i = 1 makes 0x00030002. A
        // swapped or lost half would show in the reply.
        weights.push_back(0x00010000u * (2 * i + 1) + 2 * i);
    }
    EXPECT_EQ(Dispatch(36, {1, 2, 3}).words, std::vector<std::uint32_t>{kY2rResultError});
    ASSERT_EQ(Dispatch(36, weights).words, std::vector<std::uint32_t>{0});
    std::vector<std::uint32_t> expected = {0};
    expected.insert(expected.end(), weights.begin(), weights.end());
    EXPECT_EQ(Dispatch(37).words, expected);

    // Buffers keep the low halves of unit and gap; fewer than four words are refused.
    ASSERT_EQ(Dispatch(17, {0x1000, 0x200, 0x12340040, 0xABCD0008}).words, std::vector<std::uint32_t>{0});
    // 0x12340040 is cut to 0x0040 and not refused, so a caller gets no error for a unit above 16
    // bits.
    EXPECT_EQ(state.buffers[kY2rBufferU].transfer_unit, 0x40u);
    EXPECT_EQ(state.buffers[kY2rBufferU].gap, 0x8u);
    ASSERT_EQ(Dispatch(24, {0x2000, 0x100, 0x10, 0}).words, std::vector<std::uint32_t>{0});
    EXPECT_EQ(state.buffers[kY2rBufferOutput].address, 0x2000u);
    EXPECT_EQ(Dispatch(16, {1, 2, 3}).words, std::vector<std::uint32_t>{kY2rResultError});
    // The first of the three words was 1, so an address of 0 shows that nothing was stored before
    // the refusal.
    EXPECT_EQ(state.buffers[kY2rBufferY].address, 0u);
}

TEST_F(Y2rConversionTest, QueriesPackagesResetAndUnknownIds) {
    for (const std::uint32_t id : {20u, 21u, 22u, 23u, 25u}) {
        EXPECT_EQ(Dispatch(id).words, (std::vector<std::uint32_t>{0, 1})) << id;
    }
    EXPECT_EQ(Dispatch(40).words, (std::vector<std::uint32_t>{0, 0}));
    EXPECT_EQ(Dispatch(42).words, (std::vector<std::uint32_t>{0, 0}));
    EXPECT_EQ(Dispatch(39).words, std::vector<std::uint32_t>{0});
    EXPECT_EQ(Dispatch(44).words, std::vector<std::uint32_t>{0});
    const Y2rReply event = Dispatch(15);
    // The event handle is not among the reply words; the flag tells the caller to add it, and the
    // words hold just the result.
    EXPECT_TRUE(event.return_event_handle);
    EXPECT_EQ(event.words, std::vector<std::uint32_t>{0});
    // 0 and 45 lie just outside the command range. They come back as not handled, which differs
    // from a known command that answers with an error.
    for (const std::uint32_t id : {0u, 45u, 0xFFFFu}) {
        EXPECT_FALSE(Dispatch(id).handled) << id;
    }

    // Package: input 1, output 2, rotation 3, tiled 1; width 320, height 240; coefficients 2, alpha 0xBEEF.
    ASSERT_EQ(Dispatch(41, {0x01030201, (240u << 16) | 320, (0xBEEFu << 16) | 2}).words, std::vector<std::uint32_t>{0});
    // The first word holds four bytes, lowest first: 0x01030201 is input 1, output 2, rotation 3,
    // tiled 1. The second has the width in its low half and the height above, the third the
    // coefficient index and the alpha.
    EXPECT_EQ(state.input, 1u);
    EXPECT_EQ(state.output, 2u);
    EXPECT_EQ(state.rotation, 3u);
    EXPECT_EQ(state.tiled, 1u);
    EXPECT_EQ(state.width, 320u);
    EXPECT_EQ(state.height, 240u);
    EXPECT_EQ(state.coefficients, kY2rStandardCoefficients[2]);
    EXPECT_EQ(state.alpha, 0xBEEFu);
    const Y2rState before = state;
    // Apart from the short one, each package has a single bad field, so the fields are checked one
    // by one.
    const std::vector<std::vector<std::uint32_t>> refused = {
        {0x01030205, (240u << 16) | 320, 0},   // input 5
        {0x02030201, (240u << 16) | 320, 0},   // tiled 2
        {0x01030201, (240u << 16) | 321, 0},   // width not a multiple of 8
        {0x01030201, (1025u << 16) | 320, 0},  // height 1025
        {0x01030201, (0u << 16) | 320, 0},     // height 0
        {0x01030201, (240u << 16) | 320, 4},   // coefficient index 4
        {0x01030201, (240u << 16) | 320},      // too few words
    };
    for (const auto& words : refused) {
        EXPECT_EQ(Dispatch(41, words).words, std::vector<std::uint32_t>{kY2rResultError});
        // A package is taken whole or not at all: the valid fields next to a bad one must not
        // reach the state.
        EXPECT_EQ(state.width, before.width);
        EXPECT_EQ(state.input, before.input);
    }
    ASSERT_EQ(Dispatch(41, {0, (1024u << 16) | 8, 0}).words, std::vector<std::uint32_t>{0});
    // The package follows the rule of the single height command: 1024 is accepted, but the 240
    // from before stays.
    EXPECT_EQ(state.height, 240u);  // 1024 is not stored

    ASSERT_EQ(Dispatch(9, {1}).words, std::vector<std::uint32_t>{0});
    // Gives the output buffer an address, so that the 0 found after the reset means something.
    ASSERT_EQ(Dispatch(24, {0x2000, 0x100, 0x10, 0}).words, std::vector<std::uint32_t>{0});
    const Y2rReply reset = Dispatch(43);
    // The reset asks for the completion event to be cleared, so a signal from an earlier
    // conversion does not outlast it.
    EXPECT_TRUE(reset.clear_completion);
    EXPECT_EQ(state.width, 1024u);
    // The height reads 240 before and after the reset, while the width goes from 8 to 1024.
    EXPECT_EQ(state.height, 240u);
    EXPECT_EQ(state.spatial_dither, 1u);
    EXPECT_EQ(state.input, 0u);
    EXPECT_EQ(state.alpha, 0u);
    // With zero coefficients each channel becomes (0 + 24) >> 5 = 0, so a set has to be loaded
    // again before colours come out.
    EXPECT_EQ(state.coefficients, (std::array<std::int16_t, 8>{}));
    EXPECT_EQ(state.buffers[kY2rBufferOutput].address, 0u);
}

TEST_F(Y2rConversionTest, ConvertCommandSignalsOnlyOnSuccess) {
    PrepareIndexedFrame(8, 8);
    const Y2rReply done = Dispatch(38);
    EXPECT_EQ(done.words, std::vector<std::uint32_t>{0});
    // The converter only raises this flag; signalling the event is left to the caller of the
    // dispatch.
    EXPECT_TRUE(done.signal_completion);
    EXPECT_EQ(RedChannel(64)[63], 63);

    // Height 6 breaks the strip rule for a rotated frame. The buffers are still those of the frame
    // that has just converted.
    state.height = 6;
    state.rotation = 1;
    const Y2rReply refused = Dispatch(38);
    EXPECT_EQ(refused.words, std::vector<std::uint32_t>{kY2rResultError});
    // Without this, a thread waiting for the event would take the old picture for a new one.
    EXPECT_FALSE(refused.signal_completion);
}

}  // namespace
}  // namespace DmrServices
