// The sector model against numpy's Gauss-Legendre rules and scipy's quadrature of the sector weight
// integral (tests/fixtures/gi/gi_oracle.py, run at build time), and the identities between its closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <vector>

#include <nlohmann/json.hpp>

#include "frelk/wexor/gi/SectorModel.h"
#include "frelk/wexor/gi/reference/GaussLegendre.h"
#include "frelk/wexor/gi/reference/SectorQuadrature.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;
// Holds the closed-form sector weights against stored reference numbers and against one another.
// The oracle tests walk lists in one shared JSON document and allow an absolute error plus a
// relative one, so that an expected value near zero does not demand an impossible match. The
// remaining tests need no stored numbers: sectors that tile -pi to pi must sum to the section's
// mass, a shifted or wrapped interval must keep its weight, and a frame's axes must stay
// perpendicular. Limits such as empty intervals, zero normals and capped orders are pinned to
// exact results.
constexpr double kPi = std::numbers::pi;

// The file is parsed on the first call, and later callers share that document. A missing or
// unreadable file makes the parse throw, which fails the test that asked for it.
const nlohmann::json& Oracle() {
    static const nlohmann::json oracle = nlohmann::json::parse(std::ifstream(WEXOR_TEST_GI_ORACLE));
    return oracle;
}

TEST(SectorModel, AnalyticQuadratureAndFloatWeightsMatchScipy) {
    const nlohmann::json& cases = Oracle().at("quad");
    ASSERT_GT(cases.size(), 100u);
    QuadratureOptions options;
    options.maximumOrder = 256;
    int converged = 0;
    for (const nlohmann::json& c : cases) {
        const double a = c.at("a"), b = c.at("b"), lo = c.at("lo"), hi = c.at("hi"), expected = c.at("value");
        const std::string where = c.dump();
        // With an expected value of 0.1 the closed form may be off by 1.1e-12, the float version
        // by 4e-6 and the quadrature by 1.1e-11.
        EXPECT_NEAR(SectorWeightAnalytic(a, b, lo, hi), expected, 1e-13 + 1e-11 * std::fabs(expected)) << where;
        EXPECT_NEAR(SectorWeightAnalyticF32(static_cast<float>(a), static_cast<float>(b), static_cast<float>(lo),
                                            static_cast<float>(hi)),
                    expected, 2e-6 + 2e-5 * std::fabs(expected))
            << where;
        const QuadratureResult quadrature = SectorWeightQuadrature(a, b, lo, hi, options);
        // A result that did not converge makes no claim about its accuracy, so its value is left
        // uncompared.
        if (quadrature.converged) {
            ++converged;
            EXPECT_NEAR(quadrature.value, expected, 1e-12 + 1e-10 * std::fabs(expected)) << where;
        }
    }
    // Without this bound a quadrature that never converged would pass, its comparisons all
    // skipped. The division is in integers: for 101 cases the bound is 90, so 91 must converge.
    EXPECT_GT(converged, static_cast<int>(cases.size()) * 9 / 10);
}

TEST(SectorModel, GaussLegendreRulesMatchNumpy) {
    for (const auto& [order, rule] : Oracle().at("leggauss").items()) {
        const GaussLegendreRule& ours = GaussLegendre(static_cast<std::uint32_t>(std::stoul(order)));
        const std::vector<double> nodes = rule.at("nodes");
        const std::vector<double> weights = rule.at("weights");
        // Both sides must have the same length before the loop indexes ours by the oracle's count.
        ASSERT_EQ(ours.nodes.size(), nodes.size()) << order;
        double sum = 0.0;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_NEAR(ours.nodes[i], nodes[i], 1e-14) << order << " node " << i;
            EXPECT_NEAR(ours.weights[i], weights[i], 1e-14) << order << " weight " << i;
            sum += ours.weights[i];
        }
        // The weights integrate the constant 1 over [-1, 1], whose length is 2.
        EXPECT_NEAR(sum, 2.0, 1e-13) << order;
    }
    // Order 0 yields the very same rule object as order 1, the midpoint rule with one node at 0
    // and weight 2.
    EXPECT_EQ(&GaussLegendre(0), &GaussLegendre(1));
    EXPECT_EQ(GaussLegendre(1).nodes, std::vector<double>{0.0});
    EXPECT_EQ(GaussLegendre(1).weights, std::vector<double>{2.0});
}

