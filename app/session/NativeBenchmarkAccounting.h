#pragma once

// The benchmark window of a session: after the start-up preparation has finished and the warm-up frames
// have run, each host frame's phase times are charged from the difference of the host-frame seconds at
// the frame's start and end, and its pre-backend budget, host envelope and (optionally) wall time and
// slowest phases are recorded. Main thread only; read once by the run summary.

#include <chrono>
#include <cstdint>
#include <memory>

#include "app/session/NativeHostFrameSeconds.h"
#include "frelk/diagnostics/FrameTimeDistribution.h"
#include "frelk/diagnostics/SlowFrameSamples.h"

namespace WexorA32Window {

// The phases of a slow-frame sample, in milliseconds.
inline constexpr std::size_t kSlowFramePhaseCount = 15;
inline constexpr std::size_t kSlowFrameSlots = 16;
using NativeSlowFrameSamples = Frelk::Renderer::SlowFrameSamples<kSlowFramePhaseCount, kSlowFrameSlots>;

struct NativeBenchmarkWindowStats {
    bool started = false;
    std::chrono::steady_clock::time_point window_start{};
    std::chrono::steady_clock::time_point last_frame_end{};
    std::uint64_t measured_frames = 0;
    NativeHostFrameSeconds totals;  // running total of every phase over the measured frames
    std::uint64_t invalid_intervals = 0;
    double unattributed_seconds = 0.0;  // host envelope minus pre-backend time
    Frelk::Renderer::FrameTimeDistribution pre_backend_distribution;
    Frelk::Renderer::FrameTimeDistribution host_envelope_distribution;
    // Wall time between measured frame ends; present only when the session asked for frame timing, and
    // only then are slow frames sampled.
    std::unique_ptr<Frelk::Renderer::FrameTimeDistribution> frame_time_distribution;
    NativeSlowFrameSamples slow_frames;
};

struct NativeBenchmarkFrame {
    std::chrono::steady_clock::time_point now;
    bool preparation_finished = false;
    std::uint32_t completed_host_frames = 0;
    std::uint32_t warmup_frames = 0;
    NativeHostFrameSeconds at_frame_start;  // the host-frame seconds when this frame began
    NativeHostFrameSeconds at_frame_end;    // and now
};

// Starts the window once preparation has finished and the warm-up frames have completed (measuring
// nothing in that frame), then charges every later frame.
void AccountBenchmarkFrame(NativeBenchmarkWindowStats& stats, const NativeBenchmarkFrame& frame);

}  // namespace WexorA32Window
