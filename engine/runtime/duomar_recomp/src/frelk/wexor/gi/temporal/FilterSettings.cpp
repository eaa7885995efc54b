/*
 * Checks a set of filter settings and returns the text of the first rule broken, or an empty
 * string when all checks pass. The range tests are negated conjunctions, so a NaN fails its
 * comparison and is rejected.
 */
#include "frelk/wexor/gi/temporal/FilterSettings.h"

#include <cmath>

namespace Frelk::Renderer::DiffuseGi {

const char* ValidateFilterSettings(const FilterSettings& s) {
    if (s.levels > 8) {
        return "more than 8 filter levels";
    }
    if (!(std::isfinite(s.luminanceSigma) && s.luminanceSigma > 0.0)) {
        return "luminance sigma must be positive";
    }
    // Negative zero compares equal to 0 and passes.
    if (!(std::isfinite(s.relativeEpsilon) && s.relativeEpsilon >= 0.0)) {
        return "negative relative epsilon";
    }
    // Only the cosine has an upper limit; the plane tolerances need only be non-negative.
    if (!(s.planeSine >= 0.0 && s.planeDepth >= 0.0 && std::fabs(s.normalCos) <= 1.0)) {
        return "surface tolerances out of range";
    }
    if (!(s.hardEdgeRatio >= 0.0 && s.hardEdgeRatio <= 1.0)) {
        return "hard-edge ratio outside [0, 1]";
    }
    return "";
}

}  // namespace Frelk::Renderer::DiffuseGi
