// The scripted run's pacing: frame and wall-clock limits close the window, fixed steps follow a synthetic
// clock, measured steps are clamped, and a window that cannot take a frame idles without a stamp.
#include "tools/automation/WindowDemoFrame.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "tests/vuri/support/StubWindow.h"

namespace {

using WexorNativeGame::WindowDemoFrameOptions;
using WexorNativeGame::WindowDemoFrameTiming;
using WexorNativeGame::WindowDemoTimingState;

// Clock values here are in nanoseconds.
constexpr std::int64_t kSecond = 1'000'000'000;

// Counts the calls the pacing code makes and lets a test decide whether a frame can be taken.
class CountingWindow : public vuri_test::StubWindow {
public:
    void Close() override { ++closes; }
    void HandleEvents() override { ++events; }
    bool IsFrameReady() override { return ready; }

    int closes = 0;
    int events = 0;
    bool ready = true;
};

TEST(WindowDemoFrameTest, FrameLimitClosesOnceReachedAndZeroNeverCloses) {
    struct Case {
        std::uint32_t limit;
        std::uint32_t presented;
        bool closes;
    };
    // Reaching the limit is enough, and going past it still closes. With limit 0 even the largest
    // count leaves the window open.
    const Case cases[] = {
        {1, 1, true}, {1, 0, false}, {3, 2, false}, {3, 3, true},
        {3, 4, true}, {0, 0, false}, {0, 1, false}, {0, UINT32_MAX, false},
    };
    for (const Case& c : cases) {
        // A new window for each case, so the expected number of closes is 1 or 0.
        CountingWindow window;
        WexorNativeGame::ApplyWindowDemoFrameLimit(WindowDemoFrameOptions{c.limit, 0.0, 0.0}, window, c.presented);
        EXPECT_EQ(window.closes, c.closes ? 1 : 0) << "limit " << c.limit << " presented " << c.presented;
    }
}

TEST(WindowDemoFrameTest, WallClockLimitClosesWithoutRunningTheFrame) {
    const WindowDemoFrameOptions options{0, 2.0, 0.0};
    WindowDemoTimingState state;
    const std::int64_t now = WexorNativeGame::WindowDemoNow();
    // Moving the start back by the whole limit makes it expire at once, with no waiting in the
    // test.
    WexorNativeGame::ResetWindowDemoTiming(state, now - 2 * kSecond);
    CountingWindow window;
    // Recognisable values: frame_time must still be 7 afterwards, since a refused frame leaves the
    // timing untouched.
    WindowDemoFrameTiming timing{7, 0.5};
    EXPECT_FALSE(WexorNativeGame::PrepareNextWindowDemoFrame(options, window, state, timing));
    // Events are handled even in the pass that closes the window.
    EXPECT_EQ(window.events, 1);
    EXPECT_EQ(window.closes, 1);
    EXPECT_EQ(timing.frame_time, 7);
    EXPECT_EQ(state.last_frame_time, now - 2 * kSecond);

    // Just short of the limit the frame runs; without a limit it always does.
    EXPECT_FALSE(WexorNativeGame::WindowDemoWallClockLimitReached(options, state, now - 1));
    // The limit is inclusive: exactly 2 seconds after the start it is reached, one nanosecond
    // earlier it is not.
    EXPECT_TRUE(WexorNativeGame::WindowDemoWallClockLimitReached(options, state, now));
    EXPECT_FALSE(WexorNativeGame::WindowDemoWallClockLimitReached({}, state, now + 1000 * kSecond));
}

TEST(WindowDemoFrameTest, FixedStepsFollowASyntheticClock) {
    const WindowDemoFrameOptions options{0, 0.0, 0.025};
    WindowDemoTimingState state;
    WexorNativeGame::ResetWindowDemoTiming(state, 1000);
    // The real times jump by 1 and then 94 seconds, yet each frame moves on by 0.025 s, or
    // 25,000,000 ns, from the reset value of 1000.
    const std::int64_t passes[] = {5 * kSecond, 6 * kSecond, 100 * kSecond};
    const std::int64_t expected[] = {1000 + 25'000'000, 1000 + 50'000'000, 1000 + 75'000'000};
    for (int i = 0; i < 3; ++i) {
        const WindowDemoFrameTiming timing = WexorNativeGame::AcceptWindowDemoFrame(options, state, passes[i]);
        EXPECT_EQ(timing.frame_time, expected[i]);
        EXPECT_DOUBLE_EQ(timing.delta_seconds, 0.025);
        EXPECT_EQ(state.last_frame_time, expected[i]);
    }
}

TEST(WindowDemoFrameTest, MeasuredStepsAreClampedAndMeasuredFromTheLastFrame) {
    const WindowDemoFrameOptions options{};
    WindowDemoTimingState state;
    WexorNativeGame::ResetWindowDemoTiming(state, 0);
    // A pause of a second gives the largest step; the next step starts at the late frame.
    WindowDemoFrameTiming timing = WexorNativeGame::AcceptWindowDemoFrame(options, state, kSecond);
    EXPECT_EQ(timing.frame_time, kSecond);
    // The measured step of 1 second is cut to 0.05, while frame_time keeps the real time.
    EXPECT_DOUBLE_EQ(timing.delta_seconds, 0.05);
    timing = WexorNativeGame::AcceptWindowDemoFrame(options, state, kSecond + 10'000'000);
    // 10,000,000 ns after the late frame is 0.01 s. Measuring from the clamped step instead would
    // give 0.96 s and hit the clamp again.
    EXPECT_DOUBLE_EQ(timing.delta_seconds, 0.01);
    // A clock that went backwards gives no negative step.
    timing = WexorNativeGame::AcceptWindowDemoFrame(options, state, kSecond);
    // The clock went back by 10 ms, and the step stops at 0.
    EXPECT_DOUBLE_EQ(timing.delta_seconds, 0.0);
}

TEST(WindowDemoFrameTest, AWindowNotReadyIdlesWithoutAStamp) {
    WindowDemoTimingState state;
    WexorNativeGame::ResetWindowDemoTiming(state, WexorNativeGame::WindowDemoNow());
    const std::int64_t before = state.last_frame_time;
    CountingWindow window;
    window.ready = false;
    WindowDemoFrameTiming timing;
    EXPECT_FALSE(WexorNativeGame::PrepareNextWindowDemoFrame({}, window, state, timing));
    EXPECT_EQ(state.last_frame_time, before);
    EXPECT_EQ(window.closes, 0);
    // The idle pass takes at least a millisecond, so a loop around a window that is not ready does
    // not spin.
    EXPECT_GE(WexorNativeGame::WindowDemoNow() - before, 1'000'000);

    window.ready = true;
    EXPECT_TRUE(WexorNativeGame::PrepareNextWindowDemoFrame({}, window, state, timing));
    EXPECT_EQ(state.last_frame_time, timing.frame_time);
    // Strictly later, because the idle pass has already used up time since the reset.
    EXPECT_GT(timing.frame_time, before);
    // One round of events per call, including the call in which no frame could be taken.
    EXPECT_EQ(window.events, 2);
}

}  // namespace
