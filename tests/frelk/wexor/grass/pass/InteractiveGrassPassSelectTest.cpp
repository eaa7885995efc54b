// The second half of the grass pass's frame preparation on lavapipe (validation with synchronisation
// validation on), with the real scene bridge, texture cache, placement builder and surface lighting: the
// budget across placements, the selection cache's hit, mid-range grouping, failed compactions and their
// CPU-built instances, exact motion, the choice between the CPU and the GPU selection, one selection job
// against several, and two render targets in one frame. Each entry runs in its own process with its own
// switches.
#include <vulkan/vulkan.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/interfaces/PicaAttachmentRequirements.h"
#include "frelk/wexor/effects/EffectGeometryProviderPlan.h"
#include "frelk/wexor/grass/gpu/GrassGpuBuffer.h"
#include "frelk/wexor/grass/pass/InteractiveGrassPass.h"
#include "frelk/wexor/grass/pass/InteractiveGrassPassImpl.h"
#include "frelk/wexor/grass/scene/GrassSceneBridge.h"
#include "frelk/wexor/grass/selection/GrassMidrangeDraws.h"
#include "frelk/wexor/grass/telemetry/GrassRenderTelemetry.h"
#include "frelk/wexor/grass/telemetry/GrassStageProfile.h"
#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowHistorySnapshot.h"
#include "frelk/wexor/scene/PicaSceneRecords.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/frelk/vulkan/support/HeadlessVulkanObjects.h"
#include "tests/frelk/wexor/grass/placement/support/GrassPlacementFixtures.h"
#include "tests/support/Isolated.h"
#include "tests/frelk/wexor/grass/pass/support/GrassPassTestScene.h"

namespace Frelk::Wexor {
// Named, so that its helpers hide those of the pass's other test files in a unity batch.
namespace grass_select_test {
namespace {

using wexor::test::grass::GrassProviderPlan;
using wexor::test::grass::LookDownCamera;

using wexor::test::vulkan::HeadlessCommands;
using wexor::test::vulkan::HeadlessDeviceOptions;
using wexor::test::vulkan::HeadlessLavapipeDevice;

// Publish stamps this room on each mesh, and the Prepare calls and direct selections ask for the
// same one. A test that wanted a second room would have to pass it on both sides.
constexpr std::uint64_t kRoom = 11;
constexpr std::uint32_t kTarget = 0x2800;
// Used only by the two-target test. Publish falls back to kTarget, so a mesh meant for this target
// has to name it explicitly, and so does the Prepare that draws it.
constexpr std::uint32_t kSecondTarget = 0x3800;
// One value ties three places together: the rule's target, the pixels given to the texture cache
// in SetUp, and the texture fields of each published mesh. Change it here and not in one of those
// places, or they stop naming the same texture.
constexpr std::uint64_t kTexture = 0xB0B0000001ull;

// Returned by value, so each test gets its own copy and overrides only what it is about, usually
// the budget or the density. The single source rule targets kTexture, the texture that Publish
// puts on each mesh.
InteractiveGrassSettings Settings() {
    GrassPlacementRule rule = GrassPlacementFixtures::LinearRule();
    rule.RuleId = 21;
    rule.Target.Rgba8Hash = kTexture;
    InteractiveGrassSettings settings;
    settings.Quality = GrassQuality::High;
    settings.Budget.MaxInstancesPerRoom = 4096;
    settings.Budget.DrawDistance = 2000.0f;
    settings.Generation = GrassPlacementFixtures::Dense(8.0f);
    settings.Sources = {rule};
    return settings;
}

// Fixture shared by the process entries below. A test publishes surfaces with Publish, runs
// Prepare for the same frame number, and then reads the result through Telemetry, Impl or
// ReadBack. Each derived class supplies its own entry name, and with it the switches the process
// was started with. The device, the commands and the pass are built anew for each test, while the
// scene bridge, the texture cache and the telemetry are singletons that live outside the fixture.
class InteractiveGrassSelectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before the device is made. The rest of SetUp assumes the switches that
        // belong to the entry named by the derived class.
        WEXOR_REQUIRE_ISOLATED(IsolatedEntry());
        device_.emplace(HeadlessDeviceOptions{.synchronizationValidation = true, .rendererFeatures = true});
        ASSERT_TRUE(device_->Valid());
        commands_.emplace(*device_);
        // The sample count and the D32 depth format given here are what DrawTargets later uses for
        // its images. A different format there would not match what the pass was initialised for.
        ASSERT_TRUE(pass_.Initialize(device_->PhysicalDevice(), device_->Device(), compiler_, VK_NULL_HANDLE,
                                     VK_NULL_HANDLE, VK_SAMPLE_COUNT_1_BIT, true, VK_FORMAT_D32_SFLOAT, VK_NULL_HANDLE))
            << pass_.UnavailableReason();
        // 4 x 4 texels of 4 bytes make 64 bytes, all 255: an opaque white texture. Its size agrees
        // with the width and height that Publish writes into the mesh.
        const std::vector<std::uint8_t> rgba(4 * 4 * 4, 255);
        GrassTextureSourceCache::Instance().ObserveDecoded(kTexture, 4, 4, rgba);
    }

    void TearDown() override {
        // GoogleTest also runs TearDown when SetUp ended early. Without a device there is nothing
        // to wait for or release, and dereferencing the empty optional would be undefined.
        if (!device_) {
            return;
        }
        // The order matters. Vulkan forbids destroying objects that the queue still uses, so the
        // wait comes first; the pass and the command objects then go while the device still
        // exists, and the device goes last. The bridge is a singleton and would otherwise carry
        // this test's surfaces into the next test of the same process.
        vkDeviceWaitIdle(device_->Device());
        pass_.Shutdown();
        GrassSceneBridge::Instance().Clear();
        commands_.reset();
        device_.reset();
    }

    // Pure virtual, so a new group of tests cannot be added without saying which process entry it
    // belongs to. SetUp calls it before anything else.
    virtual const char* IsolatedEntry() const = 0;

