// The CPU cost of recording one frame's grass instance compaction of 100,000 visible roots over 120,000
// anchors with a 128 x 128 interaction field, recording only (the command buffer is never submitted), on
// the first Vulkan device (lavapipe here; set VK_ICD_FILENAMES when the machine has another driver). The
// full case has four walking actors and a new visible list every frame; the idle case has no actors, a
// field at rest and an unchanged list, so the output is reused. The idle figure should be at least 20
// times below the full figure of the same run; each case prints its share of a 60 Hz frame.
#include <vulkan/vulkan.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "frelk/wexor/grass/gpu/GrassGpuInstanceCompactor.h"
#include "frelk/wexor/grass/interaction/GrassInteractionField.h"
#include "frelk/wexor/grass/placement/GrassWorldPlacement.h"
#include "frelk/wexor/settings/records/InteractiveGrassSettings.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"
#include "platform/nri/NriBenchSupport.h"

namespace {

using namespace Frelk::Wexor;
using nri_bench::Fail;

constexpr std::uint32_t kAnchors = 120000;
constexpr std::uint32_t kVisible = 100000;
constexpr double kFrameNanoseconds = 1e9 / 60.0;

void RecordCompaction(benchmark::State& state, bool idle) {
    nri_bench::RecordingDevice vulkan("grass compaction bench");
    Frelk::Renderer::CachedPassShaderCompiler compiler;
    GrassGpuInstanceCompactor compactor;
    if (!compactor.Initialize(vulkan.physicalDevice, vulkan.device, compiler, VK_NULL_HANDLE)) {
        Fail("Initialize");
    }
    std::vector<GrassWorldAnchor> anchors(kAnchors);
    for (std::uint32_t a = 0; a < kAnchors; ++a) {
        anchors[a].position = {static_cast<float>(a % 400) * 1.5f - 300.0f, 0.0f,
                               static_cast<float>(a / 400) * 2.0f - 300.0f};
        anchors[a].height = 20.0f;
        anchors[a].halfWidth = 1.5f;
        anchors[a].seed = a * 2654435761u;
    }
    const GrassGpuAnchorSegment segment{anchors.data(), kAnchors};
    std::vector<std::uint32_t> visible(kVisible);
    for (std::uint32_t i = 0; i < kVisible; ++i) {
        visible[i] = i + i / 5;  // every sixth anchor is culled
    }
    InteractiveGrassSettings settings;
    settings.TavikInteraction.FieldResolution = 128;
    GrassInteractionField field(128, settings.TavikInteraction.FieldRadius);
    field.ShiftTo({0.0f, 0.0f});
    std::vector<GrassInteractor> actors;
    if (!idle) {
        for (int k = 0; k < 4; ++k) {
            GrassInteractor actor;
            actor.kind = k == 0 ? 0 : 1;
            actor.identity = static_cast<std::uint64_t>(k + 1);
            actor.previous = {-100.0f + 60.0f * static_cast<float>(k), 0.0f, 10.0f};
            actor.position = {-96.0f + 60.0f * static_cast<float>(k), 0.0f, 12.0f};
            actor.velocity = {120.0f, 0.0f, 60.0f};
            actor.radius = 20.0f;
            actor.height = 30.0f;
            actors.push_back(actor);
        }
        field.UpdateActors(1.0f / 60.0f, settings.TavikInteraction, actors);
    }

    GrassGpuInstanceCompactionRequest request;
    request.anchorIdentity = 1;
    request.segments = &segment;
    request.segmentCount = 1;
    request.anchorCount = kAnchors;
    request.visible = visible.data();
    request.visibleCount = kVisible;
    request.field = &field;
    request.actors = actors.data();
    request.actorCount = actors.size();
    request.settings = &settings;
    request.visibleIdentity = 1;
    request.idle = idle;
    std::uint64_t frame = 0;
    bool reused = false;
    const auto record = [&] {
        request.commandBuffer = vulkan.commandBuffer;
        request.slot = static_cast<std::uint32_t>(idle ? 0 : frame);
        request.frame = ++frame;
        if (!idle) {
            ++request.visibleIdentity;
        }
        GrassGpuInstanceCompactionResult result;
        if (!compactor.Compact(request, result)) Fail("Compact");
        reused = result.outputReused;
    };
    record();  // the anchors and the slots' buffers exist before timing; the idle memo is set
    record();
    record();
    if (reused != idle) Fail("the benchmark's reuse is not what it measures");
    double total = 0.0;
    for (auto _ : state) {
        vulkan.Restart();
        const auto start = std::chrono::steady_clock::now();
        record();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        if (reused != idle) Fail("the benchmark's reuse is not what it measures");
    }
    state.counters["frame_share_percent"] = 100.0 * total * 1e9 / kFrameNanoseconds / state.iterations();
    compactor.Shutdown();
}

void RecordFullCompaction(benchmark::State& state) {
    RecordCompaction(state, false);
}
void RecordIdleReusedCompaction(benchmark::State& state) {
    RecordCompaction(state, true);
}
BENCHMARK(RecordFullCompaction)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(RecordIdleReusedCompaction)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
