// The grass cluster selection, each figure against its alternative in the same run:
// - a placement of 1,000,000 anchors seen by a camera moving 1 unit per frame: the candidate-cache path
//   should cost at most a fifth of the exact selection (exact_over_cached >= 5);
// - the LOD evaluator against the full decision for blades beyond the segment and tuft transitions:
//   reference_over_evaluator >= 3;
// - ordering 100,000 cluster indices against std::sort: sort_over_order >= 2.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "frelk/wexor/grass/placement/GrassPlacementSet.h"
#include "frelk/wexor/grass/selection/GrassSelectionWorkers.h"

namespace {

using namespace Frelk::Wexor;
using Clock = std::chrono::steady_clock;

// Reads a monotonic clock, so a change of the system time during a run can't distort or turn
// negative the sums built from these intervals.
double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Perspective x look-at, column-major, looking along +z and down by `pitch`.
GrassMatrix ViewProjection(const GrassPoint& eye, float pitch) {
    // A half angle of 0.5 rad gives f of about 1.83, and about 1.14 across once divided by the
    // aspect of 1.6.
    const float f = 1.0f / std::tan(0.5f);
    const float aspect = 1.6f;
    const float n = 1.0f;
    const float far = 5000.0f;
    const float c = std::cos(pitch);
    const float s = std::sin(pitch);
    // View rows: side (1, 0, 0), up (0, c, s), back (0, s, -c) for a forward of (0, -s, c).
    const float view[4][4] = {{1, 0, 0, -eye[0]},
                              {0, c, s, -(c * eye[1] + s * eye[2])},
                              {0, s, -c, -(s * eye[1] - c * eye[2])},
                              {0, 0, 0, 1}};
    // Depth comes out as 0 at the near plane and 1 at the far one: a view z of -1 gives 0 over a w
    // of 1, and -5000 gives 5000 over a w of 5000. The last row puts -z into w, since the view
    // looks along its negative z.
    const float projection[4][4] = {
        {f / aspect, 0, 0, 0}, {0, f, 0, 0}, {0, 0, far / (n - far), n * far / (n - far)}, {0, 0, -1, 0}};
    GrassMatrix out{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += projection[row][k] * view[k][column];
            }
            // Each column fills four consecutive floats, so the translation column lands at
            // indices 12 to 15.
            out[column * 4 + row] = sum;
        }
    }
    return out;
}

// Built at the first call and kept until the program ends. The benchmark calls it ahead of its
// timed loop, so the million anchors never count towards a figure, and repeated runs share one
// placement.
const GrassWorldPlacement& MillionAnchors() {
    static const GrassWorldPlacement placement = [] {
        std::vector<GrassAnchor> anchors;
        anchors.reserve(1000000);
        for (int z = 0; z < 1000; ++z) {
            for (int x = 0; x < 1000; ++x) {
                GrassAnchor anchor;
                // Two units apart, so the field covers 0 to 1998 on both x and z. The camera path
                // in the benchmark below relies on that size.
                anchor.position = {static_cast<float>(x) * 2.0f, 0.0f, static_cast<float>(z) * 2.0f};
                anchor.normal = {0.0f, 1.0f, 0.0f};
                // The product wraps modulo 2^32. Because the multiplier is odd, the million
                // different indices still give a million different seeds, the same in every run.
                anchor.seed = static_cast<std::uint32_t>(z * 1000 + x) * 2654435761u + 1u;
                anchor.height = 8.0f;
                anchors.push_back(anchor);
            }
        }
        // The local vector is moved from here; the request below must take both anchors and
        // clusters from the set, so that they belong together.
        const GrassPlacementSet set = BuildGrassPlacementSet(std::move(anchors), 16.0f);
        GrassWorldPlacementRequest request;
        request.world = 1;
        request.version = 1;
        request.anchors = set.anchors;
        request.anchorClusters = set.clusters;
        return BuildGrassWorldPlacement(request);
    }();
    return placement;
}

// Both the selection and the evaluator benchmark use this policy. The blade distances of the
// evaluator benchmark are chosen to fit it, so a new draw distance or LOD fraction means choosing
// them again.
GrassLodPolicy BenchPolicy() {
    InteractiveGrassSettings settings;
    settings.Budget.DrawDistance = 900.0f;
    settings.Appearance.BladeSegments = 4;
    // The tuft transition ends at 0.6 + 0.2 of the draw distance (720), before the segment range (800).
    settings.Performance.LodEndFraction = 0.6f;
    return BuildGrassLodPolicy(settings);
}