    // A square grid of `size` with 2 x 2 cells at x = `offset`, published for `frame`.
    // With `fogged`, the surface carries a native fog of its own, so its shading record differs.
    void Publish(std::uint64_t surfaceKey, std::uint64_t frame, float offset = 0.0f, float size = 200.0f,
                 std::uint32_t target = kTarget, bool fogged = false) {
        GrassPlacementFixtures::Mesh grid = GrassPlacementFixtures::FlatGrid(2, size);
        // Moving the vertices themselves, not the matrix, is what places the surface: the model
        // matrix below is the identity and the mesh is flagged as world space. An offset of 250
        // with a size of 200 gives a grid clear of the one at offset 0.
        for (GrassSourceVertex& vertex : grid.vertices) {
            vertex.position[0] += offset;
        }
        GrassSceneMesh mesh;
        // These identities depend on the surface key alone: key 2 gives 0x6002, 0xA02, 0x802 and
        // 0x402 in each frame. Publishing a key again in a later frame therefore presents the same
        // surface, which the cache and motion tests need. Offset and size do not enter the values,
        // so keep them fixed for a key within one test.
        mesh.submission = 0x6000 + surfaceKey;
        mesh.geometry = 0xA00 + surfaceKey;
        mesh.content_hash = 0x800 + surfaceKey;
        mesh.source_version = 0x400 + surfaceKey;
        mesh.surface_key = surfaceKey;
        mesh.room = kRoom;
        mesh.color_target = target;
        mesh.frame = frame;
        mesh.texture = kTexture;
        mesh.observed_texture = kTexture;
        mesh.observed_texture_final = true;
        mesh.width = 4;
        mesh.height = 4;
        mesh.model_matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        mesh.world_space = true;
        // The mesh gets shared, constant copies of the vertices and indices, because the grid is a
        // local that dies when this function returns while the published mesh stays in use for the
        // following Prepare.
        mesh.vertices = std::make_shared<const std::vector<GrassSourceVertex>>(grid.vertices);
        mesh.indices = std::make_shared<const std::vector<std::uint32_t>>(grid.indices);
        mesh.shading.depth = {0.5f, 0.25f, false, true};
        // Red with a table of zeros changes the colour of each blade completely, so the two-target
        // test can tell from the pixels if one target's draws read the other's shading record.
        if (fogged) {
            mesh.shading.fog.enabled = true;
            mesh.shading.fog.color = {1.0f, 0.0f, 0.0f};
            for (auto& entry : mesh.shading.fog.table) {
                entry = {0.0f, 0.0f};  // fully fogged at every depth
            }
        }
        GrassSceneBridge::Instance().Publish(mesh);
    }

    bool Prepare(const InteractiveGrassSettings& settings, std::uint64_t frame,
                 const PicaPerspectiveCameraState& camera = LookDownCamera(), bool motion = false) {
        // The stream is otherwise empty; only its frame number is filled in, and it has to agree
        // with the frame passed beside it.
        RendererDuomar::PicaResolvedDrawStreamView stream;
        stream.frameId = frame;
        bool result = false;
        // The pass records its work into the command buffer inside the callback, and its verdict
        // leaves through the captured variable. It starts as false, so a callback that never ran
        // would count as a failed preparation.
        commands_->Submit([&](VkCommandBuffer commandBuffer) {
            // The frame slot is the parity of the frame number: frames 200 and 202 share slot 0,
            // frame 201 uses slot 1. Tests that compare buffers of one slot step the frame by two;
            // the others step by one and so change slots as well.
            result = pass_.Prepare(commandBuffer, 64, 64, camera, settings, toon_, stream, frame, kRoom, kTarget,
                                   static_cast<std::uint32_t>(frame % 2), GrassProviderPlan(), {}, jitter_, true,
                                   motion, nullptr);
        });
        return result;
    }

    // A copy of the global state at the moment of the call, so read it after the Prepare it is
    // meant to describe. Tests that call SelectAndUpload directly pass a telemetry object of their
    // own and check that one instead.
    static GrassRenderTelemetrySnapshot Telemetry() { return GrassRenderTelemetry::Instance().Snapshot(); }
    // Opens the pass's internal state to the tests. What it shows belongs to the latest
    // preparation, so anything to be compared across two frames has to be copied out before the
    // second one.
    InteractiveGrassPass::Impl& Impl() { return pass_.ImplForTesting(); }

    // The CPU selection's batches draw every visible root exactly once: plain batches a run of the list,
    // grouped ones consecutive mid-range ranges of one bucket that cover their runs of the list.
    void ExpectBatchesPartitionTheVisibleRoots(const char* what) {
        // Counts draws per position in the visible list, not per root number, because batches and
        // ranges address the list by position. A plain batch with first 8 and count 4 marks
        // positions 8 to 11.
        const std::vector<std::uint32_t>& roots = Impl().visibleRoots;
        std::vector<int> drawn(roots.size(), 0);
        for (const GrassDrawBatch& batch : Impl().frame.batches) {
            EXPECT_FALSE(batch.indirect) << what;
            EXPECT_LT(batch.placementIndex, Impl().prepared.size()) << what;
            if (!batch.grouped) {
                // An assertion and not an expectation, because the loop below would write past the
                // end of the counters. The sum is widened to 64 bits so that a large first value
                // cannot wrap around and pass. It ends only this helper; the calling test carries
                // on.
                ASSERT_LE(std::uint64_t{batch.first} + batch.count, roots.size()) << what;
                for (std::uint32_t i = batch.first; i < batch.first + batch.count; ++i) {
                    ++drawn[i];
                }
                continue;
            }
            EXPECT_GE(batch.segmentLevel, 1u) << what << ": tufts are never grouped";
            EXPECT_LE(batch.segmentLevel, 2u) << what << ": only bins 0 to 3 are grouped";
            // The shader state repeats the level with the top bit set to mark a grouped draw:
            // level 2 has to read 0x80000002.
            EXPECT_EQ(batch.state.flags[1], batch.segmentLevel | 0x80000000u) << what;
            // For a grouped batch, first and count select entries of the mid-range list, and each
            // entry selects a run of the visible list. A batch with first 3 and count 2 takes
            // ranges 3 and 4; if those are {40, 4} and {44, 4}, positions 40 to 47 are marked.
            ASSERT_LE(std::uint64_t{batch.first} + batch.count, Impl().midrangeDraws.size()) << what;
            for (std::uint32_t r = batch.first; r < batch.first + batch.count; ++r) {
                const GrassMidrangeDrawRange& range = Impl().midrangeDraws[r];
                // A batch has a single bucket, so each range in it has to fall into that bucket by
                // its own blade count. A mixed batch would draw some ranges with the wrong size.
                EXPECT_EQ(GrassMidrangeDrawBucket(range.count), batch.bucket) << what << " range " << r;
                ASSERT_LE(std::uint64_t{range.first} + range.count, roots.size()) << what;
                for (std::uint32_t i = range.first; i < range.first + range.count; ++i) {
                    ++drawn[i];
                }
            }
        }
        // A count of 0 is a root that no batch draws, and 2 or more is a root drawn repeatedly.
        // The assertion stops at the first wrong position, which keeps a broken list of many
        // thousand roots from flooding the log.
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            ASSERT_EQ(drawn[i], 1) << what << ": visible root " << i << " (" << roots[i] << ")";
        }
    }

