// The CPU cost of the grass pass's whole frame preparation, in the steady state: 16
// matched grid surfaces whose placements are ready and whose static anchor tables do not change, with
// motion vectors on, recording the surface lighting into a command buffer that is never submitted, on the
// first Vulkan device (lavapipe here; set VK_ICD_FILENAMES when the machine has another driver). The
// meshes are published again before each frame, outside the measured time, as the renderer does while it
// submits the frame's draws. It prints its share of a 60 Hz frame, which should stay under 3%.
#include <vulkan/vulkan.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "frelk/backends/vulkan/NativePicaDrawUniformLayout.h"
#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/wexor/effects/EffectGeometryProviderPlan.h"
#include "frelk/wexor/grass/pass/InteractiveGrassPass.h"
#include "frelk/wexor/grass/pass/InteractiveGrassPassImpl.h"
#include "frelk/wexor/grass/scene/GrassSceneBridge.h"
#include "frelk/wexor/grass/telemetry/GrassRenderTelemetry.h"
#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowHistorySnapshot.h"
#include "frelk/wexor/scene/PicaSceneRecords.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"
#include "platform/nri/NriBenchSupport.h"

namespace {

using namespace Frelk::Wexor;
using nri_bench::Fail;

constexpr std::uint32_t kSurfaces = 16;
constexpr std::uint64_t kTexture = 0xB3C4000001ull;
constexpr std::uint64_t kRoom = 3;
constexpr std::uint32_t kTarget = 0x1800;
constexpr double kFrameNanoseconds = 1e9 / 60.0;

// A 200 x 200 grid of 4 x 4 cells at x = offset.
GrassSceneMesh GridMesh(std::uint64_t surfaceKey, float offset) {
    auto vertices = std::make_shared<std::vector<GrassSourceVertex>>();
    auto indices = std::make_shared<std::vector<std::uint32_t>>();
    constexpr int kCells = 4;
    for (int z = 0; z <= kCells; ++z) {
        for (int x = 0; x <= kCells; ++x) {
            GrassSourceVertex vertex{};
            vertex.position = {offset + 50.0f * x, 0.0f, 50.0f * z};
            vertex.extra = {0.0f, 1.0f, 0.0f};
            vertex.uv = {static_cast<float>(x) / kCells, static_cast<float>(z) / kCells};
            vertices->push_back(vertex);
        }
    }
    const auto at = [](int x, int z) { return static_cast<std::uint32_t>(z * (kCells + 1) + x); };
    for (int z = 0; z < kCells; ++z) {
        for (int x = 0; x < kCells; ++x) {
            indices->insert(indices->end(), {at(x, z), at(x, z + 1), at(x + 1, z)});
            indices->insert(indices->end(), {at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)});
        }
    }
    GrassSceneMesh mesh;
    mesh.submission = surfaceKey;
    mesh.geometry = 0x900 + surfaceKey;
    mesh.content_hash = 0x700 + surfaceKey;
    mesh.source_version = 0x300 + surfaceKey;
    mesh.surface_key = surfaceKey;
    mesh.room = kRoom;
    mesh.color_target = kTarget;
    mesh.texture = kTexture;
    mesh.observed_texture = kTexture;
    mesh.observed_texture_final = true;
    mesh.width = 4;
    mesh.height = 4;
    mesh.model_matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    mesh.vertices = vertices;
    mesh.indices = indices;
    mesh.shading.depth = {1.0f, 0.0f, false, true};
    mesh.shading.lightCount = 1;
    mesh.shading.lights[0] = {{0.0f, 1.0f, 0.0f}, {0.8f, 0.8f, 0.8f}, {0.2f, 0.2f, 0.2f}, true};
    return mesh;
}

void PrepareSteadyFrames(benchmark::State& state) {
    nri_bench::RecordingDevice vulkan("interactive grass prepare bench");
    Frelk::Renderer::CachedPassShaderCompiler compiler;
    InteractiveGrassPass pass;
    if (!pass.Initialize(vulkan.physicalDevice, vulkan.device, compiler, VK_NULL_HANDLE, VK_NULL_HANDLE,
                         VK_SAMPLE_COUNT_1_BIT, true, VK_FORMAT_D32_SFLOAT, VK_NULL_HANDLE)) {
        Fail("Initialize: " + pass.UnavailableReason());
    }
    const std::vector<std::uint8_t> white(4 * 4 * 4, 255);
    GrassTextureSourceCache::Instance().ObserveDecoded(kTexture, 4, 4, white);
    std::vector<GrassSceneMesh> meshes;
    for (std::uint32_t i = 0; i < kSurfaces; ++i) {
        meshes.push_back(GridMesh(i + 1, 250.0f * static_cast<float>(i)));
    }

    InteractiveGrassSettings settings;
    settings.Quality = GrassQuality::High;
    settings.Budget.MaxInstancesPerRoom = 65536;
    settings.Budget.DrawDistance = 4000.0f;
    settings.Generation.MinimumSpacing = 0.0f;
    GrassPlacementRule rule;
    rule.RuleId = 1;
    rule.InputBlack = 0.0f;
    rule.Target.Rgba8Hash = kTexture;
    settings.Sources = {rule};

    PicaPerspectiveCameraState camera;
    camera.cameraValid = true;
    camera.eye = {2000.0f, 400.0f, -600.0f};
    camera.target = {2000.0f, 0.0f, 100.0f};
    camera.worldToClip = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 1, 0, 0, 0.5f, 1};
    EffectGeometryProviderPlan plan;
    plan.valid = true;
    plan.producesGeometry = true;
    plan.exportsGeometry = true;
    const NriDirectionalShadowHistorySnapshot shadows;
    const ToonSurfaceParameters toon{};
    const std::array<float, 2> jitter{0.25f, -0.25f};

    std::uint64_t frame = 0;
    const auto prepare = [&] {
        ++frame;
        for (GrassSceneMesh& mesh : meshes) {
            mesh.frame = frame;
            GrassSceneBridge::Instance().Publish(mesh);
        }
        vulkan.Restart();
        Frelk::RendererDuomar::PicaResolvedDrawStreamView stream;
        stream.frameId = frame;
        const auto start = std::chrono::steady_clock::now();
        pass.Prepare(vulkan.commandBuffer, 1280, 720, camera, settings, toon, stream, frame, kRoom, kTarget,
                     static_cast<std::uint32_t>(frame & 1), plan, shadows, jitter, true, true, nullptr);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // The first frames build the placements and the static tables.
    prepare();
    prepare();
    const GrassRenderTelemetrySnapshot warm = GrassRenderTelemetry::Instance().Snapshot();
    if (warm.placements != kSurfaces ||
        (warm.status != GrassRenderStatus::Drawing && warm.status != GrassRenderStatus::AnchorsOutsideVisibility)) {
        Fail("the surfaces did not become ready");
    }
    const std::uint64_t generation = pass.ImplForTesting().staticGeneration;

    double total = 0.0;
    for (auto _ : state) {
        const double seconds = prepare();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    if (pass.ImplForTesting().staticGeneration != generation) Fail("the static tables were rebuilt");
    state.counters["anchors"] = static_cast<double>(warm.anchors);
    state.counters["frame_share_percent"] = 100.0 * total * 1e9 / kFrameNanoseconds / state.iterations();
    pass.Shutdown();
    GrassSceneBridge::Instance().Clear();
}

BENCHMARK(PrepareSteadyFrames)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
