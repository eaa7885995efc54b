// The native PICA texture cache per sampled texture, on lavapipe: 2,000 hits of cached 256 x 256 RGBA8
// textures whose views carry both hashes, against 5% of a 60 Hz frame (833 us); in the same run a hit that
// hashes its 256 KiB span itself, which a hit with the precomputed hash must undercut at least 50 times,
// and a miss (decode, grass and catalogue hand-over, image creation and upload recording) beside them.
// Needs an X display (Xvfb) and lavapipe (VK_ICD_FILENAMES).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "frelk/backends/gfx_sdl2/GfxWindowBackendSDL2.h"
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureSizes.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kHits = 2000;
constexpr int kHashingHits = 20;
constexpr int kCached = 16;  // the textures the hits cycle over
constexpr std::uint16_t kSide = 256;

using Clock = std::chrono::steady_clock;
using Frelk::RendererDuomar::PicaTextureView;
using Probe = Frelk::VulkanBackendProbe;

// A 256 x 256 RGBA8 texture with its one level, at an address of its own, carrying both hashes.
PicaTextureView View(const std::vector<std::uint8_t>& bytes, std::uint32_t index) {
    PicaTextureView view;
    view.width = kSide;
    view.height = kSide;
    view.format = 0;
    view.wrapS = 2;
    view.wrapT = 2;
    view.physicalAddress = 0x18000000 + index * 0x40000;
    view.bytes = bytes;
    view.contentIdentity = Frelk::NativePicaContentHash(bytes);
    view.contentIdentityValid = true;
    view.baseLevelIdentity = view.contentIdentity;
    view.baseLevelIdentityValid = true;
    return view;
}

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_NativePicaTextureHitsAgainstHashingAndAMiss(benchmark::State& state) {
    setenv("KESTROWE_BENCHMARK_NO_PRESENT", "1", 1);
    setenv("KESTROWE_SHADER_PREPARATION", "sync", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    Frelk::GfxWindowBackendSDL2 window;
    window.Init("Velloru", "Vulkan", false, 640, 480, 100, 100);
    std::mt19937 random(113);
    std::vector<std::vector<std::uint8_t>> textures(kCached + 1, std::vector<std::uint8_t>(kSide * kSide * 4));
    for (auto& bytes : textures) {
        for (std::uint8_t& byte : bytes) {
            byte = static_cast<std::uint8_t>(random());
        }
    }
    double hitSeconds = 0.0;
    double hashingSeconds = 0.0;
    double missSeconds = 0.0;
    {
        Frelk::GfxRenderingAPIVulkan vulkan(&window);
        vulkan.Init();
        std::vector<PicaTextureView> cached;
        for (std::uint32_t i = 0; i < kCached; ++i) {
            cached.push_back(View(textures[i], i));
        }
        std::uint32_t frame = 1;
        const auto open = [&] {
            Probe::SetFrameNumber(vulkan, frame++);
            Probe::RecycleFrameResources(vulkan, 0);
            Probe::BeginFrameByHand(vulkan, 0);
            Probe::WrapFrameCommandBufferForNri(vulkan, 0);
        };
        open();
        for (const PicaTextureView& view : cached) {
            if (vulkan.GetOrCreateNativePicaTexture(view, nullptr, 0, 1, &view.contentIdentity) == nullptr) {
                state.SkipWithError("a texture was not cached");
            }
        }
        Probe::EndFrameByHand(vulkan);
        std::uint32_t nextMiss = kCached;
        for (auto _ : state) {
            open();
            Clock::time_point start = Clock::now();
            for (int hit = 0; hit < kHits; ++hit) {
                const PicaTextureView& view = cached[hit % kCached];
                benchmark::DoNotOptimize(
                    vulkan.GetOrCreateNativePicaTexture(view, nullptr, 0, 1, &view.contentIdentity));
            }
            const double hits = Seconds(start);
            start = Clock::now();
            for (int hit = 0; hit < kHashingHits; ++hit) {
                benchmark::DoNotOptimize(
                    vulkan.GetOrCreateNativePicaTexture(cached[hit % kCached], nullptr, 0, 1, nullptr));
            }
            hashingSeconds += Seconds(start);
            // The same bytes at an address not seen before: the whole miss path.
            const PicaTextureView miss = View(textures[kCached], nextMiss++);
            start = Clock::now();
            benchmark::DoNotOptimize(vulkan.GetOrCreateNativePicaTexture(miss, nullptr, 0, 1, &miss.contentIdentity));
            missSeconds += Seconds(start);
            Probe::EndFrameByHand(vulkan);
            hitSeconds += hits;
            state.SetIterationTime(hits);
        }
        if (Probe::NativeTextureCache(vulkan).size() != kCached + state.iterations()) {
            state.SkipWithError("a lookup did not hit or miss as planned");
        }
        vulkan.Shutdown();
    }
    window.Destroy();
    if (state.iterations() == 0) {
        return;
    }
    const double iterations = static_cast<double>(state.iterations());
    const double hit = hitSeconds / iterations / kHits;
    const double hashing = hashingSeconds / iterations / kHashingHits;
    state.counters["hits_us"] = hitSeconds / iterations * 1e6;
    state.counters["frame_percent"] = 100.0 * hitSeconds / iterations / kFrameSeconds;
    state.counters["hit_ns"] = hit * 1e9;
    state.counters["hashing_hit_ns"] = hashing * 1e9;
    state.counters["hashing_per_hit"] = hashing / hit;
    state.counters["miss_us"] = missSeconds / iterations * 1e6;
}

BENCHMARK(BM_NativePicaTextureHitsAgainstHashingAndAMiss)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(50);

}  // namespace
