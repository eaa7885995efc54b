// The diagnostics records one native PICA draw makes, for 2,000 draws: with the sink enabled (target: under
// 1% of a 60 Hz frame, 167 us) and disabled (target: at most twice the empty loop over the same draws,
// timed beside it), and a Flush of 240 retained frames into a temporary folder.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanFrameDiagnostics.h"
#include "tests/vuri/support/TempDir.h"

namespace {

constexpr std::uint32_t kDraws = 2000;

Frelk::WexorVulkanDiagnosticsConfig Config(const std::string& path) {
    Frelk::WexorVulkanDiagnosticsConfig config;
    config.path = path;
    return config;
}

// What SubmitPicaDraw records for one draw, in its order. Its caller tests for an open frame once before
// gathering any argument, as the draw path does: without it the call into this helper alone costs about
// five times the empty loop (a profile of the disabled run showed the thirteen inline tests already folded
// into one; what remained was the helper's call and return per draw).
void RecordDraw(Frelk::WexorVulkanDiagnostics& diagnostics, std::uint32_t draw,
                const Frelk::WexorVulkanNativePicaCpuTimings& timings) {
    const bool odd = (draw & 1u) != 0;
    diagnostics.RecordPicaCompositionScheduleDraw(true);
    diagnostics.RecordPicaShaderSelection(!odd, odd, 40, 12, true, odd, odd, 3, 0, 2, 0);
    diagnostics.RecordToonDraw(odd);
    diagnostics.RecordNriPointShadowReceiver(odd);
    diagnostics.RecordNriDirectionalShadowReceiver(true, true, odd, false, false, odd, odd);
    diagnostics.RecordTemporalCorrespondence(draw % 11, draw % 4);
    diagnostics.RecordTemporalDraw(odd, !odd, false, false);
    diagnostics.RecordAoReliefDraw(odd);
    diagnostics.RecordNriPicaPipelineBind(true);
    diagnostics.RecordNriPicaOwnedPipeline(true);
    diagnostics.RecordNriPicaOwnedDraw(true, true, odd, 256);
    diagnostics.RecordNativePicaDraw(draw, 2, 36, odd, 0x18000000, 0x18100000, 400, 240, 1.0f, 0.1f, true, true, odd,
                                     false);
    diagnostics.RecordNativePicaCpuTimings(timings);
}

void Draws(benchmark::State& state, bool enabled) {
    const vuri_test::TempDir folder;
    Frelk::WexorVulkanDiagnostics diagnostics(Config(enabled ? folder.File("diagnostics.json") : ""));
    Frelk::WexorVulkanNativePicaCpuTimings timings;
    timings.draw_count = 1;
    timings.total_ms = 0.05;
    std::uint64_t frame = 0;
    for (auto _ : state) {
        diagnostics.BeginFrame(++frame);
        for (std::uint32_t draw = 0; draw < kDraws; ++draw) {
            benchmark::DoNotOptimize(draw);
            if (diagnostics.FrameOpen()) {
                RecordDraw(diagnostics, draw, timings);
            }
        }
        diagnostics.EndFrame();
    }
    state.counters["draws"] = kDraws;
}

void BM_DiagnosticsDrawsEnabled(benchmark::State& state) {
    Draws(state, true);
}
void BM_DiagnosticsDrawsDisabled(benchmark::State& state) {
    Draws(state, false);
}

// The loop the disabled records are compared with: the same draws, nothing recorded.
void BM_DiagnosticsDrawsEmptyLoop(benchmark::State& state) {
    for (auto _ : state) {
        for (std::uint32_t draw = 0; draw < kDraws; ++draw) {
            benchmark::DoNotOptimize(draw);
        }
    }
    state.counters["draws"] = kDraws;
}

void BM_DiagnosticsFlush240Frames(benchmark::State& state) {
    const vuri_test::TempDir folder;
    Frelk::WexorVulkanDiagnostics diagnostics(Config(folder.File("diagnostics.json")));
    const Frelk::WexorVulkanNativePicaCpuTimings timings;
    for (std::uint64_t frame = 1; frame <= 240; ++frame) {
        diagnostics.BeginFrame(frame);
        for (std::uint32_t draw = 0; draw < 100; ++draw) {
            RecordDraw(diagnostics, draw, timings);
        }
        diagnostics.EndFrame();
    }
    for (auto _ : state) {
        diagnostics.Flush();
    }
    state.counters["frames"] = static_cast<double>(diagnostics.Frames().size());
}

BENCHMARK(BM_DiagnosticsDrawsEnabled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DiagnosticsDrawsDisabled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DiagnosticsDrawsEmptyLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DiagnosticsFlush240Frames)->Unit(benchmark::kMillisecond);

}  // namespace