    // The first `bytes` of a device buffer, copied into a host-visible one after the frame's commands.
    std::vector<std::uint32_t> ReadBack(VkBuffer source, std::uint64_t bytes) {
        // The result is in 32-bit words, so the byte count has to be a multiple of four, and the
        // source must have been created with transfer-source usage. Host-coherent memory spares
        // the explicit invalidation before the mapped memory is read.
        GrassGpuBuffer target;
        EnsureBuffer(device_->PhysicalDevice(), device_->Device(), target, bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                     VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, nullptr);
        commands_->Submit([&](VkCommandBuffer commandBuffer) {
            // The source was written by an earlier submission, by whichever stage the pass used. A
            // barrier's first scope reaches back to earlier submissions on the same queue, so all
            // stages and all memory writes cover it without this helper knowing the writer.
            VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
            barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
            vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0,
                                 1, &barrier, 0, nullptr, 0, nullptr);
            const VkBufferCopy copy{0, 0, bytes};
            vkCmdCopyBuffer(commandBuffer, source, target.buffer, 1, &copy);
            // The same structure is reused for the second dependency, from the copy to the host.
            // Waiting for the queue does not by itself make device writes visible to the host;
            // this barrier does.
            barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
            vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1,
                                 &barrier, 0, nullptr, 0, nullptr);
        });
        std::vector<std::uint32_t> words(bytes / 4);
        // Reads the mapped memory directly after Submit, so this relies on Submit returning only
        // once the commands have finished. The words are copied out before the buffer is
        // destroyed.
        std::memcpy(words.data(), target.mapped, bytes);
        DestroyBuffer(device_->Device(), target);
        return words;
    }

    // Optional, because the device may only be created after the isolation check in SetUp and has
    // to be released at a chosen point in TearDown. The pass object itself outlives that release,
    // which is why it is shut down explicitly first.
    std::optional<HeadlessLavapipeDevice> device_;
    std::optional<HeadlessCommands> commands_;
    Renderer::CachedPassShaderCompiler compiler_;
    InteractiveGrassPass pass_;
    ToonSurfaceParameters toon_{};
    // A member and not a parameter of Prepare, so that a test can move the jitter between two
    // frames while everything else stays the same.
    std::array<float, 2> jitter_{0.5f, -0.25f};
};

// --- CPU selection (KESTROWE_GRASS_GPU_SELECTION=0) ---

class InteractiveGrassSelectCpu : public InteractiveGrassSelectTest {
    const char* IsolatedEntry() const override { return "frelk_grass_pass_select_cpu_lavapipe"; }

protected:
    // A frame compacted on the GPU, then the same selection with the compactor gone: the CPU fills the same
    // instances, word for word (bends within 1e-5).
    void ExpectCpuInstancesEqualTheCompactedOnes(const InteractiveGrassSettings& settings, std::uint64_t frame,
                                                 std::size_t minimumRoots) {
        // The caller's minimum guards the path under test: with fewer roots than it asks for, the
        // comparison could pass without exercising the fill it was written for. The frame number
        // passed in decides the slot used for both halves.
        Publish(1, frame);
        ASSERT_TRUE(Prepare(settings, frame)) << GrassRenderStatusName(Telemetry().status);
        // Without this check the first half could itself have been filled on the CPU, and the
        // comparison would set the CPU's result against itself.
        ASSERT_TRUE(Telemetry().gpu_compaction);
        const std::size_t count = Impl().visibleRoots.size();
        ASSERT_GE(count, minimumRoots);
        // Taken before the second Prepare, which works in the same frame slot and may reuse the
        // buffers the first one filled.
        const std::vector<std::uint32_t> compacted = ReadBack(Impl().frame.instances, count * kGrassInstanceBytes);

        // The compactor goes away under the pass: the same selection is expanded on the CPU, without a word.
        Impl().compactor.Shutdown();
        frame += 2;  // the same frame slot
        // Each mesh carries its frame number, so the surface is published again for the new frame,
        // with the same identities as before.
        Publish(1, frame);
        ::testing::internal::CaptureStderr();
        // The outcome is kept and checked only after the captured text has been fetched. An
        // assertion between the two would leave the function with standard error still captured.
        const bool drawn = Prepare(settings, frame);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(drawn) << GrassRenderStatusName(Telemetry().status);
        // With the CPU selection there is no GPU selection to turn off, so the message must not
        // appear. The GPU fixture's failure test expects the same words to be there.
        EXPECT_EQ(errors.find("GPU selection disabled"), std::string::npos) << errors;
        EXPECT_FALSE(Telemetry().gpu_compaction);
        EXPECT_FALSE(Impl().compactorReady);
        // The loops below index both word lists by this one count, so a differing number of roots
        // has to stop the comparison here.
        ASSERT_EQ(Impl().visibleRoots.size(), count);
        EXPECT_EQ(pass_.LastBladeCount(), count);
        // CPU-built instances are in the invocation's host-visible streaming buffer.
        const GrassGpuBuffer& streamed =
            Impl().Streaming(static_cast<std::uint32_t>(frame % 2), Impl().frameInvocation).instances;
        // Shows that the draws will read the streaming buffer itself, and so that the mapped
        // memory copied next holds the instances of this frame and not leftovers.
        ASSERT_EQ(Impl().frame.instances, streamed.buffer);
        std::vector<std::uint32_t> filled(count * kGrassInstanceBytes / 4);
        std::memcpy(filled.data(), streamed.mapped, count * kGrassInstanceBytes);
        constexpr std::size_t kWords = kGrassInstanceBytes / 4;
        for (std::size_t i = 0; i < count; ++i) {
            // Instance i starts at word i * kWords. Words 4 and 5 are compared as floats with a
            // tolerance; the rest have to match bit for bit, so even a zero of the other sign
            // would be reported. The bytes go through memcpy because reading an integer as a float
            // through a pointer is undefined in C++.
            for (std::size_t w = 0; w < kWords; ++w) {
                const std::size_t k = i * kWords + w;
                if (w == 4 || w == 5) {  // the bend, summed in another order on the GPU
                    float a = 0.0f, b = 0.0f;
                    std::memcpy(&a, &compacted[k], 4);
                    std::memcpy(&b, &filled[k], 4);
                    ASSERT_NEAR(a, b, 1e-5f) << "instance " << i << " word " << w;
                } else {
                    ASSERT_EQ(compacted[k], filled[k]) << "instance " << i << " word " << w;
                }
            }
        }
    }
};