// Normals in the section plane, among them lobes that cross +-pi.
const double kAngles[] = {0.0, 0.7, -1.9, kPi / 2, -kPi / 2, kPi - 0.01, -kPi + 0.01, kPi, 2.5};

TEST(SectorModel, SectorsSumToTheSectionMassAndTheClosedFormsAgree) {
    // The weight integrates |sin t| * max(0, a cos t + b sin t) / pi. For (1, 0) the two halves of
    // the lobe give 1/2 each, so 1/pi; for (0, 1) it is sin squared over [0, pi], pi/2, so 0.5.
    EXPECT_DOUBLE_EQ(SectorWeightAnalytic(1.0, 0.0, -kPi, kPi), 1.0 / kPi);
    EXPECT_DOUBLE_EQ(SectionMass(1.0, 0.0), 1.0 / kPi);
    EXPECT_DOUBLE_EQ(SectionMass(0.0, 1.0), 0.5);
    EXPECT_EQ(SectorWeightAnalytic(0.0, 0.0, -kPi, kPi), 0.0);
    EXPECT_EQ(SectorWeightAnalytic(1.0, 0.3, 0.5, 0.5), 0.0);
    EXPECT_EQ(SectorWeightAnalytic(1.0, 0.3, 0.6, 0.5), 0.0);
    EXPECT_EQ(SectionMass(0.0, 0.0), 0.0);
    for (const double gamma : kAngles) {
        for (const double length : {0.3, 1.0}) {
            const double a = length * std::cos(gamma);
            const double b = length * std::sin(gamma);
            const double mass = SectionMass(a, b);
            EXPECT_NEAR(SectorWeightAnalytic(a, b, -kPi, kPi), mass, 1e-15) << gamma;
            for (const std::uint32_t sectors : {1u, 7u, 64u, 256u}) {
                double sum = 0.0;
                for (std::uint32_t j = 0; j < sectors; ++j) {
                    const double lo = -kPi + j * 2.0 * kPi / sectors;
                    // The last sector ends at kPi itself, so rounding cannot leave a gap at the
                    // end. The other upper ends use the same expression as the next sector's lower
                    // end, so neighbours share an identical edge.
                    const double hi = j + 1 == sectors ? kPi : -kPi + (j + 1) * 2.0 * kPi / sectors;
                    sum += SectorWeightAnalytic(a, b, lo, hi);
                }
                EXPECT_NEAR(sum, mass, 1e-14) << gamma << " " << sectors;
            }
            // An interval wrapping past pi equals its two pieces; 2 pi or more is the whole section.
            EXPECT_NEAR(IntervalWeight(a, b, 3.0, 3.0 + kPi),
                        SectorWeightAnalytic(a, b, 3.0, kPi) + SectorWeightAnalytic(a, b, -kPi, 3.0 + kPi - 2 * kPi),
                        1e-15);
            EXPECT_EQ(IntervalWeight(a, b, -1.0, -1.0 + 2 * kPi), mass);
            EXPECT_EQ(IntervalWeight(a, b, -9.0, 9.0), mass);
            EXPECT_NEAR(IntervalWeight(a, b, -1.0 + 2 * kPi, 0.5 + 2 * kPi), SectorWeightAnalytic(a, b, -1.0, 0.5),
                        1e-15);
            // The cumulative share is relative to the mass, so it ends at 1 for both lengths, and
            // angles outside [-pi, pi] take the value of the nearer end.
            EXPECT_EQ(Cumulative(a, b, -kPi), 0.0);
            EXPECT_NEAR(Cumulative(a, b, kPi), 1.0, 1e-15);
            EXPECT_EQ(Cumulative(a, b, -7.0), 0.0);
            EXPECT_NEAR(Cumulative(a, b, 7.0), 1.0, 1e-15);
        }
    }
}

