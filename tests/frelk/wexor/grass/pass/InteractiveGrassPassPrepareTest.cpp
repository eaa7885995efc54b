// The grass pass's frame preparation on lavapipe (validation with synchronisation validation on) with the
// real scene bridge, texture cache, twin rules, placement builder and surface lighting pass: the status of
// each way a frame stops, the wind clock, the placement requests and surface records, the static anchor
// tables, the motion history and the temporal reset. Meshes are published as the renderer's grass surface
// resolution does: a flat grid whose texture was observed.
#include <vulkan/vulkan.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/draw/NativePicaDrawUniformLayout.h"
#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/backends/vulkan/VisualClock.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/wexor/effects/EffectGeometryProviderPlan.h"
#include "frelk/wexor/grass/pass/InteractiveGrassPass.h"
#include "frelk/wexor/grass/pass/InteractiveGrassPassImpl.h"
#include "frelk/wexor/grass/culling/GrassFrustum.h"
#include "frelk/interfaces/PicaAttachmentRequirements.h"
#include "frelk/wexor/grass/scene/GrassSceneBridge.h"
#include "frelk/wexor/grass/telemetry/GrassRenderTelemetry.h"
#include "frelk/wexor/grass/telemetry/GrassStageProfile.h"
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
#include "tests/frelk/wexor/grass/pass/support/GrassPassTestScene.h"

namespace Frelk::Wexor {
namespace {

using wexor::test::grass::GrassProviderPlan;
using wexor::test::grass::LookDownCamera;

using wexor::test::vulkan::HeadlessCommands;
using wexor::test::vulkan::HeadlessDeviceOptions;
using wexor::test::vulkan::HeadlessLavapipeDevice;

// Shared by Publish and Prepare, so a mesh is in scope unless a test passes another target. The
// three texture values are the hashes the rules look up.
constexpr std::uint64_t kRoom = 7;
constexpr std::uint32_t kTarget = 0x1800;
constexpr std::uint64_t kTexture = 0xA11CE000001ull;
constexpr std::uint64_t kOtherTexture = 0xA11CE000002ull;
constexpr std::uint64_t kBlackTexture = 0xA11CE000003ull;

// Registers a 4 x 4 RGBA texture whose 64 bytes all hold the given value, alpha included. The hash
// is handed in and not computed from the texels, so a test decides which rule finds the texture.
void ObserveTexture(std::uint64_t hash, std::uint8_t value) {
    const std::vector<std::uint8_t> rgba(4 * 4 * 4, value);
    GrassTextureSourceCache::Instance().ObserveDecoded(hash, 4, 4, rgba);
}

std::array<float, 16> Identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Multiplies a column-major matrix by a column vector: element (r, k) sits at k * 4 + r. Mesh
// model matrices are row-major and must not be passed here as they are.
std::array<float, 4> Transform(const std::array<float, 16>& columnMajor, const std::array<float, 4>& p) {
    std::array<float, 4> out{};
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) {
            out[r] += columnMajor[k * 4 + r] * p[k];
        }
    }
    return out;
}

// A rule applies to a mesh through the texture hash; the id goes into the placement's world
// identity, so rules with different ids get different placements.
GrassPlacementRule Rule(std::uint32_t id, std::uint64_t texture) {
    GrassPlacementRule rule = GrassPlacementFixtures::LinearRule();
    rule.RuleId = id;
    rule.Target.Rgba8Hash = texture;
    return rule;
}

// Base settings for the tests: a budget and a draw distance that let the grass draw, which single
// rows then narrow to reach one particular stop.
InteractiveGrassSettings Settings(std::vector<GrassPlacementRule> rules) {
    InteractiveGrassSettings settings;
    settings.Quality = GrassQuality::High;
    settings.Budget.MaxInstancesPerRoom = 4096;
    settings.Budget.DrawDistance = 2000.0f;
    settings.Generation = GrassPlacementFixtures::Dense(8.0f);
    settings.Sources = std::move(rules);
    return settings;
}

// Owns the device, the command helper and one pass, and offers Publish and Prepare to the tests.
// The scene bridge, texture cache, telemetry and visual clock are process-wide singletons, so what
// one test leaves in them would be seen by another in the same process. That is why each concrete
// fixture names an isolated entry.
class InteractiveGrassPrepareTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before the device is made. Where the body of SetUp ends here, device_ stays
        // empty, and TearDown relies on that to know there is nothing to release.
        WEXOR_REQUIRE_ISOLATED(IsolatedEntry());
        device_.emplace(HeadlessDeviceOptions{.synchronizationValidation = true, .rendererFeatures = true});
        ASSERT_TRUE(device_->Valid());
        commands_.emplace(*device_);
        ASSERT_TRUE(pass_.Initialize(device_->PhysicalDevice(), device_->Device(), compiler_, VK_NULL_HANDLE,
                                     VK_NULL_HANDLE, VK_SAMPLE_COUNT_1_BIT, true, VK_FORMAT_D32_SFLOAT, VK_NULL_HANDLE))
            << pass_.UnavailableReason();
        // White, almost white and black. The first two are accepted as grass by the rules used
        // here; the black one has every anchor rejected. Observing them does not publish a mesh,
        // so a texture can be known and still match no surface.
        ObserveTexture(kTexture, 255);
        ObserveTexture(kOtherTexture, 254);
        ObserveTexture(kBlackTexture, 0);
    }

    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp stopped early, so the device may never have
        // been made.
        if (!device_) {
            return;
        }
        // Vulkan objects may not be destroyed while the queue still uses them. The pass and the
        // command helper then release theirs before the device goes, and the bridge is emptied of
        // the published meshes.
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
        // Two cells a side give 3 x 3 = 9 vertices, the count the lighting requests are checked
        // against. The offset moves the grid along x, so two surfaces can lie side by side.
        GrassPlacementFixtures::Mesh grid = GrassPlacementFixtures::FlatGrid(2, 200.0f);
        for (GrassSourceVertex& vertex : grid.vertices) {
            vertex.position[0] += offset;
        }
        GrassSceneMesh mesh;
        // Every identity is derived from the surface key, so two surfaces differ in all of them
        // while the same surface keeps them from frame to frame. Surface 1 has geometry 0x901,
        // which the telemetry row on misses expects.
        mesh.submission = 0x5000 + surfaceKey;
        mesh.geometry = 0x900 + surfaceKey;
        mesh.content_hash = 0x700 + surfaceKey;
        mesh.source_version = 0x300 + surfaceKey;
        mesh.surface_key = surfaceKey;
        mesh.room = kRoom;
        mesh.color_target = target;
        mesh.frame = frame;
        mesh.texture = texture;
        // The observed texture agrees with the mesh's texture and is final, so the surface can be
        // matched to a rule at once.
        mesh.observed_texture = texture;
        mesh.observed_texture_final = true;
        mesh.width = 4;
        mesh.height = 4;
        mesh.model_matrix = Identity();
        mesh.world_space = true;
        mesh.vertices = std::make_shared<const std::vector<GrassSourceVertex>>(grid.vertices);
        mesh.indices = std::make_shared<const std::vector<std::uint32_t>>(grid.indices);
        // Scale, offset and two flags of the draw's depth mapping. They come back as depth_state,
        // where the last component also depends on whether the surface has its own projection.
        mesh.shading.depth = {0.5f, 0.25f, false, true};
        GrassSceneBridge::Instance().Publish(mesh);
        // The copy lets a test change fields and publish again. With the same keys that replaces
        // the surface: the surfaces test publishes each of its two meshes twice and still finds
        // two requests.
        return mesh;
    }

    bool Prepare(const InteractiveGrassSettings& settings, std::uint64_t frame,
                 const EffectGeometryProviderPlan& plan = GrassProviderPlan(),
                 const PicaPerspectiveCameraState& camera = LookDownCamera(), bool motion = false,
                 const NriDirectionalShadowHistorySnapshot& shadows = {}) {
        // The stream carries the frame id but no draws, so no actor boxes and no interactors come
        // from it.
        RendererDuomar::PicaResolvedDrawStreamView stream;
        stream.frameId = frame;
        bool result = true;
        // The lambda writes the result by reference while the commands are recorded. The slot is
        // the frame id modulo 2, so consecutive frames alternate between two slots and frame n
        // meets the resources of frame n - 2.
        commands_->Submit([&](VkCommandBuffer commandBuffer) {
            result =
                pass_.Prepare(commandBuffer, 64, 64, camera, settings, toon_, stream, frame, kRoom, kTarget,
                              static_cast<std::uint32_t>(frame % 2), plan, shadows, jitter_, true, motion, nullptr);
        });
        return result;
    }

    static GrassRenderTelemetrySnapshot Telemetry() { return GrassRenderTelemetry::Instance().Snapshot(); }
    // Gives the tests the pass's internal state. References into its vectors last until the next
    // Prepare, which fills them anew.
    InteractiveGrassPass::Impl& Impl() { return pass_.ImplForTesting(); }

    std::optional<HeadlessLavapipeDevice> device_;
    std::optional<HeadlessCommands> commands_;
    // Declared before the pass because the pass is initialised with a reference to it; members are
    // destroyed in reverse order, so the compiler outlives the pass.
    Renderer::CachedPassShaderCompiler compiler_;
    InteractiveGrassPass pass_;
    ToonSurfaceParameters toon_{};
    // In pixels. On the 64 x 64 target this becomes 2 * 0.5 / 64 = 0.015625 and 2 * -0.25 / 64 =
    // -0.0078125 in normalised device coordinates.
    std::array<float, 2> jitter_{0.5f, -0.25f};
};

class InteractiveGrassPrepareStatus : public InteractiveGrassPrepareTest {
    const char* IsolatedEntry() const override { return "frelk_grass_pass_prepare_status_lavapipe"; }
};

