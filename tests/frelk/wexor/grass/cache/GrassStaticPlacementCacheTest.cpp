// Frame resolution over the real builder: the candidate measurement, the bridge of overlay-only rebuilds
// by the shown placement, the wait for any other rebuild and the bound of the shown placements; the
// placement set cache; the diagnostics lines in entries of their own.
#include "frelk/wexor/grass/cache/GrassStaticPlacementCache.h"

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/cache/GrassPlacementCache.h"
#include "tests/frelk/wexor/grass/cache/support/GrassPlacementBuildFixtures.h"
#include "tests/frelk/wexor/grass/cache/support/GrassPlacementFileFixtures.h"
#include "tests/support/Isolated.h"

namespace Frelk::Wexor {
namespace {

using namespace GrassPlacementBuildFixtures;
using GrassPlacementFixtures::Vertex;
using Result = GrassAsyncPlacementResult;

// Fills in just the surface and the density and leaves every other field at its default, so a case
// that needs the model matrix sets it itself. The index list may be malformed on purpose, since it
// is passed through unchecked.
GrassAsyncPlacementRequest Triangle(std::array<GrassSourceVertex, 3> corners, std::vector<std::uint32_t> indices,
                                    float density) {
    GrassAsyncPlacementRequest request;
    request.vertices = std::make_shared<const std::vector<GrassSourceVertex>>(
        std::vector<GrassSourceVertex>(corners.begin(), corners.end()));
    request.indices = std::make_shared<const std::vector<std::uint32_t>>(std::move(indices));
    request.generation.InstancesPerSquareMeter = density;
    return request;
}

TEST(MeasureGrassSurfaceCandidatesTest, CountsTheAreaOfFlatEnoughWholeTriangles) {
    // The cross product of the edges gives (0, 10,000, 0) for the flat corners, so the normal
    // points straight up and the area is 5,000. The steep corners lie in the plane z = 0, so their
    // normal is horizontal, and the degenerate ones lie on one line and have no area.
    const std::array flat{Vertex(0, 0, 0), Vertex(0, 0, 100), Vertex(100, 0, 0)};
    const std::array steep{Vertex(0, 0, 0), Vertex(0, 100, 0), Vertex(100, 0, 0)};
    const std::array degenerate{Vertex(0, 0, 0), Vertex(50, 0, 0), Vertex(100, 0, 0)};
    struct Case {
        const char* surface;
        std::array<GrassSourceVertex, 3> corners;
        std::vector<std::uint32_t> indices;
        double expected;
    };
    // Index 3 equals the vertex count, so that triple is dropped, yet the valid triple after it
    // still counts. The fourth index of the partial case belongs to no whole triangle and adds
    // nothing.
    const Case cases[] = {
        {"flat 100 x 100", flat, {0, 1, 2}, 525.0},  // ceil(5,000 x 1e-4 x 1048.8)
        {"a trailing partial triple", flat, {0, 1, 2, 0}, 525.0},
        {"an index at the count", flat, {0, 1, 3, 0, 1, 2}, 525.0},
        {"steeper than the rule", steep, {0, 1, 2}, 0.0},
        {"degenerate", degenerate, {0, 1, 2}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surface);
        // Exact comparison of doubles works because the measurement is rounded up to a whole
        // number: 0.5 x 1048.8 = 524.4 becomes 525.
        EXPECT_EQ(MeasureGrassSurfaceCandidates(Triangle(c.corners, c.indices, 1048.8f)), c.expected);
    }
    GrassAsyncPlacementRequest noIndices = Triangle(flat, {0, 1, 2}, 1048.8f);
    noIndices.indices.reset();
    EXPECT_EQ(MeasureGrassSurfaceCandidates(noIndices), 0.0);

    // Through the model matrix: scaled by 4, 2, 2, then divided by a projective w of 2, the area doubles:
    // ceil(10,000 x 1e-4 x 1048.8).
    GrassAsyncPlacementRequest transformed = Triangle(flat, {0, 1, 2}, 1048.8f);
    transformed.world_space = 0;
    // The numbers tell the possible mistakes apart. Ignoring the matrix would give 525 again, and
    // leaving out the division by w would give an area of 40,000 and so 4,196.
    transformed.model_matrix = {4, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2};
    EXPECT_EQ(MeasureGrassSurfaceCandidates(transformed), 1049.0);
}

// Sets the version and leaves the set otherwise at its defaults, so the version alone marks the
// overlays as changed.
std::shared_ptr<const GrassOverlaySet> Overlays(std::uint64_t version) {
    auto set = std::make_shared<GrassOverlaySet>();
    set->version = version;
    return set;
}

TEST(GrassStaticPlacementCacheTest, AnOverlayOnlyChangeKeepsTheShownPlacementUntilTheRebuildIsReady) {
    GrassStaticPlacementCache cache;
    GrassAsyncPlacementRequest request = GridRequest(7, 1);
    const std::vector<Result> first = cache.Resolve(std::span(&request, 1));
    ASSERT_EQ(first[0].status, Result::kReady);

    BuildLatch held;
    // The latch goes in after the first Resolve, so the first build runs freely and just the
    // rebuild is held.
    cache.builder.SetSeams(held.Seams());
    request.frame = 2;
    request.overlays = Overlays(5);
    // The rebuild can't finish while the latch is closed, so a ready result here has to come from
    // the placement already shown. It is marked as queued but carries no valid future, and the one
    // pending build is the held one.
    const std::vector<Result> bridged = cache.Resolve(std::span(&request, 1));
    ASSERT_EQ(bridged[0].status, Result::kReady);
    EXPECT_EQ(bridged[0].placement, first[0].placement);
    EXPECT_TRUE(bridged[0].queued);
    EXPECT_FALSE(bridged[0].future.valid());
    EXPECT_EQ(cache.builder.Stats().pending, 1u);
    // Open has to come before WaitForIdle: the worker sits inside Enter until then, and the
    // builder would not become idle.
    held.Open();
    cache.builder.WaitForIdle();
    request.frame = 3;
    const std::vector<Result> rebuilt = cache.Resolve(std::span(&request, 1));
    ASSERT_EQ(rebuilt[0].status, Result::kReady);
    EXPECT_NE(rebuilt[0].placement, first[0].placement);
    // The map of shown placements is keyed by world, here 7, and now holds the rebuilt placement,
    // which is what a later bridge would show.
    EXPECT_EQ(cache.shown.at(7).placement, rebuilt[0].placement);
}

TEST(GrassStaticPlacementCacheTest, ABudgetShareChangeWaitsForTheRebuild) {
    GrassStaticPlacementCache cache;
    GrassAsyncPlacementRequest request = GridRequest(7, 1);
    const std::vector<Result> first = cache.Resolve(std::span(&request, 1));
    ASSERT_EQ(first[0].status, Result::kReady);
    const std::size_t blades = first[0].placement->instances.size();
    // With at least two blades, half of them is at least one and less than the full count, so the
    // smaller budget must change the result. For example, 9 blades give a budget of 4.
    ASSERT_GT(blades, 1u);
    cache.instance_budget = static_cast<std::uint32_t>(blades / 2);
    request.frame = 2;
    // World, geometry and overlays are the same as in the first request, so just the budget
    // differs. The old placement would exceed the new budget, so it is not used as a bridge and
    // the result is a new placement within the bound. Two misses show that neither call was
    // answered from a stored entry.
    const std::vector<Result> second = cache.Resolve(std::span(&request, 1));
    ASSERT_EQ(second[0].status, Result::kReady);
    EXPECT_NE(second[0].placement, first[0].placement);
    EXPECT_LE(second[0].placement->instances.size(), blades / 2);
    EXPECT_EQ(cache.builder.Stats().misses, 2u);
}

TEST(GrassStaticPlacementCacheTest, ShownPlacementsStayWithinTheLargerOf32AndTheFrameRequests) {
    GrassStaticPlacementCache cache;
    std::vector<GrassAsyncPlacementRequest> requests;
    for (std::uint64_t world = 1; world <= 40; ++world) {
        requests.push_back(GridRequest(world, 1));
    }
    // Forty requests in one frame raise the bound to max(32, 40) = 40, so no world of the current
    // frame loses its placement.
    const std::vector<Result> many = cache.Resolve(requests);
    for (const Result& result : many) {
        EXPECT_EQ(result.status, Result::kReady);
    }
    EXPECT_EQ(cache.shown.size(), 40u);
    EXPECT_EQ(cache.demands.size(), 40u);
    // A frame with a single request lowers the bound to max(32, 1) = 32, so at least eight of the
    // forty entries have to go from both maps.
    const std::vector<Result> one = cache.Resolve(std::span(requests.data(), 1));
    EXPECT_EQ(one[0].status, Result::kReady);
    EXPECT_LE(cache.shown.size(), 32u);
    EXPECT_LE(cache.demands.size(), 32u);
    cache.Clear();
    EXPECT_TRUE(cache.shown.empty());
    EXPECT_TRUE(cache.demands.empty());
    EXPECT_EQ(cache.builder.Stats().entries, 0u);
}

TEST(GrassPlacementCacheTest, AReplacedVersionDropsTheOthersOfItsSurfaceAndRule) {
    GrassPlacementCache cache;
    // The first number is the geometry and the second the version. v2 differs from v1 in the
    // version alone, otherRule in the last number and otherGeometry in the first, so each key
    // tests one reason to be kept or dropped.
    const GrassPlacementKey v1{1, 10, 2, 3};
    const GrassPlacementKey v2{1, 11, 2, 3};
    const GrassPlacementKey otherRule{1, 10, 2, 4};
    const GrassPlacementKey otherGeometry{9, 10, 2, 3};
    GrassPlacementSet set;
    set.anchors.resize(2);
    const auto first = cache.Replace(v1, set);
    cache.Replace(otherRule, set);
    cache.Replace(otherGeometry, set);
    EXPECT_EQ(cache.Find(v1), first);
    EXPECT_EQ(cache.Find(v1)->anchors.size(), 2u);
    // The replacement is an empty set and is still found afterwards: a surface without anchors is
    // a stored answer, not a miss. Version 10 of the same surface and rule is dropped, while
    // otherRule stays although it has version 10 too.
    cache.Replace(v2, GrassPlacementSet{});
    EXPECT_FALSE(cache.Find(v1));
    EXPECT_TRUE(cache.Find(v2));
    EXPECT_TRUE(cache.Find(otherRule));
    cache.InvalidateGeometry(1);
    EXPECT_FALSE(cache.Find(v2));
    EXPECT_FALSE(cache.Find(otherRule));
    EXPECT_TRUE(cache.Find(otherGeometry));
    cache.Clear();
    EXPECT_FALSE(cache.Find(otherGeometry));
}

TEST(GrassPlacementKeyHashTest, CombinesWithTheThirtyTwoBitConstant) {
    const GrassPlacementKey key{1, 2, 3, 4};
    // The first field is the starting value and the other three are folded in by order. The first
    // step gives 1 ^ (2 + 64 + 0 + 0x9E3779B9) = 0x9E3779FA. Any change to the shifts, the order
    // or the constant makes the expected value differ.
    std::uint64_t h = 1;
    for (std::uint64_t v : {2ull, 3ull, 4ull}) {
        h ^= v + (h << 6) + (h >> 2) + 0x9E3779B9ull;
    }
    EXPECT_EQ(GrassPlacementKeyHash{}(key), h);
}

// Switched on for the process by the entry's environment.
TEST(GrassPlacementDiagnosticsTest, MissWaitBuildAndDiskLinesGoToStandardError) {
    WEXOR_REQUIRE_ISOLATED("frelk_grass_placement_diagnostics");
    // The folder is declared before the cache, so it is destroyed after it and the directory
    // outlives the builder that uses it.
    GrassPlacementFileFixtures::ScratchFolder folder;
    GrassStaticPlacementCache cache;
    cache.builder.SetCacheDirectory(folder.Path());
    const GrassAsyncPlacementRequest request = GridRequest(0xabc, 1);
    testing::internal::CaptureStderr();
    const std::vector<Result> results = cache.Resolve(std::span(&request, 1));
    const std::string lines = testing::internal::GetCapturedStderr();
    ASSERT_EQ(results[0].status, Result::kReady);
    // World and geometry are printed in hexadecimal without a prefix, and the versions are those
    // GridRequest sets. The space at the end of the pattern ends the number, so 6 would not match
    // 60.
    EXPECT_NE(lines.find("[grass-miss] world=abc geometry=1234567890abcdef placement_version=3 source_version=6 "),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("[grass-wait] world=abc shown=0 "), std::string::npos) << lines;
    EXPECT_NE(lines.find("[grass-build] source=abc anchors="), std::string::npos) << lines;
    // The folder is new, so the lookup on disk finds nothing and the line must say hit=0.
    EXPECT_NE(lines.find("[grass-disk] world=abc hit=0 "), std::string::npos) << lines;
}

}  // namespace
}  // namespace Frelk::Wexor
