// World placements: blades through the surface's transform, the culling clusters and their tree, the
// versions, and independence from the number of threads. The transform oracle is Eigen.
#include <Eigen/Dense>

#include <array>
#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/GrassWorkerThreads.h"
#include "frelk/wexor/grass/culling/GrassStableVisibility.h"
#include "frelk/wexor/grass/placement/GrassPlacementSet.h"
#include "frelk/wexor/grass/placement/GrassSurfaceExtractor.h"
#include "frelk/wexor/grass/placement/GrassWorldPlacement.h"
#include "support/GrassPlacementFixtures.h"
#include "support/GrassWorldPlacementFixtures.h"

namespace Frelk::Wexor {
namespace {

using namespace GrassWorldPlacementFixtures;

// Builds placements from hand-made or random anchors and clusters and compares them with values
// worked out independently: Eigen for blade positions and normals, arithmetic by hand for cluster
// bounds and small trees, and the shared tree checker for large random input. A request only
// borrows its anchors, clusters, mask and rule, so each test keeps those in locals that outlive
// the build. Matrices in requests are row-major with the translation in elements 3, 7 and 11,
// which this conversion preserves for Eigen's row and column access. The last two tests cover what
// enters the version and that the thread count leaves the output bytes unchanged.
Eigen::Matrix4f RowMajor(const std::array<float, 16>& m) {
    Eigen::Matrix4f out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out(r, c) = m[4 * r + c];
        }
    }
    return out;
}

