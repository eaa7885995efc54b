/*
 * Integrates the sector weight numerically, as |sin(theta)| times the clamped lobe over pi. The
 * interval is cut where the integrand has kinks, because Gauss-Legendre rules converge quickly
 * only on smooth pieces. Each piece is then refined by doubling the order until two successive
 * estimates agree, and the pieces are summed.
 */
#include "frelk/wexor/gi/reference/SectorQuadrature.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "frelk/wexor/gi/reference/GaussLegendre.h"

namespace Frelk::Renderer::DiffuseGi {

namespace {

constexpr double kPi = std::numbers::pi;

// The kinks come from the absolute value at theta = 0 and from the clamp where the lobe changes
// sign.
double Integrand(double a, double b, double theta) {
    return std::fabs(std::sin(theta)) * std::max(a * std::cos(theta) + b * std::sin(theta), 0.0) / kPi;
}

// Maps the rule's nodes from [-1, 1] onto the piece; the factor half is the change of variable.
double Rule(std::uint32_t order, double a, double b, double middle, double half) {
    const GaussLegendreRule& rule = GaussLegendre(order);
    double sum = 0.0;
    for (std::size_t i = 0; i < rule.nodes.size(); ++i) {
        sum += rule.weights[i] * Integrand(a, b, middle + half * rule.nodes[i]);
    }
    return half * sum;
}

}  // namespace

// The remainder lies in [-pi, pi]; moving -pi to pi leaves one representative per angle, in (-pi,
// pi].
double WrapAngle(double angle) {
    const double wrapped = std::remainder(angle, 2.0 * kPi);
    return wrapped <= -kPi ? wrapped + 2.0 * kPi : wrapped;
}

// a cos + b sin equals a cosine centred on gamma, so it vanishes a quarter turn to either side.
// For a = 1, b = 0 the edges are -pi/2 and pi/2. A zero lobe has no edges.
void AppendLobeEdges(double a, double b, std::vector<double>& out) {
    if (!(a * a + b * b > 0.0)) {
        return;
    }
    const double gamma = std::atan2(b, a);
    out.push_back(WrapAngle(gamma - kPi / 2.0));
    out.push_back(WrapAngle(gamma + kPi / 2.0));
}

// Returns the ends and the breakpoints strictly between them, sorted and without duplicates, so
// neighbouring points always bound a piece of nonzero width.
std::vector<double> Pieces(double lo, double hi, const std::vector<double>& breakpoints) {
    std::vector<double> points{lo, hi};
    for (const double point : breakpoints) {
        if (point > lo && point < hi) {
            points.push_back(point);
        }
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

QuadratureResult SectorWeightQuadrature(double a, double b, double lo, double hi, const QuadratureOptions& options) {
    QuadratureResult result;
    lo = std::clamp(lo, -kPi, kPi);
    hi = std::clamp(hi, -kPi, kPi);
    // An empty interval counts as converged with value zero.
    if (!(hi > lo)) {
        result.converged = true;
        return result;
    }
    std::vector<double> breakpoints;
    if (options.splitAtLobeEdges) {
        breakpoints.push_back(0.0);
        AppendLobeEdges(a, b, breakpoints);
    }
    const std::vector<double> points = Pieces(lo, hi, breakpoints);
    result.converged = true;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const double middle = 0.5 * (points[i] + points[i + 1]);
        const double half = 0.5 * (points[i + 1] - points[i]);
        double estimate = Rule(1, a, b, middle, half);
        std::uint32_t order = 1;
        bool converged = false;
        double difference = 0.0;
        // Order 1 has nothing to be compared with, so a maximum below 2 leaves the piece
        // unconverged.
        if (options.maximumOrder >= 2) {
            for (std::uint32_t next = 2; next <= options.maximumOrder; next *= 2) {
                const double refined = Rule(next, a, b, middle, half);
                difference = std::fabs(refined - estimate);
                estimate = refined;
                order = next;
                // The absolute tolerance lets pieces with a value near zero finish, where the
                // relative one would demand almost exact agreement.
                if (difference <= std::max(options.absoluteTolerance, options.relativeTolerance * std::fabs(refined))) {
                    converged = true;
                    break;
                }
                // A maximum of 10 tries 2, 4 and 8 and stops, as 8 is more than 5. Testing before
                // the doubling also keeps next from overflowing.
                if (next > options.maximumOrder / 2) {
                    break;  // the next order would exceed the maximum
                }
            }
        }
        result.value += estimate;
        ++result.pieces;
        result.orderReached = std::max(result.orderReached, std::min(options.maximumOrder, order));
        result.largestLastDifference = std::max(result.largestLastDifference, difference);
        // One unconverged piece marks the whole result, though its last estimate is still in the
        // sum.
        result.converged = result.converged && converged;
    }
    return result;
}

}  // namespace Frelk::Renderer::DiffuseGi
