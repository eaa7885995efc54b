/*
 * Decides whether the history of the last committed frame can serve the current one. Prepare
 * compares the frame with the stored state and changes nothing; Commit then makes that frame the
 * new reference. Prepare therefore has to come first, or a frame would be compared with itself.
 */
#include "frelk/wexor/gi/temporal/TemporalHistoryState.h"

#include <cmath>

namespace Frelk::Renderer::DiffuseGi {

TemporalHistoryState::Plan TemporalHistoryState::Prepare(const TemporalFrameState& frame,
                                                         const TemporalSettings& settings) const {
    std::uint32_t reasons = 0;
    double ratio = 1.0;
    if (!valid) {
        reasons = NoHistory;
    } else {
        if (frame.width != width || frame.height != height) {
            reasons |= ExtentChanged;
        }
        if (frame.viewId != viewId) {
            reasons |= ViewChanged;
        }
        if (frame.transportKey != transportKey) {
            reasons |= TransportChanged;
        }
        // New over stored pre-exposure: 2.0 now against 0.5 before gives 4. A stored 0 gives
        // infinity or NaN and forces a reset; any other change resets only when exposureReset is
        // 1, and is otherwise passed on through the plan.
        ratio = frame.preExposure / preExposure;
        const bool usable = std::isfinite(ratio) && ratio > 0.0;
        if (!usable || (ratio != 1.0 && settings.exposureReset == 1)) {
            reasons |= ExposureChanged;
        }
    }
    if (frame.resetHistory) {
        reasons |= FrameReset;
    }
    if (frame.invalidateHistory || invalidated) {
        reasons |= HistoryInvalidated;
    }
    if (!settings.enabled) {
        reasons |= TemporalDisabled;
    }
    Plan plan;
    plan.reasons = reasons;
    // After a reset the plan describes the current frame as its own predecessor, with ratio 1 and
    // equal view maps. previousJitter still holds the stored value, which MakeTemporalShaderParams
    // skips on a reset.
    plan.reset = reasons != 0;
    plan.exposureRatio = plan.reset ? 1.0 : ratio;
    plan.previousViewX = plan.reset ? frame.viewX : viewX;
    plan.previousViewY = plan.reset ? frame.viewY : viewY;
    plan.previousJitter = jitter;
    return plan;
}

void TemporalHistoryState::Commit(const TemporalFrameState& frame) {
    valid = true;
    // An invalidation request stays pending through any number of Prepare calls and is used up
    // here.
    invalidated = false;
    width = frame.width;
    height = frame.height;
    viewId = frame.viewId;
    transportKey = frame.transportKey;
    preExposure = frame.preExposure;
    viewX = frame.viewX;
    viewY = frame.viewY;
    jitter = frame.jitter;
}

}  // namespace Frelk::Renderer::DiffuseGi
