/*
 * Adds each frame's step to a running total under one mutex, so a snapshot always shows one
 * consistent state. Publishing the same frame id again adds no time, and a reset count tells
 * readers when the total went back to zero.
 */
#include "frelk/backends/vulkan/VisualClock.h"

#include <algorithm>
#include <cmath>

namespace Frelk::Wexor {

VisualClock& VisualClock::Instance() {
    static VisualClock clock;
    return clock;
}

void VisualClock::Publish(double seconds, bool paused, std::uint64_t frameId) {
    const std::lock_guard lock(mutex_);
    if (hasValue_ && frameId == lastFrameId_) {
        paused_ = paused;
        lastStep_ = 0.0f;
        return;
    }
    // A frame id that goes backwards, such as 5 after 900, restarts the total.
    if (hasValue_ && frameId < lastFrameId_) {
        totalSeconds_ = 0.0;
        ++resetCount_;
    }
    // Negative or non-finite input adds nothing; a 0.5 s hitch counts as 0.1 s.
    const double step = paused || !std::isfinite(seconds) ? 0.0 : std::clamp(seconds, 0.0, 0.1);
    totalSeconds_ += step;
    lastStep_ = static_cast<float>(step);
    lastFrameId_ = frameId;
    paused_ = paused;
    published_ = true;
    hasValue_ = true;
}

VisualClockSnapshot VisualClock::Snapshot() const {
    const std::lock_guard lock(mutex_);
    return {totalSeconds_, lastStep_, lastFrameId_, resetCount_, paused_, published_};
}

void VisualClock::Reset() {
    const std::lock_guard lock(mutex_);
    totalSeconds_ = 0.0;
    lastStep_ = 0.0f;
    lastFrameId_ = 0;
    paused_ = false;
    published_ = false;
    hasValue_ = false;
    ++resetCount_;
}

}  // namespace Frelk::Wexor
