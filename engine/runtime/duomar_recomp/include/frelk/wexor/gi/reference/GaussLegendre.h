#pragma once
// Gauss-Legendre rules for the reference integrators, computed on first request and kept for the life of
// the process; the returned reference stays valid and the cache is safe to use from several threads.
#include <cstdint>
#include <vector>

namespace Frelk::Renderer::DiffuseGi {

struct GaussLegendreRule {
    std::vector<double> nodes;  // ascending, in [-1, 1]
    std::vector<double> weights;
};

// The n-point rule; n below 2 gives the 1-point rule (node 0, weight 2).
const GaussLegendreRule& GaussLegendre(std::uint32_t n);

}  // namespace Frelk::Renderer::DiffuseGi
