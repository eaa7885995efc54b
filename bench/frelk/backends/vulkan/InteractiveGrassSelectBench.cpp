// The CPU cost of the grass frame preparation's selection step (selection, batches, instances, uploads and
// descriptors) on 16 dense grid surfaces, measured around that step alone after a full Prepare has readied
// the frame: with a selection-cache hit, with a miss that selects every visible blade again, and the CPU
// instance fill that replaces the GPU compactor when it is not available. The GPU selection is kept off so
// the CPU selects. Commands go into a buffer that is never submitted, on the first Vulkan device (lavapipe
// here). Targets: a hit at least 20 times cheaper than a miss of about 150,000 blades; the CPU instance fill
// of those blades under 10% of a 60 Hz frame. The whole Prepare's cpu_ms from the telemetry is printed
// beside them.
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

constexpr std::uint32_t kSelectSurfaces = 16;
constexpr std::uint64_t kSelectTexture = 0xB3C4000002ull;
constexpr std::uint64_t kSelectRoom = 5;
constexpr std::uint32_t kSelectTarget = 0x1800;
constexpr double kSelectFrameMilliseconds = 1000.0 / 60.0;

// A 200 x 200 grid of 4 x 4 cells at x = offset.
GrassSceneMesh SelectGridMesh(std::uint64_t surfaceKey, float offset) {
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
    mesh.geometry = 0xA00 + surfaceKey;
    mesh.content_hash = 0x800 + surfaceKey;
    mesh.source_version = 0x400 + surfaceKey;
    mesh.surface_key = surfaceKey;
    mesh.room = kSelectRoom;
    mesh.color_target = kSelectTarget;
    mesh.texture = kSelectTexture;
    mesh.observed_texture = kSelectTexture;
    mesh.observed_texture_final = true;
    mesh.width = 4;
    mesh.height = 4;
    mesh.model_matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    mesh.world_space = true;
    mesh.vertices = vertices;
    mesh.indices = indices;
    mesh.shading.depth = {1.0f, 0.0f, false, true};
    return mesh;
}

enum class SelectCase { Hit, Miss, CpuInstances };

struct SelectRig {
    nri_bench::RecordingDevice vulkan{"interactive grass select bench"};
    Frelk::Renderer::CachedPassShaderCompiler compiler;
    InteractiveGrassPass pass;
    std::vector<GrassSceneMesh> meshes;
    InteractiveGrassSettings settings;
    PicaPerspectiveCameraState camera;
    EffectGeometryProviderPlan plan;
    NriDirectionalShadowHistorySnapshot shadows;
    ToonSurfaceParameters toon{};
    std::array<float, 2> jitter{0.25f, -0.25f};
    Frelk::RendererDuomar::PicaResolvedDrawStreamView stream;
    std::uint64_t frame = 0;

