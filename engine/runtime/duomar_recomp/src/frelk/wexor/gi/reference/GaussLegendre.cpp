/*
 * Builds Gauss-Legendre quadrature rules on [-1, 1] by Newton iteration on the Legendre
 * polynomial, and keeps each rule for the life of the program.
 */
#include "frelk/wexor/gi/reference/GaussLegendre.h"

#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

namespace Frelk::Renderer::DiffuseGi {

namespace {

// P'_n(x), from the recurrence P_k = ((2k - 1) x P_{k-1} - (k - 1) P_{k-2}) / k; P_n(x) in `value`.
double LegendreDerivative(std::uint32_t n, double x, double& value) {
    double previous = 1.0;
    value = x;
    for (std::uint32_t k = 2; k <= n; ++k) {
        const double next = ((2.0 * k - 1.0) * x * value - (k - 1.0) * previous) / static_cast<double>(k);
        previous = value;
        value = next;
    }
    // Undefined at x = 1 and x = -1; the roots sought lie strictly between them.
    return static_cast<double>(n) * (x * value - previous) / (x * x - 1.0);
}

GaussLegendreRule MakeRule(std::uint32_t n) {
    GaussLegendreRule rule;
    if (n < 2) {
        rule.nodes = {0.0};
        rule.weights = {2.0};
        return rule;
    }
    rule.nodes.assign(n, 0.0);
    rule.weights.assign(n, 0.0);
    // Roots are symmetric, so only half are solved, largest first; storing -x at the front gives
    // ascending nodes. For n = 2 the guess cos(0.3 pi) = 0.588 converges to 0.577 with weight 1.
    // For odd n the middle root writes the same slot twice.
    for (std::uint32_t i = 0; i < (n + 1) / 2; ++i) {
        double x = std::cos(std::numbers::pi * (static_cast<double>(i) + 0.75) / (static_cast<double>(n) + 0.5));
        double value = 0.0;
        for (int step = 0; step < 100; ++step) {
            const double derivative = LegendreDerivative(n, x, value);
            const double delta = value / derivative;
            x -= delta;
            if (std::fabs(delta) <= 1e-16) {
                break;
            }
        }
        // Evaluated again because x moved after the last derivative was taken.
        const double derivative = LegendreDerivative(n, x, value);
        const double weight = 2.0 / ((1.0 - x * x) * derivative * derivative);
        rule.nodes[i] = -x;
        rule.nodes[n - 1 - i] = x;
        rule.weights[i] = weight;
        rule.weights[n - 1 - i] = weight;
    }
    return rule;
}

}  // namespace

const GaussLegendreRule& GaussLegendre(std::uint32_t n) {
    // A node-based map: a rule, once inserted, never moves.
    static std::mutex mutex;
    static std::map<std::uint32_t, GaussLegendreRule> rules;
    // Orders 0 and 1 share the one-point rule.
    const std::uint32_t key = n < 2 ? 1 : n;
    // Held while a rule is built, so concurrent callers never build the same one twice.
    const std::lock_guard lock(mutex);
    auto found = rules.find(key);
    if (found == rules.end()) {
        found = rules.emplace(key, MakeRule(key)).first;
    }
    return found->second;
}

}  // namespace Frelk::Renderer::DiffuseGi