// Runs the selection twice over the same two placements, first with room for both and then with
// half of what the first one uses. The first run supplies the numbers, so nothing here depends on
// how many blades the generator happens to make.
TEST_F(InteractiveGrassSelectCpu, ABudgetUsedUpByTheFirstPlacementLeavesTheNextWithoutBatches) {
    const std::uint64_t frame = 200;
    Publish(1, frame);
    Publish(2, frame, 250.0f);
    InteractiveGrassSettings settings = Settings();
    ASSERT_TRUE(Prepare(settings, frame)) << GrassRenderStatusName(Telemetry().status);
    ASSERT_EQ(Impl().prepared.size(), 2u);
    const std::size_t both = Impl().visibleRoots.size();
    // Visible roots are numbered across the placements, and the second one's numbers start at this
    // anchor. Comparing a root with it tells which grid the root belongs to.
    const std::uint32_t second = Impl().prepared[1].first_anchor;
    std::size_t firstsRoots = 0;
    for (const std::uint32_t root : Impl().visibleRoots) {
        firstsRoots += root < second ? 1 : 0;
    }
    // More than 10 also makes the halved budget useful: 11 roots give 11 / 2 = 5, so the second
    // run still has something to draw.
    ASSERT_GT(firstsRoots, 10u);
    ASSERT_GT(both, firstsRoots) << "the second grid has visible blades of its own";
    ExpectBatchesPartitionTheVisibleRoots("both");

    // A budget the first grid alone uses up: the second is left without roots and without batches. Prepare
    // would rebuild the placements with their shares of a new budget, so the selection runs by itself on
    // the placements just prepared.
    InteractiveGrassSettings small = settings;
    // Integer division, as in the expectations below: 25 roots give a budget of 12 in both places.
    small.Budget.MaxInstancesPerRoom = static_cast<std::uint32_t>(firstsRoots / 2);
    const RendererDuomar::PicaResolvedDrawStreamView stream{.frameId = frame};
    const EffectGeometryProviderPlan plan = GrassProviderPlan();
    const NriDirectionalShadowHistorySnapshot shadows{};
    GrassRenderTelemetrySnapshot telemetry;
    InteractiveGrassPass::Impl::SelectionOutcome outcome;
    commands_->Submit([&](VkCommandBuffer commandBuffer) {
        // Same frame, slot, room and target as the Prepare before it, and settings that differ
        // only in the budget. The outcome and the telemetry are locals captured by reference, so
        // the checks below do not look at the global snapshot.
        outcome = Impl().SelectAndUpload({commandBuffer,
                                          small,
                                          {},
                                          stream,
                                          kRoom,
                                          kTarget,
                                          static_cast<std::uint32_t>(frame % 2),
                                          frame,
                                          plan,
                                          shadows,
                                          false,
                                          nullptr},
                                         telemetry);
    });
    ASSERT_EQ(outcome.status, GrassRenderStatus::Drawing);
    EXPECT_EQ(outcome.blades, firstsRoots / 2);
    EXPECT_EQ(Impl().visibleRoots.size(), firstsRoots / 2);
    EXPECT_EQ(telemetry.visible_blades, firstsRoots / 2);
    for (const std::uint32_t root : Impl().visibleRoots) {
        ASSERT_LT(root, second);
    }
    // An empty batch list would let the loop below pass without checking anything.
    ASSERT_FALSE(Impl().frame.batches.empty());
    for (const GrassDrawBatch& batch : Impl().frame.batches) {
        EXPECT_EQ(batch.placementIndex, 0u);
    }
    EXPECT_EQ(telemetry.draw_calls, Impl().frame.batches.size());
    ExpectBatchesPartitionTheVisibleRoots("budget");
}

// Three frames with one surface. The selection generation tells hits from misses: it stays the
// same when the selection is reused and rises by one when a new one is made.
TEST_F(InteractiveGrassSelectCpu, ACacheHitKeepsRootsAndBatchesAndRefreshesOnlyThePushConstants) {
    std::uint64_t frame = 300;
    Publish(1, frame);
    const InteractiveGrassSettings settings = Settings();
    ASSERT_TRUE(Prepare(settings, frame)) << GrassRenderStatusName(Telemetry().status);
    // Copies, because the next Prepare works on the same members; references would compare the new
    // state with itself.
    const std::vector<std::uint32_t> roots = Impl().visibleRoots;
    const std::vector<GrassDrawBatch> batches = Impl().frame.batches;
    const std::uint64_t generation = Impl().selectionGeneration;
    ASSERT_FALSE(roots.empty());

    // Only the jitter moves: the same selection, with the new jitter in every batch.
    ++frame;
    Publish(1, frame);
    // Both components change, and the step from frame 300 to 301 also changes the slot, so the hit
    // has to hold across slots.
    jitter_ = {-0.75f, 0.125f};
    ASSERT_TRUE(Prepare(settings, frame)) << GrassRenderStatusName(Telemetry().status);
    EXPECT_EQ(Impl().selectionGeneration, generation);
    EXPECT_EQ(Impl().visibleRoots, roots);
    EXPECT_EQ(pass_.LastBladeCount(), roots.size());
    ASSERT_EQ(Impl().frame.batches.size(), batches.size());
    for (std::size_t i = 0; i < batches.size(); ++i) {
        const GrassDrawBatch& batch = Impl().frame.batches[i];
        EXPECT_EQ(batch.first, batches[i].first);
        EXPECT_EQ(batch.count, batches[i].count);
        EXPECT_EQ(batch.segmentLevel, batches[i].segmentLevel);
        // Compared with the prepared placement's value, since that is the form the batches carry.
        // The last check makes sure the value really moved: otherwise stale constants in both
        // places could agree.
        EXPECT_EQ(batch.state.jitter_ndc[0], Impl().prepared[batch.placementIndex].jitter_ndc[0]);
        EXPECT_EQ(batch.state.jitter_ndc[1], Impl().prepared[batch.placementIndex].jitter_ndc[1]);
        EXPECT_NE(batch.state.jitter_ndc[0], batches[i].state.jitter_ndc[0]) << "refreshed";
    }

    // A moved camera is a new selection.
    ++frame;
    Publish(1, frame);
    // Only the camera position differs from the frame before. Exactly one step of the generation
    // also shows that the hit in between did not count as a selection.
    ASSERT_TRUE(Prepare(settings, frame, LookDownCamera({120.0f, 280.0f, -260.0f})))
        << GrassRenderStatusName(Telemetry().status);
    EXPECT_EQ(Impl().selectionGeneration, generation + 1);
    ExpectBatchesPartitionTheVisibleRoots("after the miss");
}

