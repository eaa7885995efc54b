// Native PICA draw submission per draw, on lavapipe in no-present mode: the CPU side of SubmitPicaDraw,
// timed around the calls, for 1,000 warm draws a frame.
// - Classification and textures: one program, per-pixel lighting, reflections on with a material rule, two
//   hashed textures giving reflection keys and a lighting table found in the cache; the draw has no
//   viewport, so it goes through every phase but records no command. Under 10% of a 60 Hz frame.
// - Five programs: five programs in turn, each with its own persistent geometry, and one texture, drawn
//   through every phase into the frame's command buffer (NRI-owned draws, or plain Vulkan with
//   WEXOR_GRAPHICS_NRI_PICA_DRAWS=0). Under 25% of a 60 Hz frame.
// The frame's share is printed as "frame_percent". Needs an X display (Xvfb) and lavapipe (VK_ICD_FILENAMES).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "frelk/backends/gfx_sdl2/GfxWindowBackendSDL2.h"
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureSizes.h"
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

// What every benchmark draw points at: a triangle of one binding, the uniform blocks with a perspective
// projection, the lighting tables.
struct DrawData {
    std::vector<std::uint32_t> tables =
        std::vector<std::uint32_t>(Frelk::RendererDuomar::kPicaLightingLutEntryCount, 0x3F800000u);
    std::vector<std::uint8_t> vertexUniforms =
        std::vector<std::uint8_t>(Frelk::RendererDuomar::kPicaVertexUniformBlockBytes);
    std::vector<std::uint8_t> fragmentUniforms =
        std::vector<std::uint8_t>(Frelk::RendererDuomar::kPicaFragmentUniformBlockBytes);
    std::vector<std::uint8_t> vertexBytes = std::vector<std::uint8_t>(36);
    Frelk::RendererDuomar::PicaVertexBindingView binding{0, 12, false, vertexBytes};
    Frelk::RendererDuomar::PicaVertexAttributeView attribute{0, 0, 3, 3, 0};

    DrawData() {
        const float perspective[4] = {0.0f, 0.0f, -1.0f, 0.0f};
        std::memcpy(vertexUniforms.data() + 80 + 48, perspective, sizeof(perspective));
    }
    DrawData(const DrawData&) = delete;
    DrawData& operator=(const DrawData&) = delete;

    // A lit scene draw of the opaque world layer with the fixture's shaders (the fragment one as given).
    PicaDrawView Draw(std::string_view fragment) const {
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
        draw.fragmentShaderSource = fragment;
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
        draw.lightingLut = {tables.data(), static_cast<std::uint32_t>(tables.size()), 0x1234, true};
        return draw;
    }
};

// Runs one frame per iteration in no-present mode: each of `draws` submitted once untimed (the first frame
// fills the caches, later ones keep the per-frame state warm), then 1,000 submissions cycling through them,
// timed around the calls. Every draw must go through all its phases.
void RunDrawFrames(benchmark::State& state, const Frelk::Wexor::EffectsSettings& effects,
                   std::vector<PicaDrawView>& draws) {
    setenv("KESTROWE_BENCHMARK_NO_PRESENT", "1", 1);
    setenv("KESTROWE_SHADER_PREPARATION", "sync", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    Frelk::GfxWindowBackendSDL2 window;
    window.Init("Velloru", "Vulkan", false, 640, 480, 100, 100);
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
            // With NRI-owned draws off (WEXOR_GRAPHICS_NRI_PICA_DRAWS=0) the frame records plain Vulkan.
            if (Probe::OwnedDrawsEnabled(vulkan)) {
                Probe::WrapFrameCommandBufferForNri(vulkan, 0);
            }
            bool warm = true;
            for (PicaDrawView& draw : draws) {
                draw.drawId = kDraws;
                warm = warm && vulkan.SubmitPicaDraw(draw, &error);
            }
            if (!warm) {
                Probe::EndFrameByHand(vulkan);
                state.SkipWithError(error.c_str());
                break;
            }
            const std::uint64_t before = vulkan.PicaDrawSubmissionCounts().phasedDraws;
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < kDraws; ++i) {
                PicaDrawView& draw = draws[static_cast<std::size_t>(i) % draws.size()];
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

void BM_NativePicaDrawClassificationAndTextures(benchmark::State& state) {
    const DrawData data;
    std::vector<std::uint8_t> first(kSide * kSide * 4, 0x21);
    std::vector<std::uint8_t> second(kSide * kSide * 4, 0x42);
    const std::vector<PicaTextureView> textures = {Texture(first, 0), Texture(second, 1)};
    std::vector<PicaDrawView> draws = {data.Draw(wexor::test::vulkan::kNativePicaFixtureFragment)};
    draws[0].textures = textures;

    Frelk::Wexor::EffectsSettings effects;
    effects.SurfaceLighting = Frelk::Wexor::SurfaceLightingMode::PerPixel;
    effects.Reflections.Mode = Frelk::Wexor::ReflectionMode::HiZ;
    effects.AO.Mode = Frelk::Wexor::AmbientOcclusionMode::GTAO;
    effects.AO.TextureRelief = Frelk::Wexor::AoReliefLevel::Subtle;
    Frelk::Wexor::ReflectionMaterialRule rule;
    rule.Target.ContentHash = textures[1].baseLevelIdentity;
    rule.Target.MapperSlotMask = 0xFF;
    effects.Reflections.Materials = {rule};
    RunDrawFrames(state, effects, draws);
}

// Five programs (the fixture's fragment shader with five different constants), each draw's geometry
// persistent under an identity of its program, one texture.
void BM_NativePicaDrawFivePrograms(benchmark::State& state) {
    const DrawData data;
    std::vector<std::uint8_t> texels(kSide * kSide * 4, 0x37);
    const std::vector<PicaTextureView> texture = {Texture(texels, 0)};
    std::vector<std::string> fragments;
    for (int program = 0; program < 5; ++program) {
        std::string source = wexor::test::vulkan::kNativePicaFixtureFragment;
        source.insert(source.rfind('}'), "pica_color.a *= " + std::to_string(program + 1) + ".0; ");
        fragments.push_back(std::move(source));
    }
    std::vector<PicaDrawView> draws;
    for (std::size_t program = 0; program < fragments.size(); ++program) {
        PicaDrawView draw = data.Draw(fragments[program]);
        draw.textures = texture;
        draw.viewportWidth = 400.0f;
        draw.viewportHeight = 240.0f;
        draw.geometryIdentity = 0x5eed0000 + program;
        draw.geometryContentVersion = 1;
        draw.geometryIdentityAvailable = true;
        draws.push_back(draw);
    }
    RunDrawFrames(state, Frelk::Wexor::EffectsSettings{}, draws);
}

BENCHMARK(BM_NativePicaDrawClassificationAndTextures)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(50);
BENCHMARK(BM_NativePicaDrawFivePrograms)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(50);

}  // namespace
