// The texture budget's per-frame work over 10,000 cached textures: the interface lookup of every entry
// and the eviction plan, without pressure and while 1,000 textures must go. Targets: under 1% of a
// 60 Hz frame (167 us) without pressure, under 10% (1.67 ms) while evicting.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "frelk/backends/vulkan/TextureMemoryBudget.h"

namespace {

constexpr std::size_t kTextures = 10000;
constexpr std::uint64_t kTextureBytes = 256ull * 256 * 4;

std::vector<std::uint64_t> ContentHashes() {
    std::vector<std::uint64_t> hashes(kTextures);
    for (std::size_t i = 0; i < kTextures; ++i) {
        hashes[i] = 0x9e3779b97f4a7c15ull * (i + 1);
    }
    return hashes;
}

void BudgetFrame(benchmark::State& state, std::uint64_t budget) {
    const std::vector<std::uint64_t> hashes = ContentHashes();
    {
        const std::lock_guard lock(SolvaneFrontend::InterfaceTextureMutex);
        SolvaneFrontend::InterfaceTextureHashes.assign(hashes.begin(), hashes.begin() + 64);
    }
    std::vector<Frelk::TextureBudgetEntry> entries(kTextures);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kTextures; ++i) {
            // Last uses spread over the past frames, in an order unrelated to the cache order.
            entries[i] = {256, 256, true, SolvaneFrontend::IsInterfaceTexture(hashes[i]), (i * 7919) % 5000};
        }
        Frelk::TextureEvictionPlan plan = Frelk::PlanTextureEvictions(entries, 5000, budget);
        benchmark::DoNotOptimize(plan);
    }
    const std::lock_guard lock(SolvaneFrontend::InterfaceTextureMutex);
    SolvaneFrontend::InterfaceTextureHashes.clear();
}

void BM_TextureBudgetWithoutPressure(benchmark::State& state) {
    BudgetFrame(state, kTextures * kTextureBytes);
}

void BM_TextureBudgetEvicting1000(benchmark::State& state) {
    BudgetFrame(state, (kTextures - 1000) * kTextureBytes);
}

BENCHMARK(BM_TextureBudgetWithoutPressure)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextureBudgetEvicting1000)->Unit(benchmark::kMicrosecond);

}  // namespace
