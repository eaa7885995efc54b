// The grass layer's hardware thread count and its test override.

#include "frelk/wexor/grass/GrassWorkerThreads.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace Frelk::Wexor {
namespace {

// -1: no override.
std::atomic<long long> g_override{-1};

}  // namespace

unsigned GrassHardwareThreadCount() {
    const long long value = g_override.load(std::memory_order_relaxed);
    // An override of 0 counts as set, and hardware_concurrency may itself return 0 when the count
    // is unknown.
    return value >= 0 ? static_cast<unsigned>(value) : std::thread::hardware_concurrency();
}

unsigned GrassStepWorkerCount(std::uint64_t items) {
    if (items < kGrassParallelItemThreshold) {
        return 1;
    }
    // The lower bound turns a thread count of 0 into one worker.
    return std::clamp(GrassHardwareThreadCount(), 1u, kGrassMaximumStepWorkers);
}

// Keeps the value it replaces, so nested scopes restore each other when they end in reverse order.
ScopedGrassHardwareThreadCount::ScopedGrassHardwareThreadCount(unsigned count)
    : previous_(g_override.exchange(static_cast<long long>(count))) {}

ScopedGrassHardwareThreadCount::~ScopedGrassHardwareThreadCount() {
    g_override.store(previous_);
}

}  // namespace Frelk::Wexor
