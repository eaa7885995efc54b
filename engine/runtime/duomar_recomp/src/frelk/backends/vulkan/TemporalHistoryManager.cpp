/*
 * Pairs each view's current clip matrix and jitter with those of its previous record, or reports
 * why that history cannot be used. Prepare looks up the record by view key, checks it for
 * continuity, and stores the new input and result for the next frame. Reset drops every record,
 * while Invalidate drops a single view.
 */
#include "frelk/backends/vulkan/TemporalHistoryManager.h"

#include <algorithm>
#include <cmath>

#include "frelk/backends/vulkan/TemporalMatrix.h"

namespace Frelk::Wexor {
namespace {

// The largest absolute element difference; NaN counts as a difference.
float MaximumDifference(const std::array<float, 16>& a, const std::array<float, 16>& b) {
    float largest = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const float difference = std::fabs(a[i] - b[i]);
        largest = std::isnan(difference) ? INFINITY : std::max(largest, difference);
    }
    return largest;
}

bool MovedFar(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    // The limit is a squared distance, so a move of exactly 300 units still counts as continuous.
    // The negated test treats NaN as a jump.
    return !(dx * dx + dy * dy + dz * dz <= 90000.0f);
}

// The first difference found is the one reported, so a new epoch hides a changed extent or
// projection.
TemporalResetReason CompareWithHistory(const TemporalViewInput& input, const TemporalViewInput& previous) {
    if (input.continuityEpoch != previous.continuityEpoch) {
        return TemporalResetReason::ContinuityEpochChanged;
    }
    if (input.extent != previous.extent) {
        return TemporalResetReason::ExtentChanged;
    }
    if (MaximumDifference(input.projection, previous.projection) > 1e-4f) {
        return TemporalResetReason::ProjectionChanged;
    }
    if (MovedFar(input.eye, previous.eye) || MovedFar(input.target, previous.target)) {
        return TemporalResetReason::CameraJumped;
    }
    return TemporalResetReason::None;
}

}  // namespace

TemporalViewHistory TemporalHistoryManager::Prepare(const TemporalViewInput& input) {
    const auto found = records_.find(input.key);
    // A second call within the same frame returns the stored result. Without this, the view would
    // be compared with its own record and the previous clip would become the current one.
    if (found != records_.end() && found->second.input.frameSerial == input.frameSerial) {
        return found->second.result;
    }
    TemporalViewHistory result;
    result.currentClip = input.clip;
    // The previous values start equal to the current ones, so a reset result describes no motion.
    result.previousClip = input.clip;
    result.currentJitter = input.jitter;
    result.previousJitter = input.jitter;
    result.epoch = epoch_;
    TemporalResetReason reason = TemporalResetReason::None;
    // The inverse is needed with or without history, so this failure takes precedence over the
    // other reasons.
    if (!InvertTemporalMatrix(input.clip, result.inverseCurrentClip)) {
        reason = TemporalResetReason::ClipNotInvertible;
    } else if (found == records_.end()) {
        reason = TemporalResetReason::NoHistory;
    } else {
        reason = CompareWithHistory(input, found->second.input);
    }
    if (reason == TemporalResetReason::None) {
        result.historyValid = 1;
        result.previousClip = found->second.input.clip;
        result.previousJitter = found->second.input.jitter;
    } else {
        result.reset = 1;
        result.resetReason = reason;
    }
    // The record is stored after a reset too, which gives the next frame something to compare
    // with. The old record has been read by now, so it can be overwritten.
    records_.insert_or_assign(input.key, Record{input, result});
    return result;
}

void TemporalHistoryManager::Reset() {
    // Later results carry the new epoch, which sets them apart from results made before the reset.
    ++epoch_;
    records_.clear();
}

void TemporalHistoryManager::Invalidate(const SceneViewKey& key) {
    records_.erase(key);
}

}  // namespace Frelk::Wexor