TEST_F(InteractiveGrassSelectCpu, MidrangeBladesAreGroupedByBucket) {
    const std::uint64_t frame = 400;
    Publish(1, frame);
    InteractiveGrassSettings settings = Settings();
    settings.Generation = GrassPlacementFixtures::Dense(64.0f);  // a few blades per mid-range cell
    settings.Performance.MidrangeClustersEnabled = true;
    ASSERT_TRUE(Prepare(settings, frame)) << GrassRenderStatusName(Telemetry().status);
    ASSERT_FALSE(Impl().midrangeDraws.empty());
    std::size_t grouped = 0;
    std::set<std::uint32_t> buckets;
    std::uint64_t children = 0;
    // Each range is one cluster instance and its count is the blades it stands for. Ranges of 4
    // and 6 blades have to be reported as 2 instances and 10 blades.
    for (const GrassMidrangeDrawRange& range : Impl().midrangeDraws) {
        children += range.count;
    }
    for (const GrassDrawBatch& batch : Impl().frame.batches) {
        grouped += batch.grouped ? 1 : 0;
        buckets.insert(batch.bucket);
    }
    EXPECT_GT(grouped, 0u);
    EXPECT_GT(buckets.size(), 1u) << "clusters of several sizes";
    EXPECT_EQ(Telemetry().cluster_instances, Impl().midrangeDraws.size());
    EXPECT_EQ(Telemetry().cluster_blades, children);
    ExpectBatchesPartitionTheVisibleRoots("mid-range");
    // Consecutive ranges of one bucket share a batch: no two neighbouring grouped batches of one bin
    // and placement have the same bucket.
    const std::vector<GrassDrawBatch>& batches = Impl().frame.batches;
    // Only pairs that could have been merged are examined: same placement, level and blades per
    // instance, with the second starting at the range where the first ends. Batches that differ in
    // any of these, or leave a gap between them, may share a bucket.
    for (std::size_t i = 1; i < batches.size(); ++i) {
        const GrassDrawBatch& a = batches[i - 1];
        const GrassDrawBatch& b = batches[i];
        if (a.grouped && b.grouped && a.placementIndex == b.placementIndex && a.segmentLevel == b.segmentLevel &&
            a.bladesPerInstance == b.bladesPerInstance && a.first + a.count == b.first) {
            EXPECT_NE(a.bucket, b.bucket) << "batches " << i - 1 << " and " << i;
        }
    }
}

TEST_F(InteractiveGrassSelectCpu, AFailedCompactionFallsBackToCpuInstancesThatEqualTheCompactedOnes) {
    // A minimum of one root is enough here, since this case is about the fallback itself and not
    // about how the fill is divided.
    ExpectCpuInstancesEqualTheCompactedOnes(Settings(), 320, 1);
}

// Past 65,536 roots the fill is shared out among the workers in chunks; a budget of 70,001 also leaves a
// last block shorter than the others.
TEST_F(InteractiveGrassSelectCpu, ACpuFillOnSeveralWorkersEqualsTheCompactedInstancesToo) {
    InteractiveGrassSettings settings = Settings();
    settings.Budget.MaxInstancesPerRoom = 70001;
    settings.Generation = GrassPlacementFixtures::Dense(17500.0f);
    // The minimum makes the test fail, and not quietly pass on the smaller path, if a change to
    // the generator or the culling ever brings the selection below 65,536 roots.
    ExpectCpuInstancesEqualTheCompactedOnes(settings, 340, 65536);
}

TEST_F(InteractiveGrassSelectCpu, ExactMotionIsCountedAndMarkedInTheUploadedRecordsOnlyWhenCompacted) {
    std::uint64_t frame = 1300;
    const InteractiveGrassSettings settings = Settings();
    // The uploaded environment record of the only placement, with its motion state.
    const auto uploaded = [&] {
        // The frame is captured by reference, so the slot follows the frame number as the test
        // advances it. Only the first record of the buffer is read, which suffices because a
        // single surface is published. In the state returned, element 2 tells whether motion is
        // exact and element 3 whether the instances came from the compactor.
        const GrassGpuBuffer& buffer =
            Impl().Streaming(static_cast<std::uint32_t>(frame % 2), Impl().frameInvocation).environment;
        GrassEnvironmentRecord record;
        std::memcpy(&record, buffer.mapped, sizeof record);
        return record.motion_state;
    };

    // The first frame has no history of the surface: no exact motion.
    Publish(1, frame);
    // Motion is requested from the first frame on, so the zeros below come from the missing
    // history and not from the switch.
    ASSERT_TRUE(Prepare(settings, frame, LookDownCamera(), true)) << GrassRenderStatusName(Telemetry().status);
    EXPECT_EQ(uploaded()[2], 0.0f);
    EXPECT_EQ(uploaded()[3], 0.0f);
    EXPECT_EQ(pass_.LastMotionBladeCount(), 0u);

    // The next frame has it: every blade moves exactly, and the compacted frame marks the record.
    ++frame;
    Publish(1, frame);
    ASSERT_TRUE(Prepare(settings, frame, LookDownCamera(), true)) << GrassRenderStatusName(Telemetry().status);
    ASSERT_TRUE(Telemetry().gpu_compaction);
    EXPECT_EQ(uploaded()[2], 1.0f);
    EXPECT_EQ(uploaded()[3], 1.0f);
    EXPECT_GT(pass_.LastBladeCount(), 0u);
    EXPECT_EQ(pass_.LastMotionBladeCount(), pass_.LastBladeCount());

    // CPU-built instances carry no previous bend: exact motion, but the record stays unmarked.
    Impl().compactor.Shutdown();
    // Frame 1302 still has the history of 1301, so only the loss of the compactor separates this
    // frame from the last.
    ++frame;
    Publish(1, frame);
    ASSERT_TRUE(Prepare(settings, frame, LookDownCamera(), true)) << GrassRenderStatusName(Telemetry().status);
    ASSERT_FALSE(Telemetry().gpu_compaction);
    EXPECT_EQ(uploaded()[2], 1.0f);
    EXPECT_EQ(uploaded()[3], 0.0f);
    EXPECT_EQ(pass_.LastMotionBladeCount(), pass_.LastBladeCount());
}

// --- CPU selection on twelve workers, with the stage profile and the selection hash ---

class InteractiveGrassSelectHash : public InteractiveGrassSelectTest {
    const char* IsolatedEntry() const override { return "frelk_grass_pass_select_hash_lavapipe"; }
};

// The hash of a frame's visible roots and batches, as the profile line reports it.
std::uint64_t SelectionHash(const std::vector<std::uint32_t>& roots, const std::vector<GrassDrawBatch>& batches) {
    // Folds each word in by exclusive-or and then multiplies, so the order of roots and batches
    // counts as well as their values. This has to stay in step with the pass's own calculation,
    // because the test below compares the two for equality.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const std::uint32_t w : roots) {
        h = (h ^ w) * 0x100000001b3ull;
    }
    for (const GrassDrawBatch& batch : batches) {
        // Packs one batch into a single word: first in the upper half, count in the lower, with
        // the level and the blades per instance mixed in from bits 24 and 16. First 3, count 5,
        // level 1 and one blade per instance give 0x0000000301010005.
        h = (h ^ ((std::uint64_t{batch.first} << 32) | batch.count) ^ (std::uint64_t{batch.segmentLevel} << 24) ^
             (std::uint64_t{batch.bladesPerInstance} << 16)) *
            0x100000001b3ull;
    }
    return h;
}

