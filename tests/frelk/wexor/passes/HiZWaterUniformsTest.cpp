// The water block of the Hi-Z reflections (clock, nearest boxes, inverse view, map records), the test of
// whether water may be on screen, and the map copy the pass uploads.
#include "frelk/wexor/passes/HiZWaterUniforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "frelk/backends/vulkan/PicaWaterRippleField.h"

namespace {

using Frelk::RendererDuomar::PicaSceneWaterBodies;
using Frelk::RendererDuomar::PicaWaterMap;
using Frelk::Wexor::BuildHiZWaterUniforms;
using Frelk::Wexor::HiZWaterPossiblyInView;
using Frelk::Wexor::HiZWaterUniforms;
using View = std::array<float, 16>;

// A view that only moves the world so the camera sits at `eye` (column-major, no rotation).
View LookingDownMinusZFrom(float x, float y, float z) {
    // Column-major storage puts the translation in elements 12 to 14. It is the negated eye, so
    // the eye itself lands on the view origin: for an eye at height 100, y becomes 100 - 100 = 0.
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -x, -y, -z, 1};
}

// A 90-degree frustum: x and y of the view at depth 1 span -1..1.
View Projection() {
    // Element 11 makes clip w equal to -z, so a point at depth 10 touches the right plane at x =
    // 10. Depth divided by w is 1 - 0.2 / depth, which stays below 1, so this matrix sets no far
    // limit; HiZWaterPossiblyInView gets the far distance as its own argument.
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, 0, 0, -0.2f, 0};
}

// The count doubles as the next free index, so the boxes fill the records from the front in list
// order. The list must fit their fixed storage.
PicaSceneWaterBodies Bodies(std::initializer_list<Frelk::RendererDuomar::PicaSceneWaterBody> list) {
    PicaSceneWaterBodies bodies;
    for (const auto& body : list) {
        bodies.bodies[bodies.count++] = body;
    }
    return bodies;
}

TEST(HiZWaterUniforms, TheClockWrapsHourlyAndNeverRunsBackward) {
    struct Case {
        float time, stored;
    };
    // 4000 is past the hour and keeps 4000 - 3600 = 400, while a negative time and NaN are both
    // stored as 0.
    const Case cases[] = {{4000.0f, 400.0f}, {-5.0f, 0.0f}, {12.5f, 12.5f}, {std::nanf(""), 0.0f}};
    for (const Case& c : cases) {
        // Without a view, boxes, rings or a map the block still has to carry the clock and its
        // constants.
        const HiZWaterUniforms block = BuildHiZWaterUniforms(nullptr, nullptr, c.time, true, nullptr, nullptr);
        EXPECT_NEAR(block.parameters[1], c.stored, 1e-3f) << c.time;
        EXPECT_EQ(block.parameters[2], 0.02f);
        EXPECT_EQ(block.parameters[3], 1.0f);
        EXPECT_EQ(block.medium, (HiZWaterUniforms::Row{0.0022f, 3.0f, 4.0f, 0.6f}));
    }
}

TEST(HiZWaterUniforms, KeepsTheEightNearestBoxesBelowTheCameraNearestFirst) {
    const View view = LookingDownMinusZFrom(0, 100, 0);
    PicaSceneWaterBodies bodies;
    // Ten boxes below the camera at horizontal distances 10, 20, ... 100, listed out of order.
    const int order[] = {7, 2, 9, 0, 5, 3, 8, 1, 6, 4};
    for (const int k : order) {
        const float x = 10.0f * static_cast<float>(k + 1);
        // A box is min x, min z, max x, max z, then its height. For k = 7 the box starts at x =
        // 80, so the eight kept ones start at 10 to 80 and those at 90 and 100 drop out.
        bodies.bodies[bodies.count++] = {x, -5, x + 5, 5, 0.0f, 0};
    }
    // The nearest of all, but above the camera: never listed.
    bodies.bodies[bodies.count++] = {-1, -1, 1, 1, 150.0f, 0};
    const HiZWaterUniforms block = BuildHiZWaterUniforms(&view, &bodies, 1.0f, false, nullptr, nullptr);
    // The first parameter holds the number of listed boxes as a float.
    ASSERT_EQ(block.parameters[0], 8.0f);
    for (int k = 0; k < 8; ++k) {
        const float x = 10.0f * static_cast<float>(k + 1);
        EXPECT_EQ(block.footprints[k], (HiZWaterUniforms::Row{x, -5, x + 5, 5})) << "box " << k;
        // Heights are packed four to a row: box 5 is found in row 1, column 1.
        EXPECT_EQ(block.heights[k / 4][k % 4], 0.0f);
    }
    EXPECT_EQ(block.viewToWorld[1][3], 100.0f);
}

