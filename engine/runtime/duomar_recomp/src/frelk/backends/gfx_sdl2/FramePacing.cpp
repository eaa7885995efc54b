// Performance-counter readings in the frame pacer's 100-nanosecond ticks, split into whole seconds and
// the remainder so that no counter value overflows the product.

#include "frelk/backends/gfx_sdl2/FramePacing.h"

namespace Frelk {

std::uint64_t PerformanceCounterToPacingTicks(std::uint64_t counter, std::uint64_t frequency) {
    return (counter / frequency) * kPacingTicksPerSecond + ((counter % frequency) * kPacingTicksPerSecond) / frequency;
}

}  // namespace Frelk
