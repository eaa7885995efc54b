// The frame's water height map from 10, 100 and 1,000 water triangles. Target: 1,000 triangles under 10%
// of a 60 Hz frame (1.67 ms); the map is rebuilt when the frame's water set changes. The triangles are a
// river: surface triangles over a 600-unit strip with a gentle slope, and one steep triangle (a fall) in
// every ten, so the rasterisation, the foam pass, the levels and the range all do their work. The fixed
// grid (262,144 cells) is set, scanned for levels and scanned for the range whatever the count.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "frelk/backends/vulkan/PicaWaterMap.h"

namespace {

using Frelk::RendererDuomar::PicaWaterTriangles;
using Triangle = PicaWaterTriangles::Triangle;

PicaWaterTriangles River(std::size_t count) {
    PicaWaterTriangles river;
    const std::size_t strips = count / 2;
    const float step = 600.0f / static_cast<float>(strips == 0 ? 1 : strips);
    for (std::size_t i = 0; i < count; ++i) {
        const float x0 = step * static_cast<float>(i / 2);
        const float x1 = x0 + step;
        const float y0 = 10.0f - x0 * 0.01f;
        const float y1 = 10.0f - x1 * 0.01f;
        if (i % 10 == 9) {
            river.steepTriangles.push_back(Triangle{{{x0, y0, 0}, {x0, y0 + 30, 0}, {x0, y0 + 30, 40}}});
        } else if (i % 2 == 0) {
            river.surfaceTriangles.push_back(Triangle{{{x0, y0, 0}, {x1, y1, 0}, {x1, y1, 40}}});
        } else {
            river.surfaceTriangles.push_back(Triangle{{{x0, y0, 0}, {x1, y1, 40}, {x0, y0, 40}}});
        }
    }
    return river;
}

void BM_BuildPicaWaterMap(benchmark::State& state) {
    const PicaWaterTriangles river = River(static_cast<std::size_t>(state.range(0)));
    const PicaWaterTriangles* draws[] = {&river};
    for (auto _ : state) {
        Frelk::RendererDuomar::PicaWaterMap map = Frelk::BuildPicaWaterMap(draws);
        benchmark::DoNotOptimize(map.texels.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildPicaWaterMap)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
