// The display effect graph's orchestration of one presenting display transfer with every scripted effect
// pass planned and succeeding at once (motion vectors, working colour, the composite, TAA, DLSS with its
// guides, SMAA, the UI overlay): the plan and its barrier plans, the transient images, the resource table
// and its bindings, the per-frame effect cache, the ledger and the scanout recording, without any pass's
// own work (the scripted passes record nothing). Against 1% of a 60 Hz frame (167 us). Each frame copies a
// 240x400 target into its display image first, untimed, then presents it; the queue is drained before each
// frame. Needs an X display (Xvfb) and lavapipe (VK_ICD_FILENAMES).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "frelk/backends/gfx_sdl2/GfxWindowBackendSDL2.h"
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/wexor/effects/DisplayEffectPlan.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kWarmUpFrames = 8;
constexpr std::uint64_t kNamespace = 2;
constexpr std::uint32_t kColor = 0x18300000;
constexpr std::uint32_t kOutput = 0x18000000;

using Clock = std::chrono::steady_clock;
using Frelk::VulkanBackendProbe;
using Frelk::RendererDuomar::PicaDisplayTransferView;
using Frelk::Wexor::DisplayEffectPass;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::EffectResourceAccess;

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

// Every scripted pass of a presenting transfer, in the order the graph runs them.
void PlanEveryPass(Frelk::Wexor::DisplayEffectPlan& plan, const Frelk::Wexor::DisplayEffectPlanInput& input) {
    if (input.sceneComposition) {
        return;
    }
    constexpr EffectResourceAccess kRead = EffectResourceAccess::Read;
    constexpr EffectResourceAccess kWrite = EffectResourceAccess::Write;
    plan.upscalerProvider = static_cast<std::uint32_t>(Frelk::Wexor::UpscalerProvider::DLSS);
    const auto add = [&](DisplayEffectPass pass, std::vector<Frelk::Wexor::EffectResourceUse> uses) {
        Frelk::Wexor::PlanDisplayEffectPass(plan, pass, std::move(uses));
    };
    add(DisplayEffectPass::Motion, {{EffectResource::SceneDepth, kRead},
                                    {EffectResource::MaterialGuide, kRead},
                                    {EffectResource::RigidMotionGuide, kRead},
                                    {EffectResource::MotionVectors, kWrite},
                                    {EffectResource::ReactiveMask, kWrite}});
    add(DisplayEffectPass::WorkingColor,
        {{EffectResource::DisplaySource, kRead}, {EffectResource::LinearSceneColor, kWrite}});
    add(DisplayEffectPass::Outline, {{EffectResource::SceneDepth, kRead}, {EffectResource::NormalGuide, kRead}});
    add(DisplayEffectPass::Composite,
        {{EffectResource::LinearSceneColor, kRead}, {EffectResource::CompositeColor, kWrite}});
    add(DisplayEffectPass::TAA, {{EffectResource::CompositeColor, kRead},
                                 {EffectResource::MotionVectors, kRead},
                                 {EffectResource::TaaColor, kWrite}});
    add(DisplayEffectPass::TemporalUpscaler, {{EffectResource::TaaColor, kRead},
                                              {EffectResource::SceneDepth, kRead},
                                              {EffectResource::MotionVectors, kRead},
                                              {EffectResource::ReactiveMask, kRead},
                                              {EffectResource::DisplaySource, kRead},
                                              {EffectResource::UpscalerSource, kRead},
                                              {EffectResource::UpscaledColor, kWrite}});
    add(DisplayEffectPass::SMAA, {{EffectResource::CompositeColor, kRead}, {EffectResource::SmaaColor, kWrite}});
    add(DisplayEffectPass::Scanout,
        {{EffectResource::UpscaledColor, kRead}, {EffectResource::PresentationTarget, kWrite}});
}

// Scripts every pass to succeed; the colour passes leave the display image (shader-readable) as their
// output, so the scanout samples a valid image.
void ScriptEveryPass(Frelk::GfxRenderingAPIVulkan& vulkan) {
    const auto& display = VulkanBackendProbe::DisplayImages(vulkan).at({kNamespace, kOutput});
    Frelk::Wexor::EffectPassScript shows;
    shows.output = Frelk::Wexor::EffectPassOutput{display.image.image,      display.image.view,
                                                  VK_FORMAT_R8G8B8A8_UNORM, display.extent.width,
                                                  display.extent.height,    Frelk::Wexor::SceneColorEncoding::Srgb};
    shows.encoding = Frelk::Wexor::SceneColorEncoding::Srgb;
    const Frelk::Wexor::EffectPassScript intoTransient;
    VulkanBackendProbe::SceneComposite(vulkan).SetScriptForTesting(intoTransient);
    VulkanBackendProbe::Taa(vulkan).SetScriptForTesting(shows);
    VulkanBackendProbe::ScriptedUpscaler(vulkan).ScriptForTesting(shows);
    VulkanBackendProbe::ScriptedUpscalerGuide(vulkan).SetScriptForTesting(shows);
    VulkanBackendProbe::Smaa(vulkan).SetScriptForTesting(intoTransient);
    VulkanBackendProbe::NativeUiOverlay(vulkan).SetScriptForTesting(shows);
}

