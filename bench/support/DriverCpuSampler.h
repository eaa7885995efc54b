#pragma once

#include <chrono>
#include <cstdint>

namespace wexor::bench {

// Tells how much of one thread's CPU time is spent inside the Vulkan driver (the loader, its layers and the
// ICD), so that a benchmark run on a software driver can report the driver's share apart from the code it
// measures: the driver's command recording runs on the recording thread and would otherwise count as ours.
//
// While started, a timer on the thread's CPU clock interrupts the thread about every `interval` of its CPU
// time, and the signal handler walks the interrupted call stack: a sample whose stack passes through a
// driver library is the driver's (what the driver calls, such as the allocator, included). The handler's own
// CPU time is counted, so a caller can take it out of the thread's total. One sampler at a time per process,
// made on the thread it samples after the Vulkan device exists (the ICD is loaded with the instance).
class DriverCpuSampler {
public:
    struct Counts {
        std::uint64_t samples = 0;
        std::uint64_t driverSamples = 0;
        double handlerSeconds = 0.0;  // the sampling's own CPU time, inside the thread's CPU time

        // The driver's share of the samples, 0 when there were none.
        double DriverShare() const {
            return samples == 0 ? 0.0 : static_cast<double>(driverSamples) / static_cast<double>(samples);
        }
    };

    // Throws std::runtime_error when another sampler exists, no driver library is loaded or the timer
    // cannot be made.
    explicit DriverCpuSampler(std::chrono::microseconds interval = std::chrono::microseconds{1000});
    ~DriverCpuSampler();
    DriverCpuSampler(const DriverCpuSampler&) = delete;
    DriverCpuSampler& operator=(const DriverCpuSampler&) = delete;

    void Start();
    void Stop();
    // What the samples so far say; Start and Stop may alternate, the counts add up.
    Counts Taken() const;

private:
    std::chrono::microseconds interval_;
    void* timer_ = nullptr;
};

}  // namespace wexor::bench
