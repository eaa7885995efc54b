// The copy-on-write HD glyph surface: its size limits, blits that write only what changes, clears, and
// snapshots that keep the pixels they were taken with.

#include <vector>

#include <gtest/gtest.h>

#include "game/ui/render/NativeFontCoverage.h"
#include "game/ui/render/NativeFontCoverageAtlas.h"
#include "tests/game/ui/support/VglTestFont.h"

namespace {

using wexor::test::TinyVglFont;
using wexor::test::VglTestFont;
using wexor::test::WriteVgl;
using WexorNativeGame::NativeFontCoverage;
using WexorNativeGame::NativeFontCoverageAtlas;

// Checks a one-byte-per-pixel surface that is addressed in native units and stored at those units
// times its scale. Reset sets key, size and scale, Blit copies a glyph out of a loaded
// NativeFontCoverage, and Clear zeroes a rectangle; Blit and Clear are refused until a Reset has
// succeeded. The generation number ties the tests together: it rises when pixels change or a Reset
// is accepted, and stays put after refusals and writes without effect. For the limits, 2048 * 4 by
// 1024 * 4 is 8192 * 4096 = 33,554,432 bytes and just fits, while a side of 4097 is refused
// however small the area.
TEST(NativeFontCoverageAtlasTest, ResetRefusesKeysSizesAndScalesOutsideItsLimits) {
    struct Case {
        std::uint64_t key;
        std::uint32_t width, height, scale;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {1, 4096, 4096, 2, false},  // 64 MiB
        {1, 2048, 1024, 4, true},   // exactly 32 MiB
        {1, 4096, 4096, 1, true},  {1, 4097, 8, 1, false}, {1, 8, 4097, 1, false},
        {1, 8, 8, 32, true},       {1, 8, 8, 33, false},   {0, 8, 8, 1, false},
        {1, 0, 8, 1, false},       {1, 8, 0, 1, false},    {1, 8, 8, 0, false},
    };
    for (const Case& c : cases) {
        NativeFontCoverageAtlas atlas;
        // A valid surface comes first, so that a refused Reset has a key, a size and a generation
        // to preserve.
        ASSERT_TRUE(atlas.Reset(9, 16, 16, 2));
        const std::uint64_t generation = atlas.Generation();
        EXPECT_EQ(atlas.Reset(c.key, c.width, c.height, c.scale), c.accepted)
            << c.width << "x" << c.height << " scale " << c.scale << " key " << c.key;
        const auto snapshot = atlas.Snapshot();
        if (c.accepted) {
            EXPECT_EQ(atlas.Generation(), generation + 1);
            EXPECT_EQ(snapshot.width, c.width * c.scale);
            EXPECT_EQ(snapshot.height, c.height * c.scale);
            ASSERT_EQ(snapshot.pixels->size(), std::size_t{snapshot.width} * snapshot.height);
        } else {
            EXPECT_EQ(atlas.Generation(), generation);
            EXPECT_EQ(snapshot.key, 9u);
            // Still 16 * 2 from the first Reset.
            EXPECT_EQ(snapshot.width, 32u);
        }
    }
}

// Pairs an 8-pixel native font with a 16-pixel HD font, so the coverage has scale 2, the same as
// the atlas; Blit refuses a pair whose scales differ.
class AtlasWithFont : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(coverage.Load(WriteVgl(native), WriteVgl(TinyVglFont(16, 3)), nullptr));
        ASSERT_TRUE(atlas.Reset(77, 32, 24, 2));
    }
    // The atlas byte of HD pixel (x, y).
    std::uint8_t At(const std::vector<std::uint8_t>& pixels, std::size_t x, std::size_t y) const {
        // The row stride is 64 because the atlas is 32 native units wide at scale 2.
        return pixels[y * 64 + x];
    }

    VglTestFont native = TinyVglFont(8);
    NativeFontCoverage coverage;
    NativeFontCoverageAtlas atlas;
};

