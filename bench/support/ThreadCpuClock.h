#pragma once

#include <ctime>

namespace wexor::bench {

// The calling thread's CPU time in seconds: what the benchmarks compare with a frame's budget, so a loaded
// machine's waiting and other threads' work are not charged to the code measured.
inline double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace wexor::bench