TEST_F(InteractiveGrassSelectHash, SeveralJobsSelectWhatOneJobSelects) {
    // The hash is read from the stage profile's counters, so the entry has to run with the profile
    // switched on; without it the comparisons below would mean nothing.
    ASSERT_TRUE(GrassStageProfileEnabled());
    const std::uint64_t frame = 1000;
    InteractiveGrassSettings settings = Settings();
    settings.Budget.MaxInstancesPerRoom = 1u << 20;
    settings.Budget.DrawDistance = 400.0f;  // many candidate blades in the clusters it touches, fewer selected
    settings.Performance.FrustumCulling = false;
    settings.Generation = GrassPlacementFixtures::Dense(150.0f);
    Publish(1, frame, 0.0f, 1200.0f);
    const PicaPerspectiveCameraState camera = LookDownCamera({600.0f, 100.0f, 600.0f}, {600.0f, 0.0f, 700.0f});
    // Opens the profile entry for this frame before the selection runs, so that its counters can
    // be found under the same frame number afterwards.
    BeginGrassStageFrame(frame);
    ASSERT_TRUE(Prepare(settings, frame, camera)) << GrassRenderStatusName(Telemetry().status);
    const std::vector<std::uint32_t> roots = Impl().visibleRoots;
    const std::vector<GrassDrawBatch> batches = Impl().frame.batches;
    // Guards the premise: if the first run had used a single job, both halves would take the same
    // path and agree trivially.
    ASSERT_GT(Telemetry().workers, 1u) << "the exact path split over the workers";
    ASSERT_GT(roots.size(), 0u);
    // Also needed by the second run. Its budget is 8,191, and at most 8,191 roots are visible
    // here, so the smaller budget cuts nothing off and any difference comes from the number of
    // jobs.
    ASSERT_LT(roots.size(), 8192u);
    // Kept as a value, because the second run reopens the same entry: frame 1000 maps to the same
    // index both times.
    const std::uint64_t hash = GrassStageFrames[frame % GrassStageFrames.size()].counters.selectHash;
    EXPECT_EQ(hash, SelectionHash(roots, batches));

    // Below a budget of 8,192 the same placements are selected by one job: the same roots, batches and
    // hash. Prepare would rebuild the placement for the smaller budget, so the selection runs by itself.
    InteractiveGrassSettings single = settings;
    single.Budget.MaxInstancesPerRoom = 8191;
    const RendererDuomar::PicaResolvedDrawStreamView stream{.frameId = frame};
    const EffectGeometryProviderPlan plan = GrassProviderPlan();
    const NriDirectionalShadowHistorySnapshot shadows{};
    GrassRenderTelemetrySnapshot telemetry;
    BeginGrassStageFrame(frame);
    commands_->Submit([&](VkCommandBuffer commandBuffer) {
        const auto outcome = Impl().SelectAndUpload({commandBuffer,
                                                     single,
                                                     {},
                                                     stream,
                                                     kRoom,
                                                     kTarget,
                                                     static_cast<std::uint32_t>(frame % 2),
                                                     frame,
                                                     plan,
                                                     shadows,
                                                     false,
                                                     nullptr},
                                                    telemetry);
        EXPECT_EQ(outcome.status, GrassRenderStatus::Drawing);
    });
    EXPECT_EQ(telemetry.workers, 1u);
    EXPECT_EQ(Impl().visibleRoots, roots);
    ASSERT_EQ(Impl().frame.batches.size(), batches.size());
    // Position, length and level are compared directly, so a failure names the batch. The blades
    // per instance are covered only through the hash below.
    for (std::size_t i = 0; i < batches.size(); ++i) {
        EXPECT_EQ(Impl().frame.batches[i].first, batches[i].first) << i;
        EXPECT_EQ(Impl().frame.batches[i].count, batches[i].count) << i;
        EXPECT_EQ(Impl().frame.batches[i].segmentLevel, batches[i].segmentLevel) << i;
    }
    EXPECT_EQ(GrassStageFrames[frame % GrassStageFrames.size()].counters.selectHash, hash);
}

// --- Two render targets in one frame ---

class InteractiveGrassSelectTwoTargets : public InteractiveGrassSelectTest {
protected:
    const char* IsolatedEntry() const override { return "frelk_grass_pass_select_two_targets_lavapipe"; }

    // Side of each square image, in pixels, and also the size passed to Prepare and DrawPrepared.
    // One image takes 64 * 64 * 4 = 16,384 bytes.
    static constexpr std::uint32_t kSide = 64;

