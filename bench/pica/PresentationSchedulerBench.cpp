// One presentation execution of a 2,000-draw sample (with a memory fill before and a display transfer after
// every hundredth draw) on a backend that accepts everything, with timing off and on. An execution must
// stay under 2% of a 60 Hz frame: the counter "frame_pct" reports that share directly (printed with an "s"
// suffix, as Google Benchmark shows every inverted rate; the figure is the percentage). With timing on it
// must cost under 1.3 times the run with timing off.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/pica/presentation/WexorPicaPresentationScheduler.h"

namespace {

using namespace WexorNativeGame;
using namespace Frelk::RendererDuomar;

constexpr std::uint64_t kDraws = 2000;

class NullBackend final : public PicaRenderBackend {
public:
    bool SubmitPicaDraw(const PicaDrawView& draw, std::string*) override {
        benchmark::DoNotOptimize(draw.drawId);
        return true;
    }
    bool SubmitPicaDisplayTransfer(const PicaDisplayTransferView&, std::string*) override { return true; }
    bool ClearPicaRenderTarget(unsigned long long, unsigned int, std::string*) override { return true; }
    bool SubmitPicaMemoryFill(const PicaMemoryFillView&, std::string*) override { return true; }
};

struct Work {
    std::vector<WexorPicaVulkanDrawPlan> plans;
    std::vector<WexorPicaMemoryFillSubmission> fills;
    std::vector<WexorPicaDisplayTransferSubmission> transfers;
    WexorPicaVisualFrameViewSample sample;

    Work() {
        plans.resize(kDraws);
        for (std::uint64_t id = 1; id <= kDraws; ++id) {
            WexorPicaVulkanDrawPlan& plan = plans[id - 1];
            plan.submissionId = id;
            plan.nativeActorGeometry = true;
            plan.nativeActorIdentity = (id % 500) << 32;
            plan.drawState.color_physical_address = 0x18300000;
            plan.drawState.width = 400;
            plan.drawState.height = 240;
            if (id % 100 == 0) {
                WexorPicaMemoryFillSubmission& fill = fills.emplace_back();
                fill.before_draw_submission_id = id;
                fill.start_physical_address = 0x1F000000;
                fill.end_physical_address = 0x1F001000;
                WexorPicaDisplayTransferSubmission& transfer = transfers.emplace_back();
                transfer.completion_id = id;
                transfer.after_draw_submission_id = id;
                transfer.output_physical_address = 0x18000000 + static_cast<std::uint32_t>(id) * 0x1000;
            }
        }
        sample.scanout.completion_id = kDraws + 1;
        sample.scanout.output_physical_address = 0x18F00000;
        for (const WexorPicaVulkanDrawPlan& plan : plans) {
            sample.draws.emplace_back().plan = &plan;
        }
        sample.memoryFills = fills;
        sample.displayTransfers = transfers;
    }
};

void BM_ExecuteTwoThousandDraws(benchmark::State& state) {
    const Work work;
    NullBackend backend;
    WexorPicaPresentationScheduler scheduler;
    scheduler.SetTimingEnabled(state.range(0) != 0);
    std::uint64_t hostFrame = 0;
    std::string error;
    for (auto _ : state) {
        scheduler.BeginPresentation(++hostFrame);
        if (!scheduler.Execute(backend, work.sample, 2, WexorPicaPresentationExecutionKind::CurrentFrame, true,
                               &error)) {
            throw std::runtime_error(error);
        }
    }
    state.counters["frame_pct"] =
        benchmark::Counter(1.0 / 6000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExecuteTwoThousandDraws)->ArgName("timing")->Arg(0)->Arg(1);

}  // namespace
