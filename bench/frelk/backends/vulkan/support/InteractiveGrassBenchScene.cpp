/*
 * Sets up a fixed grass scene and drives the grass pass over it one frame at a time. The
 * constructor initializes the pass, gives the shared texture cache a white 4 x 4 image and builds
 * one mesh per surface. BeginFrame raises the frame number, stamps it on the meshes and publishes
 * them to the shared scene bridge; Prepare then runs the pass with that same number. So BeginFrame
 * has to come before each Prepare, or the pass would be asked again for a frame it has already
 * had.
 */
#include "bench/frelk/backends/vulkan/support/InteractiveGrassBenchScene.h"

#include <chrono>
#include <memory>

#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"

namespace wexor::bench {

using namespace Frelk::Wexor;

GrassSceneMesh GrassBenchGridMesh(const GrassBenchSurfaces& surfaces, std::uint64_t surfaceKey, float offset) {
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
    // Vertices lie row by row, five to a row because four cells need five edges: at(1, 2) is 2 * 5
    // + 1 = 11.
    const auto at = [](int x, int z) { return static_cast<std::uint32_t>(z * (kCells + 1) + x); };
    for (int z = 0; z < kCells; ++z) {
        for (int x = 0; x < kCells; ++x) {
            // Two triangles per cell share the diagonal. The first cell gives 0, 5, 1 and 1, 5, 6,
            // both wound so that their right-hand normal points to +Y.
            indices->insert(indices->end(), {at(x, z), at(x, z + 1), at(x + 1, z)});
            indices->insert(indices->end(), {at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)});
        }
    }
    GrassSceneMesh mesh;
    mesh.submission = surfaceKey;
    mesh.geometry = surfaces.keyBase + 0x600 + surfaceKey;
    mesh.content_hash = surfaces.keyBase + 0x400 + surfaceKey;
    mesh.source_version = surfaces.keyBase + surfaceKey;
    mesh.surface_key = surfaceKey;
    mesh.room = surfaces.room;
    mesh.color_target = kGrassBenchTarget;
    mesh.texture = surfaces.texture;
    mesh.observed_texture = surfaces.texture;
    mesh.observed_texture_final = true;
    mesh.width = 4;
    mesh.height = 4;
    mesh.model_matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    mesh.vertices = vertices;
    mesh.indices = indices;
    mesh.shading.depth = {1.0f, 0.0f, false, true};
    if (surfaces.lit) {
        mesh.shading.lightCount = 1;
        mesh.shading.lights[0] = {{0.0f, 1.0f, 0.0f}, {0.8f, 0.8f, 0.8f}, {0.2f, 0.2f, 0.2f}, true};
    }
    return mesh;
}

InteractiveGrassBenchScene::InteractiveGrassBenchScene(const char* name, const GrassBenchSurfaces& surfaces)
    : vulkan(name), surfaces(surfaces) {
    if (!pass.Initialize(vulkan.physicalDevice, vulkan.device, compiler, VK_NULL_HANDLE, VK_NULL_HANDLE,
                         VK_SAMPLE_COUNT_1_BIT, true, VK_FORMAT_D32_SFLOAT, VK_NULL_HANDLE)) {
        nri_bench::Fail("Initialize: " + pass.UnavailableReason());
    }
    const std::vector<std::uint8_t> white(4 * 4 * 4, 255);
    GrassTextureSourceCache::Instance().ObserveDecoded(surfaces.texture, 4, 4, white);
    for (std::uint32_t i = 0; i < kGrassBenchSurfaces; ++i) {
        // Keys run from 1 to 16, so no surface has key 0. A step of 250 leaves a gap of 50 between
        // grids 200 wide; the last spans x = 3750 to 3950.
        meshes.push_back(GrassBenchGridMesh(surfaces, i + 1, 250.0f * static_cast<float>(i)));
    }
    settings.Quality = GrassQuality::High;
    settings.Generation.MinimumSpacing = 0.0f;
    GrassPlacementRule rule;
    rule.RuleId = 1;
    rule.InputBlack = 0.0f;
    // The rule names the key that the meshes carry as their texture, so it applies to all the
    // surfaces.
    rule.Target.Rgba8Hash = surfaces.texture;
    settings.Sources = {rule};
    camera.cameraValid = true;
    camera.eye = {2000.0f, 400.0f, -600.0f};
    camera.target = {2000.0f, 0.0f, 100.0f};
    camera.worldToClip = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 1, 0, 0, 0.5f, 1};
    plan.valid = true;
    plan.producesGeometry = true;
    plan.exportsGeometry = true;
}

InteractiveGrassBenchScene::~InteractiveGrassBenchScene() {
    // Runs while the Vulkan device, a member, still exists. The bridge outlives the scene and
    // would otherwise keep its meshes for the next one.
    pass.Shutdown();
    GrassSceneBridge::Instance().Clear();
}

void InteractiveGrassBenchScene::BeginFrame() {
    ++frame;
    for (GrassSceneMesh& mesh : meshes) {
        mesh.frame = frame;
        GrassSceneBridge::Instance().Publish(mesh);
    }
    vulkan.Restart();
    stream.frameId = frame;
}

bool InteractiveGrassBenchScene::Prepare(bool jitterEnabled, bool temporalHistoryWanted, double* seconds) {
    const auto start = std::chrono::steady_clock::now();
    const bool drawing = pass.Prepare(vulkan.commandBuffer, 1280, 720, camera, settings, toon, stream, frame,
                                      surfaces.room, kGrassBenchTarget, FrameSlot(), plan, shadows, jitter,
                                      jitterEnabled, temporalHistoryWanted, nullptr);
    if (seconds != nullptr) {
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return drawing;
}

}  // namespace wexor::bench
