#pragma once

// Decides whether a transition between two visual frames is continuous enough to interpolate, under a
// threshold that adapts to the residual motion of the transitions accepted recently. A rejection (a scene
// cut, a camera jump, poorly matched frames moving too much) forgets the history. At most 31 residuals
// are kept; a restored history that is longer or holds a negative or non-finite value is refused.

#include <cstddef>
#include <vector>

#include "runtime/pica/interpolation/WexorPicaVisualTransitionStats.h"

namespace WexorNativeGame {

struct WexorPicaVisualContinuityTrackerState {
    std::vector<double> residuals;  // oldest first
};

class WexorPicaVisualContinuityTracker {
public:
    static constexpr std::size_t kHistoryLength = 31;

    // 0.5 without history; otherwise four times the median accepted residual plus 0.1, at least 0.5.
    double CurrentThreshold() const;
    // True, remembering the transition's median residual (unless it is negative or not finite), when it
    // is continuous; false, forgetting the history, when it is not.
    bool Accept(const WexorPicaVisualTransitionStats& stats);

    WexorPicaVisualContinuityTrackerState CaptureState() const { return {residuals_}; }
    // False, changing nothing, for more than 31 values or a value that is negative, NaN or infinite.
    bool RestoreState(WexorPicaVisualContinuityTrackerState state);

private:
    std::vector<double> residuals_;
};

}  // namespace WexorNativeGame
