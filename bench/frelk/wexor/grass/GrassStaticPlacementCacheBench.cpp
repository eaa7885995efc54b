// The frame resolver runs once per prepared frame with every grass surface of the frame. With 16
// surfaces whose placements are ready (the steady state), a frame's Resolve should cost under 1% of a
// 60 Hz frame (167 µs). The first resolution of the same requests, which measures their candidates and
// waits for their builds, is printed beside it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "frelk/wexor/grass/cache/GrassStaticPlacementCache.h"
#include "tests/frelk/wexor/grass/cache/support/GrassPlacementBuildFixtures.h"

namespace {

using namespace Frelk::Wexor;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kSurfaces = 16;

void BM_ResolveReadyFrame(benchmark::State& state) {
    GrassStaticPlacementCache cache;
    std::vector<GrassAsyncPlacementRequest> requests;
    for (int i = 0; i < kSurfaces; ++i) {
        requests.push_back(GrassPlacementBuildFixtures::GridRequest(static_cast<std::uint64_t>(i + 1), 1));
    }
    const auto firstStart = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(cache.Resolve(requests));
    const double first = std::chrono::duration<double>(std::chrono::steady_clock::now() - firstStart).count();
    std::uint64_t frame = 1;
    double seconds = 0.0;
    for (auto _ : state) {
        ++frame;
        for (GrassAsyncPlacementRequest& request : requests) {
            request.frame = frame;
        }
        const auto start = std::chrono::steady_clock::now();
        std::vector<GrassAsyncPlacementResult> results = cache.Resolve(requests);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(results);
    }
    cache.Clear();
    const double perFrame = seconds / static_cast<double>(state.iterations());
    state.counters["frame_of_16_us"] = perFrame * 1e6;
    state.counters["frame_percent"] = 100.0 * perFrame / kFrameSeconds;
    state.counters["first_resolution_us"] = first * 1e6;
}

BENCHMARK(BM_ResolveReadyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
