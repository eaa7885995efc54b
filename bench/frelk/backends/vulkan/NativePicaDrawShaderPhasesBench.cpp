// The shader phases of native PICA draws, per draw, with warm programs and pipelines: the shader pipeline
// request, the cache's answer, the diagnostics and the program lookup (phase 4), then the pipeline choice
// (phase 6), for 1,000 draws over 16 shader pairs whose programs and pipelines exist, against 10% of a
// 60 Hz frame (1,667 us). Needs an X display (Xvfb) and lavapipe (VK_ICD_FILENAMES).

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "frelk/backends/gfx_sdl2/GfxWindowBackendSDL2.h"
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"
#include "tests/frelk/vulkan/support/NativePicaFixtureShaders.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kDraws = 1000;
constexpr int kPairs = 16;

using Clock = std::chrono::steady_clock;
using Frelk::RendererDuomar::PicaDrawView;

// Owns everything the draw views refer to: binding spans vertices, and each view is given spans
// over binding and attribute. A copied Draws would still point into the original, so build it in
// place and keep it alive while its views are in use.
struct Draws {
    // A deque because the references taken to its strings stay valid as more are appended; a
    // growing vector would move the strings away from under the views.
    std::deque<std::string> texts;
    std::array<std::uint8_t, 48> vertices{};
    Frelk::RendererDuomar::PicaVertexBindingView binding{0, 16, false, std::span(vertices)};
    Frelk::RendererDuomar::PicaVertexAttributeView attribute{0, 0, 3, 4, 0};
    std::vector<PicaDrawView> views;

    Draws() {
        for (int pair = 0; pair < kPairs; ++pair) {
            const std::string& vertex = texts.emplace_back(wexor::test::vulkan::kNativePicaFixtureVertex);
            // The trailing comment gives each pair its own fragment text, from "// pair 0" to "//
            // pair 15", without changing what the shader computes. The vertex text is the same in
            // all pairs.
            const std::string& fragment =
                texts.emplace_back(std::string(wexor::test::vulkan::kNativePicaFixtureFragment) + "// pair " +
                                   std::to_string(pair) + "\n");
            PicaDrawView view;
            view.namespaceId = 1;
            view.colorPhysicalAddress = 0x18000000;
            view.framebufferWidth = 400;
            view.framebufferHeight = 240;
            view.vertexShaderSource = vertex;
            view.fragmentShaderSource = fragment;
            view.vertexSourceIdentity = Frelk::RendererDuomar::ComputePicaShaderSourceIdentity(vertex);
            view.fragmentSourceIdentity = Frelk::RendererDuomar::ComputePicaShaderSourceIdentity(fragment);
            // The keys come from the source identities, so the pairs are told apart by their
            // fragment key alone.
            view.vertexShaderKey = view.vertexSourceIdentity.source_id;
            view.fragmentShaderKey = view.fragmentSourceIdentity.source_id;
            view.canonicalIdentity.schema_version = 3;
            view.vertexCount = 3;
            view.colorWriteMask = 0xf;
            view.depthTestEnabled = true;
            view.depthWriteEnabled = true;
            view.vertexBindings = std::span(&binding, 1);
            view.vertexAttributes = std::span(&attribute, 1);
            views.push_back(view);
        }
    }
};

double Seconds(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
}

void BM_NativePicaDrawShaderPhases(benchmark::State& state) {
    // Set before the window and the backend are created, so their start-up already sees the
    // values; the last argument replaces any value from the caller's environment.
    setenv("KESTROWE_BENCHMARK_NO_PRESENT", "1", 1);
    setenv("KESTROWE_SHADER_PREPARATION", "sync", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    Frelk::GfxWindowBackendSDL2 window;
    window.Init("Velloru", "Vulkan", false, 640, 480, 100, 100);
    double resolveSeconds = 0.0;
    double selectSeconds = 0.0;
    {
        // The inner scope destroys the backend before the window it points to.
        Frelk::GfxRenderingAPIVulkan vulkan(&window);
        vulkan.Init();
        Frelk::VulkanBackendProbe::SetNativeSampleCount(vulkan, 1);
        const Draws draws;
        const Frelk::NativePicaDrawShaderInputs inputs;
        // Warm: every pair's program prepared and its pipeline made.
        for (const PicaDrawView& view : draws.views) {
            // Uses the same views and inputs as the timed loop, so that loop asks again for what
            // was made here.
            const Frelk::NativePicaDrawShaders shaders = vulkan.ResolveNativePicaDrawShaders(view, inputs);
            if (vulkan.SelectNativePicaDrawPipeline(view, shaders, inputs).pipeline == nullptr) {
                // An error here keeps the timed loop from running, though this loop still goes
                // through the remaining pairs.
                state.SkipWithError("no pipeline record");
            }
        }
        for (auto _ : state) {
            double resolve = 0.0;
            double select = 0.0;
            for (int draw = 0; draw < kDraws; ++draw) {
                // Neighbouring draws always use different pairs. 1,000 = 62 × 16 + 8, so pairs 0
                // to 7 come up 63 times and pairs 8 to 15 come up 62 times.
                const PicaDrawView& view = draws.views[draw % kPairs];
                const Clock::time_point start = Clock::now();
                const Frelk::NativePicaDrawShaders shaders = vulkan.ResolveNativePicaDrawShaders(view, inputs);
                // One clock reading ends the first phase and starts the second, so no time falls
                // between them.
                const Clock::time_point resolved = Clock::now();
                benchmark::DoNotOptimize(vulkan.SelectNativePicaDrawPipeline(view, shaders, inputs).pipeline);
                const Clock::time_point selected = Clock::now();
                resolve += Seconds(start, resolved);
                select += Seconds(resolved, selected);
            }
            resolveSeconds += resolve;
            selectSeconds += select;
            // One iteration's time covers all 1,000 draws, without the loop's own bookkeeping.
            state.SetIterationTime(resolve + select);
        }
        vulkan.Shutdown();
    }
    window.Destroy();
    // The averages below divide by this count.
    if (state.iterations() == 0) {
        return;
    }
    const double iterations = static_cast<double>(state.iterations());
    const double resolve = resolveSeconds / iterations;
    const double select = selectSeconds / iterations;
    // Mean microseconds per 1,000 draws, which is also nanoseconds per draw: 0.001 s gives 1,000
    // here, or 1 us a draw.
    state.counters["phase4_us_per_1000"] = resolve * 1e6;
    state.counters["phase6_us_per_1000"] = select * 1e6;
    state.counters["frame_percent"] = 100.0 * (resolve + select) / kFrameSeconds;
}

BENCHMARK(BM_NativePicaDrawShaderPhases)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(50);

}  // namespace
