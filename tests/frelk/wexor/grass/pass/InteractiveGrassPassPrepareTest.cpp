// The grass pass's frame preparation on lavapipe (validation with synchronisation validation on) with the
// real scene bridge, texture cache, twin rules, placement builder and surface lighting pass: the status of
// each way a frame stops, the wind clock, the placement requests and surface records, the static anchor
// tables, the motion history and the temporal reset. Meshes are published as the renderer's grass surface
// resolution does: a flat grid whose texture was observed.
#include <vulkan/vulkan.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/NativePicaDrawUniformLayout.h"
#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/backends/vulkan/VisualClock.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/wexor/effects/EffectGeometryProviderPlan.h"
#include "frelk/wexor/grass/pass/InteractiveGrassPass.h"
#include "frelk/wexor/grass/pass/InteractiveGrassPassImpl.h"
#include "frelk/wexor/grass/scene/GrassSceneBridge.h"
#include "frelk/wexor/grass/telemetry/GrassRenderTelemetry.h"
#include "frelk/wexor/grass/textures/GrassPlacementRuleVersion.h"
#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowHistorySnapshot.h"
#include "frelk/wexor/scene/PicaSceneRecords.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/frelk/vulkan/support/HeadlessVulkanObjects.h"
#include "tests/frelk/wexor/grass/cache/support/GrassPlacementBuildFixtures.h"
#include "tests/frelk/wexor/grass/placement/support/GrassPlacementFixtures.h"
#include "tests/support/Isolated.h"

namespace Frelk::Wexor {
namespace {

using wexor::test::vulkan::HeadlessCommands;
using wexor::test::vulkan::HeadlessDeviceOptions;
using wexor::test::vulkan::HeadlessLavapipeDevice;

constexpr std::uint64_t kRoom = 7;
constexpr std::uint32_t kTarget = 0x1800;
constexpr std::uint64_t kTexture = 0xA11CE000001ull;
constexpr std::uint64_t kOtherTexture = 0xA11CE000002ull;
constexpr std::uint64_t kBlackTexture = 0xA11CE000003ull;

EffectGeometryProviderPlan ProviderPlan() {
    EffectGeometryProviderPlan plan;
    plan.valid = true;
    plan.producesGeometry = true;
    plan.exportsGeometry = true;
    return plan;
}

void ObserveTexture(std::uint64_t hash, std::uint8_t value) {
    const std::vector<std::uint8_t> rgba(4 * 4 * 4, value);
    GrassTextureSourceCache::Instance().ObserveDecoded(hash, 4, 4, rgba);
}

std::array<float, 16> Identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// A perspective camera looking at the grids from above (column-major, depth 0..1).
PicaPerspectiveCameraState Camera() {
    PicaPerspectiveCameraState camera;
    camera.cameraValid = true;
    camera.eye = {100.0f, 300.0f, -300.0f};
    camera.target = {100.0f, 0.0f, 100.0f};
    const auto sub = [](auto a, auto b) { return std::array<float, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
    const auto norm = [](std::array<float, 3> v) {
        const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return std::array<float, 3>{v[0] / l, v[1] / l, v[2] / l};
    };
    const auto cross = [](auto a, auto b) {
        return std::array<float, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const auto dot = [](auto a, auto b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const auto f = norm(sub(camera.target, camera.eye));
    const auto s = norm(cross(f, std::array<float, 3>{0, 1, 0}));
    const auto u = cross(s, f);
    const float view[4][4] = {{s[0], s[1], s[2], -dot(s, camera.eye)},
                              {u[0], u[1], u[2], -dot(u, camera.eye)},
                              {-f[0], -f[1], -f[2], dot(f, camera.eye)},
                              {0, 0, 0, 1}};
    const float n = 10.0f, fr = 10000.0f, focal = 1.7320508f;
    const float projection[4][4] = {
        {focal, 0, 0, 0}, {0, focal, 0, 0}, {0, 0, fr / (n - fr), n * fr / (n - fr)}, {0, 0, -1, 0}};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += projection[r][k] * view[k][c];
            }
            camera.worldToClip[c * 4 + r] = sum;
        }
    }
    return camera;
}

std::array<float, 4> Transform(const std::array<float, 16>& columnMajor, const std::array<float, 4>& p) {
    std::array<float, 4> out{};
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) {
            out[r] += columnMajor[k * 4 + r] * p[k];
        }
    }
    return out;
}

GrassPlacementRule Rule(std::uint32_t id, std::uint64_t texture) {
    GrassPlacementRule rule = GrassPlacementFixtures::LinearRule();
    rule.RuleId = id;
    rule.Target.Rgba8Hash = texture;
    return rule;
}

InteractiveGrassSettings Settings(std::vector<GrassPlacementRule> rules) {
    InteractiveGrassSettings settings;
    settings.Quality = GrassQuality::High;
    settings.Budget.MaxInstancesPerRoom = 4096;
    settings.Budget.DrawDistance = 2000.0f;
    settings.Generation = GrassPlacementFixtures::Dense(8.0f);
    settings.Sources = std::move(rules);
    return settings;
}

