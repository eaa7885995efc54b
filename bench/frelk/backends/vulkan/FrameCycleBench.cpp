// The frame cycle's own CPU work per frame (the two settings snapshots, the presentation and request
// comparisons, the slot's retire bookkeeping, recording and submitting the empty frame) on lavapipe in
// no-present mode, against 1% of a 60 Hz frame (167 us). Before each timed frame the queue is drained,
// so the fence and present waits inside the cycle find nothing to wait for; the whole frame time of the
// same run, the drain included, is printed beside it. Needs an X display (Xvfb) and lavapipe
// (VK_ICD_FILENAMES).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "frelk/backends/gfx_sdl2/GfxWindowBackendSDL2.h"
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kWarmUpFrames = 8;

using Clock = std::chrono::steady_clock;

void RunFrame(Frelk::GfxRenderingAPIVulkan& vulkan) {
    vulkan.StartFrame();
    vulkan.EndFrame();
    vulkan.FinishRender();
}

void BM_FrameCycleOwnWork(benchmark::State& state) {
    setenv("KESTROWE_BENCHMARK_NO_PRESENT", "1", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    Frelk::GfxWindowBackendSDL2 window;
    window.Init("Velloru", "Vulkan", false, 640, 480, 100, 100);
    double ownSeconds = 0.0;
    double wholeSeconds = 0.0;
    {
        Frelk::GfxRenderingAPIVulkan vulkan(&window);
        vulkan.Init();
        for (int frame = 0; frame < kWarmUpFrames; ++frame) {
            RunFrame(vulkan);
        }
        if (vulkan.Frame().frameNumber != kWarmUpFrames) {
            state.SkipWithError("the frame cycle gave no frame");
        }
        const VkQueue queue = Frelk::VulkanBackendProbe::GraphicsQueue(vulkan);
        for (auto _ : state) {
            const Clock::time_point start = Clock::now();
            vkQueueWaitIdle(queue);
            const Clock::time_point drained = Clock::now();
            RunFrame(vulkan);
            const Clock::time_point end = Clock::now();
            const double own = std::chrono::duration<double>(end - drained).count();
            ownSeconds += own;
            wholeSeconds += std::chrono::duration<double>(end - start).count();
            state.SetIterationTime(own);
        }
        vulkan.Shutdown();
    }
    window.Destroy();
    if (state.iterations() == 0) {
        return;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["own_us"] = ownSeconds / iterations * 1e6;
    state.counters["whole_frame_us"] = wholeSeconds / iterations * 1e6;
    state.counters["own_frame_percent"] = 100.0 * ownSeconds / iterations / kFrameSeconds;
}

BENCHMARK(BM_FrameCycleOwnWork)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(2000);

}  // namespace
