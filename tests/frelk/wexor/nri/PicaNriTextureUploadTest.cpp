// Placement of a texture image in an NRI upload buffer and the packing of its rows, from tables: the
// alignments, what fits and what does not, and every overflow the arithmetic could hit.
#include "frelk/wexor/nri/PicaNriTextureUpload.h"

#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace wexor::test {
namespace {

using Frelk::Wexor::PackPicaNriTextureUpload;
using Frelk::Wexor::PicaNriTextureUploadLayout;
using Frelk::Wexor::PlanPicaNriTextureUpload;

// Used as a capacity that never limits, so that the rows using it are decided by the arithmetic
// alone.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The pitch is width x bytes per texel rounded up to the row alignment. The size is pitch x
// height, and the offset is the cursor, both rounded up to the offset alignment. The end is offset
// + size and may equal the capacity but not pass it. For the second row, 3 x 4 = 12 becomes 256,
// 768 becomes 1024, cursor 10 becomes 512, and the end is 1536.
TEST(PlanPicaNriTextureUpload, AlignsRowsAndOffsetAndRefusesWhatDoesNotFit) {
    struct Row {
        const char* name;
        std::uint64_t cursor, capacity;
        std::uint32_t width, height, bytesPerTexel, rowAlignment, offsetAlignment;
        std::optional<PicaNriTextureUploadLayout> expected;
    };
    // Pitch and size must each stay below 2^32, both before and after rounding, whatever the
    // capacity. A pitch of 0xFFFFFFFF is refused because aligning it to 0x80000000 gives 2^32.
    // With the largest capacity, the end tells how big a buffer has to be: 256 rows of 1024 bytes
    // need 262144.
    const Row rows[] = {
        {"pitch 256 and size 1024", 0, 4096, 3, 3, 4, 256, 512, PicaNriTextureUploadLayout{0, 256, 1024, 1024}},
        {"cursor 10 at 512", 10, 4096, 3, 3, 4, 256, 512, PicaNriTextureUploadLayout{512, 256, 1024, 1536}},
        {"an aligned cursor stays", 1024, 4096, 4, 2, 4, 16, 256, PicaNriTextureUploadLayout{1024, 16, 256, 1280}},
        {"exactly to the end", 512, 1536, 3, 3, 4, 256, 512, PicaNriTextureUploadLayout{512, 256, 1024, 1536}},
        {"one byte short", 512, 1535, 3, 3, 4, 256, 512, std::nullopt},
        {"offset past the capacity", 10, 500, 1, 1, 4, 4, 512, std::nullopt},
        {"the largest capacity sizes a buffer", 0, kMax, 256, 256, 4, 256, 512,
         PicaNriTextureUploadLayout{0, 1024, 262144, 262144}},
        {"width 0", 0, 4096, 0, 3, 4, 256, 512, std::nullopt},
        {"height 0", 0, 4096, 3, 0, 4, 256, 512, std::nullopt},
        {"no bytes per texel", 0, 4096, 3, 3, 0, 256, 512, std::nullopt},
        {"row alignment 0", 0, 4096, 3, 3, 4, 0, 512, std::nullopt},
        {"offset alignment 0", 0, 4096, 3, 3, 4, 256, 0, std::nullopt},
        {"row pitch of 2^32", 0, kMax, 1u << 30, 1, 4, 1, 1, std::nullopt},
        {"row pitch just below 2^32", 0, kMax, (1u << 30) - 1, 1, 4, 1, 1,
         PicaNriTextureUploadLayout{0, 0xFFFFFFFCu, 0xFFFFFFFCu, 0xFFFFFFFCu}},
        {"row pitch rounding past 2^32", 0, kMax, 0xFFFFFFFFu, 1, 1, 0x80000000u, 1, std::nullopt},
        {"size of 2^32", 0, kMax, 1024, 1u << 20, 4, 1, 1, std::nullopt},
        {"size rounding past 2^32", 0, kMax, 1, 0xFFFFFFFFu, 1, 1, 0x80000000u, std::nullopt},
        {"cursor rounding past 2^64", kMax - 1, kMax, 1, 1, 4, 4, 512, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<PicaNriTextureUploadLayout> layout = PlanPicaNriTextureUpload(
            row.cursor, row.capacity, row.width, row.height, row.bytesPerTexel, row.rowAlignment, row.offsetAlignment);
        // Fatal, so that both optionals are known to hold a value, or both to be empty, before
        // either is dereferenced below.
        ASSERT_EQ(layout.has_value(), row.expected.has_value());
        if (layout) {
            EXPECT_EQ(layout->offset, row.expected->offset);
            EXPECT_EQ(layout->rowPitch, row.expected->rowPitch);
            EXPECT_EQ(layout->size, row.expected->size);
            EXPECT_EQ(layout->end, row.expected->end);
        }
    }
}

TEST(PackPicaNriTextureUpload, CopiesEachRowToItsPitchAndLeavesThePadding) {
    std::vector<std::uint8_t> texels(3 * 4 * 3);
    // The 36 bytes get the values 1 to 36, all different, so a byte copied from the wrong place
    // shows up.
    std::iota(texels.begin(), texels.end(), std::uint8_t{1});
    // Gives offset 512, pitch 256, size 1024 and end 1536, as in the second row of the planning
    // table.
    const PicaNriTextureUploadLayout layout = *PlanPicaNriTextureUpload(10, 4096, 3, 3, 4, 256, 512);
    // The fill 0xEE is above 36 and cannot pass for a texel. The buffer runs beyond the end at
    // 1536, so stray writes after the image are caught too.
    std::vector<std::uint8_t> destination(2048, 0xEE);
    ASSERT_TRUE(PackPicaNriTextureUpload(texels, 3, 3, 4, layout, destination));
    for (std::size_t i = 0; i < destination.size(); ++i) {
        // Wraps to a huge value for bytes before the offset; the i >= 512 test below keeps that
        // value from being used.
        const std::size_t inImage = i - 512;
        const bool texel = i >= 512 && inImage < 3 * 256 && inImage % 256 < 12;
        // Byte 773 is 261 into the image, so row 1, column 5, and must hold texels[17], which is
        // 18. Column 12 and up is padding, as are the 256 bytes after the third row.
        const std::uint8_t expected = texel ? texels[inImage / 256 * 12 + inImage % 256] : 0xEE;
        ASSERT_EQ(destination[i], expected) << "byte " << i;
    }
}

TEST(PackPicaNriTextureUpload, RefusesInconsistentInputsWithoutWriting) {
    const std::vector<std::uint8_t> texels(3 * 4 * 3, 7);
    // Consistent with a 3 x 3 image of 4-byte texels; each row below departs from that in one
    // respect, so one check decides it.
    const PicaNriTextureUploadLayout good{512, 256, 1024, 1536};
    struct Row {
        const char* name;
        std::size_t texelBytes;
        std::uint32_t width, height, bytesPerTexel;
        PicaNriTextureUploadLayout layout;
        std::size_t destination;
    };
    // The limits are tight: the pitch of 11 is one below the 12 row bytes, the size of 767 one
    // below 3 x 256, and the end of 1535 leaves 1023 bytes for a size of 1024.
    const Row rows[] = {
        {"width 0", 36, 0, 3, 4, good, 2048},
        {"height 0", 36, 3, 0, 4, good, 2048},
        {"no bytes per texel", 36, 3, 3, 0, good, 2048},
        {"a texel span too short", 35, 3, 3, 4, good, 2048},
        {"a texel span too long", 37, 3, 3, 4, good, 2048},
        {"a row pitch below the row bytes", 36, 3, 3, 4, {512, 11, 1024, 1536}, 2048},
        {"a destination shorter than the end", 36, 3, 3, 4, good, 1535},
        {"a destination shorter than the offset", 36, 3, 3, 4, {4096, 256, 1024, 5120}, 2048},
        {"an end below the offset", 36, 3, 3, 4, {1536, 256, 1024, 512}, 2048},
        {"an end short of the size", 36, 3, 3, 4, {512, 256, 1024, 1535}, 2048},
        {"a size below height x pitch", 36, 3, 3, 4, {512, 256, 767, 1536}, 2048},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::uint8_t> destination(row.destination, 0xEE);
        EXPECT_FALSE(PackPicaNriTextureUpload(std::span(texels.data(), row.texelBytes), row.width, row.height,
                                              row.bytesPerTexel, row.layout, destination));
        // The whole buffer is compared, so a refusal that comes after some rows were already
        // copied fails as well.
        EXPECT_EQ(destination, std::vector<std::uint8_t>(row.destination, 0xEE));
    }
    // Row bytes x height past 64 bits: refused before any size is compared.
    std::vector<std::uint8_t> destination(16, 0xEE);
    // The row bytes alone still fit, at 2^64 - 2^33 + 1; it is the multiplication by the height
    // that overflows.
    EXPECT_FALSE(PackPicaNriTextureUpload({}, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, good, destination));
}

}  // namespace
}  // namespace wexor::test