TEST(HiZWaterUniforms, TheInverseViewHoldsTheCameraRotationAndPosition) {
    // A quarter turn about y (world x to view -z) placed at (5, 10, -3): view = [R | -R c].
    const float c[3] = {5, 10, -3};
    const float r[3][3] = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    View view{};
    for (int row = 0; row < 3; ++row) {
        float t = 0.0f;
        for (int column = 0; column < 3; ++column) {
            // The rotation is written by rows in r but stored by columns in the view, hence 4 *
            // column + row.
            view[4 * column + row] = r[row][column];
            // Accumulates -R c. For row 0 that is -((-1) * (-3)) = -3, and for row 1 it is -10.
            t -= r[row][column] * c[column];
        }
        view[12 + row] = t;
    }
    view[15] = 1.0f;
    const auto bodies = Bodies({{0, 0, 1, 1, 0.0f, 0}});
    const HiZWaterUniforms block = BuildHiZWaterUniforms(&view, &bodies, 0.0f, false, nullptr, nullptr);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // The inverse of a rotation is its transpose, which is why the indices of r are
            // swapped here.
            EXPECT_NEAR(block.viewToWorld[row][column], r[column][row], 1e-6f) << row << ", " << column;
        }
        EXPECT_NEAR(block.viewToWorld[row][3], c[row], 1e-5f) << row;
    }
}

TEST(HiZWaterUniforms, ASingularViewLeavesTheBoxesOutButSetsTheRest) {
    // The 3 x 3 part stays zero, so its determinant is 0 and no camera position can be recovered
    // to sort the boxes by.
    View view{};
    view[15] = 1.0f;
    const auto bodies = Bodies({{0, 0, 1, 1, -10.0f, 0}});
    const HiZWaterUniforms block = BuildHiZWaterUniforms(&view, &bodies, 7.0f, true, nullptr, nullptr);
    EXPECT_EQ(block.viewToWorld, (std::array<HiZWaterUniforms::Row, 3>{}));
    EXPECT_EQ(block.footprints, (std::array<HiZWaterUniforms::Row, 8>{}));
    EXPECT_EQ(block.parameters, (HiZWaterUniforms::Row{0.0f, 7.0f, 0.02f, 1.0f}));
    EXPECT_EQ(block.medium[3], 0.6f);
}

TEST(HiZWaterUniforms, TheMapKeepsSixteenLevelsItsRangeAndItsGrownExtent) {
    PicaWaterMap map;
    map.originX = -100;
    map.originZ = -200;
    map.cellSize = 2;
    map.size = 512;
    // Twenty levels are four more than the four rows of four in mapLevels can hold; the last four
    // must be dropped and the count stored as 16, not 20.
    for (int k = 0; k < 20; ++k) {
        map.levels.push_back(static_cast<float>(k));
    }
    map.lowestHeight = -3;
    map.highestHeight = 19;
    map.extentMinX = -50;
    map.extentMinZ = -60;
    map.extentMaxX = 70;
    map.extentMaxZ = 80;
    Frelk::RendererDuomar::PicaWaterRings rings{};
    rings[3] = {1, 2, 3, 4};
    const HiZWaterUniforms block = BuildHiZWaterUniforms(nullptr, nullptr, 0.0f, false, &rings, &map);
    EXPECT_EQ(block.mapInfo, (HiZWaterUniforms::Row{-100, -200, 2, 512}));
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(block.mapLevels[k / 4][k % 4], static_cast<float>(k));
    }
    EXPECT_EQ(block.mapCounts, (HiZWaterUniforms::Row{16, -3, 19, 0}));
    // The extent grows by 2 on each side, which equals the cell size set above: -50 becomes -52
    // and 70 becomes 72.
    EXPECT_EQ(block.mapExtent, (HiZWaterUniforms::Row{-52, -62, 72, 82}));
    EXPECT_EQ(block.rings[3], (HiZWaterUniforms::Row{1, 2, 3, 4}));
    // A map of side 0 is no map.
    map.size = 0;
    // The other map fields are still set, so the side alone decides that the row stays zero.
    EXPECT_EQ(BuildHiZWaterUniforms(nullptr, nullptr, 0.0f, false, nullptr, &map).mapInfo, HiZWaterUniforms::Row{});
}

