/*
 * Keeps running totals over a session and turns the audio ones into JSON. Each sample of a
 * well-formed PCM frame is compared with the one before it in the same channel, and that earlier
 * sample is remembered between calls, so frames must arrive in playback order for the seam figures
 * to mean anything. The input side tallies properties of each refresh and keeps the latest one.
 */
#include "tools/diagnostics/NativeRefreshDiagnostics.h"

#include <algorithm>
#include <cstdlib>

namespace WexorNativeGame {

namespace {

// References to one set of totals, so the same counting serves both the whole stream and the
// seams. It must not outlive the object whose fields it is bound to.
struct DeltaCounters {
    std::uint64_t& comparisons;
    std::uint64_t& sum;
    std::uint32_t& maximum;
    std::uint64_t& at4096;
    std::uint64_t& at8192;
    std::uint64_t& at16384;

    // The thresholds overlap: a delta of 9000 raises at4096 and at8192 but not at16384.
    void Count(std::uint32_t delta) const {
        ++comparisons;
        sum += delta;
        maximum = std::max(maximum, delta);
        at4096 += delta >= 4096 ? 1 : 0;
        at8192 += delta >= 8192 ? 1 : 0;
        at16384 += delta >= 16384 ? 1 : 0;
    }
};

double Mean(std::uint64_t sum, std::uint64_t count) {
    // With nothing compared the mean is reported as 0 instead of dividing by zero.
    return count == 0 ? 0.0 : static_cast<double>(sum) / static_cast<double>(count);
}

}  // namespace

void NativePcmContinuityDiagnostics::ObserveFrame(std::uint64_t frame, std::span<const std::int16_t> samples) {
    // Rejected before the remembered samples change, so the next good frame is compared with the
    // last good one.
    if (samples.size() % 2 != 0) {
        ++malformed_frames;
        return;
    }
    ++dsp_frames;
    stereo_frames += samples.size() / 2;
    const DeltaCounters adjacent{adjacent_comparisons, absolute_delta_sum, maximum_absolute_delta,
                                 large_delta_4096,     large_delta_8192,   large_delta_16384};
    const DeltaCounters seam{
        frame_boundary_comparisons,      frame_boundary_absolute_delta_sum, frame_boundary_maximum_absolute_delta,
        frame_boundary_large_delta_4096, frame_boundary_large_delta_8192,   frame_boundary_large_delta_16384};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::size_t channel = i % 2;
        // Held in 32 bits because a jump from -32768 to 32767 is 65535, which 16 bits cannot hold.
        const std::int32_t sample = samples[i];
        if (sample == 32767 || sample == -32768) {
            ++full_scale_channel_samples;
        }
        // The very first sample of a channel has no predecessor; it is stored below but not
        // compared.
        if (has_previous_sample[channel]) {
            const std::int32_t previous = previous_sample[channel];
            const auto delta = static_cast<std::uint32_t>(std::abs(sample - previous));
            adjacent.Count(delta);
            // Indexes 0 and 1 are the frame's first left and right samples, whose predecessors
            // came from an earlier call.
            if (i < 2) {
                seam.Count(delta);
                // Once the list is full the seam counters still grow, so they can exceed the
                // number of events.
                if (delta >= 8192 && frame_boundary_events.size() < kMaxBoundaryEvents) {
                    frame_boundary_events.push_back(
                        {frame, static_cast<std::uint32_t>(channel), previous, sample, delta});
                }
            }
        }
        previous_sample[channel] = sample;
        has_previous_sample[channel] = true;
    }
}

nlohmann::json NativePcmContinuityDiagnostics::ToJson() const {
    nlohmann::json events = nlohmann::json::array();
    for (const BoundaryEvent& event : frame_boundary_events) {
        events.push_back({{"dsp_frame", event.dsp_frame},
                          {"channel", event.channel},
                          {"previous", event.previous},
                          {"current", event.current},
                          {"absolute_delta", event.absolute_delta}});
    }
    return {
        {"dsp_frames", dsp_frames},
        {"stereo_frames", stereo_frames},
        {"malformed_frames", malformed_frames},
        {"full_scale_channel_samples", full_scale_channel_samples},
        {"adjacent_comparisons", adjacent_comparisons},
        {"mean_absolute_delta", Mean(absolute_delta_sum, adjacent_comparisons)},
        {"maximum_absolute_delta", maximum_absolute_delta},
        {"large_delta_4096", large_delta_4096},
        {"large_delta_8192", large_delta_8192},
        {"large_delta_16384", large_delta_16384},
        {"frame_boundary_comparisons", frame_boundary_comparisons},
        {"frame_boundary_mean_absolute_delta", Mean(frame_boundary_absolute_delta_sum, frame_boundary_comparisons)},
        {"frame_boundary_maximum_absolute_delta", frame_boundary_maximum_absolute_delta},
        {"frame_boundary_large_delta_4096", frame_boundary_large_delta_4096},
        {"frame_boundary_large_delta_8192", frame_boundary_large_delta_8192},
        {"frame_boundary_large_delta_16384", frame_boundary_large_delta_16384},
        {"frame_boundary_events", std::move(events)},
    };
}

void NativeA32InputDiagnostics::Observe(const NativeA32InputFrame& frame) {
    ++frames;
    timeline_frames += frame.timeline_backed ? 1 : 0;
    // Segment 0 counts as a segment; only negative values are left out.
    segment_frames += frame.timeline_segment >= 0 ? 1 : 0;
    button_frames += frame.buttons != 0 ? 1 : 0;
    circle_frames += (frame.circle_pad_x != 0 || frame.circle_pad_y != 0) ? 1 : 0;
    touch_frames += frame.touch_pressed ? 1 : 0;
    last_frame = frame;
}

}  // namespace WexorNativeGame
