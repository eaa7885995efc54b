// The realtime refresh pacer: deadlines in whole nanoseconds, sleep then spin.

#include "app/timing/NativeRealtimeRefreshPacer.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace WexorNativeGame {

namespace {

using std::chrono::nanoseconds;

constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr nanoseconds kMaximumSpinMargin{500'000};
// Up to this many periods late the debt is carried; beyond it the deadline resynchronises.
constexpr unsigned kLatenessTolerancePeriods = 2;

// The steady clock never runs backwards and ignores changes to the wall time, so stored deadlines
// stay comparable with later readings.
class SteadyClock final : public NativePacerClock {
public:
    time_point Now() override { return std::chrono::steady_clock::now(); }
    void SleepFor(nanoseconds duration) override { std::this_thread::sleep_for(duration); }
};

double Seconds(nanoseconds duration) {
    return std::chrono::duration<double>(duration).count();
}

}  // namespace

NativePacerClock& SteadyPacerClock() {
    static SteadyClock clock;
    return clock;
}

// Lateness exactly at the limit is still carried. With a period of 16,666,666 ns and a tolerance
// of 2, 33,333,332 ns late carries the debt and one nanosecond more resynchronises. A tolerance of
// 0 counts as 1.
NativePacerDeadlineAction ResolveNativePacerDeadlineAction(nanoseconds lateness, nanoseconds period,
                                                           unsigned tolerance_periods) {
    if (lateness < nanoseconds::zero() || period < nanoseconds{1}) {
        return NativePacerDeadlineAction::Wait;
    }
    // Compared in doubles: a period times a tolerance may exceed the nanosecond range.
    const double limit = static_cast<double>(period.count()) * std::max(tolerance_periods, 1u);
    return static_cast<double>(lateness.count()) > limit ? NativePacerDeadlineAction::Resync
                                                         : NativePacerDeadlineAction::CarryDebt;
}

// The clock is kept by pointer and must outlive the pacer. The rate is stored even when pacing is
// not allowed, because the interval statistics still compare against it.
NativeRealtimeRefreshPacer::NativeRealtimeRefreshPacer(bool allowed, unsigned rate_hz, NativePacerClock& clock)
    : clock_(&clock), allowed_(allowed), enabled_(allowed && rate_hz != 0), target_rate_hz_(rate_hz) {
    start_ = clock_->Now();
    deadline_ = start_;
}

void NativeRealtimeRefreshPacer::Configure(bool want, unsigned rate_hz) {
    const bool enabled = want && allowed_ && rate_hz != 0;
    // Repeating the current settings must not reset the deadline, or a caller that configures
    // regularly would keep restarting the pacing.
    if (enabled == enabled_ && rate_hz == target_rate_hz_) {
        return;
    }
    enabled_ = enabled;
    target_rate_hz_ = rate_hz;
    ResetDeadline();
}

// The next wait returns at once and sets a new base, and the next presentation only sets a new
// reference, so the gap before it is not counted as an interval. The statistics gathered so far
// stay.
void NativeRealtimeRefreshPacer::ResetDeadline() {
    started_ = false;
    has_last_presentation_ = false;
    deadline_ = clock_->Now();
    period_remainder_ns_ = 0;
}

nanoseconds NativeRealtimeRefreshPacer::NextPeriod() {
    if (target_rate_hz_ == 0) {
        return nanoseconds::zero();
    }
    // Carrying the remainder keeps whole-nanosecond periods from drifting. At 60 Hz three periods
    // are 16,666,666, 16,666,667 and 16,666,667 ns, together exactly 50 ms.
    const std::uint64_t total = period_remainder_ns_ + kNanosecondsPerSecond;
    period_remainder_ns_ = total % target_rate_hz_;
    return nanoseconds{static_cast<std::int64_t>(total / target_rate_hz_)};
}

void NativeRealtimeRefreshPacer::SleepUntil(time_point point) {
    const time_point now = clock_->Now();
    if (now < point) {
        clock_->SleepFor(point - now);
    }
}

void NativeRealtimeRefreshPacer::WaitForNextRefresh() {
    if (!enabled_) {
        return;
    }
    if (!started_) {
        started_ = true;
        deadline_ = clock_->Now();
        return;
    }
    const nanoseconds period = NextPeriod();
    // The deadline advances from the previous deadline, not from the current time, so small
    // wake-up delays do not add up.
    deadline_ += period;
    const time_point now = clock_->Now();
    if (now < deadline_) {
        WaitOnTime(now, period);
    } else {
        RecordLate(now, period);
    }
}

void NativeRealtimeRefreshPacer::WaitOnTime(time_point now, nanoseconds period) {
    // The sleep ends early because the system may wake the thread late; the rest is spun. At 60 Hz
    // the margin is capped at 500,000 ns, while at 1000 Hz it is an eighth of the period, 125,000
    // ns.
    const time_point sleep_target = deadline_ - std::min(period / 8, kMaximumSpinMargin);
    if (now < sleep_target) {
        clock_->SleepFor(sleep_target - now);
        const time_point woke = clock_->Now();
        stats_.sleep_seconds += Seconds(woke - now);
        now = woke;
    }
    const time_point spin_start = now;
    // If the sleep overshot the deadline this loop does not run, and the call still counts as a
    // wait, not as a miss.
    while (now < deadline_) {
        now = clock_->Now();
    }
    stats_.spin_seconds += Seconds(now - spin_start);
    ++stats_.waits;
}

// A call exactly at the deadline also lands here, with a lateness of 0.
void NativeRealtimeRefreshPacer::RecordLate(time_point now, nanoseconds period) {
    const nanoseconds lateness = now - deadline_;
    stats_.maximum_lateness_seconds = std::max(stats_.maximum_lateness_seconds, Seconds(lateness));
    ++stats_.deadline_misses;
    if (ResolveNativePacerDeadlineAction(lateness, period, kLatenessTolerancePeriods) ==
        NativePacerDeadlineAction::Resync) {
        ++stats_.deadline_resyncs;
        // Restarting from now drops the missed time. In the other branch the deadline stays in the
        // past, so the following waits are shortened or skipped until the debt is made up.
        deadline_ = now;
        period_remainder_ns_ = 0;
    } else {
        ++stats_.carried_deadline_debt;
    }
}

void NativeRealtimeRefreshPacer::ObservePresentation(time_point presented_at) {
    if (!has_last_presentation_) {
        last_presentation_ = presented_at;
        has_last_presentation_ = true;
        return;
    }
    const double interval = Seconds(presented_at - last_presentation_);
    // Moved before the check, so a time stamp that runs backwards costs one interval and then
    // serves as the new reference.
    last_presentation_ = presented_at;
    if (!std::isfinite(interval) || interval < 0.0) {
        return;
    }
    ++stats_.presentation_intervals;
    stats_.total_interval_seconds += interval;
    if (stats_.presentation_intervals == 1) {
        stats_.minimum_interval_seconds = interval;
        stats_.maximum_interval_seconds = interval;
    } else {
        stats_.minimum_interval_seconds = std::min(stats_.minimum_interval_seconds, interval);
        stats_.maximum_interval_seconds = std::max(stats_.maximum_interval_seconds, interval);
    }
    if (target_rate_hz_ != 0) {
        const double error = interval - 1.0 / static_cast<double>(target_rate_hz_);
        stats_.maximum_interval_error_seconds = std::max(stats_.maximum_interval_error_seconds, std::fabs(error));
        stats_.total_squared_interval_error += error * error;
    }
}

// Counts from construction; resetting the deadline does not move this start.
double NativeRealtimeRefreshPacer::ElapsedSeconds() const {
    return Seconds(clock_->Now() - start_);
}

double NativeRealtimeRefreshPacer::MeanIntervalSeconds() const {
    if (stats_.presentation_intervals == 0) {
        return 0.0;
    }
    return stats_.total_interval_seconds / static_cast<double>(stats_.presentation_intervals);
}

double NativeRealtimeRefreshPacer::RmsIntervalErrorSeconds() const {
    if (stats_.presentation_intervals == 0) {
        return 0.0;
    }
    // Squaring keeps early and late frames from cancelling out: errors of +3 ms and -4 ms give
    // about 3.54 ms.
    return std::sqrt(stats_.total_squared_interval_error / static_cast<double>(stats_.presentation_intervals));
}

}  // namespace WexorNativeGame
