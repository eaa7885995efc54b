// The texture budget's per-frame work over 10,000 cached textures, without pressure and while 1,000
// textures must go. Targets: under 1% of a 60 Hz frame (167 us) without pressure, under 10% (1.67 ms)
// while evicting. The planner cases time the interface lookup of every entry and the eviction plan; the
// backend cases time the frame start's whole budget step on a backend without a device: the walk of its
// ordered texture cache, the lookups, the plan, and retiring and erasing the evicted entries. Retiring
// only moves a record to the slot's deferred textures, so no GPU work belongs to the step. The frame is
// not a 120th one, which would add one read of the kernel's memory figures and the report line. The
// admission cases time one replacement budget test over the cache and the retired records, from the sums
// the renderer keeps and by a walk of the records. The planner cases search the interface list as the
// frame start does: copied and sorted once per frame, not locked and scanned per entry.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/TextureMemoryBudget.h"
#include "frelk/wexor/texture_packs/ReplacementBudget.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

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
        // As the frame start does: the interface list is copied once, under its mutex, and searched per
        // entry without it.
        const std::vector<std::uint64_t> interfaceHashes = SolvaneFrontend::SortedInterfaceTextureHashes();
        for (std::size_t i = 0; i < kTextures; ++i) {
            // Last uses spread over the past frames, in an order unrelated to the cache order.
            const bool interface = std::binary_search(interfaceHashes.begin(), interfaceHashes.end(), hashes[i]);
            entries[i] = {256, 256, true, interface, (i * 7919) % 5000};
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

using Frelk::VulkanBackendProbe;
using NativeTextureCache = std::map<VulkanBackendProbe::NativeTextureKey, VulkanBackendProbe::NativeTextureEntry>;

// 10,000 resident 256 x 256 replacements keyed as the native texture layer keys them, so the map's order
// (content hash first) is unrelated to the order of last use; the first 64 pack hashes are interface ones.
NativeTextureCache FullCache(const std::vector<std::uint64_t>& hashes) {
    NativeTextureCache cache;
    for (std::size_t i = 0; i < kTextures; ++i) {
        VulkanBackendProbe::NativeTextureKey key;
        key.contentHash = hashes[i];
        key.physicalAddress = static_cast<std::uint32_t>(0x18000000 + i * 0x10000);
        key.sourceWidth = 256;
        key.sourceHeight = 256;
        key.nativeFormat = static_cast<std::uint8_t>(i % 14);
        key.maxMipLevel = 8;
        key.customReplacement = 1;
        VulkanBackendProbe::NativeTextureEntry entry;
        entry.width = 256;
        entry.height = 256;
        entry.mipLevels = 1;
        entry.isReplacement = true;
        entry.replacementHash = hashes[i];
        entry.lastUsedFrame = (i * 7919) % 5000;
        entry.uploaded = true;
        entry.sampler = reinterpret_cast<VkSampler>(std::uintptr_t{i + 1});  // retired, never destroyed
        cache.emplace(key, std::move(entry));
    }
    return cache;
}

void BackendBudgetFrame(benchmark::State& state, std::uint64_t budget, std::size_t evicted) {
    const std::vector<std::uint64_t> hashes = ContentHashes();
    {
        const std::lock_guard lock(SolvaneFrontend::InterfaceTextureMutex);
        SolvaneFrontend::InterfaceTextureHashes.assign(hashes.begin(), hashes.begin() + 64);
    }
    SolvaneFrontend::TextureBudgetState& configuration = SolvaneFrontend::TextureBudgetConfiguration();
    const std::uint64_t keptBudget = configuration.gpuBudget.exchange(budget);
    const NativeTextureCache full = FullCache(hashes);
    {
        Frelk::GfxRenderingAPIVulkan vulkan(nullptr);
        vulkan.Frame().frameNumber = 5001;
        NativeTextureCache& cache = VulkanBackendProbe::NativeTextureCache(vulkan);
        auto& deferred = vulkan.FrameSlotResources(vulkan.Frame().frameSlot).deferredTextures;
        cache = full;
        for (auto _ : state) {
            // Each evicting frame starts from the full cache again; refilling it is not timed.
            if (evicted != 0) {
                cache = full;
                deferred.clear();
            }
            const auto start = std::chrono::steady_clock::now();
            VulkanBackendProbe::EnforceTextureBudget(vulkan);
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        if (cache.size() != kTextures - evicted) {
            state.SkipWithError("the budget step evicted another number of textures");
        }
    }
    configuration.gpuBudget.store(keptBudget);
    const std::lock_guard lock(SolvaneFrontend::InterfaceTextureMutex);
    SolvaneFrontend::InterfaceTextureHashes.clear();
}

void BM_BackendTextureBudgetWithoutPressure(benchmark::State& state) {
    BackendBudgetFrame(state, kTextures * kTextureBytes, 0);
}

void BM_BackendTextureBudgetEvicting1000(benchmark::State& state) {
    BackendBudgetFrame(state, (kTextures - 1000) * kTextureBytes, 1000);
}

// One admission attempt of a ready replacement, which a texture repeats at every lookup while the budget
// refuses it, over a cache of 5,000 entries (half of them replacements) and 200 retired records, with 50
// interface hashes. Target: under 0.5% of a 60 Hz frame (83 us). The renderer asks the check over the sums
// it keeps as records come and go (BM_ReplacementAdmission); the walk of the same records, which gives
// the same answer, is timed beside it for comparison (BM_ReplacementAdmissionByWalk).
struct AdmissionRecords {
    struct Slot {
        std::vector<VulkanBackendProbe::NativeTextureEntry> deferredTextures;
    };

    AdmissionRecords() : hashes(ContentHashes()) {
        {
            const std::lock_guard lock(SolvaneFrontend::InterfaceTextureMutex);
            SolvaneFrontend::InterfaceTextureHashes.assign(hashes.begin(), hashes.begin() + 50);
        }
        SolvaneFrontend::TextureBudgetState& configuration = SolvaneFrontend::TextureBudgetConfiguration();
        keptBudget = configuration.gpuBudget.exchange(std::uint64_t{4} << 30);
        keptAvailable = configuration.available.exchange(std::uint64_t{8} << 30);
        for (std::size_t i = 0; i < 5000; ++i) {
            VulkanBackendProbe::NativeTextureKey key;
            key.contentHash = hashes[i];
            key.customReplacement = i % 2 == 0 ? 1 : 0;
            VulkanBackendProbe::NativeTextureEntry entry;
            entry.width = 256;
            entry.height = 256;
            entry.isReplacement = key.customReplacement != 0;
            entry.replacementHash = hashes[i];
            residency.Add(entry.replacementHash, SolvaneFrontend::ReplacementRecordBytes(entry));
            cache.emplace(key, std::move(entry));
        }
        for (std::size_t i = 0; i < 200; ++i) {
            VulkanBackendProbe::NativeTextureEntry entry;
            entry.width = 128;
            entry.height = 128;
            entry.isReplacement = true;
            entry.replacementHash = hashes[5000 + i];
            residency.Add(entry.replacementHash, SolvaneFrontend::ReplacementRecordBytes(entry));
            slots[i % 2].deferredTextures.push_back(std::move(entry));
        }
    }
    ~AdmissionRecords() {
        SolvaneFrontend::TextureBudgetState& configuration = SolvaneFrontend::TextureBudgetConfiguration();
        configuration.gpuBudget.store(keptBudget);
        configuration.available.store(keptAvailable);
        const std::lock_guard lock(SolvaneFrontend::InterfaceTextureMutex);
        SolvaneFrontend::InterfaceTextureHashes.clear();
    }

    std::vector<std::uint64_t> hashes;
    std::uint64_t keptBudget = 0;
    std::uint64_t keptAvailable = 0;
    NativeTextureCache cache;
    std::array<Slot, 2> slots;
    SolvaneFrontend::ReplacementResidency residency;
};

void BM_ReplacementAdmission(benchmark::State& state) {
    const AdmissionRecords records;
    if (SolvaneFrontend::FitsReplacementBudget(records.residency, 1 << 20, records.hashes[9999]) !=
        SolvaneFrontend::FitsReplacementBudget(records.cache, records.slots, 1 << 20, records.hashes[9999])) {
        state.SkipWithError("the kept sums and the walk disagree");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            SolvaneFrontend::FitsReplacementBudget(records.residency, 1 << 20, records.hashes[9999]));
    }
}

void BM_ReplacementAdmissionByWalk(benchmark::State& state) {
    const AdmissionRecords records;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            SolvaneFrontend::FitsReplacementBudget(records.cache, records.slots, 1 << 20, records.hashes[9999]));
    }
}

BENCHMARK(BM_ReplacementAdmission)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplacementAdmissionByWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextureBudgetWithoutPressure)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextureBudgetEvicting1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BackendTextureBudgetWithoutPressure)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_BackendTextureBudgetEvicting1000)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace
