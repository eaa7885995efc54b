/*
 * Integrates a field's radiance, weighted by the clamped cosine to a normal, over the whole sphere
 * of directions, cut into full circles through the frame axis v. IntegrateContinuous doubles the
 * number of phi intervals until two estimates agree; each estimate applies a Gauss-Legendre rule
 * in phi, and each circle is split at its kinks and refined piece by piece in theta. Four
 * components travel together: three for radiance and one for the cosine-weighted share of sky.
 * Convergence is reported only when both the outer and the section tolerances are met.
 */
#include "frelk/wexor/gi/reference/ContinuousIntegration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "frelk/wexor/gi/reference/GaussLegendre.h"
#include "frelk/wexor/gi/reference/SectorQuadrature.h"

namespace Frelk::Renderer::DiffuseGi {

namespace {

constexpr double kPi = std::numbers::pi;

// r, g, b and A.
using Components = std::array<double, 4>;

void AddScaled(Components& sum, const Components& value, double scale) {
    for (std::size_t i = 0; i < sum.size(); ++i) {
        sum[i] += value[i] * scale;
    }
}

double LargestMagnitude(const Components& value) {
    double largest = 0.0;
    for (const double component : value) {
        largest = std::max(largest, std::fabs(component));
    }
    return largest;
}

struct SectionIntegral {
    Components value{};
    std::uint32_t largestOrder = 0;
    bool converged = true;
};

// One piece [p, q] of a section with the rule of `order`.
Components PieceRule(const AngularField& field, const SectionFrame& frame, const Vec3& t, double a, double b, double p,
                     double q, std::uint32_t order, const Rgb& sky) {
    // The rule's nodes lie in [-1, 1] and its weights sum to 2, so `middle` and `half` map both
    // onto [p, q].
    const GaussLegendreRule& rule = GaussLegendre(order);
    const double middle = 0.5 * (p + q);
    const double half = 0.5 * (q - p);
    Components sum{};
    for (std::size_t i = 0; i < rule.nodes.size(); ++i) {
        const double theta = middle + half * rule.nodes[i];
        const double lobe = std::max(a * std::cos(theta) + b * std::sin(theta), 0.0);
        // |sin(theta)| is the solid-angle factor, absolute because theta also runs over negative
        // angles. Dividing by pi normalises the clamped cosine, so a constant radiance of 1
        // integrates to 1.
        const double weight = half * rule.weights[i] * std::fabs(std::sin(theta)) * lobe / kPi;
        const FieldSample sample = field.Sample(Add(Scale(frame.v, std::cos(theta)), Scale(t, std::sin(theta))));
        if (sample.kind == 0) {
            AddScaled(sum, {sample.radiance.r, sample.radiance.g, sample.radiance.b, 0.0}, weight);
        } else {
            AddScaled(sum, {sky.r, sky.g, sky.b, 1.0}, weight);
        }
    }
    return sum;
}

SectionIntegral IntegrateSection(const AngularField& field, const SectionFrame& frame, const Vec3& normal, double phi,
                                 const Rgb& sky, const ContinuousOptions& options) {
    SectionIntegral section;
    const Vec3 t = frame.Tangent(phi);
    const double a = Dot(normal, frame.v);
    const double b = Dot(normal, t);
    // With no component of the normal in this plane there is no lobe. The negated comparison
    // catches NaN as well, and both cases return zero marked as converged.
    if (!(a * a + b * b > 0.0)) {
        return section;
    }
    // |sin(theta)| has a kink at 0, and the lobe and the field add theirs. Cutting there keeps the
    // integrand smooth within a piece, which a higher order needs to pay off.
    std::vector<double> breakpoints{0.0};
    AppendLobeEdges(a, b, breakpoints);
    field.SectionBreakpoints(frame.v, t, breakpoints);
    const std::vector<double> points = Pieces(-kPi, kPi, breakpoints);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const double p = points[i];
        const double q = points[i + 1];
        const double middle = 0.5 * (p + q);
        // Lobe edges are breakpoints, so the sign at the midpoint holds for the whole piece.
        if (!(a * std::cos(middle) + b * std::sin(middle) > 0.0)) {
            continue;  // the piece lies outside the lobe
        }
        Components estimate = PieceRule(field, frame, t, a, b, p, q, 2, sky);
        std::uint32_t order = 2;
        bool converged = false;
        // Each order is compared with the one before: 2 with 4, 4 with 8. A maximum below 4 allows
        // no comparison and leaves the piece unconverged.
        for (std::uint32_t next = 4; next <= options.sectionMaximumOrder; next *= 2) {
            const Components refined = PieceRule(field, frame, t, a, b, p, q, next, sky);
            double difference = 0.0;
            for (std::size_t c = 0; c < refined.size(); ++c) {
                difference = std::max(difference, std::fabs(refined[c] - estimate[c]));
            }
            estimate = refined;
            order = next;
            // The largest component sets the relative scale for all four, so a faint channel
            // beside a bright one cannot hold up convergence.
            if (difference <= std::max(options.sectionAbsoluteTolerance,
                                       options.sectionRelativeTolerance * LargestMagnitude(refined))) {
                converged = true;
                break;
            }
            // Leaves before the doubling could wrap to 0 for a maximum near the 32-bit limit,
            // which would keep the loop condition true.
            if (next > options.sectionMaximumOrder / 2) {
                break;
            }
        }
        AddScaled(section.value, estimate, 1.0);
        section.largestOrder = std::max(section.largestOrder, std::min(options.sectionMaximumOrder, order));
        section.converged = section.converged && converged;
    }
    return section;
}

struct Estimate {
    Components value{};
    std::uint32_t largestOrder = 0;
    bool sectionsConverged = true;
};

Estimate IntegrateIntervals(const AngularField& field, const SectionFrame& frame, const Vec3& normal, const Rgb& sky,
                            const ContinuousOptions& options, std::uint32_t intervals) {
    Estimate estimate;
    const GaussLegendreRule& rule = GaussLegendre(options.pointsPerInterval);
    // phi spans only pi because theta already covers a full circle; 2 pi would count each
    // direction twice. Eight intervals are about 0.393 wide, with the first midpoint at 0.196.
    const double width = kPi / static_cast<double>(intervals);
    for (std::uint32_t k = 0; k < intervals; ++k) {
        const double middle = (static_cast<double>(k) + 0.5) * width;
        for (std::size_t i = 0; i < rule.nodes.size(); ++i) {
            const double phi = middle + 0.5 * width * rule.nodes[i];
            const SectionIntegral section = IntegrateSection(field, frame, normal, phi, sky, options);
            AddScaled(estimate.value, section.value, 0.5 * width * rule.weights[i]);
            estimate.largestOrder = std::max(estimate.largestOrder, section.largestOrder);
            estimate.sectionsConverged = estimate.sectionsConverged && section.converged;
        }
    }
    return estimate;
}

ContinuousResult Finish(const Estimate& estimate, std::uint32_t intervals, double change, bool converged) {
    ContinuousResult result;
    result.J = {estimate.value[0], estimate.value[1], estimate.value[2]};
    result.A = estimate.value[3];
    result.intervals = intervals;
    result.largestOrder = estimate.largestOrder;
    result.lastRelativeChange = change;
    result.converged = converged;
    return result;
}

}  // namespace

