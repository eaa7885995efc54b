#pragma once

// A clock for pacing tests that moves only when told: by Advance, by a sleep (the requested time plus an
// optional oversleep), and by a fixed step on every reading, so that a loop spinning on the clock ends.
// Time starts at an arbitrary point far from the clock's epoch.

#include <chrono>
#include <vector>

#include "app/timing/NativeRealtimeRefreshPacer.h"

namespace wexor::test {

class ManualClock final : public WexorNativeGame::NativePacerClock {
public:
    using nanoseconds = std::chrono::nanoseconds;

    explicit ManualClock(nanoseconds read_step = nanoseconds{1000}) : read_step_(read_step) {}

    time_point Now() override {
        const time_point now = now_;
        now_ += read_step_;
        ++readings_;
        return now;
    }

    void SleepFor(nanoseconds duration) override {
        sleeps_.push_back(duration);
        now_ += duration + oversleep_;
    }

    void Advance(nanoseconds duration) { now_ += duration; }
    void SetOversleep(nanoseconds oversleep) { oversleep_ = oversleep; }
    // The time the next reading will return; reading it here does not move the clock.
    time_point Current() const { return now_; }
    const std::vector<nanoseconds>& Sleeps() const { return sleeps_; }
    unsigned long long Readings() const { return readings_; }

private:
    time_point now_ = time_point{std::chrono::hours{1000}};
    nanoseconds read_step_;
    nanoseconds oversleep_{0};
    std::vector<nanoseconds> sleeps_;
    unsigned long long readings_ = 0;
};

}  // namespace wexor::test
