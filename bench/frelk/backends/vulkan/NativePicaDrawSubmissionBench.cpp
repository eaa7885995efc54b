// Native PICA draw submission per draw, on lavapipe: 1,000 draws a frame through SubmitPicaDraw with the
// entry checks, the effect classification (per-pixel lighting, reflections on with a material rule, two
// hashed textures giving reflection keys) and the texture phase (two cached textures and a lighting table
// found in the cache), the shader phase and the pipeline choice with warm programs and pipelines, while
// the geometry and recording phases record nothing yet. The frame's share is printed against a 60 Hz
// frame; for 1,000 draws it must stay under 10% of it. Needs an X display (Xvfb) and lavapipe (VK_ICD_FILENAMES).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frelk/backends/gfx_sdl2/GfxWindowBackendSDL2.h"
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/NativePicaTextureSizes.h"
#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"
#include "tests/frelk/vulkan/support/NativePicaFixtureShaders.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kDraws = 1000;
constexpr std::uint16_t kSide = 64;

using Clock = std::chrono::steady_clock;
using Frelk::RendererDuomar::PicaDrawView;
using Frelk::RendererDuomar::PicaTextureView;
using Probe = Frelk::VulkanBackendProbe;

PicaTextureView Texture(const std::vector<std::uint8_t>& bytes, std::uint8_t unit) {
    PicaTextureView view;
    view.unit = unit;
    view.width = kSide;
    view.height = kSide;
    view.wrapS = 2;
    view.wrapT = 2;
    view.physicalAddress = 0x18000000 + unit * 0x40000;
    view.bytes = bytes;
    view.contentIdentity = Frelk::NativePicaContentHash(bytes);
    view.contentIdentityValid = true;
    view.baseLevelIdentity = view.contentIdentity;
    view.baseLevelIdentityValid = true;
    return view;
}

void BM_NativePicaDrawClassificationAndTextures(benchmark::State& state) {
    setenv("KESTROWE_BENCHMARK_NO_PRESENT", "1", 1);
    setenv("KESTROWE_SHADER_PREPARATION", "sync", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    Frelk::GfxWindowBackendSDL2 window;
    window.Init("Velloru", "Vulkan", false, 640, 480, 100, 100);
    std::vector<std::uint8_t> first(kSide * kSide * 4, 0x21);
    std::vector<std::uint8_t> second(kSide * kSide * 4, 0x42);
    const std::vector<PicaTextureView> textures = {Texture(first, 0), Texture(second, 1)};
    std::vector<std::uint32_t> tables(Frelk::RendererDuomar::kPicaLightingLutEntryCount, 0x3F800000u);
    std::vector<std::uint8_t> vertexUniforms(Frelk::RendererDuomar::kPicaVertexUniformBlockBytes);
    const float perspective[4] = {0.0f, 0.0f, -1.0f, 0.0f};
    std::memcpy(vertexUniforms.data() + 80 + 48, perspective, sizeof(perspective));
    std::vector<std::uint8_t> fragmentUniforms(Frelk::RendererDuomar::kPicaFragmentUniformBlockBytes);
    std::vector<std::uint8_t> vertexBytes(36);
    const Frelk::RendererDuomar::PicaVertexBindingView binding{0, 12, false, vertexBytes};
    const Frelk::RendererDuomar::PicaVertexAttributeView attribute{0, 0, 3, 3, 0};

    PicaDrawView draw;
    draw.namespaceId = 2;
    draw.domain = 1;
    draw.layer = 1;
    draw.framebufferWidth = 400;
    draw.framebufferHeight = 240;
    draw.colorPhysicalAddress = 0x18300000;
    draw.depthPhysicalAddress = 0x18400000;
    draw.depthFormat = 3;
    draw.vertexShaderSource = wexor::test::vulkan::kNativePicaFixtureVertex;
    draw.fragmentShaderSource = wexor::test::vulkan::kNativePicaFixtureFragment;
    draw.vertexSourceIdentity = Frelk::RendererDuomar::ComputePicaShaderSourceIdentity(draw.vertexShaderSource);
    draw.fragmentSourceIdentity = Frelk::RendererDuomar::ComputePicaShaderSourceIdentity(draw.fragmentShaderSource);
    draw.vertexShaderKey = draw.vertexSourceIdentity.source_id;
    draw.fragmentShaderKey = draw.fragmentSourceIdentity.source_id;
    draw.colorWriteMask = 0xf;
    draw.vertexCount = 3;
    draw.vertexBindings = {&binding, 1};
    draw.vertexAttributes = {&attribute, 1};
    draw.vertexUniformBytes = vertexUniforms;
    draw.fragmentUniformBytes = fragmentUniforms;
    draw.fragmentFeatures.lightingEnabled = true;
    draw.depthWriteEnabled = true;
    draw.textures = textures;
    draw.lightingLut = {tables.data(), static_cast<std::uint32_t>(tables.size()), 0x1234, true};

    Frelk::Wexor::EffectsSettings effects;
    effects.SurfaceLighting = Frelk::Wexor::SurfaceLightingMode::PerPixel;
    effects.Reflections.Mode = Frelk::Wexor::ReflectionMode::HiZ;
    effects.AO.Mode = Frelk::Wexor::AmbientOcclusionMode::GTAO;
    effects.AO.TextureRelief = Frelk::Wexor::AoReliefLevel::Subtle;
    Frelk::Wexor::ReflectionMaterialRule rule;
    rule.Target.ContentHash = textures[1].baseLevelIdentity;
    rule.Target.MapperSlotMask = 0xFF;
    effects.Reflections.Materials = {rule};

    double seconds = 0.0;
    std::uint64_t phased = 0;
    {
        Frelk::GfxRenderingAPIVulkan vulkan(&window);
        vulkan.Init();
        Probe::SetEffectsSettings(vulkan, effects);
        std::uint32_t frame = 1;
        std::string error;
        for (auto _ : state) {
            Probe::SetFrameNumber(vulkan, frame++);
            Probe::RecycleFrameResources(vulkan, 0);
            Probe::BeginFrameByHand(vulkan, 0);
            Probe::WrapFrameCommandBufferForNri(vulkan, 0);
            if (!vulkan.SubmitPicaDraw(draw, &error)) {  // the first frame fills the caches
                state.SkipWithError(error.c_str());
                break;
            }
            const std::uint64_t before = vulkan.PicaDrawSubmissionCounts().phasedDraws;
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < kDraws; ++i) {
                draw.drawId = static_cast<std::uint64_t>(i);
                benchmark::DoNotOptimize(vulkan.SubmitPicaDraw(draw, &error));
            }
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            phased += vulkan.PicaDrawSubmissionCounts().phasedDraws - before;
            Probe::EndFrameByHand(vulkan);
            seconds += elapsed;
            state.SetIterationTime(elapsed);
        }
        if (phased != static_cast<std::uint64_t>(kDraws) * state.iterations()) {
            state.SkipWithError("a draw did not go through its phases");
        }
        vulkan.Shutdown();
    }
    window.Destroy();
    if (state.iterations() == 0) {
        return;
    }
    const double perFrame = seconds / static_cast<double>(state.iterations());
    state.counters["draws_us"] = perFrame * 1e6;
    state.counters["draw_ns"] = perFrame / kDraws * 1e9;
    state.counters["frame_percent"] = 100.0 * perFrame / kFrameSeconds;
}

BENCHMARK(BM_NativePicaDrawClassificationAndTextures)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(50);

}  // namespace
