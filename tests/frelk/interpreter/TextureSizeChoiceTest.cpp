// The size a texture is converted at, and how far a converted region reaches into its source.

#include <array>
#include <cstdint>

#include <gtest/gtest.h>

#include "frelk/interpreter/TextureConversion.h"

namespace {

using Frelk::ChooseTextureSize;
using Frelk::TextureSizeInputs;

TEST(TextureSizeChoiceTest, TheTileSizeWinsOnlyWhereItDescribesTheTexture) {
    struct Case {
        const char* name;
        TextureSizeInputs in;
        std::array<std::uint32_t, 2> expected;
    };
    const Case cases[] = {
        {"no clamp, tile equals loaded",
         {.loaded_width = 32, .loaded_height = 32, .tile_width = 32, .tile_height = 32},
         {32, 32}},
        {"wrapping tile over half the texels", {32, 32, 32, 16}, {32, 32}},
        {"clamp in S only", {32, 32, 20, 10, true, false}, {20, 32}},
        {"clamp in T only", {32, 32, 20, 10, false, true}, {32, 10}},
        // 30 x 30 = 900 of 1024 texels: more than 8/13 (630.15) and fewer than all.
        {"most of the texels", {32, 32, 30, 30}, {30, 30}},
        // 25 x 25 = 625 of 1024: not more than 8/13.
        {"not enough of the texels", {32, 32, 25, 25}, {32, 32}},
        {"scaled image", {64, 64, 8, 8, false, false, true}, {8, 8}},
        {"clamping tile larger than loaded", {16, 16, 32, 8, true, true}, {16, 8}},
        {"clamping empty tile", {16, 16, 0, 0, true, true}, {16, 16}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(ChooseTextureSize(test.in), test.expected) << test.name;
    }
}

TEST(TextureSizeChoiceTest, RegionsReachToTheirLastTexelOnly) {
    struct Case {
        std::uint8_t siz;
        std::size_t stride;
        std::uint32_t width;
        std::uint32_t height;
        std::size_t bytes;
    };
    const Case cases[] = {
        {0, 8, 3, 1, 2},    // an odd 4-bit row ends in the high nibble of its second byte
        {0, 8, 16, 2, 16},  // 8 + 8
        {1, 16, 4, 3, 36},  // two full strides and one row of 4
        {2, 64, 4, 2, 72},  // a tile narrower than the image's rows
        {3, 8, 2, 1, 8},   {2, 8, 0, 4, 0}, {2, 8, 4, 0, 0},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(Frelk::TextureRegionBytes(test.siz, {nullptr, test.stride, test.width, test.height}), test.bytes)
            << "siz " << int(test.siz) << " " << test.width << "x" << test.height;
    }
}

}  // namespace
