// Cost of the per-refresh diagnostics of a run: the PCM continuity statistics of one DSP frame (160 stereo
// frames), which must stay under 0.5% of the 4.89 ms a DSP frame lasts, and one timeline sample over 1,000
// segments, printed beside it. The "frame_percent" counter gives the share of a DSP frame measured on the
// calling thread's CPU clock.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/support/ThreadCpuClock.h"
#include "tools/automation/NativeA32InputTimeline.h"
#include "tools/diagnostics/NativeRefreshDiagnostics.h"

namespace {

constexpr double kDspFrameSeconds = 4.89e-3;

void ReportShare(benchmark::State& state, double seconds) {
    if (state.iterations() > 0) {
        state.counters["frame_percent"] = seconds / static_cast<double>(state.iterations()) / kDspFrameSeconds * 100.0;
    }
}

void BM_PcmContinuityOfADspFrame(benchmark::State& state) {
    // A tone with a seam jump now and then, so every branch of the pass runs.
    std::vector<std::int16_t> samples(160 * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>((static_cast<int>(i) * 977) % 30000 - 15000);
    }
    WexorNativeGame::NativePcmContinuityDiagnostics pcm;
    std::uint64_t frame = 0;
    const double start = wexor::bench::ThreadCpuSeconds();
    for (auto _ : state) {
        pcm.ObserveFrame(frame++, samples);
        benchmark::DoNotOptimize(pcm.adjacent_comparisons);
    }
    ReportShare(state, wexor::bench::ThreadCpuSeconds() - start);
}
BENCHMARK(BM_PcmContinuityOfADspFrame);

void BM_TimelineSampleOverAThousandSegments(benchmark::State& state) {
    nlohmann::json segments = nlohmann::json::array();
    for (std::uint32_t i = 0; i < 1000; ++i) {
        segments.push_back({{"start_frame", i * 10}, {"end_frame_exclusive", i * 10 + 5}, {"buttons", {"a"}}});
    }
    const WexorNativeGame::NativeA32InputTimeline timeline = WexorNativeGame::NativeA32InputTimeline::Parse(
        {{"schema", WexorNativeGame::kNativeA32InputTimelineSchema}, {"segments", std::move(segments)}},
        "bench-timeline.json");
    std::uint32_t frame = 0;
    const double start = wexor::bench::ThreadCpuSeconds();
    for (auto _ : state) {
        // Frames across the whole timeline, the late ones walking past most segments.
        benchmark::DoNotOptimize(timeline.Sample(frame, frame));
        frame = (frame + 7) % 10000;
    }
    ReportShare(state, wexor::bench::ThreadCpuSeconds() - start);
}
BENCHMARK(BM_TimelineSampleOverAThousandSegments);

}  // namespace
