// The refinement of the grass shadow grid under the actors' shadows, without a device: which surfaces get
// patches (parallel to the light, behind the box, the 128 nearest of many), lattices shared by nested
// regions of one triangle, and the spacing that doubles until the lattices fit the 4,096-point budget.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/gpu/GrassShadowRefinement.h"

namespace Frelk::Wexor::shadow_refinement_test {
namespace {

using RendererDuomar::ShadowBounds;
using Bounds = std::array<ShadowBounds, 2>;

constexpr std::array<float, 3> kUp{0.0f, 1.0f, 0.0f};

GrassShadowSurface Triangle(std::array<float, 3> p0, std::array<float, 3> p1, std::array<float, 3> p2) {
    GrassShadowSurface s;
    s.p0 = {p0[0], p0[1], p0[2], 0.0f};
    s.p1 = {p1[0], p1[1], p1[2], 0.0f};
    s.p2 = {p2[0], p2[1], p2[2], 0.0f};
    const std::array<float, 3> e1{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const std::array<float, 3> e2{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    std::array<float, 3> n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    s.normal = {n[0] / length, n[1] / length, n[2] / length, 0.0f};
    return s;
}

// A ground triangle (y = 0) with its right angle at (x, z) and legs of `size` along +x and +z.
GrassShadowSurface Ground(float x, float z, float size) {
    return Triangle({x, 0.0f, z}, {x, 0.0f, z + size}, {x + size, 0.0f, z});
}

ShadowBounds Box(std::array<float, 3> min, std::array<float, 3> max) {
    return ShadowBounds{min, max, true};
}

TEST(GrassShadowRefinement, ProjectionAxisIsTheLargestComponentWithZOnlyWhenStrictlyLargest) {
    const struct {
        std::array<float, 4> normal;
        std::uint32_t axis;
    } cases[] = {
        {{0.0f, 1.0f, 0.0f, 0.0f}, 1},  {{0.0f, 0.0f, -1.0f, 0.0f}, 2},
        {{-1.0f, 0.0f, 0.0f, 0.0f}, 0}, {{0.5f, 0.5f, 0.5f, 0.0f}, 0},  // all equal: not z, and x is not below y
        {{0.3f, 0.6f, 0.6f, 0.0f}, 1},                                  // z ties y: y
        {{0.6f, 0.3f, 0.6f, 0.0f}, 0},                                  // z ties x: x
        {{0.2f, 0.3f, 0.9f, 0.0f}, 2},  {{0.0f, 0.0f, 0.0f, 0.0f}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GrassShadowProjectionAxis(c.normal), c.axis)
            << c.normal[0] << "," << c.normal[1] << "," << c.normal[2];
    }
    const std::array<float, 4> p{1.0f, 2.0f, 3.0f, 0.0f};
    EXPECT_EQ(GrassShadowPlane(p, 0), (std::array<float, 2>{2.0f, 3.0f}));
    EXPECT_EQ(GrassShadowPlane(p, 1), (std::array<float, 2>{3.0f, 1.0f}));
    EXPECT_EQ(GrassShadowPlane(p, 2), (std::array<float, 2>{1.0f, 2.0f}));
}

TEST(GrassShadowRefinement, SurfacesWithoutAnActorShadowGetNoPatch) {
    const ShadowBounds actor = Box({-10.0f, 0.0f, -10.0f}, {10.0f, 40.0f, 10.0f});
    const GrassShadowSurface ground = Ground(-50.0f, -50.0f, 200.0f);
    struct Case {
        const char* label;
        std::vector<GrassShadowSurface> surfaces;
        Bounds bounds;
        std::array<float, 3> light;
    };
    const Case cases[] = {
        {"both bounds invalid", {ground, ground}, {}, kUp},
        // A wall facing +x under a light from straight above: n . L = 0.
        {"parallel to the light",
         {Triangle({5.0f, 0.0f, -50.0f}, {5.0f, 100.0f, -50.0f}, {5.0f, 0.0f, 50.0f})},
         {actor, actor},
         kUp},
        // Barely tilted: |n . L| below 1e-6 still counts as parallel.
        {"nearly parallel",
         {Triangle({5.0f, 0.0f, -50.0f}, {5.0f, 100.0f, -50.0f}, {5.0f, 0.0f, 50.0f})},
         {actor, {}},
         {5e-7f, 1.0f, 0.0f}},
        {"box below the ground", {ground}, {Box({-10.0f, -60.0f, -10.0f}, {10.0f, -5.0f, 10.0f}), {}}, kUp},
        // Touching the plane from below is not on the light's side either (t = 0).
        {"box resting under the plane", {ground}, {Box({-10.0f, -30.0f, -10.0f}, {10.0f, 0.0f, 10.0f}), {}}, kUp},
        {"shadow beside the triangle", {Ground(100.0f, 100.0f, 10.0f)}, {actor, actor}, kUp},
        {"no light", {ground}, {actor, actor}, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        GrassShadowRefinement refinement;
        refinement.spacing = 99.0f;
        refinement.totalPoints = 7;
        BuildGrassShadowRefinement(c.surfaces, c.bounds, c.light, refinement);
        EXPECT_TRUE(refinement.patches.empty()) << c.label;
        EXPECT_GE(refinement.patches.capacity(), 256u) << c.label;
        EXPECT_EQ(refinement.totalPoints, 0u) << c.label;
        EXPECT_EQ(refinement.spacing, 4.0f) << c.label;
        ASSERT_EQ(refinement.coverage.size(), c.surfaces.size()) << c.label;
        for (const auto& entry : refinement.coverage) {
            EXPECT_EQ(entry, (std::array<std::uint32_t, 2>{0, 0})) << c.label;
        }
    }

    // The same box just above the plane does cast onto it.
    GrassShadowRefinement refinement;
    BuildGrassShadowRefinement(std::vector{ground}, {Box({-10.0f, 0.0f, -10.0f}, {10.0f, 0.5f, 10.0f}), {}}, kUp,
                               refinement);
    EXPECT_EQ(refinement.patches.size(), 1u);
}

TEST(GrassShadowRefinement, ASingleShadowFillsThePatchRecord) {
    // A ground triangle under a light from above and to the side: the box's corners slide along -L.
    const std::array<float, 3> light{0.6f, 0.8f, 0.0f};
    const GrassShadowSurface ground = Ground(-100.0f, -100.0f, 300.0f);
    GrassShadowRefinement refinement;
    BuildGrassShadowRefinement(std::vector{Ground(500.0f, 500.0f, 1.0f), ground},
                               {Box({-10.0f, 0.0f, -5.0f}, {10.0f, 40.0f, 5.0f}), {}}, light, refinement);
    ASSERT_EQ(refinement.patches.size(), 1u);
    const GrassShadowRefinementPatch& patch = refinement.patches[0];
    EXPECT_EQ(patch.a, (std::array<float, 4>{-100.0f, 0.0f, -100.0f, 4.0f}));
    EXPECT_EQ(patch.b[3], 8.0f);
    EXPECT_EQ(patch.c[3], 0.0f);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(patch.normal[3]), 1u);
    // Plane (z, x): the top corners move by -0.75 x 40 = -30 along x.
    EXPECT_FLOAT_EQ(patch.footprint[0], -5.0f);
    EXPECT_FLOAT_EQ(patch.footprint[1], -40.0f);
    EXPECT_FLOAT_EQ(patch.footprint[2], 5.0f);
    EXPECT_FLOAT_EQ(patch.footprint[3], 10.0f);
    EXPECT_EQ(patch.grid[3], 0.0f);  // the footprint centre lies inside the triangle's box
    EXPECT_EQ(patch.address[3], 1u);
    // The region: the footprint grown by 8, inside the triangle's box.
    const double width = std::ceil(13.0 / 4.0) - std::floor(-13.0 / 4.0) + 1.0;
    const double height = std::ceil(18.0 / 4.0) - std::floor(-48.0 / 4.0) + 1.0;
    EXPECT_EQ(patch.address[0], 0u);
    EXPECT_EQ(patch.address[1], static_cast<std::uint32_t>(width));
    EXPECT_EQ(patch.address[2], static_cast<std::uint32_t>(height));
    EXPECT_EQ(patch.grid[0], -16.0f);
    EXPECT_EQ(patch.grid[1], -48.0f);
    EXPECT_EQ(patch.grid[2], 0.25f);
    EXPECT_EQ(refinement.totalPoints, patch.address[1] * patch.address[2]);
    EXPECT_EQ(refinement.coverage[0], (std::array<std::uint32_t, 2>{0, 0}));
    EXPECT_EQ(refinement.coverage[1], (std::array<std::uint32_t, 2>{1, 0}));
}

TEST(GrassShadowRefinement, ManyOverlappingSurfacesKeepThe128NearestTiesToLowerIndices) {
    // 200 small ground triangles scattered around one actor, each position three times (at i, i + 67 and
    // i + 134) so that distances tie.
    std::vector<GrassShadowSurface> surfaces;
    for (int i = 0; i < 200; ++i) {
        const int j = i % 67;
        const float x = -21.0f + static_cast<float>((j * 37) % 39);
        const float z = -21.0f + static_cast<float>((j * 53) % 31);
        surfaces.push_back(Ground(x, z, 4.0f));
    }
    const Bounds bounds{Box({-10.0f, 0.0f, -10.0f}, {10.0f, 30.0f, 10.0f}), {}};
    GrassShadowRefinement refinement;
    BuildGrassShadowRefinement(surfaces, bounds, kUp, refinement);

    // Oracle: every surface's squared distance from the footprint centre (0, 0) to its box in (z, x).
    std::vector<std::pair<float, std::uint32_t>> order;
    for (std::uint32_t i = 0; i < surfaces.size(); ++i) {
        const float minU = surfaces[i].p0[2], maxU = minU + 4.0f;
        const float minV = surfaces[i].p0[0], maxV = minV + 4.0f;
        const float du = std::max({minU, 0.0f, -maxU});
        const float dv = std::max({minV, 0.0f, -maxV});
        order.emplace_back(du * du + dv * dv, i);
    }
    std::sort(order.begin(), order.end());
    std::vector<std::uint32_t> expected;
    for (std::size_t k = 0; k < 128; ++k) {
        expected.push_back(order[k].second);
    }
    std::sort(expected.begin(), expected.end());
    // The cut falls inside a run of equal distances, so the index order decides who stays.
    ASSERT_EQ(order[127].first, order[128].first);

    ASSERT_EQ(refinement.patches.size(), 128u);
    std::vector<std::uint32_t> kept;
    for (const GrassShadowRefinementPatch& patch : refinement.patches) {
        kept.push_back(patch.address[3]);
    }
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
    EXPECT_EQ(kept, expected);
    for (std::size_t i = 0; i < refinement.patches.size(); ++i) {
        EXPECT_EQ(refinement.coverage[kept[i]][0], i + 1);
        EXPECT_EQ(refinement.coverage[kept[i]][1], 0u);
    }
    // The lattices follow one another without gaps.
    std::uint32_t next = 0;
    for (const GrassShadowRefinementPatch& patch : refinement.patches) {
        EXPECT_EQ(patch.address[0], next);
        next += patch.address[1] * patch.address[2];
    }
    EXPECT_EQ(refinement.totalPoints, next);
    EXPECT_LE(next, 4096u);
}

TEST(GrassShadowRefinement, HeroAndHorseOverOneTriangleShareALatticeOnlyWhenTheirRegionsNest) {
    const std::vector<GrassShadowSurface> surfaces{Ground(-500.0f, -500.0f, 40.0f), Ground(-300.0f, -300.0f, 1000.0f)};
    const ShadowBounds hero = Box({-5.0f, 0.0f, -5.0f}, {5.0f, 20.0f, 5.0f});
    const ShadowBounds horse = Box({-30.0f, 0.0f, -20.0f}, {30.0f, 30.0f, 20.0f});
    const ShadowBounds far = Box({100.0f, 0.0f, 100.0f}, {110.0f, 20.0f, 110.0f});
    struct Case {
        const char* label;
        ShadowBounds hero;
        ShadowBounds horse;
        bool shared;
    };
    for (const Case& c :
         {Case{"hero inside the horse", hero, horse, true}, Case{"horse inside the hero", horse, hero, true},
          Case{"apart on one triangle", hero, far, false}}) {
        GrassShadowRefinement refinement;
        BuildGrassShadowRefinement(surfaces, {c.hero, c.horse}, kUp, refinement);
        ASSERT_EQ(refinement.patches.size(), 2u) << c.label;
        const GrassShadowRefinementPatch& first = refinement.patches[0];
        const GrassShadowRefinementPatch& second = refinement.patches[1];
        EXPECT_EQ(first.c[3], 0.0f) << c.label;
        EXPECT_EQ(second.c[3], 1.0f) << c.label;
        EXPECT_EQ(refinement.coverage[1], (std::array<std::uint32_t, 2>{1, 2})) << c.label;
        EXPECT_EQ(refinement.coverage[0], (std::array<std::uint32_t, 2>{0, 0})) << c.label;
        // Each keeps its own footprint, which the blades fade by.
        EXPECT_NE(first.footprint, second.footprint) << c.label;
        if (c.shared) {
            EXPECT_EQ(first.address, second.address) << c.label;
            EXPECT_EQ(first.grid, second.grid) << c.label;
            EXPECT_EQ(first.a[3], second.a[3]) << c.label;
            // The lattice covers the larger region: the horse's footprint (60 x 40) grown by 8.
            EXPECT_EQ(refinement.totalPoints, first.address[1] * first.address[2]) << c.label;
            EXPECT_GE(first.address[1] * 4.0f, 56.0f) << c.label;
            EXPECT_GE(first.address[2] * 4.0f, 76.0f) << c.label;
        } else {
            EXPECT_EQ(second.address[0], first.address[1] * first.address[2]) << c.label;
            EXPECT_EQ(refinement.totalPoints,
                      first.address[1] * first.address[2] + second.address[1] * second.address[2])
                << c.label;
        }
    }
}

// The lattice point count of a patch's region (its triangle's box clipped to the grown footprint) at s.
double LatticePoints(const GrassShadowRefinementPatch& patch, double s, double& side) {
    const std::uint32_t axis = std::bit_cast<std::uint32_t>(patch.normal[3]);
    std::array<float, 2> lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
    for (const auto& p : {patch.a, patch.b, patch.c}) {
        const auto q = GrassShadowPlane(p, axis);
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], q[k]);
            hi[k] = std::max(hi[k], q[k]);
        }
    }
    lo = {std::max(lo[0], patch.footprint[0] - 8.0f), std::max(lo[1], patch.footprint[1] - 8.0f)};
    hi = {std::min(hi[0], patch.footprint[2] + 8.0f), std::min(hi[1], patch.footprint[3] + 8.0f)};
    const double w = std::max(std::ceil(hi[0] / s) - std::floor(lo[0] / s) + 1.0, 2.0);
    const double h = std::max(std::ceil(hi[1] / s) - std::floor(lo[1] / s) + 1.0, 2.0);
    side = std::max(w, h);
    return w * h;
}

TEST(GrassShadowRefinement, LargeFootprintsDoubleTheSpacingUntilTheBudgetHolds) {
    struct Case {
        const char* label;
        std::vector<GrassShadowSurface> surfaces;
        Bounds bounds;
        float spacing;
    };
    const std::vector<GrassShadowSurface> huge{Ground(-30000.0f, -30000.0f, 60000.0f)};
    std::vector<GrassShadowSurface> tiles;
    for (int i = 0; i < 12; ++i) {
        tiles.push_back(Ground(-300.0f + 50.0f * static_cast<float>(i), -300.0f, 600.0f));
    }
    const Case cases[] = {
        {"a small shadow keeps 4", huge, {Box({-20, 0, -20}, {20, 10, 20}), {}}, 4.0f},
        // 1,016 units across: 256 points per side at 4, 65 at 16 (4,225), 33 at 32.
        {"one wide shadow", huge, {Box({-500, 0, -500}, {500, 10, 500}), {}}, 32.0f},
        // One lattice wider than 4,096 points: 20,016 units at 4 is 5,005 per side.
        {"a side over 4,096", huge, {Box({-10000, 0, -2}, {10000, 10, 2}), {}}, 0.0f},
        // Twelve overlapping tiles under both actors: the total decides.
        {"many lattices", tiles, {Box({-100, 0, -100}, {100, 10, 100}), Box({-40, 0, -60}, {40, 30, 60})}, 0.0f},
    };
    for (const Case& c : cases) {
        GrassShadowRefinement refinement;
        BuildGrassShadowRefinement(c.surfaces, c.bounds, kUp, refinement);
        ASSERT_FALSE(refinement.patches.empty()) << c.label;
        const float s = refinement.spacing;
        if (c.spacing != 0.0f) {
            EXPECT_EQ(s, c.spacing) << c.label;
        }
        const int exponent = static_cast<int>(std::log2(s / 4.0f));
        EXPECT_EQ(s, 4.0f * std::exp2(static_cast<float>(exponent))) << c.label;
        EXPECT_LE(refinement.totalPoints, 4096u) << c.label;
        // At the spacing used every lattice fits; at half of it (when above 4) they would not.
        double total = 0.0, finer = 0.0, finerWidest = 0.0;
        for (std::size_t i = 0; i < refinement.patches.size(); ++i) {
            const GrassShadowRefinementPatch& patch = refinement.patches[i];
            EXPECT_EQ(patch.a[3], s) << c.label;
            EXPECT_LE(patch.address[1], 4096u) << c.label;
            EXPECT_LE(patch.address[2], 4096u) << c.label;
            const bool shared = i > 0 && refinement.patches[i - 1].address == patch.address;
            if (shared) continue;
            double side = 0.0;
            total += static_cast<double>(patch.address[1]) * patch.address[2];
            EXPECT_EQ(LatticePoints(patch, s, side), static_cast<double>(patch.address[1]) * patch.address[2])
                << c.label;
            finer += LatticePoints(patch, s / 2.0, side);
            finerWidest = std::max(finerWidest, side);
        }
        EXPECT_EQ(total, refinement.totalPoints) << c.label;
        if (s > 4.0f) {
            EXPECT_TRUE(finer > 4096.0 || finerWidest > 4096.0) << c.label << " spacing " << s;
        }
    }
}

}  // namespace
}  // namespace Frelk::Wexor::shadow_refinement_test
