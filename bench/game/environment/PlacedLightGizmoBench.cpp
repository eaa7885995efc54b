// The placed-light gizmo of a full draft, sixteen lights of every kind with one selected, built once per
// frame while the Scene lights editor is open. Printed as a share of a 60 Hz frame; it must stay under 0.2%.
#include <benchmark/benchmark.h>

#include <array>
#include <ctime>
#include <vector>

#include "game/environment/PlacedLightGizmo.h"
#include "bench/support/ThreadCpuClock.h"

namespace {

using namespace WexorNativeGame;

// Builds the gizmo's line set for one fixed draft again and again and reports the average CPU time
// of a build as a share of the frame. SixteenLights makes the draft once, before the loop, and the
// benchmark sums thread CPU seconds around each build, so time spent descheduled does not count. A
// missed target changes only the label; it does not fail the run.
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kTargetPercent = 0.2;

using wexor::bench::ThreadCpuSeconds;

std::vector<PlacedLight> SixteenLights() {
    constexpr std::array<PlacedLightType, 5> kTypes{PlacedLightType::Sun, PlacedLightType::Spot, PlacedLightType::Point,
                                                    PlacedLightType::Surface, PlacedLightType::Omni};
    std::vector<PlacedLight> lights;
    for (std::uint32_t i = 0; i < 16; ++i) {
        PlacedLight light;
        light.id = i + 1;
        // Five types against two shapes repeat after ten lights, so sixteen cover every type in
        // both shapes: index 7 is a Point with a Disc.
        light.type = kTypes[i % kTypes.size()];
        light.shape = i % 2 == 0 ? PlacedLightShape::Rectangle : PlacedLightShape::Disc;
        light.twoSided = i % 3 == 0;
        light.visible = i % 4 != 0;
        light.position = {static_cast<float>(i) * 40.0f, 20.0f, -static_cast<float>(i) * 25.0f};
        light.rotation = {static_cast<float>(i) * 22.5f, -30.0f, static_cast<float>(i) * 10.0f};
        light.color = {1.0f, 0.8f, 0.5f};
        lights.push_back(light);
    }
    return lights;
}

void BM_PlacedLightGizmo(benchmark::State& state) {
    const std::vector<PlacedLight> lights = SixteenLights();
    const std::array<float, 3> eye{100.0f, 50.0f, 200.0f};
    double cpuSeconds = 0;
    std::size_t lines = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        const Frelk::Wexor::WorldDebugLineSet set = BuildPlacedLightGizmo(lights, 4, eye);
        benchmark::DoNotOptimize(set.lines.data());
        // The set is destroyed after this reading, so freeing it is not measured.
        cpuSeconds += ThreadCpuSeconds() - start;
        lines = set.lines.size();
    }
    // For example, 0.02 s over 1000 iterations is 20 microseconds a build, 0.12% of the frame; the
    // target allows about 33.
    const double percent = cpuSeconds / static_cast<double>(state.iterations()) / kFrameSeconds * 100.0;
    state.counters["percent_of_60hz_frame"] = percent;
    state.counters["target_percent"] = kTargetPercent;
    state.counters["lines"] = static_cast<double>(lines);
    state.SetLabel(percent < kTargetPercent ? "target met (under 0.2% of a 60 Hz frame)"
                                            : "TARGET MISSED (0.2% of a 60 Hz frame)");
}
BENCHMARK(BM_PlacedLightGizmo);

}  // namespace
