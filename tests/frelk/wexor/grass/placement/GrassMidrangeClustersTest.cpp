// Mid-range clusters: chunks of 50 per cell and triangle, adaptive runs kept whole inside the mask
// interior up to the capacity or divided by octants, the interior's tiles, and the refused inputs.
#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/placement/GrassMidrangeClusters.h"
#include "frelk/wexor/grass/placement/GrassWorldPlacement.h"
#include "support/GrassPlacementFixtures.h"
#include "support/GrassWorldPlacementFixtures.h"

namespace Frelk::Wexor {
namespace {

using namespace GrassWorldPlacementFixtures;

// Height and visibility are derived from the seed, so blades in a cluster differ and a wrong first
// member or extent shows up. Seed 1000 gives height 16 (1000 % 7 is 6) and visibility 91/101.
GrassMidrangeBlade Blade(float x, float y, float z, std::uint64_t triangle, std::uint32_t seed) {
    GrassMidrangeBlade blade;
    blade.position = {x, y, z};
    blade.height = 10.0f + static_cast<float>(seed % 7);
    blade.halfWidth = 1.0f;
    blade.visibility = static_cast<float>(seed % 101) / 101.0f;
    blade.seed = seed;
    blade.triangle = triangle;
    return blade;
}

// The interior test passed on here gives the same answer for whatever run it is handed, so a test
// picks "all inside" or "nothing inside" without building a mask.
GrassMidrangeClusters Build(const std::vector<GrassMidrangeBlade>& blades, float extent, bool adaptive,
                            bool inside = false, std::uint32_t capacity = 128) {
    return BuildGrassMidrangeClusters(
        blades.size(), extent, [&](std::uint64_t i) { return blades[i]; }, adaptive,
        [&](std::span<const GrassMidrangeClusters::Entry>) { return inside; }, capacity);
}

// Every blade in exactly one cluster, listed where its cluster says, inside the cluster's sphere.
void ExpectConsistent(const GrassMidrangeClusters& m, const std::vector<GrassMidrangeBlade>& blades) {
    // The sizes must match before the loops below index by them. A failed ASSERT leaves this
    // helper only; the calling test carries on.
    ASSERT_EQ(m.instanceCluster.size(), blades.size());
    ASSERT_EQ(m.instanceOrder.size(), blades.size());
    std::vector<int> seen(blades.size(), 0);
    std::uint32_t largest = 0;
    for (std::size_t c = 0; c < m.clusters.size(); ++c) {
        const GrassMidrangeCluster& cluster = m.clusters[c];
        largest = std::max(largest, cluster.count);
        // An empty cluster would have no first member to read on the next line.
        ASSERT_GE(cluster.count, 1u);
        const GrassMidrangeBlade& first = blades[m.instanceOrder[cluster.first]];
        EXPECT_EQ(cluster.firstPosition, first.position);
        EXPECT_EQ(cluster.firstVisibility, first.visibility);
        float extent = 0.0f;
        for (std::uint32_t k = 0; k < cluster.count; ++k) {
            const std::uint32_t i = m.instanceOrder[cluster.first + k];
            ++seen[i];
            EXPECT_EQ(m.instanceCluster[i], c);
            EXPECT_EQ(blades[i].triangle, first.triangle) << "clusters never mix triangles";
            // Compared without a tolerance, so the radius has to cover the rounding of the centre
            // and of the distance itself.
            EXPECT_LE(Distance(blades[i].position, cluster.centre), cluster.radius);
            // A blade reaches its height plus its full width, so height 16 with half-width 1
            // counts as 18. The cluster must hold the largest of these exactly.
            extent = std::max(extent, blades[i].height + 2.0f * blades[i].halfWidth);
        }
        EXPECT_EQ(cluster.maxExtent, extent);
    }
    // Counts the blades seen exactly once: one listed twice or left out lowers the count below the
    // number of blades.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<std::ptrdiff_t>(blades.size()));
    EXPECT_EQ(m.largestCluster, largest);
}

// Sorted so that the tests compare how blades were divided without depending on the order in which
// clusters are emitted.
std::vector<std::uint32_t> SortedSizes(const GrassMidrangeClusters& m) {
    std::vector<std::uint32_t> sizes;
    for (const GrassMidrangeCluster& cluster : m.clusters) {
        sizes.push_back(cluster.count);
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

TEST(GrassMidrangeClustersTest, RunsOfOneCellAndTriangleAreCutIntoFifties) {
    struct Case {
        const char* name;
        int triangles;
        bool adaptive;
        std::vector<std::uint32_t> sizes;
    };
    // 120 blades of one triangle give 50 + 50 + 20. Split over two triangles they are 60 each, and
    // each 60 gives 50 + 10, since a remainder is not filled up from the other triangle.
    const Case cases[] = {
        {"one triangle", 1, false, {20, 50, 50}},
        {"two triangles", 2, false, {10, 10, 50, 50}},
        // Without an interior every adaptive run is divided down to the fine cells, then cut the same way.
        {"adaptive, no interior", 1, true, {20, 50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GrassMidrangeBlade> blades;
        for (std::uint32_t i = 0; i < 120; ++i) {
            // With extent 20 all the blades share one cell: x stays within 1 to 9.33 and z within
            // 3 to 8.95. The seeds fall from 1000 to 881, so input order is the reverse of seed
            // order.
            blades.push_back(Blade(1.0f + 0.07f * i, 2.0f, 3.0f + 0.05f * i, i % c.triangles, 1000 - i));
        }
        const GrassMidrangeClusters m = Build(blades, 20.0f, c.adaptive);
        ExpectConsistent(m, blades);
        EXPECT_EQ(SortedSizes(m), c.sizes);
        EXPECT_EQ(m.oversizedClusters, 0u);
        EXPECT_EQ(m.interiorOverflows, 0u);
    }
}

// The fine cell of a coordinate, and its octant bit at depth 2 (bit 1 of the fine cell).
int FineCell(float v, float extent) {
    // The floor matters below zero: -5 at extent 10 is cell -1, where a bare cast would give 0.
    return static_cast<int>(std::floor(v / extent));
}

TEST(GrassMidrangeClustersTest, AdaptiveRunsStayWholeInsideTheInteriorUpToTheCapacity) {
    const float extent = 10.0f;
    const auto blades = [&](std::uint32_t n) {
        std::vector<GrassMidrangeBlade> out;
        for (std::uint32_t i = 0; i < n; ++i) {
            // Spread over the 4 x 4 x 4 fine cells of the coarse cell at the origin.
            const float x = (static_cast<float>(i % 4) + 0.5f) * extent;
            const float y = (static_cast<float>((i / 4) % 4) + 0.5f) * extent;
            // The 0.001 * i term separates blades that share a fine cell, such as i = 0 and i =
            // 64. At i = 299 the fraction is 0.549, still below 1, so no blade slips into the next
            // cell.
            const float z = (static_cast<float>((i / 16) % 4) + 0.25f + 0.001f * i) * extent;
            // The product wraps modulo 2^32. The multiplier is odd, so seeds stay distinct, yet
            // they are not in input order: i = 2 gets a smaller seed than i = 1.
            out.push_back(Blade(x, y, z, 7, i * 2654435761u));
        }
        return out;
    };
    const std::vector<GrassMidrangeBlade> hundred = blades(100);
    // 100 blades fit the default capacity of 128 and the run counts as inside, so it is kept as
    // one cluster. That cluster exceeds the usual 50, which is what oversizedClusters counts.
    const GrassMidrangeClusters whole = Build(hundred, extent, true, true);
    ExpectConsistent(whole, hundred);
    EXPECT_EQ(SortedSizes(whole), std::vector<std::uint32_t>{100});
    EXPECT_EQ(whole.interiorOverflows, 0u);
    EXPECT_EQ(whole.oversizedClusters, 1u);
    // Adaptive clusters list their members by seed.
    const GrassMidrangeCluster& only = whole.clusters[0];
    for (std::uint32_t k = 1; k < only.count; ++k) {
        // Strictly ascending, which can hold because no two seeds here are equal.
        EXPECT_LT(hundred[whole.instanceOrder[k - 1]].seed, hundred[whole.instanceOrder[k]].seed);
    }

    // 300 blades exceed 128, so the run is divided although it is inside. The octants get 40, 40,
    // 40, 40, 36, 36, 34 and 34 blades; these all fit, so the division stops after one level and
    // the overflow is counted once.
    const std::vector<GrassMidrangeBlade> many = blades(300);
    const GrassMidrangeClusters divided = Build(many, extent, true, true);
    ExpectConsistent(divided, many);
    EXPECT_EQ(divided.interiorOverflows, 1u);
    ASSERT_EQ(divided.clusters.size(), 8u) << "one cluster per octant of the coarse cell";
    for (const GrassMidrangeCluster& cluster : divided.clusters) {
        const auto octant = [&](std::uint32_t i) {
            const auto& p = many[i].position;
            // Fine cells 0 and 1 give bit 0, cells 2 and 3 give bit 1, with x in the lowest bit,
            // then y, then z. Fine cell (2, 1, 3) is therefore octant 1 + 0 + 4 = 5.
            return (FineCell(p[0], extent) >> 1 & 1) | (FineCell(p[1], extent) >> 1 & 1) << 1 |
                   (FineCell(p[2], extent) >> 1 & 1) << 2;
        };
        const int first = octant(divided.instanceOrder[cluster.first]);
        for (std::uint32_t k = 0; k < cluster.count; ++k) {
            EXPECT_EQ(octant(divided.instanceOrder[cluster.first + k]), first);
        }
    }
}

TEST(GrassMidrangeClustersTest, AdaptiveCellsGroupFourFineCellsAlsoBelowZero) {
    // Ten blades in each of two fine cells along x; inside the interior a coarse cell stays one cluster.
    struct Case {
        int a, b;
        std::size_t clusters;
    };
    // Coarse cells need a division by four that rounds down. Rounding towards zero would join
    // cells -1 and 0 in coarse cell 0 and would separate -1 from -4.
    const Case cases[] = {
        {-1, -4, 1},  // both in coarse cell -1
        {-4, -5, 2},  // coarse cells -1 and -2
        {-1, 0, 2},   // coarse cells -1 and 0
        {4, 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        std::vector<GrassMidrangeBlade> blades;
        for (std::uint32_t i = 0; i < 20; ++i) {
            const int cell = i < 10 ? c.a : c.b;
            // Blades sit at the middle of their fine cell along x, so cell -4 gives x = -35, well
            // away from any border. Twenty blades stay far under the capacity, so only the coarse
            // cell can separate them.
            blades.push_back(Blade((static_cast<float>(cell) + 0.5f) * 10.0f, 1.0f, 1.0f, 3, i + 1));
        }
        const GrassMidrangeClusters m = Build(blades, 10.0f, true, true);
        ExpectConsistent(m, blades);
        EXPECT_EQ(m.clusters.size(), c.clusters);
    }
}

TEST(GrassMidrangeClustersTest, RefusedInputsFailTheWholeBuild) {
    const std::vector<GrassAnchor> anchors{Anchor(0, 0, 0, 1), Anchor(5, 0, 5, 2)};
    // Together with the extent of 1e-30 below, this root lies about 3e68 cells from the origin,
    // far outside a signed 64-bit cell index.
    const std::vector<GrassAnchor> far{Anchor(3e38f, 0, 0, 1)};
    struct Case {
        const char* name;
        float extent;
        std::uint32_t capacity;
        bool adaptive;
        const std::vector<GrassAnchor>* anchors;
        const char* message;  // null: builds
    };
    // The capacity range is 50 to 10000 inclusive and is checked even when adaptive is off. An
    // extent of 0 turns mid-range clusters off, and then a capacity of 49 is accepted.
    const Case cases[] = {
        {"capacity 49", 22.0f, 49, false, &anchors, "invalid Grass adaptive cluster capacity"},
        {"capacity 10001", 22.0f, 10001, false, &anchors, "invalid Grass adaptive cluster capacity"},
        {"capacity 50", 22.0f, 50, true, &anchors, nullptr},
        {"capacity 10000", 22.0f, 10000, true, &anchors, nullptr},
        {"no mid-range, capacity 49", 0.0f, 49, false, &anchors, nullptr},
        {"negative extent", -1.0f, 128, false, &anchors, "invalid Grass midrange cluster extent/count"},
        {"NaN extent", NAN, 128, false, &anchors, "invalid Grass midrange cluster extent/count"},
        {"infinite extent", INFINITY, 128, false, &anchors, "invalid Grass midrange cluster extent/count"},
        {"root beyond 2^63 cells", 1e-30f, 128, false, &far, "invalid Grass midrange root coordinate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrassWorldPlacementRequest request;
        request.anchors = *c.anchors;
        request.midrangeCellExtent = c.extent;
        request.midrangeAdaptiveCapacity = c.capacity;
        request.midrangeAdaptive = c.adaptive;
        if (c.message == nullptr) {
            EXPECT_NO_THROW(BuildGrassWorldPlacement(request));
            continue;
        }
        // The message is compared as well as the type, because the different refusals all throw
        // std::invalid_argument. Any other exception escapes the handler and fails the test.
        try {
            BuildGrassWorldPlacement(request);
            ADD_FAILURE() << "built";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(GrassMidrangeClustersTest, InteriorTilesKeepAtMost512PerSide) {
    struct Case {
        std::uint16_t w, h;
        std::uint32_t tileSize, tilesX, tilesY;
    };
    // Tile counts round up: 513 texels at tile size 2 give 257 tiles, the last covering a single
    // column, and 7 rows at tile size 8 give one tile.
    const Case cases[] = {
        {1024, 300, 2, 512, 150}, {512, 512, 1, 512, 512}, {513, 1, 2, 257, 1}, {4096, 7, 8, 512, 1}, {1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        GrassScalarMask mask;
        mask.width = c.w;
        mask.height = c.h;
        // The cast widens before multiplying, so large 16-bit sides could not overflow an int.
        mask.values.assign(static_cast<std::size_t>(c.w) * c.h, 255);
        const GrassMaskInterior interior = BuildGrassMaskInterior(mask, GrassPlacementFixtures::LinearRule());
        EXPECT_EQ(interior.tileSize, c.tileSize);
        EXPECT_EQ(interior.tilesX, c.tilesX);
        EXPECT_EQ(interior.tilesY, c.tilesY);
        // The table has one row and one column more than there are tiles, so a 513 x 1 mask needs
        // 258 * 2 = 516 entries.
        EXPECT_EQ(interior.blocked.size(), static_cast<std::size_t>(c.tilesX + 1) * (c.tilesY + 1));
        EXPECT_TRUE(interior.valid);
        EXPECT_TRUE(interior.Contains({0.0f, 0.0f}, {1.0f, 1.0f}));
    }
    GrassScalarMask empty;
    GrassScalarMask short_values = GrassPlacementFixtures::FullMask(4);
    // One value fewer than the mask's sides call for, so the size check must refuse it before any
    // texel is read.
    short_values.values.pop_back();
    for (const GrassScalarMask* bad : {&empty, &short_values}) {
        try {
            BuildGrassMaskInterior(*bad, GrassPlacementFixtures::LinearRule());
            ADD_FAILURE() << "built";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "invalid Grass interior mask");
        }
    }
}

TEST(GrassMidrangeClustersTest, ContainsAgreesWithAScanOfTheTexels) {
    std::mt19937 random(2111);
    GrassScalarMask mask;
    mask.width = 40;
    mask.height = 24;
    for (int i = 0; i < 40 * 24; ++i) {
        // About one texel in nine is zero and blocks. The value 200 is below full but must still
        // count as interior.
        mask.values.push_back(random() % 9 == 0 ? 0 : 200);
    }
    GrassPlacementRule rule = GrassPlacementFixtures::LinearRule();
    // A column counts by its centre: column 35 is at 0.8875 and inside, column 36 is at 0.9125 and
    // outside.
    rule.ActiveRects.push_back({0.0f, 0.0f, 0.9f, 1.0f});  // the last columns are outside the rule
    const GrassMaskInterior interior = BuildGrassMaskInterior(mask, rule);
    // The scan below works per texel, so exact agreement can be demanded only while a tile is a
    // single texel.
    ASSERT_EQ(interior.tileSize, 1u);
    // Mirrors the lookup for coordinates outside 0..1: they clamp to the border, and the min keeps
    // c = 1 on the last texel, so with size 40 it gives 39 rather than 40.
    const auto texel = [](float c, int size) {
        return std::min(static_cast<int>(std::clamp(c, 0.0f, 1.0f) * size), size - 1);
    };
    std::uniform_real_distribution<float> coordinate(-0.2f, 1.2f);
    int inside = 0;
    for (int round = 0; round < 3000; ++round) {
        std::array<float, 2> a{coordinate(random), coordinate(random)};
        // The offsets run from -0.02 to 0.12, so some boxes are inverted on an axis; those must be
        // refused, as the next line expects.
        std::array<float, 2> b{a[0] + coordinate(random) * 0.1f, a[1] + coordinate(random) * 0.1f};
        bool expected = a[0] <= b[0] && a[1] <= b[1];
        for (int y = texel(a[1], 24); expected && y <= texel(b[1], 24); ++y) {
            for (int x = texel(a[0], 40); x <= texel(b[0], 40); ++x) {
                const bool active = mask.values[y * 40 + x] != 0 && (x + 0.5f) / 40.0f <= 0.9f;
                expected = expected && active;
            }
        }
        inside += expected ? 1 : 0;
        ASSERT_EQ(interior.Contains(a, b), expected) << a[0] << "," << a[1] << " .. " << b[0] << "," << b[1];
    }
    // Guards against a hollow pass: if nearly all boxes were outside, an interior that always
    // answered false would almost agree.
    EXPECT_GT(inside, 100);
    EXPECT_FALSE(interior.Contains({0.5f, 0.5f}, {0.4f, 0.6f}));
    // Comparisons with NaN are false, so a NaN corner must end up refused rather than be turned
    // into a texel.
    EXPECT_FALSE(interior.Contains({NAN, 0.5f}, {0.4f, 0.6f}));
    EXPECT_FALSE(GrassMaskInterior{}.Contains({0.0f, 0.0f}, {1.0f, 1.0f}));
}

TEST(GrassMidrangeClustersTest, DiagnosticsCountTheMaskLevels) {
    ::setenv("WEXOR_GRASS_DIAGNOSTICS", "", 1);
    testing::internal::CaptureStderr();
    GrassPlacementRule rule = GrassPlacementFixtures::LinearRule();
    rule.RuleId = 42;
    BuildGrassMaskInterior(GrassPlacementFixtures::GradientMask(), rule);
    // Reading the captured text also ends the capture, so the second build below has to start its
    // own.
    const std::string line = testing::internal::GetCapturedStderr();
    ::unsetenv("WEXOR_GRASS_DIAGNOSTICS");
    // The three level counts add up to the 64 texels: 1 + 62 + 1. Just the zero texel is kept out
    // of the interior, which leaves 63 of 64 tiles; partial levels stay in.
    EXPECT_EQ(line, "[grass-adaptive-mask] rule=42 size=64x1 tiles=63/64 zero=1 partial=62 full=1\n");
    testing::internal::CaptureStderr();
    BuildGrassMaskInterior(GrassPlacementFixtures::GradientMask(), rule);
    // The same build prints nothing once the variable is removed, so the setting must not be
    // remembered from the first build.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Through the world placement: the run test reads the anchors' texture bounds, wrapped per axis.
TEST(GrassMidrangeClustersTest, PlacementRunTestReadsTheWrappedTextureBounds) {
    const GrassScalarMask half = GrassPlacementFixtures::HalfMask();  // u < 0.5 grows nothing
    const GrassScalarMask full = GrassPlacementFixtures::FullMask(8);
    const GrassPlacementRule rule = GrassPlacementFixtures::LinearRule();
    struct Case {
        const char* name;
        const GrassScalarMask* mask;
        float u0, u1;
        GrassTextureWrap wrap;
        bool whole;
    };
    // Repeat turns 0.9 .. 1.1 into ends on both sides of the tile edge, so the whole axis is
    // tested and the empty half blocks it. Clamp keeps the same range at 0.9 .. 1.0, within the
    // full half. The range 2.6 .. 2.9 wraps to 0.6 .. 0.9.
    const Case cases[] = {
        {"full mask", &full, 0.1f, 0.3f, GrassTextureWrap::Repeat, true},
        {"in the empty half", &half, 0.1f, 0.3f, GrassTextureWrap::Repeat, false},
        {"in the full half", &half, 0.6f, 0.9f, GrassTextureWrap::Repeat, true},
        {"repeat across a tile edge spans the axis", &half, 0.9f, 1.1f, GrassTextureWrap::Repeat, false},
        {"clamp across the edge stays at the border", &half, 0.9f, 1.1f, GrassTextureWrap::Clamp, true},
        {"repeat in a later tile", &half, 2.6f, 2.9f, GrassTextureWrap::Repeat, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GrassAnchor> anchors;
        for (std::uint32_t i = 0; i < 100; ++i) {
            const float t = static_cast<float>(i) / 99.0f;
            // All anchors lie in one cell, with x from 1 to 1.99 at extent 10, so the texture
            // bounds alone decide the outcome. Their u runs from u0 to exactly u1, as t reaches 1
            // at i = 99.
            anchors.push_back(Anchor(1.0f + 0.01f * i, 1.0f, 1.0f, i + 1, {c.u0 + (c.u1 - c.u0) * t, 0.5f}));
        }
        GrassWorldPlacementRequest request;
        request.anchors = anchors;
        request.wrapS = c.wrap;
        request.midrangeCellExtent = 10.0f;
        request.midrangeAdaptive = true;
        // The request holds the addresses of the mask and the rule, so both must outlive the build
        // call.
        request.interiorMask = c.mask;
        request.rule = &rule;
        const GrassWorldPlacement placement = BuildGrassWorldPlacement(request);
        // A run that fails the interior test is divided and cut into fifties. The braces list
        // elements: {50, 50} is two clusters of 50, while parentheses would make fifty entries.
        const std::vector<std::uint32_t> expected =
            c.whole ? std::vector<std::uint32_t>{100} : std::vector<std::uint32_t>{50, 50};
        EXPECT_EQ(SortedSizes(placement.midrange), expected);
    }
}

}  // namespace
}  // namespace Frelk::Wexor
