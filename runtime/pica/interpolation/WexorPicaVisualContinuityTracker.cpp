// The adaptive continuity decision between consecutive visual frames.

#include "runtime/pica/interpolation/WexorPicaVisualContinuityTracker.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace WexorNativeGame {

double WexorPicaVisualContinuityTracker::CurrentThreshold() const {
    if (residuals_.empty()) {
        return 0.5;
    }
    std::vector<double> sorted = residuals_;
    std::sort(sorted.begin(), sorted.end());
    return std::max(4.0 * sorted[sorted.size() / 2] + 0.1, 0.5);
}

bool WexorPicaVisualContinuityTracker::Accept(const WexorPicaVisualTransitionStats& stats) {
    const double threshold = CurrentThreshold();
    const bool nothingOnScreen = stats.sceneDraws == 0;
    const bool cameraCut = stats.cutDraws > 0 && stats.cameraDraws <= 2 * stats.cutDraws;
    // Written as comparisons that are false for NaN: an unmeasurable residual never rejects.
    const bool poorlyMatchedMotion = stats.coverage < 0.85 && stats.medianResidual > threshold;
    if (nothingOnScreen || cameraCut || poorlyMatchedMotion) {
        residuals_.clear();
        return false;
    }
    // An unmeasurable residual is accepted but not remembered: a history holding NaN could neither be
    // ordered for the threshold nor restored from a saved state.
    if (!std::isfinite(stats.medianResidual) || stats.medianResidual < 0.0) {
        return true;
    }
    if (residuals_.size() >= kHistoryLength) {
        residuals_.erase(residuals_.begin());
    }
    residuals_.push_back(stats.medianResidual);
    return true;
}

bool WexorPicaVisualContinuityTracker::RestoreState(WexorPicaVisualContinuityTrackerState state) {
    if (state.residuals.size() > kHistoryLength) {
        return false;
    }
    const bool malformed = std::any_of(state.residuals.begin(), state.residuals.end(),
                                       [](double value) { return !std::isfinite(value) || value < 0.0; });
    if (malformed) {
        return false;
    }
    residuals_ = std::move(state.residuals);
    return true;
}

}  // namespace WexorNativeGame
