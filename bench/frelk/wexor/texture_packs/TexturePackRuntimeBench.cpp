// The texture-pack runtime as the render thread meets it, per draw, against a 60 Hz frame (16.67 ms):
// 2,000 material lookups that hit and 2,000 polls of ready textures should stay under 1% of a frame; and
// while the worker publishes 1,000 images that each evict one from a cache of 5,000, the render thread's
// 99th-percentile wait for the runtime's lock should stay under 2% of a frame. The trim of that cache
// (one eviction from 5,000 entries) is printed beside it. The pack is real: tiny PNG files in a scratch
// folder, written with the dump encoder.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "frelk/wexor/texture_packs/TextureCacheTrim.h"
#include "frelk/wexor/texture_packs/VavareTextureDump.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"

namespace {

using namespace Wexor::Renderer;
namespace fs = std::filesystem;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr std::size_t kCalls = 2000;
constexpr std::size_t kResident = 5000;
constexpr std::size_t kPublished = 1000;
constexpr std::chrono::microseconds kPollSpacing{8};  // 2,000 draws spread over a frame
// Replacements of 128 x 128: a cache of 5,000 of them fills a budget above the decoder's interface reserve.
constexpr std::uint32_t kImageSide = 128;
constexpr std::uint64_t kImageBytes = std::uint64_t{kImageSide} * kImageSide * 4;

// 8 x 8 RGBA8 guest textures told apart by their first bytes, and their pack hashes.
struct GuestTextures {
    std::vector<std::vector<std::uint8_t>> native;
    std::vector<VavareTextureRequest> requests;
    std::vector<std::uint64_t> hashes;
    explicit GuestTextures(std::size_t count) : native(count, std::vector<std::uint8_t>(256)) {
        for (std::size_t i = 0; i < count; ++i) {
            for (std::size_t byte = 0; byte < 8; ++byte) {
                native[i][byte] = static_cast<std::uint8_t>(i >> (8 * byte));
            }
            VavareTextureRequest request;
            request.width = 8;
            request.height = 8;
            request.native = native[i];
            requests.push_back(request);
            std::string error;
            hashes.push_back(ComputeVavareTextureHash(request, true, &error));
        }
    }
};

// A scratch pack: a replacement for every texture and a normal map for the first `materials`.
class ScratchPack {
public:
    ScratchPack(const GuestTextures& textures, std::size_t materials) {
        std::string pattern = (fs::temp_directory_path() / "texture-pack-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            mPath = pattern;
        }
        const std::vector<std::uint8_t> pixels(kImageBytes, 0x80);
        for (std::size_t i = 0; i < textures.hashes.size(); ++i) {
            WriteVavareTexturePng(mPath / MakeVavareTextureFilename(8, 8, textures.hashes[i], 0, 0), kImageSide,
                                  kImageSide, pixels);
            if (i < materials) {
                WriteVavareTexturePng(mPath / (Hex16(textures.hashes[i]) + "_n.png"), kImageSide, kImageSide, pixels);
            }
        }
        std::ofstream(mPath / "pack.json") << "{}";
    }
    ~ScratchPack() {
        std::error_code ignored;
        fs::remove_all(mPath, ignored);
    }
    const fs::path& Path() const { return mPath; }

private:
    fs::path mPath;
};

struct Scenario {
    SolvaneFrontend::TextureBudgetState budget;
    std::unique_ptr<VavareTexturePackRuntime> runtime;

