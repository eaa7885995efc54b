// The Shadow2D detiler on hand-placed texels: padding to whole tiles, Morton order, its two refusals.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/pica/textures/PicaShadow2dDetile.h"

namespace {

using Frelk::Wexor::DetilePicaShadow2d;

// Word i of the tiled buffer holds 0xAB000000 | i, little-endian.
std::vector<std::uint8_t> NumberedWords(std::size_t count) {
    std::vector<std::uint8_t> bytes(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t word = 0xAB000000U | static_cast<std::uint32_t>(i);
        for (int b = 0; b < 4; ++b) {
            // Low byte first: word 5 is stored as 05 00 00 AB.
            bytes[i * 4 + b] = static_cast<std::uint8_t>(word >> (b * 8));
        }
    }
    return bytes;
}

TEST(PicaShadow2dDetileTest, SmallImagesReadTheFirstTexelsOfOnePaddedTile) {
    std::vector<std::uint32_t> texels;
    std::string error;
    // A 4 × 4 image is padded to one 8 × 8 tile, so it takes 64 words to yield 16 texels.
    ASSERT_TRUE(DetilePicaShadow2d(NumberedWords(64), 4, 4, texels, &error)) << error;
    ASSERT_EQ(texels.size(), 16U);
    // Row by row, with x in the even bits and y in the odd ones: texel (2, 1) is 4 + 2 = 6.
    const std::vector<std::uint32_t> expected = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(texels[i], 0xAB000000U | expected[i]) << i;
    }
    // One word short of the padded tile is refused, although the texels wanted all lie in the
    // first 16 words. The vector still holds the earlier result, so the check below shows that a
    // refusal clears it.
    EXPECT_FALSE(DetilePicaShadow2d(NumberedWords(63), 4, 4, texels, &error));
    EXPECT_EQ(error, "PICA Shadow2D tiled buffer is truncated");
    EXPECT_TRUE(texels.empty());
}

TEST(PicaShadow2dDetileTest, WidthsArePaddedToWholeTiles) {
    std::vector<std::uint32_t> texels;
    // Width 12 pads to 16, giving two tiles of 64 words.
    ASSERT_TRUE(DetilePicaShadow2d(NumberedWords(128), 12, 8, texels, nullptr));
    EXPECT_EQ(texels[9], 0xAB000000U | (64 + 1));                   // (9, 0): tile 1, index 1
    // x 3 gives 0b000101 and y 7 gives 0b101010, together 47, so this is word 111.
    EXPECT_EQ(texels[7 * 12 + 11], 0xAB000000U | (64 + 0b101111));  // (11, 7): tile 1, x 3, y 7
    EXPECT_FALSE(DetilePicaShadow2d(NumberedWords(127), 12, 8, texels, nullptr));
}

TEST(PicaShadow2dDetileTest, EmptyOrHugeExtentsFailWithoutReading) {
    // Filled beforehand so that the emptiness check can fail.
    std::vector<std::uint32_t> texels = {1, 2};
    std::string error;
    EXPECT_FALSE(DetilePicaShadow2d(NumberedWords(64), 0, 8, texels, &error));
    EXPECT_EQ(error, "PICA Shadow2D dimensions are empty");
    EXPECT_TRUE(texels.empty());
    EXPECT_FALSE(DetilePicaShadow2d(NumberedWords(64), 8, 0, texels, nullptr));
    // Extents whose padded product does not fit 32 bits are still refused as truncated.
    EXPECT_FALSE(DetilePicaShadow2d(NumberedWords(64), 0xFFFFFFFFU, 0xFFFFFFFFU, texels, &error));
    // The string still held the message about empty dimensions, as the call between passed no
    // error pointer, so this text comes from the last call.
    EXPECT_EQ(error, "PICA Shadow2D tiled buffer is truncated");
}

}  // namespace