    SelectRig() {
        if (!pass.Initialize(vulkan.physicalDevice, vulkan.device, compiler, VK_NULL_HANDLE, VK_NULL_HANDLE,
                             VK_SAMPLE_COUNT_1_BIT, true, VK_FORMAT_D32_SFLOAT, VK_NULL_HANDLE)) {
            Fail("Initialize: " + pass.UnavailableReason());
        }
        pass.ImplForTesting().selectorReady = false;  // the CPU selects
        const std::vector<std::uint8_t> white(4 * 4 * 4, 255);
        GrassTextureSourceCache::Instance().ObserveDecoded(kSelectTexture, 4, 4, white);
        for (std::uint32_t i = 0; i < kSelectSurfaces; ++i) {
            meshes.push_back(SelectGridMesh(i + 1, 250.0f * static_cast<float>(i)));
        }
        settings.Quality = GrassQuality::High;
        settings.Budget.MaxInstancesPerRoom = 1u << 20;
        settings.Budget.DrawDistance = 1.0e5f;
        settings.Generation.MinimumSpacing = 0.0f;
        settings.Generation.InstancesPerSquareMeter = 2400.0f;  // 9,600 blades on each 2 m x 2 m grid
        settings.Performance.FrustumCulling = false;
        settings.Performance.LodStartFraction = 1.0f;
        settings.Performance.LodEndFraction = 1.0f;
        GrassPlacementRule rule;
        rule.RuleId = 1;
        rule.InputBlack = 0.0f;
        rule.Target.Rgba8Hash = kSelectTexture;
        settings.Sources = {rule};
        camera.cameraValid = true;
        camera.eye = {2000.0f, 400.0f, -600.0f};
        camera.target = {2000.0f, 0.0f, 100.0f};
        camera.worldToClip = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 1, 0, 0, 0.5f, 1};
        plan.valid = true;
        plan.producesGeometry = true;
        plan.exportsGeometry = true;
    }
    ~SelectRig() {
        pass.Shutdown();
        GrassSceneBridge::Instance().Clear();
    }

    // A whole Prepare of the next frame; true when it ends drawing.
    bool Prepare() {
        ++frame;
        for (GrassSceneMesh& mesh : meshes) {
            mesh.frame = frame;
            GrassSceneBridge::Instance().Publish(mesh);
        }
        vulkan.Restart();
        stream.frameId = frame;
        return pass.Prepare(vulkan.commandBuffer, 1280, 720, camera, settings, toon, stream, frame, kSelectRoom,
                            kSelectTarget, static_cast<std::uint32_t>(frame & 1), plan, shadows, jitter, false, false,
                            nullptr);
    }

    // The selection step alone, again on the frame the last Prepare readied.
    double SelectOnce(bool miss) {
        InteractiveGrassPass::Impl& impl = pass.ImplForTesting();
        if (miss) {
            impl.selectionCache.Clear();
        }
        vulkan.Restart();
        GrassRenderTelemetrySnapshot telemetry;
        const auto start = std::chrono::steady_clock::now();
        const InteractiveGrassPass::Impl::SelectionOutcome outcome =
            impl.SelectAndUpload({vulkan.commandBuffer,
                                  settings,
                                  {},
                                  stream,
                                  kSelectRoom,
                                  kSelectTarget,
                                  static_cast<std::uint32_t>(frame & 1),
                                  frame,
                                  plan,
                                  shadows,
                                  false,
                                  nullptr},
                                 telemetry);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (outcome.status != GrassRenderStatus::Drawing) Fail("the selection step did not end drawing");
        return ms;
    }
};

void SelectionStep(benchmark::State& state, SelectCase which) {
    SelectRig rig;
    if (which == SelectCase::CpuInstances) {
        rig.pass.ImplForTesting().compactorReady = false;
    }
    // The first frames build the placements and the static tables.
    rig.Prepare();
    if (!rig.Prepare()) {
        Fail("the surfaces are not drawn");
    }
    const GrassRenderTelemetrySnapshot whole = GrassRenderTelemetry::Instance().Snapshot();
    if (whole.placements != kSelectSurfaces) Fail("the surfaces did not become ready");
    double total = 0.0;
    for (auto _ : state) {
        const double ms = rig.SelectOnce(which == SelectCase::Miss);
        state.SetIterationTime(ms / 1000.0);
        total += ms;
    }
    const double perFrame = total / static_cast<double>(state.iterations());
    state.counters["blades"] = static_cast<double>(rig.pass.ImplForTesting().visibleRoots.size());
    state.counters["anchors"] = static_cast<double>(whole.anchors);
    state.counters["step_ms"] = perFrame;
    state.counters["frame_share_percent"] = 100.0 * perFrame / kSelectFrameMilliseconds;
    state.counters["prepare_cpu_ms"] = whole.cpu_ms;
    state.counters["gpu_compaction"] = rig.pass.ImplForTesting().compactorReady ? 1.0 : 0.0;
}

BENCHMARK_CAPTURE(SelectionStep, CacheHit, SelectCase::Hit)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SelectionStep, CacheMiss, SelectCase::Miss)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SelectionStep, CpuInstanceFill, SelectCase::CpuInstances)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
