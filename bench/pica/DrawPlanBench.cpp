// Draw plan building and plan submission for one realistic draw: three vertex loaders, 36 16-bit indices
// and a 64x64 texture whose content identity the capture already carries.
//
// BM_BuildPlans1000 builds 1,000 plans from fresh captures with the shader source cache warm (every shader a
// hit) or cold (a new cache per build: every shader generated). Warm, the 1,000 builds must stay under 15%
// of a 60 Hz frame and cost at least 20 times less than cold. BM_SubmitPlans2000 submits 2,000 plans to a
// backend that accepts everything, with and without timing: under 2% of a frame. "frame_pct" is the share
// of a 60 Hz frame one iteration takes (printed with an "s" suffix, as Google Benchmark shows every
// inverted rate; the figure is the percentage). The submission itself allocates nothing, which
// tests/pica/plan/allocation checks.

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/pica/plan/WexorPicaVulkanDrawBridge.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawPlanBuilder.h"
#include "tests/pica/support/PicaSyntheticSubmission.h"

namespace {

using namespace WexorNativeGame;
using namespace Frelk::RendererDuomar;

class NullBackend final : public PicaRenderBackend {
public:
    bool SubmitPicaDraw(const PicaDrawView& draw, std::string*) override {
        benchmark::DoNotOptimize(draw.vertexUniformBytes.data());
        return true;
    }
    bool SubmitPicaDisplayTransfer(const PicaDisplayTransferView&, std::string*) override { return true; }
    bool ClearPicaRenderTarget(unsigned long long, unsigned int, std::string*) override { return true; }
    bool SubmitPicaMemoryFill(const PicaMemoryFillView&, std::string*) override { return true; }
};

wexor::test::SyntheticSubmissionBuilder RealisticDraw() {
    wexor::test::SyntheticSubmissionBuilder builder;
    builder.Registers()
        .SetLoader(0, 0x100, 12, {0})
        .SetLoader(1, 0x4000, 8, {1})
        .SetLoader(2, 0x8000, 4, {2})
        .SetTexture(0, 64, 64, 0x20200000, 0)
        .SetTextureLod(0, 0, 0, 0);
    builder.CapturedTextureIdentities();
    return builder;
}

// Captures of one draw, as the queue drains them: each build consumes its own, and all share the packet's
// program words and the snapshot buffers as the queue's captures of an unchanged draw do.
std::vector<WexorPicaDrawSubmission> Captures(std::size_t count) {
    const WexorPicaDrawSubmission first = RealisticDraw().Build(1);
    std::vector<WexorPicaDrawSubmission> captures;
    captures.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        WexorPicaDrawSubmission capture = first;
        capture.submission_id = i + 1;
        captures.push_back(std::move(capture));
    }
    return captures;
}

void BM_BuildPlans1000(benchmark::State& state) {
    constexpr std::size_t kBuilds = 1000;
    const bool warm = state.range(0) != 0;
    WexorPicaVulkanShaderSourceCache shared;
    WexorPicaVulkanDrawPlan plan;
    std::string error;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<WexorPicaDrawSubmission> captures = Captures(kBuilds);
        if (warm && shared.vertexSources.empty()) {
            WexorPicaDrawSubmission first = captures.back();
            BuildWexorPicaVulkanDrawPlanAndConsumeResources(first, plan, &error, &shared);
        }
        state.ResumeTiming();
        for (WexorPicaDrawSubmission& capture : captures) {
            WexorPicaVulkanShaderSourceCache cold;
            if (!BuildWexorPicaVulkanDrawPlanAndConsumeResources(capture, plan, &error, warm ? &shared : &cold)) {
                throw std::runtime_error(error);
            }
            benchmark::DoNotOptimize(plan.geometryIdentity);
        }
    }
    state.counters["frame_pct"] =
        benchmark::Counter(1.0 / 6000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildPlans1000)->ArgName("warm")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_SubmitPlans2000(benchmark::State& state) {
    constexpr std::size_t kSubmissions = 2000;
    std::vector<WexorPicaDrawSubmission> captures = Captures(1);
    WexorPicaVulkanShaderSourceCache cache;
    WexorPicaVulkanDrawPlan plan;
    std::string error;
    if (!BuildWexorPicaVulkanDrawPlanAndConsumeResources(captures[0], plan, &error, &cache)) {
        throw std::runtime_error(error);
    }
    NullBackend backend;
    WexorPicaVulkanDrawBridgeTiming timing;
    const bool timed = state.range(0) != 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kSubmissions; ++i) {
            if (!SubmitWexorPicaVulkanDrawPlan(backend, plan, &error, 1, nullptr, timed ? &timing : nullptr)) {
                throw std::runtime_error(error);
            }
        }
    }
    state.counters["frame_pct"] =
        benchmark::Counter(1.0 / 6000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SubmitPlans2000)->ArgName("timing")->Arg(0)->Arg(1);

}  // namespace
