// The PCM continuity statistics: jumps between neighbouring samples of a channel, the seams between DSP
// frames counted apart with their first large jumps kept, and malformed frames that change nothing.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "tools/diagnostics/NativeRefreshDiagnostics.h"

namespace {

using WexorNativeGame::NativePcmContinuityDiagnostics;

TEST(NativePcmContinuityDiagnosticsTest, NeighboursAndSeamsAreCountedApart) {
    NativePcmContinuityDiagnostics pcm;
    pcm.ObserveFrame(0, std::vector<std::int16_t>{0, 0, 5000, -5000});
    EXPECT_EQ(pcm.adjacent_comparisons, 2u);
    EXPECT_EQ(pcm.absolute_delta_sum, 10000u);
    EXPECT_EQ(pcm.large_delta_4096, 2u);
    EXPECT_EQ(pcm.large_delta_8192, 0u);
    EXPECT_EQ(pcm.frame_boundary_comparisons, 0u) << "the first frame has no seam";

    pcm.ObserveFrame(1, std::vector<std::int16_t>{0, 0});
    pcm.ObserveFrame(2, std::vector<std::int16_t>{20000, -5000, 20000, -5000});
    EXPECT_EQ(pcm.dsp_frames, 3u);
    EXPECT_EQ(pcm.stereo_frames, 5u);
    EXPECT_EQ(pcm.frame_boundary_comparisons, 4u);  // two seams, two channels
    EXPECT_EQ(pcm.frame_boundary_absolute_delta_sum, 5000u + 5000u + 20000u + 5000u);
    EXPECT_EQ(pcm.frame_boundary_maximum_absolute_delta, 20000u);
    EXPECT_EQ(pcm.frame_boundary_large_delta_4096, 4u);
    EXPECT_EQ(pcm.frame_boundary_large_delta_8192, 1u);
    EXPECT_EQ(pcm.frame_boundary_large_delta_16384, 1u);
    ASSERT_EQ(pcm.frame_boundary_events.size(), 1u);
    EXPECT_EQ(pcm.frame_boundary_events[0], (NativePcmContinuityDiagnostics::BoundaryEvent{2, 0, 0, 20000, 20000}));
    // Seam comparisons are among the adjacent ones: 2 + 2 + 4, the last stereo frame comparing equal values.
    EXPECT_EQ(pcm.adjacent_comparisons, 8u);
    EXPECT_EQ(pcm.large_delta_16384, 1u);
    EXPECT_EQ(pcm.maximum_absolute_delta, 20000u);

    const nlohmann::json json = pcm.ToJson();
    EXPECT_DOUBLE_EQ(json.at("mean_absolute_delta").get<double>(), 45000.0 / 8.0);
    EXPECT_DOUBLE_EQ(json.at("frame_boundary_mean_absolute_delta").get<double>(), 35000.0 / 4.0);
    EXPECT_EQ(json.at("frame_boundary_events"),
              nlohmann::json::parse(
                  R"([{"dsp_frame": 2, "channel": 0, "previous": 0, "current": 20000, "absolute_delta": 20000}])"));
    EXPECT_EQ(json.size(), 17u);
}

TEST(NativePcmContinuityDiagnosticsTest, OddFramesFullScaleAndTheEventLimit) {
    NativePcmContinuityDiagnostics pcm;
    const nlohmann::json empty = pcm.ToJson();
    EXPECT_EQ(empty.at("mean_absolute_delta"), 0.0);
    EXPECT_EQ(empty.at("frame_boundary_mean_absolute_delta"), 0.0);
    EXPECT_EQ(empty.at("frame_boundary_events"), nlohmann::json::array());

    pcm.ObserveFrame(0, std::vector<std::int16_t>{-32768, 32767});
    // Half a stereo frame: counted, and the next good frame compares with the last good one.
    pcm.ObserveFrame(1, std::vector<std::int16_t>{0, 0, 0});
    EXPECT_EQ(pcm.malformed_frames, 1u);
    EXPECT_EQ(pcm.dsp_frames, 1u);
    pcm.ObserveFrame(2, std::vector<std::int16_t>{});
    EXPECT_EQ(pcm.dsp_frames, 2u);
    EXPECT_EQ(pcm.adjacent_comparisons, 0u);
    pcm.ObserveFrame(3, std::vector<std::int16_t>{32767, -32768});
    EXPECT_EQ(pcm.full_scale_channel_samples, 4u);
    EXPECT_EQ(pcm.maximum_absolute_delta, 65535u);
    EXPECT_EQ(pcm.frame_boundary_maximum_absolute_delta, 65535u);
    ASSERT_EQ(pcm.frame_boundary_events.size(), 2u);
    EXPECT_EQ(pcm.frame_boundary_events[1],
              (NativePcmContinuityDiagnostics::BoundaryEvent{3, 1, 32767, -32768, 65535}));

    // Only the first 64 large seam jumps are kept; every one is counted. Frame 4 jumps on the left only,
    // each later frame on both channels: the 64th jump is frame 35's left one.
    for (std::uint64_t frame = 4; frame < 4 + 40; ++frame) {
        const std::int16_t value = frame % 2 == 0 ? -32768 : 32767;
        pcm.ObserveFrame(frame, std::vector<std::int16_t>{value, value});
    }
    EXPECT_EQ(pcm.frame_boundary_large_delta_8192, 2u + 1u + 39u * 2u);
    ASSERT_EQ(pcm.frame_boundary_events.size(), NativePcmContinuityDiagnostics::kMaxBoundaryEvents);
    EXPECT_EQ(pcm.frame_boundary_events.back().dsp_frame, 35u);
    EXPECT_EQ(pcm.frame_boundary_events.back().channel, 0u);
}

}  // namespace