// Cell (24, 16) starts at HD pixel (48, 32) and its 16 by 16 glyph ends exactly at the surface's
// 64 by 48 corner.
TEST_F(AtlasWithFont, BlitPlacesTheHdGlyphAtTheScaledCellAndRepeatsForFree) {
    const std::uint32_t offset = native.GlyphOffset(1);
    const std::vector<std::uint8_t>& glyph = *coverage.Glyph(offset);
    const std::uint64_t generation = atlas.Generation();
    ASSERT_TRUE(atlas.Blit(coverage, offset, 24, 16));  // the bottom-right cell
    EXPECT_EQ(atlas.Generation(), generation + 1);
    ASSERT_TRUE(atlas.Blit(coverage, offset, 24, 16));
    EXPECT_EQ(atlas.Generation(), generation + 1) << "an identical blit writes nothing";

    const auto pixels = *atlas.Snapshot().pixels;
    std::size_t lit = 0;
    for (std::size_t y = 0; y < 48; ++y) {
        for (std::size_t x = 0; x < 64; ++x) {
            const bool inCell = x >= 48 && y >= 32;
            const std::uint8_t expected = inCell ? glyph[(y - 32) * 16 + (x - 48)] : 0;
            ASSERT_EQ(At(pixels, x, y), expected) << x << "," << y;
            // Counting lit pixels rules out a blank glyph, for which the comparison would pass
            // without any blit.
            lit += At(pixels, x, y) != 0;
        }
    }
    EXPECT_GT(lit, 0u);

    struct Refusal {
        std::uint32_t offset, x, y;
    };
    // An offset one byte off is no glyph start. In x, 25 + 8 = 33 exceeds 32, and in y, 17 + 8 =
    // 25 exceeds 24. 0xFFFFFFF8 + 8 wraps to 0 in 32 bits, so a plain sum would seem to fit.
    for (const Refusal& r : std::vector<Refusal>{
             {offset + 1, 0, 0}, {offset, 25, 0}, {offset, 0, 17}, {offset, 33, 0}, {offset, 0xFFFFFFF8u, 0}}) {
        EXPECT_FALSE(atlas.Blit(coverage, r.offset, r.x, r.y)) << r.offset << " at " << r.x << "," << r.y;
    }
    NativeFontCoverageAtlas otherScale;
    ASSERT_TRUE(otherScale.Reset(1, 32, 24, 3));
    EXPECT_FALSE(otherScale.Blit(coverage, offset, 0, 0));
    EXPECT_FALSE(NativeFontCoverageAtlas{}.Blit(coverage, offset, 0, 0));
    EXPECT_EQ(atlas.Generation(), generation + 1);
}

TEST_F(AtlasWithFont, SnapshotsKeepTheirPixelsThroughLaterWrites) {
    ASSERT_TRUE(atlas.Blit(coverage, native.GlyphOffset(0), 0, 0));
    const auto first = atlas.Snapshot();
    // A deep copy, to compare with later; the snapshot's own pixels could not reveal a change to
    // themselves.
    const std::vector<std::uint8_t> firstPixels = *first.pixels;

    ASSERT_TRUE(atlas.Blit(coverage, native.GlyphOffset(1), 0, 0));
    ASSERT_TRUE(atlas.Blit(coverage, native.GlyphOffset(1), 8, 8));
    const auto second = atlas.Snapshot();
    EXPECT_EQ(*first.pixels, firstPixels);
    EXPECT_NE(*second.pixels, firstPixels);
    EXPECT_GT(second.generation, first.generation);
    EXPECT_EQ(second.key, 77u);

    const std::uint64_t beforeClear = atlas.Generation();
    // The glyphs cover native x 0 to 16, and this rectangle starts at 16.
    ASSERT_TRUE(atlas.Clear(16, 0, 16, 8));  // nothing drawn there
    EXPECT_EQ(atlas.Generation(), beforeClear);
    ASSERT_TRUE(atlas.Clear(0, 0, 32, 24));
    EXPECT_GT(atlas.Generation(), beforeClear);
    const auto cleared = atlas.Snapshot();
    EXPECT_EQ(*cleared.pixels, std::vector<std::uint8_t>(64 * 48, 0));
    EXPECT_EQ(*first.pixels, firstPixels);
    EXPECT_NE(*second.pixels, *cleared.pixels);

    EXPECT_FALSE(atlas.Clear(0, 0, 33, 1));
    // The rectangle must fit even when it is empty: 32 + 1 passes the width although the height is
    // 0. An empty one at the far corner is accepted, but not on an atlas that was never reset.
    EXPECT_FALSE(atlas.Clear(32, 24, 1, 0));
    EXPECT_TRUE(atlas.Clear(32, 24, 0, 0));
    EXPECT_FALSE(NativeFontCoverageAtlas{}.Clear(0, 0, 0, 0));
}

}  // namespace
