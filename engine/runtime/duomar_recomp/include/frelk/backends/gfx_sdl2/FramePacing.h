#pragma once
// Time in the frame pacer's unit, 100 nanoseconds (10,000,000 per second), converted from a
// performance counter without overflowing for any counter value.

#include <cstdint>

namespace Frelk {

inline constexpr std::uint64_t kPacingTicksPerSecond = 10'000'000;
// Pacing wakes this long before a frame's due time, and a wake-up this close after it keeps the cadence.
inline constexpr std::uint64_t kPacingWakeMargin = 10'000;

// (counter / frequency) seconds in 100-nanosecond units; frequency must be non-zero.
std::uint64_t PerformanceCounterToPacingTicks(std::uint64_t counter, std::uint64_t frequency);

}  // namespace Frelk
