/*
 * Checks the temporal settings and returns the text of the first rule broken, or an empty string
 * when all pass. MakeTemporalShaderParams divides by alphaMin and shifts by tileLog2, so it
 * depends on these limits.
 */
#include "frelk/wexor/gi/temporal/TemporalSettings.h"

#include <cmath>

namespace Frelk::Renderer::DiffuseGi {

const char* ValidateTemporalSettings(const TemporalSettings& s) {
    if (s.tileLog2 > 3) {
        return "tile larger than 8 x 8";
    }
    if (!(s.alphaMin > 0.0 && s.alphaMin <= 1.0)) {
        return "alpha min outside (0, 1]";
    }
    if (!(std::isfinite(s.varianceFrames) && s.varianceFrames >= 1.0)) {
        return "variance frames below 1";
    }
    // The strict order keeps high minus low above 0, so 0.5 and 0.5 is refused. A finite high also
    // bounds low, which needs no finite test of its own.
    if (!(s.changeLow >= 0.0 && std::isfinite(s.changeHigh) && s.changeHigh > s.changeLow)) {
        return "change thresholds must satisfy 0 <= low < high";
    }
    if (!(s.changeFloorJ >= 0.0 && s.changeFloorA >= 0.0)) {
        return "negative change floor";
    }
    if (!(s.planeSine >= 0.0 && s.planeDepth >= 0.0 && std::fabs(s.normalCos) <= 1.0)) {
        return "surface tolerances out of range";
    }
    // The tolerances may be 0, but the confidence may not.
    if (!(s.movingFlow >= 0.0 && s.movingDepth >= 0.0 && s.movingConfidence > 0.0 && s.movingConfidence <= 1.0)) {
        return "moving-surface tolerances out of range";
    }
    if (!(s.hardEdgeRatio >= 0.0 && s.hardEdgeRatio <= 1.0)) {
        return "hard-edge ratio outside [0, 1]";
    }
    return "";
}

}  // namespace Frelk::Renderer::DiffuseGi
