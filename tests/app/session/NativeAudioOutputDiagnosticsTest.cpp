// Audio hand-over statistics: priming, the first buffer range and the list of gaps.

#include <chrono>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/session/NativeAudioOutputDiagnostics.h"

namespace {

using namespace std::chrono_literals;
using WexorA32Window::NativeAudioOutputDiagnostics;

// Fixed starting point. The tests pass in every time themselves, so gaps are exact and nothing has
// to sleep.
const std::chrono::steady_clock::time_point kStart{std::chrono::seconds(50)};

// The arguments after the time are the host frame, the frames buffered before and after the
// submit, the frames requested, and the desired level.
TEST(NativeAudioOutputDiagnostics, AnEmptyBufferIsAnUnderrunOnlyAfterTheOutputWasPrimed) {
    NativeAudioOutputDiagnostics audio;
    audio.ObserveAt(kStart, 1, 0, 160, 160, 480);           // start of playback: empty, not an underrun
    audio.ObserveAt(kStart + 16ms, 2, 160, 480, 160, 480);  // reaches the desired level
    EXPECT_EQ(audio.starvation_observations, 0u);
    EXPECT_TRUE(audio.primed);
    // Empty again, but the previous call reached 480 of 480 and primed the output, so this one
    // counts and is listed.
    audio.ObserveAt(kStart + 32ms, 3, 0, 160, 320, 480);
    EXPECT_EQ(audio.starvation_observations, 1u);
    EXPECT_EQ(audio.starvation_events, nlohmann::json::parse(R"([
        {"host_frame": 3, "buffered_before": 0, "buffered_after": 160, "requested_frames": 320}
    ])"));

    EXPECT_EQ(audio.submit_calls, 3u);
    // 160 + 160 + 320.
    EXPECT_EQ(audio.requested_frames, 640u);
    EXPECT_EQ(audio.minimum_buffered_before, 0);
    EXPECT_EQ(audio.maximum_buffered_before, 160);
    EXPECT_EQ(audio.minimum_buffered_after, 160);
    EXPECT_EQ(audio.maximum_buffered_after, 480);
}

// The first call must set both ends of each range. A minimum that started at 0 would stay there
// and hide the real 300 and 500. A single call has no predecessor, so its gap is 0.
TEST(NativeAudioOutputDiagnostics, TheFirstObservationSetsTheBufferRange) {
    NativeAudioOutputDiagnostics audio;
    audio.ObserveAt(kStart, 1, 300, 500, 160, 480);
    EXPECT_EQ(audio.minimum_buffered_before, 300);
    EXPECT_EQ(audio.maximum_buffered_before, 300);
    EXPECT_EQ(audio.minimum_buffered_after, 500);
    EXPECT_EQ(audio.maximum_buffered_after, 500);
    EXPECT_EQ(audio.maximum_submit_gap_seconds, 0.0);
}

TEST(NativeAudioOutputDiagnostics, GapsOfFiftyMillisecondsAreListedUpToSixtyFour) {
    NativeAudioOutputDiagnostics audio;
    auto now = kStart;
    audio.ObserveAt(now, 0, 100, 200, 160, 480);
    // Just under the limit, so this gap is not listed.
    now += 49ms;
    audio.ObserveAt(now, 1, 100, 200, 160, 480);
    EXPECT_TRUE(audio.submit_gap_events.empty());
    // Frames 2 to 65 make 64 gaps of 60 ms, which fills the list exactly.
    for (std::uint32_t frame = 2; frame <= 65; ++frame) {
        now += 60ms;
        audio.ObserveAt(now, frame, 100, 200, 160, 480);
    }
    ASSERT_EQ(audio.submit_gap_events.size(), 64u);
    // An entry carries the frame of the call that ended the gap, not of the one before it.
    EXPECT_EQ(audio.submit_gap_events[0]["host_frame"], 2);
    EXPECT_NEAR(audio.submit_gap_events[0]["gap_seconds"].get<double>(), 0.06, 1e-12);
    EXPECT_EQ(audio.submit_gap_events[0]["buffered_before"], 100);

    // The 65th long gap still counts as the largest one, but is not listed.
    now += 90ms;
    audio.ObserveAt(now, 66, 100, 200, 160, 480);
    EXPECT_EQ(audio.submit_gap_events.size(), 64u);
    EXPECT_NEAR(audio.maximum_submit_gap_seconds, 0.09, 1e-12);
}

}  // namespace
