// The same surface extracted and clustered with 1, 3 and 16 hardware threads: byte-identical anchors and
// sets. Large enough (above 65536 blades) that extraction, spacing, the chunked sort and the cluster
// fill really split their work.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/GrassWorkerThreads.h"
#include "frelk/wexor/grass/placement/GrassPlacementSet.h"
#include "frelk/wexor/grass/placement/GrassSurfaceExtractor.h"
#include "support/GrassPlacementFixtures.h"

namespace Frelk::Wexor {
namespace {

using namespace GrassPlacementFixtures;

struct Result {
    std::vector<GrassAnchor> anchors;
    GrassPlacementSet set;
};

Result ExtractAndCluster(unsigned hardwareThreads) {
    const ScopedGrassHardwareThreadCount threads(hardwareThreads);
    // 10 m x 10 m at 1300 per m^2: 130,000 candidates over 3,200 triangles.
    static const Mesh grid = FlatGrid(40, 1000.0f);
    GrassGenerationSettings generation = Dense(1300.0f);
    generation.MinimumSpacing = 0.6f;
    generation.ClusterStrength = 0.3f;
    generation.ClusterScale = 120.0f;
    GrassSourceSurface surface = grid.Surface();
    surface.model_matrix = {1, 0, 0, -500, 0, 1, 0, 20, 0, 0, 1, -500, 0, 0, 0, 1};  // negative cells too
    Result result;
    result.anchors = GrassSurfaceExtractor::Extract(surface, LinearRule(), generation, FullMask(), 120000);
    std::vector<GrassAnchor> clustered = result.anchors;
    for (GrassAnchor& a : clustered) {
        a.position[0] -= 500.0f;  // object space here spans 0..1000; move half of it below 0
    }
    result.set = BuildGrassPlacementSet(std::move(clustered), 25.0f);
    return result;
}

bool SameClusters(const std::vector<GrassAnchorCluster>& a, const std::vector<GrassAnchorCluster>& b) {
    static_assert(sizeof(GrassAnchorCluster) == 28);
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}

TEST(GrassPlacementDeterminismTest, ThreadCountChangesNothing) {
    const Result one = ExtractAndCluster(1);
    ASSERT_GE(one.anchors.size(), 65536u) << "too few anchors to split the set's work";
    ASSERT_LE(one.anchors.size(), 120000u);
    ASSERT_EQ(one.set.anchors.size(), one.anchors.size());
    EXPECT_GT(one.set.clusters.size(), 1000u);
    for (unsigned threads : {3u, 16u}) {
        SCOPED_TRACE(threads);
        const Result many = ExtractAndCluster(threads);
        EXPECT_TRUE(SameBytes(many.anchors, one.anchors));
        EXPECT_TRUE(SameBytes(many.set.anchors, one.set.anchors));
        EXPECT_TRUE(SameClusters(many.set.clusters, one.set.clusters));
    }
}

}  // namespace
}  // namespace Frelk::Wexor
