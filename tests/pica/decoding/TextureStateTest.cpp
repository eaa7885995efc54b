// Mip-level counts and byte sizes of PICA textures, worked out by hand: edges clamp to 8 and round up to
// 8x8 tiles, a texel takes the format's nibbles.

#include <gtest/gtest.h>

#include <optional>

#include "runtime/pica/decoding/WexorPicaTextureState.h"

namespace {

using namespace WexorNativeGame;
using Format = WexorPicaTextureFormat;
using Type = WexorPicaTextureType;

// Builds the input for every row below. The default maximum level of 15 is higher than any level
// the edges here can reach, so unless a row passes its own limit the size alone decides the count.
// The type comes last, so shadow rows have to spell out the 15.
WexorPicaTextureState Texture(std::uint16_t width, std::uint16_t height, Format format, std::uint8_t max_level = 15,
                              Type type = Type::Plain2D) {
    WexorPicaTextureState t;
    t.enabled = true;
    t.width = width;
    t.height = height;
    t.format = format;
    t.type = type;
    t.max_mip_level = max_level;
    return t;
}

// The count starts at one 8x8 level and gains one for each doubling of the shorter edge: 1024 / 8
// = 128 = 2^7, giving 8 levels. Edges are rounded up to a tile first, so 2047 counts as 2048 and
// gives 9, where the raw value would give 8.
TEST(PicaTextureSize, LevelCounts) {
    struct Case {
        const char* name;
        WexorPicaTextureState texture;
        std::uint8_t levels;
    };
    // A maximum level is an index, so the cap is that value plus one: 3 allows 4 levels. In eight
    // bits 255 + 1 becomes 0, which leaves no levels. A zero edge also gives 0, and for a shadow
    // 2D texture it outranks the fixed count of one.
    const Case cases[] = {
        {"8x8", Texture(8, 8, Format::Rgba8), 1},
        {"16x16", Texture(16, 16, Format::Rgba8), 2},
        {"1024x1024", Texture(1024, 1024, Format::Rgba8), 8},
        {"64x16 stops at the short edge", Texture(64, 16, Format::Rgba8), 2},
        {"128x8", Texture(128, 8, Format::Rgba8), 1},
        {"32x32 capped by max level 0", Texture(32, 32, Format::Rgba8, 0), 1},
        {"1024x1024 capped by max level 3", Texture(1024, 1024, Format::Etc1, 3), 4},
        {"2047x2047 reaches a ninth level", Texture(2047, 2047, Format::Rgba8), 9},
        {"max level 255 wraps to none", Texture(64, 64, Format::Rgba8, 255), 0},
        {"width 0", Texture(0, 64, Format::Rgba8), 0},
        {"height 0, shadow", Texture(64, 0, Format::Rgba8, 15, Type::Shadow2D), 0},
        {"shadow 2D has one level", Texture(256, 256, Format::Rgba8, 15, Type::Shadow2D), 1},
        {"shadow cube maps halve", Texture(256, 256, Format::Rgba8, 15, Type::ShadowCubeMap), 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WexorPicaTextureMipLevelCount(c.texture), c.levels) << c.name;
    }
}

// Each edge is halved once per level, then clamped and rounded up, and the area is multiplied by
// the texel size. ETC1 64x64 at level 3 is 64 >> 3 = 8 per edge, so 8 * 8 / 2 = 32 bytes.
TEST(PicaTextureSize, LevelByteSizes) {
    struct Case {
        const char* name;
        WexorPicaTextureState texture;
        std::uint8_t level;
        // Empty means the level has no size: a zero edge, a level above 7, any level but 0 of a
        // shadow 2D texture, or format 14 or 15 on a plain one. Shadow 2D ignores the format, so
        // 15 is accepted there.
        std::optional<std::uint64_t> bytes;
    };
    // The level is not checked against the texture's own count or maximum: 8x8 with maximum level
    // 0 still answers for level 5, at the clamped 8x8 * 4 = 256 bytes.
    const Case cases[] = {
        {"4x4 RGBA8 rounds up to a tile", Texture(4, 4, Format::Rgba8), 0, 256},
        {"64x64 ETC1 level 3", Texture(64, 64, Format::Etc1), 3, 32},
        {"9x9 I4 rounds to 16x16", Texture(9, 9, Format::I4), 0, 128},
        {"256x128 RGB8", Texture(256, 128, Format::Rgb8), 0, 256 * 128 * 3},
        {"256x128 RGB565 level 1", Texture(256, 128, Format::Rgb565), 1, 128 * 64 * 2},
        {"ETC1A4 one tile", Texture(8, 8, Format::Etc1A4), 0, 64},
        {"A8 one tile", Texture(8, 8, Format::A8), 0, 64},
        {"not clamped to the level count", Texture(8, 8, Format::Rgba8, 0), 5, 256},
        {"level 7 exists", Texture(1024, 1024, Format::Rgba8), 7, 8 * 8 * 4},
        {"level 8 does not", Texture(1024, 1024, Format::Rgba8), 8, std::nullopt},
        {"format 14", Texture(64, 64, static_cast<Format>(14)), 0, std::nullopt},
        {"format 15", Texture(64, 64, static_cast<Format>(15)), 0, std::nullopt},
        {"width 0", Texture(0, 8, Format::Rgba8), 0, std::nullopt},
        {"shadow 2D at 4 bytes whatever the format", Texture(12, 20, Format::I4, 15, Type::Shadow2D), 0, 16 * 24 * 4},
        {"shadow 2D of format 15", Texture(8, 8, static_cast<Format>(15), 15, Type::Shadow2D), 0, 256},
        {"shadow 2D level 1", Texture(64, 64, Format::Rgba8, 15, Type::Shadow2D), 1, std::nullopt},
        {"smallest level: half a byte per texel", Texture(1, 1, Format::I4, 15), 7, 32},
        {"smallest shadow 2D", Texture(1, 1, Format::A4, 15, Type::Shadow2D), 0, 256},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WexorPicaTextureMipLevelByteSize(c.texture, c.level), c.bytes) << c.name;
        // The plain form says none by 0, which no level's size can be.
        EXPECT_EQ(WexorPicaTextureMipLevelByteSizeOrZero(c.texture, c.level), c.bytes.value_or(0)) << c.name;
    }
}