void BM_CachedAgainstExactSelection(benchmark::State& state) {
    const GrassWorldPlacement& placement = MillionAnchors();
    const GrassLodPolicy policy = BenchPolicy();
    GrassSelectionWorkers::Options cachedOptions;
    cachedOptions.candidateCache = true;
    cachedOptions.verify = false;
    // Copied from the other options so that the candidate cache is the one setting in which the
    // two sides differ.
    GrassSelectionWorkers::Options exactOptions = cachedOptions;
    exactOptions.candidateCache = false;
    // Both objects outlive the loop, so whatever a selector keeps from one frame is there for the
    // next. Made inside the loop, the cached side would start empty every time.
    GrassSelectionWorkers cached(cachedOptions);
    GrassSelectionWorkers exact(exactOptions);
    double cachedSeconds = 0.0;
    double exactSeconds = 0.0;
    std::uint64_t clusters = 0;
    float step = 0.0f;
    for (auto _ : state) {
        // One unit per frame along the field, wrapping before the far edge.
        const GrassPoint eye{1000.0f, 60.0f, std::fmod(step, 1000.0f) + 200.0f};
        // The eye's z runs from 200 to 1199 and is back at 200 on the 1001st frame, so one step in
        // a thousand is a jump of 999 units instead of 1.
        step += 1.0f;
        const GrassMatrix matrix = ViewProjection(eye, 0.3f);
        // Both paths get the same matrix, eye and policy within one iteration, so slow drifts of
        // the machine touch both sums alike.
        auto start = Clock::now();
        clusters += cached.SelectClusterWork(placement, matrix, eye, policy, 1.2f, true).selectedClusters;
        cachedSeconds += Seconds(start);
        start = Clock::now();
        clusters += exact.SelectClusterWork(placement, matrix, eye, policy, 1.2f, true).selectedClusters;
        exactSeconds += Seconds(start);
    }
    benchmark::DoNotOptimize(clusters);
    const double iterations = static_cast<double>(state.iterations());
    state.counters["cached_us"] = cachedSeconds / iterations * 1e6;
    state.counters["exact_us"] = exactSeconds / iterations * 1e6;
    // A ratio of the two totals, so the iteration count cancels out.
    state.counters["exact_over_cached"] = exactSeconds / cachedSeconds;
}

BENCHMARK(BM_CachedAgainstExactSelection)->Unit(benchmark::kMicrosecond);

void BM_EvaluatorAgainstReference(benchmark::State& state) {
    const GrassLodPolicy policy = BenchPolicy();
    // Made once from the policy, outside the timing, while the reference is handed the whole
    // policy again at every call.
    const GrassLodEvaluator evaluator(policy);
    // Beyond the segment range and the tuft transition.
    std::vector<std::pair<float, float>> blades(4096);
    std::mt19937 rng(1);
    // From 800, where the segment range ends, up to the draw distance of 900; the tuft transition
    // is already over at 720.
    std::uniform_real_distribution<float> distance(800.0f, 900.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (auto& blade : blades) {
        blade = {distance(rng), unit(rng)};
    }
    double evaluatorSeconds = 0.0;
    double referenceSeconds = 0.0;
    std::uint32_t visible = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        // One clock reading covers 4096 blades, which keeps the cost of the clock itself out of
        // the ratio. Both loops add to `visible`, so neither can be dropped as unused work.
        for (const auto& [d, v] : blades) {
            visible += evaluator.Resolve(d, v).visible;
        }
        evaluatorSeconds += Seconds(start);
        start = Clock::now();
        for (const auto& [d, v] : blades) {
            visible += ResolveGrassLodWithStableVisibility(policy, d, v).visible;
        }
        referenceSeconds += Seconds(start);
    }
    benchmark::DoNotOptimize(visible);
    state.counters["reference_over_evaluator"] = referenceSeconds / evaluatorSeconds;
}

BENCHMARK(BM_EvaluatorAgainstReference)->Unit(benchmark::kMicrosecond);

void BM_OrderAgainstSort(benchmark::State& state) {
    std::vector<std::uint32_t> source(100000);
    std::iota(source.begin(), source.end(), 0u);
    for (std::uint32_t& index : source) {
        // The largest value becomes 99,999 * 37 = 3,699,963, which needs 22 bits. The indices stay
        // distinct, so there is exactly one sorted order and the instability of std::sort can't
        // matter.
        index *= 37u;  // spread over three radix digits
    }
    std::shuffle(source.begin(), source.end(), std::mt19937(2));
    std::vector<GrassClusterWork> items;
    for (std::uint32_t index : source) {
        items.push_back({index, index + 1, false});
    }
    double orderSeconds = 0.0;
    double sortSeconds = 0.0;
    std::vector<GrassClusterWork> work;
    for (auto _ : state) {
        // The copy stays outside the timed interval.
        work = items;
        auto start = Clock::now();
        OrderGrassClusters(work);
        orderSeconds += Seconds(start);
        benchmark::DoNotOptimize(work.data());
        // A fresh copy is needed here: `work` is already ordered at this point, and std::sort
        // would be timed on sorted input.
        work = items;
        start = Clock::now();
        std::sort(work.begin(), work.end(),
                  [](const GrassClusterWork& a, const GrassClusterWork& b) { return a.cluster < b.cluster; });
        sortSeconds += Seconds(start);
        benchmark::DoNotOptimize(work.data());
    }
    state.counters["sort_over_order"] = sortSeconds / orderSeconds;
}

BENCHMARK(BM_OrderAgainstSort)->Unit(benchmark::kMicrosecond);

}  // namespace
