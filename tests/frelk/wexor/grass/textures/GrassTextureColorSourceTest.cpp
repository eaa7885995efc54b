// The shared texture-coordinate functions of grass placement: wraps, the colour grid's two-cell sampler,
// grid points unwrapped into the tile of a coordinate, and the grid's content version.
#include "frelk/wexor/grass/textures/GrassTextureColorSource.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace Frelk::Wexor {
namespace {

// Checks how a texture coordinate becomes a colour from a 4 × 4 grid. A coordinate is first folded
// into 0..1 by its wrap, then resolved to the two nearest cell centres and a blend weight, and the
// colour source reads and mixes those two cells into one packed value. Unwrapping goes the other
// way and places a cell centre back in the tile where the coordinate lay. Bad input must give a
// zero result at each stage instead of an index outside the grid. Grid() supplies the colours for
// the sampling and version tests.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

TEST(GrassTextureWrapTest, CoordinatesFoldIntoTheTexture) {
    struct Case {
        GrassTextureWrap wrap;
        float x, expected;
    };
    // A value that is none of the three wraps; it must give 0 even for an ordinary coordinate such
    // as 0.5.
    const auto unknown = static_cast<GrassTextureWrap>(3);
    // Repeat keeps the fraction above the floor, so -0.25 becomes 0.75 and 1.0 becomes 0. Mirror
    // has a period of 2 and runs backwards in its second half: 1.25 gives 2 - 1.25 = 0.75, 3.5
    // first becomes 1.5 and then 0.5, and 1.0 stays 1.
    const std::vector<Case> cases{
        {GrassTextureWrap::Mirror, 1.25f, 0.75f},    {GrassTextureWrap::Mirror, -0.25f, 0.25f},
        {GrassTextureWrap::Mirror, 2.0f, 0.0f},      {GrassTextureWrap::Mirror, 3.5f, 0.5f},
        {GrassTextureWrap::Mirror, -1.25f, 0.75f},   {GrassTextureWrap::Mirror, 1.0f, 1.0f},
        {GrassTextureWrap::Repeat, -0.25f, 0.75f},   {GrassTextureWrap::Repeat, 2.5f, 0.5f},
        {GrassTextureWrap::Repeat, 1.0f, 0.0f},      {GrassTextureWrap::Clamp, 1.5f, 1.0f},
        {GrassTextureWrap::Clamp, -0.5f, 0.0f},      {GrassTextureWrap::Clamp, 0.3f, 0.3f},
        {GrassTextureWrap::Clamp, kNaN, 0.0f},       {GrassTextureWrap::Repeat, kNaN, 0.0f},
        {GrassTextureWrap::Mirror, kNaN, 0.0f},      {GrassTextureWrap::Repeat, kInfinity, 0.0f},
        {GrassTextureWrap::Clamp, -kInfinity, 0.0f}, {unknown, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(WrapGrassTextureCoordinate(c.x, c.wrap), c.expected) << static_cast<int>(c.wrap) << " " << c.x;
    }
}

TEST(GrassTextureWrapTest, TheRulesOverrideReplacesTheMaterialsWrap) {
    struct Case {
        GrassWrapOverride override;
        GrassTextureWrap expected;
    };
    // The material's wrap is Mirror in all these rows, so the first and last show it coming
    // through: for Material, and for the unknown override 9.
    const std::vector<Case> cases{
        {GrassWrapOverride::Material, GrassTextureWrap::Mirror},
        {GrassWrapOverride::Clamp, GrassTextureWrap::Clamp},
        {GrassWrapOverride::Repeat, GrassTextureWrap::Repeat},
        {GrassWrapOverride::Mirror, GrassTextureWrap::Mirror},
        {static_cast<GrassWrapOverride>(9), GrassTextureWrap::Mirror},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveGrassTextureWrap(c.override, GrassTextureWrap::Mirror), c.expected)
            << static_cast<int>(c.override);
    }
    // With another material wrap the result follows it, so the first row did not pass through a
    // fixed Mirror.
    EXPECT_EQ(ResolveGrassTextureWrap(GrassWrapOverride::Material, GrassTextureWrap::Repeat), GrassTextureWrap::Repeat);
}

TEST(GrassTextureGridSampleTest, TheTwoNearestCellCentresAndTheBlendBetweenThem) {
    struct Case {
        const char* name;
        float u, v;
        GrassTextureWrap wrap;
        // These cell coordinates are not wrapped and may lie outside 0..3, while the indices below
        // always name a stored cell: with Repeat, cell (-1, 0) has index 3.
        std::array<std::int32_t, 2> nearest, second;
        std::int32_t nearestIndex, secondIndex;
        float weight;
    };
    // Centres lie at (i + 0.5) / 4, that is 0.125, 0.375, 0.625 and 0.875, and the index is row ×
    // 4 + column, so (2, 3) is 14. The weight is d1 / (d1 + d2) for the distances to the nearest
    // and second cell: 0 at a centre, 0.5 midway. At centre (2, 3) the cells 10, 13 and 15 are
    // equally near, and the lowest index wins.
    const std::vector<Case> cases{
        {"at a centre", 0.125f, 0.125f, GrassTextureWrap::Clamp, {0, 0}, {1, 0}, 0, 1, 0.0f},
        {"at another centre", 0.625f, 0.875f, GrassTextureWrap::Clamp, {2, 3}, {2, 2}, 14, 10, 0.0f},
        // Equal distances rank by cell index.
        {"midway along u", 0.25f, 0.125f, GrassTextureWrap::Clamp, {0, 0}, {1, 0}, 0, 1, 0.5f},
        {"midway along v", 0.375f, 0.5f, GrassTextureWrap::Clamp, {1, 1}, {1, 2}, 5, 9, 0.5f},
        // At u = 0 the point lies half a cell before centre 0. Clamped, the candidates start at cell 0: the
        // second is the one below (√1.25 away), weight 0.5 / (0.5 + √1.25). Repeat reaches cell 3 beside it.
        {"the edge, clamped", 0.0f, 0.125f, GrassTextureWrap::Clamp, {0, 0}, {0, 1}, 0, 4, 0.309017f},
        {"the edge, mirrored", 0.0f, 0.125f, GrassTextureWrap::Mirror, {0, 0}, {0, 1}, 0, 4, 0.309017f},
        {"the edge, repeated", 0.0f, 0.125f, GrassTextureWrap::Repeat, {0, 0}, {-1, 0}, 0, 3, 0.5f},
        {"a repeated tile further on", 1.125f, 0.125f, GrassTextureWrap::Repeat, {0, 0}, {1, 0}, 0, 1, 0.0f},
        {"a mirrored tile", 1.875f, 0.125f, GrassTextureWrap::Mirror, {0, 0}, {1, 0}, 0, 1, 0.0f},
    };
    for (const Case& c : cases) {
        const GrassTextureGridSample sample = ResolveGrassTextureGridSample(c.u, c.v, c.wrap, c.wrap);
        EXPECT_TRUE(sample.valid) << c.name;
        EXPECT_EQ(sample.nearest, c.nearest) << c.name;
        EXPECT_EQ(sample.second, c.second) << c.name;
        EXPECT_EQ(sample.nearestIndex, c.nearestIndex) << c.name;
        EXPECT_EQ(sample.secondIndex, c.secondIndex) << c.name;
        // A tolerance is needed because the weight comes from square roots; 0.309017 is itself
        // rounded.
        EXPECT_NEAR(sample.weight, c.weight, 1e-6f) << c.name;
    }
    // One non-finite coordinate on either axis is enough to make the sample invalid. Its weight
    // and nearest index are still zero.
    for (const auto& [u, v] : {std::pair{kNaN, 0.5f}, std::pair{0.5f, kInfinity}}) {
        const GrassTextureGridSample invalid =
            ResolveGrassTextureGridSample(u, v, GrassTextureWrap::Repeat, GrassTextureWrap::Repeat);
        EXPECT_FALSE(invalid.valid);
        EXPECT_EQ(invalid.weight, 0.0f);
        EXPECT_EQ(invalid.nearestIndex, 0);
    }
}

std::shared_ptr<GrassTextureColorGrid> Grid() {
    auto grid = std::make_shared<GrassTextureColorGrid>();
    for (std::size_t i = 0; i < grid->cells.size(); ++i) {
        // Red is ten times the cell index, so a packed colour shows which cell was read: red 140
        // means cell 14.
        grid->cells[i] = {static_cast<float>(i * 10), 0.0f, 255.0f};
    }
    // Cell 1 is replaced so that its halfway blend with cell 0 has a red of exactly 127.5, which
    // tests the rounding.
    grid->cells[1] = {255.0f, 100.0f, 1.0f};
    return grid;
}

TEST(GrassTextureGridSampleTest, PackedColoursBlendTheTwoCellsAndRoundHalvesAway) {
    // The packed value has alpha in the top byte, then blue, green and red: in 0xFF803280, 0x80 is
    // blue 128, 0x32 green 50 and the last 0x80 red 128.
    const GrassTextureColorSource source(Grid());
    const auto clamp = GrassTextureWrap::Clamp;
    // Cell 0 exactly: (0, 0, 255).
    EXPECT_EQ(source.SamplePacked(0.125f, 0.125f, clamp, clamp), 0xFFFF0000u);
    // Halfway from (0, 0, 255) to (255, 100, 1): 127.5, 50 and 128 round to 128, 50, 128.
    EXPECT_EQ(source.SamplePacked(0.25f, 0.125f, clamp, clamp), 0xFF803280u);
    // Cell 14 at weight 0: red 140.
    EXPECT_EQ(source.SamplePacked(0.625f, 0.875f, clamp, clamp), 0xFFFF008Cu);
    // A failed sample is 0, alpha included, which keeps it apart from black at 0xFF000000.
    EXPECT_EQ(source.SamplePacked(kNaN, 0.5f, clamp, clamp), 0u);
    GrassTextureGridSample broken = ResolveGrassTextureGridSample(0.2f, 0.2f, clamp, clamp);
    // The 16 cells have indices 0 to 15, so 16 is the first one outside. The rest of the sample is
    // valid, which leaves the index check alone to reject it.
    broken.secondIndex = 16;
    EXPECT_EQ(source.SamplePacked(broken), 0u) << "a sample of no cell reads nothing";
    // A source without a grid must return 0 through both overloads, even for a sample that is
    // valid in itself.
    const GrassTextureColorSource empty;
    EXPECT_TRUE(empty.Empty());
    EXPECT_EQ(empty.SamplePacked(0.125f, 0.125f, clamp, clamp), 0u);
    EXPECT_EQ(empty.SamplePacked(ResolveGrassTextureGridSample(0.125f, 0.125f, clamp, clamp)), 0u);
}

TEST(GrassTextureGridSampleTest, GridPointsUnwrapIntoTheTileOfTheCoordinate) {
    struct Case {
        std::int32_t cell;
        float uv;
        GrassTextureWrap wrap;
        float expected;
    };
    // The cell centre, 0.375 for cell 1, is added to the floor of the coordinate: 2.3 gives 2.375
    // and -0.5 gives -1 + 0.375 = -0.625. In odd mirrored tiles the centre is reflected first, so
    // 3.3 gives 3 + (1 - 0.375) = 3.625. Tile -2 is even, so cell 3 there gives -2 + 0.875 =
    // -1.125. Clamp has no tiles and returns the plain centre.
    const std::vector<Case> cases{
        {1, 5.0f, GrassTextureWrap::Clamp, 0.375f},    {1, 2.3f, GrassTextureWrap::Repeat, 2.375f},
        {1, -0.5f, GrassTextureWrap::Repeat, -0.625f}, {1, 3.3f, GrassTextureWrap::Mirror, 3.625f},
        {1, 2.3f, GrassTextureWrap::Mirror, 2.375f},   {1, -0.5f, GrassTextureWrap::Mirror, -0.375f},
        {3, -1.5f, GrassTextureWrap::Mirror, -1.125f},
    };
    for (const Case& c : cases) {
        const std::array<float, 2> point = UnwrapGrassTextureGridPoint(c.cell, 0, c.uv, 0.5f, c.wrap, c.wrap);
        EXPECT_FLOAT_EQ(point[0], c.expected) << c.cell << " " << c.uv << " " << static_cast<int>(c.wrap);
        // The v coordinate 0.5 lies in tile 0 under each wrap, so row 0 stays at its centre,
        // 0.125.
        EXPECT_FLOAT_EQ(point[1], 0.125f);
    }
}

TEST(GrassTextureGridSampleTest, TheContentVersionHashesTheCellsFloatPatterns) {
    EXPECT_EQ(GrassTextureColorSource().ContentVersion(), 0u);
    const std::shared_ptr<GrassTextureColorGrid> grid = Grid();
    // FNV-1a-64 over the cells' little-endian float bytes, written out here.
    std::uint64_t expected = 0xcbf29ce484222325ull;
    for (const auto& cell : grid->cells) {
        for (const float channel : cell) {
            const std::uint32_t bits = std::bit_cast<std::uint32_t>(channel);
            for (int byte = 0; byte < 4; ++byte) {
                // Shifting takes the low byte first on any host, so the expected hash does not
                // depend on the machine's byte order.
                expected = (expected ^ ((bits >> (8 * byte)) & 0xff)) * 0x100000001b3ull;
            }
        }
    }
    EXPECT_EQ(GrassTextureColorSource(grid).ContentVersion(), expected);
    auto other = std::make_shared<GrassTextureColorGrid>(*grid);
    // One channel of the last cell is altered, so a hash that stopped early would miss it.
    other->cells[15][1] = 0.5f;
    EXPECT_NE(GrassTextureColorSource(other).ContentVersion(), expected);
    // A default grid still has a version other than 0, because 0 stands for a source with no grid.
    EXPECT_NE(GrassTextureColorSource(std::make_shared<GrassTextureColorGrid>()).ContentVersion(), 0u);
}

}  // namespace
}  // namespace Frelk::Wexor
