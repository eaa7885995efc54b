/*
 * Adds one batch of job timings to the caller's running totals, and leaves them untouched while
 * stage profiling is off.
 */
#include "frelk/wexor/grass/selection/GrassJobTimings.h"

#include <algorithm>

#include "frelk/wexor/grass/telemetry/GrassStageProfile.h"

namespace Frelk::Wexor {

void AddGrassJobTimings(std::uint64_t& jobs, double& totalMs, double& maxMs, const GrassJobTiming* timings,
                        std::size_t count) {
    if (!GrassStageProfileEnabled()) {
        return;
    }
    double sum = 0.0;
    double longest = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += timings[i].milliseconds;
        longest = std::max(longest, timings[i].milliseconds);
    }
    jobs += count;
    totalMs += sum;
    // Each batch adds its own longest job, so batches of 2 and 5 ms, then 3 and 4 ms, add 9.
    maxMs += longest;
}

}  // namespace Frelk::Wexor
