// Recording 1,000 textured UI triangle draws through the legacy rendering API with the pipeline and the
// descriptor sets warm, against 5% of a 60 Hz frame (833 us): the path the game's UI takes every frame.
// Only the draw calls are timed; the frame around them and the drain of the queue are not. Runs on
// lavapipe in no-present mode; needs an X display (Xvfb) and lavapipe (VK_ICD_FILENAMES).

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frelk/backends/gfx_sdl2/GfxWindowBackendSDL2.h"
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kDraws = 1000;
// Colour = texel × input: item 8 (texel 0) times item 1 (input 1) in the first cycle.
constexpr std::uint64_t kTexturedProgram = (8ull << 0) | (1ull << 8);

using Clock = std::chrono::steady_clock;

// One small triangle per draw, spread over the screen: position (4 floats), texture coordinate (2) and
// the RGB input (3) per vertex.
std::vector<float> Triangles() {
    std::vector<float> floats;
    for (int draw = 0; draw < kDraws; ++draw) {
        const float x = -1.0f + 0.05f * static_cast<float>(draw % 40);
        const float y = -1.0f + 0.08f * static_cast<float>(draw / 40);
        for (const auto& [dx, dy, u, v] : {std::array{0.0f, 0.0f, 0.0f, 0.0f}, std::array{0.04f, 0.0f, 1.0f, 0.0f},
                                           std::array{0.0f, 0.06f, 0.0f, 1.0f}}) {
            floats.insert(floats.end(), {x + dx, y + dy, 0.0f, 1.0f, u, v, 0.8f, 0.6f, 0.4f});
        }
    }
    return floats;
}

double RecordDraws(Frelk::GfxRenderingAPIVulkan& vulkan, std::vector<float>& floats) {
    constexpr std::size_t kFloatsPerDraw = 27;
    vulkan.StartFrame();
    const Clock::time_point start = Clock::now();
    for (int draw = 0; draw < kDraws; ++draw) {
        vulkan.DrawTriangles(floats.data() + draw * kFloatsPerDraw, kFloatsPerDraw, 1);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    vulkan.EndFrame();
    vulkan.FinishRender();
    return seconds;
}

void BM_LegacyTexturedUiDraws(benchmark::State& state) {
    setenv("KESTROWE_BENCHMARK_NO_PRESENT", "1", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    Frelk::GfxWindowBackendSDL2 window;
    window.Init("Velloru", "Vulkan", false, 640, 480, 100, 100);
    double seconds = 0.0;
    {
        Frelk::GfxRenderingAPIVulkan vulkan(&window);
        vulkan.Init();
        vulkan.CreateAndLoadNewShader(kTexturedProgram, 0);
        std::vector<std::uint8_t> texels(64 * 64 * 4, 200);
        vulkan.SelectTexture(0, vulkan.NewTexture());
        vulkan.UploadTexture(texels.data(), 64, 64);
        std::vector<float> floats = Triangles();
        const VkQueue queue = Frelk::VulkanBackendProbe::GraphicsQueue(vulkan);
        for (int frame = 0; frame < 4; ++frame) {  // pipelines, descriptor sets and arenas warm
            RecordDraws(vulkan, floats);
        }
        if (!vulkan.HasActiveFrame() && vulkan.Frame().frameNumber == 0) {
            state.SkipWithError("the frame cycle gave no frame");
        }
        for (auto _ : state) {
            vkQueueWaitIdle(queue);
            const double recorded = RecordDraws(vulkan, floats);
            seconds += recorded;
            state.SetIterationTime(recorded);
        }
        vkQueueWaitIdle(queue);
        vulkan.Shutdown();
    }
    window.Destroy();
    if (state.iterations() == 0) {
        return;
    }
    const double perFrame = seconds / static_cast<double>(state.iterations());
    state.counters["draws_us"] = perFrame * 1e6;
    state.counters["frame_percent"] = 100.0 * perFrame / kFrameSeconds;
}

BENCHMARK(BM_LegacyTexturedUiDraws)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);

}  // namespace
