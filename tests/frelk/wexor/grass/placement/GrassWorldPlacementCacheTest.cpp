// The in-memory front end of world placement builds: hits restamp, a changed caller version replaces,
// a full cache evicts the placement stamped longest ago.
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/placement/GrassWorldPlacementCache.h"
#include "support/GrassWorldPlacementFixtures.h"

namespace Frelk::Wexor {
namespace {

using namespace GrassWorldPlacementFixtures;

// Sends requests through the cache and reads each outcome twice: from the identity of the returned
// pointer and from the Stats counters. The tests hold on to earlier results, so a rebuilt
// placement cannot reuse a held address and inequality does mean a new object. The order of
// Resolve calls matters, because the frame each one stamps decides which entry a full cache drops
// next.
class GrassWorldPlacementCacheTest : public ::testing::Test {
protected:
    GrassWorldPlacementRequest Request(std::uint64_t world, std::uint64_t version, std::uint64_t frame) const {
        GrassWorldPlacementRequest request;
        request.world = world;
        request.version = version;
        request.frame = frame;
        request.anchors = anchors_;
        return request;
    }

    // Requests only view these anchors, so the fixture owns them and they outlive each Resolve
    // call.
    std::vector<GrassAnchor> anchors_{Anchor(0, 0, 0, 1), Anchor(1, 0, 1, 2)};
};

TEST_F(GrassWorldPlacementCacheTest, HitStampsTheFrameAndAnotherVersionReplaces) {
    GrassWorldPlacementCache cache(4);
    const auto first = cache.Resolve(Request(1, 10, 100));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->frame, 100u);
    const auto again = cache.Resolve(Request(1, 10, 130));
    EXPECT_EQ(again, first);
    EXPECT_EQ(first->frame, 130u);
    // World and transform match the held entry and only the version differs, so its slot is
    // reused: entries stays 1 and nothing counts as evicted.
    const auto replaced = cache.Resolve(Request(1, 11, 140));
    EXPECT_NE(replaced, first);
    EXPECT_EQ(first->frame, 130u) << "a placement handed out stays as it was";
    const GrassWorldPlacementCacheStats stats = cache.Stats();
    EXPECT_EQ(stats.hits, 1u);
    EXPECT_EQ(stats.builds, 2u);
    EXPECT_EQ(stats.replacements, 1u);
    EXPECT_EQ(stats.evictions, 0u);
    EXPECT_EQ(stats.entries, 1u);

    // Another transform is another key.
    GrassWorldPlacementRequest moved = Request(1, 11, 150);
    moved.objectToWorld[3] = 5.0f;
    EXPECT_NE(cache.Resolve(moved), replaced);
    EXPECT_EQ(cache.Stats().entries, 2u);
    cache.Clear();
    const GrassWorldPlacementCacheStats cleared = cache.Stats();
    EXPECT_EQ(cleared.hits + cleared.builds + cleared.replacements + cleared.evictions + cleared.entries, 0u);
}

TEST_F(GrassWorldPlacementCacheTest, AFullCacheEvictsTheSmallestFrame) {
    GrassWorldPlacementCache cache(3);
    const auto a = cache.Resolve(Request(1, 1, 50));
    const auto b = cache.Resolve(Request(2, 1, 20));
    const auto c = cache.Resolve(Request(3, 1, 30));
    cache.Resolve(Request(2, 1, 60));  // b is now the most recent
    // Stamps at this point are 50 for a, 60 for b and 30 for c.
    cache.Resolve(Request(4, 1, 70));  // evicts c (frame 30)
    EXPECT_EQ(cache.Stats().evictions, 1u);
    EXPECT_EQ(cache.Stats().entries, 3u);
    EXPECT_EQ(cache.Resolve(Request(1, 1, 80)), a);
    EXPECT_EQ(cache.Resolve(Request(2, 1, 80)), b);
    EXPECT_NE(cache.Resolve(Request(3, 1, 80)), c) << "c was rebuilt";
    // Rebuilding c needed room again, and world 4 at frame 70 was older than a and b at 80.
    EXPECT_EQ(cache.Stats().evictions, 2u);
}

TEST_F(GrassWorldPlacementCacheTest, CapacityZeroHoldsOneAndEmptyRequestsBuildNothing) {
    GrassWorldPlacementCache cache(0);
    cache.Resolve(Request(1, 1, 1));
    cache.Resolve(Request(2, 1, 2));
    EXPECT_EQ(cache.Stats().entries, 1u);
    EXPECT_EQ(cache.Stats().evictions, 1u);
    EXPECT_EQ(cache.Resolve(Request(0, 1, 3)), nullptr);
    EXPECT_EQ(cache.Resolve(Request(1, 0, 3)), nullptr);
    GrassWorldPlacementRequest empty = Request(1, 1, 3);
    empty.anchors = {};
    EXPECT_EQ(cache.Resolve(empty), nullptr);
    // Only the first two calls built; the three null results left the counter alone.
    EXPECT_EQ(cache.Stats().builds, 2u);
}

}  // namespace
}  // namespace Frelk::Wexor
