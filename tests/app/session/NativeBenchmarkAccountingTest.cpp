// The benchmark window: its start, invalid budgets and frame timing samples.

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "app/session/NativeBenchmarkAccounting.h"

namespace {

using namespace std::chrono_literals;
using WexorA32Window::AccountBenchmarkFrame;
using WexorA32Window::NativeBenchmarkFrame;
using WexorA32Window::NativeBenchmarkWindowStats;
using WexorA32Window::NativeHostFrameSeconds;

const std::chrono::steady_clock::time_point kStart{std::chrono::seconds(100)};

// Host-frame seconds after a frame whose every phase took `scale` times its base share of 10 ms.
NativeHostFrameSeconds After(const NativeHostFrameSeconds& before, double scale) {
    NativeHostFrameSeconds after = before;
    after.guest_seconds += 0.004 * scale;
    after.nested_guest_seconds += 0.001 * scale;
    after.pica_submit_seconds += 0.003 * scale;
    after.pica_plan_seconds += 0.001 * scale;
    after.host_frame_start_seconds += 0.0005 * scale;
    after.input_poll_seconds += 0.0005 * scale;
    after.renderer_frame_start_seconds += 0.001 * scale;
    after.present_seconds += 0.002 * scale;
    after.pacing_wait_seconds += 0.0015 * scale;
    return after;
}

class BenchmarkAccounting : public testing::Test {
protected:
    // One host frame ending at now; the statistics are cumulative like the session's.
    void Frame(std::uint32_t completed, std::chrono::nanoseconds now, double scale = 1.0,
               bool preparation_finished = true, double extra_nested_guest_seconds = 0.0) {
        NativeBenchmarkFrame frame;
        frame.now = kStart + now;
        frame.preparation_finished = preparation_finished;
        frame.completed_host_frames = completed;
        frame.warmup_frames = 2;
        frame.at_frame_start = seconds_;
        seconds_ = After(seconds_, scale);
        seconds_.nested_guest_seconds += extra_nested_guest_seconds;
        frame.at_frame_end = seconds_;
        AccountBenchmarkFrame(*stats_, frame);
    }

    std::unique_ptr<NativeBenchmarkWindowStats> stats_ = std::make_unique<NativeBenchmarkWindowStats>();
    NativeHostFrameSeconds seconds_;
};

TEST_F(BenchmarkAccounting, StartsAfterPreparationAndWarmUpAndMeasuresFromTheNextFrame) {
    Frame(1, 0ms);
    Frame(2, 16ms, 1.0, false);  // warm-up done, but the preparation screen is still up
    EXPECT_FALSE(stats_->started);
    Frame(3, 32ms);  // starts here, measuring nothing
    EXPECT_TRUE(stats_->started);
    EXPECT_EQ(stats_->window_start, kStart + 32ms);
    EXPECT_EQ(stats_->measured_frames, 0u);

    Frame(4, 52ms);
    Frame(5, 72ms, 2.0);
    EXPECT_EQ(stats_->measured_frames, 2u);
    EXPECT_EQ(stats_->last_frame_end, kStart + 72ms);
    EXPECT_DOUBLE_EQ(stats_->totals.guest_seconds, 0.004 * 3);
    EXPECT_DOUBLE_EQ(stats_->totals.pacing_wait_seconds, 0.0015 * 3);
    EXPECT_EQ(stats_->pre_backend_distribution.samples, 2u);
    // Pre-backend time: 4 + 3 - 1 + 0.5 + 0.5 = 7 ms, then twice that.
    EXPECT_NEAR(stats_->pre_backend_distribution.total_ms, 7.0 + 14.0, 1e-9);
    EXPECT_NEAR(stats_->pre_backend_distribution.maximum_ms, 14.0, 1e-9);
    // Host envelope: 20 ms wall minus renderer frame start, visual presentation and present: 17 ms, then
    // 20 - 2 - 4 = 14 ms.
    EXPECT_NEAR(stats_->host_envelope_distribution.total_ms, 17.0 + 14.0, 1e-9);
    EXPECT_NEAR(stats_->unattributed_seconds, (0.017 - 0.007) + (0.014 - 0.014), 1e-12);
    // Without frame timing no slow frames are sampled.
    EXPECT_EQ(stats_->slow_frames.count, 0u);
}

TEST_F(BenchmarkAccounting, InvalidBudgetsAreCountedButStillChargeTheEnvelope) {
    Frame(2, 0ms);
    Frame(3, 10ms);
    Frame(4, 30ms, 1.0, true, 1.0);  // more nested guest time than guest time
    EXPECT_EQ(stats_->invalid_intervals, 1u);
    EXPECT_EQ(stats_->pre_backend_distribution.samples, 1u);
    EXPECT_EQ(stats_->host_envelope_distribution.samples, 2u);
    EXPECT_EQ(stats_->measured_frames, 2u);
}

TEST_F(BenchmarkAccounting, FrameTimingSamplesWallTimeAndTheSlowestFrames) {
    stats_->frame_time_distribution = std::make_unique<Frelk::Renderer::FrameTimeDistribution>();
    Frame(2, 0ms);
    Frame(3, 20ms);
    Frame(4, 60ms, 2.0);
    EXPECT_EQ(stats_->frame_time_distribution->samples, 2u);
    EXPECT_EQ(stats_->frame_time_distribution->buckets[320], 1u);  // 40 ms
    ASSERT_EQ(stats_->slow_frames.count, 2u);
    const auto& slowest = stats_->slow_frames.entries[0];
    EXPECT_EQ(slowest.frame, 4u);
    EXPECT_DOUBLE_EQ(slowest.milliseconds, 40.0);
    // Breakdown order: guest, frame start, host frame start, input poll, renderer frame start, DSP mix,
    // audio output, PICA submit, PICA plan, PICA backend, PICA diagnostics, visual presentation, visual
    // replay, present, pacing wait.
    const std::array<double, 15> expected{8.0, 0.0, 1.0, 1.0, 2.0, 0.0, 0.0, 6.0, 2.0, 0.0, 0.0, 0.0, 0.0, 4.0, 3.0};
    for (std::size_t phase = 0; phase < expected.size(); ++phase) {
        EXPECT_NEAR(slowest.breakdown[phase], expected[phase], 1e-9) << "phase " << phase;
    }
}

}  // namespace
