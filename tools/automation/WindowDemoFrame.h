#pragma once

// Pacing of the game window's loop for scripted and measured runs. At the start of every loop pass
// PrepareNextWindowDemoFrame pumps the window's events, closes the window once the wall-clock limit has
// passed, idles 1 ms while the window cannot take a frame, and stamps the frame with a time and a step:
// with a fixed step the stamps follow a synthetic clock that advances exactly one step per frame whatever
// the real time, otherwise they are the real time with the step clamped to 0..0.05 s. After every
// presented frame ApplyWindowDemoFrameLimit closes the window once the frame limit is reached. Closing the
// window is how a run ends: the session's loop stops when the window no longer runs.
//
// The pure decisions are exposed as well, so a run without a window (headless) ends on the same rules.
// Main thread only.

#include <cstdint>

namespace Vuri {
class Window;
}

namespace WexorNativeGame {

// The launch options these functions read.
struct WindowDemoFrameOptions {
    std::uint32_t frameCount = 0;    // 0: no frame limit
    double maxSeconds = 0.0;         // 0: no wall-clock limit
    double fixedDeltaSeconds = 0.0;  // 0: measured steps
};

// One per window session; steady-clock nanoseconds.
struct WindowDemoTimingState {
    std::int64_t start_time = 0;
    std::int64_t last_frame_time = 0;  // the stamp of the last accepted frame
    double fixed_elapsed_seconds = 0.0;
};

// The result of one pass that runs a frame.
struct WindowDemoFrameTiming {
    std::int64_t frame_time = 0;
    double delta_seconds = 0.0;
};

inline constexpr double kMaxMeasuredWindowDemoStepSeconds = 0.05;

// The steady clock in nanoseconds.
std::int64_t WindowDemoNow();

// Start and last frame at `now`, no fixed steps summed: the session does this when it is created and again
// at the end of its setup, so setup time does not count against the wall-clock limit.
void ResetWindowDemoTiming(WindowDemoTimingState& state, std::int64_t now);

// The wall-clock limit is set and `now` lies at least that far after the start.
bool WindowDemoWallClockLimitReached(const WindowDemoFrameOptions& options, const WindowDemoTimingState& state,
                                     std::int64_t now);

// Stamps a frame accepted at `now` and makes it the last one.
WindowDemoFrameTiming AcceptWindowDemoFrame(const WindowDemoFrameOptions& options, WindowDemoTimingState& state,
                                            std::int64_t now);

// The frame limit is set and `presented` frames (this one included) reach it.
bool WindowDemoFrameLimitReached(const WindowDemoFrameOptions& options, std::uint32_t presented);

// True when a frame is to be run now, with `timing` filled; false when this pass runs none.
bool PrepareNextWindowDemoFrame(const WindowDemoFrameOptions& options, Vuri::Window& window,
                                WindowDemoTimingState& state, WindowDemoFrameTiming& timing);

void ApplyWindowDemoFrameLimit(const WindowDemoFrameOptions& options, Vuri::Window& window, std::uint32_t presented);

}  // namespace WexorNativeGame