class InteractiveGrassPrepareTest : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED(IsolatedEntry());
        device_.emplace(HeadlessDeviceOptions{.synchronizationValidation = true, .rendererFeatures = true});
        ASSERT_TRUE(device_->Valid());
        commands_.emplace(*device_);
        ASSERT_TRUE(pass_.Initialize(device_->PhysicalDevice(), device_->Device(), compiler_, VK_NULL_HANDLE,
                                     VK_NULL_HANDLE, VK_SAMPLE_COUNT_1_BIT, true, VK_FORMAT_D32_SFLOAT, VK_NULL_HANDLE))
            << pass_.UnavailableReason();
        ObserveTexture(kTexture, 255);
        ObserveTexture(kOtherTexture, 254);
        ObserveTexture(kBlackTexture, 0);
    }

    void TearDown() override {
        if (!device_) {
            return;
        }
        vkDeviceWaitIdle(device_->Device());
        pass_.Shutdown();
        GrassSceneBridge::Instance().Clear();
        commands_.reset();
        device_.reset();
    }

    virtual const char* IsolatedEntry() const = 0;

    // A 200 x 200 grid of 2 x 2 cells at `offset`, published for `frame` into the target.
    GrassSceneMesh Publish(std::uint64_t texture, std::uint64_t surfaceKey, std::uint64_t frame,
                           std::uint32_t target = kTarget, float offset = 0.0f) {
        GrassPlacementFixtures::Mesh grid = GrassPlacementFixtures::FlatGrid(2, 200.0f);
        for (GrassSourceVertex& vertex : grid.vertices) {
            vertex.position[0] += offset;
        }
        GrassSceneMesh mesh;
        mesh.submission = 0x5000 + surfaceKey;
        mesh.geometry = 0x900 + surfaceKey;
        mesh.content_hash = 0x700 + surfaceKey;
        mesh.source_version = 0x300 + surfaceKey;
        mesh.surface_key = surfaceKey;
        mesh.room = kRoom;
        mesh.color_target = target;
        mesh.frame = frame;
        mesh.texture = texture;
        mesh.observed_texture = texture;
        mesh.observed_texture_final = true;
        mesh.width = 4;
        mesh.height = 4;
        mesh.model_matrix = Identity();
        mesh.world_space = true;
        mesh.vertices = std::make_shared<const std::vector<GrassSourceVertex>>(grid.vertices);
        mesh.indices = std::make_shared<const std::vector<std::uint32_t>>(grid.indices);
        mesh.shading.depth = {0.5f, 0.25f, false, true};
        GrassSceneBridge::Instance().Publish(mesh);
        return mesh;
    }

    bool Prepare(const InteractiveGrassSettings& settings, std::uint64_t frame,
                 const EffectGeometryProviderPlan& plan = ProviderPlan(),
                 const PicaPerspectiveCameraState& camera = Camera(), bool motion = false,
                 const NriDirectionalShadowHistorySnapshot& shadows = {}) {
        RendererDuomar::PicaResolvedDrawStreamView stream;
        stream.frameId = frame;
        bool result = true;
        commands_->Submit([&](VkCommandBuffer commandBuffer) {
            result =
                pass_.Prepare(commandBuffer, 64, 64, camera, settings, toon_, stream, frame, kRoom, kTarget,
                              static_cast<std::uint32_t>(frame % 2), plan, shadows, jitter_, true, motion, nullptr);
        });
        return result;
    }

    static GrassRenderTelemetrySnapshot Telemetry() { return GrassRenderTelemetry::Instance().Snapshot(); }
    InteractiveGrassPass::Impl& Impl() { return pass_.ImplForTesting(); }

    std::optional<HeadlessLavapipeDevice> device_;
    std::optional<HeadlessCommands> commands_;
    Renderer::CachedPassShaderCompiler compiler_;
    InteractiveGrassPass pass_;
    ToonSurfaceParameters toon_{};
    std::array<float, 2> jitter_{0.5f, -0.25f};
};

class InteractiveGrassPrepareStatus : public InteractiveGrassPrepareTest {
    const char* IsolatedEntry() const override { return "frelk_grass_pass_prepare_status_lavapipe"; }
};

