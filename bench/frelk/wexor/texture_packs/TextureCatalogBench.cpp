// The texture catalog on the draw path. A repeated observation of a known texture in a catalog of
// 20,000 entries should cost at most twice one in a catalog of 10 (the ratio is printed by the large
// case, both measured in the same run); a busy frame's 3,000 observations should stay under 1% of a
// 60 Hz frame (167 µs); and the observation while another thread snapshots 20,000 entries is printed
// beside, the snapshot holding the lock while it copies and sorts.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "frelk/wexor/texture_packs/TextureCatalog.h"

namespace {

using Frelk::Wexor::TextureCatalogRuntime;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kBatch = 1000;

void Fill(TextureCatalogRuntime& catalog, std::uint64_t entries) {
    for (std::uint64_t hash = 1; hash <= entries; ++hash) {
        catalog.Observe(hash * 0x9E3779B97F4A7C15ull, static_cast<std::uint32_t>(hash), 64, 64, 2);
    }
}

// Seconds per observation of a known texture, over batches of `kBatch`.
double RepeatedObservation(benchmark::State& state, TextureCatalogRuntime& catalog, std::uint64_t entries) {
    double seconds = 0.0;
    std::uint64_t next = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            const std::uint64_t hash = (next++ % entries + 1) * 0x9E3779B97F4A7C15ull;
            catalog.Observe(hash, 0x18000000, 64, 64, 2);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return seconds / (static_cast<double>(state.iterations()) * kBatch);
}

double smallCatalogSeconds = 0.0;

void BM_ObserveKnownTexture(benchmark::State& state) {
    const auto entries = static_cast<std::uint64_t>(state.range(0));
    TextureCatalogRuntime catalog;
    Fill(catalog, entries);
    const double perObservation = RepeatedObservation(state, catalog, entries);
    state.counters["observe_ns"] = perObservation * 1e9;
    state.counters["frame_3000_percent"] = 100.0 * 3000.0 * perObservation / kFrameSeconds;
    if (entries <= 10) {
        smallCatalogSeconds = perObservation;
    } else if (smallCatalogSeconds > 0.0) {
        state.counters["over_10_entries"] = perObservation / smallCatalogSeconds;
    }
}

BENCHMARK(BM_ObserveKnownTexture)->Arg(10)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_ObserveWhileSnapshotting(benchmark::State& state) {
    constexpr std::uint64_t kEntries = 20000;
    TextureCatalogRuntime catalog;
    Fill(catalog, kEntries);
    std::atomic<bool> stop = false;
    std::atomic<std::uint64_t> snapshots = 0;
    std::thread gui([&] {
        while (!stop) {
            benchmark::DoNotOptimize(catalog.Snapshot().size());
            ++snapshots;
        }
    });
    const double perObservation = RepeatedObservation(state, catalog, kEntries);
    stop = true;
    gui.join();
    state.counters["observe_ns"] = perObservation * 1e9;
    state.counters["frame_3000_percent"] = 100.0 * 3000.0 * perObservation / kFrameSeconds;
    state.counters["snapshots"] = static_cast<double>(snapshots.load());
}

BENCHMARK(BM_ObserveWhileSnapshotting)->Unit(benchmark::kMicrosecond);

}  // namespace
