// The reference estimators over fields of spherical caps: the cap field's sampling and breakpoints, and
// the sector estimate approaching the continuous integral as the sectors get finer.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "frelk/wexor/gi/reference/AngularField.h"
#include "frelk/wexor/gi/reference/ContinuousIntegration.h"
#include "frelk/wexor/gi/reference/SectorEstimator.h"
#include "frelk/wexor/gi/reference/SectorQuadrature.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;
constexpr double kPi = std::numbers::pi;

FieldSample Surface(double r, double g, double b) {
    FieldSample sample;
    sample.kind = 0;
    sample.radiance = {r, g, b};
    return sample;
}

FieldSample Sky() {
    FieldSample sample;
    sample.kind = 1;
    return sample;
}

TEST(CapField, TheFirstCapHoldingADirectionAnswersAndTangentCapsMergeTheirBreakpoints) {
    const CapField field(Sky(), {Cap{{0, 0, 2}, 0.5, Surface(1, 0, 0)}, Cap{{0, 0, 1}, 0.8, Surface(0, 1, 0)}});
    EXPECT_EQ(field.Sample({0, 0, 1}).radiance.r, 1.0) << "overlapping caps: the first listed";
    EXPECT_EQ(field.Sample(Normalize({std::sin(0.7), 0, std::cos(0.7)})).radiance.g, 1.0);
    EXPECT_EQ(field.Sample({1, 0, 0}).kind, 1);
    const CapField scaled = field.Scaled(3.0);
    EXPECT_EQ(scaled.Sample({0, 0, 1}).radiance.r, 3.0);
    EXPECT_EQ(scaled.Sample({1, 0, 0}).radiance.r, 0.0);

    // A cap whose edge just touches the section plane (its direction 0.4 rad out of it, radius 0.4).
    const CapField tangent(Sky(), {Cap{{std::sin(0.4), 0, std::cos(0.4)}, 0.4, Surface(1, 1, 1)}});
    std::vector<double> breakpoints;
    tangent.SectionBreakpoints({0, 0, 1}, {0, 1, 0}, breakpoints);
    ASSERT_EQ(breakpoints.size(), 2u);
    EXPECT_NEAR(breakpoints[0], breakpoints[1], 1e-7);
    std::vector<double> exact{0.25, 0.25};
    EXPECT_EQ(Pieces(-kPi, kPi, exact), (std::vector<double>{-kPi, 0.25, kPi}));
    // A cap that misses the section adds nothing.
    const CapField away(Sky(), {Cap{{1, 0, 0}, 0.3, Surface(1, 1, 1)}});
    breakpoints.clear();
    away.SectionBreakpoints({0, 0, 1}, {0, 1, 0}, breakpoints);
    EXPECT_TRUE(breakpoints.empty());
}

TEST(SectorEstimator, AnOpenSkyGivesTheSkyAndFullVisibility) {
    const CapField sky(Sky(), {});
    const SectionFrame frame = SectionFrame::FromView({0, 0, 1});
    SectorEstimatorSettings settings;
    settings.sky = {0.5, 0.25, 1.0};
    const SectorEstimate estimate = EstimateSectors(sky, frame, {0, 0, 1}, settings);
    // Every section's weights sum to its mass; a normal along v has mass 1/pi in every section.
    EXPECT_NEAR(estimate.A, 1.0, 1e-12);
    EXPECT_NEAR(estimate.J.r, 0.5, 1e-12);
    EXPECT_NEAR(estimate.J.b, 1.0, 1e-12);
    EXPECT_EQ(estimate.confidence, 1.0);
    EXPECT_EQ(estimate.sections, 8u);
    SectorEstimatorSettings none = settings;
    none.sections = 0;
    const SectorEstimate empty = EstimateSectors(sky, frame, {0, 0, 1}, none);
    EXPECT_EQ(empty.A, 0.0);
    EXPECT_EQ(empty.sections, 0u);
}

TEST(SectorEstimator, FinerSectorsApproachTheContinuousIntegral) {
    const Vec3 normal = Normalize({0.3, -0.2, 1.0});
    const SectionFrame frame = SectionFrame::FromView({0, 0, 1});
    const Rgb sky{0.2, 0.3, 0.4};
    const std::vector<CapField> fields = {
        CapField(Sky(), {Cap{{0.5, 0.2, 1.0}, 0.35, Surface(2, 1, 0.5)}}),
        CapField(Sky(),
                 {Cap{{-0.6, 0.3, 0.7}, 0.6, Surface(0.1, 0.9, 0.3)}, Cap{{0.4, -0.5, 0.6}, 0.25, Surface(4, 0, 0)}}),
        CapField(Surface(0.05, 0.05, 0.05), {Cap{{0, 0, 1}, 0.9, Sky()}}),
    };
    // Caps enter and leave the sections as they turn, so the integral over the sections converges slowly:
    // a relative tolerance of 1e-4 is met by 256 section intervals.
    ContinuousOptions options;
    options.relativeTolerance = 1e-4;
    options.maximumIntervals = 256;
    for (std::size_t f = 0; f < fields.size(); ++f) {
        const ContinuousResult exact = IntegrateContinuous(fields[f], frame, normal, sky, options);
        EXPECT_TRUE(exact.converged) << f << " change " << exact.lastRelativeChange << " intervals " << exact.intervals;
        double previous = 1e9;
        for (const std::uint32_t sectors : {8u, 32u, 256u}) {
            SectorEstimatorSettings settings;
            settings.sections = 64;
            settings.sectorsPerSection = sectors;
            settings.sky = sky;
            const SectorEstimate estimate = EstimateSectors(fields[f], frame, normal, settings);
            const double error = std::fabs(estimate.J.r - exact.J.r) + std::fabs(estimate.J.g - exact.J.g) +
                                 std::fabs(estimate.A - exact.A);
            EXPECT_LT(error, previous) << "field " << f << " sectors " << sectors;
            previous = error;
            const SectorEstimate single = EstimateSectorsF32(fields[f], frame, normal, settings);
            EXPECT_NEAR(single.J.r, estimate.J.r, 1e-4) << f;
            EXPECT_NEAR(single.A, estimate.A, 1e-4) << f;
        }
        EXPECT_LT(previous, 0.02) << "field " << f;
    }
}

TEST(ContinuousIntegration, RefinementLimits) {
    const CapField field(Sky(), {Cap{{0.2, 0.1, 1.0}, 0.3, Surface(1, 1, 1)}});
    const SectionFrame frame = SectionFrame::FromView({0, 0, 1});
    ContinuousOptions options;
    options.maximumIntervals = 8;
    const ContinuousResult first = IntegrateContinuous(field, frame, {0, 0, 1}, {}, options);
    EXPECT_FALSE(first.converged);
    EXPECT_EQ(first.intervals, 8u);
    EXPECT_EQ(first.lastRelativeChange, 0.0);
    options.maximumIntervals = 20;
    options.relativeTolerance = 0.0;  // never met: the doubling runs until it passes the maximum
    EXPECT_EQ(IntegrateContinuous(field, frame, {0, 0, 1}, {}, options).intervals, 32u);
    options.sectionMaximumOrder = 2;
    const ContinuousResult coarse = IntegrateContinuous(field, frame, {0, 0, 1}, {}, options);
    EXPECT_FALSE(coarse.converged);
    EXPECT_EQ(coarse.largestOrder, 2u);
}

}  // namespace
