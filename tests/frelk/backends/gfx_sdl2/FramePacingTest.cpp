// The pacing rule on a clock the test drives: exact cadence, restarts, and the counter conversion.
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "frelk/backends/gfx_sdl2/FramePacing.h"
#include "tests/frelk/backends/gfx_sdl2/SdlWindowFixture.h"

namespace wexor::test {
namespace {

constexpr std::uint64_t kStart = 50'000'000;
// One second is 10,000,000 ticks, so a tick is 100 ns; the integer division drops the remaining
// two thirds of a tick.
constexpr std::uint64_t kPeriod60 = 10'000'000 / 60;  // 166,666 ticks
constexpr std::uint64_t kDue = kStart + kPeriod60;

TEST_F(SdlWindowTest, PacingKeepsTheCadenceOnlyWhenTheWakeUpLandsJustAfterTheDueTime) {
    struct Case {
        const char* name;
        std::uint64_t now;        // when the frame asks to be paced
        std::uint64_t oversleep;  // how much later than asked the sleep ends
        std::uint64_t expected_sleep;
        std::uint64_t expected_previous;
    };
    // The sleep aims 10,000 ticks before the due time. In the first case it lasts 166,666 - 10,000
    // - 1,000 = 155,666 ticks, and with 10,500 of oversleep it ends 500 ticks past due, so the due
    // time itself is stored and the cadence holds. Waking early, or 10,000 ticks late, stores the
    // actual time instead, which restarts the cadence from there. A frame with no more than the
    // margin left does not sleep at all.
    const Case cases[] = {
        {"wake-up 0.5 ms after the due time", kStart + 1000, 10'500, kPeriod60 - 10'000 - 1000, kDue},
        {"wake-up exactly at the due time", kStart, 10'000, kPeriod60 - 10'000, kDue},
        {"wake-up 1 ms early as asked", kStart, 0, kPeriod60 - 10'000, kDue - 10'000},
        {"wake-up 1 ms or more late", kStart, 20'000, kPeriod60 - 10'000, kDue + 10'000},
        {"frame already late", kDue + 5000, 0, 0, kDue + 5000},
        {"frame inside the wake margin", kDue - 10'000, 0, 0, kDue - 10'000},
    };
    auto backend = MakeBackend();
    backend->SetTargetFps(60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sleeps_.clear();
        // The previous time is a global that each call rewrites, so every case sets it back.
        Frelk::previous_time = kStart;
        now_ = c.now;
        oversleep_ = c.oversleep;
        backend->SyncFramerateWithTime();
        if (c.expected_sleep == 0) {
            EXPECT_TRUE(sleeps_.empty());
        } else {
            EXPECT_EQ(sleeps_, (std::vector<std::uint64_t>{c.expected_sleep}));
        }
        EXPECT_EQ(Frelk::previous_time, c.expected_previous);
    }
}

TEST(PerformanceCounterToPacingTicks, ConvertsWithoutOverflow) {
    EXPECT_EQ(Frelk::PerformanceCounterToPacingTicks(123'456'789, 10'000'000), 123'456'789u);
    EXPECT_EQ(Frelk::PerformanceCounterToPacingTicks(1'500'000'000, 1'000'000'000), 15'000'000u);
    // The last 99 ns do not fill a tick and are cut off, not rounded.
    EXPECT_EQ(Frelk::PerformanceCounterToPacingTicks(1'000'000'099, 1'000'000'000), 10'000'000u);
    // Nearly 600 years of nanoseconds still convert exactly.
    const std::uint64_t big = std::numeric_limits<std::uint64_t>::max() / 1000 * 1000;
    // Multiplying this counter by 10,000,000 first would overflow 64 bits. It is a multiple of
    // 1000, so dividing by 100 is exact.
    EXPECT_EQ(Frelk::PerformanceCounterToPacingTicks(big, 1'000'000'000), big / 100);
}

}  // namespace
}  // namespace wexor::test
