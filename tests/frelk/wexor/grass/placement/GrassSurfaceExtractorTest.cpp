// Surface extraction: candidate counts from world area and slope, the budget split, the mask, cluster
// noise and overlays deciding which blades grow, the packed source reference, view-limited extraction
// and the independence of the result from geometry keys where the pattern promises it.
#include "frelk/wexor/grass/placement/GrassSurfaceExtractor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/culling/GrassStableVisibility.h"
#include "frelk/wexor/grass/placement/GrassValueNoise.h"
#include "support/GrassPlacementFixtures.h"

namespace Frelk::Wexor {
namespace {

using namespace GrassPlacementFixtures;

// Small synthetic meshes go through the extractor, and the anchors that come back are checked
// against counts and places worked out from the geometry. 100 units make one metre, so a
// triangle's candidate count is its world area in square metres times the density, rounded up. A
// budget of 100000 lies far above the candidates here and takes the budget split out of play;
// smaller budgets bring it in. Runs that differ in one setting are compared by seed, position or
// raw bytes, which relies on extraction being deterministic. Model matrices are written row-major,
// view projections column-major. The last test checks the value noise directly against its lattice
// hash.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The rule comes last here although Extract takes it second, so calls that do not vary it can
// leave it out. The default rule is a temporary that lives until the call's full expression ends,
// and the anchors are returned by value.
std::vector<GrassAnchor> Extracted(const GrassSourceSurface& surface, const GrassGenerationSettings& generation,
                                   const GrassScalarMask& mask, std::uint32_t budget,
                                   const GrassPlacementRule& rule = LinearRule()) {
    return GrassSurfaceExtractor::Extract(surface, rule, generation, mask, budget);
}

using Matrix = std::array<float, 16>;

// Takes at most 16 values, since the copy is bounded by the list and not by the array. A shorter
// list leaves the remaining elements zero. Translation belongs in the fourth value of each row.
Matrix RowMajor(std::initializer_list<float> values) {
    Matrix m{};
    std::copy(values.begin(), values.end(), m.begin());
    return m;
}

// Turns the up normal (0, 1, 0) into (0, cos r, sin r), so the angle passed in is the slope of a
// flat triangle. Past 90 degrees y turns negative and the triangle faces down.
Matrix RotationX(float degrees) {
    const float r = degrees * std::numbers::pi_v<float> / 180.0f;
    return RowMajor({1, 0, 0, 0, 0, std::cos(r), -std::sin(r), 0, 0, std::sin(r), std::cos(r), 0, 0, 0, 0, 1});
}

// The cases show that the count rounds up: 1048.8 gives 1049, 4 x 1048.8 = 4195.2 gives 4196, and
// 3 x 1048.8 = 3146.4 gives 3147. Slope only accepts or rejects a triangle here; a tilt below the
// limit leaves the count unchanged.
TEST(GrassSurfaceExtractorTest, CandidateCountsFollowWorldAreaAndSlope) {
    struct Case {
        const char* name;
        Matrix model;
        bool worldSpace;
        bool flipWinding;
        float maximumSlope;
        std::size_t expected;
    };
    // Cosine and sine of 30 degrees for the rotation about y, which changes neither area nor
    // slope.
    const float c30 = std::cos(std::numbers::pi_v<float> / 6.0f);
    const float s30 = std::sin(std::numbers::pi_v<float> / 6.0f);
    const Matrix identity = RowMajor({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    const std::vector<Case> cases{
        {"1 m^2 at 1048.8 per m^2", identity, false, false, 48.0f, 1049},
        {"facing down counts as flat", identity, false, true, 48.0f, 1049},
        {"translated", RowMajor({1, 0, 0, 500, 0, 1, 0, -20, 0, 0, 1, 300, 0, 0, 0, 1}), false, false, 48.0f, 1049},
        {"rotated about y and translated", RowMajor({c30, 0, s30, 40, 0, 1, 0, 0, -s30, 0, c30, -7, 0, 0, 0, 1}), false,
         false, 48.0f, 1049},
        {"scaled by 2: 4 m^2", RowMajor({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}), false, false, 48.0f, 4196},
        {"scaled by 3 along x: 3 m^2", RowMajor({3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), false, false, 48.0f,
         3147},
        {"projective w undoes the scale", RowMajor({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2}), false, false,
         48.0f, 1049},
        {"a world-space surface ignores the model", RowMajor({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}), true,
         false, 48.0f, 1049},
        {"tilted 45 degrees under a 48 degree limit", RotationX(45.0f), false, false, 48.0f, 1049},
        {"tilted 50 degrees under a 48 degree limit", RotationX(50.0f), false, false, 48.0f, 0},
        {"tilted 50 degrees under a 60 degree limit", RotationX(50.0f), false, false, 60.0f, 1049},
        {"tilted 130 degrees faces down at 50", RotationX(130.0f), false, false, 60.0f, 1049},
        {"vertical", RotationX(90.0f), false, false, 89.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh mesh for each case, because flipping the winding edits its indices.
        Mesh mesh = SquareMetre();
        if (c.flipWinding) {
            // Swapping two corners reverses the triangle's normal without moving it. The count
            // must stay at 1049 while the anchors' normal y becomes -1.
            std::swap(mesh.indices[1], mesh.indices[2]);
        }
        GrassSourceSurface surface = mesh.Surface();
        surface.model_matrix = c.model;
        surface.world_space = c.worldSpace;
        GrassPlacementRule rule = LinearRule();
        rule.MaximumSlopeDegrees = c.maximumSlope;
        const std::vector<GrassAnchor> anchors = Extracted(surface, Dense(1048.8f), FullMask(), 100000, rule);
        // For the 130 degree case the slope is measured to the nearer vertical, 180 - 130 = 50,
        // which passes the limit of 60. The vertical case is 90 degrees against 89 and grows
        // nothing.
        EXPECT_EQ(anchors.size(), c.expected);
        for (const GrassAnchor& a : anchors) {
            // Anchors stay in object space on the object triangle, with its normal.
            ASSERT_EQ(a.position[1], 0.0f);
            ASSERT_GE(a.position[0], -1e-3f);
            ASSERT_GE(a.position[2], -1e-3f);
            // The triangle has legs of 100 along x and 200 along z, an area of 10000 square units
            // or 1 m^2. This is its slanted edge, and the same bound holds under a scaling model
            // because positions are not transformed.
            ASSERT_LE(a.position[0] / 100.0f + a.position[2] / 200.0f, 1.0f + 1e-5f);
            ASSERT_EQ(a.normal[1], c.flipWinding ? -1.0f : 1.0f);
            ASSERT_NE(a.seed, 0u);
            ASSERT_GE(a.rotation, 0.0f);
            ASSERT_LT(a.rotation, 2.0f * std::numbers::pi_v<float>);
            ASSERT_NEAR(std::hypot(a.direction[0], a.direction[1]), 1.0f, 1e-5f);
            // The ranges come from default settings, not from those given to the extractor, so the
            // checks hold only while Dense leaves the blade height and width ranges at their
            // defaults.
            const GrassGenerationSettings defaults;
            ASSERT_GE(a.height, defaults.BladeHeightMin);
            ASSERT_LE(a.height, defaults.BladeHeightMax);
            ASSERT_GE(a.width, defaults.BladeWidthMin);
            ASSERT_LE(a.width, defaults.BladeWidthMax);
        }
    }
}

TEST(GrassSurfaceExtractorTest, InputsThatGrowNothingOrEverything) {
    GrassScalarMask empty = FullMask();
    // No bytes at all grows nothing even with an inverted rule, unlike the other malformed masks,
    // which read as 0 and which inversion turns into full growth.
    empty.values.clear();
    GrassScalarMask zeroWidth = FullMask();
    zeroWidth.width = 0;
    GrassScalarMask zeroHeight = FullMask();
    zeroHeight.height = 0;
    GrassScalarMask tooFewBytes = FullMask();
    // Three bytes are fewer than width times height asks for, so the whole mask reads as 0 instead
    // of only its absent texels.
    tooFewBytes.values.resize(3);
    GrassPlacementRule inverted = LinearRule();
    inverted.Invert = true;  // mask value 0 becomes level 1
    struct Case {
        const char* name;
        float density;
        const GrassScalarMask* mask;
        std::uint32_t budget;
        const GrassPlacementRule* rule;
        std::size_t expected;
    };
    // The table below stores pointers to these masks and rules, so they must stay in scope until
    // the loop has run.
    const GrassScalarMask full = FullMask();
    const GrassPlacementRule linear = LinearRule();
    const std::vector<Case> cases{
        {"budget 0", 1048.8f, &full, 0, &linear, 0},
        {"budget 1", 1048.8f, &full, 1, &linear, 1},
        {"density 0", 0.0f, &full, 5000, &linear, 0},
        {"negative density", -5.0f, &full, 5000, &linear, 0},
        {"NaN density", kNaN, &full, 5000, &linear, 0},
        {"mask without bytes", 1048.8f, &empty, 5000, &inverted, 0},
        {"zero-width mask reads 0", 1048.8f, &zeroWidth, 5000, &linear, 0},
        {"zero-width mask reads 0, inverted", 1048.8f, &zeroWidth, 5000, &inverted, 1049},
        {"zero-height mask reads 0, inverted", 1048.8f, &zeroHeight, 5000, &inverted, 1049},
        {"mask shorter than its size reads 0, inverted", 1048.8f, &tooFewBytes, 5000, &inverted, 1049},
        {"full mask, inverted", 1048.8f, &full, 5000, &inverted, 0},
    };
    for (const Case& c : cases) {
        // The temporary mesh lives until this full expression ends, so the surface stays usable
        // for the whole call. Keeping the surface in a variable needs a named mesh beside it.
        EXPECT_EQ(Extracted(SquareMetre().Surface(), Dense(c.density), *c.mask, c.budget, *c.rule).size(), c.expected)
            << c.name;
    }
}

TEST(GrassSurfaceExtractorTest, UnusableTrianglesAreSkippedAlone) {
    // The mesh starts with vertices 0 to 2, so the added ones are 3 to 6. Each bad index triple
    // below breaks one precondition, and the good first triangle must still give its full 1049
    // blades.
    Mesh mesh = SquareMetre();
    mesh.vertices.push_back(Vertex(0, 0, 0));
    mesh.vertices.push_back(Vertex(50, 0, 0));
    mesh.vertices.push_back(Vertex(100, 0, 0));
    mesh.vertices.push_back(Vertex(kNaN, 0, 0));
    mesh.indices.insert(mesh.indices.end(), {3, 4, 5});   // collinear
    mesh.indices.insert(mesh.indices.end(), {0, 0, 2});   // repeated corner
    mesh.indices.insert(mesh.indices.end(), {0, 1, 99});  // index past the vertices
    mesh.indices.insert(mesh.indices.end(), {0, 1, 6});   // NaN corner
    mesh.indices.insert(mesh.indices.end(), {0, 1});      // an incomplete triangle at the end
    const std::vector<GrassAnchor> anchors = Extracted(mesh.Surface(), Dense(1048.8f), FullMask(), 100000);
    ASSERT_EQ(anchors.size(), 1049u);
    for (const GrassAnchor& a : anchors) {
        // The count alone could hide a bad triangle contributing blades in place of the good one;
        // the reference shows that each blade grew on the first triangle.
        EXPECT_EQ(Unpack(a.sourceReference).vertices, (std::array<std::uint32_t, 3>{0, 1, 2}));
    }

    Mesh two = SquareMetre();
    EXPECT_TRUE(Extracted(two.Surface(), Dense(1048.8f), FullMask(), 100000).size() == 1049u);
    // Two indices form no complete triangle, so the result is empty even though all the vertices
    // are present.
    two.indices.resize(2);
    EXPECT_TRUE(Extracted(two.Surface(), Dense(1048.8f), FullMask(), 100000).empty());

    // A source-triangle list whose length does not match the triangles: nothing.
    const Mesh square = SquareMetre();
    GrassSourceSurface surface = square.Surface();
    // Two entries against one triangle. Both entries name valid vertices, so it is the length
    // alone that empties the result.
    const std::vector<std::array<std::uint32_t, 3>> wrong{{0, 1, 2}, {0, 1, 2}};
    surface.source_triangles = wrong;
    EXPECT_TRUE(
        GrassSurfaceExtractor::ExtractAnchors(surface, LinearRule(), Dense(1048.8f), FullMask(), 100000).empty());
}

TEST(GrassSurfaceExtractorTest, SourceReferenceRebuildsThePosition) {
    const Mesh grid = FlatGrid(10, 1000.0f);
    const std::vector<GrassAnchor> anchors = Extracted(grid.Surface(), Dense(20.0f), FullMask(), 100000);
    // The grid has 10 x 10 cells of 100 units, each split into two triangles of 0.5 m^2. At 20 per
    // m^2 that is exactly 10 candidates per triangle and 2000 over 200 triangles, with nothing to
    // round.
    ASSERT_EQ(anchors.size(), 2000u);
    std::set<std::array<std::uint32_t, 3>> triangles;
    for (std::size_t t = 0; t + 2 < grid.indices.size(); t += 3) {
        // The triples keep the order of the index buffer, and the lookup below compares them in
        // order. A reference with the same corners in another order would fail, as its weights
        // would belong to the wrong vertices.
        triangles.insert({grid.indices[t], grid.indices[t + 1], grid.indices[t + 2]});
    }
    for (const GrassAnchor& a : anchors) {
        const SourceReference ref = Unpack(a.sourceReference);
        ASSERT_TRUE(triangles.count(ref.vertices)) << ref.vertices[0] << " " << ref.vertices[1];
        // The two stored weights must not sum above 1, or the first corner's weight, which is
        // derived from them, would be negative and the rebuilt point would leave the triangle.
        ASSERT_LE(ref.w1 + ref.w2, 1.0f + 1e-6f);
        const float w0 = 1.0f - ref.w1 - ref.w2;
        for (int axis = 0; axis < 3; ++axis) {
            const float rebuilt = w0 * grid.vertices[ref.vertices[0]].position[axis] +
                                  ref.w1 * grid.vertices[ref.vertices[1]].position[axis] +
                                  ref.w2 * grid.vertices[ref.vertices[2]].position[axis];
            // Weights are bytes: half a step of 1/255 on each of two 100-unit edges, one more step when
            // the second weight gives way to the first.
            ASSERT_NEAR(rebuilt, a.position[axis], 1.0f);
        }
        ASSERT_NEAR(a.uv[0], a.position[0] / 1000.0f, 1e-4f);
        ASSERT_NEAR(a.uv[1], a.position[2] / 1000.0f, 1e-4f);
    }
}

TEST(GrassSurfaceExtractorTest, BudgetBelowTheCandidatesIsSharedByArea) {
    // 200 triangles of 0.5 m^2 at 50 per m^2: 25 candidates each, 5000 in all.
    const Mesh grid = FlatGrid(10, 1000.0f);
    for (std::uint32_t budget : {1u, 199u, 1234u, 4999u, 5000u, 7000u}) {
        SCOPED_TRACE(budget);
        const std::vector<GrassAnchor> anchors = Extracted(grid.Surface(), Dense(50.0f), FullMask(), budget);
        EXPECT_EQ(anchors.size(), std::min(budget, 5000u));
        std::map<std::array<std::uint32_t, 3>, int> perTriangle;
        for (const GrassAnchor& a : anchors) {
            ++perTriangle[Unpack(a.sourceReference).vertices];
        }
        // Equal areas give equal shares, with the remainder handed out one blade at a time. For
        // budget 1234 the share is 1234 / 200 = 6, and the 34 left over lift some triangles to 7.
        // For 199 the share is 0 and no triangle may hold more than one.
        const int floorShare = static_cast<int>(std::min(budget, 5000u) / 200);
        for (const auto& [triangle, count] : perTriangle) {
            EXPECT_GE(count, floorShare);
            EXPECT_LE(count, floorShare + 1);
        }
    }
    // Blades the mask rejects are not replaced: the output stays at or below the budget.
    const std::vector<GrassAnchor> gradient = Extracted(grid.Surface(), Dense(50.0f), GradientMask(), 1234);
    // The gradient accepts about half of the candidates, so roughly 617 of 1234 are expected. The
    // lower bound of 400 leaves room for chance.
    EXPECT_LT(gradient.size(), 1234u);
    EXPECT_GT(gradient.size(), 400u);
}

TEST(GrassSurfaceExtractorTest, MaskDecidesWhereBladesGrow) {
    const Mesh grid = FlatGrid(10, 1000.0f);
    const std::vector<GrassAnchor> half = Extracted(grid.Surface(), Dense(20.0f), HalfMask(), 100000);
    ASSERT_FALSE(half.empty());
    for (const GrassAnchor& a : half) {
        ASSERT_GE(a.uv[0], 0.5f);
    }
    // Half the area, all of it accepted: half the candidates give or take the border.
    EXPECT_NEAR(static_cast<double>(half.size()), 1000.0, 60.0);

    // A gradient thins in proportion: more blades on the bright side.
    const std::vector<GrassAnchor> gradient = Extracted(grid.Surface(), Dense(100.0f), GradientMask(), 100000);
    std::size_t left = 0;
    std::size_t right = 0;
    for (const GrassAnchor& a : gradient) {
        (a.uv[0] < 0.5f ? left : right) += 1;
    }
    EXPECT_NEAR(static_cast<double>(left + right), 5000.0, 300.0);
    // A linear ramp puts one quarter of the accepted blades in the left half and three quarters in
    // the right, a ratio near 3 to 1, so a factor of 2 leaves a margin.
    EXPECT_GT(right, 2 * left);

    // Wrapping: uv 0..2 with a repeat override reads the half mask twice across the grid.
    Mesh doubled = grid;
    for (GrassSourceVertex& v : doubled.vertices) {
        // u now runs from 0 to 2 over 1000 units, so u = 0.5 lies at x = 250 and u = 1 at x = 500.
        v.uv[0] *= 2.0f;
    }
    GrassPlacementRule repeat = LinearRule();
    repeat.Wrap = GrassWrapOverride::Repeat;
    GrassPlacementRule clamp = LinearRule();
    clamp.Wrap = GrassWrapOverride::Clamp;
    std::size_t repeatedLeft = 0;
    for (const GrassAnchor& a : Extracted(doubled.Surface(), Dense(20.0f), HalfMask(), 100000, repeat)) {
        repeatedLeft += a.position[0] < 500.0f ? 1 : 0;
        // Repeating leaves blades at x 250 to 500 and 750 to 1000. The left-hand count would look
        // the same when clamped; this check on the fraction is what excludes x 500 to 750, where u
        // is 1.0 to 1.5.
        EXPECT_GE(a.uv[0] - std::floor(a.uv[0]), 0.5f);
    }
    EXPECT_GT(repeatedLeft, 300u);
    // Clamped, everything past uv 0.5 is bright: three quarters of the grid.
    const std::size_t clamped = Extracted(doubled.Surface(), Dense(20.0f), HalfMask(), 100000, clamp).size();
    EXPECT_NEAR(static_cast<double>(clamped), 1500.0, 60.0);
}

// Anchors of runs that differ only in thinning are the same blades when their seeds are.
std::set<std::uint32_t> Seeds(const std::vector<GrassAnchor>& anchors) {
    std::set<std::uint32_t> seeds;
    for (const GrassAnchor& a : anchors) {
        seeds.insert(a.seed);
    }
    return seeds;
}

bool Includes(const std::set<std::uint32_t>& outer, const std::set<std::uint32_t>& inner) {
    // std::includes needs both ranges sorted by the same order, which iterating a std::set
    // provides.
    return std::includes(outer.begin(), outer.end(), inner.begin(), inner.end());
}

TEST(GrassSurfaceExtractorTest, ClusterNoiseThinsMonotonically) {
    const Mesh grid = FlatGrid(10, 1000.0f);
    // Only strength and coverage change between runs. The inclusion checks work because a
    // candidate keeps its seed whatever these two are; a seed that depended on them would make the
    // same blade look like a different one.
    const auto run = [&](float strength, float coverage) {
        GrassGenerationSettings generation = Dense(20.0f);
        generation.ClusterStrength = strength;
        generation.ClusterCoverage = coverage;
        generation.ClusterScale = 150.0f;
        return Extracted(grid.Surface(), generation, FullMask(), 100000);
    };
    // Strength 0 evaluates no noise: every candidate grows, whatever the coverage.
    EXPECT_EQ(run(0.0f, 0.0f).size(), 2000u);
    EXPECT_EQ(run(-1.0f, 0.0f).size(), 2000u);
    // Strength at or above 1 is the noise mask alone.
    const std::vector<GrassAnchor> one = run(1.0f, 0.4f);
    // Compared by bytes, so clamping must leave order and fields identical as well as the number
    // of blades.
    EXPECT_TRUE(SameBytes(one, run(3.0f, 0.4f)));
    EXPECT_LT(one.size(), 2000u);
    EXPECT_GT(one.size(), 0u);
    // A negative coverage is coverage 0.
    EXPECT_TRUE(SameBytes(run(1.0f, -0.5f), run(1.0f, 0.0f)));
    // More coverage or less strength only ever adds blades.
    const std::set<std::uint32_t> sparse = Seeds(run(1.0f, 0.2f));
    const std::set<std::uint32_t> medium = Seeds(one);
    const std::set<std::uint32_t> dense = Seeds(run(1.0f, 0.9f));
    const std::set<std::uint32_t> weak = Seeds(run(0.5f, 0.4f));
    EXPECT_TRUE(Includes(medium, sparse));
    EXPECT_TRUE(Includes(dense, medium));
    EXPECT_TRUE(Includes(weak, medium));
    EXPECT_LT(sparse.size(), medium.size());
    EXPECT_LT(medium.size(), dense.size());
    EXPECT_LT(medium.size(), weak.size());
}

// 16 m^2 at 20 per m^2 gives the 320 anchors. Only positions are compared, in output order, so the
// test makes no claim about other fields when the key changes.
TEST(GrassSurfaceExtractorTest, StructuredPatternIgnoresTheGeometryKey) {
    const Mesh grid = FlatGrid(4, 400.0f);
    const auto positions = [&](float randomness, std::uint64_t geometry) {
        GrassGenerationSettings generation = Dense(20.0f);
        generation.IndividualRandomness = randomness;
        std::vector<std::array<float, 3>> out;
        for (const GrassAnchor& a : Extracted(grid.Surface(geometry), generation, FullMask(), 100000)) {
            out.push_back(a.position);
        }
        return out;
    };
    const auto a0 = positions(0.0f, 0x1111);
    ASSERT_EQ(a0.size(), 320u);
    EXPECT_EQ(a0, positions(0.0f, 0x2222));
    EXPECT_EQ(a0, positions(-3.0f, 0x3333));  // clamped to 0
    // Only the low 32 bits of the key enter the stream.
    EXPECT_EQ(positions(1.0f, 0x1111), positions(1.0f, 0xABCD00000000ull | 0x1111));
    EXPECT_NE(positions(1.0f, 0x1111), positions(1.0f, 0x2222));
    // A partial randomness must already let the key through, not only the full value.
    EXPECT_NE(positions(0.5f, 0x1111), positions(0.5f, 0x2222));
    EXPECT_NE(a0, positions(1.0f, 0x1111));
}

TEST(GrassSurfaceExtractorTest, FullyCoveringOverlayRemovesWhatItCovers) {
    const Mesh grid = FlatGrid(10, 1000.0f);
    const std::vector<GrassAnchor> plain = Extracted(grid.Surface(), Dense(20.0f), FullMask(), 100000);

    // Two triangles half a unit above the left half (x < 500), opaque.
    auto set = std::make_shared<GrassOverlaySet>();
    // The sheet reaches 10 units past the grid on its outer sides, leaving x = 500 as the only
    // overlay edge that crosses it.
    const std::array<std::array<float, 3>, 4> corners{
        {{-10, 0.5f, -10}, {500, 0.5f, -10}, {-10, 0.5f, 1010}, {500, 0.5f, 1010}}};
    // Both index orders give normals that point up, towards +y, and the two triangles share the
    // diagonal from corner 1 to corner 2.
    for (const std::array<int, 3>& tri : {std::array<int, 3>{0, 2, 1}, std::array<int, 3>{1, 2, 3}}) {
        GrassOverlayTriangle overlay;
        for (int i = 0; i < 3; ++i) {
            overlay.vertices[i].position = corners[tri[i]];
        }
        overlay.surfaceKey = 7;
        // Preparation comes before push_back, which stores a copy; anything prepared on the local
        // triangle afterwards would not reach the set.
        ASSERT_TRUE(PrepareGrassOverlayTriangle(overlay));
        set->triangles.push_back(overlay);
    }
    GrassSourceSurface surface = grid.Surface();
    surface.overlays = set;
    const std::vector<GrassAnchor> covered = Extracted(surface, Dense(20.0f), FullMask(), 100000);

    std::vector<std::uint32_t> expected;
    for (const GrassAnchor& a : plain) {
        // Blades within 0.01 of the overlay's edge may fall either way through rounding, so they
        // are left out of both lists.
        if (a.position[0] > 500.01f) {
            expected.push_back(a.seed);
        }
    }
    std::vector<std::uint32_t> actual;
    for (const GrassAnchor& a : covered) {
        ASSERT_GE(a.position[0], 499.99f);
        if (a.position[0] > 500.01f) {
            actual.push_back(a.seed);
        }
    }
    // Comparing sequences, not sets, requires the surviving blades to keep their seeds and their
    // order, with no replacements added for the covered ones.
    EXPECT_EQ(actual, expected);
    EXPECT_NEAR(static_cast<double>(covered.size()), 1000.0, 60.0);
}

// Looking straight down the -z axis from far behind the grid's back edge, away from it.
GrassSourceView ViewAway() {
    GrassSourceView view;
    // Column-major perspective looking down -z from (500, 100, -2000), translation folded in.
    const float f = 1.0f;
    const float nearPlane = 1.0f;
    const float farPlane = 10000.0f;
    const std::array<float, 3> eye{500.0f, 100.0f, -2000.0f};
    view.view_projection = {f,
                            0,
                            0,
                            0,
                            0,
                            f,
                            0,
                            0,
                            0,
                            0,
                            farPlane / (nearPlane - farPlane),
                            -1,
                            -f * eye[0],
                            -f * eye[1],
                            -eye[2] * farPlane / (nearPlane - farPlane) + nearPlane * farPlane / (nearPlane - farPlane),
                            eye[2]};
    view.eye = eye;
    view.distance_limit = 100000.0f;
    view.reference_distance = 200.0f;
    view.minimum_weight = 0.01f;
    view.margin = 10.0f;
    return view;
}

// Looking down -z at the grid from above its near edge (z = 1000), tilted down by 45 degrees.
GrassSourceView ViewOver() {
    // Starts from the other view to keep its distance limit, reference distance, minimum weight
    // and margin; only the matrix and the eye are replaced, and the two must describe the same
    // camera.
    GrassSourceView view = ViewAway();
    const float c = std::sqrt(0.5f);
    // The centre ray falls 300 units while moving 300 towards -z, so it meets the ground at z =
    // 800. Clip w is about 283 at the near edge, z = 1000, and about 990 at z = 0.
    const std::array<float, 3> eye{500.0f, 300.0f, 1100.0f};
    // View rows: right (1, 0, 0); up (0, c, -c); back (0, c, c).
    const float back[3] = {0, c, c};
    const float up[3] = {0, c, -c};
    const auto dot = [&](const float* r) { return r[0] * eye[0] + r[1] * eye[1] + r[2] * eye[2]; };
    const float nearPlane = 1.0f;
    const float farPlane = 10000.0f;
    const float a = farPlane / (nearPlane - farPlane);
    const float b = nearPlane * farPlane / (nearPlane - farPlane);
    // Rows of projection x view: x = right, y = up, z = a * back + b, w = -back.
    std::array<float, 16> m{};
    const float rowX[4] = {1, 0, 0, -eye[0]};
    const float rowY[4] = {up[0], up[1], up[2], -dot(up)};
    const float rowZ[4] = {a * back[0], a * back[1], a * back[2], -a * dot(back) + b};
    const float rowW[4] = {-back[0], -back[1], -back[2], dot(back)};
    // Writes the rows into column-major storage: row r of column c goes to element c * 4 + r.
    for (int col = 0; col < 4; ++col) {
        m[col * 4 + 0] = rowX[col];
        m[col * 4 + 1] = rowY[col];
        m[col * 4 + 2] = rowZ[col];
        m[col * 4 + 3] = rowW[col];
    }
    view.view_projection = m;
    view.eye = eye;
    return view;
}

TEST(GrassSurfaceExtractorTest, ViewLimitedSurfaceOutsideTheFrustumSplitsByArea) {
    const Mesh grid = FlatGrid(10, 1000.0f);
    const std::vector<GrassAnchor> plain = Extracted(grid.Surface(), Dense(50.0f), FullMask(), 1234);
    GrassSourceSurface surface = grid.Surface();
    surface.view_limited = true;
    surface.view = ViewAway();
    const std::vector<GrassAnchor> away = Extracted(surface, Dense(50.0f), FullMask(), 1234);
    ASSERT_EQ(away.size(), 1234u);
    // With nothing in view there is no basis for favouring a triangle, so the budget must be spent
    // in full and split as it is without a view, down to identical bytes.
    EXPECT_TRUE(SameBytes(away, plain));
}

TEST(GrassSurfaceExtractorTest, ViewLimitedBudgetFavoursWhatIsNearAndSeen) {
    const Mesh grid = FlatGrid(10, 1000.0f);
    GrassSourceSurface surface = grid.Surface();
    surface.view_limited = true;
    surface.view = ViewOver();
    const std::vector<GrassAnchor> seen = Extracted(surface, Dense(50.0f), FullMask(), 1234);
    ASSERT_EQ(seen.size(), 1234u);
    std::size_t nearRow = 0;
    std::size_t farRow = 0;
    for (const GrassAnchor& a : seen) {
        // Each of these bands is one row of cells, a tenth of the area, and would get about 123
        // blades from an area split. A ratio above 3 can therefore only come from the view.
        nearRow += a.position[2] >= 900.0f ? 1 : 0;
        farRow += a.position[2] < 100.0f ? 1 : 0;
    }
    EXPECT_GT(nearRow, 3 * farRow);
    // Every triangle keeps part of its share by area.
    EXPECT_GT(farRow, 0u);
    // The source reference still names the grid's own triangles.
    for (const GrassAnchor& a : seen) {
        const SourceReference ref = Unpack(a.sourceReference);
        ASSERT_LT(ref.vertices[0], grid.vertices.size());
        const float w0 = 1.0f - ref.w1 - ref.w2;
        const float x = w0 * grid.vertices[ref.vertices[0]].position[0] +
                        ref.w1 * grid.vertices[ref.vertices[1]].position[0] +
                        ref.w2 * grid.vertices[ref.vertices[2]].position[0];
        ASSERT_NEAR(x, a.position[0], 1.0f);
    }
}

TEST(GrassSurfaceExtractorTest, ViewLimitedLongTrianglesAreCutAndReferToTheirSource) {
    // One 1000 x 2000 triangle: pieces down to 400 units, weights inside the source triangle.
    Mesh big;
    // With these corners the second weight follows x and the first follows z, which lets the
    // checks below read a position straight from a weight.
    big.vertices = {Vertex(0, 0, 0, 0, 0), Vertex(0, 0, 2000, 0, 1), Vertex(1000, 0, 0, 1, 0)};
    big.indices = {0, 1, 2};
    GrassSourceSurface surface = big.Surface();
    surface.view_limited = true;
    surface.view = ViewAway();
    const std::vector<GrassAnchor> anchors = Extracted(surface, Dense(1.0f), FullMask(), 100000);
    // 100 m^2 at 1 per m^2, cut into pieces that each round their count up.
    EXPECT_GE(anchors.size(), 100u);
    for (const GrassAnchor& a : anchors) {
        const SourceReference ref = Unpack(a.sourceReference);
        ASSERT_EQ(ref.vertices, (std::array<std::uint32_t, 3>{0, 1, 2}));
        // One step of 1/255 is 3.92 units over 1000 and 7.84 over 2000. Half a step plus one more
        // for the second weight is 5.88, within 6; half a step for the first is 3.92, within 8.
        // Weights relative to a cut piece would miss by far more.
        ASSERT_NEAR(ref.w2 * 1000.0f, a.position[0], 6.0f);
        ASSERT_NEAR(ref.w1 * 2000.0f, a.position[2], 8.0f);
    }
}

TEST(GrassValueNoiseTest, LatticePointsAndContinuity) {
    for (std::uint32_t seed : {0u, 1u, 0x6D2B79F5u}) {
        for (int i : {-3, 0, 2}) {
            for (int j : {-1, 0, 5}) {
                // Casting a negative coordinate to unsigned wraps modulo 2^32, which is well
                // defined, so -3 hashes the same way everywhere.
                const std::uint32_t key =
                    seed ^ static_cast<std::uint32_t>(i) * 0x9E3779B9u ^ static_cast<std::uint32_t>(j) * 0x85EBCA6Bu;
                // Exact equality is required: at whole coordinates the neighbouring lattice points
                // must have no weight at all.
                EXPECT_EQ(ValueNoise(static_cast<float>(i), static_cast<float>(j), seed),
                          GrassStableVisibilityValue(key));
            }
        }
        // The step of 0.37 lands at varied places within the cells, on both sides of zero, while y
        // = 1.5 stays halfway between two lattice rows.
        for (float x = -4.0f; x < 4.0f; x += 0.37f) {
            const float a = ValueNoise(x, 1.5f, seed);
            EXPECT_GE(a, 0.0f);
            EXPECT_LT(a, 1.0f);
            EXPECT_NEAR(a, ValueNoise(x + 1e-3f, 1.5f, seed), 5e-3f);
        }
        // Across a lattice line the two cells agree.
        EXPECT_NEAR(ValueNoise(0.9999f, 0.3f, seed), ValueNoise(1.0f, 0.3f, seed), 1e-3f);
        // -0.0001 belongs to cell -1, so the cell must come from rounding down. Truncating towards
        // zero would put it in cell 0 with a negative fraction.
        EXPECT_NEAR(ValueNoise(0.3f, -0.0001f, seed), ValueNoise(0.3f, 0.0f, seed), 1e-3f);
    }
}

}  // namespace
}  // namespace Frelk::Wexor
