#pragma once

// Statistics of the session's hand-overs of samples to the audio player: gaps between hand-overs (gaps
// of 50 ms or more listed, up to 64), buffer levels before and after, and underruns. An empty buffer
// counts as an underrun only after the output has once been filled to the desired level, so the start
// of playback is not one. Main thread only.

#include <chrono>
#include <cstdint>

#include "runtime/guest/common/BoxedJson.h"

namespace WexorA32Window {

struct NativeAudioOutputDiagnostics {
    static constexpr double kListedGapSeconds = 0.05;
    static constexpr std::size_t kMaxListedGaps = 64;

    bool range_initialized = false;
    bool observed = false;
    bool primed = false;  // the buffer once reached the desired level
    std::chrono::steady_clock::time_point last_observation{};
    double maximum_submit_gap_seconds = 0.0;
    std::uint64_t submit_calls = 0;
    std::uint64_t requested_frames = 0;
    // Hand-overs after which the buffer grew by fewer frames than were requested, and the frames missing.
    std::uint64_t short_growth_submissions = 0;
    std::uint64_t estimated_shortfall_frames = 0;
    std::uint64_t starvation_observations = 0;  // underruns
    std::int32_t minimum_buffered_before = 0;
    std::int32_t maximum_buffered_before = 0;
    std::int32_t minimum_buffered_after = 0;
    std::int32_t maximum_buffered_after = 0;
    // Objects {"host_frame", "buffered_before", "buffered_after", "requested_frames"}.
    WexorNativeGame::BoxedJson starvation_events = WexorNativeGame::BoxedJson::Array();
    // Objects {"host_frame", "gap_seconds", "buffered_before"}.
    WexorNativeGame::BoxedJson submit_gap_events = WexorNativeGame::BoxedJson::Array();

    // Called after each hand-over, with the run-wide guest refresh count and the buffer levels in frames.
    void Observe(std::uint32_t refreshes, int bufferedBefore, int bufferedAfter, std::uint64_t requestedFrames,
                 int desiredBuffered);
    // The same at a given time.
    void ObserveAt(std::chrono::steady_clock::time_point now, std::uint32_t refreshes, int bufferedBefore,
                   int bufferedAfter, std::uint64_t requestedFrames, int desiredBuffered);
};

}  // namespace WexorA32Window
