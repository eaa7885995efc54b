// The frame's water height map: one tiny pool on the smallest cell size, the higher of two overlapping
// surfaces, landing foam below steep triangles by height and distance, the grouping of surface heights
// into levels and the 16 largest groups kept, and an empty map without triangles.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/PicaWaterMap.h"

namespace {

using Frelk::BuildPicaWaterMap;
using Frelk::RendererDuomar::PicaWaterMap;
using Frelk::RendererDuomar::PicaWaterTriangles;
using Triangle = PicaWaterTriangles::Triangle;

// A flat square x0..x1, z0..z1 at height y as two surface triangles.
void AddPool(PicaWaterTriangles& out, float x0, float z0, float x1, float z1, float y) {
    // The halves share the diagonal from (x0, z0) to (x1, z1), so a cell centre on it, such as (4,
    // 4) in an 8 by 8 pool, touches both triangles. Both give the same height there, and the cell
    // still counts once.
    out.surfaceTriangles.push_back(Triangle{{{x0, y, z0}, {x1, y, z0}, {x1, y, z1}}});
    out.surfaceTriangles.push_back(Triangle{{{x0, y, z0}, {x1, y, z1}, {x0, y, z1}}});
}

PicaWaterMap Build(const std::vector<const PicaWaterTriangles*>& draws) {
    return BuildPicaWaterMap(draws);
}

// Rows run along z and columns along x. With an origin of -18 and cells of 4, x = 4 gives 22 / 4 =
// 5.5, hence column 5, whose centre is x = 4 again. The point must lie inside a non-empty map,
// because nothing is clamped and an empty map has a cell size of 0. The reference points into the
// map, which must outlive it.
const std::array<float, 4>& At(const PicaWaterMap& map, float x, float z) {
    const auto i = static_cast<std::size_t>(std::floor((x - map.originX) / map.cellSize));
    const auto j = static_cast<std::size_t>(std::floor((z - map.originZ) / map.cellSize));
    return map.texels[j * map.size + i];
}

// A NaN height marks a cell without water, so the count depends on the first component alone.
std::size_t WaterCells(const PicaWaterMap& map) {
    std::size_t count = 0;
    for (const std::array<float, 4>& texel : map.texels) {
        count += std::isnan(texel[0]) ? 0 : 1;
    }
    return count;
}

TEST(PicaWaterMapTest, ATinyPoolUsesTheSmallestCellAndOccupiesAFewCells) {
    PicaWaterTriangles pool;
    AddPool(pool, 0, 0, 8, 8, 10);
    const PicaWaterMap map = Build({&pool, nullptr});
    EXPECT_EQ(map.size, 512u);
    EXPECT_EQ(map.cellSize, 4.0f);
    EXPECT_EQ(map.cellSize * static_cast<float>(map.size), 2048.0f);
    // The pool starts at 0 and the grid 18 units before it, which puts cell centres on multiples
    // of 4. The probes in these tests rely on that.
    EXPECT_EQ(map.originX, -18.0f);
    EXPECT_EQ(map.originZ, -18.0f);
    ASSERT_EQ(map.texels.size(), 512u * 512u);
    EXPECT_EQ(WaterCells(map), 9u) << "the centres at 0, 4 and 8 on each axis";
    EXPECT_EQ(At(map, 4, 4), (std::array<float, 4>{10, 0, 0, 0}));
    // x = 13 falls in the cell centred on 12, past the pool's edge at 8.
    EXPECT_TRUE(std::isnan(At(map, 13, 4)[0]));
    EXPECT_EQ(map.levels, std::vector<float>{10});
    EXPECT_EQ(map.lowestHeight, 10.0f);
    EXPECT_EQ(map.highestHeight, 10.0f);
    // The extent runs to the outer edges of the water cells: the centres 0 and 8, each moved out
    // by half a cell of 2.
    EXPECT_EQ(map.extentMinX, -2.0f);
    EXPECT_EQ(map.extentMinZ, -2.0f);
    EXPECT_EQ(map.extentMaxX, 10.0f);
    EXPECT_EQ(map.extentMaxZ, 10.0f);

    // A large scene widens the cell instead of the grid.
    PicaWaterTriangles lake;
    // 512 cells of 4 span 2048 units, too few for 4060. Cells of 8 span 4096, which leaves 18
    // units on either side.
    AddPool(lake, 0, 0, 4060, 100, 0);
    EXPECT_EQ(Build({&lake}).cellSize, 8.0f);
}

TEST(PicaWaterMapTest, OverlappingSurfacesKeepTheHigherAndSlopesWidenTheRange) {
    PicaWaterTriangles upper;
    AddPool(upper, 0, 0, 40, 40, 12);
    PicaWaterTriangles lower;
    AddPool(lower, 20, 0, 80, 40, 10);
    const PicaWaterMap map = Build({&upper, &lower});
    EXPECT_EQ(At(map, 30, 20)[0], 12.0f) << "the lower surface drawn later does not replace the higher";
    EXPECT_EQ(At(map, 60, 20)[0], 10.0f);
    const PicaWaterMap swapped = Build({&lower, &upper});
    // This has to stop the test on a mismatch, since the memcmp below reads as many bytes from
    // both arrays.
    ASSERT_EQ(swapped.texels.size(), map.texels.size());
    // Bytes are compared because dry cells hold NaN, which is unequal to itself, so comparing the
    // floats would fail even for identical maps.
    EXPECT_EQ(std::memcmp(swapped.texels.data(), map.texels.data(), map.texels.size() * sizeof(map.texels[0])), 0)
        << "the order of the draws does not matter";

    // A ramp rising 1 per unit of x: slope (1, 0), and the range widened by half a cell times the slope.
    PicaWaterTriangles ramp;
    ramp.surfaceTriangles.push_back(Triangle{{{0, 0, 0}, {40, 40, 0}, {40, 40, 40}}});
    ramp.surfaceTriangles.push_back(Triangle{{{0, 0, 0}, {40, 40, 40}, {0, 0, 40}}});
    const PicaWaterMap sloped = Build({&ramp});
    const std::array<float, 4>& cell = At(sloped, 20, 20);
    EXPECT_NEAR(cell[0], 20.0f, 1e-4f);
    // The third and fourth components are the change in height per unit of x and of z.
    EXPECT_NEAR(cell[2], 1.0f, 1e-6f);
    EXPECT_NEAR(cell[3], 0.0f, 1e-6f);
    EXPECT_NEAR(sloped.lowestHeight, 0.0f - 2.0f, 1e-4f) << "the centre at x 0 lowered by half a cell";
    EXPECT_NEAR(sloped.highestHeight, 40.0f + 2.0f, 1e-4f);
}

TEST(PicaWaterMapTest, LandingFoamLiesBelowFallsWithinReachAndFadesOver18Units) {
    PicaWaterTriangles scene;
    AddPool(scene, 0, 0, 200, 200, 0);  // at height 0 the interpolated heights are exact
    // A wall in the plane x = 100 over z 100..110: its box is a line along z.
    const auto wall = [](float low, float high) {
        // The lowest corner is at low and the other two at high, so the two parameters are the
        // vertical range that decides about foam.
        return Triangle{{{100, low, 100}, {100, high, 100}, {100, high, 110}}};
    };
    struct Case {
        const char* label;
        float low;
        float high;
        bool foam;
    };
    // Foam needs the lower end between 3 below and 60 above the water, and also a top that rises
    // far enough above it: 4 is too little, 5 is enough.
    const Case cases[] = {
        {"61 above the water", 61, 90, false},  {"60 above the water", 60, 90, true},
        {"3 below the water", -3, 30, true},    {"more than 3 below", -3.1f, 30, false},
        {"its top only 4 above", -2, 4, false}, {"its top 5 above", -2, 5, true},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, otherwise a wall from an earlier case would still
        // cast its foam.
        PicaWaterTriangles falls = scene;
        falls.steepTriangles.push_back(wall(c.low, c.high));
        const PicaWaterMap map = Build({&falls});
        // (100, 104) lies within the wall's box, at distance 0, so the fade plays no part and the
        // result is either full foam or none.
        EXPECT_EQ(At(map, 100, 104)[1], c.foam ? 1.0f : 0.0f) << c.label;
    }
    PicaWaterTriangles falls = scene;
    falls.steepTriangles.push_back(wall(20, 40));
    const PicaWaterMap map = Build({&falls});
    EXPECT_EQ(At(map, 100, 100)[1], 1.0f) << "inside the box";
    // Foam is 1 - distance / 18, measured horizontally to the box: 12 units away leaves about
    // 0.33.
    EXPECT_NEAR(At(map, 112, 104)[1], 1.0f - 12.0f / 18.0f, 1e-6f);
    EXPECT_EQ(At(map, 120, 104)[1], 0.0f) << "20 units away";
    // Off a corner both axes count: 12 in x and 2 in z make about 12.17 units, leaving about 0.32.
    EXPECT_NEAR(At(map, 88, 112)[1], 1.0f - std::sqrt(144.0f + 4.0f) / 18.0f, 1e-5f) << "beyond a corner";
    EXPECT_EQ(At(map, 100, 104)[0], 0.0f) << "foam leaves the height alone";
}

TEST(PicaWaterMapTest, HeightsGroupIntoLevelsAndOnlyTheSixteenLargestGroupsAreKept) {
    PicaWaterTriangles near;
    AddPool(near, 0, 0, 40, 40, 10.0f);
    AddPool(near, 100, 0, 140, 40, 11.5f);
    EXPECT_EQ(Build({&near}).levels.size(), 1u) << "bins 5 and 5";
    // Bins are 2 units high, so 10 / 2 = 5 and 11.5 / 2 = 5.75 both land in bin 5. The level is
    // the mean of the heights, and the two pools cover equally many cells, hence 10.75.
    EXPECT_NEAR(Build({&near}).levels[0], 10.75f, 1e-4f);

    PicaWaterTriangles apart;
    AddPool(apart, 0, 0, 40, 40, 10.0f);
    AddPool(apart, 100, 0, 140, 40, 13.0f);
    EXPECT_EQ(Build({&apart}).levels, (std::vector<float>{10.0f, 13.0f})) << "bins 5 and 6, means 3 apart";

    // 18 pools 10 apart in height, each one cell wider than the one before: the two smallest are left out.
    PicaWaterTriangles many;
    // Pool k = 0 is the smallest and the highest (8 wide at 170), k = 17 the largest and the
    // lowest (76 wide at 0). No two cover the same number of cells, so the choice of 16 meets no
    // tie, and size order is the reverse of the ascending order expected.
    for (int k = 0; k < 18; ++k) {
        const float size = 8.0f + 4.0f * static_cast<float>(k);
        AddPool(many, 100.0f * static_cast<float>(k), 0, 100.0f * static_cast<float>(k) + size, size,
                10.0f * static_cast<float>(17 - k));
    }
    const PicaWaterMap map = Build({&many});
    std::vector<float> expected;
    for (int k = 0; k <= 15; ++k) {
        expected.push_back(10.0f * static_cast<float>(k));
    }
    EXPECT_EQ(map.levels, expected) << "heights 160 and 170 (the two smallest pools) are out, the rest ascending";
}

TEST(PicaWaterMapTest, NoTrianglesGiveAnEmptyMapAndNonFiniteTrianglesAreLeftOut) {
    const PicaWaterMap none = Build({});
    EXPECT_EQ(none.size, 0u);
    EXPECT_TRUE(none.texels.empty());
    EXPECT_TRUE(none.levels.empty());
    EXPECT_EQ(none.cellSize, 0.0f);
    PicaWaterTriangles empty;
    // A null draw is skipped, and a draw with empty lists counts as no draw at all.
    EXPECT_EQ(Build({&empty, nullptr}).size, 0u);

    const float inf = std::numeric_limits<float>::infinity();
    PicaWaterTriangles bad;
    // One non-finite corner is enough to drop the whole triangle.
    bad.surfaceTriangles.push_back(Triangle{{{0, 0, 0}, {inf, 0, 0}, {0, 0, 1}}});
    bad.steepTriangles.push_back(Triangle{{{std::nanf(""), 0, 0}, {1, 0, 0}, {0, 1, 0}}});
    EXPECT_EQ(Build({&bad}).size, 0u);
    // The bad triangles stay in the same draw. A cell size of 4 and 9 water cells, as for the pool
    // alone, show that the infinite corner did not stretch the extent.
    AddPool(bad, 0, 0, 8, 8, 10);
    const PicaWaterMap map = Build({&bad});
    EXPECT_EQ(map.cellSize, 4.0f);
    EXPECT_EQ(WaterCells(map), 9u);
}

}  // namespace
