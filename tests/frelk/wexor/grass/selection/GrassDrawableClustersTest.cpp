// Mid-range clusters: block sizes at the reference distance, the budget skipping a block that does not
// fit, nearer clusters placing each visible member, and culling against the distance and the frustum.
#include "frelk/wexor/grass/selection/GrassDrawableClusters.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/wexor/grass/support/GrassSelectionFixtures.h"

namespace Frelk::Wexor {
namespace {

using namespace GrassSelectionFixtures;

// Clusters of the given member counts along +z at the given distances from the origin, one leaf node,
// members with stable value 0 so every decision is visible.
GrassWorldPlacement Midrange(const std::vector<std::pair<std::uint32_t, float>>& clusters) {
    // The three lists below are filled in step and refer to each other by index, so the order of
    // the pushes matters.
    GrassWorldPlacement placement;
    GrassMidrangeClusters& midrange = placement.midrange;
    GrassMidrangeClusters::Node node;
    // The radius is far larger than the distances these tests use, so the node's bounds hold all
    // of its clusters.
    node.radius = 1.0e6f;
    node.minVisibility = 0.0f;
    for (const auto& [count, distance] : clusters) {
        GrassMidrangeCluster cluster;
        // Members are stored back to back, so a cluster starts where the list ends now. Counts of
        // 10, 10 and 4 give first values of 0, 10 and 20.
        cluster.first = static_cast<std::uint32_t>(midrange.instanceOrder.size());
        cluster.count = count;
        cluster.centre = {0.0f, 0.0f, distance};
        cluster.firstPosition = cluster.centre;
        cluster.radius = 0.5f;
        cluster.maxExtent = 0.0f;
        for (std::uint32_t k = 0; k < count; ++k) {
            // The index is read before the anchor is pushed, so member k of the whole placement is
            // anchor k and the tests can predict indices by counting.
            midrange.instanceOrder.push_back(static_cast<std::uint32_t>(placement.cullingAnchors.size()));
            placement.cullingAnchors.push_back({{0.0f, 0.0f, distance}, 0.0f});
        }
        midrange.clusterOrder.push_back(static_cast<std::uint32_t>(midrange.clusters.size()));
        midrange.clusters.push_back(cluster);
    }
    // The node is completed after the loop because its count depends on the finished cluster list.
    node.count = static_cast<std::uint32_t>(midrange.clusters.size());
    node.end = 1;
    midrange.nodes.push_back(node);
    return placement;
}

// A cluster at 800 sits exactly at the reference distance and well past the end of the segment
// range at 200, while the draw distance of 1000 still includes it.
GrassLodPolicy MidrangePolicy() {
    InteractiveGrassSettings settings;
    settings.Budget.DrawDistance = 1000.0f;
    settings.Performance.LodReferenceDistance = 800.0f;
    settings.Performance.SegmentLodStartDistance = 100.0f;
    settings.Performance.SegmentLodEndDistance = 200.0f;
    settings.Performance.FarDensity = 1.0f;
    settings.Performance.MidrangeClustersEnabled = true;
    settings.Appearance.BladeSegments = 2;
    return BuildGrassLodPolicy(settings);
}

// The counters start at 0 and are handed to the selection by reference, so a test reads what a
// single call added.
struct Result {
    std::uint32_t placed = 0;
    GrassSelectionBins bins;
    GrassMidrangeRanges ranges;
    std::uint64_t evaluated = 0;
    std::uint64_t visited = 0;
};

// The view matrix is fixed at the origin looking along +z. The camera argument moves only the
// point handed over next to it, so a test can change the distance without turning or moving the
// frustum. The 1000 is the index of the placement's first anchor, which the bins add to each
// member.
Result Select(const GrassWorldPlacement& placement, float fraction, std::uint32_t budget,
              const GrassPoint& camera = {0, 0, 0}) {
    Result result;
    const Camera view = PerspectiveCamera({0, 0, 0}, {0, 0, 10});
    result.placed =
        SelectGrassDrawableClusters(placement, view.matrix, camera, MidrangePolicy(), fraction, 1.0f, false, budget,
                                    result.evaluated, {result.bins, result.ranges, 1000}, &result.visited);
    return result;
}

// Summing over all bins exposes members that landed in a bin the test does not look at.
std::uint32_t BinSizes(const GrassSelectionBins& bins) {
    std::uint32_t total = 0;
    for (const auto& bin : bins) {
        total += static_cast<std::uint32_t>(bin.size());
    }
    return total;
}

TEST(GrassDrawableClustersTest, BlockSizeAtTheReferenceDistance) {
    struct Case {
        float fraction;
        std::uint32_t placed;
    };
    // keep = 1 - fraction, or 0.98 below 0.02: ceil((1 - keep) x 10).
    for (const Case& c : std::vector<Case>{{0.25f, 3}, {0.0f, 1}, {0.01f, 1}, {0.5f, 5}, {1.0f, 10}, {3.0f, 10}}) {
        // Fraction 0.25 gives 2.5, rounded up to 3. Fraction 0 uses keep 0.98 and gives 0.2, so
        // one member is still placed. Fraction 3 would ask for 30, but the block stops at the 10
        // members there are.
        const Result result = Select(Midrange({{10, 800.0f}}), c.fraction, 100);
        EXPECT_EQ(result.placed, c.placed) << c.fraction;
        // The expected bin comes from the policy's own decision for the same distance and stable
        // value 0, so the test does not hard-code a bin number.
        const GrassLodDecision decision = ResolveGrassLodWithStableVisibility(MidrangePolicy(), 800.0f, 0.0f);
        ASSERT_LT(decision.segments, 3);
        const std::uint32_t bin = GrassSelectionBin(decision);
        std::vector<std::uint32_t> expected;
        for (std::uint32_t k = 0; k < c.placed; ++k) {
            expected.push_back(1000 + k);  // the first members, after the first static anchor
        }
        EXPECT_EQ(result.bins[bin], expected) << c.fraction;
        ASSERT_EQ(result.ranges[bin].size(), 1u);
        // A range counts positions inside its bin, so it starts at 0 although the members
        // themselves start at 1000.
        EXPECT_EQ(result.ranges[bin][0], (GrassMidrangeDrawRange{0, c.placed}));
        // The counter rises by one for the cluster, not by ten for its members, since the block is
        // decided as a whole.
        EXPECT_EQ(result.evaluated, 1u);
        EXPECT_EQ(result.visited, 1u);
    }
}

TEST(GrassDrawableClustersTest, BlockLargerThanTheBudgetLeftIsSkipped) {
    // Blocks of 3, 3 and 1 members (10, 10 and 4 members with fraction 0.25) against a budget of 4.
    const Result result = Select(Midrange({{10, 800.0f}, {10, 800.0f}, {4, 800.0f}}), 0.25f, 4);
    // The first block takes 3 and leaves 1. The second needs 3 and is passed over whole, not cut
    // down, and the third needs 1 and still fits.
    EXPECT_EQ(result.placed, 4u);
    EXPECT_EQ(BinSizes(result.bins), 4u);
    const std::uint32_t bin = GrassSelectionBin(ResolveGrassLodWithStableVisibility(MidrangePolicy(), 800.0f, 0.0f));
    // The skipped cluster keeps its indices 1010 to 1019, so the third cluster starts at 1020.
    EXPECT_EQ(result.bins[bin], (std::vector<std::uint32_t>{1000, 1001, 1002, 1020}));
    EXPECT_EQ(result.ranges[bin].size(), 2u);
    // A block that does not fit still counts as evaluated.
    EXPECT_EQ(result.evaluated, 3u);

    EXPECT_EQ(Select(Midrange({{10, 800.0f}}), 0.25f, 0).placed, 0u);
    EXPECT_EQ(BinSizes(Select(Midrange({{10, 800.0f}}), 0.25f, 0).bins), 0u);
}

TEST(GrassDrawableClustersTest, NearerClustersPlaceEveryVisibleMember) {
    // With blades of 4 segments a cluster inside the segment range is decided blade by blade.
    const Result result = [&] {
        // Select always uses MidrangePolicy, so this case makes the call itself with a changed
        // policy.
        Result r;
        GrassLodPolicy policy = MidrangePolicy();
        policy.bladeSegments = 4;
        policy.farBladeSegments = 1;
        const Camera view = PerspectiveCamera({0, 0, 0}, {0, 0, 10});
        // As a block, six members at fraction 0.25 would give ceil(1.5) = 2. Placing 5 therefore
        // shows that the members were taken one at a time until the budget ran out.
        r.placed = SelectGrassDrawableClusters(Midrange({{6, 50.0f}}), view.matrix, {0, 0, 0}, policy, 0.25f, 1.0f,
                                               true, 5, r.evaluated, {r.bins, r.ranges, 0}, &r.visited);
        return r;
    }();
    EXPECT_EQ(result.placed, 5u) << "the budget stops inside the cluster";
    EXPECT_EQ(BinSizes(result.bins), 5u);
    // Ranges describe blocks, so members placed one by one must leave none behind.
    for (const auto& ranges : result.ranges) {
        EXPECT_TRUE(ranges.empty());
    }
}

TEST(GrassDrawableClustersTest, DistantAndOffScreenClustersAreCulled) {
    struct Case {
        std::string name;
        GrassPoint camera;
        std::uint32_t placed;
    };
    // From z = -400 the cluster at z = 800 is 1200 away, past the draw distance of 1000. The view
    // matrix is the same in both cases, so distance alone makes the difference.
    const std::vector<Case> cases{
        {"in range", {0, 0, 0}, 3},
        {"beyond the draw distance", {0, 0, -400}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Select(Midrange({{10, 800.0f}}), 0.25f, 100, c.camera).placed, c.placed) << c.name;
    }
    Result behind;
    // The camera point stays at the origin, 800 from the cluster and within range, so only the
    // reversed view direction can reject it.
    const Camera view = PerspectiveCamera({0, 0, 0}, {0, 0, -10});
    behind.placed =
        SelectGrassDrawableClusters(Midrange({{10, 800.0f}}), view.matrix, {0, 0, 0}, MidrangePolicy(), 0.25f, 1.0f,
                                    true, 100, behind.evaluated, {behind.bins, behind.ranges, 0}, nullptr);
    EXPECT_EQ(behind.placed, 0u) << "behind the camera";
}

}  // namespace
}  // namespace Frelk::Wexor