TEST_F(InteractiveGrassPrepareStatus, EachWayOutPublishesItsStatus) {
    const GrassPlacementRule rule = Rule(1, kTexture);
    std::uint64_t frame = 100;
    const auto expect = [&](bool result, GrassRenderStatus status, const char* row) {
        const GrassRenderTelemetrySnapshot telemetry = Telemetry();
        EXPECT_FALSE(result) << row;
        EXPECT_EQ(telemetry.status, status) << row << ": " << GrassRenderStatusName(telemetry.status);
        EXPECT_EQ(telemetry.frame, frame) << row;
        EXPECT_FALSE(telemetry.prepared) << row;
        EXPECT_GE(telemetry.cpu_ms, 0.0) << row;
    };

    EffectGeometryProviderPlan invalid = ProviderPlan();
    invalid.exportsGeometry = false;
    Publish(kTexture, 1, frame);
    expect(Prepare(Settings({rule}), frame, invalid), GrassRenderStatus::GeometryProviderUnavailable, "plan");

    InteractiveGrassSettings off = Settings({rule});
    off.Quality = GrassQuality::Off;
    expect(Prepare(off, frame), GrassRenderStatus::Disabled, "quality off");

    {
        InteractiveGrassPass uninitialised;
        RendererDuomar::PicaResolvedDrawStreamView stream;
        const bool result =
            uninitialised.Prepare(VK_NULL_HANDLE, 64, 64, Camera(), Settings({rule}), toon_, stream, frame, kRoom,
                                  kTarget, 0, ProviderPlan(), {}, jitter_, false, false, nullptr);
        expect(result, GrassRenderStatus::PipelineUnavailable, "pipelines");
    }

    PicaPerspectiveCameraState noCamera = Camera();
    noCamera.cameraValid = false;
    expect(Prepare(Settings({rule}), frame, ProviderPlan(), noCamera), GrassRenderStatus::CameraUnavailable, "camera");

    EXPECT_GT(GrassSceneBridge::Instance().Size(), 0u);
    expect(Prepare(Settings({}), frame), GrassRenderStatus::NoTextureRules, "no sources, a mesh published");
    EXPECT_EQ(Telemetry().meshes, GrassSceneBridge::Instance().Size());

    InteractiveGrassSettings noBudget = Settings({rule});
    noBudget.Budget.MaxInstancesPerRoom = 0;
    expect(Prepare(noBudget, frame), GrassRenderStatus::ZeroBladeBudget, "budget");

    // The rule's texture was never observed: the rule is skipped, not counted.
    ++frame;
    expect(Prepare(Settings({Rule(2, 0xDEAD0001ull)}), frame), GrassRenderStatus::TextureMasksUnavailable,
           "texture not cached");
    EXPECT_EQ(Telemetry().masks, 0u);
    EXPECT_EQ(Telemetry().rules, 1u);

    ++frame;
    expect(Prepare(Settings({Rule(3, kOtherTexture)}), frame), GrassRenderStatus::TextureNotOnEligibleSurface,
           "no match");
    EXPECT_EQ(Telemetry().masks, 1u);

    ++frame;
    Publish(kTexture, 1, frame, kTarget + 1);
    expect(Prepare(Settings({rule}), frame), GrassRenderStatus::SurfacesOfOtherRenderTarget, "another target");
    EXPECT_EQ(Telemetry().matches, 1u);
    EXPECT_EQ(Telemetry().scoped, 0u);

    // A build that fails (an adaptive capacity out of range) while another target's build holds a worker.
    ++frame;
    {
        std::atomic<int> builds{0};
        GrassPlacementBuildFixtures::BuildLatch latch;
        Impl().placements.builder.SetSeams({{}, [&] {
                                                if (builds++ == 0) {
                                                    latch.Enter();
                                                }
                                            }});
        Impl().placements.builder.ResolveOrQueue(GrassPlacementBuildFixtures::GridRequest(0x77));
        latch.WaitEntered(1);
        InteractiveGrassSettings failing = Settings({rule});
        failing.Performance.MidrangeClustersEnabled = true;
        failing.Performance.MidrangeAdaptiveEnabled = true;
        failing.Performance.MidrangeAdaptiveCapacity = 1;
        Publish(kTexture, 5, frame);
        expect(Prepare(failing, frame), GrassRenderStatus::PlacementBuilding, "failed build, another pending");
        EXPECT_EQ(Telemetry().scoped, 1u);
        EXPECT_EQ(Telemetry().builder_failures, 1u);
        latch.Open();
        Impl().placements.builder.WaitForIdle();
        Impl().placements.builder.SetSeams({});
    }

    ++frame;
    Publish(kBlackTexture, 4, frame);
    expect(Prepare(Settings({Rule(4, kBlackTexture)}), frame), GrassRenderStatus::AnchorsRejected,
           "every anchor rejected");

    ++frame;
    Publish(kTexture, 1, frame);
    Impl().prepareFaultForTesting = [] { throw std::runtime_error("injected grass fault"); };
    Impl().selectionCache.Store(GrassSelectionKey{});
    expect(Prepare(Settings({rule}), frame), GrassRenderStatus::RendererError, "exception");
    EXPECT_EQ(pass_.UnavailableReason(), "injected grass fault");
    EXPECT_FALSE(Impl().selectionCache.key.has_value());

    Impl().prepareFaultForTesting = nullptr;
    ++frame;
    Publish(kTexture, 1, frame);
    expect(Prepare(Settings({rule}), frame), GrassRenderStatus::AnchorsOutsideVisibility, "the next frame");
    const GrassRenderTelemetrySnapshot telemetry = Telemetry();
    // Built during this frame: drawn, but counted as a queued request, not a ready one.
    EXPECT_EQ(telemetry.placements, 1u);
    EXPECT_EQ(telemetry.ready_placements, 0u);
    EXPECT_EQ(telemetry.pending_placements, 1u);
    EXPECT_EQ(telemetry.miss_geometry, 0x901u);
    EXPECT_EQ(telemetry.builder_misses, 1u);
    EXPECT_GT(telemetry.anchors, 0u);
    ++frame;
    Publish(kTexture, 1, frame);
    expect(Prepare(Settings({rule}), frame), GrassRenderStatus::AnchorsOutsideVisibility, "ready");
    EXPECT_EQ(Telemetry().ready_placements, 1u);
    EXPECT_EQ(Telemetry().pending_placements, 0u);
    EXPECT_EQ(Telemetry().builder_ready_hits, 1u);
    EXPECT_EQ(pass_.LastBladeCount(), 0u);
    EXPECT_EQ(pass_.LastMotionBladeCount(), 0u);
}

class InteractiveGrassPrepareSurfaces : public InteractiveGrassPrepareTest {
    const char* IsolatedEntry() const override { return "frelk_grass_pass_prepare_surfaces_lavapipe"; }
};

