// The GPU's memory-side operations on guest memory: fills, texture copies and display transfers.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/pica/memory/WexorPicaMemoryOperations.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"

namespace {

using namespace WexorNativeGame;

// Drives the fill, texture copy and display transfer functions against a small guest memory,
// judging them by their result, their error text and the bytes they leave behind. The fixture maps
// one writable and one read-only region and paints the writable one with 0xEE, so a write beyond
// the intended range shows up as a changed byte. Texture copies take two steps: a command packet
// is turned into a plan of spans, and a plan is then executed on memory. The last test needs no
// guest memory, since it computes the range a texture copy would write and translates it through a
// physical memory view.
constexpr std::uint32_t kBase = 0x18000000;
constexpr std::uint32_t kSize = 0x4000;

// GoogleTest builds a new fixture object for each test, so the mapped regions and their contents
// do not carry over from one test to the next. Cases looped over inside a single test do share
// them.
class PicaMemoryOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        NativeA32MemoryRegionConfig config;
        config.name = "vram";
        config.base_address = kBase;
        config.size = kSize;
        config.writable = true;
        ASSERT_TRUE(memory_.MapRegion(config));
        // The copied config keeps the size, so this region covers 0x18010000 to 0x18013FFF. The
        // addresses from 0x18004000 up to it stay unmapped, which the fill case that runs past the
        // region relies on.
        NativeA32MemoryRegionConfig read_only = config;
        read_only.name = "rom";
        read_only.base_address = kBase + 0x10000;
        read_only.writable = false;
        ASSERT_TRUE(memory_.MapRegion(read_only));
        // 0xEE marks untouched memory. Tests read one byte past their expected output and look for
        // this value, so changing it means changing those expectations too.
        ASSERT_TRUE(memory_.Fill(kBase, kSize, 0xEE));
    }

    // Uses EXPECT because the ASSERT macros return from the function without a value and so need a
    // void one. A failed read is recorded and the caller goes on with whatever the buffer holds.
    std::vector<std::uint8_t> Bytes(std::uint32_t address, std::size_t size) {
        std::vector<std::uint8_t> out(size);
        EXPECT_TRUE(memory_.ReadBytes(address, out));
        return out;
    }
    // A failed ASSERT here leaves this helper but not the test that called it, so the test carries
    // on with its input incomplete.
    void Put(std::uint32_t address, std::vector<std::uint8_t> bytes) {
        ASSERT_TRUE(memory_.WriteBytes(address, bytes));
    }

    NativeA32Memory memory_;
};

