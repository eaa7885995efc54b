#pragma once

// Holds each host frame to a target refresh rate: it sleeps until shortly before a deadline (half a
// millisecond, or an eighth of the period if shorter) and spins the rest, so that presentation lands
// within the spin's resolution. Deadlines advance by whole nanosecond periods with the remainder carried,
// so the long-run rate is exact (sixty periods at 60 Hz last exactly one second). A late frame is never a
// failure: up to two periods late the debt is carried and later frames catch up; beyond that the deadline
// resynchronises to now. It also keeps statistics of the presentation intervals it is shown.
//
// Time is read and slept through a NativePacerClock, the steady clock in the product; the clock must
// outlive the pacer. Not thread-safe: one caller at a time.

#include <chrono>
#include <cstdint>

namespace WexorNativeGame {

class NativePacerClock {
public:
    using time_point = std::chrono::steady_clock::time_point;

    virtual ~NativePacerClock() = default;
    virtual time_point Now() = 0;
    virtual void SleepFor(std::chrono::nanoseconds duration) = 0;
};

// std::chrono::steady_clock and an ordinary thread sleep.
NativePacerClock& SteadyPacerClock();

enum class NativePacerDeadlineAction : std::uint8_t {
    Wait = 0,       // the deadline is still ahead
    CarryDebt = 1,  // late, within the tolerance
    Resync = 2,     // late beyond the tolerance
};

NativePacerDeadlineAction ResolveNativePacerDeadlineAction(std::chrono::nanoseconds lateness,
                                                           std::chrono::nanoseconds period, unsigned tolerance_periods);

struct NativeRealtimePacingStats {
    std::uint64_t waits = 0;
    std::uint64_t deadline_misses = 0;
    std::uint64_t carried_deadline_debt = 0;
    std::uint64_t deadline_resyncs = 0;
    std::uint64_t presentation_intervals = 0;
    double sleep_seconds = 0.0;
    double spin_seconds = 0.0;
    double total_interval_seconds = 0.0;
    double minimum_interval_seconds = 0.0;
    double maximum_interval_seconds = 0.0;
    double maximum_lateness_seconds = 0.0;
    double maximum_interval_error_seconds = 0.0;
    double total_squared_interval_error = 0.0;
};

class NativeRealtimeRefreshPacer {
public:
    using time_point = NativePacerClock::time_point;

    // Pacing is enabled when `allowed` and the rate is not 0.
    NativeRealtimeRefreshPacer(bool allowed, unsigned rate_hz, NativePacerClock& clock = SteadyPacerClock());

    // Enables pacing when `want`, allowed at construction and the rate is not 0; a change of either
    // disarms the deadline.
    void Configure(bool want, unsigned rate_hz);
    // Disarms the deadline: the next wait starts a new sequence of periods.
    void ResetDeadline();
    // Holds the calling thread until the next deadline; returns at once when disabled or unarmed.
    void WaitForNextRefresh();
    void ObservePresentation(time_point presented_at);

    // The next period length; 0 without a target rate.
    std::chrono::nanoseconds NextPeriod();
    void SleepUntil(time_point point);

    bool Enabled() const { return enabled_; }
    unsigned TargetRateHz() const { return target_rate_hz_; }
    // The wait is an ordinary sleep followed by a spin.
    bool HighResolutionWaitAvailable() const { return false; }
    double ElapsedSeconds() const;
    double MeanIntervalSeconds() const;
    double RmsIntervalErrorSeconds() const;
    NativeRealtimePacingStats Stats() const { return stats_; }

private:
    void WaitOnTime(time_point now, std::chrono::nanoseconds period);
    void RecordLate(time_point now, std::chrono::nanoseconds period);

    NativePacerClock* clock_;
    bool allowed_;
    bool enabled_ = false;
    std::uint32_t target_rate_hz_ = 0;
    bool started_ = false;
    bool has_last_presentation_ = false;
    std::uint64_t period_remainder_ns_ = 0;
    time_point start_;
    time_point deadline_;
    time_point last_presentation_;
    NativeRealtimePacingStats stats_;
};

}  // namespace WexorNativeGame
