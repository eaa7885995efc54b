// The pipeline lookup of native PICA draws, per draw: 1,000 draws whose pipeline records exist (state,
// identity, lookup; the pipeline inventory off), against 5% of a 60 Hz frame (833 us), and in the same run
// one draw whose record is new and makes its Vulkan pipeline on lavapipe, which one hit must undercut at
// least 1,000 times. Each miss has fixed-function state no earlier pipeline had, so neither the record
// table nor a pipeline cache answers it. Needs an X display (Xvfb) and lavapipe (VK_ICD_FILENAMES).

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "frelk/backends/gfx_sdl2/GfxWindowBackendSDL2.h"
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/wexor/shaders/PicaAotShaderStage.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kHits = 1000;
constexpr int kDistinctHits = 16;  // the records the hits cycle over

constexpr const char* kVertex =
    "#version 450\nlayout(location = 0) in vec4 position;\nvoid main() { gl_Position = position; }\n";
constexpr const char* kFragment =
    "#version 450\nlayout(location = 0) out vec4 pica_color;\nvoid main() { pica_color = vec4(1.0); }\n";

using Clock = std::chrono::steady_clock;
using Frelk::RendererDuomar::PicaDrawView;

struct Draws {
    std::array<std::uint8_t, 48> vertices{};
    Frelk::RendererDuomar::PicaVertexBindingView binding{0, 16, false, std::span(vertices)};
    Frelk::RendererDuomar::PicaVertexAttributeView attribute{0, 0, 3, 4, 0};

    // A view whose fixed-function state is its own for every `variant`.
    PicaDrawView View(int variant) const {
        PicaDrawView view;
        view.fragmentShaderSource = kFragment;
        view.vertexShaderKey = 11;
        view.fragmentShaderKey = 12;
        view.topology = 0;
        view.colorWriteMask = static_cast<std::uint8_t>(1 + variant % 15);
        view.depthTestEnabled = true;
        view.depthWriteEnabled = true;
        view.depthCompare = static_cast<std::uint8_t>((variant / 15) % 8);
        view.cullMode = static_cast<std::uint8_t>((variant / 120) % 3);
        view.vertexBindings = std::span(&binding, 1);
        view.vertexAttributes = std::span(&attribute, 1);
        return view;
    }
};

const Frelk::RendererDuomar::PicaDevicePipelineRecord* Lookup(Frelk::GfxRenderingAPIVulkan& vulkan,
                                                              const PicaDrawView& view,
                                                              Frelk::NativePicaShaderProgram& program) {
    return vulkan.GetOrCreateNativePicaPipeline(view, program, false, Frelk::Wexor::PicaShaderDomain::Canonical, 0, 0,
                                                false, false, false, Frelk::NativePicaPipelineAcquisition::Synchronous,
                                                nullptr);
}

void BM_NativePicaPipelineHitsAgainstAMiss(benchmark::State& state) {
    setenv("KESTROWE_BENCHMARK_NO_PRESENT", "1", 1);
    setenv("KESTROWE_SHADER_PREPARATION", "sync", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    Frelk::GfxWindowBackendSDL2 window;
    window.Init("Velloru", "Vulkan", false, 640, 480, 100, 100);
    double hitSeconds = 0.0;
    double missSeconds = 0.0;
    {
        Frelk::GfxRenderingAPIVulkan vulkan(&window);
        vulkan.Init();
        Frelk::VulkanBackendProbe::SetNativeSampleCount(vulkan, 1);
        Frelk::NativePicaShaderProgram program;
        program.preparation = std::make_shared<Frelk::NativePicaProgramPreparation>();
        program.preparation->vertexSource = kVertex;
        program.preparation->fragmentSource = kFragment;
        program.preparation->label = "pica_bench";
        program.preparation->wantsVertexSpirv = true;
        program.vertexIdentity = Frelk::Wexor::IdentifyPicaAotShaderSource(kVertex);
        program.fragmentIdentity = Frelk::Wexor::IdentifyPicaAotShaderSource(kFragment);
        vulkan.PrepareNativePicaProgram(*program.preparation);
        vulkan.AdoptNativePicaProgram(program, false);

        const Draws draws;
        std::vector<PicaDrawView> hits;
        for (int variant = 0; variant < kDistinctHits; ++variant) {
            hits.push_back(draws.View(variant));
            if (Lookup(vulkan, hits.back(), program) == nullptr) {
                state.SkipWithError("no pipeline record");
            }
        }
        int nextMiss = kDistinctHits;
        for (auto _ : state) {
            Clock::time_point start = Clock::now();
            for (int draw = 0; draw < kHits; ++draw) {
                benchmark::DoNotOptimize(Lookup(vulkan, hits[draw % kDistinctHits], program));
            }
            const double hit = std::chrono::duration<double>(Clock::now() - start).count();
            const PicaDrawView miss = draws.View(nextMiss++);
            start = Clock::now();
            benchmark::DoNotOptimize(Lookup(vulkan, miss, program));
            missSeconds += std::chrono::duration<double>(Clock::now() - start).count();
            hitSeconds += hit;
            state.SetIterationTime(hit);
        }
        program = Frelk::NativePicaShaderProgram{};
        vulkan.Shutdown();
    }
    window.Destroy();
    if (state.iterations() == 0) {
        return;
    }
    const double iterations = static_cast<double>(state.iterations());
    const double hitsPerFrame = hitSeconds / iterations;
    const double miss = missSeconds / iterations;
    state.counters["hits_us"] = hitsPerFrame * 1e6;
    state.counters["frame_percent"] = 100.0 * hitsPerFrame / kFrameSeconds;
    state.counters["miss_us"] = miss * 1e6;
    state.counters["miss_per_hit"] = miss / (hitsPerFrame / kHits);
}

// 100 misses of distinct state: below the 360 variants the views have.
BENCHMARK(BM_NativePicaPipelineHitsAgainstAMiss)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(100);

}  // namespace
