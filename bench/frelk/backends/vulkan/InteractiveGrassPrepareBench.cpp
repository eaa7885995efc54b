// The CPU cost of the grass pass's whole frame preparation, in the steady state: 16
// matched grid surfaces whose placements are ready and whose static anchor tables do not change, with
// motion vectors on, recording the surface lighting into a command buffer that is never submitted, on the
// first Vulkan device (lavapipe here; set VK_ICD_FILENAMES when the machine has another driver). The
// meshes are published again before each frame, outside the measured time, as the renderer does while it
// submits the frame's draws. It prints its share of a 60 Hz frame, which should stay under 3%.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/frelk/backends/vulkan/support/InteractiveGrassBenchScene.h"
#include "frelk/wexor/grass/pass/InteractiveGrassPassImpl.h"
#include "frelk/wexor/grass/telemetry/GrassRenderTelemetry.h"

namespace {

using namespace Frelk::Wexor;
using nri_bench::Fail;
using wexor::bench::kGrassBenchSurfaces;

constexpr double kFrameNanoseconds = 1e9 / 60.0;

void PrepareSteadyFrames(benchmark::State& state) {
    wexor::bench::InteractiveGrassBenchScene scene(
        "interactive grass prepare bench", {.texture = 0xB3C4000001ull, .room = 3, .keyBase = 0x300, .lit = true});
    scene.settings.Budget.MaxInstancesPerRoom = 65536;
    scene.settings.Budget.DrawDistance = 4000.0f;

    const auto prepare = [&] {
        scene.BeginFrame();
        double seconds = 0.0;
        scene.Prepare(true, true, &seconds);
        return seconds;
    };
    // The first frames build the placements and the static tables.
    prepare();
    prepare();
    const GrassRenderTelemetrySnapshot warm = GrassRenderTelemetry::Instance().Snapshot();
    if (warm.placements != kGrassBenchSurfaces ||
        (warm.status != GrassRenderStatus::Drawing && warm.status != GrassRenderStatus::AnchorsOutsideVisibility)) {
        Fail("the surfaces did not become ready");
    }
    const std::uint64_t generation = scene.pass.ImplForTesting().staticGeneration;

    double total = 0.0;
    for (auto _ : state) {
        const double seconds = prepare();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    if (scene.pass.ImplForTesting().staticGeneration != generation) Fail("the static tables were rebuilt");
    state.counters["anchors"] = static_cast<double>(warm.anchors);
    state.counters["frame_share_percent"] = 100.0 * total * 1e9 / kFrameNanoseconds / state.iterations();
}

BENCHMARK(PrepareSteadyFrames)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