TEST(SectorModel, QuadratureLimitsAndPieces) {
    QuadratureOptions options;
    options.maximumOrder = 1;
    const QuadratureResult single = SectorWeightQuadrature(1.0, 0.2, 0.1, 1.1, options);
    EXPECT_FALSE(single.converged);
    EXPECT_EQ(single.orderReached, 1u);
    // Without the split the interval is one piece, so order 1 is a single evaluation: half-length
    // 0.5 times weight 2 times the integrand at the middle, 0.6.
    options.splitAtLobeEdges = false;
    const double middle = 0.6;
    EXPECT_DOUBLE_EQ(SectorWeightQuadrature(1.0, 0.2, 0.1, 1.1, options).value,
                     0.5 * 2.0 * std::fabs(std::sin(middle)) * (std::cos(middle) + 0.2 * std::sin(middle)) / kPi);
    const QuadratureResult empty = SectorWeightQuadrature(1.0, 0.2, 1.0, 1.0, QuadratureOptions{});
    EXPECT_TRUE(empty.converged);
    EXPECT_EQ(empty.value, 0.0);
    EXPECT_EQ(empty.pieces, 0u);
    // Breakpoints are sorted and merged, and those outside the interval or on its ends add
    // nothing: six values leave only 0 and 0.5 inside, which makes three pieces.
    EXPECT_EQ(Pieces(-1.0, 1.0, {0.5, 0.5, -3.0, 1.0, 0.0, -1.0}), (std::vector<double>{-1.0, 0.0, 0.5, 1.0}));
    std::vector<double> edges;
    AppendLobeEdges(0.0, 0.0, edges);
    EXPECT_TRUE(edges.empty());
    AppendLobeEdges(-1.0, 0.0, edges);  // gamma = pi: the edges pi/2 and 3 pi/2, wrapped to -pi/2
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_NEAR(edges[0], kPi / 2, 1e-15);
    EXPECT_NEAR(edges[1], -kPi / 2, 1e-15);
    EXPECT_EQ(WrapAngle(-kPi), kPi) << "-pi wraps to pi: the range is (-pi, pi]";
}

TEST(SectorModel, SectionFramesAreOrthonormal) {
    for (const Vec3 view : {Vec3{0, 0, -1}, Vec3{0.95, 0.1, 0.2}, Vec3{-3, 4, 12}, Vec3{1, 0, 0}}) {
        const SectionFrame frame = SectionFrame::FromView(view);
        EXPECT_NEAR(Dot(frame.v, frame.v), 1.0, 1e-15);
        EXPECT_NEAR(Dot(frame.e1, frame.e1), 1.0, 1e-15);
        EXPECT_NEAR(Dot(frame.e2, frame.e2), 1.0, 1e-15);
        EXPECT_NEAR(Dot(frame.v, frame.e1), 0.0, 1e-15);
        EXPECT_NEAR(Dot(frame.v, frame.e2), 0.0, 1e-15);
        EXPECT_NEAR(Dot(frame.e1, frame.e2), 0.0, 1e-15);
        // The second argument is the angle from v, so the dot product is cos 1.1, about 0.454.
        const Vec3 d = frame.Direction(0.4, 1.1);
        EXPECT_NEAR(Dot(d, frame.v), std::cos(1.1), 1e-15);
    }
    // A zero view has no direction. Its v stays zero rather than becoming NaN, which would fail
    // the comparison below.
    const SectionFrame degenerate = SectionFrame::FromView({0, 0, 0});
    EXPECT_EQ(Dot(degenerate.v, degenerate.v), 0.0);
}

}  // namespace