// One frame: the copy untimed (the display keeps a scene-before-UI image for the overlay), the
// presentation timed; the presentation's seconds. The backend holds the one target.
double RunFrame(Frelk::GfxRenderingAPIVulkan& vulkan, std::uint64_t& completion, std::string& error) {
    vulkan.StartFrame();
    if (!vulkan.SubmitPicaDisplayTransfer(Transfer(++completion, false), &error)) {
        return -1.0;
    }
    // The frames publish no composition sequence: the display is named as showing the target's scene.
    VulkanBackendProbe::DisplayImageSources(vulkan)[{kNamespace, kOutput}] =
        VulkanBackendProbe::NativePicaTargets(vulkan).begin()->first;
    auto& display = VulkanBackendProbe::DisplayImages(vulkan).at({kNamespace, kOutput});
    display.sceneBeforeUiCopied = true;
    VulkanBackendProbe::GetOrCreateDisplayImage(vulkan, VulkanBackendProbe::SceneBeforeUiDisplayImages(vulkan),
                                                kNamespace, kOutput, display.extent.width, display.extent.height)
        .hasContent = true;
    const Clock::time_point start = Clock::now();
    const bool shown = vulkan.SubmitPicaDisplayTransfer(Transfer(++completion, true), &error);
    const Clock::time_point end = Clock::now();
    vulkan.EndFrame();
    vulkan.FinishRender();
    return shown ? std::chrono::duration<double>(end - start).count() : -1.0;
}

void BM_DisplayGraphWithEveryScriptedPass(benchmark::State& state) {
    setenv("KESTROWE_BENCHMARK_NO_PRESENT", "1", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    Frelk::GfxWindowBackendSDL2 window;
    window.Init("Velloru", "Vulkan", false, 400, 240, 100, 100);
    double graphSeconds = 0.0;
    {
        Frelk::GfxRenderingAPIVulkan vulkan(&window);
        vulkan.Init();
        VulkanBackendProbe::OpenDiagnosticsFrame(vulkan, 0);  // the check below reads the passes' runs
        VulkanBackendProbe::SetAttachmentRequirements(vulkan, 0x7f);
        Frelk::RendererDuomar::PicaDrawView target;
        target.namespaceId = kNamespace;
        target.colorPhysicalAddress = kColor;
        target.depthPhysicalAddress = kColor + 0x100000;
        target.framebufferWidth = 240;
        target.framebufferHeight = 400;
        target.depthFormat = 3;
        VulkanBackendProbe::GetOrCreateNativePicaTarget(vulkan, target, 240, 400);
        Frelk::Wexor::SetDisplayEffectPlanTestHook(&PlanEveryPass);
        std::uint64_t completion = 0;
        std::string error;
        // A first frame only copies, so the display image the scripts name exists.
        vulkan.StartFrame();
        const bool copied = vulkan.SubmitPicaDisplayTransfer(Transfer(++completion, false), &error);
        vulkan.EndFrame();
        vulkan.FinishRender();
        if (!copied) {
            state.SkipWithError(("the display transfer was refused: " + error).c_str());
        }
        ScriptEveryPass(vulkan);
        for (int frame = 0; copied && frame < kWarmUpFrames; ++frame) {
            if (RunFrame(vulkan, completion, error) < 0.0) {
                state.SkipWithError(("the display graph refused the presentation: " + error).c_str());
                break;
            }
        }
        const auto total = [&](auto field) { return VulkanBackendProbe::DiagnosticsTotal(vulkan, field); };
        using Diagnostics = Frelk::WexorVulkanFrameDiagnostics;
        const std::uint64_t dlssBefore = total(&Diagnostics::dlss_upscale_pass_count);
        const VkQueue queue = VulkanBackendProbe::GraphicsQueue(vulkan);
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
        // Every timed presentation ran TAA, DLSS, SMAA and the overlay.
        const std::uint64_t runs = total(&Diagnostics::dlss_upscale_pass_count) - dlssBefore;
        if (runs < static_cast<std::uint64_t>(state.iterations()) || total(&Diagnostics::smaa_1x_pass_count) < runs ||
            total(&Diagnostics::temporal_aa_pass_count) < runs || total(&Diagnostics::native_ui_overlay_count) < runs) {
            state.SkipWithError("a presentation did not run every scripted pass");
        }
        Frelk::Wexor::SetDisplayEffectPlanTestHook(nullptr);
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

BENCHMARK(BM_DisplayGraphWithEveryScriptedPass)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(2000);

}  // namespace