// Walks the ways out roughly in the order the pass reaches them: each row satisfies the conditions
// of the rows before it and breaks one more. The rows share one pass and one scene bridge, so a
// mesh published for an earlier row is still there unless it is replaced, and the frame id moves
// on where a row needs a fresh frame.
TEST_F(InteractiveGrassPrepareStatus, EachWayOutPublishesItsStatus) {
    const GrassPlacementRule rule = Rule(1, kTexture);
    std::uint64_t frame = 100;
    // Takes the frame by reference, so it compares with the id current at the call. Its arguments,
    // Prepare among them, are evaluated before the body reads the telemetry. A result of true and
    // a prepared flag go with Drawing and with no other status.
    const auto expect = [&](bool result, GrassRenderStatus status, const char* row) {
        const GrassRenderTelemetrySnapshot telemetry = Telemetry();
        const bool drawing = status == GrassRenderStatus::Drawing;
        EXPECT_EQ(result, drawing) << row;
        EXPECT_EQ(telemetry.status, status) << row << ": " << GrassRenderStatusName(telemetry.status);
        EXPECT_EQ(telemetry.frame, frame) << row;
        EXPECT_EQ(telemetry.prepared, drawing) << row;
        EXPECT_GE(telemetry.cpu_ms, 0.0) << row;
    };

    // A plan that does not export geometry is refused first, although the mesh, the rule and the
    // camera are all usable.
    EffectGeometryProviderPlan invalid = GrassProviderPlan();
    invalid.exportsGeometry = false;
    Publish(kTexture, 1, frame);
    expect(Prepare(Settings({rule}), frame, invalid), GrassRenderStatus::GeometryProviderUnavailable, "plan");

    InteractiveGrassSettings off = Settings({rule});
    off.Quality = GrassQuality::Off;
    expect(Prepare(off, frame), GrassRenderStatus::Disabled, "quality off");

    {
        // A second pass that was never initialised. It is given a null command buffer, so this
        // stop has to come before anything is recorded. The telemetry is shared by the process, so
        // its status shows up in the same snapshot.
        InteractiveGrassPass uninitialised;
        RendererDuomar::PicaResolvedDrawStreamView stream;
        const bool result =
            uninitialised.Prepare(VK_NULL_HANDLE, 64, 64, LookDownCamera(), Settings({rule}), toon_, stream, frame,
                                  kRoom, kTarget, 0, GrassProviderPlan(), {}, jitter_, false, false, nullptr);
        expect(result, GrassRenderStatus::PipelineUnavailable, "pipelines");
    }

    PicaPerspectiveCameraState noCamera = LookDownCamera();
    noCamera.cameraValid = false;
    expect(Prepare(Settings({rule}), frame, GrassProviderPlan(), noCamera), GrassRenderStatus::CameraUnavailable,
           "camera");

    // The mesh from the first row is still published. The count of meshes is reported even though
    // there is no rule to match them with.
    EXPECT_GT(GrassSceneBridge::Instance().Size(), 0u);
    expect(Prepare(Settings({}), frame), GrassRenderStatus::NoTextureRules, "no sources, a mesh published");
    EXPECT_EQ(Telemetry().meshes, GrassSceneBridge::Instance().Size());

    // A budget of zero blades is its own status and is found before the textures are looked up.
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
    // This texture was observed in SetUp, so its mask is counted, but no published mesh carries
    // it: one mask and no match.
    expect(Prepare(Settings({Rule(3, kOtherTexture)}), frame), GrassRenderStatus::TextureNotOnEligibleSurface,
           "no match");
    EXPECT_EQ(Telemetry().masks, 1u);

    ++frame;
    // The mesh matches the rule by texture but belongs to another colour target, so it counts as a
    // match and not as scoped.
    Publish(kTexture, 1, frame, kTarget + 1);
    expect(Prepare(Settings({rule}), frame), GrassRenderStatus::SurfacesOfOtherRenderTarget, "another target");
    EXPECT_EQ(Telemetry().matches, 1u);
    EXPECT_EQ(Telemetry().scoped, 0u);

    // A build that fails (an adaptive capacity out of range) while another target's build holds a worker.
    ++frame;
    {
        // Counts builds on the builder's worker threads, hence atomic. The first build to start
        // waits in the latch; later ones pass straight through.
        std::atomic<int> builds{0};
        GrassPlacementBuildFixtures::BuildLatch latch;
        Impl().placements.builder.SetSeams({{}, [&] {
                                                if (builds++ == 0) {
                                                    latch.Enter();
                                                }
                                            }});
        // Queues an unrelated request whose build will hold the latch. Waiting until it has
        // entered fixes the order: otherwise the failing build below could start first, take the
        // latch itself and be pending instead of failed.
        Impl().placements.builder.ResolveOrQueue(GrassPlacementBuildFixtures::GridRequest(0x77));
        latch.WaitEntered(1);
        // The surface's own build fails while the unrelated one is still pending. The pass then
        // reports that placements are building, not an error, and the failure appears in its own
        // counter.
        InteractiveGrassSettings failing = Settings({rule});
        failing.Performance.MidrangeClustersEnabled = true;
        failing.Performance.MidrangeAdaptiveEnabled = true;
        failing.Performance.MidrangeAdaptiveCapacity = 1;
        Publish(kTexture, 5, frame);
        expect(Prepare(failing, frame), GrassRenderStatus::PlacementBuilding, "failed build, another pending");
        EXPECT_EQ(Telemetry().scoped, 1u);
        EXPECT_EQ(Telemetry().builder_failures, 1u);
        // The latch has to open before the wait, or the held build would never finish and the wait
        // never end. The seam is removed last but still inside this block, because it refers to
        // the counter and the latch by reference.
        latch.Open();
        Impl().placements.builder.WaitForIdle();
        Impl().placements.builder.SetSeams({});
    }

    ++frame;
    // The black texture is observed and its surface is in scope, so matching and building succeed;
    // the build just leaves no anchor to draw.
    Publish(kBlackTexture, 4, frame);
    expect(Prepare(Settings({Rule(4, kBlackTexture)}), frame), GrassRenderStatus::AnchorsRejected,
           "every anchor rejected");

    ++frame;
    Publish(kTexture, 1, frame);
    // The injected exception must not leave Prepare. It becomes the RendererError status, with its
    // text as the unavailable reason. A selection key is stored beforehand so that the check after
    // it proves the handler dropped it: a selection kept from before a fault must not be reused.
    Impl().prepareFaultForTesting = [] { throw std::runtime_error("injected grass fault"); };
    Impl().selectionCache.Store(GrassSelectionKey{});
    expect(Prepare(Settings({rule}), frame), GrassRenderStatus::RendererError, "exception");
    EXPECT_EQ(pass_.UnavailableReason(), "injected grass fault");
    EXPECT_FALSE(Impl().selectionCache.key.has_value());

    // With the fault removed the very next frame draws, so an error in one frame does not switch
    // the pass off.
    Impl().prepareFaultForTesting = nullptr;
    ++frame;
    Publish(kTexture, 1, frame);
    expect(Prepare(Settings({rule}), frame), GrassRenderStatus::Drawing, "the next frame");
    const GrassRenderTelemetrySnapshot telemetry = Telemetry();
    // Built during this frame: drawn, but counted as a queued request, not a ready one.
    EXPECT_EQ(telemetry.placements, 1u);
    // The counters are the frame's own: earlier rows queued builds too, yet one miss is reported.
    // The missed geometry is 0x900 + surface key 1 = 0x901.
    EXPECT_EQ(telemetry.ready_placements, 0u);
    EXPECT_EQ(telemetry.pending_placements, 1u);
    EXPECT_EQ(telemetry.miss_geometry, 0x901u);
    EXPECT_EQ(telemetry.builder_misses, 1u);
    EXPECT_GT(telemetry.anchors, 0u);
    ++frame;
    Publish(kTexture, 1, frame);
    // The same surface and rule on the next frame resolve to the placement built before, which
    // moves the count from pending to ready.
    expect(Prepare(Settings({rule}), frame), GrassRenderStatus::Drawing, "ready");
    EXPECT_EQ(Telemetry().ready_placements, 1u);
    EXPECT_EQ(Telemetry().pending_placements, 0u);
    EXPECT_EQ(Telemetry().builder_ready_hits, 1u);
    // The blade count the pass returns and the one in the telemetry have to agree.
    EXPECT_EQ(pass_.LastBladeCount(), Telemetry().visible_blades);
    EXPECT_EQ(pass_.LastMotionBladeCount(), 0u);  // no motion vectors asked for

    // A frame that stops before the selection clears the counts.
    off = Settings({rule});
    off.Quality = GrassQuality::Off;
    ++frame;
    // The frame before this one drew blades. Without clearing, their count would still be reported
    // for a frame that draws none.
    expect(Prepare(off, frame), GrassRenderStatus::Disabled, "quality off after drawing");
    EXPECT_EQ(pass_.LastBladeCount(), 0u);
}

class InteractiveGrassPrepareSurfaces : public InteractiveGrassPrepareTest {
    const char* IsolatedEntry() const override { return "frelk_grass_pass_prepare_surfaces_lavapipe"; }
};

