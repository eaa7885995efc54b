// Overlay geometry: triangle preparation, which overlay triangles a source triangle considers, the
// survival of an anchor under them, mask sampling with the overlay's wraps, the footprint measurement and
// the resolution of the overlays' textures on copies.
#include "frelk/wexor/grass/overlays/GrassOverlaySet.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/overlays/GrassOverlayCoverage.h"
#include "frelk/wexor/grass/overlays/GrassOverlayFootprint.h"

namespace Frelk::Wexor {
namespace {

// NaN compares false with everything, so a plain range check can let it through; several cases
// below use it for that reason.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The source triangle of every case: on the ground plane, area 50.
const GrassTrianglePositions kSource{{{0, 0, 0}, {10, 0, 0}, {0, 0, 10}}};

// Builds an unprepared triangle: bounds, normal and inverse determinant are left for
// PrepareGrassOverlayTriangle. The uv is x and z over 10, so it runs from 0 to 1 across the source
// triangle, and the height does not affect it.
GrassOverlayTriangle Triangle(GrassTrianglePositions positions, std::uint64_t key = 1,
                              std::shared_ptr<const GrassOverlayAlpha> alpha = nullptr) {
    GrassOverlayTriangle triangle;
    for (std::size_t i = 0; i < 3; ++i) {
        triangle.vertices[i].position = positions[i];
        triangle.vertices[i].uv = {positions[i][0] / 10.0f, positions[i][2] / 10.0f};
    }
    triangle.surfaceKey = key;
    triangle.alpha = std::move(alpha);
    return triangle;
}

// For cases that need a usable triangle. A failed preparation is reported but does not stop the
// test, so later failures in the same test may follow from it.
GrassOverlayTriangle Prepared(GrassTrianglePositions positions, std::uint64_t key = 1,
                              std::shared_ptr<const GrassOverlayAlpha> alpha = nullptr) {
    GrassOverlayTriangle triangle = Triangle(positions, key, std::move(alpha));
    EXPECT_TRUE(PrepareGrassOverlayTriangle(triangle));
    return triangle;
}

// Covers the whole source triangle with room to spare.
GrassTrianglePositions Covering(float lift = 0.0f) {
    // The long side lies on x + z = 40, while the source reaches x + z = 10, and the other two
    // sides are 20 units outside it. No source point is near an edge.
    return {{{-20, lift, -20}, {60, lift, -20}, {-20, lift, 60}}};
}

// A translucent overlay whose alpha is its first stage's constant.
std::shared_ptr<const GrassOverlayAlpha> ConstantAlpha(float alpha) {
    auto overlay = std::make_shared<GrassOverlayAlpha>();
    overlay->translucent = true;
    // Source 14 is the stage constant and 15 the previous result, each in the first alpha source
    // field. The zero operation is a replace, which reads that field alone.
    overlay->tevStageWords[0] = {14u << 16, 0, 0, 0};
    // The later stages must pass the result on: words left at zero would select the primary alpha
    // and discard the constant.
    for (std::size_t stage = 1; stage < 6; ++stage) {
        overlay->tevStageWords[stage] = {15u << 16, 0, 0, 0};
    }
    overlay->tevStageConstants[0][3] = alpha;
    return overlay;
}

TEST(GrassOverlaySetTest, PreparationRejectsDegenerateAndNonFiniteTriangles) {
    struct Case {
        const char* name;
        GrassOverlayTriangle triangle;
        bool prepared;
    };
    // Collinear and repeated corners both span no area, which would leave no normal and a
    // determinant of zero to invert.
    std::vector<Case> cases{
        {"usable", Triangle(kSource), true},
        {"collinear", Triangle({{{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}}), false},
        {"a repeated corner", Triangle({{{0, 0, 0}, {0, 0, 0}, {0, 0, 10}}}), false},
        {"infinite position", Triangle({{{0, 0, 0}, {std::numeric_limits<float>::infinity(), 0, 0}, {0, 0, 10}}}),
         false},
    };
    Case nanUv{"NaN uv", Triangle(kSource), false};
    // The positions stay valid here and in the next case, so the rejection must come from checking
    // the other vertex values too.
    nanUv.triangle.vertices[2].uv[1] = kNaN;
    cases.push_back(nanUv);
    Case nanAlpha{"NaN primary alpha", Triangle(kSource), false};
    nanAlpha.triangle.vertices[1].primaryAlpha = kNaN;
    cases.push_back(nanAlpha);
    // The loop variable is not const because preparation writes its results into the triangle.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrepareGrassOverlayTriangle(c.triangle), c.prepared);
    }
    GrassOverlayTriangle triangle = Prepared({{{1, 2, 3}, {11, 2, 3}, {1, 2, 13}}});
    EXPECT_EQ(triangle.boundsMin, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(triangle.boundsMax, (std::array<float, 3>{11, 2, 13}));
    // The edges (10, 0, 0) and (0, 0, 10) have the cross product (0, -100, 0), so this winding
    // faces down after normalising.
    EXPECT_EQ(triangle.normal, (std::array<float, 3>{0, -1, 0}));
    // The determinant is the product of the squared edge lengths minus the square of their dot
    // product: 100 * 100 - 0.
    EXPECT_FLOAT_EQ(triangle.inverseDeterminant, 1.0f / (100.0f * 100.0f));
}

TEST(GrassOverlaySetTest, OnlyNearbyParallelTrianglesAreConsideredInSurfaceKeyOrder) {
    const float tilt = 2.0f * std::numbers::pi_v<float> / 180.0f;
    // The rise stays below the height that the half-unit case accepts, so the 2 degree case can
    // fail on its angle alone. A quarter of it is about half a degree.
    const float rise = 10.0f * std::tan(tilt);  // 0.35 over a 10-unit run: within a unit of the plane
    struct Case {
        const char* name;
        GrassTrianglePositions positions;
        bool considered;
    };
    // Swapping two corners flips the normal, and the triangle still counts, so the angle check
    // must ignore the sign. The cases place the height limit between 0.5 and 1.5 units and the
    // angle limit between 0.5 and 2 degrees; a gap of 0.5 beside the bounds is accepted.
    const Case cases[] = {
        {"coplanar", Covering(), true},
        {"facing the other way", {{Covering()[0], Covering()[2], Covering()[1]}}, true},
        {"half a unit above", Covering(0.5f), true},
        {"1.5 units above", Covering(1.5f), false},
        {"tilted by 2 degrees", {{{0, 0, 0}, {10, rise, 0}, {0, 0, 10}}}, false},
        {"tilted by half a degree", {{{0, 0, 0}, {10, rise / 4, 0}, {0, 0, 10}}}, true},
        {"beside the bounds", {{{30, 0, 0}, {40, 0, 0}, {30, 0, 10}}}, false},
        {"within the bounds' margin", {{{10.5f, 0, 0}, {20, 0, 0}, {10.5f, 0, 10}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrassOverlaySet set;
        set.triangles.push_back(Prepared(c.positions));
        EXPECT_EQ(GrassOverlaysForTriangle(kSource, set).size(), c.considered ? 1u : 0u);
    }

    GrassOverlaySet set;
    // The large key has its top bit set: compared as signed it would be negative and come first.
    // Each key appears twice, so the order within a key shows as well.
    for (const std::uint64_t key : {0x8000000000000000ull, 7ull, 0x8000000000000000ull, 7ull}) {
        set.triangles.push_back(Prepared(Covering(), key));
    }
    // The result points into set.triangles, so the set must outlive it and must not grow while the
    // pointers are in use.
    const std::vector<const GrassOverlayTriangle*> selected = GrassOverlaysForTriangle(kSource, set);
    ASSERT_EQ(selected.size(), 4u);
    EXPECT_EQ(selected[0], &set.triangles[1]);  // unsigned order, stable within a key
    EXPECT_EQ(selected[1], &set.triangles[3]);
    EXPECT_EQ(selected[2], &set.triangles[0]);
    EXPECT_EQ(selected[3], &set.triangles[2]);
    // A source triangle without area has no plane to compare with, so it gets no overlays although
    // the set covers it.
    EXPECT_TRUE(GrassOverlaysForTriangle({{{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}}, set).empty());
}

// Survival is 1 minus coverage. Triangles that share a key count as one surface and the strongest
// wins: 102 and 179 leave 76/255, about 0.30. Multiplying them would give about 0.18 and thin the
// grass twice under one overlay.
TEST(GrassOverlaySetTest, SurvivalTakesTheStrongestCoverageWithinAnOverlayAndMultipliesOverlays) {
    // Constants quantise to whole bytes: 0.4 is 102/255, 0.7 is 179/255 and 0.5 is 128/255.
    const std::vector<GrassOverlayTriangle> sameOverlay{Prepared(Covering(), 1, ConstantAlpha(0.4f)),
                                                        Prepared(Covering(), 1, ConstantAlpha(0.7f))};
    // Different keys are separate layers, so their survivals multiply: 127/255 squared is about
    // 0.25.
    const std::vector<GrassOverlayTriangle> twoOverlays{Prepared(Covering(), 1, ConstantAlpha(0.5f)),
                                                        Prepared(Covering(), 2, ConstantAlpha(0.5f))};
    // No alpha is given, which counts as full coverage, so survival here is 0 or 1 and shows
    // directly whether the point was inside.
    const std::vector<GrassOverlayTriangle> edge{Prepared(kSource)};
    struct Case {
        const char* name;
        const std::vector<GrassOverlayTriangle>* triangles;
        std::array<float, 3> point;
        float survival;
    };
    const Case cases[] = {
        {"two triangles of one overlay", &sameOverlay, {2, 0, 2}, 1.0f - 179.0f / 255.0f},
        {"two overlays", &twoOverlays, {2, 0, 2}, (127.0f / 255.0f) * (127.0f / 255.0f)},
        {"on the edge within the tolerance", &edge, {5, 0, -1e-5f}, 0.0f},
        {"just outside the edge", &edge, {5, 0, -1e-3f}, 1.0f},
        {"none", nullptr, {2, 0, 2}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty list is the case without overlays: nothing thins the anchor and survival stays
        // 1.
        std::vector<const GrassOverlayTriangle*> pointers;
        if (c.triangles != nullptr) {
            for (const GrassOverlayTriangle& triangle : *c.triangles) {
                pointers.push_back(&triangle);
            }
        }
        EXPECT_NEAR(GrassOverlaySurvival(c.point, pointers), c.survival, 1e-6f);
    }
}

std::shared_ptr<const GrassScalarMask> Row(std::vector<std::uint8_t> values) {
    auto mask = std::make_shared<GrassScalarMask>();
    // The width must be read before the values are moved out below; afterwards the parameter no
    // longer holds them reliably.
    mask->width = static_cast<std::uint16_t>(values.size());
    mask->height = 1;
    mask->values = std::move(values);
    return mask;
}

TEST(GrassOverlaySetTest, MasksAreSampledWithTheOverlaysWrapsAndFilter) {
    const std::shared_ptr<const GrassScalarMask> row = Row({10, 20, 30, 40});
    struct Case {
        const char* name;
        GrassTextureWrap wrap;
        bool linear;
        float u;
        float value;  // in bytes
    };
    // Four texels put the centres at 0.125, 0.375, 0.625 and 0.875. Nearest takes floor(4u): 1.3
    // mirrors to 0.7, then 2.8, texel 2. Repeating -0.25 gives 0.75 and texel 3; dropping the sign
    // would give texel 1. Linear works from 4u - 0.5: u = 0 is -0.5, halfway between the wrapped
    // texel 40 and the first texel 10, which is 25.
    const Case cases[] = {
        {"mirror at 1.1 reads 0.9", GrassTextureWrap::Mirror, false, 1.1f, 40},
        {"mirror at 1.3 reads 0.7", GrassTextureWrap::Mirror, false, 1.3f, 30},
        {"mirror at -0.1 reads 0.1", GrassTextureWrap::Mirror, false, -0.1f, 10},
        {"repeat keeps the sign of u", GrassTextureWrap::Repeat, false, -0.25f, 40},
        {"repeat at 1.3", GrassTextureWrap::Repeat, false, 1.3f, 20},
        {"clamp above", GrassTextureWrap::Clamp, false, 2.0f, 40},
        {"clamp below", GrassTextureWrap::Clamp, false, -1.0f, 10},
        {"linear between texel centres", GrassTextureWrap::Clamp, true, 0.5f, 25},
        {"linear at a centre", GrassTextureWrap::Clamp, true, 0.375f, 20},
        {"linear repeat across the seam", GrassTextureWrap::Repeat, true, 0.0f, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrassOverlayAlpha overlay;
        overlay.wrapS = static_cast<std::uint8_t>(c.wrap);
        // The row is one texel high, so the vertical wrap cannot change the result; it is set to
        // match and just u is under test.
        overlay.wrapT = static_cast<std::uint8_t>(c.wrap);
        overlay.linearFilter = c.linear;
        EXPECT_NEAR(SampleGrassOverlayTexture(*row, {c.u, 0.5f}, overlay), c.value / 255.0f, 1e-6f);
    }
    GrassScalarMask malformed = *row;
    // Three values for a width of four: the size must be checked before indexing, and the mask
    // then reads as 0.
    malformed.values.pop_back();
    EXPECT_EQ(SampleGrassOverlayTexture(malformed, {0.5f, 0.5f}, GrassOverlayAlpha{}), 0.0f);
    // A NaN coordinate has no texel index, so it must be caught before the conversion to an
    // integer.
    EXPECT_EQ(SampleGrassOverlayTexture(*row, {kNaN, 0.5f}, GrassOverlayAlpha{}), 0.0f);
}

// A custom-mode overlay with a white custom mask, so its coverage is its strength everywhere.
std::shared_ptr<const GrassOverlayAlpha> CustomAlpha(float strength) {
    // The combiner words are not set up, because custom mode takes its coverage from the rule
    // image and the strength.
    auto overlay = std::make_shared<GrassOverlayAlpha>();
    overlay->rule.Mode = GrassMaskMode::Custom;
    overlay->rule.Strength = strength;
    overlay->ruleImage = Row({255});
    return overlay;
}

TEST(GrassOverlaySetTest, CustomModeCoversByTheRulesLevelTimesItsStrength) {
    // The primary alpha of 0 does not matter in custom mode: coverage is the white mask's 1.0
    // times 0.5.
    EXPECT_FLOAT_EQ(EvaluateGrassOverlayCoverage(*CustomAlpha(0.5f), {0.3f, 0.3f}, 0.0f), 0.5f);
    // A strength of 2 would give 2.0; the product is limited to full coverage.
    EXPECT_FLOAT_EQ(EvaluateGrassOverlayCoverage(*CustomAlpha(2.0f), {0.3f, 0.3f}, 0.0f), 1.0f);
    GrassOverlayAlpha missing = *CustomAlpha(1.0f);
    // A missing rule image covers nothing, so an overlay without its custom mask leaves the grass
    // alone instead of removing it.
    missing.ruleImage = nullptr;
    EXPECT_EQ(EvaluateGrassOverlayCoverage(missing, {0.3f, 0.3f}, 0.0f), 0.0f);
}

TEST(GrassOverlaySetTest, FootprintsMeasureTheClippedAreaAndItsCoverage) {
    struct Case {
        const char* name;
        GrassTrianglePositions overlay;
        std::shared_ptr<const GrassOverlayAlpha> alpha;
        double area;
        double effectiveArea;
    };
    // The half plane x <= 5 inside a large triangle: the source minus its corner beyond x = 5 (12.5).
    const GrassTrianglePositions leftPart{{{-100, 0, -100}, {5, 0, -100}, {5, 0, 100}}};
    // The effective area is the clipped area times the coverage: half a plane clips to 50 - 12.5 =
    // 37.5 and at 0.5 counts as 18.75. The area alone does not depend on the alpha.
    const Case cases[] = {
        {"covering without an alpha", Covering(), nullptr, 50.0, 50.0},
        {"covering at coverage 0.5", Covering(), CustomAlpha(0.5f), 50.0, 25.0},
        {"half a plane", leftPart, CustomAlpha(0.5f), 37.5, 18.75},
        {"inside the source", {{{1, 0, 1}, {3, 0, 1}, {1, 0, 3}}}, nullptr, 2.0, 2.0},
        {"beside the source", {{{20, 0, 0}, {30, 0, 0}, {20, 0, 10}}}, nullptr, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Measuring adds to the footprint it is given, so each case starts with a new one.
        GrassOverlayFootprint footprint;
        MeasureGrassOverlayFootprint(kSource, Prepared(c.overlay, 1, c.alpha), footprint);
        EXPECT_NEAR(footprint.area, c.area, 1e-3);
        // The effective area follows the rule in force, while the histograms below describe the
        // overlay's own alpha. That is why a custom coverage of 0.5 still fills the last bin.
        EXPECT_NEAR(footprint.effectiveArea, c.effectiveArea, 1e-3);
        // The custom overlay is opaque and untested (automatic coverage 1) and has no alpha mask (reads 1).
        EXPECT_NEAR(footprint.nativeCoverageHistogram[15], c.area, 1e-3);
        EXPECT_NEAR(footprint.textureAlphaHistogram[15], c.area, 1e-3);
        // No overlap must leave no stored triangle, not one with zero area.
        EXPECT_EQ(footprint.triangles.empty(), c.area == 0.0);
    }

    GrassOverlayFootprint degenerate;
    // The overlay covers the whole region, so the zero can come from nothing but the source's
    // missing area.
    MeasureGrassOverlayFootprint({{{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}}, Prepared(Covering()), degenerate);
    EXPECT_EQ(degenerate.area, 0.0);

    // The histograms take each sample's texture alpha and automatic coverage.
    auto textured = std::make_shared<GrassOverlayAlpha>(*ConstantAlpha(0.0f));
    // The combiner program reads its constant and not this mask. The two histograms therefore get
    // their zeros from different places: the texture's alpha and the evaluated coverage.
    textured->maskImages[3] = Row({0});
    GrassOverlayFootprint transparent;
    MeasureGrassOverlayFootprint(kSource, Prepared(Covering(), 1, textured), transparent);
    EXPECT_NEAR(transparent.textureAlphaHistogram[0], 50.0, 1e-3);
    EXPECT_NEAR(transparent.nativeCoverageHistogram[0], 50.0, 1e-3);
    EXPECT_NEAR(transparent.effectiveArea, 0.0, 1e-9);
}

TEST(GrassOverlaySetTest, FootprintsKeepAtMost4096TrianglesButSumEveryArea) {
    GrassOverlayFootprint footprint;
    const GrassOverlayTriangle small = Prepared({{{1, 0, 1}, {3, 0, 1}, {1, 0, 3}}});
    // The same small triangle of area 2 is measured into one footprint again and again. The limit
    // applies to the stored triangles: calls past it still add their area, so the total is 8200
    // and not 8192.
    for (int i = 0; i < 4100; ++i) {
        MeasureGrassOverlayFootprint(kSource, small, footprint);
    }
    EXPECT_EQ(footprint.triangles.size(), 4096u);
    EXPECT_NEAR(footprint.area, 2.0 * 4100, 1e-6);
}

TEST(GrassOverlaySetTest, HistogramBinsAndThePanelsFigures) {
    // Bin 0 is kept for zero and below and for NaN, and bin 15 for one and above, so partial
    // values share bins 1 to 14. The cases fit 1 + floor(14 * value): 0.5 gives 8 and 0.999 gives
    // 14, while even 1e-6 is not counted as transparent.
    const std::pair<float, std::size_t> bins[] = {{-1.0f, 0}, {0.0f, 0},    {kNaN, 0},  {1e-6f, 1},
                                                  {0.5f, 8},  {0.999f, 14}, {1.0f, 15}, {7.0f, 15}};
    for (const auto& [value, bin] : bins) {
        EXPECT_EQ(GrassFootprintHistogramBin(value), bin) << value;
    }
    GrassOverlayFootprint footprint;
    footprint.area = 40.0;
    footprint.effectiveArea = 10.0;
    footprint.nativeCoverageHistogram[0] = 3.0;
    // Partly covered area belongs to neither end bin, so these 5 units appear in neither the
    // transparent nor the opaque figure: 3 + 32 is 35 of the 40 overlapping.
    footprint.nativeCoverageHistogram[8] = 5.0;
    footprint.nativeCoverageHistogram[15] = 32.0;
    footprint.supported = true;
    const GrassOverlayFootprintFigures figures = GrassOverlayFootprintPanelFigures(footprint);
    EXPECT_EQ(figures.overlap, 40.0);
    EXPECT_EQ(figures.masked, 10.0);
    EXPECT_EQ(figures.transparent, 3.0);
    EXPECT_EQ(figures.opaque, 32.0);
    EXPECT_TRUE(figures.nativeAlpha);
}

TEST(GrassOverlaySetTest, ResolvingRunsEachSamplerOnceOnCopiesAndLeavesTheSetAlone) {
    int calls = 0;
    auto shared = std::make_shared<GrassOverlayAlpha>();
    // The sampler fills the alpha that is passed to it, so a mask ends up on whichever object the
    // resolver hands over. It captures the counter by reference, which has to outlive each call.
    shared->sampler = [&calls](GrassOverlayAlpha& alpha) {
        ++calls;
        alpha.maskImages[3] = Row({255});
    };
    auto set = std::make_shared<GrassOverlaySet>();
    // Two triangles share one alpha and the third has none: this checks that work is done once for
    // each alpha, not for each triangle, and that a null alpha is passed over.
    set->triangles = {Prepared(Covering(), 1, shared), Prepared(Covering(), 1, shared), Prepared(Covering(), 2)};
    const std::shared_ptr<const GrassOverlaySet> input = set;
    const std::shared_ptr<const GrassOverlaySet> resolved = ResolveGrassOverlayTextures(input);
    EXPECT_EQ(calls, 1);
    ASSERT_NE(resolved, input);
    // The copies keep the sharing: both triangles point to the same new alpha, so the sampled
    // image is not held twice.
    EXPECT_EQ(resolved->triangles[0].alpha, resolved->triangles[1].alpha);
    EXPECT_NE(resolved->triangles[0].alpha, shared);
    EXPECT_NE(resolved->triangles[0].alpha->maskImages[3], nullptr);
    // The copy's sampler is cleared once it has run, which marks the alpha as resolved and lets a
    // second pass skip it.
    EXPECT_FALSE(resolved->triangles[0].alpha->sampler);
    EXPECT_EQ(resolved->triangles[2].alpha, nullptr);
    // Whoever still holds the input set sees it unchanged, with its sampler ready to run and no
    // mask filled in.
    EXPECT_EQ(input->triangles[0].alpha, shared);  // the input and its alpha are untouched
    EXPECT_TRUE(shared->sampler);
    EXPECT_EQ(shared->maskImages[3], nullptr);

    // With no sampler left, the same pointer comes back and not an equal copy, so resolving again
    // is cheap; a null set passes through as null.
    EXPECT_EQ(ResolveGrassOverlayTextures(resolved), resolved);  // nothing left to run
    EXPECT_EQ(ResolveGrassOverlayTextures(nullptr), nullptr);
}

}  // namespace
}  // namespace Frelk::Wexor
