// The arithmetic of memory fills on native render targets, without a device: the pattern widths, the
// clear values each colour and depth format decodes a pattern to, the shadow storage's word, the buffer
// ranges a fill must cover whole, and the test fill of a target.
#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/targets/NativePicaMemoryFill.h"

namespace Frelk {
namespace {

using RendererDuomar::PicaMemoryFillView;

// Bit 0 of the control word marks a fill as started, and bits 8 and 9 choose the pattern width.
// With neither set the pattern has 16 bits, with bit 8 alone 24, and with bit 9 it has 32 even
// when bit 8 is set too, as the 0x301 case below expects.
constexpr std::uint16_t k16 = 0x001;
constexpr std::uint16_t k24 = 0x101;
constexpr std::uint16_t k32 = 0x201;

// Each row decodes one pattern as a colour and as a depth in a single call, so the two formats of
// a row are independent of each other.
TEST(NativePicaMemoryFillRules, PatternsDecodeIntoTheClearValuesOfEveryFormat) {
    struct Case {
        const char* name;
        std::uint32_t value;
        std::uint16_t control;
        std::uint8_t colorFormat;
        std::uint8_t depthFormat;
        // Red to alpha, normalised; red comes from the highest bits of the pixel. RGB565 splits
        // 0x1234 into 00010, 010001 and 10100, which are 2, 17 and 20. A format without alpha
        // expects 1.
        std::array<float, 4> color;
        float depth;
        // The raw top byte of the 32-bit word under depth format 3, and 0 for the other depth
        // formats. 0xF801 repeats to 0xF801F801, so the stencil is 0xF8 and the depth 0x01F801.
        std::uint8_t stencil;
    };
    const Case cases[] = {
        // A 16-bit pattern repeats itself: its bytes 0x34 0x12 fill the fourth and third bytes too.
        {"16-bit RGBA8",
         0x1234,
         k16,
         0,
         0,
         {0x12 / 255.f, 0x34 / 255.f, 0x12 / 255.f, 0x34 / 255.f},
         0x1234 / 65535.f,
         0},
        {"16-bit RGB565", 0x1234, k16, 2, 1, {2 / 31.f, 17 / 63.f, 20 / 31.f, 1}, 0x341234 / 16777215.f, 0},
        {"16-bit RGB5A1", 0xF801, k16, 3, 3, {1, 0, 0, 1}, 0x01F801 / 16777215.f, 0xF8},
        {"16-bit RGBA4", 0x1234, k16, 4, 0, {1 / 15.f, 2 / 15.f, 3 / 15.f, 4 / 15.f}, 0x1234 / 65535.f, 0},
        {"format 9 is RGBA4", 0xF0F0, k16, 9, 0, {1, 0, 1, 0}, 0xF0F0 / 65535.f, 0},
        // A 24-bit pattern starts again at its low byte.
        {"24-bit RGB8", 0xAABBCC, k24, 1, 2, {0xAA / 255.f, 0xBB / 255.f, 0xCC / 255.f, 1}, 0xAABBCC / 16777215.f, 0},
        {"24-bit RGBA8",
         0xAABBCC,
         k24,
         0,
         3,
         {0xCC / 255.f, 0xAA / 255.f, 0xBB / 255.f, 0xCC / 255.f},
         0xAABBCC / 16777215.f,
         0xCC},
        {"32-bit RGBA8",
         0x11223344,
         k32,
         0,
         3,
         {0x11 / 255.f, 0x22 / 255.f, 0x33 / 255.f, 0x44 / 255.f},
         0x223344 / 16777215.f,
         0x11},
        {"32-bit 0xFFFFFF on D24S8", 0x00FFFFFF, k32, 0, 3, {0, 1, 1, 1}, 1.0f, 0},
        {"32-bit ones on D24S8", 0xFFFFFFFF, k32, 0, 3, {1, 1, 1, 1}, 1.0f, 255},
        {"32-bit wins over 24-bit",
         0x11223344,
         0x301,
         0,
         3,
         {0x11 / 255.f, 0x22 / 255.f, 0x33 / 255.f, 0x44 / 255.f},
         0x223344 / 16777215.f,
         0x11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NativePicaFillClearValues values =
            DecodeNativePicaFillClear(c.value, c.control, c.colorFormat, c.depthFormat);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(values.color[i], c.color[i]) << "component " << i;
        }
        EXPECT_FLOAT_EQ(values.depth, c.depth);
        EXPECT_EQ(values.stencil, c.stencil);
    }
}

// Bits above the pattern width must not leak into the word: 16 bits drop 0xAABB and double 0x1234,
// while 24 bits drop 0xAA and put the low byte 0xDD in its place.
TEST(NativePicaMemoryFillRules, TheShadowWordIsTheFirstWordThePatternWrites) {
    EXPECT_EQ(NativePicaFillFirstWord(0xAABB1234, k16), 0x12341234u);
    EXPECT_EQ(NativePicaFillFirstWord(0xAABBCCDD, k24), 0xDDBBCCDDu);
    EXPECT_EQ(NativePicaFillFirstWord(0xAABBCCDD, k32), 0xAABBCCDDu);
}

TEST(NativePicaMemoryFillRules, OnlyStartedFillsOfANonEmptyRangeFromANonZeroStartAreComplete) {
    EXPECT_TRUE(NativePicaMemoryFillComplete({1, 0x100, 0x200, 0, k16}));
    EXPECT_FALSE(NativePicaMemoryFillComplete({1, 0, 0x200, 0, k16}));
    // The end address is exclusive, so equal addresses describe an empty range.
    EXPECT_FALSE(NativePicaMemoryFillComplete({1, 0x200, 0x200, 0, k16}));
    EXPECT_FALSE(NativePicaMemoryFillComplete({1, 0x300, 0x200, 0, k16}));
    // The width bits alone do not start a fill; bit 0 is clear here.
    EXPECT_FALSE(NativePicaMemoryFillComplete({1, 0x100, 0x200, 0, 0x200}));
}

// The buffers lie 0x100000 bytes apart. At 4 bytes a pixel 400 x 240 takes 384000 bytes (0x5DC00),
// so colour and depth do not overlap in these tests.
NativePicaRenderTargetKey Key(std::uint8_t colorFormat, std::uint8_t depthFormat) {
    NativePicaRenderTargetKey key;
    key.namespaceId = 7;
    key.colorAddress = 0x18000000;
    key.depthAddress = 0x18100000;
    key.width = 400;
    key.height = 240;
    key.colorFormat = colorFormat;
    key.depthFormat = depthFormat;
    return key;
}

TEST(NativePicaMemoryFillRules, AFillHitsOnlyTheBuffersItCoversWhole) {
    EXPECT_EQ(NativePicaDepthBytesPerPixel(0), 2u);
    EXPECT_EQ(NativePicaDepthBytesPerPixel(2), 3u);
    EXPECT_EQ(NativePicaDepthBytesPerPixel(3), 4u);
    const NativePicaRenderTargetKey key = Key(2, 0);  // 2 bytes a pixel each
    // One past the last byte: 192000 bytes are 0x2EE00, so the colour ends at 0x1802EE00 and the
    // depth at 0x1812EE00.
    const std::uint32_t colorEnd = 0x18000000 + 400 * 240 * 2;
    const std::uint32_t depthEnd = 0x18100000 + 400 * 240 * 2;
    EXPECT_EQ(NativePicaTargetBufferEnds(key).color, colorEnd);
    EXPECT_EQ(NativePicaTargetBufferEnds(key).depth, depthEnd);
    struct Case {
        std::uint32_t start, end;
        bool color, depth;
    };
    const Case cases[] = {
        {0x18000000, colorEnd, true, false},
        {0x17000000, colorEnd + 1, true, false},
        {0x18000000, colorEnd - 1, false, false},  // one byte short
        {0x18000001, colorEnd, false, false},
        {0x18000000, depthEnd - 1, true, false},  // the colour whole, the depth in part
        {0x18000000, depthEnd, true, true},
        {0x18100000, depthEnd, false, true},
    };
    for (const Case& c : cases) {
        // The fill carries the key's namespace 7, so the addresses alone decide each row.
        const NativePicaFillHit hit = NativePicaMemoryFillHits({7, c.start, c.end, 0, k16}, key);
        EXPECT_EQ(hit.color, c.color) << std::hex << c.start << "-" << c.end;
        EXPECT_EQ(hit.depth, c.depth) << std::hex << c.start << "-" << c.end;
    }
    // Buffers that reach past 4 GiB are never covered by a 32-bit range.
    NativePicaRenderTargetKey high = Key(0, 3);
    // At 4 bytes a pixel the colour ends at 0x10004DC00, so the end needs more than 32 bits. Cut
    // to 32 bits it would be 0x4DC00, and the fill below would seem to cover the buffer.
    high.colorAddress = 0xFFFF0000;
    EXPECT_GT(NativePicaTargetBufferEnds(high).color, 0xFFFFFFFFull);
    EXPECT_FALSE(NativePicaMemoryFillHits({7, 0xFFFF0000, 0xFFFFFFFF, 0, k32}, high).color);
}

TEST(NativePicaMemoryFillRules, TheTestFillCoversBothBuffersWhenItFitsTheAddressSpace) {
    const NativePicaRenderTargetKey key = Key(0, 3);
    const std::optional<PicaMemoryFillView> smoke = BuildNativePicaMemoryFillSmoke(key);
    ASSERT_TRUE(smoke.has_value());
    EXPECT_EQ(smoke->namespaceId, 7u);
    EXPECT_EQ(smoke->startAddress, 0x18000000u);
    // One range runs from the colour's start to the depth's end, 0x1815DC00, and so includes the
    // gap between the buffers.
    EXPECT_EQ(smoke->endAddress, 0x18100000u + 400 * 240 * 4);
    EXPECT_EQ(smoke->value, 0xFFFFFFFFu);
    EXPECT_EQ(smoke->control, 0x201);
    // The built fill goes back through the covering rule, which ties the two functions together.
    const NativePicaFillHit hit = NativePicaMemoryFillHits(*smoke, key);
    EXPECT_TRUE(hit.color && hit.depth);

    NativePicaRenderTargetKey noDepth = key;
    // Without a depth address there are no two buffers to cover, so no fill is built.
    noDepth.depthAddress = 0;
    EXPECT_FALSE(BuildNativePicaMemoryFillSmoke(noDepth).has_value());
    NativePicaRenderTargetKey high = key;
    // This depth would end at 0x10004DC00, which a 32-bit end address cannot hold.
    high.depthAddress = 0xFFFF0000;
    EXPECT_FALSE(BuildNativePicaMemoryFillSmoke(high).has_value());
}

}  // namespace
}  // namespace Frelk
