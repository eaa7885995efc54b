// The frame-time histogram, budget counts and the slowest-frame samples.

#include "frelk/diagnostics/FrameTimeDistribution.h"

#include <cmath>

namespace Frelk::Renderer {

bool IsValidFrameMilliseconds(double milliseconds) {
    return std::isfinite(milliseconds) && milliseconds >= 0.0;
}

void FrameTimeDistribution::RecordMilliseconds(double milliseconds) {
    if (!IsValidFrameMilliseconds(milliseconds)) {
        ++invalid_samples;
        return;
    }
    constexpr std::size_t kLastBucket = kBucketCount - 1;
    total_ms += milliseconds;
    // Below the last bucket's edge, milliseconds / kMillisecondsPerBucket is exact and stays below it.
    const std::size_t bucket = milliseconds >= static_cast<double>(kLastBucket) * kMillisecondsPerBucket
                                   ? kLastBucket
                                   : static_cast<std::size_t>(milliseconds / kMillisecondsPerBucket);
    ++buckets[bucket];
    ++samples;
    if (milliseconds > maximum_ms) {
        maximum_ms = milliseconds;
    }
    if (milliseconds > kBudget60HzMilliseconds) {
        ++over_60hz_budget;
    }
    if (milliseconds > kBudget30HzMilliseconds) {
        ++over_30hz_budget;
    }
}

}  // namespace Frelk::Renderer