    // Prepares and draws each colour target in turn into its own image, all in one command buffer and one
    // frame, as the renderer records the targets of a frame; returns each image's RGBA8 bytes.
    std::vector<std::vector<std::uint8_t>> DrawTargets(const InteractiveGrassSettings& settings, std::uint64_t frame,
                                                       const std::vector<std::uint32_t>& targets) {
        using namespace wexor::test::vulkan;
        // Three parallel lists, indexed like the targets: entry t of each belongs to target t, and
        // all of them live until the submission has finished.
        std::vector<HeadlessImage> colors;
        std::vector<HeadlessImage> depths;
        std::vector<HeadlessBuffer> bytes;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            colors.push_back(MakeHeadlessImage(*device_, VK_FORMAT_R8G8B8A8_UNORM, {kSide, kSide},
                                               VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                                               VK_IMAGE_ASPECT_COLOR_BIT));
            depths.push_back(MakeHeadlessImage(*device_, VK_FORMAT_D32_SFLOAT, {kSide, kSide},
                                               VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, VK_IMAGE_ASPECT_DEPTH_BIT));
            bytes.push_back(MakeHeadlessBuffer(*device_, kSide * kSide * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT));
        }
        // These are extension commands, which the Vulkan loader need not export, so their
        // addresses are asked of the device.
        const auto begin = reinterpret_cast<PFN_vkCmdBeginRenderingKHR>(
            vkGetDeviceProcAddr(device_->Device(), "vkCmdBeginRenderingKHR"));
        const auto end =
            reinterpret_cast<PFN_vkCmdEndRenderingKHR>(vkGetDeviceProcAddr(device_->Device(), "vkCmdEndRenderingKHR"));
        const EffectGeometryProviderPlan plan = GrassProviderPlan();
        RendererDuomar::PicaResolvedDrawStreamView stream;
        stream.frameId = frame;
        // Nothing executes until both targets are recorded. If the second Prepare wrote to
        // host-visible memory that the first target's draws read, those draws would see the second
        // target's data, and the first image would show it.
        commands_->Submit([&](VkCommandBuffer commands) {
            for (std::size_t t = 0; t < targets.size(); ++t) {
                // Called before rendering begins, because compute dispatches and buffer copies are
                // not allowed inside a rendering instance.
                const bool prepared = pass_.Prepare(commands, kSide, kSide, LookDownCamera(), settings, toon_, stream,
                                                    frame, kRoom, targets[t], static_cast<std::uint32_t>(frame % 2),
                                                    plan, {}, jitter_, false, false, nullptr);
                EXPECT_TRUE(prepared) << "target " << t << ": " << GrassRenderStatusName(Telemetry().status);

                // Starting from the undefined layout discards the old contents, which is fine
                // because the attachments are cleared. There are no earlier writes to wait for,
                // hence the empty source access and the top of the pipe.
                VkImageMemoryBarrier color{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
                color.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
                color.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
                color.newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
                color.srcQueueFamilyIndex = color.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
                color.image = colors[t].image;
                color.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
                VkImageMemoryBarrier depth = color;
                depth.dstAccessMask =
                    VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
                depth.newLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
                depth.image = depths[t].image;
                depth.subresourceRange.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
                vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                                     VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, 0, nullptr, 0, nullptr, 1,
                                     &color);
                vkCmdPipelineBarrier(
                    commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                    VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT, 0, 0,
                    nullptr, 0, nullptr, 1, &depth);
                // The clear value is left at its zero initialisation, so untouched pixels come out
                // black. Covered depends on that to tell grass from background.
                VkRenderingAttachmentInfo colorInfo{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
                colorInfo.imageView = colors[t].view;
                colorInfo.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
                colorInfo.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
                colorInfo.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
                VkRenderingAttachmentInfo depthInfo{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
                depthInfo.imageView = depths[t].view;
                depthInfo.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
                depthInfo.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
                // Depth serves only this target's own draws and is not copied out, so it need not
                // be stored. Its clear value is given explicitly because zero would be the wrong
                // starting depth.
                depthInfo.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
                depthInfo.clearValue.depthStencil = {1.0f, 0};
                VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
                rendering.renderArea = {{0, 0}, {kSide, kSide}};
                rendering.layerCount = 1;
                rendering.colorAttachmentCount = 1;
                rendering.pColorAttachments = &colorInfo;
                rendering.pDepthAttachment = &depthInfo;
                begin(commands, &rendering);
                // An expectation and not an assertion: leaving the callback here would skip the
                // end of rendering and submit an unfinished command buffer.
                EXPECT_TRUE(
                    pass_.DrawPrepared(commands, kSide, kSide, plan, RendererDuomar::PicaAttachmentRequirements{}))
                    << "target " << t;
                end(commands);

                // Takes the image, the range and the queue families from the first barrier and
                // changes only access and layout. The copy has to wait for the colour writes, and
                // the image has to be in the transfer layout named in the copy command.
                VkImageMemoryBarrier toCopy = color;
                toCopy.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
                toCopy.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
                toCopy.oldLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
                toCopy.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
                vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                                     VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &toCopy);
                // Row length and image height stay zero, which means tightly packed rows; the
                // pixels can therefore be compared as one plain byte run.
                VkBufferImageCopy region{};
                region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
                region.imageExtent = {kSide, kSide, 1};
                vkCmdCopyImageToBuffer(commands, colors[t].image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, bytes[t].buffer,
                                       1, &region);
            }
            // One barrier after the loop covers the copies of all targets, since each of them was
            // recorded before it.
            VkMemoryBarrier toHost{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
            toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0,
                                 nullptr, 0, nullptr);
        });
        std::vector<std::vector<std::uint8_t>> images;
        for (std::size_t t = 0; t < targets.size(); ++t) {
            // The bytes are copied into a vector before the buffer that holds the mapping is
            // destroyed. Destroying the images here also needs the submission to be over.
            const auto* rgba = static_cast<const std::uint8_t*>(bytes[t].mapped);
            images.emplace_back(rgba, rgba + kSide * kSide * 4);
            DestroyHeadlessImage(*device_, colors[t]);
            DestroyHeadlessImage(*device_, depths[t]);
            DestroyHeadlessBuffer(*device_, bytes[t]);
        }
        return images;
    }

    static std::size_t Covered(const std::vector<std::uint8_t>& rgba) {
        std::size_t covered = 0;
        // Counts pixels whose red, green or blue is not zero. Alpha is ignored: (0, 0, 0, 255)
        // counts as background and (0, 1, 0, 0) as covered.
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            covered += (rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0 ? 1 : 0;
        }
        return covered;
    }
};

TEST_F(InteractiveGrassSelectTwoTargets, EachTargetDrawsItsOwnGrassAsIfItWereAlone) {
    InteractiveGrassSettings settings = Settings();
    settings.Budget.MaxInstancesPerRoom = 1u << 20;
    // Two grids seen from one camera: the first target's on the left, the second target's, fogged, on the
    // right. Twice: with the compacted instances, then with instances built on the CPU.
    std::uint64_t frame = 1100;
    // The compacted round has to come first, because shutting the compactor down cannot be undone
    // within the test. The frame rises by two each time: 1102, 1104 and 1106 in the first round,
    // 1108 for the failure, then 1110, 1112 and 1114. All are even, so all use slot 0.
    for (const bool compacted : {true, false}) {
        const char* row = compacted ? "compacted" : "CPU instances";
        const auto publish = [&](bool first, bool second) {
            // Clearing first is what makes a target alone: the other target's surface from an
            // earlier frame is gone. The frame is captured by reference, so the meshes carry the
            // number current at the call.
            GrassSceneBridge::Instance().Clear();
            if (first) {
                Publish(1, frame, -150.0f, 200.0f, kTarget);
            }
            if (second) {
                Publish(2, frame, 150.0f, 200.0f, kSecondTarget, true);
            }
        };
        if (!compacted) {
            // The compaction fails once, which turns the GPU selection off; the CPU fills the instances.
            Impl().compactor.Shutdown();
            frame += 2;
            publish(true, false);
            // This lost frame takes the failure on itself, so the three drawings that follow can
            // be expected to succeed.
            EXPECT_FALSE(Prepare(settings, frame));
        }
        // Each target alone, in frames of the same slot as the shared one.
        frame += 2;
        publish(true, false);
        // Held by value on purpose. The returned list is a temporary, and a reference to its first
        // image would dangle after this line.
        const std::vector<std::uint8_t> firstAlone = DrawTargets(settings, frame, {kTarget}).front();
        frame += 2;
        publish(false, true);
        const std::vector<std::uint8_t> secondAlone = DrawTargets(settings, frame, {kSecondTarget}).front();
        // Without these three checks the equalities below could hold for blank images, or for two
        // targets that look the same even when their data is mixed up.
        ASSERT_GT(Covered(firstAlone), 0u) << row;
        ASSERT_GT(Covered(secondAlone), 0u) << row;
        ASSERT_NE(firstAlone, secondAlone) << row;

        // Both in one frame: the second target's preparation leaves what the first one's draws read alone.
        frame += 2;
        publish(true, true);
        const std::vector<std::vector<std::uint8_t>> both = DrawTargets(settings, frame, {kTarget, kSecondTarget});
        // Invocations are counted from zero within a frame, so 1 after two preparations shows that
        // the second did not reuse the first one's place.
        EXPECT_EQ(Impl().frameInvocation, 1u) << row << ": the second target is the frame's second invocation";
        EXPECT_EQ(Telemetry().gpu_compaction, compacted) << row;
        // The covered counts give a readable number when something differs. The images themselves
        // are compared inside a plain truth check, so that a failure does not print 16,384 bytes
        // for each side.
        EXPECT_EQ(Covered(both[0]), Covered(firstAlone)) << row;
        EXPECT_EQ(Covered(both[1]), Covered(secondAlone)) << row;
        EXPECT_TRUE(both[0] == firstAlone) << row << ": the first target's pixels";
        EXPECT_TRUE(both[1] == secondAlone) << row << ": the second target's pixels";
    }
}

