// The CPU cost of the grass frame preparation's selection step (selection, batches, instances, uploads and
// descriptors) on 16 dense grid surfaces, measured around that step alone after a full Prepare has readied
// the frame: with a selection-cache hit, with a miss that selects every visible blade again, and the CPU
// instance fill that replaces the GPU compactor when it is not available. The GPU selection is kept off so
// the CPU selects. Commands go into a buffer that is never submitted, on the first Vulkan device (lavapipe
// here). Targets: a hit at least 20 times cheaper than a miss of about 150,000 blades; the CPU instance fill
// of those blades under 10% of a 60 Hz frame. The whole Prepare's cpu_ms from the telemetry is printed
// beside them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "bench/frelk/backends/vulkan/support/InteractiveGrassBenchScene.h"
#include "frelk/wexor/grass/pass/InteractiveGrassPassImpl.h"
#include "frelk/wexor/grass/telemetry/GrassRenderTelemetry.h"

namespace {

using namespace Frelk::Wexor;
using nri_bench::Fail;
using wexor::bench::kGrassBenchSurfaces;

constexpr double kSelectFrameMilliseconds = 1000.0 / 60.0;

enum class SelectCase { Hit, Miss, CpuInstances };

struct SelectRig : wexor::bench::InteractiveGrassBenchScene {
    SelectRig()
        : InteractiveGrassBenchScene("interactive grass select bench",
                                     {.texture = 0xB3C4000002ull, .room = 5, .keyBase = 0x400}) {
        pass.ImplForTesting().selectorReady = false;  // the CPU selects
        settings.Budget.MaxInstancesPerRoom = 1u << 20;
        settings.Budget.DrawDistance = 1.0e5f;
        settings.Generation.InstancesPerSquareMeter = 2400.0f;  // 9,600 blades on each 2 m x 2 m grid
        settings.Performance.FrustumCulling = false;
        settings.Performance.LodStartFraction = 1.0f;
        settings.Performance.LodEndFraction = 1.0f;
    }

    // A whole Prepare of the next frame; true when it ends drawing.
    bool PrepareNext() {
        BeginFrame();
        return Prepare(false, false);
    }

    // The selection step alone, again on the frame the last Prepare readied.
    double SelectOnce(bool miss) {
        InteractiveGrassPass::Impl& impl = pass.ImplForTesting();
        if (miss) {
            impl.selectionCache.Clear();
        }
        vulkan.Restart();
        GrassRenderTelemetrySnapshot telemetry;
        const auto start = std::chrono::steady_clock::now();
        const InteractiveGrassPass::Impl::SelectionOutcome outcome =
            impl.SelectAndUpload({vulkan.commandBuffer,
                                  settings,
                                  {},
                                  stream,
                                  surfaces.room,
                                  wexor::bench::kGrassBenchTarget,
                                  FrameSlot(),
                                  frame,
                                  plan,
                                  shadows,
                                  false,
                                  nullptr},
                                 telemetry);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (outcome.status != GrassRenderStatus::Drawing) Fail("the selection step did not end drawing");
        return ms;
    }
};

void SelectionStep(benchmark::State& state, SelectCase which) {
    SelectRig rig;
    if (which == SelectCase::CpuInstances) {
        rig.pass.ImplForTesting().compactorReady = false;
    }
    // The first frames build the placements and the static tables.
    rig.PrepareNext();
    if (!rig.PrepareNext()) {
        Fail("the surfaces are not drawn");
    }
    const GrassRenderTelemetrySnapshot whole = GrassRenderTelemetry::Instance().Snapshot();
    if (whole.placements != kGrassBenchSurfaces) Fail("the surfaces did not become ready");
    double total = 0.0;
    for (auto _ : state) {
        const double ms = rig.SelectOnce(which == SelectCase::Miss);
        state.SetIterationTime(ms / 1000.0);
        total += ms;
    }
    const double perFrame = total / static_cast<double>(state.iterations());
    state.counters["blades"] = static_cast<double>(rig.pass.ImplForTesting().visibleRoots.size());
    state.counters["anchors"] = static_cast<double>(whole.anchors);
    state.counters["step_ms"] = perFrame;
    state.counters["frame_share_percent"] = 100.0 * perFrame / kSelectFrameMilliseconds;
    state.counters["prepare_cpu_ms"] = whole.cpu_ms;
    state.counters["gpu_compaction"] = rig.pass.ImplForTesting().compactorReady ? 1.0 : 0.0;
}

BENCHMARK_CAPTURE(SelectionStep, CacheHit, SelectCase::Hit)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SelectionStep, CacheMiss, SelectCase::Miss)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SelectionStep, CpuInstanceFill, SelectCase::CpuInstances)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