TEST(GrassWorldPlacementTest, BladesFollowTheTransformAndTheNormalOffset) {
    const std::vector<GrassAnchor> anchors{Anchor(10, 0, -4, 3), Anchor(-2, 5, 8, 4), Anchor(0.5f, -1, 2, 5)};
    struct Case {
        const char* name;
        std::array<float, 16> m;
    };
    const float c = std::cos(0.7f);
    const float s = std::sin(0.7f);
    // The second case scales x and y by 2 and z by 3, and the third has a last row that makes w
    // depend on z, so a build that skips the divide by w fails there.
    const Case cases[] = {
        {"identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"rotated, scaled, moved", {2 * c, -2 * s, 0, 100, 2 * s, 2 * c, 0, -30, 0, 0, 3, 7, 0, 0, 0, 1}},
        {"projective", {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0.25f, 2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        GrassWorldPlacementRequest request;
        request.anchors = anchors;
        request.objectToWorld = k.m;
        request.normalOffset = 1.5f;
        request.heightScale = 2.0f;
        const GrassWorldPlacement placement = BuildGrassWorldPlacement(request);
        ASSERT_EQ(placement.instances.size(), anchors.size());
        ASSERT_EQ(placement.cullingAnchors.size(), anchors.size());
        const Eigen::Matrix4f m = RowMajor(k.m);
        for (std::size_t i = 0; i < anchors.size(); ++i) {
            const auto& a = anchors[i];
            const Eigen::Vector4f h = m * Eigen::Vector4f(a.position[0], a.position[1], a.position[2], 1.0f);
            // Only the upper 3x3 turns the normal, and it is normalized afterwards, so the offset
            // keeps its length in world units. In the rotated case (0, 1, 0) becomes (-2s, 2c, 0)
            // and then (-s, c, 0), and the blade moves by 1.5, not by 3.
            const Eigen::Vector3f n = (m.topLeftCorner<3, 3>() * Eigen::Vector3f(0, 1, 0)).normalized();
            // The offset is added after the divide by w. For the projective case and the anchor
            // (-2, 5, 8), w is 0.25 * 8 + 2 = 4, so the position before the offset is (3, 5, 8) /
            // 4 = (0.75, 1.25, 2).
            const Eigen::Vector3f expected = h.head<3>() / h.w() + n * 1.5f;
            const GrassWorldAnchor& blade = placement.instances[i];
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_NEAR(blade.position[axis], expected[axis], 1e-3f);
                // Exact on purpose: the culling copy has to hold the same floats as the drawn
                // blade, not a second computation that may round differently.
                EXPECT_EQ(placement.cullingAnchors[i].position[axis], blade.position[axis]);
            }
            EXPECT_EQ(blade.height, a.height * 2.0f);
            // The height scale applies to the height alone; the width is merely halved.
            EXPECT_EQ(blade.halfWidth, a.width * 0.5f);
            EXPECT_EQ(blade.seed, a.seed);
            EXPECT_EQ(placement.cullingAnchors[i].visibility, GrassStableVisibilityValue(a.seed));
            EXPECT_EQ(blade.normal, GrassPackOctahedralNormal({n[0], n[1], n[2]}));
        }
    }
}

TEST(GrassWorldPlacementTest, ClustersScaleRadiiAndClipRangesToTheBlades) {
    const std::vector<GrassAnchor> anchors{Anchor(0, 0, 0, 11), Anchor(1, 0, 0, 12), Anchor(2, 0, 0, 13)};
    // The initializers give first anchor, anchor count, centre, radius and height, in that order.
    // The four ranges cover a full fit, an overrun, a start at the end and a start beyond it.
    std::vector<GrassAnchorCluster> clusters(4);
    clusters[0] = {0, 2, {1, 2, 3}, 4.0f, 0.5f};
    clusters[1] = {2, 5, {0, 0, 0}, 1.0f, 0.25f};  // runs past the blades
    clusters[2] = {3, 1, {0, 0, 0}, 1.0f, 0.25f};  // starts at the end
    clusters[3] = {9, 0, {0, 0, 0}, 0.0f, 0.0f};   // starts beyond
    GrassWorldPlacementRequest request;
    request.anchors = anchors;
    request.anchorClusters = clusters;
    request.objectToWorld = {2, 0, 0, 10, 0, 3, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
    request.heightScale = 2.0f;
    request.normalOffset = -0.5f;
    const GrassWorldPlacement placement = BuildGrassWorldPlacement(request);
    ASSERT_EQ(placement.clusters.size(), 4u);
    const GrassWorldCluster& first = placement.clusters[0];
    EXPECT_EQ(first.instanceCount, 2u);
    // The centre goes through the transform without the normal offset: 2 * 1 + 10 = 12, 3 * 2 = 6
    // and 0.5 * 3 = 1.5.
    EXPECT_EQ(first.centre, (std::array<float, 3>{12, 6, 1.5f}));
    EXPECT_FLOAT_EQ(first.height, 1.0f);
    // The offset is -0.5 but widens the sphere by its magnitude, since blades leave the centre by
    // that distance whichever way they move. The sum is 12 + 1 + 0.5 = 13.5, where 1 is the scaled
    // blade height.
    EXPECT_FLOAT_EQ(first.radius, 3 * 4.0f + 1.0f + 0.5f) << "largest column length 3";
    // The cluster holds blades 0 and 1, and the check expects the smaller value to be blade 0's.
    // It depends on the seeds 11 and 12, so recheck it when changing them.
    EXPECT_EQ(first.minVisibility, placement.cullingAnchors[0].visibility);
    EXPECT_EQ(placement.clusters[1].instanceCount, 1u);
    EXPECT_EQ(placement.clusters[1].minVisibility, placement.cullingAnchors[2].visibility);
    for (std::size_t c : {2u, 3u}) {
        EXPECT_EQ(placement.clusters[c].instanceCount, 0u);
        // With no blades the minimum stays at 1, the value that cannot lower the minimum of a tree
        // node above it.
        EXPECT_EQ(placement.clusters[c].minVisibility, 1.0f);
    }
}

TEST(GrassWorldPlacementTest, ClustersWithoutAnchorsStillGetATree) {
    std::vector<GrassAnchorCluster> clusters(3);
    for (std::uint32_t c = 0; c < 3; ++c) {
        // Each cluster claims four anchors, but the request has none, so the counts must be
        // clipped to 0 while the bounds still go into the tree.
        clusters[c] = {c * 4, 4, {static_cast<float>(c) * 10, 0, 0}, 2.0f, 1.0f};
    }
    GrassWorldPlacementRequest request;
    request.anchorClusters = clusters;
    const GrassWorldPlacement placement = BuildGrassWorldPlacement(request);
    ASSERT_EQ(placement.clusters.size(), 3u);
    for (const GrassWorldCluster& cluster : placement.clusters) {
        EXPECT_EQ(cluster.instanceCount, 0u);
        EXPECT_EQ(cluster.minVisibility, 1.0f);
    }
    // Three clusters fit into one leaf, which makes the root the only node.
    ASSERT_EQ(placement.visibilityNodes.size(), 1u);
    EXPECT_EQ(placement.visibilityNodes[0].count, 3u);
    EXPECT_EQ(placement.visibilityNodes[0].minVisibility, 1.0f);
    EXPECT_TRUE(placement.instances.empty());
    EXPECT_TRUE(placement.cullingAnchors.empty());
    EXPECT_TRUE(placement.shadowGridPoints.empty());
    EXPECT_TRUE(placement.midrange.clusters.empty());
    EXPECT_NE(placement.version, 0u);
}

TEST(GrassWorldPlacementTest, WithoutShadowOrMidrangeThoseStayEmpty) {
    const GrassPlacementSet set = BuildGrassPlacementSet(
        {Anchor(0, 0, 0, 1), Anchor(30, 0, 0, 2), Anchor(30, 0, 31, 3), Anchor(60, 0, 2, 4)}, 25.0f);
    // RequestFor leaves the shadow flag and the mid-range cell extent untouched, so this pins down
    // that their defaults switch both parts off.
    const GrassWorldPlacement placement = BuildGrassWorldPlacement(RequestFor(set));
    EXPECT_EQ(placement.instances.size(), 4u);
    EXPECT_EQ(placement.clusters.size(), set.clusters.size());
    EXPECT_TRUE(placement.shadowGridPoints.empty());
    EXPECT_TRUE(placement.shadowGridReferences.empty());
    EXPECT_TRUE(placement.shadowSurfaces.empty());
    const GrassMidrangeClusters& m = placement.midrange;
    EXPECT_TRUE(m.instanceOrder.empty() && m.clusters.empty() && m.instanceCluster.empty() && m.clusterOrder.empty() &&
                m.nodes.empty());
    // The counters are unsigned and small, so one comparison of the sum shows that each is zero.
    EXPECT_EQ(m.oversizedClusters + m.largestCluster + m.interiorOverflows, 0u);
}

TEST(GrassWorldPlacementTest, SixteenClustersMakeOneLeafAndSeventeenASplit) {
    for (std::uint32_t count : {16u, 17u}) {
        SCOPED_TRACE(count);
        std::vector<GrassAnchorCluster> clusters(count);
        for (std::uint32_t c = 0; c < count; ++c) {
            // Reversed along x so the split has to reorder; all on one axis so x is the split axis.
            clusters[c] = {0, 0, {static_cast<float>(count - c) * 10.0f, 0, 0}, 1.0f, 0.0f};
        }
        GrassWorldPlacementRequest request;
        request.anchorClusters = clusters;
        const GrassWorldPlacement placement = BuildGrassWorldPlacement(request);
        const auto& nodes = placement.visibilityNodes;
        if (count == 16) {
            ASSERT_EQ(nodes.size(), 1u);
            EXPECT_EQ(nodes[0].count, 16u);
            // The end index is one past the last node of the subtree, so a lone leaf at index 0
            // ends at 1.
            EXPECT_EQ(nodes[0].end, 1u);
            continue;
        }
        ASSERT_EQ(nodes.size(), 3u);
        // A count of 0 marks an inner node. Nodes lie in pre-order: the root at 0 spans all three,
        // its lower child follows at 1, and the upper child starts where the lower one ends, at 2.
        EXPECT_EQ(nodes[0].count, 0u);
        EXPECT_EQ(nodes[0].end, 3u);
        // The split takes count / 2 for the lower half, so 17 clusters divide into 8 and 9, and
        // the upper leaf starts at slot 8.
        EXPECT_EQ(nodes[1].count, 8u);
        EXPECT_EQ(nodes[1].end, 2u);
        EXPECT_EQ(nodes[2].count, 9u);
        EXPECT_EQ(nodes[2].first, 8u);
        for (std::uint32_t slot = 0; slot < 8; ++slot) {
            // Cluster c sits at x = (17 - c) * 10, so the eight smallest values, 10 to 80, belong
            // to clusters 16 down to 9.
            EXPECT_GE(placement.clusterOrder[slot], 9u) << "the lower half holds the smallest x";
        }
    }
}

TEST(GrassWorldPlacementTest, TreeSplitTiesGoToTheSmallerClusterIndex) {
    // 18 clusters at one spot: the lower half must be clusters 0..8, whatever the partial sort does.
    std::vector<GrassAnchorCluster> clusters(18, GrassAnchorCluster{0, 0, {5, 5, 5}, 1.0f, 0.0f});
    GrassWorldPlacementRequest request;
    request.anchorClusters = clusters;
    const GrassWorldPlacement placement = BuildGrassWorldPlacement(request);
    ASSERT_EQ(placement.visibilityNodes.size(), 3u);
    // Half of 18 is 9 slots. They are sorted first because only membership of the half is fixed
    // here, not the order inside the leaf.
    std::vector<std::uint32_t> lower(placement.clusterOrder.begin(), placement.clusterOrder.begin() + 9);
    std::sort(lower.begin(), lower.end());
    for (std::uint32_t k = 0; k < 9; ++k) {
        EXPECT_EQ(lower[k], k);
    }
}

TEST(GrassWorldPlacementTest, TreesOfRandomPlacementsHoldTheirInvariants) {
    // A fixed seed repeats the same generator sequence in each run, and the traced round number
    // then identifies a failing placement.
    std::mt19937 random(2110);
    std::uniform_real_distribution<float> coordinate(-800.0f, 800.0f);
    std::uniform_real_distribution<float> height(0.1f, 40.0f);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        std::vector<GrassAnchor> anchors(std::uniform_int_distribution<int>(1, 3000)(random));
        for (std::size_t i = 0; i < anchors.size(); ++i) {
            // Flat, tall or spread in all three axes, so every split axis occurs.
            const float y = round % 3 == 0 ? 0.0f : coordinate(random) * (round % 3 == 1 ? 4.0f : 1.0f);
            anchors[i] = Anchor(coordinate(random), y, coordinate(random) * (round % 2 ? 0.1f : 1.0f),
                                static_cast<std::uint32_t>(random()));
            // Heights vary from blade to blade so that the tallest-blade bound of a leaf has
            // something to tell apart.
            anchors[i].height = height(random);
        }
        const GrassPlacementSet set = BuildGrassPlacementSet(anchors, 10.0f + 20.0f * round);
        GrassWorldPlacementRequest request = RequestFor(set);
        // A turn about y with a horizontal scale of about 0.94 (the root of 0.25 + 0.64) and a
        // vertical scale of 1.5. The unequal scales matter, because a radius scaled by the smaller
        // one could lose blades in the tall rounds.
        request.objectToWorld = {0.5f, 0, 0.8f, 40, 0, 1.5f, 0, -3, -0.8f, 0, 0.5f, 9, 0, 0, 0, 1};
        request.normalOffset = 0.75f;
        request.heightScale = 1.25f;
        request.midrangeCellExtent = 15.0f + 10.0f * round;
        request.midrangeAdaptive = round % 2 == 0;
        const GrassWorldPlacement placement = BuildGrassWorldPlacement(request);
        // The callback hands the checker centre, radius and visibility, so one checker serves both
        // the world clusters and the mid-range ones. A fatal assertion inside it only leaves the
        // helper; the checks below still run.
        ExpectValidTree(placement.visibilityNodes, placement.clusterOrder, placement.clusters.size(),
                        [&](std::uint32_t c) {
                            const GrassWorldCluster& cluster = placement.clusters[c];
                            return std::tuple{cluster.centre, cluster.radius, cluster.minVisibility};
                        });
        for (const GrassClusterVisibilityNode& node : placement.visibilityNodes) {
            float tallest = 0.0f;
            for (std::size_t k = 0; k < node.count; ++k) {
                tallest = std::max(tallest, placement.clusters[placement.clusterOrder[node.first + k]].height);
            }
            // Inner nodes have a count of 0 and list no clusters of their own, so only leaves are
            // compared. Equality is exact because a maximum picks an existing float.
            if (node.count > 0) {
                EXPECT_EQ(node.maxHeight, tallest);
            }
        }
        for (std::size_t c = 0; c < placement.clusters.size(); ++c) {
            const GrassWorldCluster& cluster = placement.clusters[c];
            for (std::uint32_t k = 0; k < cluster.instanceCount; ++k) {
                const GrassWorldAnchor& blade = placement.instances[cluster.firstInstance + k];
                // The sphere was computed in floats separately from the blade positions, so a
                // blade on its edge gets a relative allowance of 0.0001 for rounding.
                EXPECT_LE(Distance(blade.position, cluster.centre), cluster.radius * 1.0001f) << "cluster " << c;
            }
        }
        const GrassMidrangeClusters& m = placement.midrange;
        // For mid-range clusters the node minimum is taken over firstVisibility, which stands
        // where minVisibility does for world clusters.
        ExpectValidTree(m.nodes, m.clusterOrder, m.clusters.size(), [&](std::uint32_t c) {
            return std::tuple{m.clusters[c].centre, m.clusters[c].radius, m.clusters[c].firstVisibility};
        });
        for (std::size_t c = 0; c < m.clusterOrder.size(); ++c) {
            // With an identity order, a leaf's range can index the mid-range clusters directly.
            EXPECT_EQ(m.clusterOrder[c], c) << "mid-range clusters end in leaf order";
        }
    }
}

TEST(GrassWorldPlacementTest, VersionsFollowWhatThePlacementDependsOn) {
    const std::vector<GrassAnchor> anchors{Anchor(0, 0, 0, 1), Anchor(3, 0, 0, 2)};
    GrassScalarMask mask = GrassPlacementFixtures::FullMask();
    const GrassPlacementRule rule = GrassPlacementFixtures::LinearRule();
    GrassWorldPlacementRequest base;
    base.anchors = anchors;
    base.version = 5;
    const std::uint64_t v0 = GrassWorldPlacementTransformVersion(base);
    EXPECT_NE(v0, 0u);
    EXPECT_EQ(BuildGrassWorldPlacement(base).version, BuildGrassWorldPlacement(base).version);

    // Each edit works on a fresh copy of base, so edits do not add up and a difference from v0
    // comes from that one field.
    const auto changed = [&](auto edit) {
        GrassWorldPlacementRequest r = base;
        edit(r);
        return GrassWorldPlacementTransformVersion(r) != v0;
    };
    EXPECT_TRUE(changed([](auto& r) { r.shadow = true; }));
    EXPECT_TRUE(changed([](auto& r) { r.objectToWorld[3] = 1.0f; }));
    EXPECT_TRUE(changed([](auto& r) { r.normalOffset = 0.25f; }));
    EXPECT_TRUE(changed([](auto& r) { r.midrangeCellExtent = 22.0f; }));
    EXPECT_TRUE(changed([](auto& r) { r.midrangeAdaptive = true; }));
    // The anchors take part too: dropping the second of the two must give another version.
    EXPECT_TRUE(changed([&](auto& r) { r.anchors = std::span(anchors).first(1); }));
    EXPECT_FALSE(changed([](auto& r) { r.version = 6; })) << "the caller's version enters only the placement's";
    EXPECT_FALSE(changed([](auto& r) { r.frame = 99; }));
    EXPECT_FALSE(changed([](auto& r) { r.midrangeAdaptiveCapacity = 300; })) << "capacity counts only when adaptive";

    // The mask and rule count only when adaptive and both are present.
    GrassWorldPlacementRequest adaptive = base;
    adaptive.midrangeAdaptive = true;
    adaptive.interiorMask = &mask;
    const std::uint64_t maskOnly = GrassWorldPlacementTransformVersion(adaptive);
    // The request points at the mask, so this edit is visible through it without touching the
    // request. FullMask fills with 255, so 7 is a real change, yet without a rule it must not
    // count.
    mask.values[0] = 7;
    EXPECT_EQ(GrassWorldPlacementTransformVersion(adaptive), maskOnly);
    adaptive.rule = &rule;
    const std::uint64_t both = GrassWorldPlacementTransformVersion(adaptive);
    EXPECT_NE(both, maskOnly);
    mask.values[0] = 8;
    // The mask pointer is the same as before, so only its contents can have changed the version;
    // hashing the address would fail here.
    EXPECT_NE(GrassWorldPlacementTransformVersion(adaptive), both);

    GrassWorldPlacementRequest other = base;
    other.version = 6;
    // The caller's version, ignored by the transform version above, does have to reach the version
    // of the finished placement.
    EXPECT_NE(BuildGrassWorldPlacement(other).version, BuildGrassWorldPlacement(base).version);
}

TEST(GrassWorldPlacementTest, ThreadCountChangesNothing) {
    using namespace GrassPlacementFixtures;
    // 8 m x 8 m at 1200 per m^2 through extraction and placement sets: well above the split threshold.
    const Mesh grid = FlatGrid(16, 800.0f);
    const GrassSourceSurface surface = grid.Surface();
    const std::vector<GrassAnchor> anchors =
        GrassSurfaceExtractor::Extract(surface, LinearRule(), Dense(1200.0f), FullMask(), 100000);
    const GrassPlacementSet set = BuildGrassPlacementSet(anchors, 25.0f);
    // The grid covers 64 m^2, so 1200 per m^2 comes to roughly 76800 anchors. Without this floor,
    // a smaller set could pass without the work being divided at all.
    ASSERT_GE(set.anchors.size(), 65536u);
    std::array<std::uint8_t, 16 * 16 * 4> pixels{};
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // The cast wraps at 256, so neighbouring bytes differ: index 6 gives 233 and index 7 gives
        // 270 - 256 = 14. A colour taken from the wrong texel is then likely to show in the bytes.
        pixels[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    const GrassScalarMask mask = FullMask(64);
    const GrassPlacementRule rule = LinearRule();
    GrassWorldPlacementRequest request = RequestFor(set);
    request.colorSource = GrassTextureColorSource(
        std::make_shared<const GrassTextureColorGrid>(BuildGrassTextureColorGrid(16, 16, pixels)));
    request.vertices = grid.vertices;
    request.shadow = true;
    // Moves the 0 to 800 grid so that it is centred on the origin in x and z, which gives
    // coordinates of both signs.
    request.objectToWorld = {1, 0, 0, -400, 0, 1, 0, 12, 0, 0, 1, -400, 0, 0, 0, 1};
    request.normalOffset = 0.5f;
    request.midrangeCellExtent = 22.0f;
    request.midrangeAdaptive = true;
    request.interiorMask = &mask;
    request.rule = &rule;

    const auto build = [&](unsigned threads) {
        // Has to be a named local declared before the build: it is destroyed only after the return
        // value exists, so the whole build runs inside its scope.
        const ScopedGrassHardwareThreadCount scoped(threads);
        return BuildGrassWorldPlacement(request);
    };
    const GrassWorldPlacement one = build(1);
    const GrassWorldPlacement many = build(16);
    EXPECT_EQ(one.version, many.version);
    // Bytes are compared instead of values, so a different order, a different rounding or a zero
    // of the other sign counts as a difference.
    EXPECT_TRUE(SameBytes(one.instances, many.instances));
    EXPECT_TRUE(SameBytes(one.cullingAnchors, many.cullingAnchors));
    EXPECT_TRUE(SameBytes(one.clusters, many.clusters));
    EXPECT_TRUE(SameBytes(one.clusterOrder, many.clusterOrder));
    EXPECT_TRUE(SameBytes(one.visibilityNodes, many.visibilityNodes));
    EXPECT_TRUE(SameBytes(one.shadowGridPoints, many.shadowGridPoints));
    EXPECT_TRUE(SameBytes(one.shadowGridReferences, many.shadowGridReferences));
    EXPECT_TRUE(SameBytes(one.shadowSurfaces, many.shadowSurfaces));
    EXPECT_TRUE(SameBytes(one.midrange.instanceOrder, many.midrange.instanceOrder));
    EXPECT_TRUE(SameBytes(one.midrange.clusters, many.midrange.clusters));
    EXPECT_TRUE(SameBytes(one.midrange.instanceCluster, many.midrange.instanceCluster));
    EXPECT_TRUE(SameBytes(one.midrange.nodes, many.midrange.nodes));
    // Two empty vectors also compare equal, so these checks make sure the shadow and mid-range
    // comparisons had data.
    EXPECT_FALSE(one.shadowGridPoints.empty());
    EXPECT_FALSE(one.midrange.clusters.empty());
    EXPECT_GT(one.midrange.largestCluster, 50u) << "the full mask keeps interior runs together";
}

}  // namespace
}  // namespace Frelk::Wexor
