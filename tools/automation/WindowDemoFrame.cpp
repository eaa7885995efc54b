/*
 * Paces a window loop from one shared timing state. The session resets that state first; each pass
 * then pumps events, tests the wall-clock limit and readiness, and only an accepted frame moves
 * the state forward. The frame limit is applied separately, after presenting.
 */
#include "tools/automation/WindowDemoFrame.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "vuri/window/Window.h"

namespace WexorNativeGame {

namespace {

constexpr double kNanosecondsPerSecond = 1e9;
constexpr std::chrono::nanoseconds kNotReadySleep{1'000'000};

}  // namespace

std::int64_t WindowDemoNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ResetWindowDemoTiming(WindowDemoTimingState& state, std::int64_t now) {
    state.start_time = now;
    state.last_frame_time = now;
    state.fixed_elapsed_seconds = 0.0;
}

bool WindowDemoWallClockLimitReached(const WindowDemoFrameOptions& options, const WindowDemoTimingState& state,
                                     std::int64_t now) {
    return options.maxSeconds > 0.0 &&
           static_cast<double>(now - state.start_time) / kNanosecondsPerSecond >= options.maxSeconds;
}

WindowDemoFrameTiming AcceptWindowDemoFrame(const WindowDemoFrameOptions& options, WindowDemoTimingState& state,
                                            std::int64_t now) {
    WindowDemoFrameTiming timing;
    if (options.fixedDeltaSeconds > 0.0) {
        // Seconds are summed and converted afresh, so truncation to whole nanoseconds does not
        // build up from frame to frame. With a step of 0.05 the second frame is stamped start +
        // 100,000,000.
        state.fixed_elapsed_seconds += options.fixedDeltaSeconds;
        timing.frame_time =
            state.start_time + static_cast<std::int64_t>(state.fixed_elapsed_seconds * kNanosecondsPerSecond);
        timing.delta_seconds = options.fixedDeltaSeconds;
    } else {
        timing.frame_time = now;
        // After a 200 ms stall the step is 0.05, while the stamp still moves the full 200 ms.
        timing.delta_seconds = std::clamp(static_cast<double>(now - state.last_frame_time) / kNanosecondsPerSecond, 0.0,
                                          kMaxMeasuredWindowDemoStepSeconds);
    }
    state.last_frame_time = timing.frame_time;
    return timing;
}

bool WindowDemoFrameLimitReached(const WindowDemoFrameOptions& options, std::uint32_t presented) {
    // Unsigned: a limit of 0 wraps to the largest count and never closes.
    return options.frameCount - 1u < presented;
}

bool PrepareNextWindowDemoFrame(const WindowDemoFrameOptions& options, Vuri::Window& window,
                                WindowDemoTimingState& state, WindowDemoFrameTiming& timing) {
    window.HandleEvents();
    // Tested before readiness, so a window that never becomes ready still ends at its limit.
    if (WindowDemoWallClockLimitReached(options, state, WindowDemoNow())) {
        window.Close();
        return false;
    }
    if (!window.IsFrameReady()) {
        // Keeps the waiting loop from spinning. The timing state stays untouched, so the wait
        // counts towards the next measured step.
        std::this_thread::sleep_for(kNotReadySleep);
        return false;
    }
    timing = AcceptWindowDemoFrame(options, state, WindowDemoNow());
    return true;
}

void ApplyWindowDemoFrameLimit(const WindowDemoFrameOptions& options, Vuri::Window& window, std::uint32_t presented) {
    if (WindowDemoFrameLimitReached(options, presented)) {
        window.Close();
    }
}

}  // namespace WexorNativeGame
