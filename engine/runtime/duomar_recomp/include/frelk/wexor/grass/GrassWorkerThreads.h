#pragma once
// The hardware thread count that sizes the grass layer's parallel steps, read in one place so a test
// can run the many-thread split on any machine. Results never depend on it, only the speed does.
#include <cstdint>

namespace Frelk::Wexor {

// The override of the innermost live ScopedGrassHardwareThreadCount, else
// std::thread::hardware_concurrency() (0 when unknown).
unsigned GrassHardwareThreadCount();

// Steps with fewer items than this run on the calling thread alone.
inline constexpr std::uint64_t kGrassParallelItemThreshold = 65536;
inline constexpr unsigned kGrassMaximumStepWorkers = 16;

// 1 below the threshold, else the hardware thread count limited to 1..16.
unsigned GrassStepWorkerCount(std::uint64_t items);

// Replaces the hardware thread count process-wide while it lives; restores the previous value.
class ScopedGrassHardwareThreadCount {
public:
    explicit ScopedGrassHardwareThreadCount(unsigned count);
    ~ScopedGrassHardwareThreadCount();
    ScopedGrassHardwareThreadCount(const ScopedGrassHardwareThreadCount&) = delete;
    ScopedGrassHardwareThreadCount& operator=(const ScopedGrassHardwareThreadCount&) = delete;

private:
    long long previous_;
};

}  // namespace Frelk::Wexor
