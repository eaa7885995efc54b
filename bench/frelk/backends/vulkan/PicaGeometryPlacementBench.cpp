// The geometry registry and placement of the native PICA draw path, on the backend's own registry:
// - resolving a 64 KiB persistent geometry that the registry already holds (a hit) against building the
//   same bytes as transient geometry, in the same run: a hit must be at least 50 times cheaper;
// - a frame of 1,000 persistent geometries that are all hits and already copied into the slot's
//   buffers, resolved and placed: it must stay under 3% of a 60 Hz frame (500 us).
// Runs on lavapipe in no-present mode; needs an X display (Xvfb) and lavapipe (VK_ICD_FILENAMES).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frelk/backends/gfx_sdl2/GfxWindowBackendSDL2.h"
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/wexor/scene/PicaGeometryRegistry.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace {

using Frelk::Wexor::PicaGeometryRegistry;
using Frelk::Wexor::PicaGeometryRequest;
using Frelk::Wexor::PicaGeometrySourceStream;
using Clock = std::chrono::steady_clock;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr std::size_t kLargeBytes = 64 * 1024;
constexpr std::size_t kFrameBytes = 4 * 1024;  // per geometry of the 1,000-draw frame
constexpr int kFrameDraws = 1000;

// One stream of 24-byte vertices and 16-bit indices, drawn as a triangle list.
struct Geometry {
    std::vector<std::uint8_t> vertices;
    std::vector<std::uint8_t> indices;
    PicaGeometrySourceStream stream;
    PicaGeometryRequest request;

    Geometry(std::uint64_t identity, std::size_t bytes) : vertices(bytes * 3 / 4, 0x3c), indices(bytes / 4) {
        for (std::size_t i = 0; i + 1 < indices.size(); i += 2) {
            const auto index = static_cast<std::uint16_t>((i / 2) % (vertices.size() / 24));
            indices[i] = static_cast<std::uint8_t>(index);
            indices[i + 1] = static_cast<std::uint8_t>(index >> 8);
        }
        stream = {.binding = 0, .stride = 24, .data = vertices.data(), .size = vertices.size()};
        request = {.identity = identity,
                   .contentVersion = identity + 1,
                   .persistent = identity != 0,
                   .stamp = 1,
                   .streams = &stream,
                   .streamCount = 1,
                   .indexData = indices.data(),
                   .indexByteCount = indices.size(),
                   .indexed = true,
                   .indexShift = 1,
                   .vertexCount = static_cast<std::uint32_t>(indices.size() / 2)};
    }
};

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ResolveHitAgainstBuild(benchmark::State& state) {
    PicaGeometryRegistry registry(2048);
    const Geometry persistent(7, kLargeBytes);
    const Geometry transient(0, kLargeBytes);
    if (registry.Resolve(persistent.request).geometry == nullptr) {
        state.SkipWithError("the geometry did not build");
        return;
    }
    constexpr int kRounds = 200;
    double hitSeconds = 0.0;
    double buildSeconds = 0.0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (int i = 0; i < kRounds; ++i) {
            benchmark::DoNotOptimize(registry.Resolve(persistent.request));
        }
        hitSeconds += Seconds(start);
        start = Clock::now();
        for (int i = 0; i < kRounds; ++i) {
            benchmark::DoNotOptimize(registry.Resolve(transient.request));
        }
        buildSeconds += Seconds(start);
    }
    const double calls = static_cast<double>(state.iterations()) * kRounds;
    state.counters["hit_ns"] = 1e9 * hitSeconds / calls;
    state.counters["build_ns"] = 1e9 * buildSeconds / calls;
    state.counters["build_per_hit"] = buildSeconds / hitSeconds;
}

BENCHMARK(BM_ResolveHitAgainstBuild)->Unit(benchmark::kMicrosecond)->Iterations(50);

// Resolves and places every geometry once, inside a frame of the backend; returns the time it took.
double ResolveAndPlace(Frelk::GfxRenderingAPIVulkan& vulkan, std::vector<Geometry>& geometries) {
    vulkan.StartFrame();
    const Clock::time_point start = Clock::now();
    for (Geometry& geometry : geometries) {
        const Frelk::Wexor::PicaGeometryResolveResult result = vulkan.GeometryRegistry().Resolve(geometry.request);
        benchmark::DoNotOptimize(Frelk::VulkanBackendProbe::PlaceNativePicaGeometry(vulkan, result, nullptr));
    }
    const double seconds = Seconds(start);
    vulkan.EndFrame();
    vulkan.FinishRender();
    return seconds;
}

void BM_FrameOfPlacedHits(benchmark::State& state) {
    setenv("KESTROWE_BENCHMARK_NO_PRESENT", "1", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    Frelk::GfxWindowBackendSDL2 window;
    window.Init("Velloru", "Vulkan", false, 640, 480, 100, 100);
    double seconds = 0.0;
    {
        Frelk::GfxRenderingAPIVulkan vulkan(&window);
        vulkan.Init();
        std::vector<Geometry> geometries;
        geometries.reserve(kFrameDraws);
        for (int i = 0; i < kFrameDraws; ++i) {
            geometries.emplace_back(static_cast<std::uint64_t>(i + 1), kFrameBytes);
        }
        const VkQueue queue = Frelk::VulkanBackendProbe::GraphicsQueue(vulkan);
        for (int frame = 0; frame < 4; ++frame) {  // every geometry built and copied into both slots
            ResolveAndPlace(vulkan, geometries);
        }
        if (vulkan.GeometryRegistry().Stats().entryCount != kFrameDraws) {
            state.SkipWithError("the frame's geometries are not all in the registry");
        }
        for (auto _ : state) {
            vkQueueWaitIdle(queue);
            const double placed = ResolveAndPlace(vulkan, geometries);
            seconds += placed;
            state.SetIterationTime(placed);
        }
        vkQueueWaitIdle(queue);
        vulkan.Shutdown();
    }
    window.Destroy();
    if (state.iterations() == 0) {
        return;
    }
    const double perFrame = seconds / static_cast<double>(state.iterations());
    state.counters["frame_us"] = perFrame * 1e6;
    state.counters["frame_percent"] = 100.0 * perFrame / kFrameSeconds;
}

BENCHMARK(BM_FrameOfPlacedHits)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);

}  // namespace