ContinuousResult IntegrateContinuous(const AngularField& field, const SectionFrame& frame, const Vec3& normal,
                                     const Rgb& sky, const ContinuousOptions& options) {
    std::uint32_t intervals = 8;
    Estimate estimate = IntegrateIntervals(field, frame, normal, sky, options, intervals);
    // Below 9 there is no doubled estimate to compare with, so the first one is returned as
    // unconverged with a change of 0.
    if (options.maximumIntervals < 9) {
        return Finish(estimate, intervals, 0.0, false);
    }
    std::uint32_t largestOrder = estimate.largestOrder;
    double change = 0.0;
    bool converged = false;
    while (intervals < options.maximumIntervals) {
        intervals *= 2;
        const Estimate refined = IntegrateIntervals(field, frame, normal, sky, options, intervals);
        change = 0.0;
        bool withinTolerance = true;
        // Each component is held to its own refined value with no absolute floor, so a zero
        // component passes only if it was zero before. The 1e-300 keeps the reported change from
        // becoming 0 / 0.
        for (std::size_t c = 0; c < refined.value.size(); ++c) {
            const double difference = std::fabs(refined.value[c] - estimate.value[c]);
            change = std::max(change, difference / std::max(std::fabs(refined.value[c]), 1e-300));
            withinTolerance = withinTolerance && difference <= std::fabs(refined.value[c]) * options.relativeTolerance;
        }
        largestOrder = std::max(largestOrder, refined.largestOrder);
        estimate = refined;
        // Agreement ends the doubling even if a section missed its own tolerance; the result is
        // then reported as unconverged.
        if (withinTolerance) {
            converged = refined.sectionsConverged;
            break;
        }
    }
    estimate.largestOrder = largestOrder;
    return Finish(estimate, intervals, change, converged);
}

}  // namespace Frelk::Renderer::DiffuseGi
