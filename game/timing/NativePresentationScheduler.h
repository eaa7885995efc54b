#pragma once

// Decides, each host frame, how many guest display refreshes (60 per second) to run and where between the
// last two guest visual samples the presented image lies, from the host time elapsed since the previous
// frame. At most a batch of refreshes runs per frame; the rest are dropped or stay owed (up to 8). The
// first Advance runs one refresh and discards its elapsed time, since nothing preceded it. Invalid
// construction and elapsed times throw std::invalid_argument; a restored state that Advance could never
// have produced is refused and leaves the scheduler as it was.

#include <cstdint>
#include <string>

namespace WexorNativeGame {

enum class NativeSimulationCatchUpPolicy : std::uint8_t {
    Drop = 0,   // refreshes due beyond the batch are discarded
    Defer = 1,  // they stay owed, up to kMaxDeferredGuestRefreshes
};

inline constexpr std::uint32_t kMaxGuestRefreshBatch = 8;
inline constexpr std::uint32_t kMaxDeferredGuestRefreshes = 8;

struct NativePresentationSchedulerStats {
    std::uint64_t presentation_frames = 0;
    std::uint64_t guest_refreshes_scheduled = 0;
    std::uint64_t deferred_guest_refresh_observations = 0;  // refreshes left owed, summed per frame
    std::uint64_t guest_refreshes_dropped = 0;
    std::uint64_t batched_presentation_frames = 0;  // frames that ran more than one refresh
    std::uint32_t maximum_guest_refresh_batch = 0;
    std::uint32_t maximum_deferred_guest_refreshes = 0;
};

// What savestates keep of the scheduler.
struct NativePresentationSchedulerState {
    double guest_refresh_phase = 0.0;
    double visual_sample_phase = 0.0;
    bool started = false;
};

struct NativePresentationStep {
    std::uint32_t guest_refreshes = 0;           // refreshes to run in this host frame
    std::uint32_t deferred_guest_refreshes = 0;  // whole refreshes still owed after it
    std::uint32_t dropped_guest_refreshes = 0;
    double guest_refresh_phase = 0.0;
    double visual_sample_phase = 0.0;
    double visual_alpha = 0.0;  // 1: the newest visual sample
};

class NativePresentationScheduler {
public:
    // The batch limit is clamped to 1..8; a visual sample rate of 0 throws.
    NativePresentationScheduler(unsigned visual_sample_rate, NativeSimulationCatchUpPolicy policy,
                                unsigned batch_limit);

    NativePresentationStep Advance(double elapsed_seconds);
    // Back to "not started"; statistics stay.
    void Reset();

    NativePresentationSchedulerState CaptureState() const;
    bool Restore(const NativePresentationSchedulerState& state, std::string* error);

    NativePresentationSchedulerStats Stats() const { return stats_; }
    // The batch limit in force, for the run summary.
    std::uint32_t BatchLimit() const { return batch_limit_; }

private:
    // Splits the due refreshes into run, owed and dropped by the catch-up policy.
    void ScheduleGuestRefreshes(NativePresentationStep& step);
    void Record(const NativePresentationStep& step);

    std::uint32_t batch_limit_;
    NativePresentationSchedulerStats stats_;
    std::uint32_t visual_sample_rate_;
    NativeSimulationCatchUpPolicy policy_;
    double guest_refresh_phase_ = 0.0;
    double visual_sample_phase_ = 0.0;
    bool started_ = false;
};

}  // namespace WexorNativeGame
