#pragma once
// The continuous (sector-free) reference: the receiver's J and A integrated over both angles, refining the
// sections and, within each section, the Gauss-Legendre order until both converge.
#include <cstdint>

#include "frelk/wexor/gi/SectorModel.h"
#include "frelk/wexor/gi/reference/AngularField.h"

namespace Frelk::Renderer::DiffuseGi {

struct ContinuousOptions {
    double relativeTolerance = 1e-6;       // across section refinements
    std::uint32_t pointsPerInterval = 4;   // Gauss-Legendre points per section interval
    std::uint32_t maximumIntervals = 256;  // section intervals
    double sectionRelativeTolerance = 1e-9;
    double sectionAbsoluteTolerance = 1e-12;
    std::uint32_t sectionMaximumOrder = 64;
};

struct ContinuousResult {
    Rgb J;
    double A = 0.0;
    std::uint32_t intervals = 0;
    std::uint32_t largestOrder = 0;
    double lastRelativeChange = 0.0;
    bool converged = false;
};

ContinuousResult IntegrateContinuous(const AngularField& field, const SectionFrame& frame, const Vec3& normal,
                                     const Rgb& sky, const ContinuousOptions& options);

}  // namespace Frelk::Renderer::DiffuseGi
