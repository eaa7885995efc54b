#pragma once

// Keeps the guest from running until the renderer's start-up preparation (native PICA programs and the
// upscaler) has finished, then lets the first frames run hidden until ten in a row take under 100 ms, or
// 30 s have passed, and draws a full-window progress screen meanwhile. Phases only move forward:
// preparing (guest held), first frames (guest runs under the screen), finished (screen gone). Time points
// come from the caller. Main thread only; Draw needs a current ImGui frame.

#include <chrono>
#include <cstdint>
#include <string>

#include "frelk/interfaces/PicaProgramPreparationBackend.h"

namespace WexorNativeGame {

class NativePreparationScreen {
public:
    using Clock = std::chrono::steady_clock;
    enum Phase : uint8_t { kPreparing = 0, kFirstFrames = 1, kFinished = 2 };

    explicit NativePreparationScreen(Clock::time_point created_at = Clock::now()) : created_at_(created_at) {}

    // True while the guest must not run. A backend without program preparation passes 0 of 0 programs with
    // both ready flags set.
    bool HoldsGuest(const Frelk::RendererDuomar::PicaPreparationStatus& status, Clock::time_point now);
    // Reports one finished host frame; counts only in the first-frames phase.
    void ObserveFrame(double frame_milliseconds, Clock::time_point now);
    // Draws the screen on the foreground layer of the main viewport; nothing once finished.
    void Draw(const Frelk::RendererDuomar::PicaPreparationStatus& status) const;

    // The diagnostic line the host frame prints once the screen has finished, line feed included.
    std::string InitialPreparationLine() const;

    Phase CurrentPhase() const { return phase_; }
    uint64_t TotalPrograms() const { return total_programs_; }
    uint32_t FirstFramesObserved() const { return first_frames_observed_; }
    double StartupSeconds() const { return startup_seconds_; }
    double WaitSeconds() const { return wait_seconds_; }
    double FirstFramesSeconds() const { return first_frames_seconds_; }

private:
    Clock::time_point created_at_;
    Clock::time_point hold_started_at_{};
    Clock::time_point ready_at_{};
    bool hold_started_ = false;
    Phase phase_ = kPreparing;
    uint64_t total_programs_ = 0;
    uint32_t first_frames_observed_ = 0;
    uint32_t consecutive_smooth_frames_ = 0;
    double startup_seconds_ = 0.0;
    double wait_seconds_ = 0.0;
    double first_frames_seconds_ = 0.0;
};

}  // namespace WexorNativeGame