TEST(HiZWaterPossiblyInView, OnlyWaterWhollyOutOfTheFrustumIsRuledOut) {
    const View view = LookingDownMinusZFrom(0, 0, 0);
    // The map lies 900 to 1000 in front of the camera and within 10 of its axis, well inside the
    // side planes, so the far distance is what decides.
    PicaWaterMap farMap;
    farMap.size = 512;
    farMap.cellSize = 1;
    farMap.levels = {0.0f};
    farMap.extentMinX = -10;
    farMap.extentMaxX = 10;
    farMap.extentMinZ = -1000;
    farMap.extentMaxZ = -900;
    struct Case {
        const char* name;
        PicaSceneWaterBodies bodies;
        const PicaWaterMap* map;
        bool visible;
    };
    // At depths 5 to 10 the view is at most 10 wide to either side. A box ending at x = -50 is
    // therefore outside, while one reaching x = 0.5 overlaps the frustum although most of it lies
    // to the left.
    const Case cases[] = {
        {"behind the camera", Bodies({{-5, 5, 5, 10, 0, 0}}), nullptr, false},
        {"left of the left plane", Bodies({{-100, -10, -50, -5, 0, 0}}), nullptr, false},
        {"one corner inside", Bodies({{-100, -10, 0.5f, -5, 0, 0}}), nullptr, true},
        {"the map beyond the far distance", Bodies({}), &farMap, false},
        {"nothing at all", Bodies({}), nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HiZWaterPossiblyInView(&view, Projection(), 500.0f, &c.bodies, c.map), c.visible) << c.name;
    }
    // The same map within the far distance may be seen; without a view anything may.
    EXPECT_TRUE(HiZWaterPossiblyInView(&view, Projection(), 2000.0f, nullptr, &farMap));
    // The answer is true even with neither boxes nor a map: with no view nothing can be ruled out.
    EXPECT_TRUE(HiZWaterPossiblyInView(nullptr, Projection(), 1.0f, nullptr, nullptr));
}

TEST(HiZWaterMapCopy, MarksCellsWithoutWaterAndRefusesOtherSides) {
    PicaWaterMap map;
    map.size = 512;
    map.texels.assign(512 * 512, {1.5f, 0.25f, 0.1f, -0.1f});
    // NaN in the first channel marks a cell without water. The copy replaces that channel by a
    // constant, which also lets it be compared, as NaN equals nothing.
    map.texels[7][0] = std::numeric_limits<float>::quiet_NaN();
    // The filler of nines differs from the map's texels, so a texel left unwritten shows.
    std::vector<std::array<float, 4>> copy(512 * 512, {9, 9, 9, 9});
    ASSERT_TRUE(Frelk::Wexor::CopyHiZWaterMap(map, copy));
    EXPECT_EQ(copy[7], (std::array<float, 4>{Frelk::Wexor::kHiZWaterMapNoWater, 0.25f, 0.1f, -0.1f}));
    EXPECT_EQ(copy[8], (std::array<float, 4>{1.5f, 0.25f, 0.1f, -0.1f}));
    // The texels and the destination keep their 512 x 512 size; the side alone makes the copy
    // refuse, and it must do so before writing.
    map.size = 256;
    std::vector<std::array<float, 4>> untouched(512 * 512, {9, 9, 9, 9});
    EXPECT_FALSE(Frelk::Wexor::CopyHiZWaterMap(map, untouched));
    EXPECT_EQ(untouched[0], (std::array<float, 4>{9, 9, 9, 9}));
}

}  // namespace
