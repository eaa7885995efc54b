#pragma once

// Diagnostics the per-refresh services feed: how smooth the mixed PCM stream is (jumps between neighbouring
// samples, and separately across the seam between two DSP frames), and what input the guest received at
// each refresh, scripted or polled. Both only grow for the session's life; the run summary reports them.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/input/model/InputFrames.h"

namespace WexorNativeGame {

struct NativePcmContinuityDiagnostics {
    // A seam jump of 8192 or more.
    struct BoundaryEvent {
        std::uint64_t dsp_frame = 0;
        std::uint32_t channel = 0;  // 0 left, 1 right
        std::int32_t previous = 0;  // the previous frame's last sample
        std::int32_t current = 0;   // this frame's first sample
        std::uint32_t absolute_delta = 0;

        friend bool operator==(const BoundaryEvent&, const BoundaryEvent&) = default;
    };
    static constexpr std::size_t kMaxBoundaryEvents = 64;

    std::array<std::int32_t, 2> previous_sample{};
    std::array<bool, 2> has_previous_sample{};
    std::uint64_t dsp_frames = 0;
    std::uint64_t stereo_frames = 0;
    std::uint64_t malformed_frames = 0;
    std::uint64_t full_scale_channel_samples = 0;
    std::uint64_t adjacent_comparisons = 0;
    std::uint64_t absolute_delta_sum = 0;
    std::uint32_t maximum_absolute_delta = 0;
    std::uint64_t large_delta_4096 = 0;
    std::uint64_t large_delta_8192 = 0;
    std::uint64_t large_delta_16384 = 0;
    // Comparisons of a DSP frame's first stereo frame with the last of the frame before; also counted above.
    std::uint64_t frame_boundary_comparisons = 0;
    std::uint64_t frame_boundary_absolute_delta_sum = 0;
    std::uint32_t frame_boundary_maximum_absolute_delta = 0;
    std::uint64_t frame_boundary_large_delta_4096 = 0;
    std::uint64_t frame_boundary_large_delta_8192 = 0;
    std::uint64_t frame_boundary_large_delta_16384 = 0;
    std::vector<BoundaryEvent> frame_boundary_events;  // the first kMaxBoundaryEvents

    // `frame`: the run-wide ordinal of the DSP frame; `samples`: its interleaved stereo values. A frame of
    // an odd count is counted as malformed and otherwise ignored.
    void ObserveFrame(std::uint64_t frame, std::span<const std::int16_t> samples);
    nlohmann::json ToJson() const;
};

struct NativeA32InputDiagnostics {
    std::uint32_t frames = 0;
    std::uint32_t timeline_frames = 0;
    std::uint32_t segment_frames = 0;
    std::uint32_t button_frames = 0;
    std::uint32_t circle_frames = 0;
    std::uint32_t touch_frames = 0;
    NativeA32InputFrame last_frame;

    void Observe(const NativeA32InputFrame& frame);
};

}  // namespace WexorNativeGame
