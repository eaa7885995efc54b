// The proportional budget split. Demands are visited in ascending order of maximum per weight, so the
// ones that saturate come first and every later one is uncapped; the floors of the uncapped shares then
// lose less than one unit each, and the largest remainders get those units back.

#include "frelk/wexor/grass/culling/GrassBudget.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Frelk::Wexor {

// Returns one entry per demand in input order, together summing to the smaller of total and the
// usable maxima. Weights 1, 1, 2 with maxima 2, 10, 10 and a total of 12: the first has share 3
// and is capped at 2; the other two share 10 as 3.33 and 6.67, floor to 3 and 6, and the spare
// unit goes to the larger fraction, giving 2, 3, 7.
std::vector<std::uint32_t> AllocateGrassBudget(std::span<const GrassBudgetDemand> demands, std::uint32_t total) {
    std::vector<std::uint32_t> result(demands.size(), 0);
    struct Active {
        std::size_t index;
        std::uint32_t maximum;
        double weight;  // normalised to the largest weight
        double key;     // maximum / weight
    };
    std::vector<Active> active;
    std::uint64_t maximaSum = 0;
    double largestWeight = 0.0;
    for (std::size_t i = 0; i < demands.size(); ++i) {
        const GrassBudgetDemand& demand = demands[i];
        // The negated comparison also catches a NaN weight; a skipped demand keeps its zero.
        if (!(demand.weight > 0.0) || !std::isfinite(demand.weight) || demand.maximum == 0) {
            continue;
        }
        active.push_back({i, demand.maximum, demand.weight, 0.0});
        maximaSum += demand.maximum;
        largestWeight = std::max(largestWeight, demand.weight);
    }
    const std::uint64_t target = std::min<std::uint64_t>(maximaSum, total);
    if (target == 0) {
        return result;
    }
    for (Active& a : active) {
        // Dividing by the largest weight keeps the sums below from overflowing, and the lower
        // bound keeps the divisor of the key above zero when the ratio underflows.
        a.weight = std::max(a.weight / largestWeight, DBL_MIN);
        a.key = static_cast<double>(a.maximum) / a.weight;
    }
    std::sort(active.begin(), active.end(),
              [](const Active& a, const Active& b) { return a.key != b.key ? a.key < b.key : a.index < b.index; });
    std::vector<double> suffixWeights(active.size() + 1, 0.0);
    // Entry j holds the weight of demand j and all after it, the ones still unsettled when the
    // capping loop reaches j.
    for (std::size_t j = active.size(); j-- > 0;) {
        suffixWeights[j] = suffixWeights[j + 1] + active[j].weight;
    }

    std::uint64_t allocated = 0;
    std::size_t j = 0;
    for (; j < active.size(); ++j) {
        const double share = active[j].weight / suffixWeights[j] * static_cast<double>(target - allocated);
        // The sort lets the loop stop here: later demands have at least this maximum per weight,
        // so they would not saturate either.
        if (share < static_cast<double>(active[j].maximum)) {
            break;
        }
        result[active[j].index] = active[j].maximum;
        allocated += active[j].maximum;
    }
    if (j == active.size()) {
        return result;
    }

    const double remaining = static_cast<double>(target - allocated);
    const double weightSum = suffixWeights[j];
    std::uint64_t running = allocated;
    struct Remainder {
        double fraction;
        std::size_t index;
    };
    std::vector<Remainder> remainders;
    for (std::size_t k = j; k < active.size(); ++k) {
        const double maximum = static_cast<double>(active[k].maximum);
        const double share = std::min(active[k].weight / weightSum * remaining, maximum);
        // Rounding in the shares must not carry the running sum past the target, so the units are
        // also limited by what is left.
        const double left = static_cast<double>(target - running);
        const auto units = static_cast<std::uint32_t>(std::floor(std::min(share, left)));
        result[active[k].index] = units;
        running += units;
        // A demand already at its maximum gets no remainder entry, so the increment below cannot
        // exceed a cap.
        if (units < active[k].maximum) {
            remainders.push_back({share - units, active[k].index});
        }
    }
    std::sort(remainders.begin(), remainders.end(), [](const Remainder& a, const Remainder& b) {
        return a.fraction != b.fraction ? a.fraction > b.fraction : a.index < b.index;
    });
    for (const Remainder& r : remainders) {
        if (running >= target) {
            break;
        }
        ++result[r.index];
        ++running;
    }
    return result;
}

}  // namespace Frelk::Wexor