// The chain is the sum of the level sizes over the level count, so 64x16 RGBA4 has two levels,
// 2048 + 512 = 2560 bytes. One level without a size empties the whole result: 2047x2047 counts
// nine levels, but level 8 has none.
TEST(PicaTextureSize, ChainByteSizes) {
    struct Case {
        const char* name;
        WexorPicaTextureState texture;
        std::optional<std::uint64_t> bytes;
    };
    // Maximum level 255 empties a plain chain because its count wraps to 0, while shadow 2D keeps
    // its single level of 16 * 16 * 4 = 1024 bytes. In the capped 2047x2047 row each edge is
    // shifted before rounding, so level 7 is 2047 >> 7 = 15, rounded up to 16.
    const Case cases[] = {
        {"shadow 16x16, any format", Texture(16, 16, static_cast<Format>(14), 15, Type::Shadow2D), 1024},
        {"shadow 2D with max level 255", Texture(16, 16, Format::Rgba8, 255, Type::Shadow2D), 1024},
        {"1024x1024 RGBA8, eight levels", Texture(1024, 1024, Format::Rgba8),
         4u * (1024 * 1024 + 512 * 512 + 256 * 256 + 128 * 128 + 64 * 64 + 32 * 32 + 16 * 16 + 8 * 8)},
        {"64x16 RGBA4", Texture(64, 16, Format::Rgba4), 64 * 16 * 2 + 32 * 8 * 2},
        {"32x32 ETC1 capped to one level", Texture(32, 32, Format::Etc1, 0), 32 * 32 / 2},
        {"2047x2047 needs a ninth level", Texture(2047, 2047, Format::Rgba8), std::nullopt},
        {"2047x2047 capped to eight levels", Texture(2047, 2047, Format::I8, 7),
         2048u * 2048 + 1024 * 1024 + 512 * 512 + 256 * 256 + 128 * 128 + 64 * 64 + 32 * 32 + 16 * 16},
        {"max level 255", Texture(64, 64, Format::Rgba8, 255), std::nullopt},
        {"format 14", Texture(64, 64, static_cast<Format>(14)), std::nullopt},
        {"height 0", Texture(64, 0, Format::Rgba8), std::nullopt},
        {"height 0, shadow", Texture(64, 0, Format::Rgba8, 15, Type::Shadow2D), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WexorPicaTextureMipChainByteSize(c.texture), c.bytes) << c.name;
    }
}

}  // namespace
