// The display effect graph's CPU work per presenting display transfer (setup, plan, barrier plans, ledger,
// resource table, descriptor writes, scanout recording through the backend's own pipelines and the ledger's
// end) on lavapipe in no-present mode, against 2% of a 60 Hz frame (333 us). Each frame copies a 400x240
// target into its display image first, untimed, then presents it; only the presentation is timed. The
// queue is drained before each frame so no wait inside the cycle is measured. Needs an X display (Xvfb)
// and lavapipe (VK_ICD_FILENAMES).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "frelk/backends/gfx_sdl2/GfxWindowBackendSDL2.h"
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kWarmUpFrames = 8;
constexpr std::uint64_t kNamespace = 2;
constexpr std::uint32_t kColor = 0x18300000;
constexpr std::uint32_t kOutput = 0x18000000;

using Clock = std::chrono::steady_clock;
using Frelk::RendererDuomar::PicaDisplayTransferView;

PicaDisplayTransferView Transfer(std::uint64_t completion, bool present) {
    PicaDisplayTransferView view;
    view.completionId = completion;
    view.namespaceId = kNamespace;
    view.inputAddress = kColor;
    view.outputAddress = kOutput;
    view.inputWidth = view.outputWidth = 240;
    view.inputHeight = view.outputHeight = 400;
    view.present = present;
    return view;
}

// One frame: the copy untimed, the presentation timed; the presentation's seconds.
double RunFrame(Frelk::GfxRenderingAPIVulkan& vulkan, std::uint64_t& completion, std::string& error) {
    vulkan.StartFrame();
    if (!vulkan.SubmitPicaDisplayTransfer(Transfer(++completion, false), &error)) {
        return -1.0;
    }
    const Clock::time_point start = Clock::now();
    const bool shown = vulkan.SubmitPicaDisplayTransfer(Transfer(++completion, true), &error);
    const Clock::time_point end = Clock::now();
    vulkan.EndFrame();
    vulkan.FinishRender();
    return shown ? std::chrono::duration<double>(end - start).count() : -1.0;
}

void BM_DisplayGraphPerPresentingTransfer(benchmark::State& state) {
    setenv("KESTROWE_BENCHMARK_NO_PRESENT", "1", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    Frelk::GfxWindowBackendSDL2 window;
    window.Init("Velloru", "Vulkan", false, 400, 240, 100, 100);
    double graphSeconds = 0.0;
    {
        Frelk::GfxRenderingAPIVulkan vulkan(&window);
        vulkan.Init();
        Frelk::VulkanBackendProbe::OpenDiagnosticsFrame(vulkan, 0);  // the check below reads the graph's runs
        Frelk::RendererDuomar::PicaDrawView target;
        target.namespaceId = kNamespace;
        target.colorPhysicalAddress = kColor;
        target.depthPhysicalAddress = kColor + 0x100000;
        target.framebufferWidth = 240;
        target.framebufferHeight = 400;
        target.depthFormat = 3;
        Frelk::VulkanBackendProbe::GetOrCreateNativePicaTarget(vulkan, target, 240, 400);
        std::uint64_t completion = 0;
        std::string error;
        for (int frame = 0; frame < kWarmUpFrames; ++frame) {
            if (RunFrame(vulkan, completion, error) < 0.0) {
                state.SkipWithError(("the display graph refused the presentation: " + error).c_str());
                break;
            }
        }
        const VkQueue queue = Frelk::VulkanBackendProbe::GraphicsQueue(vulkan);
        for (auto _ : state) {
            vkQueueWaitIdle(queue);
            const double seconds = RunFrame(vulkan, completion, error);
            if (seconds < 0.0) {
                state.SkipWithError(("the display graph refused the presentation: " + error).c_str());
                break;
            }
            graphSeconds += seconds;
            state.SetIterationTime(seconds);
        }
        // Every presentation ran the graph: warm-up frames and timed ones.
        const std::uint64_t executions = Frelk::VulkanBackendProbe::DiagnosticsTotal(
            vulkan, &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_invocation_count);
        if (executions < static_cast<std::uint64_t>(kWarmUpFrames) + state.iterations()) {
            state.SkipWithError("a presentation did not run the display graph");
        }
        vulkan.Shutdown();
    }
    window.Destroy();
    if (state.iterations() == 0) {
        return;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["graph_us"] = graphSeconds / iterations * 1e6;
    state.counters["graph_frame_percent"] = 100.0 * graphSeconds / iterations / kFrameSeconds;
}

BENCHMARK(BM_DisplayGraphPerPresentingTransfer)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(2000);

}  // namespace
