// The realtime refresh pacer: periods, sleeping and spinning, oversleeps and late frames.

#include "app/timing/NativeRealtimeRefreshPacer.h"

#include <chrono>
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "tests/app/support/ManualClock.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using wexor::test::ManualClock;
using WexorNativeGame::NativePacerDeadlineAction;
using WexorNativeGame::NativeRealtimeRefreshPacer;

// Each reading moves the manual clock on by this one nanosecond, so a spin that does nothing but
// read the clock still reaches its deadline and no real time passes. The expected values below
// allow for it: after a reading, the clock stands one step beyond the value the pacer saw.
constexpr nanoseconds kStep{1};

// Where the last wait ended: the spin's last reading, which reached the deadline.
ManualClock::time_point LastReading(const ManualClock& clock) {
    return clock.Current() - kStep;
}

// 1'000'000'000 / 60 is 16'666'666 with a remainder of 40. The remainders add up as 40, then 80,
// which gives one extra nanosecond and leaves 20, then 60, which gives another and leaves 0. Three
// periods therefore last exactly 50 ms, and twenty such groups make the second.
TEST(NativeRealtimeRefreshPacer, PeriodsCarryTheRemainderSoSixtyLastExactlyOneSecond) {
    ManualClock clock(kStep);
    NativeRealtimeRefreshPacer pacer(true, 60, clock);
    EXPECT_EQ(pacer.NextPeriod(), nanoseconds{16'666'666});
    EXPECT_EQ(pacer.NextPeriod(), nanoseconds{16'666'667});
    EXPECT_EQ(pacer.NextPeriod(), nanoseconds{16'666'667});
    // Stands for the three periods already taken, so the loop starts at 3 and exactly sixty are
    // summed.
    nanoseconds total{50'000'000};
    for (int i = 3; i < 60; ++i) {
        total += pacer.NextPeriod();
    }
    EXPECT_EQ(total, nanoseconds{1'000'000'000});

    // Seven truncated periods of 142'857'142 ns would add up to 999'999'994 ns, so the missing 6
    // ns have to be spread over the periods.
    NativeRealtimeRefreshPacer odd(true, 7, clock);
    nanoseconds week{0};
    for (int i = 0; i < 7; ++i) {
        week += odd.NextPeriod();
    }
    EXPECT_EQ(week, nanoseconds{1'000'000'000});
}

TEST(NativeRealtimeRefreshPacer, WithoutATargetRateThereIsNoPeriod) {
    ManualClock clock(kStep);
    // A rate of 0 turns the pacer off even though it is allowed, and the period must then be zero,
    // as there is no rate to divide by.
    NativeRealtimeRefreshPacer pacer(true, 0, clock);
    EXPECT_FALSE(pacer.Enabled());
    EXPECT_EQ(pacer.NextPeriod(), nanoseconds{0});
}

TEST(NativeRealtimeRefreshPacer, SleepsUntilShortlyBeforeTheDeadlineThenSpins) {
    struct Case {
        unsigned rate;
        nanoseconds period;
        nanoseconds margin;  // min(period / 8, 0.5 ms)
    };
    // The two rates fall on either side of the margin's limit. At 60 Hz an eighth of the period is
    // about 2.08 ms, so 0.5 ms applies; at 1000 Hz the eighth is 125'000 ns and applies itself.
    const Case cases[] = {{60, nanoseconds{16'666'666}, nanoseconds{500'000}},
                          {1000, nanoseconds{1'000'000}, nanoseconds{125'000}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        ManualClock clock(kStep);
        NativeRealtimeRefreshPacer pacer(true, c.rate, clock);
        pacer.WaitForNextRefresh();  // arms the deadline at this reading
        const auto armed = LastReading(clock);
        EXPECT_TRUE(clock.Sleeps().empty());
        // Stands for work done between two refreshes. The pacer must take it off the sleep, since
        // the deadline is fixed relative to the arming reading and not to the moment of the second
        // call.
        clock.Advance(nanoseconds{100});
        pacer.WaitForNextRefresh();
        const auto deadline = armed + c.period;
        ASSERT_EQ(clock.Sleeps().size(), 1u);
        // The second call first reads the clock 101 ns after arming: 100 advanced here and one
        // step from the arming reading. At 60 Hz the sleep is 16'666'666 - 500'000 - 101 =
        // 16'166'565 ns.
        EXPECT_EQ(clock.Sleeps()[0], c.period - c.margin - nanoseconds{100 + 1});
        const auto ended = LastReading(clock);
        // The spin ends on the first reading at or past the deadline. Readings lie one step apart,
        // so the overshoot stays below two steps.
        EXPECT_GE(ended, deadline);
        EXPECT_LT(ended, deadline + 2 * kStep);
        const auto stats = pacer.Stats();
        EXPECT_EQ(stats.waits, 1u);
        EXPECT_EQ(stats.deadline_misses, 0u);
        // The tolerance of 10 ns absorbs the few one-nanosecond steps that the readings themselves
        // add.
        EXPECT_NEAR(stats.spin_seconds, std::chrono::duration<double>(c.margin).count(), 1e-8);
        EXPECT_NEAR(stats.sleep_seconds, std::chrono::duration<double>(clock.Sleeps()[0]).count(), 1e-8);
    }
}

TEST(NativeRealtimeRefreshPacer, AnOversleepIsCountedAsSleptAndNotSpun) {
    ManualClock clock(kStep);
    // The sleep is asked to end 0.5 ms before the deadline, so waking 2 ms late puts the clock 1.5
    // ms past it and leaves nothing to spin. The slept time must be measured, not taken from the
    // request: 16'166'665 + 2'000'000 ns.
    clock.SetOversleep(milliseconds{2});
    NativeRealtimeRefreshPacer pacer(true, 60, clock);
    pacer.WaitForNextRefresh();
    pacer.WaitForNextRefresh();
    const auto stats = pacer.Stats();
    EXPECT_NEAR(stats.sleep_seconds, (16'666'666 - 500'000 - 1 + 2'000'000) * 1e-9, 1e-8);
    EXPECT_NEAR(stats.spin_seconds, 0.0, 1e-8);
    // The call still counts as a wait, because the deadline lay ahead when the call began.
    EXPECT_EQ(stats.waits, 1u);
}

TEST(NativeRealtimeRefreshPacer, AFortyMillisecondLateFrameResynchronises) {
    ManualClock clock(kStep);
    NativeRealtimeRefreshPacer pacer(true, 60, clock);
    pacer.WaitForNextRefresh();
    const auto armed = LastReading(clock);
    // One full period brings the clock to the deadline and the 40 ms go beyond it. That is more
    // than two periods (33.3 ms), so the debt is dropped, whereas the 20 ms of the next test stay
    // within the limit.
    clock.Advance(nanoseconds{16'666'666} + milliseconds{40});
    pacer.WaitForNextRefresh();
    const auto resynced = LastReading(clock);
    auto stats = pacer.Stats();
    EXPECT_EQ(stats.deadline_misses, 1u);
    EXPECT_EQ(stats.deadline_resyncs, 1u);
    EXPECT_EQ(stats.carried_deadline_debt, 0u);
    // A late frame returns without waiting, so it counts as a miss and not as a wait.
    EXPECT_EQ(stats.waits, 0u);
    EXPECT_NEAR(stats.maximum_lateness_seconds, 0.040, 1e-8);
    EXPECT_GT(resynced, armed);
    // The debt is forgiven: the next period starts from the late frame, with no remainder carried.
    pacer.WaitForNextRefresh();
    const auto ended = LastReading(clock);
    EXPECT_GE(ended, resynced + nanoseconds{16'666'666});
    EXPECT_LT(ended, resynced + nanoseconds{16'666'666} + 2 * kStep);
}

TEST(NativeRealtimeRefreshPacer, ATwentyMillisecondLateFrameCarriesTheDebtAndLaterFramesCatchUp) {
    ManualClock clock(kStep);
    NativeRealtimeRefreshPacer pacer(true, 60, clock);
    pacer.WaitForNextRefresh();
    const auto armed = LastReading(clock);
    // The clock now stands about 36.67 ms after arming, while the deadlines lie at 16.67, 33.33
    // and 50 ms. The next calls find it 20 ms late, 3.33 ms late and then 13.33 ms early.
    clock.Advance(nanoseconds{16'666'666} + milliseconds{20});
    pacer.WaitForNextRefresh();  // late by 20 ms: carried
    pacer.WaitForNextRefresh();  // the deadline at 33.3 ms is still behind: carried again
    pacer.WaitForNextRefresh();  // the deadline at 50 ms lies ahead: waited for
    const auto stats = pacer.Stats();
    EXPECT_EQ(stats.deadline_misses, 2u);
    EXPECT_EQ(stats.carried_deadline_debt, 2u);
    EXPECT_EQ(stats.deadline_resyncs, 0u);
    EXPECT_EQ(stats.waits, 1u);
    const auto ended = LastReading(clock);
    // Each carried deadline is built on the previous deadline, not on the time of the late call.
    // The three periods of 16'666'666, 16'666'667 and 16'666'667 ns then end at exactly 50 ms, so
    // the lost time is made up.
    EXPECT_GE(ended, armed + milliseconds{50});
    EXPECT_LT(ended, armed + milliseconds{50} + 2 * kStep);
}

TEST(NativeRealtimeRefreshPacer, DeadlineActionFollowsLatenessAgainstTheTolerance) {
    const nanoseconds period{16'666'666};
    struct Case {
        nanoseconds lateness;
        nanoseconds period;
        unsigned tolerance;
        NativePacerDeadlineAction action;
    };
    // The limit is inclusive: with a tolerance of 2, a lateness of 33'333'332 ns is carried and
    // 33'333'333 resynchronises. Being exactly on the deadline is already debt, and without a
    // period the answer is to wait, whatever the lateness. In the last row three times the period
    // does not fit the 64-bit count, so the limit must not wrap to a small or negative value.
    const Case cases[] = {
        {nanoseconds{-1}, period, 2, NativePacerDeadlineAction::Wait},
        {nanoseconds{5}, nanoseconds{0}, 2, NativePacerDeadlineAction::Wait},
        {nanoseconds{0}, period, 2, NativePacerDeadlineAction::CarryDebt},
        {2 * period, period, 2, NativePacerDeadlineAction::CarryDebt},
        {2 * period + nanoseconds{1}, period, 2, NativePacerDeadlineAction::Resync},
        {period, period, 0, NativePacerDeadlineAction::CarryDebt},  // a tolerance of 0 counts as 1
        {period + nanoseconds{1}, period, 0, NativePacerDeadlineAction::Resync},
        {nanoseconds::max(), nanoseconds::max(), 3, NativePacerDeadlineAction::CarryDebt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WexorNativeGame::ResolveNativePacerDeadlineAction(c.lateness, c.period, c.tolerance), c.action)
            << c.lateness.count() << " late, period " << c.period.count() << ", tolerance " << c.tolerance;
    }
}

TEST(NativeRealtimeRefreshPacer, ConfigureDisarmsOnlyOnAChangeAndHonoursAllowed) {
    ManualClock clock(kStep);
    NativeRealtimeRefreshPacer pacer(true, 60, clock);
    pacer.WaitForNextRefresh();
    pacer.Configure(true, 60);  // unchanged: still armed, so the next call waits
    pacer.WaitForNextRefresh();
    EXPECT_EQ(pacer.Stats().waits, 1u);
    pacer.Configure(true, 30);  // changed: the next call only arms
    pacer.WaitForNextRefresh();
    EXPECT_EQ(pacer.Stats().waits, 1u);
    EXPECT_EQ(pacer.TargetRateHz(), 30u);

    // Permission is given at construction, and a later Configure cannot grant it.
    NativeRealtimeRefreshPacer forbidden(false, 60, clock);
    forbidden.Configure(true, 60);
    EXPECT_FALSE(forbidden.Enabled());
    // Taken after construction and Configure, so that only the two waits are measured. A disabled
    // pacer must return before it reads the clock.
    const auto readings = clock.Readings();
    forbidden.WaitForNextRefresh();
    forbidden.WaitForNextRefresh();
    EXPECT_EQ(clock.Readings(), readings);
    EXPECT_EQ(forbidden.Stats().waits, 0u);
}

TEST(NativeRealtimeRefreshPacer, ResetDeadlineStartsANewSequenceOfPeriods) {
    ManualClock clock(kStep);
    NativeRealtimeRefreshPacer pacer(true, 60, clock);
    pacer.WaitForNextRefresh();
    pacer.WaitForNextRefresh();
    clock.Advance(std::chrono::seconds{1});  // a savestate load took a second
    // Without this call the next wait would find the deadline almost a second behind and count a
    // miss. After it, the next wait only arms again.
    pacer.ResetDeadline();
    pacer.WaitForNextRefresh();
    EXPECT_EQ(pacer.Stats().deadline_misses, 0u);
    // The second wait took one period and left a remainder of 40, so the following one would have
    // been 16'666'667 ns. Arming takes no period itself, which is why the first of the new
    // sequence is still to come.
    EXPECT_EQ(pacer.NextPeriod(), nanoseconds{16'666'666});  // no remainder carried over
}

TEST(NativeRealtimeRefreshPacer, IntervalStatisticsMeasureFromTheSecondPresentation) {
    ManualClock clock(kStep);
    NativeRealtimeRefreshPacer pacer(true, 50, clock);
    const auto start = clock.Current();
    pacer.ObservePresentation(start);
    // One presentation gives no interval yet, so the mean and the RMS error must answer 0 instead
    // of dividing by a count of zero.
    EXPECT_EQ(pacer.Stats().presentation_intervals, 0u);
    EXPECT_EQ(pacer.MeanIntervalSeconds(), 0.0);
    EXPECT_EQ(pacer.RmsIntervalErrorSeconds(), 0.0);

    pacer.ObservePresentation(start + milliseconds{20});  // exactly 1/50 s
    EXPECT_EQ(pacer.Stats().maximum_interval_error_seconds, 0.0);
    pacer.ObservePresentation(start + milliseconds{50});  // 30 ms: 10 ms too long
    pacer.ObservePresentation(start + milliseconds{40});  // backwards: ignored, but becomes the last time
    pacer.ObservePresentation(start + milliseconds{50});  // 10 ms: 10 ms too short
    const auto stats = pacer.Stats();
    // The counted intervals are 20, 30 and 10 ms. The last is measured from the 40 ms mark, which
    // the backwards step left as the previous time.
    EXPECT_EQ(stats.presentation_intervals, 3u);
    EXPECT_NEAR(stats.minimum_interval_seconds, 0.010, 1e-12);
    EXPECT_NEAR(stats.maximum_interval_seconds, 0.030, 1e-12);
    EXPECT_NEAR(pacer.MeanIntervalSeconds(), 0.060 / 3.0, 1e-12);
    EXPECT_NEAR(stats.maximum_interval_error_seconds, 0.010, 1e-12);
    // The errors against 20 ms are 0, +10 and -10 ms, so the mean square is 0.0002 / 3 and its
    // root about 8.16 ms. The signs must not cancel out.
    EXPECT_NEAR(pacer.RmsIntervalErrorSeconds(), std::sqrt(2.0 * 0.0001 / 3.0), 1e-12);

    NativeRealtimeRefreshPacer at60(true, 60, clock);
    at60.ObservePresentation(start);
    // The ideal interval is 16'666'666.67 ns, so a third of a nanosecond remains as error, within
    // the 1 ns allowed below.
    at60.ObservePresentation(start + nanoseconds{16'666'667});  // 1/60 s to the nanosecond
    EXPECT_NEAR(at60.Stats().maximum_interval_error_seconds, 0.0, 1e-9);
}

TEST(NativeRealtimeRefreshPacer, ElapsedSecondsCountFromConstruction) {
    // With a step of zero, readings do not move the clock and the elapsed time is exactly what is
    // advanced.
    ManualClock clock(nanoseconds{0});
    NativeRealtimeRefreshPacer pacer(false, 0, clock);
    clock.Advance(milliseconds{1500});
    EXPECT_DOUBLE_EQ(pacer.ElapsedSeconds(), 1.5);
    EXPECT_FALSE(pacer.HighResolutionWaitAvailable());
}

// The real clock and sleep, for a few frames: only that it returns and counts every frame.
TEST(NativeRealtimeRefreshPacer, RunsOnTheSteadyClock) {
    NativeRealtimeRefreshPacer pacer(true, 240);
    for (int i = 0; i < 6; ++i) {
        pacer.WaitForNextRefresh();
        pacer.ObservePresentation(std::chrono::steady_clock::now());
    }
    const auto stats = pacer.Stats();
    // The first of the six calls only arms. Whether each of the other five waits or comes too late
    // depends on the machine's load, so only their sum is fixed.
    EXPECT_EQ(stats.waits + stats.deadline_misses, 5u);
    EXPECT_EQ(stats.presentation_intervals, 5u);
}

}  // namespace
