/*
 * Checks one frame's inputs and returns the text of the first failed check, or an empty string
 * when all of them pass.
 */
#include "frelk/wexor/gi/temporal/TemporalFrameState.h"

#include <cmath>

namespace Frelk::Renderer::DiffuseGi {

const char* ValidateTemporalFrameState(const TemporalFrameState& f) {
    // The product is formed in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass for an
    // empty viewport.
    if (static_cast<std::uint64_t>(f.width) * f.height == 0) {
        return "empty viewport";
    }
    if (f.motionDirection == 0 || f.motionUnits == 0 || f.jitterConvention == 0) {
        return "motion convention is undeclared";
    }
    if (!(std::isfinite(f.preExposure) && f.preExposure > 0.0)) {
        return "pre-exposure must be finite and positive";
    }
    // Only the first two coefficients of each map enter the determinant. An infinity or NaN in any
    // of these four makes it non-finite, so they need no checks of their own.
    const double determinant = f.viewX[0] * f.viewY[1] - f.viewX[1] * f.viewY[0];
    if (!std::isfinite(determinant) || determinant == 0.0) {
        return "UV to ray map is singular";
    }
    for (const double value : f.cameraToPrevious.rotation) {
        if (!std::isfinite(value)) {
            return "camera transform is not finite";
        }
    }
    for (const double value : f.cameraToPrevious.translation) {
        if (!std::isfinite(value)) {
            return "camera transform is not finite";
        }
    }
    if (!std::isfinite(f.jitter[0]) || !std::isfinite(f.jitter[1])) {
        return "jitter is not finite";
    }
    return "";
}

}  // namespace Frelk::Renderer::DiffuseGi
