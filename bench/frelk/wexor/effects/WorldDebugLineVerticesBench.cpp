// The world debug line pass's CPU share per frame while lines exist: the vertices of a full set of 16,384
// segments, most in front of the near plane and some crossing it. Printed as a share of a 60 Hz frame; it
// must stay under 2%.
#include <benchmark/benchmark.h>

#include <array>
#include <ctime>
#include <vector>

#include "frelk/wexor/effects/WorldDebugLineRuntime.h"
#include "bench/support/ThreadCpuClock.h"

namespace {

using namespace Frelk::Wexor;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kTargetPercent = 2.0;

using wexor::bench::ThreadCpuSeconds;

// A perspective camera (column-major) looking down -Z with a 0.1 near plane.
constexpr std::array<float, 16> kWorldToClip{1.2f, 0, 0, 0, 0, 2.1f, 0, 0, 0, 0, -1.0f, -1.0f, 0, 0, -0.1f, 0};

WorldDebugLineSet FullSet() {
    WorldDebugLineSet set;
    set.lines.reserve(kMaxWorldDebugLineSegments);
    for (std::size_t i = 0; i < kMaxWorldDebugLineSegments; ++i) {
        const float x = static_cast<float>(i % 128) - 64.0f;
        const float z = -static_cast<float>(i / 128) - 1.0f;
        // Every eighth segment reaches behind the camera, so its start is clipped.
        const float zEnd = i % 8 == 0 ? 5.0f : z - 0.5f;
        set.lines.push_back({{x, 0.0f, z}, {x + 0.5f, 1.0f, zEnd}, {1.0f, 0.5f, 0.25f, 1.0f}});
    }
    return set;
}

void BM_WorldDebugLineVertices(benchmark::State& state) {
    const WorldDebugLineSet set = FullSet();
    double cpuSeconds = 0;
    std::size_t vertices = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        const std::vector<WorldDebugLineVertex> built = BuildWorldDebugLineVertices(set, kWorldToClip, {0.001f, 0.0f});
        benchmark::DoNotOptimize(built.data());
        cpuSeconds += ThreadCpuSeconds() - start;
        vertices = built.size();
    }
    const double percent = cpuSeconds / static_cast<double>(state.iterations()) / kFrameSeconds * 100.0;
    state.counters["percent_of_60hz_frame"] = percent;
    state.counters["target_percent"] = kTargetPercent;
    state.counters["vertices"] = static_cast<double>(vertices);
    state.SetLabel(percent < kTargetPercent ? "target met (under 2% of a 60 Hz frame)"
                                            : "TARGET MISSED (2% of a 60 Hz frame)");
}
BENCHMARK(BM_WorldDebugLineVertices);

}  // namespace
