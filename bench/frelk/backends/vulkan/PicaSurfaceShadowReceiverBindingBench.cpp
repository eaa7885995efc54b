// The directional shadow receiver binding of every receiving draw of a frame: 1,000 draws, each with the
// twelve shadow lights the draw path gathers, against a history blending two three-level layouts (the
// long form, with both page tables packed) and against one whose light darkens none of them (no block
// packed). Targets, same run: the blended frame under 2% of a 60 Hz frame (333 us); the unshadowed one at
// least ten times cheaper. Each case reports its share of the frame.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "frelk/wexor/shadows/PicaSurfaceLightingAssignments.h"

namespace {

using namespace Frelk::RendererDuomar;

constexpr std::size_t kDraws = 1000;
constexpr double kFrameNanoseconds = 1e9 / 60.0;

VirtualShadowLayout ThreeLevels(float translation) {
    VirtualShadowLayout layout;
    layout.lightMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, translation, 0, 0, 1};
    layout.lightDirection = {0.0f, -1.0f, 0.0f};
    layout.focusXy = {3.0f, 4.0f};
    layout.focusDepth = 0.5f;
    layout.levelCount = 3;
    layout.resolution = 2048;
    layout.maximumDistance = 300.0f;
    for (std::uint32_t i = 0; i < kVirtualShadowMaxLevels; ++i) {
        layout.levels[i] = {static_cast<std::int32_t>(i) - 4, 2, 64.0f * float(1u << i), 0};
    }
    return layout;
}

PicaDirectionalShadowHistoryState BlendedHistory() {
    PicaDirectionalShadowHistoryState history;
    history.displayedLayout = ThreeLevels(1.0f);
    for (std::size_t i = 0; i < history.pageTable.size(); i += 3)
        history.pageTable[i] = static_cast<std::uint32_t>(i);
    auto older = std::make_shared<PicaDirectionalShadowOlderLayout>();
    older->layout = ThreeLevels(0.0f);
    older->pageTable = history.pageTable;
    history.olderLayout = older;
    history.weight = 0.5f;
    history.layoutsAcross = 2;
    history.displayedColumn = 1;
    history.lightDirection = {0.0f, 1.0f, 0.0f};
    history.frameId = 9;
    history.strength = 0.75f;
    history.bias = 0.002f;
    history.pcfRadius = 2;
    history.normalBias = 1.5f;
    return history;
}

// Eight native lights, the key and fill and two scene lights, the key light along the shadow's direction.
std::array<PicaSurfaceShadowLight, kPicaSurfaceShadowReceiverLightLimit> Lights() {
    std::array<PicaSurfaceShadowLight, kPicaSurfaceShadowReceiverLightLimit> lights{};
    for (std::uint8_t slot = 0; slot < lights.size(); ++slot) {
        lights[slot] = {{0.3f * slot, 1.0f, 0.2f}, slot, 1, 0};
    }
    lights[8].direction = {0.0f, 1.0f, 0.0f};
    return lights;
}

void ReceiverFrame(benchmark::State& state, const PicaDirectionalShadowHistoryState& history) {
    const auto lights = Lights();
    std::vector<PicaSurfaceShadowReceiverRequest> requests(kDraws);
    for (std::size_t i = 0; i < kDraws; ++i) {
        requests[i].viewToWorld = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(i % 17), 2.0f, float(i % 5), 1};
        requests[i].lights = lights;
        requests[i].history = &history;
    }
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const PicaSurfaceShadowReceiverRequest& request : requests) {
            auto binding = BuildPicaSurfaceShadowReceiverBinding(request);
            benchmark::DoNotOptimize(binding);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["frame_share_percent"] = 100.0 * total * 1e9 / kFrameNanoseconds / state.iterations();
}

void BM_ShadowReceiverBindingBlended1000(benchmark::State& state) {
    const PicaDirectionalShadowHistoryState history = BlendedHistory();
    ReceiverFrame(state, history);
}

void BM_ShadowReceiverBindingUnshadowed1000(benchmark::State& state) {
    PicaDirectionalShadowHistoryState history = BlendedHistory();
    history.lightDirection = {0.0f, 0.0f, 1.0f};  // no light along it
    ReceiverFrame(state, history);
}

}  // namespace

BENCHMARK(BM_ShadowReceiverBindingBlended1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShadowReceiverBindingUnshadowed1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
