// The CPU cost of one frame's grass shadow refinement: 500 shadow surfaces (ground tiles, some on slopes)
// under the hero and the horse standing side by side, the light from above and to the side. The figure
// should stay under 1% of a 60 Hz frame; it prints that share.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "frelk/wexor/grass/gpu/GrassShadowRefinement.h"

namespace {

using namespace Frelk::Wexor;
using Frelk::RendererDuomar::ShadowBounds;

// About 16,666,667 ns, so the 1% limit is near 166,667 ns per build.
constexpr double kFrameNanoseconds = 1e9 / 60.0;

// Lays 25 columns by 20 rows of triangles, 24 units apart and centred on the origin. Surface 26,
// for example, is column 1 of row 1, with its first corner at x = -276 and z = -216.
std::vector<GrassShadowSurface> Surfaces() {
    std::vector<GrassShadowSurface> surfaces;
    for (int i = 0; i < 500; ++i) {
        const float x = static_cast<float>(i % 25) * 24.0f - 300.0f;
        const float z = static_cast<float>(i / 25) * 24.0f - 240.0f;
        const float rise = (i % 7 == 0) ? 12.0f : 0.0f;  // a few slopes
        GrassShadowSurface s;
        s.p0 = {x, 0.0f, z, 0.0f};
        s.p1 = {x, rise, z + 24.0f, 0.0f};
        s.p2 = {x + 24.0f, 0.0f, z, 0.0f};
        const std::array<float, 3> e1{0.0f, rise, 24.0f};
        const std::array<float, 3> e2{24.0f, 0.0f, 0.0f};
        // The cross product e1 x e2, in that order, points up: a flat tile gives (0, 576, 0), a
        // slope (0, 576, -288), which normalizes to about (0, 0.894, -0.447). Swapping the edges
        // would turn every normal downwards.
        std::array<float, 3> n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                               e1[0] * e2[1] - e1[1] * e2[0]};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        s.normal = {n[0] / length, n[1] / length, n[2] / length, 0.0f};
        surfaces.push_back(s);
    }
    return surfaces;
}

void BuildRefinementOf500Surfaces(benchmark::State& state) {
    const std::vector<GrassShadowSurface> surfaces = Surfaces();
    // The two boxes stand 5 units apart on x, the first ending at 15 and the second starting at
    // 20.
    const std::array<ShadowBounds, 2> bounds{ShadowBounds{{-15.0f, 0.0f, -15.0f}, {15.0f, 45.0f, 15.0f}, true},
                                             ShadowBounds{{20.0f, 0.0f, -40.0f}, {60.0f, 60.0f, 40.0f}, true}};
    // The length is sqrt(1.25), about 1.118, which makes the light a unit vector of roughly
    // (0.358, 0.894, 0.268).
    const float l = std::sqrt(0.4f * 0.4f + 1.0f + 0.3f * 0.3f);
    const std::array<float, 3> light{0.4f / l, 1.0f / l, 0.3f / l};
    GrassShadowRefinement refinement;
    // This untimed build supplies the patch count for the check below, and the timed loop then
    // refills the same object.
    BuildGrassShadowRefinement(surfaces, bounds, light, refinement);
    // With hardly any patches the share would look good while measuring next to nothing, so the
    // run is reported as an error instead.
    if (refinement.patches.size() < 20) {
        state.SkipWithError("the scene casts too few patches to measure");
        return;
    }
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        BuildGrassShadowRefinement(surfaces, bounds, light, refinement);
        benchmark::DoNotOptimize(refinement.totalPoints);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Under UseManualTime the library reports only what is set here, so its time and the share
        // below rest on the same measurement.
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["patches"] = static_cast<double>(refinement.patches.size());
    state.counters["lattice_points"] = refinement.totalPoints;
    // A build of 100 µs, for instance, is 100,000 / 16,666,667 of a frame, or 0.6%.
    state.counters["frame_share_percent"] = 100.0 * total * 1e9 / kFrameNanoseconds / state.iterations();
}
BENCHMARK(BuildRefinementOf500Surfaces)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