// Prepares two surfaces that differ in how they are projected and follows both through the
// requests, the lighting requests, the prepared placements and the environment records. These
// lists run in parallel, so index 0 is the projected surface and index 1 the flat one throughout.
TEST_F(InteractiveGrassPrepareSurfaces, RequestsAndRecordsFollowTheSurfaceAndTheSettings) {
    std::uint64_t frame = 60;
    // Surface 1 is drawn with its own projection under a scaled and moved model; surface 2 is world space.
    const auto publishBoth = [&] {
        // Publish has already handed the plain mesh to the bridge; the changed copy takes its
        // place when it is published again below.
        GrassSceneMesh projected = Publish(kTexture, 1, frame);
        projected.world_space = false;
        projected.model_matrix = {2, 0, 0, 10, 0, 2, 0, 0, 0, 0, 2, 20, 0, 0, 0, 1};  // row-major
        // Object to clip: the camera's world-to-clip after the model, so the surface's own projection is
        // the camera's again.
        const std::array<float, 16> world = LookDownCamera().worldToClip;
        const auto& m = projected.model_matrix;
        // Builds clip = worldToClip * model in column-major order. The camera matrix is read by
        // column (k * 4 + r) and the row-major model by row (k * 4 + c), so the mixed indices are
        // deliberate. Using one layout for both would transpose the model and lose its
        // translation.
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
        // One light counts, but two are filled in, so a record that copied every slot would show
        // the second one.
        projected.shading.lightCount = 1;
        projected.shading.lights[0] = {{0, 1, 0}, {0.5f, 0.5f, 0.5f}, {0.1f, 0.1f, 0.1f}, true};
        projected.shading.lights[1] = {{1, 0, 0}, {1, 1, 1}, {1, 1, 1}, true};  // past the count
        GrassSceneBridge::Instance().Publish(projected);
        // The flat surface lies 400 along x, clear of the first one's 200-wide grid. Its fog is
        // switched on too, yet its record must have none, because it is not drawn with its own
        // projection.
        GrassSceneMesh flat = Publish(kTexture, 2, frame, kTarget, 400.0f);
        flat.shading.fog.enabled = true;
        flat.anchor_key = 0;
        GrassSceneBridge::Instance().Publish(flat);
        return std::pair{projected, flat};
    };
    // The pair is kept because the expected versions and identities below are computed from
    // exactly these meshes. Later frames assign to the same names with std::tie.
    auto [projected, flat] = publishBoth();
    // A direction of 90 degrees should give the vector (cos, sin) = (0, 1), and a strength of 1
    // should switch the wind on in the record.
    InteractiveGrassSettings settings = Settings({Rule(9, kTexture)});
    settings.Wind.Strength = 1.0f;
    settings.Wind.DirectionDegrees = 90.0f;
    EXPECT_TRUE(Prepare(settings, frame));
    EXPECT_EQ(Telemetry().status, GrassRenderStatus::Drawing);
    ASSERT_EQ(Impl().requests.size(), 2u);
    ASSERT_EQ(Impl().prepared.size(), 2u);

    // Requests: the version and the world identity from the mesh, the rule and the settings.
    for (std::size_t i = 0; i < 2; ++i) {
        const GrassSceneMesh& mesh = i == 0 ? projected : flat;
        const GrassAsyncPlacementRequest& request = Impl().requests[i];
        // The version combines the mesh's source version, the rule with the generation settings,
        // and the bit pattern of the culling cluster size. A change in any of them gives another
        // version and so another build instead of a stale placement. The float is copied as raw
        // bits because the mix works on integers.
        const std::uint64_t x =
            mesh.source_version ^ GrassPlacementRuleVersion(settings.Sources[0], settings.Generation);
        std::uint32_t k = 0;
        std::memcpy(&k, &settings.Performance.CullingClusterSize, 4);
        EXPECT_EQ(request.placement_version, x ^ ((x << 6) + k + (x >> 2) + 0x9E3779B97F4A7C15ull));
        std::uint64_t world = 0xcbf29ce484222325ull;
        // FNV-1a, byte by byte: xor first, then multiply. The order and the sizes of the fields
        // below are part of the identity, so a field added, moved or widened in the pass changes
        // every world value.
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
        // The rule id takes part beside the texture, so two rules on the same texture and mesh do
        // not share a placement. The texture slot adds a single byte.
        add(&settings.Sources[0].RuleId, 4);
        add(&mesh.texture_slot, 1);
        EXPECT_EQ(request.world, world);
        EXPECT_EQ(request.frame, frame);
        EXPECT_EQ(request.budget, 4096u);
        EXPECT_EQ(request.mask_texture, kTexture);
        // No shadow history was handed to Prepare, so the build is not asked for a shadow grid.
        EXPECT_EQ(request.shadow, 0u);
        EXPECT_EQ(Impl().prepared[i].placement->world, request.world);

        // The lighting request names the draw by its submission and covers the 9 vertices of the
        // grid; the frame id serves as its serial.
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
    EXPECT_EQ(camera.position_to_clip, LookDownCamera().worldToClip);
    // The same point is taken to clip space in two ways: from object space by the draw's matrix,
    // and from world space by the pass's. The pass therefore has to undo the model. For example,
    // (100, 0, 50) lies at (210, 0, 120) in the world. The tolerance grows with the value, since
    // clip coordinates can be large.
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
    // Twice the pixel jitter over the 64-pixel extent, because normalised device coordinates span
    // 2 across the target.
    EXPECT_NEAR(own.jitter_ndc[0], 2.0f * 0.5f / 64.0f, 1e-7f);
    EXPECT_NEAR(own.jitter_ndc[1], 2.0f * -0.25f / 64.0f, 1e-7f);
    // The eye comes back out of the perspective matrix.
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(camera.selection_camera[c], LookDownCamera().eye[c], 0.05f);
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
    // This slot tells the shading whether the surface has lights: 1 for the surface with one
    // light, 0 for the one without. It also drops to 0 below, when the settings turn lighting off.
    EXPECT_EQ(lit.toon.values[13], 1.0f);
    EXPECT_EQ(unlit.toon.values[13], 0.0f);
    // Compared with a tolerance, because the cosine of 90 degrees is not exactly zero in floating
    // point.
    EXPECT_NEAR(lit.wind_direction_time[0], 0.0f, 1e-6f);
    EXPECT_NEAR(lit.wind_direction_time[1], 1.0f, 1e-6f);
    EXPECT_EQ(lit.wind_detail[3], 1.0f);
    EXPECT_NEAR(lit.texture_color[0], 1.0f, 1e-6f);  // the white texture's average
    EXPECT_EQ(lit.camera_position[0], own.selection_camera[0]);
    // Motion was not asked for, so the whole motion state stays zero.
    EXPECT_EQ(lit.motion_state, GrassVec4{});
    // One environment record per prepared surface.
    EXPECT_EQ(Impl().environments.size(), 2u);

    // Without fog reception, or without wind strength, those parts stay off.
    ++frame;
    // The meshes are published again for the new frame with fog still on, so a missing fog colour
    // and table can come only from the settings.
    std::tie(projected, flat) = publishBoth();
    settings.Appearance.ReceiveFog = false;
    settings.Wind.Strength = 0.0f;
    EXPECT_TRUE(Prepare(settings, frame));
    ASSERT_EQ(Impl().prepared.size(), 2u);
    EXPECT_EQ(Impl().prepared[0].environment.color_and_mode, GrassVec4{});
    EXPECT_EQ(Impl().prepared[0].environment.lut[3], (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_EQ(Impl().prepared[0].environment.wind_detail[3], 0.0f);

    // Without lighting reception no lighting is asked for and no light shades the blades.
    ++frame;
    // Fog reception and wind strength are still off from the step before; only the lighting
    // changes here.
    std::tie(projected, flat) = publishBoth();
    settings.Appearance.ReceiveLighting = false;
    EXPECT_TRUE(Prepare(settings, frame));
    ASSERT_EQ(Impl().lightingRequests.size(), 2u);
    // The request keeps its place with zero vertices instead of being removed, so the list stays
    // parallel to the surfaces.
    EXPECT_EQ(Impl().lightingRequests[0].vertexCount, 0u);
    EXPECT_EQ(Impl().prepared[0].environment.toon.values[13], 0.0f);
}

class InteractiveGrassPrepareFrames : public InteractiveGrassPrepareTest {
    const char* IsolatedEntry() const override { return "frelk_grass_pass_prepare_frames_lavapipe"; }
};

// Runs one pass through frames 10 to 17 and follows the state that outlives a frame: the wind
// clock, the static anchor tables with their generation, and the motion history. The steps build
// on each other, so the frame ids and their gap matter.
TEST_F(InteractiveGrassPrepareFrames, ClockStaticTablesMotionAndTemporalReset) {
    const GrassPlacementRule first = Rule(1, kTexture);
    const GrassPlacementRule second = Rule(2, kOtherTexture);
    // Two surfaces with different textures, one for each rule, so reordering the rules reorders
    // the placements.
    const auto publish = [&](std::uint64_t frame) {
        Publish(kTexture, 1, frame);
        Publish(kOtherTexture, 2, frame, kTarget, 400.0f);
    };

    // The same frame id twice without a visual clock: one wind time; a new frame id: 1/60 s later.
    publish(10);
    // Motion is on from the first frame, so that frame fills the history the next one reads.
    EXPECT_TRUE(Prepare(Settings({first, second}), 10, GrassProviderPlan(), LookDownCamera(), true));
    ASSERT_EQ(Impl().prepared.size(), 2u);
    const float windTime = Impl().prepared[0].environment.wind_direction_time[2];
    EXPECT_EQ(Impl().staticGeneration, 1u);
    // The first anchors are running sums: the first placement starts at 0 and the second where the
    // first one's anchors end.
    EXPECT_EQ(Impl().firstAnchors, (std::vector<std::uint32_t>{0, Impl().prepared[1].first_anchor}));
    const std::uint32_t firstCount = Impl().prepared[1].first_anchor;
    EXPECT_GT(firstCount, 0u);
    EXPECT_EQ(Impl().totalAnchors, Telemetry().anchors);
    EXPECT_FALSE(Impl().frameShadowGrid);
    EXPECT_EQ(Impl().prepared[0].environment.motion_state[2], 0.0f);  // first sight

    // A second Prepare with the same frame id, as with a second target in one frame. The clock
    // moves with the frame id and not with the number of calls.
    EXPECT_TRUE(Prepare(Settings({first, second}), 10, GrassProviderPlan(), LookDownCamera(), true));
    EXPECT_EQ(Impl().prepared[0].environment.wind_direction_time[2], windTime);
    EXPECT_EQ(Impl().staticGeneration, 1u);  // the same set: nothing rebuilt

    publish(11);
    EXPECT_TRUE(Prepare(Settings({first, second}), 11, GrassProviderPlan(), LookDownCamera(), true));
    // The record now holds the previous frame's values. The camera and the jitter have not
    // changed, so the previous matrix and jitter must equal the current ones, while the previous
    // time is the earlier wind time.
    const GrassEnvironmentRecord& next = Impl().prepared[0].environment;
    EXPECT_FLOAT_EQ(next.wind_direction_time[2], windTime + 1.0f / 60.0f);
    EXPECT_EQ(next.motion_state[2], 1.0f);  // the previous frame's record
    EXPECT_EQ(next.previous_position_to_clip, Impl().prepared[0].position_to_clip);
    EXPECT_EQ(next.previous_camera_time[3], windTime);
    EXPECT_EQ(next.motion_state[0], Impl().prepared[0].jitter_ndc[0]);
    EXPECT_EQ(Impl().staticGeneration, 1u);

    // Reordered rules make the same placements active in another order: the tables are rebuilt.
    publish(12);
    EXPECT_TRUE(Prepare(Settings({second, first}), 12, GrassProviderPlan(), LookDownCamera(), true));
    // The tables follow the order of the active placements, not just their set. Without a rebuild
    // the first anchors would point into the other placement's range.
    EXPECT_EQ(Impl().staticGeneration, 2u);
    ASSERT_EQ(Impl().activeSet.size(), 2u);
    EXPECT_EQ(Impl().activePlacements[1]->world, Impl().prepared[1].placement->world);
    // The motion history survives the reordering because it is looked up by world, room and target
    // instead of by position in the list.
    EXPECT_EQ(Impl().prepared[0].environment.motion_state[2], 1.0f);

    // A gap of a frame breaks the motion history.
    publish(14);
    // Frame 13 never came, so the records of frame 12 are not the previous frame's and must not
    // give motion. Frame 14 still stores its own, which is why the history holds two entries
    // again.
    EXPECT_TRUE(Prepare(Settings({second, first}), 14, GrassProviderPlan(), LookDownCamera(), true));
    EXPECT_EQ(Impl().prepared[0].environment.motion_state[2], 0.0f);
    EXPECT_EQ(Impl().motionHistory.size(), 2u);

    // Without motion vectors the history goes.
    publish(15);
    // Motion is off by default in Prepare. Kept records would be stale by the time motion vectors
    // are asked for again, so the history is emptied.
    EXPECT_TRUE(Prepare(Settings({second, first}), 15));
    EXPECT_TRUE(Impl().motionHistory.empty());
    publish(16);
    EXPECT_TRUE(Prepare(Settings({second, first}), 16, GrassProviderPlan(), LookDownCamera(), true));
    EXPECT_EQ(Impl().motionHistory.size(), 2u);

    // The temporal reset drops the key, the history and the clock; the tables and placements stay.
    Impl().selectionCache.Store(GrassSelectionKey{});
    // The generation is remembered so the checks can show that a temporal reset does not cost a
    // rebuild of the static tables.
    const std::uint64_t generation = Impl().staticGeneration;
    pass_.ResetTemporalState();
    // The stored key stands for a selection that could be reused; after the reset nothing may
    // match it.
    EXPECT_FALSE(Impl().selectionCache.key.has_value());
    EXPECT_TRUE(Impl().motionHistory.empty());
    EXPECT_FALSE(Impl().fallbackFrameValid);
    EXPECT_EQ(Impl().fallbackSeconds, 0.0);
    EXPECT_EQ(Impl().staticGeneration, generation);
    EXPECT_EQ(Impl().activePlacements.size(), 2u);
    publish(17);
    EXPECT_TRUE(Prepare(Settings({second, first}), 17, GrassProviderPlan(), LookDownCamera(), true));
    // The clock started again from zero, and the first frame after that adds one step of 1/60 s.
    // The tables are not rebuilt, so the generation is unchanged.
    EXPECT_FLOAT_EQ(Impl().prepared[0].environment.wind_direction_time[2], 1.0f / 60.0f);
    EXPECT_EQ(Impl().staticGeneration, generation);

    // Shutdown leaves nothing of the preparation behind.
    vkDeviceWaitIdle(device_->Device());
    pass_.Shutdown();
    EXPECT_TRUE(Impl().prepared.empty());
    EXPECT_TRUE(Impl().requests.empty());
    EXPECT_TRUE(Impl().activePlacements.empty());
    EXPECT_TRUE(Impl().activeSet.empty());
    // The generation goes back to zero with the tables, so a later start cannot take old contents
    // for current ones.
    EXPECT_EQ(Impl().staticGeneration, 0u);
    EXPECT_TRUE(Impl().motionHistory.empty());
    EXPECT_EQ(Impl().lighting[0].Sampler(), VK_NULL_HANDLE);
}

class InteractiveGrassPrepareShadowWish : public InteractiveGrassPrepareTest {
    const char* IsolatedEntry() const override { return "frelk_grass_pass_prepare_shadow_wish_lavapipe"; }
};

// The plan lists a single one of the two shadow resources the grid depends on. The pass must then
// still draw, but neither ask the build for a grid nor use one itself. The second half moves the
// wind over to the visual clock.
TEST_F(InteractiveGrassPrepareShadowWish, AGraphWithoutTheDepthHistoryDrawsWithoutTheShadowGrid) {
    // A usable shadow history by every handle and figure; the grid would also need resource 32.
    NriDirectionalShadowHistorySnapshot shadows;
    // Made-up handles that are only good for a null check. No Vulkan call may receive them, so the
    // decision against the grid has to come before any of them is bound.
    shadows.atlas = reinterpret_cast<VkImage>(std::uintptr_t{0x10});
    shadows.atlasView = reinterpret_cast<VkImageView>(std::uintptr_t{0x20});
    shadows.receiverSampler = reinterpret_cast<VkSampler>(std::uintptr_t{0x30});
    shadows.displayedLayoutView = reinterpret_cast<VkImageView>(std::uintptr_t{0x40});
    shadows.layout.levelCount = 2;
    shadows.frameId = 20;
    shadows.strength = 1.0f;
    EffectGeometryProviderPlan plan = GrassProviderPlan();
    // The read mask has one bit per effect resource, at the position of its enum value. The depth
    // history's bit is left out here; the shadow grid tests set both.
    plan.readMask = std::uint64_t{1} << static_cast<unsigned>(EffectResource::DirectionalShadowMapHistory);
    Publish(kTexture, 1, 20);
    EXPECT_TRUE(Prepare(Settings({Rule(1, kTexture)}), 20, plan, LookDownCamera(), false, shadows));
    EXPECT_EQ(Telemetry().status, GrassRenderStatus::Drawing);
    ASSERT_EQ(Impl().requests.size(), 1u);
    EXPECT_EQ(Impl().requests[0].shadow, 0u);
    EXPECT_FALSE(Impl().frameShadowGrid);

    // Once the visual clock is published, the wind runs on its time instead of the frame count.
    VisualClock::Instance().Publish(0.05, false, 5);
    // Counting 1/60 s per frame, two frames would reach about 0.033 s. The check below for more
    // than 0.05 s can therefore pass only on the published time.
    VisualClock::Instance().Publish(0.05, false, 6);
    Publish(kTexture, 1, 21);
    EXPECT_TRUE(Prepare(Settings({Rule(1, kTexture)}), 21, plan, LookDownCamera(), false, shadows));
    ASSERT_EQ(Impl().prepared.size(), 1u);
    EXPECT_FLOAT_EQ(Impl().prepared[0].environment.wind_direction_time[2],
                    static_cast<float>(VisualClock::Instance().Snapshot().totalSeconds));
    EXPECT_GT(Impl().prepared[0].environment.wind_direction_time[2], 0.05f);
}

// Adds real shadow resources to the base fixture: images and a sampler which the grid program can
// sample on the device. They are made on the first call of Shadows and destroyed in TearDown.
class InteractiveGrassPrepareShadowGrid : public InteractiveGrassPrepareTest {
protected:
    const char* IsolatedEntry() const override { return "frelk_grass_pass_prepare_shadow_grid_lavapipe"; }

    void TearDown() override {
        // The images and the sampler belong to the device, so they go before the base TearDown
        // releases it. The check covers a SetUp that ended before the device was made.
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
        // The handles are copied into atlases_, which is the list TearDown destroys from.
        wexor::test::vulkan::HeadlessImage image = wexor::test::vulkan::MakeHeadlessImage(
            *device_, VK_FORMAT_R32_SFLOAT, {1, 1}, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
            VK_IMAGE_ASPECT_COLOR_BIT);
        commands_->Submit([&](VkCommandBuffer cmd) {
            const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            auto barrier = VkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
            barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = image.image;
            barrier.subresourceRange = range;
            // Undefined as the old layout throws away the previous contents, which is fine because
            // the clear overwrites the whole image.
            barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr,
                                 0, nullptr, 1, &barrier);
            VkClearColorValue color{};
            color.float32[0] = 1.0f;
            vkCmdClearColorImage(cmd, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &color, 1, &range);
            // The second barrier makes the clear's writes visible to the compute stage, where the
            // shadow atlas is read, and moves the image into the layout a sampled image needs.
            // Without it the read would race with the clear, which synchronisation validation
            // reports.
            barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
            barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
            vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0,
                                 nullptr, 0, nullptr, 1, &barrier);
        });
        atlases_.push_back(image);
        // The reference points into a vector, so the next call of Atlas may invalidate it. Shadows
        // ignores it and reads the images by index.
        return atlases_.back();
    }

    NriDirectionalShadowHistorySnapshot Shadows(std::uint64_t frame) {
        // A null sampler marks the first call. Two images are made: index 0 serves as the atlas
        // and index 1 as the displayed layout, and later calls reuse both.
        if (sampler_ == VK_NULL_HANDLE) {
            auto info = VkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
            info.magFilter = info.minFilter = VK_FILTER_NEAREST;
            info.addressModeU = info.addressModeV = info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
            EXPECT_EQ(vkCreateSampler(device_->Device(), &info, nullptr, &sampler_), VK_SUCCESS);
            Atlas();
            Atlas();
        }
        // Everything but the frame id is the same on every call. The id is a parameter because the
        // history may come from an earlier frame than the one being prepared, as in the
        // diagnostics test.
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

// Two placements with a grid each are joined into shared arrays. Indices that were local to the
// second placement must then be shifted by the sizes of the first, and the checks compute those
// shifts on their own.
TEST_F(InteractiveGrassPrepareShadowGrid, ConcatenatesTheGridsOfTheActivePlacementsAndEvaluatesThem) {
    EffectGeometryProviderPlan plan = GrassProviderPlan();
    // Both shadow resources are readable, the condition the previous fixture left unmet.
    plan.readMask = (std::uint64_t{1} << static_cast<unsigned>(EffectResource::DirectionalShadowMapHistory)) |
                    (std::uint64_t{1} << static_cast<unsigned>(EffectResource::DirectionalShadowDepthHistory));
    const InteractiveGrassSettings settings = Settings({Rule(1, kTexture), Rule(2, kOtherTexture)});
    // Two frames, so that the second can show an unchanged set with the shadow flag on does not
    // rebuild the tables.
    for (std::uint64_t frame : {40u, 41u}) {
        Publish(kTexture, 1, frame);
        Publish(kOtherTexture, 2, frame, kTarget, 400.0f);
        EXPECT_TRUE(Prepare(settings, frame, plan, LookDownCamera(), false, Shadows(frame)));
        EXPECT_EQ(Telemetry().status, GrassRenderStatus::Drawing) << pass_.UnavailableReason();
    }
    InteractiveGrassPass::Impl& impl = Impl();
    EXPECT_EQ(impl.staticGeneration, 1u);  // the same set and flag on the second frame
    ASSERT_EQ(impl.prepared.size(), 2u);
    // Now the build itself is asked for the grid, since the request carries the wish for it.
    EXPECT_EQ(impl.requests[0].shadow, 1u);
    EXPECT_TRUE(impl.frameShadowGrid);
    // Lighting has two variants and the sampler shows which one was set up: index 1 with the
    // shadow grid, index 0 without.
    EXPECT_NE(impl.lighting[1].Sampler(), VK_NULL_HANDLE);  // the shadowed receivers' lighting
    EXPECT_EQ(impl.lighting[0].Sampler(), VK_NULL_HANDLE);
    EXPECT_TRUE(impl.shadowGrid.Available());

    const GrassWorldPlacement& a = *impl.prepared[0].placement;
    const GrassWorldPlacement& b = *impl.prepared[1].placement;
    // Both grids must exist before their sizes are used below; otherwise the comparisons could
    // pass on empty arrays.
    ASSERT_TRUE(GrassPlacementHasShadowGrid(a));
    ASSERT_TRUE(GrassPlacementHasShadowGrid(b));
    ASSERT_EQ(impl.shadowPoints.size(), a.shadowGridPoints.size() + b.shadowGridPoints.size());
    // References have one entry per anchor, so they share the anchor numbering. Points and
    // surfaces have counts of their own.
    ASSERT_EQ(impl.shadowReferences.size(), impl.totalAnchors);
    ASSERT_EQ(impl.shadowSurfaces.size(), a.shadowSurfaces.size() + b.shadowSurfaces.size());
    // The shifts for the second placement. If the first has 10 points, the second's local point 3
    // becomes 13.
    const auto points = static_cast<std::uint32_t>(a.shadowGridPoints.size());
    const auto surfaces = static_cast<std::uint32_t>(a.shadowSurfaces.size());
    const std::uint32_t first = impl.prepared[1].first_anchor;
    // A reference is found by its anchor number, so the index is shifted by the first anchor,
    // while the two points it names are shifted by the point count. Mixing up the two shifts would
    // blend shadows from the other surface.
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

// Prepares frames 30 and 31 with a history from frame 29 and looks for the grid line of the first
// alone. Keeping the history frame different from the prepared one shows that the line prints both
// ids.
TEST_F(InteractiveGrassPrepareShadowGridDiagnostics, PrintsTheGridLineEveryThirtiethFrame) {
    EffectGeometryProviderPlan plan = GrassProviderPlan();
    plan.readMask = (std::uint64_t{1} << static_cast<unsigned>(EffectResource::DirectionalShadowMapHistory)) |
                    (std::uint64_t{1} << static_cast<unsigned>(EffectResource::DirectionalShadowDepthHistory));
    const InteractiveGrassSettings settings = Settings({Rule(1, kTexture)});
    const NriDirectionalShadowHistorySnapshot shadows = Shadows(29);
    ::testing::internal::CaptureStderr();
    // 30 is a multiple of 30 and 31 is not, so exactly one of the two frames may print.
    for (std::uint64_t frame : {30u, 31u}) {
        Publish(kTexture, 1, frame);
        EXPECT_TRUE(Prepare(settings, frame, plan, LookDownCamera(), false, shadows));
    }
    const std::string output = ::testing::internal::GetCapturedStderr();
    // Checked after the capture has ended. The expected text below uses the pass's state after
    // frame 31, which matches frame 30 because the same surface, rule and view were prepared.
    ASSERT_TRUE(Impl().frameShadowGrid) << pass_.UnavailableReason();
    const std::string points = std::to_string(Impl().shadowPoints.size());
    // The instance count: the budget when the GPU selects (indirect draws), else the CPU's roots.
    ASSERT_FALSE(Impl().frame.batches.empty());
    const std::string roots = std::to_string(Impl().frame.batches[0].indirect ? 4096u : Impl().visibleRoots.size());
    EXPECT_NE(output.find("[grass-shadow-grid] frame=30 history=29 points=" + points + " roots=" + roots +
                          " placements=1 refined="),
              std::string::npos)
        << output;
    EXPECT_NE(output.find(" tavik=0 maresh=0\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("[grass-shadow-grid] frame=31"), std::string::npos) << output;
    // The same point count closes the static table line, including its line break, so nothing may
    // follow it there.
    EXPECT_NE(output.find(" shadow_points=" + points + "\n"), std::string::npos) << output;
}

class InteractiveGrassPrepareDiagnostics : public InteractiveGrassPrepareTest {
    const char* IsolatedEntry() const override { return "frelk_grass_pass_prepare_diagnostics_lavapipe"; }
};

// Without a lighting source or shadows, the first frame should report unavailable lighting for one
// request and one rebuild of the static tables; the second frame should print neither line.
TEST_F(InteractiveGrassPrepareDiagnostics, PrintsTheLightingAndStaticTableLines) {
    Publish(kTexture, 1, 30);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(Prepare(Settings({Rule(1, kTexture)}), 30));
    Publish(kTexture, 1, 31);
    EXPECT_TRUE(Prepare(Settings({Rule(1, kTexture)}), 31));
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("Grass native surface lighting: frame=30 available=0 requested=1\n"), std::string::npos)
        << output;
    EXPECT_EQ(output.find("Grass native surface lighting: frame=31"), std::string::npos) << output;
    // The rebuild time varies from run to run, so the line is matched in two pieces around it. The
    // second search starts at the position of the first, so the counts cannot come from an earlier
    // line.
    const std::size_t entry = output.find("[grass-entry] frame=30 static_rebuild_ms=");
    ASSERT_NE(entry, std::string::npos) << output;
    const std::string expected = " sources=1 anchors=" + std::to_string(Impl().totalAnchors) + " shadow_points=0\n";
    EXPECT_NE(output.find(expected, entry), std::string::npos) << output;
    EXPECT_EQ(output.find("[grass-entry] frame=31"), std::string::npos) << output;  // nothing rebuilt
}

// The selection, the instances, the uploads and the draw, end to end: Prepare and DrawPrepared in one
// command buffer, as the renderer records them, into targets of 1, 7 and 8 colour attachments.
constexpr std::array<VkFormat, 8> kEndToEndColorFormats = {
    VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,    VK_FORMAT_R16G16B16A16_SFLOAT,
    VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R32G32B32A32_UINT, VK_FORMAT_R16G16B16A16_UNORM,
};
// The side of the square targets in pixels, used for the images, the viewport given to the pass
// and the read-back buffers.
constexpr std::uint32_t kEndToEndSide = 64;

// Extends the base fixture from preparing to drawing. PrepareAndDraw records a frame into fresh
// images and reads colour and depth back, and ExpectedBlades works out the selection again by a
// plain loop to compare with.
class InteractiveGrassEndToEndTest : public InteractiveGrassPrepareTest {
protected:
    void TearDown() override {
        // Images and buffers of all frames are kept until here, so no frame's targets are
        // destroyed while a later one is still recorded. They must go before the device does.
        if (device_) {
            vkDeviceWaitIdle(device_->Device());
            for (wexor::test::vulkan::HeadlessImage& image : images_) {
                wexor::test::vulkan::DestroyHeadlessImage(*device_, image);
            }
            for (wexor::test::vulkan::HeadlessBuffer& buffer : buffers_) {
                wexor::test::vulkan::DestroyHeadlessBuffer(*device_, buffer);
            }
        }
        InteractiveGrassPrepareTest::TearDown();
    }

    // What a frame left behind: the two return values of the pass, and the pixel counts that prove
    // the blades reached the targets.
    struct DrawnFrame {
        bool prepared = false;
        bool drawn = false;
        std::size_t covered = 0;       // pixels of attachment 0 the blades wrote
        std::size_t depthWritten = 0;  // depth pixels nearer than the clear value
    };

    // The surface as a draw with its own projection (the camera's), so that its PICA depth mapping applies:
    // depth 0.25 + z / 2.
    void PublishProjected(std::uint64_t frame) {
        GrassSceneMesh mesh = Publish(kTexture, 1, frame);
        mesh.world_space = false;
        // PICA clip depth runs from -w to 0: the camera's matrix with its z row negated.
        mesh.clip_matrix = LookDownCamera().worldToClip;
        // In column-major order the z row is element 2 of each column. With z negated and a scale
        // of -0.5 the two signs cancel: depth = 0.25 + (-0.5)(-z) = 0.25 + z / 2, so z = 0 gives
        // 0.25 and z = 1 gives 0.75.
        for (int c = 0; c < 4; ++c) {
            mesh.clip_matrix[c * 4 + 2] = -mesh.clip_matrix[c * 4 + 2];
        }
        mesh.clip_matrix_valid = true;
        // Not the identity mapping (-1, 0) under the draw's own projection, so written by the program.
        mesh.shading.depth = {-0.5f, 0.25f, false, true};
        GrassSceneBridge::Instance().Publish(mesh);
    }

    // Makes the attachments, records the preparation, the draw and the copies into one command
    // buffer, and counts the pixels that were written. Other than 1, 7 and 8, no attachment count
    // has a requirement mask that fits it.
    DrawnFrame PrepareAndDraw(const InteractiveGrassSettings& settings, std::uint64_t frame, std::uint32_t colors,
                              std::uint32_t target = kTarget) {
        using namespace wexor::test::vulkan;
        std::vector<HeadlessImage> color;
        for (std::uint32_t i = 0; i < colors; ++i) {
            color.push_back(MakeHeadlessImage(*device_, kEndToEndColorFormats[i], {kEndToEndSide, kEndToEndSide},
                                              VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                                              VK_IMAGE_ASPECT_COLOR_BIT));
            // The lists in the fixture own the images; the local copies are just handles for this
            // recording.
            images_.push_back(color.back());
        }
        const HeadlessImage depth = MakeHeadlessImage(
            *device_, VK_FORMAT_D32_SFLOAT, {kEndToEndSide, kEndToEndSide},
            VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, VK_IMAGE_ASPECT_DEPTH_BIT);
        images_.push_back(depth);
        // 64 x 64 pixels of 4 bytes are 16,384 bytes. The first colour format and the depth format
        // both take 4 bytes a pixel, so one size fits both buffers.
        const VkDeviceSize bytes = kEndToEndSide * kEndToEndSide * 4;
        const HeadlessBuffer colorBytes = MakeHeadlessBuffer(*device_, bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        const HeadlessBuffer depthBytes = MakeHeadlessBuffer(*device_, bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        buffers_.push_back(colorBytes);
        buffers_.push_back(depthBytes);
        // Dynamic rendering is used through its extension entry points, which have to be fetched
        // from the device.
        const auto begin = reinterpret_cast<PFN_vkCmdBeginRenderingKHR>(
            vkGetDeviceProcAddr(device_->Device(), "vkCmdBeginRenderingKHR"));
        const auto end =
            reinterpret_cast<PFN_vkCmdEndRenderingKHR>(vkGetDeviceProcAddr(device_->Device(), "vkCmdEndRenderingKHR"));
        // The mask has one bit for each attachment after the first: none for 1, six bits (0x3f)
        // for 7 and seven bits (0x7f) for 8.
        const RendererDuomar::PicaAttachmentRequirements attachments{
            static_cast<std::uint8_t>(colors == 1 ? 0 : (colors == 7 ? 0x3f : 0x7f))};
        const EffectGeometryProviderPlan plan = GrassProviderPlan();
        RendererDuomar::PicaResolvedDrawStreamView stream;
        stream.frameId = frame;
        DrawnFrame result;
        commands_->Submit([&](VkCommandBuffer commands) {
            // Recorded before rendering begins, because Vulkan allows neither dispatches nor
            // transfers inside a rendering instance.
            result.prepared = pass_.Prepare(commands, kEndToEndSide, kEndToEndSide, LookDownCamera(), settings, toon_,
                                            stream, frame, kRoom, target, static_cast<std::uint32_t>(frame % 2), plan,
                                            {}, jitter_, false, false, nullptr);
            std::vector<VkImageMemoryBarrier> barriers;
            for (const HeadlessImage& image : color) {
                auto barrier = VkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
                barrier.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
                // The attachments are cleared on load, so their earlier contents need not be kept.
                barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
                barrier.newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
                barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
                barrier.image = image.image;
                barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
                barriers.push_back(barrier);
            }
            auto depthBarrier = VkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
            depthBarrier.dstAccessMask =
                VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
            depthBarrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            depthBarrier.newLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
            depthBarrier.srcQueueFamilyIndex = depthBarrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            depthBarrier.image = depth.image;
            depthBarrier.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                                 VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, 0, nullptr, 0, nullptr,
                                 static_cast<std::uint32_t>(barriers.size()), barriers.data());
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                                 VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
                                 0, 0, nullptr, 0, nullptr, 1, &depthBarrier);
            std::vector<VkRenderingAttachmentInfo> colorInfos;
            for (const HeadlessImage& image : color) {
                auto info = VkStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
                info.imageView = image.view;
                info.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
                // The clear value is left at zero, so any colour found in attachment 0 afterwards
                // was written by a blade.
                info.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
                info.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
                colorInfos.push_back(info);
            }
            auto depthInfo = VkStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
            depthInfo.imageView = depth.view;
            depthInfo.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
            depthInfo.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
            depthInfo.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            // The far end of the depth range. A pixel below 1.0 was therefore written by the draw.
            depthInfo.clearValue.depthStencil = {1.0f, 0};
            auto rendering = VkStruct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
            rendering.renderArea = {{0, 0}, {kEndToEndSide, kEndToEndSide}};
            rendering.layerCount = 1;
            rendering.colorAttachmentCount = colors;
            rendering.pColorAttachments = colorInfos.data();
            rendering.pDepthAttachment = &depthInfo;
            begin(commands, &rendering);
            // Relies on the Prepare recorded above in the same command buffer. It gets the same
            // extent and plan, and returns false when that frame prepared nothing.
            result.drawn = pass_.DrawPrepared(commands, kEndToEndSide, kEndToEndSide, plan, attachments);
            end(commands);

            // Only attachment 0 and the depth are read back. Copying the earlier barriers keeps
            // the image and the range, so just the access masks and the layouts change.
            VkImageMemoryBarrier toCopy = barriers.front();
            toCopy.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
            toCopy.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
            toCopy.oldLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            toCopy.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
            VkImageMemoryBarrier depthToCopy = depthBarrier;
            depthToCopy.srcAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
            depthToCopy.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
            depthToCopy.oldLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
            depthToCopy.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
            // Both transitions wait for the end of the attachment writes: the colour output stage
            // for colour, the late fragment tests for depth.
            const std::array<VkImageMemoryBarrier, 2> copies = {toCopy, depthToCopy};
            vkCmdPipelineBarrier(
                commands, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
                VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 2, copies.data());
            // A zero row length means tightly packed rows, which the pixel loop below depends on.
            // The region is used again for the depth with only its aspect changed.
            VkBufferImageCopy region{};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {kEndToEndSide, kEndToEndSide, 1};
            vkCmdCopyImageToBuffer(commands, color.front().image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                   colorBytes.buffer, 1, &region);
            region.imageSubresource.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
            vkCmdCopyImageToBuffer(commands, depth.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, depthBytes.buffer, 1,
                                   &region);
            // Makes the copied bytes visible to the host, which reads them through the mapped
            // pointers.
            auto toHost = VkStruct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
            toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0,
                                 nullptr, 0, nullptr);
        });
        // Valid only once the submitted work has finished, so the reads come after Submit and not
        // inside its lambda.
        const auto* rgba = static_cast<const std::uint8_t*>(colorBytes.mapped);
        const auto* depths = static_cast<const float*>(depthBytes.mapped);
        for (std::size_t i = 0; i < kEndToEndSide * kEndToEndSide; ++i) {
            // Alpha is left out: the colour channels alone decide whether a pixel counts as
            // covered.
            result.covered += (rgba[4 * i] | rgba[4 * i + 1] | rgba[4 * i + 2]) != 0 ? 1 : 0;
            result.depthWritten += depths[i] < 1.0f ? 1 : 0;
        }
        return result;
    }

    // What the selection keeps, blade by blade and without its cluster walk: within the draw distance,
    // kept by the LOD at that distance, and (with frustum culling) reaching into the view.
    std::size_t ExpectedBlades(const InteractiveGrassSettings& settings) {
        // Reads the placements of the last Prepare, so it must be called after PrepareAndDraw and
        // with the same settings. It visits each anchor directly, which makes it independent of
        // the clusters and workers it is used to check.
        const GrassLodEvaluator evaluator(BuildGrassLodPolicy(settings));
        const GrassAppearanceSettings& a = settings.Appearance;
        const GrassPerformanceSettings& p = settings.Performance;
        // The largest sideways lean of a blade as a multiple of its height, from the interaction
        // bend, the shape variation and the curvature together.
        const float e = settings.TavikInteraction.MaximumBend + a.ShapeVariation * 0.35f +
                        a.BladeCurvature * (a.ShapeVariation + 1.0f);
        // Extra reach of a far tuft, again as a multiple of the height: the widest blade times the
        // tuft's spread, over the smallest height. With a spread of 1 and 3 blades the factor is 1
        // * 2 + 1 = 3 blade widths. The lower limit on the height avoids a division by zero.
        const float t = p.FarTuftsEnabled ? settings.Generation.BladeWidthMax *
                                                (p.FarTuftSpread * (p.FarTuftBladeCount - 1.0f) + 1.0f) /
                                                std::max(settings.Generation.BladeHeightMin, 0.001f)
                                          : 0.0f;
        // A tip at height 1 and lean e lies sqrt(e * e + 1) from the root; the tuft's share is
        // added to that. With e = 0.75 the root term is 1.25.
        const float reach = std::sqrt(e * e + 1.0f) + t;
        std::size_t count = 0;
        for (const GrassPreparedPlacement& prepared : Impl().prepared) {
            const GrassWorldPlacement& placement = *prepared.placement;
            for (std::size_t i = 0; i < placement.instances.size(); ++i) {
                // Culling anchors and instances have the same order, so one index serves both.
                const GrassWorldCullingAnchor& culling = placement.cullingAnchors[i];
                float d2 = 0.0f;
                for (int c = 0; c < 3; ++c) {
                    const float d = culling.position[c] - prepared.selection_camera[c];
                    d2 += d * d;
                }
                // Squares are compared, so a blade exactly at the draw distance stays in. The
                // level of detail then decides from the real distance and the anchor's own
                // visibility value.
                if (d2 > settings.Budget.DrawDistance * settings.Budget.DrawDistance ||
                    !evaluator.Resolve(std::sqrt(d2), culling.visibility).visible) {
                    continue;
                }
                const GrassWorldAnchor& anchor = placement.instances[i];
                // The sphere stands around the root with a radius covering the leaning blade and
                // its width, so a blade whose root is outside the view can still count when its
                // tip may reach in.
                if (p.FrustumCulling &&
                    !GrassSphereIntersectsFrustum(prepared.position_to_clip, prepared.frustum_radius_scale,
                                                  anchor.position, anchor.height * reach + 2.0f * anchor.halfWidth)) {
                    continue;
                }
                ++count;
            }
        }
        return count;
    }

    std::vector<wexor::test::vulkan::HeadlessImage> images_;
    std::vector<wexor::test::vulkan::HeadlessBuffer> buffers_;
};

class InteractiveGrassEndToEnd : public InteractiveGrassEndToEndTest {
    const char* IsolatedEntry() const override { return "frelk_grass_pass_end_to_end_lavapipe"; }
};

// Runs six rows: raster and explicit depth, each with 1, 7 and 8 colour attachments. In each row
// the pass's counts must match the independent count, and the draw must leave pixels in both
// colour and depth.
TEST_F(InteractiveGrassEndToEnd, DrawsTheCpuSelectionIntoEachTargetKindInBothDepthModes) {
    InteractiveGrassSettings settings = Settings({Rule(1, kTexture)});
    settings.Budget.MaxInstancesPerRoom = 1u << 20;  // the whole selection, never cut by the budget
    std::uint64_t frame = 200;
    for (const bool projected : {false, true}) {
        for (const std::uint32_t colors : {1u, 7u, 8u}) {
            const std::string row = std::string(projected ? "explicit depth, " : "raster depth, ") +
                                    std::to_string(colors) + " attachments";
            // A new frame id per row, so each row has its own published mesh and moves on to the
            // other slot.
            ++frame;
            if (projected) {
                PublishProjected(frame);
            } else {
                Publish(kTexture, 1, frame);
            }
            const DrawnFrame drawn = PrepareAndDraw(settings, frame, colors);
            const GrassRenderTelemetrySnapshot telemetry = Telemetry();
            ASSERT_TRUE(drawn.prepared) << row << ": " << GrassRenderStatusName(telemetry.status) << " "
                                        << pass_.UnavailableReason();
            EXPECT_EQ(telemetry.status, GrassRenderStatus::Drawing) << row;
            EXPECT_TRUE(telemetry.prepared) << row;
            EXPECT_TRUE(drawn.drawn) << row;
            EXPECT_GT(drawn.covered, 0u) << row;
            EXPECT_GT(drawn.depthWritten, 0u) << row;
            ASSERT_EQ(Impl().prepared.size(), 1u) << row;
            // The plain surface lets the rasteriser's depth stand, while the projected one needs
            // its own mapping, written by the program. The state of the first batch shows which
            // path was chosen.
            EXPECT_EQ(GrassBatchUsesRasterDepth(Impl().frame.batches.front().state), !projected) << row;
            // The CPU selection, unless the GPU chose: then the indirect draws carry the admitted counts.
            if (!Impl().frame.batches.front().indirect) {
                // The separate count must be above zero first, or the equalities after it could
                // hold with nothing selected.
                const std::size_t expected = ExpectedBlades(settings);
                EXPECT_GT(expected, 0u) << row;
                EXPECT_EQ(pass_.LastBladeCount(), expected) << row;
                EXPECT_EQ(Impl().visibleRoots.size(), expected) << row;
                EXPECT_EQ(telemetry.visible_blades, expected) << row;
                // The batches divide the selection among them: their counts add up to the whole,
                // and each one is a single draw call.
                std::uint64_t batched = 0;
                for (const GrassDrawBatch& batch : Impl().frame.batches) {
                    batched += batch.count;
                }
                EXPECT_EQ(batched, expected) << row;
                EXPECT_EQ(telemetry.draw_calls, Impl().frame.batches.size()) << row;
            }
        }
    }

    // Nothing within the draw distance: nothing is prepared and nothing drawn.
    settings.Budget.DrawDistance = 1.0f;
    ++frame;
    Publish(kTexture, 1, frame);
    // The attachments are still cleared and read back, so zero covered pixels means the clear
    // values are untouched.
    const DrawnFrame empty = PrepareAndDraw(settings, frame, 1);
    EXPECT_FALSE(empty.prepared);
    EXPECT_FALSE(empty.drawn);
    EXPECT_EQ(empty.covered, 0u);
    EXPECT_EQ(empty.depthWritten, 0u);
    EXPECT_EQ(Telemetry().status, GrassRenderStatus::AnchorsOutsideVisibility);
    EXPECT_STREQ(GrassRenderStatusName(Telemetry().status), "all anchors are outside visibility limits");
    EXPECT_EQ(pass_.LastBladeCount(), 0u);
}

// One pass prepares and draws twice under the same frame id, for two colour targets. The second
// call must pick up its own surface and its own resources instead of overwriting those of the
// first, and the second frame repeats it with the other slot.
TEST_F(InteractiveGrassEndToEnd, TwoTargetsOfOneFrameDrawTheirOwnGrass) {
    const InteractiveGrassSettings settings = Settings({Rule(1, kTexture)});
    for (std::uint64_t frame : {300u, 301u}) {
        Publish(kTexture, 1, frame);
        // The other surface belongs to the neighbouring target and sits 60 along x, which keeps it
        // in the camera's view.
        Publish(kTexture, 2, frame, kTarget + 1, 60.0f);
        const DrawnFrame first = PrepareAndDraw(settings, frame, 1);
        // Saved at once, because the second call replaces the roots and the invocation number.
        const std::size_t firstRoots = Impl().visibleRoots.size();
        const std::uint64_t firstInvocation = Impl().frameInvocation;
        const DrawnFrame second = PrepareAndDraw(settings, frame, 7, kTarget + 1);
        for (const DrawnFrame* drawn : {&first, &second}) {
            EXPECT_TRUE(drawn->prepared) << frame << " " << pass_.UnavailableReason();
            EXPECT_TRUE(drawn->drawn) << frame;
            EXPECT_GT(drawn->covered, 0u) << frame;
            EXPECT_GT(drawn->depthWritten, 0u) << frame;
        }
        EXPECT_GT(firstRoots, 0u);
        EXPECT_EQ(firstInvocation, 0u);
        EXPECT_EQ(Impl().frameInvocation, 1u);  // its own descriptor set and streaming buffers
        // The blade count belongs to the latest call, so it is compared with the second target's
        // roots.
        EXPECT_EQ(pass_.LastBladeCount(), Impl().visibleRoots.size());
    }
}

// Makes a selection big enough to be split into jobs, then checks that the joined result neither
// loses nor repeats a blade, and that a smaller budget is met exactly.
TEST_F(InteractiveGrassEndToEnd, ALargeSelectionSplitOverTheWorkersKeepsEveryBladeOnce) {
    InteractiveGrassSettings settings = Settings({Rule(1, kTexture)});
    settings.Generation.MinimumSpacing = 0.0f;
    settings.Generation.InstancesPerSquareMeter = 6000.0f;  // 24,000 blades on the 2 m x 2 m grid
    settings.Budget.MaxInstancesPerRoom = 1u << 20;
    settings.Performance.CullingClusterSize = 50.0f;  // 16 clusters: work to split
    Publish(kTexture, 1, 400);
    const DrawnFrame drawn = PrepareAndDraw(settings, 400, 1);
    ASSERT_TRUE(drawn.prepared) << pass_.UnavailableReason();
    EXPECT_GT(drawn.covered, 0u);
    // Computed while the first frame's placements are still the prepared ones; the second part
    // derives its budget from it.
    const std::size_t expected = ExpectedBlades(settings);
    ASSERT_GE(Impl().placements.builder.Stats().builds, 1u);
    // A lower bound on the anchors, so the test cannot pass with a field too small to be split.
    EXPECT_GE(Impl().prepared[0].placement->instances.size(), 16384u);
    EXPECT_EQ(pass_.LastBladeCount(), expected);
    // A copy is sorted, since equal roots then stand side by side where adjacent_find sees them.
    // The pass's own list keeps its order.
    std::vector<std::uint32_t> roots = Impl().visibleRoots;
    std::sort(roots.begin(), roots.end());
    EXPECT_EQ(std::adjacent_find(roots.begin(), roots.end()), roots.end());  // no blade twice
    EXPECT_EQ(roots.size(), expected);
    // The number of workers depends on the machine. With fewer than two there is nothing to split
    // over, so the job count is checked only when it can hold.
    if (Impl().selectionWorkers.WorkerCount() >= 2) {
        EXPECT_GE(Telemetry().workers, 2u);
    }

    // A budget below the selection keeps exactly the budget, whatever the jobs' timing.
    settings.Budget.MaxInstancesPerRoom = static_cast<std::uint32_t>(expected / 2);
    Publish(kTexture, 1, 401);
    ASSERT_TRUE(PrepareAndDraw(settings, 401, 1).prepared);
    // Halving the full count guarantees that the budget is below the selection, so the exact count
    // is the trim's doing.
    EXPECT_EQ(pass_.LastBladeCount(), expected / 2);
    EXPECT_EQ(Impl().visibleRoots.size(), expected / 2);
}

// Draws frames 240 and 241 and expects the two diagnostic lines for the first only, because 240 is
// a multiple of 60.
TEST_F(InteractiveGrassEndToEnd, PrintsTheSelectionAndInteractionLinesEverySixtiethFrame) {
    const InteractiveGrassSettings settings = Settings({Rule(1, kTexture)});
    ::testing::internal::CaptureStderr();
    for (std::uint64_t frame : {240u, 241u}) {
        Publish(kTexture, 1, frame);
        EXPECT_TRUE(PrepareAndDraw(settings, frame, 1).prepared) << frame;
    }
    const std::string output = ::testing::internal::GetCapturedStderr();
    // Had more roots been kept, the sampled number would no longer be the full count that the
    // expected line is built from.
    ASSERT_LE(Impl().visibleRoots.size(), 8191u);  // every root sampled
    EXPECT_NE(output.find("[grass-selection] frame=240 source=0 clusters="), std::string::npos) << output;
    // The root count is read after frame 241, yet it fits the line of frame 240 because the
    // surface, the settings and the view are the same. There are no actors, so the pairs, the
    // contacts and the bend are zero.
    EXPECT_NE(output.find(
                  "[grass-interaction] frame=240 actors=0 sampled_roots=" + std::to_string(Impl().visibleRoots.size()) +
                  " sampled_box_pairs=0 sampled_contacts=0 max_bend=0.0000\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("frame=241"), std::string::npos) << output;
}

class InteractiveGrassSelectionHash : public InteractiveGrassEndToEndTest {
    const char* IsolatedEntry() const override { return "frelk_grass_pass_selection_hash_lavapipe"; }
};

// Selects the same field with one worker and with twelve, and requires identical roots in
// identical order. The budget cuts into the selection, so the result would differ if the blades
// kept depended on which job finished first.
TEST_F(InteractiveGrassSelectionHash, IsTheSameForOneAndTwelveWorkers) {
    // The hash is read from the stage profile's counters, so the profile has to be on in this
    // process.
    ASSERT_TRUE(GrassStageProfileEnabled());
    InteractiveGrassSettings settings = Settings({Rule(1, kTexture)});
    settings.Generation.MinimumSpacing = 0.0f;
    settings.Generation.InstancesPerSquareMeter = 6000.0f;
    settings.Budget.MaxInstancesPerRoom = 20000;  // below the selection: the trim decides what is kept
    settings.Performance.CullingClusterSize = 50.0f;
    std::vector<std::uint64_t> hashes;
    std::vector<std::vector<std::uint32_t>> roots;
    std::vector<std::uint32_t> jobs;
    for (const std::uint32_t workers : {1u, 12u}) {
        // The pass's workers, replaced by a pool of the given size.
        InteractiveGrassPass::Impl& impl = Impl();
        // The pool is ended and a new one built in the same storage, so the pass goes on using its
        // member and later destroys the new pool. Between the two steps no pool exists there, and
        // nothing may touch the member.
        impl.selectionWorkers.~GrassSelectionWorkers();
        GrassSelectionWorkers::Options options;
        options.workers = workers;
        new (&impl.selectionWorkers) GrassSelectionWorkers(options);
        // Drops the kept selection, so the second run has to select again instead of handing back
        // the first run's result.
        impl.selectionCache.Clear();
        const std::uint64_t frame = 500 + workers;
        // Opens the stage record for this frame. It has to come before the drawing, because the
        // hash is read from the current record afterwards.
        BeginGrassStageFrame(frame);
        Publish(kTexture, 1, frame);
        ASSERT_TRUE(PrepareAndDraw(settings, frame, 1).prepared) << pass_.UnavailableReason();
        hashes.push_back(GrassStageFrames[GrassStageCurrentFrame % GrassStageFrames.size()].counters.selectHash);
        roots.push_back(impl.visibleRoots);
        jobs.push_back(Telemetry().workers);
    }
    // The job counts show that the two runs really took different paths: a single job, then at
    // least two.
    EXPECT_EQ(jobs[0], 1u);
    EXPECT_GE(jobs[1], 2u);
    // Exactly the budget, which confirms that the selection was larger and had to be trimmed.
    EXPECT_EQ(roots[0].size(), 20000u);
    // Compared without sorting, so the order has to agree as well as the set.
    EXPECT_EQ(roots[0], roots[1]);
    // Two hashes that were never filled in would also be equal, so zero is ruled out first.
    EXPECT_NE(hashes[0], 0u);
    EXPECT_EQ(hashes[0], hashes[1]);
}

class InteractiveGrassGpuSelectionVerify : public InteractiveGrassEndToEndTest {
    const char* IsolatedEntry() const override { return "frelk_grass_pass_gpu_selection_verify_lavapipe"; }
};

// Lets the GPU select while the CPU selects as well for comparison. With two slots, frames 358 and
// 359 only store their lists; frames 360 and 361 come back to those slots and compare them, which
// gives two checked frames out of four.
TEST_F(InteractiveGrassGpuSelectionVerify, TheGpuRootsEqualTheCpuListOnceTheSlotComesRound) {
    InteractiveGrassSettings settings = Settings({Rule(1, kTexture)});
    settings.Budget.MaxInstancesPerRoom = 1u << 16;
    ::testing::internal::CaptureStderr();
    std::vector<std::uint32_t> admitted;
    for (std::uint64_t frame = 358; frame <= 361; ++frame) {
        Publish(kTexture, 1, frame);
        const DrawnFrame drawn = PrepareAndDraw(settings, frame, 1);
        ASSERT_TRUE(drawn.prepared) << frame << ": " << pass_.UnavailableReason();
        EXPECT_TRUE(drawn.drawn) << frame;
        EXPECT_GT(drawn.covered, 0u) << frame;
        ASSERT_FALSE(Impl().frame.batches.empty());
        for (const GrassDrawBatch& batch : Impl().frame.batches) {
            // The number of instances lives in the indirect arguments that the GPU writes, so the
            // batch on the CPU side carries zero.
            EXPECT_TRUE(batch.indirect) << frame;
            EXPECT_EQ(batch.count, 0u) << frame;
        }
        // Each GPU slot gets one indirect batch.
        EXPECT_EQ(Impl().frame.batches.size(), Impl().gpuSlots.size()) << frame;
        EXPECT_TRUE(Telemetry().gpu_compaction) << frame;
        // Collected per frame, because its source changes once a slot has a read-back.
        admitted.push_back(pass_.LastBladeCount());
    }
    const std::string output = ::testing::internal::GetCapturedStderr();
    // The first use of each slot has no read-back: the count is the verifying CPU selection's. From then on
    // it is the admitted total of the slot's last selection, of the same view.
    const std::size_t cpu = Impl().visibleRoots.size();
    EXPECT_GT(cpu, 0u);
    // The view never changes, so counts from both sources must be equal in all four frames.
    for (const std::uint32_t count : admitted) {
        EXPECT_EQ(count, cpu);
    }
    // The two frames that met a stored list, neither of them with a difference.
    EXPECT_EQ(Impl().gpuCheck.Frames(), 2u);
    EXPECT_EQ(Impl().gpuCheck.MismatchFrames(), 0u);
    const std::string n = std::to_string(cpu);
    // The first differing position equals the length of the list when nothing differs, so it is n
    // here. Frame 360 is the first compared frame, and it prints despite agreeing because its id
    // is a multiple of 60; frame 361 agrees too and stays silent.
    EXPECT_NE(output.find("[grass-gpu-selection] frame=360 cpu=" + n + " gpu=" + n + " differing=0 first=" + n +
                          " frames=1 mismatch_frames=0 mismatch_roots=0\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("[grass-gpu-selection-roots]"), std::string::npos) << output;
    EXPECT_EQ(output.find("[grass-gpu-selection] frame=361"), std::string::npos) << output;
}

// Takes a placement through the combinations. A grid needs as many references as anchors, at least
// one point and at least one surface; only the sizes are looked at, so default elements are
// enough.
TEST(InteractiveGrassPlacementShadowGrid, NeedsAReferencePerAnchorAndPointsAndSurfaces) {
    GrassWorldPlacement placement;
    EXPECT_FALSE(GrassPlacementHasShadowGrid(placement));  // no points or surfaces
    placement.instances.resize(2);
    placement.shadowGridReferences.resize(2);
    placement.shadowGridPoints.resize(1);
    EXPECT_FALSE(GrassPlacementHasShadowGrid(placement));
    placement.shadowSurfaces.resize(1);
    EXPECT_TRUE(GrassPlacementHasShadowGrid(placement));
    // Two anchors with one reference: the second anchor would have nothing to look up, so the grid
    // as a whole is refused.
    placement.shadowGridReferences.resize(1);
    EXPECT_FALSE(GrassPlacementHasShadowGrid(placement));
}

// Computes the key independently from its 20 bytes: the world, the room, then the colour target.
TEST(InteractiveGrassMotionHistoryKey, IsFnvOverWorldRoomAndColourTarget) {
    std::uint64_t expected = 0xcbf29ce484222325ull;
    const std::uint64_t world = 0x0102030405060708ull, room = 9;
    const std::uint32_t target = 0x1800;
    // Feeds the bytes as they lie in memory. The three values are added one by one, so no padding
    // of a struct can get into the key.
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
    // Another target gives another key, so a surface drawn into two targets in one frame keeps two
    // separate motion records.
    EXPECT_NE(GrassMotionHistoryKey(world, room, target + 1), expected);
}

TEST(InteractiveGrassDiskCache, TheFolderIsHandedOnUnlessSwitchedOff) {
    // Never initialised and needs no device: the folder can be set before the pass has any Vulkan
    // objects.
    InteractiveGrassPass pass;
    const char* value = std::getenv("KESTROWE_GRASS_DISK_CACHE");
    // Exactly the text "0" switches the cache off; an unset variable or any other value leaves it
    // on. The test reads the variable itself, so it holds in either environment.
    const bool off = value != nullptr && std::string(value) == "0";
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "grass_prepare_disk_cache_test";
    pass.SetCacheDirectory(folder);
    EXPECT_EQ(pass.CacheDirectory(), off ? std::string() : folder.string());
}

}  // namespace
}  // namespace Frelk::Wexor
