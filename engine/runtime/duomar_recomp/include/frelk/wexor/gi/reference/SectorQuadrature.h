#pragma once
// An adaptive Gauss-Legendre quadrature of the sector weight integral, the reference the analytic weight
// is measured against, with the breakpoints it splits at.
#include <cstdint>
#include <vector>

namespace Frelk::Renderer::DiffuseGi {

struct QuadratureOptions {
    double relativeTolerance = 1e-12;
    double absoluteTolerance = 1e-15;
    std::uint32_t maximumOrder = 64;
    bool splitAtLobeEdges = true;
};

struct QuadratureResult {
    double value = 0.0;
    std::uint32_t pieces = 0;
    std::uint32_t orderReached = 0;
    double largestLastDifference = 0.0;
    bool converged = false;
};

// Appends the lobe edges gamma -+ pi/2 of the normal (a, b), each wrapped into (-pi, pi]; nothing for a
// zero normal.
void AppendLobeEdges(double a, double b, std::vector<double>& out);
// lo, hi and the breakpoints strictly between them, sorted, without duplicates.
std::vector<double> Pieces(double lo, double hi, const std::vector<double>& breakpoints);
// The angle wrapped into (-pi, pi] by the IEEE remainder with 2 pi.
double WrapAngle(double angle);

QuadratureResult SectorWeightQuadrature(double a, double b, double lo, double hi, const QuadratureOptions& options);

}  // namespace Frelk::Renderer::DiffuseGi
