// Placement sets: cells and their order, the cluster records, the invariants over random anchors, and
// the subdivision of view-limited surfaces that feeds them.
#include "frelk/wexor/grass/placement/GrassPlacementSet.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/culling/GrassStableVisibility.h"
#include "frelk/wexor/grass/placement/GrassSurfaceSubdivision.h"
#include "support/GrassPlacementFixtures.h"

namespace Frelk::Wexor {
namespace {

using namespace GrassPlacementFixtures;

// Anchors made without a seed all share seed 1 and so have equal stable values. Tests that look at
// the order inside a cluster, or pair anchors by seed, must pass their own.
GrassAnchor AnchorAt(float x, float y, float z, float height = 10.0f, std::uint32_t seed = 1) {
    GrassAnchor anchor;
    anchor.position = {x, y, z};
    anchor.height = height;
    anchor.seed = seed;
    return anchor;
}

// Returns one coordinate per cluster in cluster order, so a single vector comparison checks the
// number of clusters, their order and their centres.
std::vector<float> ClusterCentres(const GrassPlacementSet& set, int axis) {
    std::vector<float> out;
    for (const GrassAnchorCluster& c : set.clusters) {
        out.push_back(c.center[axis]);
    }
    return out;
}

TEST(GrassPlacementSetTest, EmptyInputGivesAnEmptySet) {
    const GrassPlacementSet set = BuildGrassPlacementSet({}, 25.0f);
    EXPECT_TRUE(set.anchors.empty());
    EXPECT_TRUE(set.clusters.empty());
}

TEST(GrassPlacementSetTest, CellsAndTheirOrder) {
    struct Case {
        const char* name;
        std::vector<GrassAnchor> anchors;
        float cell;
        int axis;
        std::vector<float> centres;  // along axis, in cluster order
    };
    // A centre is the middle of the cluster's box: 0.2 and 0.7 share a cell of size 1 and give
    // 0.45, where a true size of 0.5 would split them. Cells come from floor, not truncation: with
    // size 25, -80 falls in cell -4, -30 in -2, 5 in 0 and 30 in 1, which is the expected order.
    const std::vector<Case> cases{
        {"cell 0.5 acts as 1", {AnchorAt(0.2f, 0, 0), AnchorAt(0.7f, 0, 0)}, 0.5f, 0, {0.45f}},
        {"cell 0 acts as 1", {AnchorAt(0.2f, 0, 0), AnchorAt(0.7f, 0, 0)}, 0.0f, 0, {0.45f}},
        {"cell 2 splits at 2", {AnchorAt(1.9f, 0, 0), AnchorAt(2.1f, 0, 0)}, 2.0f, 0, {1.9f, 2.1f}},
        {"-0.5 falls in cell -1, which comes first",
         {AnchorAt(0.5f, 0, 0), AnchorAt(-0.5f, 0, 0)},
         1.0f,
         0,
         {-0.5f, 0.5f}},
        {"negative cells before positive ones",
         {AnchorAt(30, 0, 0), AnchorAt(-30, 0, 0), AnchorAt(-80, 0, 0), AnchorAt(5, 0, 0)},
         25.0f,
         0,
         {-80, -30, 5, 30}},
        {"equal x and y: ordered by z",
         {AnchorAt(1, 1, 5), AnchorAt(1, 1, 2), AnchorAt(1, 1, -3)},
         1.0f,
         2,
         {-3, 2, 5}},
        {"x decides before y and z", {AnchorAt(3, -9, -9), AnchorAt(1, 9, 9)}, 1.0f, 0, {1, 3}},
        {"y decides before z", {AnchorAt(0, 3, -9), AnchorAt(0, 1, 9)}, 1.0f, 1, {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GrassPlacementSet set = BuildGrassPlacementSet(c.anchors, c.cell);
        EXPECT_EQ(set.anchors.size(), c.anchors.size());
        EXPECT_EQ(ClusterCentres(set, c.axis), c.centres);
    }
}

TEST(GrassPlacementSetTest, ClusterRecords) {
    // A single anchor: its own centre, radius 0, its height or 0.
    for (const float height : {12.5f, -4.0f}) {
        const GrassPlacementSet set = BuildGrassPlacementSet({AnchorAt(7, 8, 9, height)}, 25.0f);
        ASSERT_EQ(set.clusters.size(), 1u);
        const GrassAnchorCluster& c = set.clusters[0];
        EXPECT_EQ(c.first, 0u);
        EXPECT_EQ(c.count, 1u);
        EXPECT_EQ(c.center, (std::array<float, 3>{7, 8, 9}));
        EXPECT_EQ(c.radius, 0.0f);
        // The maximum height never goes below 0: the anchor of height -4 gives 0, the one of
        // height 12.5 keeps its value.
        EXPECT_EQ(c.max_height, std::max(height, 0.0f));
    }
    // All in one cell: one cluster of n around the box centre, ordered by stable value.
    std::vector<GrassAnchor> anchors;
    // x runs over 0 to 9 and z over 0 to 6 at constant y, so the box centre is (4.5, 2, 3).
    // Heights climb from 1 to 50, and the spread seeds give the ordering by stable value something
    // to do.
    for (std::uint32_t i = 0; i < 50; ++i) {
        anchors.push_back(
            AnchorAt(static_cast<float>(i % 10), 2.0f, static_cast<float>(i % 7), 1.0f + i, i * 7919u + 3));
    }
    const GrassPlacementSet set = BuildGrassPlacementSet(anchors, 25.0f);
    ASSERT_EQ(set.clusters.size(), 1u);
    const GrassAnchorCluster& c = set.clusters[0];
    EXPECT_EQ(c.first, 0u);
    EXPECT_EQ(c.count, 50u);
    EXPECT_EQ(c.center, (std::array<float, 3>{4.5f, 2.0f, 3.0f}));
    // The radius reaches to the farthest anchor: i = 0 sits at the box corner (0, 2, 0), about
    // 5.41 from the centre.
    EXPECT_FLOAT_EQ(c.radius, std::hypot(4.5f, 3.0f));
    EXPECT_EQ(c.max_height, 50.0f);
    for (std::size_t i = 1; i < set.anchors.size(); ++i) {
        EXPECT_LE(GrassStableVisibilityValue(set.anchors[i - 1].seed), GrassStableVisibilityValue(set.anchors[i].seed));
    }
}

// The promises of every set: contiguous clusters, one cell each, ascending cells, a permutation of the
// input, bounds that hold every anchor, anchors ascending by stable value inside a cluster.
void ExpectSetInvariants(const std::vector<GrassAnchor>& input, const GrassPlacementSet& set, float cell) {
    // A failed ASSERT leaves only this helper, which must return void for that; the calling test
    // goes on with its next cell size.
    ASSERT_EQ(set.anchors.size(), input.size());
    // Recomputes the cell from the position alone. The cell size passed in must be at least 1,
    // since the builder treats smaller sizes as 1 and the cells would no longer match.
    const auto cellOf = [&](const GrassAnchor& a) {
        return std::array<float, 3>{std::floor(a.position[0] / cell), std::floor(a.position[1] / cell),
                                    std::floor(a.position[2] / cell)};
    };
    // Holds the end of the clusters seen so far. Each cluster must start exactly there, which
    // rules out gaps and overlaps, and the final value must equal the input size, so no anchor
    // lies outside the clusters.
    std::uint32_t next = 0;
    std::array<float, 3> previousCell{};
    for (std::size_t r = 0; r < set.clusters.size(); ++r) {
        const GrassAnchorCluster& c = set.clusters[r];
        ASSERT_EQ(c.first, next);
        ASSERT_GE(c.count, 1u);
        next += c.count;
        const std::array<float, 3> clusterCell = cellOf(set.anchors[c.first]);
        if (r > 0) {
            // Arrays compare by x, then y, then z. The comparison is strict, so the same cell
            // cannot appear in two clusters. The first cluster has no predecessor and is skipped.
            ASSERT_LT(previousCell, clusterCell);
        }
        previousCell = clusterCell;
        for (std::uint32_t i = c.first; i < c.first + c.count; ++i) {
            const GrassAnchor& a = set.anchors[i];
            ASSERT_EQ(cellOf(a), clusterCell);
            const float d =
                std::hypot(a.position[0] - c.center[0], a.position[1] - c.center[1], a.position[2] - c.center[2]);
            // The slack is relative to the radius and only absorbs rounding. A cluster of radius 0
            // gets none, so its anchors must lie exactly at the centre.
            ASSERT_LE(d, c.radius * (1.0f + 1e-6f));
            ASSERT_LE(a.height, c.max_height);
            if (i > c.first) {
                ASSERT_LE(GrassStableVisibilityValue(set.anchors[i - 1].seed), GrassStableVisibilityValue(a.seed));
            }
        }
        // Needed beside the check per anchor: a cluster with only negative heights would pass that
        // one with a negative maximum.
        ASSERT_GE(c.max_height, 0.0f);
    }
    ASSERT_EQ(next, input.size());
    // Sorting both lists by seed undoes the reordering by cells, so that they can be compared
    // element by element. This needs distinct seeds, as equal ones could end up in a different
    // order in each list.
    const auto bySeed = [](const GrassAnchor& a, const GrassAnchor& b) { return a.seed < b.seed; };
    std::vector<GrassAnchor> a = input;
    std::vector<GrassAnchor> b = set.anchors;
    std::sort(a.begin(), a.end(), bySeed);
    std::sort(b.begin(), b.end(), bySeed);
    ASSERT_TRUE(SameBytes(a, b));
}

TEST(GrassPlacementSetTest, RandomAnchorsKeepTheInvariants) {
    std::mt19937 random(208);
    std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
    std::uniform_real_distribution<float> heights(-5.0f, 40.0f);
    // The sizes go from cells that mostly hold a single anchor to cells that hold many. At 140, x
    // and z each span cells -3 to 2 and y spans -1 and 0, so 2000 anchors share at most 72 cells.
    for (const float cell : {1.0f, 25.0f, 140.0f}) {
        std::vector<GrassAnchor> anchors;
        for (std::uint32_t i = 0; i < 2000; ++i) {
            // y is scaled down to -30 to 30, which gives a flat layer that still crosses zero.
            // Seeds start at 1 and are distinct, as the permutation check requires.
            anchors.push_back(
                AnchorAt(coordinate(random), coordinate(random) * 0.1f, coordinate(random), heights(random), i + 1));
        }
        SCOPED_TRACE(cell);
        ExpectSetInvariants(anchors, BuildGrassPlacementSet(anchors, cell), cell);
    }
}

TEST(GrassSurfaceSubdivisionTest, PiecesAreShortAndWeighedInTheirSource) {
    Mesh big;
    big.vertices = {Vertex(0, 0, 0, 0, 0), Vertex(0, 0, 2000, 0, 1), Vertex(1000, 0, 0, 1, 0), Vertex(5, 5, 5)};
    // The second triangle names vertex 9 of only four and must vanish. The third is the first with
    // its winding reversed and must keep its own corner order in the output.
    big.indices = {0, 1, 2, 0, 1, 9 /* past the vertices */, 2, 1, 0};
    GrassSourceSurface surface = big.Surface();
    // Scaled by 2 in the world: pieces are cut by their world length.
    surface.model_matrix = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    const GrassSubdividedSurface out = SubdivideGrassSourceSurface(surface);
    // The output has three vertices of its own for each piece, and one source triple for each
    // three indices.
    ASSERT_EQ(out.indices.size(), out.vertices.size());
    ASSERT_EQ(out.source_triangles.size() * 3, out.indices.size());
    double area = 0.0;
    for (std::size_t t = 0; t < out.source_triangles.size(); ++t) {
        // The triple holds the source triangle's vertex indices in their original order. The
        // weights of a piece's vertices refer to these corners in this order.
        const std::array<std::uint32_t, 3>& source = out.source_triangles[t];
        ASSERT_TRUE(source == (std::array<std::uint32_t, 3>{0, 1, 2}) ||
                    source == (std::array<std::uint32_t, 3>{2, 1, 0}));
        std::array<std::array<float, 3>, 3> p{};
        for (int i = 0; i < 3; ++i) {
            const GrassSourceVertex& v = out.vertices[out.indices[3 * t + i]];
            ASSERT_EQ(out.indices[3 * t + i], 3 * t + i);  // pieces share no vertices
            const auto& w = v.source_weights;
            ASSERT_NEAR(w[0] + w[1] + w[2], 1.0f, 1e-6f);
            for (int axis = 0; axis < 3; ++axis) {
                // The weights must rebuild the position from the source corners in object space,
                // before the model matrix. The tolerance is wide because coordinates go up to
                // 2000.
                const float rebuilt = w[0] * big.vertices[source[0]].position[axis] +
                                      w[1] * big.vertices[source[1]].position[axis] +
                                      w[2] * big.vertices[source[2]].position[axis];
                ASSERT_NEAR(rebuilt, v.position[axis], 1e-2f);
            }
            ASSERT_EQ(v.extra, (std::array<float, 3>{0, 1, 0}));
            p[i] = v.position;
        }
        for (int i = 0; i < 3; ++i) {
            const auto& a = p[i];
            const auto& b = p[(i + 1) % 3];
            // The factor 2 is the model scale: a piece's edge may be up to 200 long in object
            // space, which is 400 in the world. The uncut sides measure up to about 4472 in the
            // world, so cutting is required.
            ASSERT_LE(2.0f * std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]), 400.0f * 1.0001f);
        }
        // All vertices have y = 0, so the area is half the cross product in x and z. The absolute
        // value is needed because pieces of the reversed triangle have the opposite sign and would
        // cancel the others.
        area += 0.5 * std::fabs((p[1][0] - p[0][0]) * (p[2][2] - p[0][2]) - (p[2][0] - p[0][0]) * (p[1][2] - p[0][2]));
    }
    // Two valid triangles of 1000 x 2000 / 2 each. A lost or doubled piece would change the sum.
    EXPECT_NEAR(area, 2.0 * 1000000.0, 1.0);
}

TEST(GrassSurfaceSubdivisionTest, DepthLimitFollowsTheTriangleCount) {
    // 131072 triangles leave a depth of 2: the one long triangle is cut into 4 pieces, not more.
    Mesh mesh;
    mesh.vertices = {Vertex(0, 0, 0), Vertex(0, 0, 20000), Vertex(10000, 0, 0),
                     Vertex(0, 0, 0), Vertex(0, 0, 1),     Vertex(1, 0, 0)};
    mesh.indices = {0, 1, 2};
    // Starts at 1 because the long triangle is already in the list, which brings the total to
    // exactly 131072. The 131071 small ones have sides of about 1 and stay whole.
    for (int t = 1; t < 131072; ++t) {
        mesh.indices.insert(mesh.indices.end(), {3, 4, 5});
    }
    const GrassSubdividedSurface out = SubdivideGrassSourceSurface(mesh.Surface());
    // Four pieces of the long triangle plus 131071 uncut ones make 131075.
    EXPECT_EQ(out.source_triangles.size(), 131072u + 3u);
    // And a non-finite triangle is dropped while the others stay.
    Mesh broken = SquareMetre();
    broken.vertices.push_back(Vertex(std::numeric_limits<float>::infinity(), 0, 0));
    broken.indices.insert(broken.indices.end(), {0, 1, 3});
    EXPECT_EQ(SubdivideGrassSourceSurface(broken.Surface()).source_triangles.size(), 1u);
}

}  // namespace
}  // namespace Frelk::Wexor
