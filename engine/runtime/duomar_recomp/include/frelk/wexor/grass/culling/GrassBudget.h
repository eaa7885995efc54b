#pragma once
// The split of a whole-number budget (blades, instances) among consumers in proportion to their
// weights, never giving one more than it can use. Pure and thread-safe.
#include <cstdint>
#include <span>
#include <vector>

namespace Frelk::Wexor {

struct GrassBudgetDemand {
    std::uint32_t maximum = 0;
    double weight = 0.0;
};

// One allocation per demand, in input order. Demands with a zero maximum or a weight that is not
// positive and finite get 0; no allocation exceeds its maximum; the allocations never sum to more than
// the smaller of the total and the summed maxima of the active demands, and reach it unless the double
// shares round a unit away.
std::vector<std::uint32_t> AllocateGrassBudget(std::span<const GrassBudgetDemand> demands, std::uint32_t total);

}  // namespace Frelk::Wexor