    Scenario(const ScratchPack& pack, std::uint64_t decodedBudget) {
        budget.decodedBudget = decodedBudget;
        budget.gpuBudget = decodedBudget;
        budget.available = ~std::uint64_t{0};
        VavareTexturePackRuntimeOptions options;
        options.budget = &budget;
        options.sortedInterfaceHashes = [] { return std::vector<std::uint64_t>{}; };
        runtime = std::make_unique<VavareTexturePackRuntime>(options);
        VavareTexturePackConfiguration configuration;
        configuration.loadCustomTextures = true;
        configuration.userDirectory = pack.Path() / "user";
        configuration.loadDirectory = pack.Path();
        runtime->Configure(configuration);
        runtime->WaitForPendingLoads();
    }
    void Load(const GuestTextures& textures, std::size_t first, std::size_t count) {
        for (std::size_t i = first; i < first + count; ++i) {
            runtime->ResolveOrQueue(textures.requests[i]);
        }
        runtime->WaitForPendingLoads();
    }
};

// Times `lookup` over every hash per iteration (2,000 calls) and reports them against the frame; `lookup`
// answers whether the call found its entry ready.
template <typename Lookup>
void TimeCalls(benchmark::State& state, const std::vector<std::uint64_t>& hashes, Lookup lookup) {
    std::size_t ready = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        ready = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const std::uint64_t hash : hashes) {
            ready += lookup(hash);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perCalls = seconds / static_cast<double>(state.iterations());
    state.counters["ready"] = static_cast<double>(ready);
    state.counters["calls"] = static_cast<double>(hashes.size());
    state.counters["calls_us"] = perCalls * 1e6;
    state.counters["frame_percent"] = 100.0 * perCalls / kFrameSeconds;
}

void BM_MaterialLookupHits(benchmark::State& state) {
    const GuestTextures textures(kCalls);
    const ScratchPack pack(textures, kCalls);
    Scenario scenario(pack, std::uint64_t{1} << 30);
    VavareTexturePackRuntime& runtime = *scenario.runtime;
    const std::uint64_t generation = runtime.Generation();
    for (const std::uint64_t hash : textures.hashes) {
        runtime.ResolveMaterialOrQueue(hash, generation);
    }
    runtime.WaitForPendingLoads();
    TimeCalls(state, textures.hashes, [&](std::uint64_t hash) {
        return runtime.ResolveMaterialOrQueue(hash, generation).status == VavareResolveStatus::Ready;
    });
}

BENCHMARK(BM_MaterialLookupHits)->Unit(benchmark::kMicrosecond);

void BM_PollReadyTextures(benchmark::State& state) {
    const GuestTextures textures(kCalls);
    const ScratchPack pack(textures, 0);
    Scenario scenario(pack, std::uint64_t{1} << 30);
    scenario.Load(textures, 0, kCalls);
    VavareTexturePackRuntime& runtime = *scenario.runtime;
    TimeCalls(state, textures.hashes,
              [&](std::uint64_t hash) { return runtime.PollQueued(hash).status == VavareResolveStatus::Ready; });
}

BENCHMARK(BM_PollReadyTextures)->Unit(benchmark::kMicrosecond);

// Each iteration loads a fresh cache of 5,000 and queues 1,000 more; the render thread polls (a hash the
// pack lacks, so the poll queues nothing) at the pace of 2,000 draws a frame until the worker is done,
// timing every call.
void BM_RenderThreadWaitWhileEvicting(benchmark::State& state) {
    const GuestTextures textures(kResident + kPublished);
    const ScratchPack pack(textures, 0);
    std::vector<double> waits;
    for (auto _ : state) {
        state.PauseTiming();
        Scenario scenario(pack, kResident * kImageBytes);
        scenario.Load(textures, 0, kResident);
        VavareTexturePackRuntime& runtime = *scenario.runtime;
        const VavareTexturePackStatus before = runtime.Snapshot();
        state.counters["loaded_before"] = static_cast<double>(before.loadedTextures);
        state.counters["failed_before"] = static_cast<double>(before.failedTextures);
        if (!before.lastError.empty()) {
            std::fprintf(stderr, "%s\n", before.lastError.c_str());
        }
        std::atomic<bool> done{false};
        state.ResumeTiming();
        for (std::size_t i = kResident; i < kResident + kPublished; ++i) {
            runtime.ResolveOrQueue(textures.requests[i]);
        }
        std::thread waiter([&] {
            runtime.WaitForPendingLoads();
            done.store(true, std::memory_order_release);
        });
        while (!done.load(std::memory_order_acquire)) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(runtime.PollQueued(0x1234).status);
            const auto end = std::chrono::steady_clock::now();
            waits.push_back(std::chrono::duration<double>(end - start).count());
            // One poll per draw of a busy frame, not a spin that would hold the lock from the worker.
            while (std::chrono::steady_clock::now() - end < kPollSpacing) {
            }
        }
        waiter.join();
        state.counters["loaded_after"] = static_cast<double>(runtime.Snapshot().loadedTextures);
    }
    std::sort(waits.begin(), waits.end());
    const double p99 = waits.empty() ? 0.0 : waits[std::min(waits.size() - 1, waits.size() * 99 / 100)];
    state.counters["polls"] = static_cast<double>(waits.size());
    state.counters["p99_wait_us"] = p99 * 1e6;
    state.counters["p99_frame_percent"] = 100.0 * p99 / kFrameSeconds;
    state.counters["max_wait_us"] = waits.empty() ? 0.0 : waits.back() * 1e6;
}

BENCHMARK(BM_RenderThreadWaitWhileEvicting)->Unit(benchmark::kMillisecond)->Iterations(3);

// One trim that evicts one entry from a cache of 5,000 (the step each publication above ends with).
void BM_TrimOneFromFiveThousand(benchmark::State& state) {
    struct Owner {
        std::unordered_map<std::uint64_t, std::uint64_t> lastUse;
        std::unordered_set<std::uint64_t> evicted;
    };
    const auto pixels = std::make_shared<const std::vector<std::uint8_t>>(kImageBytes);
    for (auto _ : state) {
        state.PauseTiming();
        std::unordered_map<std::uint64_t, std::shared_ptr<const VavareTextureReplacement>> cache;
        Owner owner;
        for (std::uint64_t hash = 1; hash <= kResident + 1; ++hash) {
            cache.emplace(hash, std::make_shared<const VavareTextureReplacement>(
                                    VavareTextureReplacement{kImageSide, kImageSide, hash, hash, 1, pixels, {}}));
            owner.lastUse[hash] = hash;
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(SolvaneFrontend::TrimTextureCache(cache, kResident * kImageBytes, owner, kResident + 1,
                                                                   std::vector<std::uint64_t>{}));
    }
    state.counters["entries"] = static_cast<double>(kResident);
}

BENCHMARK(BM_TrimOneFromFiveThousand)->Unit(benchmark::kMicrosecond);

}  // namespace