// --- GPU selection on without the check ---

class InteractiveGrassSelectGpu : public InteractiveGrassSelectTest {
    const char* IsolatedEntry() const override { return "frelk_grass_pass_select_gpu_lavapipe"; }
};

// Pins the limit from both sides: 17 placements are selected on the CPU and 16 on the GPU, with
// the same settings and the same layout of surfaces.
TEST_F(InteractiveGrassSelectGpu, SeventeenPlacementsRunTheCpuSelection) {
    const std::uint64_t frame = 700;
    InteractiveGrassSettings settings = Settings();
    settings.Generation = GrassPlacementFixtures::Dense(64.0f);
    const auto publish = [&](std::uint64_t count, std::uint64_t at) {
        for (std::uint64_t key = 1; key <= count; ++key) {
            // Grids of size 50 placed 55 apart, so neighbours stay 5 apart: key 1 has offset -345,
            // key 16 has 480 and key 17 has 535. Dropping the last key leaves the others where
            // they were.
            Publish(key, at, 55.0f * static_cast<float>(key) - 400.0f, 50.0f);
        }
    };
    publish(17, frame);
    ASSERT_TRUE(Prepare(settings, frame)) << GrassRenderStatusName(Telemetry().status);
    ASSERT_EQ(Impl().prepared.size(), 17u);
    ASSERT_FALSE(Impl().visibleRoots.empty());
    // This helper also rejects indirect batches, so it is the check that the CPU did the
    // selecting.
    ExpectBatchesPartitionTheVisibleRoots("17 placements");
    EXPECT_EQ(pass_.LastBladeCount(), Impl().visibleRoots.size());

    // Sixteen are selected on the GPU: indirect batches, and the budget as the instance count.
    GrassSceneBridge::Instance().Clear();
    // The bridge was cleared first, since the seventeenth surface would otherwise still be there;
    // the new frame number goes to the meshes and to Prepare alike.
    publish(16, frame + 1);
    ASSERT_TRUE(Prepare(settings, frame + 1)) << GrassRenderStatusName(Telemetry().status);
    ASSERT_EQ(Impl().prepared.size(), 16u);
    ASSERT_FALSE(Impl().frame.batches.empty());
    for (const GrassDrawBatch& batch : Impl().frame.batches) {
        EXPECT_TRUE(batch.indirect);
    }
}

TEST_F(InteractiveGrassSelectGpu, APlacementWithAClusterPastTheSixteenBitCountsRunsTheCpuSelection) {
    const std::uint64_t frame = 800;
    InteractiveGrassSettings settings = Settings();
    // Far above the 70,000 blades, so the budget does not thin the cluster below the size this
    // test needs.
    settings.Budget.MaxInstancesPerRoom = 1u << 20;
    settings.Generation = GrassPlacementFixtures::Dense(17500.0f);  // 70,000 blades in one culling cell
    Publish(1, frame);
    ASSERT_TRUE(Prepare(settings, frame)) << GrassRenderStatusName(Telemetry().status);
    ASSERT_EQ(Impl().prepared.size(), 1u);
    std::uint32_t largest = 0;
    for (const GrassWorldCluster& cluster : Impl().prepared[0].placement->clusters) {
        largest = std::max(largest, cluster.instanceCount);
    }
    // Confirms the cause: with one placement, well under the limit of sixteen, the size of this
    // cluster is what is left to send the selection to the CPU.
    ASSERT_GT(largest, kGrassGpuSelectionMaxClusterAnchors);
    ASSERT_FALSE(Impl().visibleRoots.empty());
    ExpectBatchesPartitionTheVisibleRoots("a 70,000-blade cluster");
    EXPECT_EQ(pass_.LastBladeCount(), Impl().visibleRoots.size());
    EXPECT_EQ(Telemetry().status, GrassRenderStatus::Drawing);
}

// Three consecutive frames: 900 is selected on the GPU, 901 loses the compactor and draws nothing,
// and 902 is selected on the CPU without anything being initialised again.
TEST_F(InteractiveGrassSelectGpu, AFailedCompactionTurnsTheGpuSelectionOffAndTheNextFrameSelectsOnTheCpu) {
    std::uint64_t frame = 900;
    const InteractiveGrassSettings settings = Settings();
    Publish(1, frame);
    ASSERT_TRUE(Prepare(settings, frame)) << GrassRenderStatusName(Telemetry().status);
    ASSERT_FALSE(Impl().frame.batches.empty());
    // Indirect batches are the sign of the GPU selection. Without this check the test could start
    // on the CPU path and never reach the failure it is about.
    ASSERT_TRUE(Impl().frame.batches.front().indirect) << "selected on the GPU";

    Impl().compactor.Shutdown();
    ++frame;
    Publish(1, frame);
    ::testing::internal::CaptureStderr();
    // Only this call runs under the capture, so the message searched for below comes from the
    // failing frame.
    const bool drawn = Prepare(settings, frame);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    // Unlike the CPU-selected case, where a failed compaction still draws in the same frame, this
    // frame is given up and the status says so.
    EXPECT_FALSE(drawn);
    EXPECT_EQ(Telemetry().status, GrassRenderStatus::AnchorsOutsideVisibility);
    EXPECT_NE(errors.find("[grass] GPU selection disabled: "), std::string::npos) << errors;
    // Losing the compactor takes the selector with it. Both flags have to fall, since the next
    // frame is expected to do its whole selection on the CPU.
    EXPECT_FALSE(Impl().compactorReady);
    EXPECT_FALSE(Impl().selectorReady);

    ++frame;
    Publish(1, frame);
    ASSERT_TRUE(Prepare(settings, frame)) << GrassRenderStatusName(Telemetry().status);
    // The list of visible roots is filled again, which the partition check and the blade count
    // below depend on.
    ASSERT_FALSE(Impl().visibleRoots.empty());
    ExpectBatchesPartitionTheVisibleRoots("after the failure");
    EXPECT_EQ(pass_.LastBladeCount(), Impl().visibleRoots.size());
    EXPECT_FALSE(Telemetry().gpu_compaction);
}

}  // namespace
}  // namespace grass_select_test
}  // namespace Frelk::Wexor