TEST_F(PicaMemoryOperationsTest, MemoryFillPatterns) {
    struct Case {
        const char* name;
        // In order: start, exclusive end, value, control. Control bits 8 and 9 pick the pattern
        // width: neither gives 16 bits, bit 8 gives 24, and bit 9 gives 32 even when bit 8 is also
        // set, as in 0x0301.
        WexorPicaMemoryFill fill;
        bool ok;
        std::string error;
        std::vector<std::uint8_t> expected;  // from kBase + 1
    };
    // The value is laid down low byte first from the start address itself, even an odd one, and
    // the last repeat may be cut short. For 0x11223344 at 16 bits over kBase + 1 to kBase + 6, the
    // five bytes are 44 33 44 33 44, and the 0xEE after them shows that the end is exclusive.
    const Case cases[] = {
        {"16-bit", {kBase + 1, kBase + 6, 0x11223344, 0x0001}, true, "", {0x44, 0x33, 0x44, 0x33, 0x44, 0xEE}},
        {"24-bit, 7 bytes, odd start",
         {kBase + 1, kBase + 8, 0x11223344, 0x0101},
         true,
         "",
         {0x44, 0x33, 0x22, 0x44, 0x33, 0x22, 0x44, 0xEE}},
        {"32-bit wins over 24-bit",
         {kBase + 1, kBase + 6, 0x11223344, 0x0301},
         true,
         "",
         {0x44, 0x33, 0x22, 0x11, 0x44, 0xEE}},
        {"start 0 does nothing", {0, kBase + 6, 0x11223344, 0x0001}, true, "", {0xEE, 0xEE}},
        {"empty range", {kBase + 1, kBase + 1, 0, 0x0001}, false, "PICA memory fill range is invalid", {0xEE}},
        {"reversed range", {kBase + 8, kBase + 1, 0, 0x0001}, false, "PICA memory fill range is invalid", {0xEE}},
        {"read-only",
         {kBase + 0x10000, kBase + 0x10010, 0, 0x0001},
         false,
         "PICA memory fill range is not writable",
         {0xEE}},
        {"past the region",
         {kBase + kSize - 2, kBase + kSize + 2, 0, 0x0001},
         false,
         "PICA memory fill range is not writable",
         {0xEE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one memory, so the bytes written by the previous case are wiped first.
        // 0x20 bytes cover the longest expectation, which ends at kBase + 8.
        ASSERT_TRUE(memory_.Fill(kBase, 0x20, 0xEE));
        std::string error;
        EXPECT_EQ(ExecuteWexorPicaMemoryFill(c.fill, memory_, &error), c.ok);
        EXPECT_EQ(error, c.error);
        // The length of the expected list decides how much is read back, so a case checks for
        // overrun by listing a trailing 0xEE.
        EXPECT_EQ(Bytes(kBase + 1, c.expected.size()), c.expected);
    }
}

TEST_F(PicaMemoryOperationsTest, TextureCopyPlans) {
    struct Case {
        const char* name;
        std::array<std::uint32_t, 5> words;  // id, source, destination, size, input line, output line follow
        std::uint32_t output_line;
        bool ok;
        std::string error;
        std::vector<WexorPicaTextureCopySpan> spans;
    };
    // A line word holds the width in its low half and the gap in its high half, both in 16-byte
    // units. A span ends wherever either side reaches the end of a line. In the case with shorter
    // output lines, the input has 0x20-byte lines and 0x10 gaps, the output 0x10-byte lines and
    // 0x20 gaps. The source therefore goes 0x1000, 0x1010, then skips to 0x1030, while the
    // destination advances by 0x30 for each span.
    const Case cases[] = {
        {"input lines of 0x10 with gap 0x10, output contiguous",
         {4, 0x1000, 0x8000, 0x30, 0x00010001},
         0,
         true,
         "",
         {{0x1000, 0x8000, 0x10}, {0x1020, 0x8010, 0x10}, {0x1040, 0x8020, 0x10}}},
        {"zero input gap copies one run whatever the width says",
         {4, 0x1000, 0x8000, 0x3F, 0x00000001},
         0,
         true,
         "",
         {{0x1000, 0x8000, 0x30}}},
        {"output lines shorter than input lines",
         {4, 0x1000, 0x8000, 0x40, 0x00010002},
         0x00020001,
         true,
         "",
         {{0x1000, 0x8000, 0x10}, {0x1010, 0x8030, 0x10}, {0x1030, 0x8060, 0x10}, {0x1040, 0x8090, 0x10}}},
        {"not a texture copy",
         {3, 0x1000, 0x8000, 0x30, 0},
         0,
         false,
         "PICA texture copy requires a TextureCopy command",
         {}},
        {"size below 16",
         {4, 0x1000, 0x8000, 0x0F, 0},
         0,
         false,
         "PICA texture copy has zero size or a zero strided width",
         {}},
        {"zero width with a gap",
         {4, 0x1000, 0x8000, 0x30, 0x00010000},
         0,
         false,
         "PICA texture copy has zero size or a zero strided width",
         {}},
        {"ends exactly at the top", {4, 0xFFFFFFF0u, 0x8000, 0x10, 0}, 0, true, "", {{0xFFFFFFF0u, 0x8000, 0x10}}},
        {"wraps", {4, 0xFFFFFFF0u, 0x8000, 0x20, 0}, 0, false, "PICA texture copy wraps its address space", {}},
        {"gaps make it wrap",
         {4, 0xFFFFFF00u, 0x8000, 0x80, 0x00100001},
         0,
         false,
         "PICA texture copy wraps its address space",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WexorGspCommandPacket packet;
        // The table carries the first five command words; the output line word is a separate field
        // and goes into word 5 below.
        for (std::size_t i = 0; i < 5; ++i)
            packet.words[i] = c.words[i];
        packet.words[5] = c.output_line;
        WexorPicaTextureCopyPlan plan;
        // A stale span is planted so that the comparison below fails unless the builder discards
        // old contents, on success and on refusal alike.
        plan.spans.push_back({1, 2, 3});
        std::string error;
        EXPECT_EQ(BuildWexorPicaTextureCopyPlan(packet, plan, &error), c.ok);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(plan.spans, c.spans);
        // The size is rounded down to a multiple of 16, so 0x3F plans 0x30 bytes. A refused plan
        // must report zero.
        EXPECT_EQ(plan.total_bytes, c.ok ? c.words[3] & ~0xFu : 0u);
    }
}

// A plan is made only once its lines are counted: 2^20 spans are the most, so a huge guest copy of short
// lines is refused before anything is allocated for it.
TEST_F(PicaMemoryOperationsTest, TextureCopyPlansHaveAtMost2To20Spans) {
    constexpr std::uint32_t kMost = 1u << 20;
    // 16-byte lines with 16-byte gaps on the input make one span per 16 bytes, so kMost * 16 bytes
    // land exactly on the limit.
    WexorGspCommandPacket packet{{4, 0x1000, 0x20000000, kMost * 16, 0x00010001, 0, 0, 0}};
    WexorPicaTextureCopyPlan plan;
    ASSERT_TRUE(BuildWexorPicaTextureCopyPlan(packet, plan, nullptr));
    ASSERT_EQ(plan.spans.size(), kMost);
    EXPECT_EQ(plan.spans.back(),
              (WexorPicaTextureCopySpan{0x1000 + (kMost - 1) * 32, 0x20000000 + (kMost - 1) * 16, 16}));

    // With the source at 0, the line count is the sole reason left to refuse. The larger size has
    // 0x7FFFFFF lines at a stride of 0x20, which end at 0xFFFFFFD0; starting from 0x1000 they
    // would also wrap the address space.
    packet.words[1] = 0;
    for (const std::uint32_t bytes : {kMost * 16 + 16, 0x7FFFFFF0u}) {  // the second is 2 GiB in 16-byte lines
        packet.words[3] = bytes;
        std::string error;
        EXPECT_FALSE(BuildWexorPicaTextureCopyPlan(packet, plan, &error));
        EXPECT_EQ(error, "PICA texture copy has too many lines");
        // The plan still held the 2^20 spans of the successful build when the first refusal ran,
        // so being empty here means the refusal cleared it.
        EXPECT_TRUE(plan.spans.empty());
    }
}

TEST_F(PicaMemoryOperationsTest, TextureCopyExecution) {
    for (std::uint32_t i = 0; i < 0x40; ++i)
        ASSERT_TRUE(memory_.Write8(kBase + i, static_cast<std::uint8_t>(i)));
    // Overlapping source and destination behave as a copy through a buffer.
    WexorPicaTextureCopyPlan plan{0x20, {{kBase, kBase + 8, 0x20}}};
    ASSERT_TRUE(ExecuteWexorPicaTextureCopy(plan, memory_, nullptr));
    EXPECT_EQ(Bytes(kBase + 8, 4), (std::vector<std::uint8_t>{0, 1, 2, 3}));
    // The tail is what exposes a wrong overlap. A forward byte-by-byte copy would reread bytes it
    // had already overwritten, repeat 0 to 7 and leave 4, 5, 6, 7 here.
    EXPECT_EQ(Bytes(kBase + 0x24, 4), (std::vector<std::uint8_t>{0x1C, 0x1D, 0x1E, 0x1F}));

    struct Case {
        WexorPicaTextureCopyPlan plan;
        std::string error;
    };
    // In order: a read-only destination, an unmapped source, an empty span, a total that disagrees
    // with the spans, and an empty plan. The empty span also misses its stated total of 0x10, yet
    // the range message is expected, so the range check has to win over the size check.
    const Case failures[] = {
        {{0x10, {{kBase, kBase + 0x10000, 0x10}}}, "PICA texture copy range is not mapped or writable"},
        {{0x10, {{0x00100000, kBase, 0x10}}}, "PICA texture copy range is not mapped or writable"},
        {{0x10, {{kBase, kBase + 0x100, 0}}}, "PICA texture copy range is not mapped or writable"},
        {{0x20, {{kBase, kBase + 0x100, 0x10}}}, "PICA texture copy plan has an inconsistent size"},
        {{0, {}}, "PICA texture copy plan has an inconsistent size"},
    };
    for (const Case& c : failures) {
        std::string error;
        EXPECT_FALSE(ExecuteWexorPicaTextureCopy(c.plan, memory_, &error));
        EXPECT_EQ(error, c.error);
    }
}

// Pixel (x, y) of an 8-wide tiled image sits at this index.
std::uint32_t TiledIndex(std::uint32_t x, std::uint32_t y) {
    // The tables spread the bits of x over the even bit positions and those of y over the odd
    // ones, so adding them interleaves the two. Pixel (3, 5) gives 5 + 34 = 39. Both coordinates
    // must be below 8, and the result counts pixels, so callers multiply it by the pixel size.
    static constexpr std::uint32_t xs[8] = {0, 1, 4, 5, 16, 17, 20, 21};
    static constexpr std::uint32_t ys[8] = {0, 2, 8, 10, 32, 34, 40, 42};
    return xs[x] + ys[y];
}

TEST_F(PicaMemoryOperationsTest, DisplayTransferHalvesHorizontally) {
    // An 8x8 RGBA8 tiled input; pixels 0 and 1 (x = 0, 1 of row 0) are averaged into one output pixel.
    Put(kBase + 4 * TiledIndex(0, 0), {0x10, 0x20, 0x40, 0x80});  // A, B, G, R
    Put(kBase + 4 * TiledIndex(1, 0), {0x30, 0x21, 0x00, 0xFF});
    // Output: linear RGBA8 (input tiled, layout not kept), dimensions 8x8 halved to 4x8.
    const WexorPicaDisplayTransfer transfer{kBase, kBase + 0x1000, 0x00080008, 0x00080008, 0x01000000, 0};
    std::string error;
    ASSERT_TRUE(ExecuteWexorPicaDisplayTransfer(transfer, memory_, &error)) << error;
    // Channels are averaged separately and rounded down: (0x20 + 0x21) >> 1 is 0x20, and (0x80 +
    // 0xFF) >> 1 is 0xBF.
    EXPECT_EQ(Bytes(kBase + 0x1000, 4), (std::vector<std::uint8_t>{0x20, 0x20, 0x20, 0xBF}));
    // 4 x 8 pixels written, nothing past them.
    EXPECT_EQ(Bytes(kBase + 0x1000 + 4 * 32, 1), (std::vector<std::uint8_t>{0xEE}));
}

TEST_F(PicaMemoryOperationsTest, DisplayTransferHalvesBothWays) {
    // An 8x8 RGBA8 tiled input: each output pixel averages a 2x2 block, the four consecutive tiled indices
    // from its top-left source pixel, pairs first: (((s2 + s3) >> 1) + ((s0 + s1) >> 1)) >> 1.
    const auto block = [this](std::uint32_t x, std::uint32_t y, std::array<std::uint8_t, 4> red) {
        // Green rises by 0x40 with the tiled index, which gives the four samples distinct values,
        // while alpha and blue are constant and must come through unchanged.
        for (std::uint32_t i = 0; i < 4; ++i) {
            Put(kBase + 4 * (TiledIndex(x, y) + i), {0xFF, 0x08, static_cast<std::uint8_t>(0x40 * i), red[i]});
        }
    };
    block(0, 0, {1, 0, 1, 2});  // the pairs round down first: 0, where a plain mean would give 1
    block(2, 2, {0x10, 0x30, 0x50, 0x71});
    // Output: linear RGBA8, 8x8 halved to 4x4.
    const WexorPicaDisplayTransfer transfer{kBase, kBase + 0x1000, 0x00080008, 0x00080008, 0x02000000, 0};
    std::string error;
    ASSERT_TRUE(ExecuteWexorPicaDisplayTransfer(transfer, memory_, &error)) << error;
    // Green: (((0x80 + 0xC0) >> 1) + ((0x00 + 0x40) >> 1)) >> 1 = 0x60.
    EXPECT_EQ(Bytes(kBase + 0x1000, 4), (std::vector<std::uint8_t>{0xFF, 0x08, 0x60, 0x00}));
    // The source block at (2, 2) becomes output pixel (1, 1) of a 4-wide image. Red is ((0x50 +
    // 0x71) >> 1 = 0x60, plus (0x10 + 0x30) >> 1 = 0x20) >> 1 = 0x40.
    EXPECT_EQ(Bytes(kBase + 0x1000 + 4 * (1 * 4 + 1), 4), (std::vector<std::uint8_t>{0xFF, 0x08, 0x60, 0x40}));
    EXPECT_EQ(Bytes(kBase + 0x1000 + 4 * 16, 1), (std::vector<std::uint8_t>{0xEE}));
}

// Linear to tiled and back gives the image back; the tiled image holds each pixel where the tile layout
// puts it: tile rows in order, 8x8 tiles in order, Morton order inside a tile.
TEST_F(PicaMemoryOperationsTest, DisplayTransfersRoundTripLinearTiledLinear) {
    constexpr std::uint32_t kWidth = 16;
    constexpr std::uint32_t kHeight = 16;
    constexpr std::uint32_t kLinear = kBase;
    constexpr std::uint32_t kTiled = kBase + 0x1000;
    constexpr std::uint32_t kBack = kBase + 0x2000;
    std::vector<std::uint8_t> image(kWidth * kHeight * 4);
    for (std::size_t i = 0; i < image.size(); ++i) {
        // i * 37 alone repeats every 256 bytes, which is four rows of this image. Adding the row
        // number, i >> 6, keeps rows four apart from being identical, so a mix-up between them is
        // noticed.
        image[i] = static_cast<std::uint8_t>(i * 37 + (i >> 6));
    }
    Put(kLinear, image);
    // Height goes in the high half and width in the low half. This local constant hides the region
    // size of the same name for the rest of the test.
    constexpr std::uint32_t kSize = kHeight << 16 | kWidth;
    std::string error;
    // Flag 0x2 marks the input as linear, and without the flag that keeps the layout the output
    // comes out tiled. The second transfer has no flags, so it goes from tiled to linear.
    ASSERT_TRUE(ExecuteWexorPicaDisplayTransfer({kLinear, kTiled, kSize, kSize, 0x2, 0}, memory_, &error)) << error;
    ASSERT_TRUE(ExecuteWexorPicaDisplayTransfer({kTiled, kBack, kSize, kSize, 0x0, 0}, memory_, &error)) << error;
    EXPECT_EQ(Bytes(kBack, image.size()), image);

    // The round trip would also succeed if both directions shared the same wrong layout, so the
    // intermediate image is checked pixel by pixel as well.
    const std::vector<std::uint8_t> tiled = Bytes(kTiled, image.size());
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            // Pixel (9, 10) lies in tile 1 * 2 + 1 = 3, at index 9 within it, so it is pixel 3 *
            // 64 + 9 = 201 of the tiled image.
            const std::uint32_t tile = (y / 8) * (kWidth / 8) + x / 8;
            const std::uint32_t index = tile * 64 + TiledIndex(x % 8, y % 8);
            ASSERT_TRUE(std::equal(tiled.begin() + 4 * index, tiled.begin() + 4 * index + 4,
                                   image.begin() + 4 * (y * kWidth + x)))
                << x << ", " << y;
        }
    }
}

TEST_F(PicaMemoryOperationsTest, DisplayTransferFlipsAndConvertsFormats) {
    // A 1x8 linear RGBA8 input (one column): row y holds red = y * 0x20.
    for (std::uint32_t y = 0; y < 8; ++y) {
        Put(kBase + 4 * y, {0xFF, 0x00, 0x00, static_cast<std::uint8_t>(y * 0x20)});
    }
    // Flip, linear input, keep the layout (linear out), output RGB565.
    const std::uint32_t flags = 0x1 | 0x2 | 0x20 | (2u << 12);
    const WexorPicaDisplayTransfer transfer{kBase, kBase + 0x1000, 0x00080001, 0x00080001, flags, 0};
    std::string error;
    ASSERT_TRUE(ExecuteWexorPicaDisplayTransfer(transfer, memory_, &error)) << error;
    // The first input row (red 0) lands in the last output row; the last (red 0xE0) in the first.
    EXPECT_EQ(Bytes(kBase + 0x1000 + 2 * 7, 2), (std::vector<std::uint8_t>{0x00, 0x00}));
    // Red 0xE0 keeps its top five bits, 0x1C, which sit at bit 11 of the RGB565 pixel. That makes
    // 0xE000, stored low byte first.
    EXPECT_EQ(Bytes(kBase + 0x1000, 2), (std::vector<std::uint8_t>{0x00, 0xE0}));
    EXPECT_EQ(Bytes(kBase + 0x1000 + 2 * 8, 1), (std::vector<std::uint8_t>{0xEE}));
}

TEST_F(PicaMemoryOperationsTest, DisplayTransferRefusals) {
    struct Case {
        const char* name;
        WexorPicaDisplayTransfer transfer;
        std::string error;
    };
    // After the two addresses come the input size, the output size and the flags. Horizontal
    // halving applies to the output size, so an output width of 2 shrinks to 1 and is accepted,
    // while a width of 1 shrinks to 0 and is refused.
    const Case cases[] = {
        {"width 2 halved to 1 works", {kBase, kBase + 0x1000, 0x00010002, 0x00010002, 0x01000000, 0}, ""},
        {"width 1 halved to 0",
         {kBase, kBase + 0x1000, 0x00010002, 0x00010001, 0x01000000, 0},
         "scaled PICA display transfer has zero extent"},
        {"texture-copy mode",
         {kBase, kBase + 0x1000, 0x00080008, 0x00080008, 0x8, 0},
         "unsupported or invalid PICA display transfer"},
        {"block mode",
         {kBase, kBase + 0x1000, 0x00080008, 0x00080008, 0x10000, 0},
         "unsupported or invalid PICA display transfer"},
        {"scaling 3",
         {kBase, kBase + 0x1000, 0x00080008, 0x00080008, 0x03000000, 0},
         "unsupported or invalid PICA display transfer"},
        {"input format 5",
         {kBase, kBase + 0x1000, 0x00080008, 0x00080008, 0x500, 0},
         "unsupported or invalid PICA display transfer"},
        {"zero height",
         {kBase, kBase + 0x1000, 0x00000008, 0x00080008, 0, 0},
         "unsupported or invalid PICA display transfer"},
        {"scaling linear input",
         {kBase, kBase + 0x1000, 0x00080008, 0x00080008, 0x01000002, 0},
         "PICA scaling requires tiled input"},
        {"input unmapped",
         {0x00100000, kBase, 0x00080008, 0x00080008, 0, 0},
         "PICA display transfer input is not mapped"},
        {"output read-only",
         {kBase, kBase + 0x10000, 0x00080008, 0x00080008, 0, 0},
         "PICA display transfer output is not writable"},
        {"crop past the top of memory",
         {kBase, 0xFFFFFF00u, 0x00080010, 0x00080008, 0x5, 0},
         "PICA cropped output address is invalid"},
        {"crop with output wider than input",
         {kBase, kBase + 0x1000, 0x00080008, 0x00080010, 0x5, 0},
         "PICA cropped output address is invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // An empty error text doubles as the mark of a case that should succeed, so the table
        // needs no separate flag.
        EXPECT_EQ(ExecuteWexorPicaDisplayTransfer(c.transfer, memory_, &error), c.error.empty());
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace

namespace {

// In a texture copy the output size field carries the line layout instead of dimensions: width in
// the low half, gap in the high half, in 16-byte units. TextureCopy(0x100, 4, 2) stores
// 0x00020004, meaning 64-byte lines with 32-byte gaps. Both arguments must fit in 16 bits or they
// spill out of their half.
WexorPicaDisplayTransfer TextureCopy(std::uint32_t bytes, std::uint32_t lineUnits, std::uint32_t gapUnits) {
    WexorPicaDisplayTransfer transfer;
    transfer.texture_copy_bytes = bytes;
    transfer.output_size = (gapUnits << 16) | lineUnits;
    return transfer;
}

// The bytes a texture copy writes, as physical end and as the guest range the drain watches: contiguous
// copies, lines with gaps (no gap after the last line), sizes rounded down to 16 bytes, copies that write
// nothing, the end of the address space, and ranges the view cannot translate.
TEST(PicaTextureCopyOutput, EndAndGuestRange) {
    struct Case {
        const char* name;
        WexorPicaDisplayTransfer transfer;
        std::uint32_t output;
        // The end is exclusive and 64 bits wide because a copy reaching the top of the address
        // space ends at 0x100000000, which 32 bits cannot hold.
        std::optional<std::uint64_t> end;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> guest;
    };
    constexpr std::uint32_t kPhysical = 0x20000000;
    constexpr std::uint32_t kGuest = 0x14000000;
    // 0x100 bytes in 0x40-byte lines make four lines with three 0x20 gaps between them, so the end
    // is 0x100 + 0x60 = 0x160 past the start. The physical end does not depend on the mapping: the
    // case outside the mapped range still has one, but no guest range.
    const Case cases[] = {
        {"contiguous: no gap", TextureCopy(0x100, 4, 0), kPhysical, kPhysical + 0x100,
         std::pair{kGuest, kGuest + 0x100}},
        {"size rounded down to 16 bytes", TextureCopy(0x10F, 4, 0), kPhysical, kPhysical + 0x100,
         std::pair{kGuest, kGuest + 0x100}},
        {"four lines of 64 bytes with 32-byte gaps between them", TextureCopy(0x100, 4, 2), kPhysical,
         kPhysical + 0x100 + 3 * 0x20, std::pair{kGuest, kGuest + 0x160}},
        {"one partial line has no gap", TextureCopy(0x30, 4, 2), kPhysical, kPhysical + 0x30,
         std::pair{kGuest, kGuest + 0x30}},
        {"under 16 bytes writes nothing", TextureCopy(0xF, 4, 0), kPhysical, std::nullopt, std::nullopt},
        {"a gap with a zero line width writes nothing", TextureCopy(0x100, 0, 2), kPhysical, std::nullopt,
         std::nullopt},
        {"clamped to the end of the address space", TextureCopy(0x100, 4, 0), 0xFFFFFFC0, 0x100000000ull, std::nullopt},
        {"outside the mapped range", TextureCopy(0x100, 4, 0), kPhysical + 0x2000, kPhysical + 0x2100, std::nullopt},
    };
    // The view maps 0x1000 bytes of physical space onto guest addresses. The buffer is static so
    // that the returned span stays valid after the callback returns, and a requested size must not
    // exceed its 0x10000 bytes.
    const WexorPicaPhysicalMemoryView view({{kPhysical, kGuest, 0x1000}}, [](std::uint32_t, std::uint64_t size) {
        static const std::vector<std::uint8_t> bytes(0x10000);
        return std::span<const std::uint8_t>(bytes.data(), size);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextureCopyOutputEnd(c.transfer, c.output), c.end);
        EXPECT_EQ(TextureCopyOutputGuestRange(c.transfer, c.output, view), c.guest);
    }
}

}  // namespace