TEST_F(InteractiveGrassPrepareSurfaces, RequestsAndRecordsFollowTheSurfaceAndTheSettings) {
    std::uint64_t frame = 60;
    // Surface 1 is drawn with its own projection under a scaled and moved model; surface 2 is world space.
    const auto publishBoth = [&] {
        GrassSceneMesh projected = Publish(kTexture, 1, frame);
        projected.world_space = false;
        projected.model_matrix = {2, 0, 0, 10, 0, 2, 0, 0, 0, 0, 2, 20, 0, 0, 0, 1};  // row-major
        // Object to clip: the camera's world-to-clip after the model, so the surface's own projection is
        // the camera's again.
        const std::array<float, 16> world = Camera().worldToClip;
        const auto& m = projected.model_matrix;
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k) {
                    sum += world[k * 4 + r] * m[k * 4 + c];
                }
                projected.clip_matrix[c * 4 + r] = sum;
            }
        }
        projected.clip_matrix_valid = true;
        projected.shading.fog.enabled = true;
        projected.shading.fog.color = {0.25f, 0.5f, 0.75f};
        projected.shading.fog.table[3] = {0.5f, 0.125f};
        projected.shading.lightCount = 1;
        projected.shading.lights[0] = {{0, 1, 0}, {0.5f, 0.5f, 0.5f}, {0.1f, 0.1f, 0.1f}, true};
        projected.shading.lights[1] = {{1, 0, 0}, {1, 1, 1}, {1, 1, 1}, true};  // past the count
        GrassSceneBridge::Instance().Publish(projected);
        GrassSceneMesh flat = Publish(kTexture, 2, frame, kTarget, 400.0f);
        flat.shading.fog.enabled = true;
        flat.anchor_key = 0;
        GrassSceneBridge::Instance().Publish(flat);
        return std::pair{projected, flat};
    };
    auto [projected, flat] = publishBoth();
    InteractiveGrassSettings settings = Settings({Rule(9, kTexture)});
    settings.Wind.Strength = 1.0f;
    settings.Wind.DirectionDegrees = 90.0f;
    EXPECT_FALSE(Prepare(settings, frame));
    EXPECT_EQ(Telemetry().status, GrassRenderStatus::AnchorsOutsideVisibility);
    ASSERT_EQ(Impl().requests.size(), 2u);
    ASSERT_EQ(Impl().prepared.size(), 2u);

    // Requests: the version and the world identity from the mesh, the rule and the settings.
    for (std::size_t i = 0; i < 2; ++i) {
        const GrassSceneMesh& mesh = i == 0 ? projected : flat;
        const GrassAsyncPlacementRequest& request = Impl().requests[i];
        const std::uint64_t x =
            mesh.source_version ^ GrassPlacementRuleVersion(settings.Sources[0], settings.Generation);
        std::uint32_t k = 0;
        std::memcpy(&k, &settings.Performance.CullingClusterSize, 4);
        EXPECT_EQ(request.placement_version, x ^ ((x << 6) + k + (x >> 2) + 0x9E3779B97F4A7C15ull));
        std::uint64_t world = 0xcbf29ce484222325ull;
        const auto add = [&world](const void* data, std::size_t size) {
            for (std::size_t b = 0; b < size; ++b) {
                world ^= static_cast<const unsigned char*>(data)[b];
                world *= 0x100000001b3ull;
            }
        };
        add(&mesh.surface_key, 8);
        add(&mesh.geometry, 8);
        add(&request.placement_version, 8);
        add(&mesh.texture, 8);
        add(&settings.Sources[0].RuleId, 4);
        add(&mesh.texture_slot, 1);
        EXPECT_EQ(request.world, world);
        EXPECT_EQ(request.frame, frame);
        EXPECT_EQ(request.budget, 4096u);
        EXPECT_EQ(request.mask_texture, kTexture);
        EXPECT_EQ(request.shadow, 0u);
        EXPECT_EQ(Impl().prepared[i].placement->world, request.world);

        const RendererDuomar::PicaSurfaceLightingRequest& lighting = Impl().lightingRequests[i];
        EXPECT_EQ(lighting.drawKey, mesh.submission);
        EXPECT_EQ(lighting.vertexCount, 9u);
        EXPECT_EQ(lighting.drawSerial, frame);
    }

    // The projected surface maps world positions as its own draw does; the world-space one uses the camera.
    const GrassPreparedPlacement& own = Impl().prepared[0];
    const GrassPreparedPlacement& camera = Impl().prepared[1];
    EXPECT_EQ(own.projection, 1u);
    EXPECT_EQ(camera.projection, 0u);
    EXPECT_EQ(camera.position_to_clip, Camera().worldToClip);
    for (const std::array<float, 4>& objectPoint :
         {std::array<float, 4>{0, 0, 0, 1}, {100, 0, 50, 1}, {200, 10, 200, 1}}) {
        const std::array<float, 4> worldPoint = {2 * objectPoint[0] + 10, 2 * objectPoint[1], 2 * objectPoint[2] + 20,
                                                 1};
        const std::array<float, 4> expected = Transform(projected.clip_matrix, objectPoint);
        const std::array<float, 4> actual = Transform(own.position_to_clip, worldPoint);
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(actual[c], expected[c], 1e-3f * (1.0f + std::abs(expected[c])));
        }
    }
    EXPECT_EQ(own.depth_state, (GrassVec4{0.5f, 0.25f, 0.0f, 1.0f}));
    EXPECT_EQ(camera.depth_state, (GrassVec4{0.5f, 0.25f, 0.0f, 0.0f}));  // not the draw's own projection
    EXPECT_NEAR(own.jitter_ndc[0], 2.0f * 0.5f / 64.0f, 1e-7f);
    EXPECT_NEAR(own.jitter_ndc[1], 2.0f * -0.25f / 64.0f, 1e-7f);
    // The eye comes back out of the perspective matrix.
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(camera.selection_camera[c], Camera().eye[c], 0.05f);
    }

    // Records: fog only on the draw's own depth mapping with its fog on; light slots past the count zero.
    const GrassEnvironmentRecord& lit = own.environment;
    const GrassEnvironmentRecord& unlit = camera.environment;
    EXPECT_EQ(lit.color_and_mode, (GrassVec4{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(lit.lut[3], (std::array<float, 2>{0.5f, 0.125f}));
    EXPECT_EQ(unlit.color_and_mode, GrassVec4{});
    EXPECT_EQ(lit.texture_brightness_flags[3], 1.0f);
    EXPECT_EQ(lit.light_directions[0], (GrassVec4{0, 1, 0, 1}));
    EXPECT_EQ(lit.light_diffuse[1], GrassVec4{});
    EXPECT_EQ(lit.light_directions[1], GrassVec4{});
    EXPECT_EQ(lit.toon.values[13], 1.0f);
    EXPECT_EQ(unlit.toon.values[13], 0.0f);
    EXPECT_NEAR(lit.wind_direction_time[0], 0.0f, 1e-6f);
    EXPECT_NEAR(lit.wind_direction_time[1], 1.0f, 1e-6f);
    EXPECT_EQ(lit.wind_detail[3], 1.0f);
    EXPECT_NEAR(lit.texture_color[0], 1.0f, 1e-6f);  // the white texture's average
    EXPECT_EQ(lit.camera_position[0], own.selection_camera[0]);
    EXPECT_EQ(lit.motion_state, GrassVec4{});
    EXPECT_EQ(Impl().environments.size(), 2u);

    // Without fog reception, or without wind strength, those parts stay off.
    ++frame;
    std::tie(projected, flat) = publishBoth();
    settings.Appearance.ReceiveFog = false;
    settings.Wind.Strength = 0.0f;
    EXPECT_FALSE(Prepare(settings, frame));
    ASSERT_EQ(Impl().prepared.size(), 2u);
    EXPECT_EQ(Impl().prepared[0].environment.color_and_mode, GrassVec4{});
    EXPECT_EQ(Impl().prepared[0].environment.lut[3], (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_EQ(Impl().prepared[0].environment.wind_detail[3], 0.0f);

    // Without lighting reception no lighting is asked for and no light shades the blades.
    ++frame;
    std::tie(projected, flat) = publishBoth();
    settings.Appearance.ReceiveLighting = false;
    EXPECT_FALSE(Prepare(settings, frame));
    ASSERT_EQ(Impl().lightingRequests.size(), 2u);
    EXPECT_EQ(Impl().lightingRequests[0].vertexCount, 0u);
    EXPECT_EQ(Impl().prepared[0].environment.toon.values[13], 0.0f);
}

class InteractiveGrassPrepareFrames : public InteractiveGrassPrepareTest {
    const char* IsolatedEntry() const override { return "frelk_grass_pass_prepare_frames_lavapipe"; }
};

TEST_F(InteractiveGrassPrepareFrames, ClockStaticTablesMotionAndTemporalReset) {
    const GrassPlacementRule first = Rule(1, kTexture);
    const GrassPlacementRule second = Rule(2, kOtherTexture);
    const auto publish = [&](std::uint64_t frame) {
        Publish(kTexture, 1, frame);
        Publish(kOtherTexture, 2, frame, kTarget, 400.0f);
    };

    // The same frame id twice without a visual clock: one wind time; a new frame id: 1/60 s later.
    publish(10);
    EXPECT_FALSE(Prepare(Settings({first, second}), 10, ProviderPlan(), Camera(), true));
    ASSERT_EQ(Impl().prepared.size(), 2u);
    const float windTime = Impl().prepared[0].environment.wind_direction_time[2];
    EXPECT_EQ(Impl().staticGeneration, 1u);
    EXPECT_EQ(Impl().firstAnchors, (std::vector<std::uint32_t>{0, Impl().prepared[1].first_anchor}));
    const std::uint32_t firstCount = Impl().prepared[1].first_anchor;
    EXPECT_GT(firstCount, 0u);
    EXPECT_EQ(Impl().totalAnchors, Telemetry().anchors);
    EXPECT_FALSE(Impl().frameShadowGrid);
    EXPECT_EQ(Impl().prepared[0].environment.motion_state[2], 0.0f);  // first sight

    EXPECT_FALSE(Prepare(Settings({first, second}), 10, ProviderPlan(), Camera(), true));
    EXPECT_EQ(Impl().prepared[0].environment.wind_direction_time[2], windTime);
    EXPECT_EQ(Impl().staticGeneration, 1u);  // the same set: nothing rebuilt

    publish(11);
    EXPECT_FALSE(Prepare(Settings({first, second}), 11, ProviderPlan(), Camera(), true));
    const GrassEnvironmentRecord& next = Impl().prepared[0].environment;
    EXPECT_FLOAT_EQ(next.wind_direction_time[2], windTime + 1.0f / 60.0f);
    EXPECT_EQ(next.motion_state[2], 1.0f);  // the previous frame's record
    EXPECT_EQ(next.previous_position_to_clip, Impl().prepared[0].position_to_clip);
    EXPECT_EQ(next.previous_camera_time[3], windTime);
    EXPECT_EQ(next.motion_state[0], Impl().prepared[0].jitter_ndc[0]);
    EXPECT_EQ(Impl().staticGeneration, 1u);

    // Reordered rules make the same placements active in another order: the tables are rebuilt.
    publish(12);
    EXPECT_FALSE(Prepare(Settings({second, first}), 12, ProviderPlan(), Camera(), true));
    EXPECT_EQ(Impl().staticGeneration, 2u);
    ASSERT_EQ(Impl().activeSet.size(), 2u);
    EXPECT_EQ(Impl().activePlacements[1]->world, Impl().prepared[1].placement->world);
    EXPECT_EQ(Impl().prepared[0].environment.motion_state[2], 1.0f);

    // A gap of a frame breaks the motion history.
    publish(14);
    EXPECT_FALSE(Prepare(Settings({second, first}), 14, ProviderPlan(), Camera(), true));
    EXPECT_EQ(Impl().prepared[0].environment.motion_state[2], 0.0f);
    EXPECT_EQ(Impl().motionHistory.size(), 2u);

    // Without motion vectors the history goes.
    publish(15);
    EXPECT_FALSE(Prepare(Settings({second, first}), 15));
    EXPECT_TRUE(Impl().motionHistory.empty());
    publish(16);
    EXPECT_FALSE(Prepare(Settings({second, first}), 16, ProviderPlan(), Camera(), true));
    EXPECT_EQ(Impl().motionHistory.size(), 2u);

    // The temporal reset drops the key, the history and the clock; the tables and placements stay.
    Impl().selectionCache.Store(GrassSelectionKey{});
    const std::uint64_t generation = Impl().staticGeneration;
    pass_.ResetTemporalState();
    EXPECT_FALSE(Impl().selectionCache.key.has_value());
    EXPECT_TRUE(Impl().motionHistory.empty());
    EXPECT_FALSE(Impl().fallbackFrameValid);
    EXPECT_EQ(Impl().fallbackSeconds, 0.0);
    EXPECT_EQ(Impl().staticGeneration, generation);
    EXPECT_EQ(Impl().activePlacements.size(), 2u);
    publish(17);
    EXPECT_FALSE(Prepare(Settings({second, first}), 17, ProviderPlan(), Camera(), true));
    EXPECT_FLOAT_EQ(Impl().prepared[0].environment.wind_direction_time[2], 1.0f / 60.0f);
    EXPECT_EQ(Impl().staticGeneration, generation);

    // Shutdown leaves nothing of the preparation behind.
    vkDeviceWaitIdle(device_->Device());
    pass_.Shutdown();
    EXPECT_TRUE(Impl().prepared.empty());
    EXPECT_TRUE(Impl().requests.empty());
    EXPECT_TRUE(Impl().activePlacements.empty());
    EXPECT_TRUE(Impl().activeSet.empty());
    EXPECT_EQ(Impl().staticGeneration, 0u);
    EXPECT_TRUE(Impl().motionHistory.empty());
    EXPECT_EQ(Impl().lighting[0].Sampler(), VK_NULL_HANDLE);
}

class InteractiveGrassPrepareShadowWish : public InteractiveGrassPrepareTest {
    const char* IsolatedEntry() const override { return "frelk_grass_pass_prepare_shadow_wish_lavapipe"; }
};

TEST_F(InteractiveGrassPrepareShadowWish, AGraphWithoutTheDepthHistoryDrawsWithoutTheShadowGrid) {
    // A usable shadow history by every handle and figure; the grid would also need resource 32.
    NriDirectionalShadowHistorySnapshot shadows;
    shadows.atlas = reinterpret_cast<VkImage>(std::uintptr_t{0x10});
    shadows.atlasView = reinterpret_cast<VkImageView>(std::uintptr_t{0x20});
    shadows.receiverSampler = reinterpret_cast<VkSampler>(std::uintptr_t{0x30});
    shadows.displayedLayoutView = reinterpret_cast<VkImageView>(std::uintptr_t{0x40});
    shadows.layout.levelCount = 2;
    shadows.frameId = 20;
    shadows.strength = 1.0f;
    EffectGeometryProviderPlan plan = ProviderPlan();
    plan.readMask = std::uint64_t{1} << static_cast<unsigned>(EffectResource::DirectionalShadowMapHistory);
    Publish(kTexture, 1, 20);
    EXPECT_FALSE(Prepare(Settings({Rule(1, kTexture)}), 20, plan, Camera(), false, shadows));
    EXPECT_EQ(Telemetry().status, GrassRenderStatus::AnchorsOutsideVisibility);
    ASSERT_EQ(Impl().requests.size(), 1u);
    EXPECT_EQ(Impl().requests[0].shadow, 0u);
    EXPECT_FALSE(Impl().frameShadowGrid);

    // Once the visual clock is published, the wind runs on its time instead of the frame count.
    VisualClock::Instance().Publish(0.05, false, 5);
    VisualClock::Instance().Publish(0.05, false, 6);
    Publish(kTexture, 1, 21);
    EXPECT_FALSE(Prepare(Settings({Rule(1, kTexture)}), 21, plan, Camera(), false, shadows));
    ASSERT_EQ(Impl().prepared.size(), 1u);
    EXPECT_FLOAT_EQ(Impl().prepared[0].environment.wind_direction_time[2],
                    static_cast<float>(VisualClock::Instance().Snapshot().totalSeconds));
    EXPECT_GT(Impl().prepared[0].environment.wind_direction_time[2], 0.05f);
}

class InteractiveGrassPrepareShadowGrid : public InteractiveGrassPrepareTest {
protected:
    const char* IsolatedEntry() const override { return "frelk_grass_pass_prepare_shadow_grid_lavapipe"; }

    void TearDown() override {
        if (device_) {
            vkDeviceWaitIdle(device_->Device());
            for (wexor::test::vulkan::HeadlessImage& image : atlases_) {
                wexor::test::vulkan::DestroyHeadlessImage(*device_, image);
            }
            if (sampler_ != VK_NULL_HANDLE) {
                vkDestroySampler(device_->Device(), sampler_, nullptr);
            }
        }
        InteractiveGrassPrepareTest::TearDown();
    }

    // A lit 1 x 1 shadow atlas, laid out for sampling.
    wexor::test::vulkan::HeadlessImage& Atlas() {
        wexor::test::vulkan::HeadlessImage image = wexor::test::vulkan::MakeHeadlessImage(
            *device_, VK_FORMAT_R32_SFLOAT, {1, 1}, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
            VK_IMAGE_ASPECT_COLOR_BIT);
        commands_->Submit([&](VkCommandBuffer cmd) {
            const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            auto barrier = VkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
            barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = image.image;
            barrier.subresourceRange = range;
            barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr,
                                 0, nullptr, 1, &barrier);
            VkClearColorValue color{};
            color.float32[0] = 1.0f;
            vkCmdClearColorImage(cmd, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &color, 1, &range);
            barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
            barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
            vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0,
                                 nullptr, 0, nullptr, 1, &barrier);
        });
        atlases_.push_back(image);
        return atlases_.back();
    }

    NriDirectionalShadowHistorySnapshot Shadows(std::uint64_t frame) {
        if (sampler_ == VK_NULL_HANDLE) {
            auto info = VkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
            info.magFilter = info.minFilter = VK_FILTER_NEAREST;
            info.addressModeU = info.addressModeV = info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
            EXPECT_EQ(vkCreateSampler(device_->Device(), &info, nullptr, &sampler_), VK_SUCCESS);
            Atlas();
            Atlas();
        }
        NriDirectionalShadowHistorySnapshot shadows;
        shadows.atlas = atlases_[0].image;
        shadows.atlasView = atlases_[0].view;
        shadows.receiverSampler = sampler_;
        shadows.displayedLayoutView = atlases_[1].view;
        shadows.layout.levelCount = 1;
        shadows.layout.resolution = 1024;
        shadows.layout.maximumDistance = 4000.0f;
        shadows.layoutsAcross = 1;
        shadows.lightDirection = {0.3f, 0.9f, 0.3f};
        shadows.frameId = frame;
        shadows.strength = 1.0f;
        return shadows;
    }

    std::vector<wexor::test::vulkan::HeadlessImage> atlases_;
    VkSampler sampler_ = VK_NULL_HANDLE;
};

TEST_F(InteractiveGrassPrepareShadowGrid, ConcatenatesTheGridsOfTheActivePlacementsAndEvaluatesThem) {
    EffectGeometryProviderPlan plan = ProviderPlan();
    plan.readMask = (std::uint64_t{1} << static_cast<unsigned>(EffectResource::DirectionalShadowMapHistory)) |
                    (std::uint64_t{1} << static_cast<unsigned>(EffectResource::DirectionalShadowDepthHistory));
    const InteractiveGrassSettings settings = Settings({Rule(1, kTexture), Rule(2, kOtherTexture)});
    for (std::uint64_t frame : {40u, 41u}) {
        Publish(kTexture, 1, frame);
        Publish(kOtherTexture, 2, frame, kTarget, 400.0f);
        EXPECT_FALSE(Prepare(settings, frame, plan, Camera(), false, Shadows(frame)));
        EXPECT_EQ(Telemetry().status, GrassRenderStatus::AnchorsOutsideVisibility) << pass_.UnavailableReason();
    }
    InteractiveGrassPass::Impl& impl = Impl();
    EXPECT_EQ(impl.staticGeneration, 1u);  // the same set and flag on the second frame
    ASSERT_EQ(impl.prepared.size(), 2u);
    EXPECT_EQ(impl.requests[0].shadow, 1u);
    EXPECT_TRUE(impl.frameShadowGrid);
    EXPECT_NE(impl.lighting[1].Sampler(), VK_NULL_HANDLE);  // the shadowed receivers' lighting
    EXPECT_EQ(impl.lighting[0].Sampler(), VK_NULL_HANDLE);
    EXPECT_TRUE(impl.shadowGrid.Available());

    const GrassWorldPlacement& a = *impl.prepared[0].placement;
    const GrassWorldPlacement& b = *impl.prepared[1].placement;
    ASSERT_TRUE(GrassPlacementHasShadowGrid(a));
    ASSERT_TRUE(GrassPlacementHasShadowGrid(b));
    ASSERT_EQ(impl.shadowPoints.size(), a.shadowGridPoints.size() + b.shadowGridPoints.size());
    ASSERT_EQ(impl.shadowReferences.size(), impl.totalAnchors);
    ASSERT_EQ(impl.shadowSurfaces.size(), a.shadowSurfaces.size() + b.shadowSurfaces.size());
    const auto points = static_cast<std::uint32_t>(a.shadowGridPoints.size());
    const auto surfaces = static_cast<std::uint32_t>(a.shadowSurfaces.size());
    const std::uint32_t first = impl.prepared[1].first_anchor;
    for (std::size_t j = 0; j < b.shadowGridReferences.size(); ++j) {
        EXPECT_EQ(impl.shadowReferences[first + j].pointA, b.shadowGridReferences[j].pointA + points);
        EXPECT_EQ(impl.shadowReferences[first + j].pointB, b.shadowGridReferences[j].pointB + points);
    }
    // Each point names its surface among the frame's surfaces, as the grid program reads them.
    for (std::size_t k = 0; k < b.shadowGridPoints.size(); ++k) {
        EXPECT_EQ(impl.shadowPoints[points + k].surface, b.shadowGridPoints[k].surface + surfaces);
    }
}

class InteractiveGrassPrepareShadowGridDiagnostics : public InteractiveGrassPrepareShadowGrid {
    const char* IsolatedEntry() const override { return "frelk_grass_pass_prepare_shadow_grid_diagnostics_lavapipe"; }
};

TEST_F(InteractiveGrassPrepareShadowGridDiagnostics, PrintsTheGridLineEveryThirtiethFrame) {
    EffectGeometryProviderPlan plan = ProviderPlan();
    plan.readMask = (std::uint64_t{1} << static_cast<unsigned>(EffectResource::DirectionalShadowMapHistory)) |
                    (std::uint64_t{1} << static_cast<unsigned>(EffectResource::DirectionalShadowDepthHistory));
    const InteractiveGrassSettings settings = Settings({Rule(1, kTexture)});
    const NriDirectionalShadowHistorySnapshot shadows = Shadows(29);
    ::testing::internal::CaptureStderr();
    for (std::uint64_t frame : {30u, 31u}) {
        Publish(kTexture, 1, frame);
        EXPECT_FALSE(Prepare(settings, frame, plan, Camera(), false, shadows));
    }
    const std::string output = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(Impl().frameShadowGrid) << pass_.UnavailableReason();
    const std::string points = std::to_string(Impl().shadowPoints.size());
    EXPECT_NE(
        output.find("[grass-shadow-grid] frame=30 history=29 points=" + points + " roots=0 placements=1 refined="),
        std::string::npos)
        << output;
    EXPECT_NE(output.find(" tavik=0 maresh=0\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("[grass-shadow-grid] frame=31"), std::string::npos) << output;
    EXPECT_NE(output.find(" shadow_points=" + points + "\n"), std::string::npos) << output;
}

class InteractiveGrassPrepareDiagnostics : public InteractiveGrassPrepareTest {
    const char* IsolatedEntry() const override { return "frelk_grass_pass_prepare_diagnostics_lavapipe"; }
};

TEST_F(InteractiveGrassPrepareDiagnostics, PrintsTheLightingAndStaticTableLines) {
    Publish(kTexture, 1, 30);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Prepare(Settings({Rule(1, kTexture)}), 30));
    Publish(kTexture, 1, 31);
    EXPECT_FALSE(Prepare(Settings({Rule(1, kTexture)}), 31));
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("Grass native surface lighting: frame=30 available=0 requested=1\n"), std::string::npos)
        << output;
    EXPECT_EQ(output.find("Grass native surface lighting: frame=31"), std::string::npos) << output;
    const std::size_t entry = output.find("[grass-entry] frame=30 static_rebuild_ms=");
    ASSERT_NE(entry, std::string::npos) << output;
    const std::string expected = " sources=1 anchors=" + std::to_string(Impl().totalAnchors) + " shadow_points=0\n";
    EXPECT_NE(output.find(expected, entry), std::string::npos) << output;
    EXPECT_EQ(output.find("[grass-entry] frame=31"), std::string::npos) << output;  // nothing rebuilt
}

TEST(InteractiveGrassPlacementShadowGrid, NeedsAReferencePerAnchorAndPointsAndSurfaces) {
    GrassWorldPlacement placement;
    EXPECT_FALSE(GrassPlacementHasShadowGrid(placement));  // no points or surfaces
    placement.instances.resize(2);
    placement.shadowGridReferences.resize(2);
    placement.shadowGridPoints.resize(1);
    EXPECT_FALSE(GrassPlacementHasShadowGrid(placement));
    placement.shadowSurfaces.resize(1);
    EXPECT_TRUE(GrassPlacementHasShadowGrid(placement));
    placement.shadowGridReferences.resize(1);
    EXPECT_FALSE(GrassPlacementHasShadowGrid(placement));
}

TEST(InteractiveGrassMotionHistoryKey, IsFnvOverWorldRoomAndColourTarget) {
    std::uint64_t expected = 0xcbf29ce484222325ull;
    const std::uint64_t world = 0x0102030405060708ull, room = 9;
    const std::uint32_t target = 0x1800;
    const auto add = [&expected](const void* data, std::size_t size) {
        for (std::size_t b = 0; b < size; ++b) {
            expected ^= static_cast<const unsigned char*>(data)[b];
            expected *= 0x100000001b3ull;
        }
    };
    add(&world, 8);
    add(&room, 8);
    add(&target, 4);
    EXPECT_EQ(GrassMotionHistoryKey(world, room, target), expected);
    EXPECT_NE(GrassMotionHistoryKey(world, room, target + 1), expected);
}

TEST(InteractiveGrassDiskCache, TheFolderIsHandedOnUnlessSwitchedOff) {
    InteractiveGrassPass pass;
    const char* value = std::getenv("KESTROWE_GRASS_DISK_CACHE");
    const bool off = value != nullptr && std::string(value) == "0";
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "grass_prepare_disk_cache_test";
    pass.SetCacheDirectory(folder);
    EXPECT_EQ(pass.CacheDirectory(), off ? std::string() : folder.string());
}

}  // namespace
}  // namespace Frelk::Wexor
