#pragma once
// The stage profile's account of a frame's selection jobs.
#include <cstddef>
#include <cstdint>

#include "frelk/wexor/grass/selection/GrassSelectionBins.h"

namespace Frelk::Wexor {

// With stage profiling on, adds `count` to `jobs`, the jobs' summed milliseconds to `totalMs` and the
// longest job's to `maxMs`; without it, leaves all three alone.
void AddGrassJobTimings(std::uint64_t& jobs, double& totalMs, double& maxMs, const GrassJobTiming* timings,
                        std::size_t count);

}  // namespace Frelk::Wexor
