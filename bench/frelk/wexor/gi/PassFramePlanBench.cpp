// The CPU planning of one diffuse GI frame with the pass defaults at a 960 x 540 work extent (a 1920 x 1080
// output at work scale 2), as the pass runs it once per frame: checks, work camera, every parameter block
// and the byte image. Printed as a share of a 60 Hz frame, with the plan object reused across frames (as
// the pass keeps it) and made fresh for each frame; both must stay under 0.1%.
#include <benchmark/benchmark.h>

#include <ctime>

#include "frelk/wexor/gi/plan/PassFramePlan.h"
#include "bench/support/ThreadCpuClock.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kTargetPercent = 0.1;

using wexor::bench::ThreadCpuSeconds;

struct Planning {
    PassExtent extent = MakeWorkScaleExtent(1920, 1080, 2);
    PassSettings settings = DefaultPassSettings();
    PassInputLayout inputs;
    PassParameterLayout layout = MakePassParameterLayout(256);
    TemporalHistoryState history;
    PassFrame frame;

    Planning() {
        frame.camera = {DepthEncoding::ReversedPerspective, 0.1, 1000.0, 1.6, 0.0, -0.8, 0.0, -0.9, 0.45};
        frame.normalSource = GeometricNormalSource::RendererFaceNormals;
        frame.motionDirection = frame.motionUnits = frame.jitterConvention = 1;
        frame.reprojection = FlowAndDepth;
        frame.jitter = {0.25, -0.25};
    }
};

void Report(benchmark::State& state, double cpuSeconds) {
    const double percent = cpuSeconds / static_cast<double>(state.iterations()) / kFrameSeconds * 100.0;
    state.counters["percent_of_60hz_frame"] = percent;
    state.counters["target_percent"] = kTargetPercent;
    state.SetLabel(percent < kTargetPercent ? "target met (under 0.1% of a 60 Hz frame)"
                                            : "TARGET MISSED (0.1% of a 60 Hz frame)");
}

void BM_PlanPassFrameReusedPlan(benchmark::State& state) {
    Planning p;
    PassFramePlan plan;
    double cpu = 0.0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        ++p.frame.frameIndex;
        const char* message = PlanPassFrame(p.extent, p.settings, p.inputs, p.layout, p.history, p.frame, plan, true);
        benchmark::DoNotOptimize(message);
        benchmark::DoNotOptimize(plan.parameterBytes.data());
        cpu += ThreadCpuSeconds() - start;
    }
    Report(state, cpu);
}

void BM_PlanPassFrameFreshPlan(benchmark::State& state) {
    Planning p;
    double cpu = 0.0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        ++p.frame.frameIndex;
        PassFramePlan plan;
        const char* message = PlanPassFrame(p.extent, p.settings, p.inputs, p.layout, p.history, p.frame, plan, true);
        benchmark::DoNotOptimize(message);
        benchmark::DoNotOptimize(plan.parameterBytes.data());
        cpu += ThreadCpuSeconds() - start;
    }
    Report(state, cpu);
}

BENCHMARK(BM_PlanPassFrameReusedPlan);
BENCHMARK(BM_PlanPassFrameFreshPlan);

}  // namespace
