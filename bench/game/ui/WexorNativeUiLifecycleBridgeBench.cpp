// Cost of a miss of the UI lifecycle bridge's entry observation: the block-entry policy calls
// ObserveGuestEntry at every filtered block entry, and nearly all of them are no UI function's entry. A
// miss must cost at most twice a bare bisection over the 63 sorted entry PCs, timed in the same run over
// the same PCs; "ratio" (miss over bisection) must stay at or below 2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace {

using WexorNativeGame::WexorNativeUiLifecycleBridge;

constexpr std::size_t kPcs = 4096;

// Block PCs spread over the code image, never on an entry.
std::vector<std::uint32_t> MissPcs() {
    const std::vector<std::uint32_t>& entries = WexorNativeUiLifecycleBridge::GuestEntryPoints();
    std::vector<std::uint32_t> pcs;
    pcs.reserve(kPcs);
    std::uint32_t seed = 0x2545F491;
    while (pcs.size() < kPcs) {
        seed = seed * 1664525u + 1013904223u;
        // Word-aligned PCs of the code image 0x00100000 .. 0x004F0000.
        const std::uint32_t pc = 0x00100000 + ((seed >> 4) % (0x003F0000 / 4)) * 4;
        if (!std::binary_search(entries.begin(), entries.end(), pc)) {
            pcs.push_back(pc);
        }
    }
    return pcs;
}

void BM_ObserveGuestEntryMissAgainstBisection(benchmark::State& state) {
    WexorNativeGame::NativeA32Memory memory;
    WexorNativeUiLifecycleBridge bridge(memory);
    bridge.BeginHostFrame(1);
    const std::vector<std::uint32_t> pcs = MissPcs();
    const std::vector<std::uint32_t>& entries = WexorNativeUiLifecycleBridge::GuestEntryPoints();
    std::array<std::uint32_t, 63> sorted{};
    std::copy(entries.begin(), entries.end(), sorted.begin());
    double missSeconds = 0.0;
    double bisectionSeconds = 0.0;
    std::size_t matched = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const std::uint32_t pc : pcs) {
            const auto observation = bridge.ObserveGuestEntry(pc);
            matched += observation.matched ? 1 : 0;
            benchmark::DoNotOptimize(observation);
        }
        const auto middle = std::chrono::steady_clock::now();
        for (const std::uint32_t pc : pcs) {
            const auto found = std::lower_bound(sorted.begin(), sorted.end(), pc);
            const bool hit = found != sorted.end() && *found == pc;
            matched += hit ? 1 : 0;
            benchmark::DoNotOptimize(hit);
        }
        const auto end = std::chrono::steady_clock::now();
        missSeconds += std::chrono::duration<double>(middle - start).count();
        bisectionSeconds += std::chrono::duration<double>(end - middle).count();
    }
    if (matched != 0 || bridge.Stats().matched_entries != 0) std::abort();
    const double calls = static_cast<double>(state.iterations()) * kPcs;
    state.counters["miss_ns"] = missSeconds / calls * 1e9;
    state.counters["bisection_ns"] = bisectionSeconds / calls * 1e9;
    state.counters["ratio"] = missSeconds / bisectionSeconds;
}
BENCHMARK(BM_ObserveGuestEntryMissAgainstBisection)->Unit(benchmark::kMicrosecond);

}  // namespace
