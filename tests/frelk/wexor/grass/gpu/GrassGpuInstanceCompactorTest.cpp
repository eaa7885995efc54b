// The instance compaction run for real on lavapipe against a CPU reference built from the anchors, the
// interaction field's sample and the direct collision push; the bend history's frame stamps; the idle
// reuse; the inputs it refuses; two compactions in one command buffer; and the GPU-selected roots, which
// must expand exactly like the same roots given as a CPU list.
#include <vulkan/vulkan.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/grass/culling/GrassStableVisibility.h"
#include "frelk/wexor/grass/gpu/GrassCompactionComputeShader.h"
#include "frelk/wexor/grass/gpu/GrassGpuBuffer.h"
#include "frelk/wexor/grass/gpu/GrassGpuInstanceCompactor.h"
#include "frelk/wexor/grass/gpu/GrassGpuSelectionSlot.h"
#include "frelk/wexor/grass/gpu/GrassGpuSelector.h"
#include "frelk/wexor/grass/interaction/GrassCollisionPush.h"
#include "frelk/wexor/grass/interaction/GrassInteractionField.h"
#include "frelk/wexor/grass/selection/GrassAnchorUnpacking.h"
#include "frelk/wexor/grass/placement/GrassWorldPlacement.h"
#include "frelk/wexor/settings/records/InteractiveGrassSettings.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/support/Isolated.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace Frelk::Wexor {
namespace {

using wexor::test::vulkan::HeadlessLavapipeDevice;

using Instance = std::array<std::uint32_t, kGrassInstanceWords>;

// Instances are read back as raw words, so a float field is reinterpreted, not converted:
// 0x3F800000 becomes 1.0.
float Bits(std::uint32_t word) {
    return std::bit_cast<float>(word);
}

// Blades scattered over 200 x 200 units around the origin, on ground between y 0 and 4.
std::vector<GrassWorldAnchor> MakeAnchors(std::uint32_t seed, std::size_t count) {
    // The generator is seeded from the argument alone, so the same seed and count give the same
    // anchors again. The tests rely on this when they build several Inputs that share one anchor
    // identity.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> plane(-100.0f, 100.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<GrassWorldAnchor> anchors(count);
    for (GrassWorldAnchor& anchor : anchors) {
        anchor.position = {plane(random), 2.0f + 2.0f * unit(random), plane(random)};
        // Heights fall between 10 and 30 and half widths between 0.5 and 2.5, so no blade is
        // degenerate.
        anchor.height = 20.0f + 10.0f * unit(random);
        anchor.halfWidth = 1.5f + unit(random);
        anchor.rotation = 3.0f * unit(random);
        anchor.direction = GrassPackSnorm16x2(unit(random), unit(random));
        std::array<float, 3> normal{0.3f * unit(random), 1.0f, 0.3f * unit(random)};
        if (random() % 8 == 0) {
            normal[1] = -0.5f;  // the lower hemisphere folds
        }
        // The tilted vector is brought to unit length before it is packed, because the decoded
        // normal is compared as a unit direction on both sides.
        const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        anchor.normal = GrassPackOctahedralNormal({normal[0] / length, normal[1] / length, normal[2] / length});
        anchor.seed = random();
        anchor.color = random();
        anchor.sourceReference = (std::uint64_t{random()} << 32) | random();
    }
    return anchors;
}

// The velocity is the step divided by a frame of 1/30 second, so a move of 15 units along x gives
// 450 units per second. The vertical part stays 0 even when the two heights differ. Only identity
// 1 gets kind 0.
GrassInteractor Actor(std::array<float, 3> from, std::array<float, 3> to, float radius, std::uint64_t id) {
    GrassInteractor actor;
    actor.kind = id == 1 ? 0 : 1;
    actor.identity = id;
    actor.context = 1;
    actor.previous = from;
    actor.position = to;
    actor.velocity = {(to[0] - from[0]) * 30.0f, 0.0f, (to[2] - from[2]) * 30.0f};
    actor.radius = radius;
    actor.height = 15.0f;
    return actor;
}

// The resolution and radius here must agree with the fields the tests build by hand as (64, 120),
// since the compaction receives both the settings and the field.
InteractiveGrassSettings Settings() {
    InteractiveGrassSettings settings;
    settings.TavikInteraction.FieldRadius = 120.0f;
    settings.TavikInteraction.FieldResolution = 64;
    settings.TavikInteraction.MaximumBend = 0.85f;
    settings.TavikInteraction.CollisionPush = 1.3f;
    return settings;
}

// A field bent by a walk past the origin; `actors` are stamped for a few frames.
GrassInteractionField BentField(const InteractiveGrassSettings& settings, const std::vector<GrassInteractor>& actors) {
    // The field takes its size from the same settings that the request later carries, so the two
    // cannot disagree. The actors are copied, and the caller's list keeps its start positions.
    const GrassInteractionSettings& interaction = settings.TavikInteraction;
    GrassInteractionField field(interaction.FieldResolution, interaction.FieldRadius);
    field.ShiftTo({0.0f, 0.0f});
    std::vector<GrassInteractor> walk = actors;
    for (std::uint64_t frame = 1; frame <= 6; ++frame) {
        for (GrassInteractor& actor : walk) {
            actor.frame = frame;
            // The old position is saved before the step, so each update sees the stretch walked in
            // that frame. An actor starting at x -40 covers -40 to -36 in frame 1 and stands at
            // -16 after frame 6.
            actor.previous = actor.position;
            actor.position[0] += 4.0f;
        }
        field.UpdateActors(1.0f / 30.0f, interaction, walk);
    }
    return field;
}

// What the compaction program must write for anchor a.
Instance Reference(const GrassWorldAnchor& anchor, const GrassInteractionField& field,
                   const std::vector<GrassInteractor>& actors, const InteractiveGrassSettings& settings) {
    // The expected bend is the field's sample at the root plus the push of every actor that
    // reaches the blade, limited in length at the end. The rest of the instance is copied or
    // decoded from the anchor.
    const GrassInteractionSettings& interaction = settings.TavikInteraction;
    // Sample takes the two ground coordinates first and the height third, so the order is x, z, y.
    std::array<float, 2> bend =
        field.Sample(anchor.position[0], anchor.position[2], anchor.position[1], interaction.VerticalMargin);
    for (const GrassInteractor& actor : actors) {
        // An actor that does not touch the blade yields no push and leaves the sum alone. The
        // pushes add up, so several actors can bend one blade.
        if (const auto push = ResolveGrassCollision(anchor.position, anchor.height, actor, interaction)) {
            bend[0] += push->push[0];
            bend[1] += push->push[1];
        }
    }
    // The limit applies to the sum and not to each part, and it keeps the direction. A bend of
    // (0.9, 1.2) has length 1.5 and is scaled by 0.85 / 1.5 to (0.51, 0.68). A MaximumBend of 0
    // turns the limit off.
    const float length = std::hypot(bend[0], bend[1]);
    if (interaction.MaximumBend > 0.0f && length > interaction.MaximumBend) {
        bend[0] *= interaction.MaximumBend / length;
        bend[1] *= interaction.MaximumBend / length;
    }
    // The CPU fill's decoders: the program must decode exactly like them.
    const std::array<float, 2> axis = UnpackGrassDirection(anchor.direction);
    const std::array<float, 3> n = UnpackGrassNormal(anchor.normal);
    std::uint32_t words[12];
    // The anchor is viewed as its 12 raw words, so copied fields can be compared bit for bit.
    std::memcpy(words, &anchor, sizeof words);
    // Nine anchor words pass through unchanged, 0 to 5 and 9 to 11. Words 6 to 8 are not copied;
    // the decoded axis, normal and visibility appear instead. With two bend words the sum is 9 + 2
    // + 2 + 3 + 1 = 17 words. A change to this order must also be made in ExpectInstance and in
    // the places that read words 4 and 5 as the bend.
    return {words[0],
            words[1],
            words[2],
            words[3],
            std::bit_cast<std::uint32_t>(bend[0]),
            std::bit_cast<std::uint32_t>(bend[1]),
            words[4],
            words[5],
            std::bit_cast<std::uint32_t>(axis[0]),
            std::bit_cast<std::uint32_t>(axis[1]),
            std::bit_cast<std::uint32_t>(n[0]),
            std::bit_cast<std::uint32_t>(n[1]),
            std::bit_cast<std::uint32_t>(n[2]),
            std::bit_cast<std::uint32_t>(GrassStableVisibilityValue(anchor.seed)),
            words[9],
            words[10],
            words[11]};
}

// The 17 words are compared in groups. Copied words must match bit for bit and the visibility must
// be the same float. The bend, axis and normal come from arithmetic that CPU and GPU may round
// differently, so they get a tolerance of 1e-5.
void ExpectInstance(const Instance& got, const Instance& want, const std::string& label) {
    for (std::size_t w : {0, 1, 2, 3, 6, 7, 14, 15, 16}) {
        EXPECT_EQ(got[w], want[w]) << label << " word " << w;
    }
    EXPECT_EQ(Bits(got[13]), Bits(want[13])) << label << " visibility";
    for (std::size_t w : {4, 5}) {
        EXPECT_NEAR(Bits(got[w]), Bits(want[w]), 1e-5f) << label << " bend word " << w;
    }
    for (std::size_t w : {8, 9, 10, 11, 12}) {
        EXPECT_NEAR(Bits(got[w]), Bits(want[w]), 1e-5f) << label << " axis/normal word " << w;
    }
}

// The rig owns the device and everything made on it. Its compactor and selector are declared
// before the device, so as members they are destroyed after it. The destructor therefore has to
// shut them down by hand while the device still exists.
class CompactionRig {
public:
    CompactionRig() : device_({.synchronizationValidation = true, .rendererFeatures = true}) {
        // Without a valid device nothing else is created, and the destructor leaves by the same
        // check. Tests must ask Valid() before any other call.
        if (!device_.Valid()) {
            return;
        }
        release_.Bind(device_.Device());
        auto info = VkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        info.queueFamilyIndex = device_.QueueFamily();
        vkCreateCommandPool(device_.Device(), &info, nullptr, &pool_);
    }
    ~CompactionRig() {
        if (!device_.Valid()) {
            return;
        }
        // The order matters: the device goes idle first, then the compactor and selector let go of
        // their objects, and the release queue they were given is emptied after them. The current
        // readback buffer was never queued, so it is destroyed directly; only its outgrown
        // predecessors went to the queue.
        vkDeviceWaitIdle(device_.Device());
        compactor.Shutdown();
        selector.Shutdown();
        release_.DestroyAll();
        DestroyBuffer(device_.Device(), readback_);
        vkDestroyCommandPool(device_.Device(), pool_, nullptr);
    }

    bool Valid() const { return device_.Valid(); }

    // Initialisation is a separate call so that a test can also use the compactor before it has
    // been set up.
    bool Initialize() {
        return compactor.Initialize(device_.PhysicalDevice(), device_.Device(), compiler_, VK_NULL_HANDLE, &release_);
    }
    bool InitializeSelector() {
        // The selector is told which features the device was created with, unlike the compactor.
        const VkPhysicalDeviceFeatures& features = device_.EnabledFeatures();
        return selector.Initialize(device_.PhysicalDevice(), device_.Device(), compiler_, VK_NULL_HANDLE, &features,
                                   &release_);
    }

    // Records into a fresh command buffer, submits it and waits.
    void Run(const std::function<void(VkCommandBuffer)>& record) {
        auto allocate = VkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        allocate.commandPool = pool_;
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = 1;
        VkCommandBuffer cmd = VK_NULL_HANDLE;
        // A fatal assertion here leaves only Run, not the test that called it, so callers check
        // their own results afterwards.
        ASSERT_EQ(vkAllocateCommandBuffers(device_.Device(), &allocate, &cmd), VK_SUCCESS);
        auto begin = VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(cmd, &begin);
        record(cmd);
        vkEndCommandBuffer(cmd);
        auto submit = VkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &cmd;
        ASSERT_EQ(vkQueueSubmit(device_.Queue(), 1, &submit, VK_NULL_HANDLE), VK_SUCCESS);
        // The wait comes before the free because a command buffer must not be freed while the
        // queue still executes it. It also means that callers may read results as soon as Run
        // returns.
        vkQueueWaitIdle(device_.Queue());
        vkFreeCommandBuffers(device_.Device(), pool_, 1, &cmd);
    }

    // The compaction and its readback in one frame: false when Compact refused.
    bool CompactAndRun(GrassGpuInstanceCompactionRequest& request, GrassGpuInstanceCompactionResult& result) {
        // The command buffer is submitted even after a refusal, with whatever was recorded up to
        // then. The request is changed in place and keeps a handle that is freed when Run returns,
        // so every call sets a new one.
        bool compacted = false;
        Run([&](VkCommandBuffer cmd) {
            request.commandBuffer = cmd;
            compacted = compactor.Compact(request, result);
        });
        return compacted;
    }

    // Copies a device buffer out through a host-visible one, ordered after everything submitted before.
    std::vector<std::uint32_t> Read(VkBuffer buffer, std::uint64_t bytes) {
        // One readback buffer serves all reads and grows to the largest. Its old version goes to
        // the release queue.
        EnsureBuffer(device_.PhysicalDevice(), device_.Device(), readback_, bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                     VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, &release_);
        Run([&](VkCommandBuffer cmd) {
            // The source mask names no particular writer, so the barrier covers compute output as
            // well as transfers from earlier submissions on this queue.
            auto before = VkStruct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
            before.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
            before.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
            vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &before,
                                 0, nullptr, 0, nullptr);
            const VkBufferCopy copy{0, 0, bytes};
            vkCmdCopyBuffer(cmd, buffer, readback_.buffer, 1, &copy);
            // Host-coherent memory still needs this barrier before the CPU reads what the copy
            // wrote. The wider stage mask also puts later work on the queue behind the copy.
            auto after = VkStruct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
            after.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            after.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
            vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                 VK_PIPELINE_STAGE_HOST_BIT | VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &after, 0,
                                 nullptr, 0, nullptr);
        });
        // The words are copied into a vector because the next Read overwrites the shared buffer.
        // The size in bytes must be a multiple of 4, or the rest is dropped.
        const auto* words = static_cast<const std::uint32_t*>(readback_.mapped);
        return {words, words + bytes / 4};
    }

    std::vector<Instance> Instances(const GrassGpuInstanceCompactionResult& result, std::uint32_t count) {
        // The result buffer must hold at least `count` instances, since the copy reads that many
        // bytes from it. The memcpy below needs kGrassInstanceBytes to equal the size of Instance,
        // which is 17 words or 68 bytes.
        const std::vector<std::uint32_t> words =
            Read(result.instanceBuffer, std::uint64_t{count} * kGrassInstanceBytes);
        std::vector<Instance> out(count);
        std::memcpy(out.data(), words.data(), words.size() * 4);
        return out;
    }

    std::vector<std::array<float, 2>> PreviousBends(const GrassGpuInstanceCompactionResult& result,
                                                    std::uint32_t count) {
        // Each entry is two floats, 8 bytes. Entries follow the position in the output, not the
        // anchor index, so entry i belongs to instance i.
        const std::vector<std::uint32_t> words = Read(result.previousBendBuffer, std::uint64_t{count} * 8);
        std::vector<std::array<float, 2>> out(count);
        std::memcpy(out.data(), words.data(), words.size() * 4);
        return out;
    }

    GrassGpuInstanceCompactor compactor;
    GrassGpuSelector selector;

private:
    HeadlessLavapipeDevice device_;
    VulkanReleaseQueue release_;
    Renderer::CachedPassShaderCompiler compiler_;
    VkCommandPool pool_ = VK_NULL_HANDLE;
    GrassGpuBuffer readback_;
};

// The frame's inputs, kept alive for the request that points into them.
struct Inputs {
    InteractiveGrassSettings settings = Settings();
    std::vector<GrassWorldAnchor> anchors;
    // These runs point into `anchors`. Moving Inputs keeps them valid because the vector's storage
    // moves along, but a copy would still point at the storage of the original.
    std::vector<GrassGpuAnchorSegment> segments;
    std::vector<std::uint32_t> visible;
    std::vector<GrassInteractor> actors;
    // The default is a field at rest with the size from Settings(). MakeInputs replaces it with a
    // bent one.
    GrassInteractionField field{64, 120.0f};

    // The request borrows the vectors, the field and the settings. After a change to the actors or
    // the visible list a new request must be built, because the old one may hold stale pointers
    // and counts.
    GrassGpuInstanceCompactionRequest Request(std::uint64_t frame, std::uint64_t visibleIdentity = 0) const {
        GrassGpuInstanceCompactionRequest request;
        // Even frames use slot 0 and odd frames slot 1, so consecutive frames write to different
        // slots unless a test overrides this.
        request.slot = static_cast<std::uint32_t>(frame & 1);
        request.frame = frame;
        // The identity is fixed, so the compactor takes the anchors of all default requests for
        // the same set. A test with other anchors on the same rig must change it.
        request.anchorIdentity = 77;
        request.segments = segments.data();
        request.segmentCount = segments.size();
        request.anchorCount = anchors.size();
        request.visible = visible.data();
        request.visibleCount = visible.size();
        request.field = &field;
        request.actors = actors.data();
        request.actorCount = actors.size();
        request.settings = &settings;
        request.visibleIdentity = visibleIdentity;
        return request;
    }
};

// Anchors in two runs, a walk bending the field, and a visible list of distinct roots.
Inputs MakeInputs(std::uint32_t seed, std::size_t anchorCount, std::size_t visibleCount) {
    Inputs inputs;
    inputs.anchors = MakeAnchors(seed, anchorCount);
    // The split gives two runs of unequal length, for example 2000 and 4000 for 6000 anchors.
    // Visible indices count across both runs, so index 2000 is the first anchor of the second run.
    const std::size_t split = anchorCount / 3;
    inputs.segments = {{inputs.anchors.data(), split}, {inputs.anchors.data() + split, anchorCount - split}};
    std::vector<std::uint32_t> all(anchorCount);
    for (std::uint32_t i = 0; i < anchorCount; ++i) {
        all[i] = i;
    }
    // Shuffling all indices and keeping the first ones gives distinct roots in random order. The
    // visible count must not exceed the anchor count.
    std::mt19937 random(seed + 1);
    std::shuffle(all.begin(), all.end(), random);
    inputs.visible.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(visibleCount));
    inputs.field = BentField(inputs.settings, {Actor({-40.0f, 2.0f, 0.0f}, {-40.0f, 2.0f, 0.0f}, 18.0f, 1)});
    return inputs;
}

void ExpectReference(const std::vector<Instance>& got, const Inputs& inputs, const std::string& label) {
    // Position i of the output belongs to entry i of the visible list, so the sizes must match
    // before the loop pairs them.
    ASSERT_EQ(got.size(), inputs.visible.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const Instance want =
            Reference(inputs.anchors[inputs.visible[i]], inputs.field, inputs.actors, inputs.settings);
        ExpectInstance(got[i], want, label + " position " + std::to_string(i));
        // HasFailure covers the whole test. If something failed earlier, only position 0 is
        // compared here.
        if (::testing::Test::HasFailure()) {
            return;  // one position tells the fault
        }
    }
}

TEST(GrassGpuInstanceCompactor, ProgramDefinesItsRecordSizes) {
    const std::string source = BuildGrassCompactionComputeShader();
    // A search that starts at 0 and runs backwards can match only at the very beginning, so this
    // is a prefix check. The 12 anchor words are the 48 bytes per anchor that the upload check
    // below counts, and 17 is the length of Instance.
    EXPECT_EQ(source.rfind("#version 450\n#define GRASS_ANCHOR_WORDS 12u\n#define GRASS_INSTANCE_WORDS 17\n", 0), 0u);
    EXPECT_TRUE(wexor::test::vulkan::CompilesToValidSpirv(source, wexor::test::vulkan::ShaderStage::Compute,
                                                          "grass_instance_compactor.comp"));
}

TEST(GrassGpuInstanceCompactor, InstancesEqualTheCpuReference) {
    WEXOR_REQUIRE_ISOLATED("frelk_grass_gpu_compactor_reference_lavapipe");
    CompactionRig rig;
    ASSERT_TRUE(rig.Valid());
    ASSERT_TRUE(rig.Initialize()) << rig.compactor.UnavailableReason();

    struct Case {
        const char* label;
        std::vector<GrassInteractor> actors;
    };
    // This actor crosses 120 units in one step with the teleport flag set. The program must treat
    // that stretch just as the CPU collision does.
    GrassInteractor jumped = Actor({-90.0f, 2.0f, 40.0f}, {30.0f, 2.0f, 40.0f}, 16.0f, 3);
    jumped.teleported = true;
    GrassInteractor lost = Actor({5.0f, 2.0f, 5.0f}, {6.0f, 2.0f, 5.0f}, 20.0f, 4);
    lost.position[0] = std::numeric_limits<float>::quiet_NaN();
    // Roots reach y 4 and blades are at most 30 high, so an actor at 300 is beyond all of them,
    // although its radius of 40 covers many roots seen from above.
    GrassInteractor flying = Actor({0.0f, 300.0f, 0.0f}, {20.0f, 300.0f, 0.0f}, 40.0f, 5);
    const Case cases[] = {
        {"field only", {}},
        {"walkers, a jump, a flyer",
         {Actor({-20.0f, 2.0f, -10.0f}, {10.0f, 3.0f, -5.0f}, 22.0f, 1),
          Actor({60.0f, 0.0f, 60.0f}, {58.0f, 0.0f, 70.0f}, 14.0f, 2), jumped, flying,
          Actor({-80.0f, 1.0f, -80.0f}, {-80.0f, 1.0f, -80.0f}, 30.0f, 6)}},
        // A NaN actor empties the actor grid, so every root tests every actor.
        {"a lost actor", {Actor({-20.0f, 2.0f, -10.0f}, {10.0f, 3.0f, -5.0f}, 22.0f, 1), lost}},
    };
    std::uint64_t frame = 10;
    for (const Case& c : cases) {
        // The same seed in every case gives the same anchors, which makes the shared anchor
        // identity true and lets the later cases skip the upload.
        Inputs inputs = MakeInputs(5, 6000, 4100);
        inputs.actors = c.actors;
        // The counter is raised here, so inside the loop it is one past the frame just compacted.
        // The test for 11 below therefore means frame 10, the first case.
        GrassGpuInstanceCompactionRequest request = inputs.Request(frame++);
        GrassGpuInstanceCompactionResult result;
        ASSERT_TRUE(rig.CompactAndRun(request, result)) << rig.compactor.UnavailableReason();
        EXPECT_EQ(result.visibleCount, inputs.visible.size());
        EXPECT_FALSE(result.outputReused);
        EXPECT_FALSE(result.gpuSelected);
        // The control buffer exists only for a GPU selection; a CPU list knows its count
        // beforehand.
        EXPECT_EQ(result.controlBuffer, VK_NULL_HANDLE);
        ExpectReference(rig.Instances(result, result.visibleCount), inputs, c.label);
        // The anchors were uploaded for the first case only, and the history started cleared.
        EXPECT_EQ(result.staticBytes, frame == 11 ? 6000u * 48u : 0u) << c.label;
        if (frame == 11) {
            const auto previous = rig.PreviousBends(result, result.visibleCount);
            const auto instances = rig.Instances(result, result.visibleCount);
            // A step of 97 samples 43 positions spread over the 4100. With no earlier frame the
            // previous bend equals the current one, so a new blade shows no motion.
            for (std::size_t i = 0; i < previous.size(); i += 97) {
                EXPECT_EQ(previous[i][0], Bits(instances[i][4]));
                EXPECT_EQ(previous[i][1], Bits(instances[i][5]));
            }
        }
    }

    // A visible index past the anchors writes nothing at its position: the last frame's instance stays.
    Inputs inputs = MakeInputs(5, 6000, 4100);
    GrassGpuInstanceCompactionRequest request = inputs.Request(frame);  // same slot parity as frame 10
    // Both requests are forced onto slot 0. Frames 13 and 14 would otherwise use slots 1 and 0,
    // and the second run would not write over the output of the first.
    request.slot = 0;
    GrassGpuInstanceCompactionResult result;
    ASSERT_TRUE(rig.CompactAndRun(request, result));
    const std::vector<Instance> before = rig.Instances(result, result.visibleCount);
    // 6000 is the first index past the anchors, and 0xFFFFFFFF is the largest possible value,
    // where a computed word offset would wrap. The second sits at the last position of the list.
    inputs.visible[17] = 6000;
    inputs.visible[4099] = 0xFFFFFFFFu;
    // The new actor changes the bends near it between the two runs, and checking position 18
    // against the reference shows that the program did run and wrote the valid neighbours of the
    // skipped entry.
    inputs.actors = {Actor({-20.0f, 2.0f, -10.0f}, {10.0f, 3.0f, -5.0f}, 22.0f, 1)};
    request = inputs.Request(frame + 1);
    request.slot = 0;
    ASSERT_TRUE(rig.CompactAndRun(request, result));
    const std::vector<Instance> after = rig.Instances(result, result.visibleCount);
    EXPECT_EQ(after[17], before[17]);
    EXPECT_EQ(after[4099], before[4099]);
    ExpectInstance(after[18],
                   Reference(inputs.anchors[inputs.visible[18]], inputs.field, inputs.actors, inputs.settings),
                   "a neighbour");
}

TEST(GrassGpuInstanceCompactor, BendHistoryFollowsConsecutiveFrames) {
    WEXOR_REQUIRE_ISOLATED("frelk_grass_gpu_compactor_history_lavapipe");
    CompactionRig rig;
    ASSERT_TRUE(rig.Valid());
    ASSERT_TRUE(rig.Initialize()) << rig.compactor.UnavailableReason();
    Inputs inputs = MakeInputs(9, 3000, 3000);
    const std::uint32_t n = 3000;

    // One compaction per frame with an actor walking across; returns (bends, previous bends).
    float walk = -60.0f;
    const auto compact = [&](std::uint64_t frame) {
        // Every call moves the actor on by 15 units, from -60 to -45 in the first. This also holds
        // for a call that repeats a frame number, so the repeat has bends of its own.
        inputs.actors = {Actor({walk, 2.0f, 0.0f}, {walk + 15.0f, 2.0f, 0.0f}, 25.0f, 1)};
        walk += 15.0f;
        GrassGpuInstanceCompactionRequest request = inputs.Request(frame);
        GrassGpuInstanceCompactionResult result;
        // The lambda returns a value, so a fatal assertion is not possible in it and a failure
        // only gets recorded.
        EXPECT_TRUE(rig.CompactAndRun(request, result)) << rig.compactor.UnavailableReason();
        const auto instances = rig.Instances(result, n);
        std::vector<std::array<float, 2>> bends(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            bends[i] = {Bits(instances[i][4]), Bits(instances[i][5])};
        }
        return std::pair{bends, rig.PreviousBends(result, n)};
    };
    // Counts the positions whose bend differs in either component. It guards against comparisons
    // that would pass simply because nothing moved.
    const auto moved = [](const std::vector<std::array<float, 2>>& a, const std::vector<std::array<float, 2>>& b) {
        std::size_t count = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            count += a[i] != b[i] ? 1 : 0;
        }
        return count;
    };

    const auto [bends10, previous10] = compact(10);
    EXPECT_EQ(previous10, bends10) << "a cleared history has no motion";
    const auto [bends11, previous11] = compact(11);
    EXPECT_EQ(previous11, bends10) << "frame 11 follows frame 10";
    EXPECT_GT(moved(bends11, bends10), 20u) << "the walk must move some blades";
    // Frame 12 never ran, so the bends of frame 11 are too old to count as previous, and each
    // blade falls back to its current bend.
    const auto [bends13, previous13] = compact(13);
    EXPECT_EQ(previous13, bends13) << "a skipped frame breaks continuity";
    // The same frame again: its records stay, and the previous bends are the ones frame 13 replaced
    // (kept at half precision).
    const auto [again13, previousAgain] = compact(13);
    // The first run of frame 13 had no predecessor and kept its own bends as the previous ones, so
    // the repeat finds those. Half-precision values between 0.5 and 1 are 2^-11 apart, about
    // 0.0005, which a tolerance of 0.001 covers.
    for (std::uint32_t i = 0; i < n; ++i) {
        ASSERT_NEAR(previousAgain[i][0], bends13[i][0], 1e-3f) << i;
        ASSERT_NEAR(previousAgain[i][1], bends13[i][1], 1e-3f) << i;
    }
    // The repeat still computes fresh bends for its output; only the stored history stays as the
    // first run left it.
    EXPECT_GT(moved(again13, bends13), 20u);
    const auto [bends14, previous14] = compact(14);
    EXPECT_EQ(previous14, bends13) << "frame 14 follows what frame 13 first stored";
    // Frame 15 does follow frame 14, so only the reset can explain why no motion is left.
    rig.compactor.ResetHistory();
    const auto [bends15, previous15] = compact(15);
    EXPECT_EQ(previous15, bends15) << "a reset history has no motion";
}

TEST(GrassGpuInstanceCompactor, AnIdleFrameReusesTheOutputAndBreaksContinuity) {
    WEXOR_REQUIRE_ISOLATED("frelk_grass_gpu_compactor_idle_lavapipe");
    CompactionRig rig;
    ASSERT_TRUE(rig.Valid());
    ASSERT_TRUE(rig.Initialize()) << rig.compactor.UnavailableReason();
    Inputs inputs = MakeInputs(3, 2000, 1500);
    // A field at rest: no active row.
    inputs.field = GrassInteractionField(64, 120.0f);
    // With the field at rest and no actors every bend is zero, which the last part of this test
    // depends on.
    inputs.field.ShiftTo({0.0f, 0.0f});

    GrassGpuInstanceCompactionRequest request = inputs.Request(20, 5);
    // The request only allows reuse. The first compaction has nothing to reuse and does the full
    // work, leaving the output that the cases below compare with.
    request.idle = true;
    GrassGpuInstanceCompactionResult first;
    ASSERT_TRUE(rig.CompactAndRun(request, first));
    EXPECT_FALSE(first.outputReused);
    EXPECT_FALSE(first.visibleReused);
    // No actors and an empty actor grid: only the list and the field samples go up.
    EXPECT_EQ(first.dynamicBytes, 1500u * 4 + inputs.field.Values().size() * 16);
    const std::vector<Instance> expected = rig.Instances(first, 1500);

    struct Case {
        const char* label;
        bool idle;
        std::uint64_t identity;
        bool withActor;
        bool outputReused;
        bool visibleReused;
    };
    // The order of the rows matters, since each works on what the one before left in the slot.
    // Leaving idle mode recomputes the output but keeps list 5. Identity 6 forces a new upload of
    // the list. The last row finds list 6 already there, but its actor rules out reuse of the
    // output.
    const Case cases[] = {
        {"idle again", true, 5, false, true, true}, {"idle again on the same slot", true, 5, false, true, true},
        {"not idle", false, 5, false, false, true}, {"new list", true, 6, false, false, false},
        {"an actor", true, 6, true, false, true},
    };
    // Every case runs on the slot of frame 20.
    for (const Case& c : cases) {
        inputs.actors.clear();
        if (c.withActor) {
            inputs.actors = {Actor({0.0f, 2.0f, 0.0f}, {10.0f, 2.0f, 0.0f}, 30.0f, 1)};
        }
        // 22 is even like 20, so the request lands on the same slot.
        request = inputs.Request(22, c.identity);
        request.idle = c.idle;
        GrassGpuInstanceCompactionResult result;
        ASSERT_TRUE(rig.CompactAndRun(request, result)) << c.label;
        EXPECT_EQ(result.outputReused, c.outputReused) << c.label;
        EXPECT_EQ(result.visibleReused, c.visibleReused) << c.label;
        if (c.outputReused) {
            // Only the first two rows reach these checks, before any later row writes the slot
            // again, so `first` and `expected` still describe its contents.
            EXPECT_EQ(result.instanceBuffer, first.instanceBuffer) << c.label;
            EXPECT_EQ(result.dynamicBytes, 0u) << c.label;
            EXPECT_EQ(rig.Instances(result, 1500), expected) << c.label;
        }
    }

    // After a reuse, the next compaction starts from a cleared history even on the following frame.
    inputs.actors.clear();
    request = inputs.Request(22, 7);
    request.idle = true;
    GrassGpuInstanceCompactionResult result;
    ASSERT_TRUE(rig.CompactAndRun(request, result));  // fills the memo of the new list
    // The second identical request is the reuse that must break the history. Frame 23 then follows
    // directly on frame 22, so without the break it would count as continuous.
    ASSERT_TRUE(rig.CompactAndRun(request, result));
    ASSERT_TRUE(result.outputReused);
    inputs.actors = {Actor({0.0f, 2.0f, 0.0f}, {10.0f, 2.0f, 0.0f}, 30.0f, 1)};
    request = inputs.Request(23, 7);
    ASSERT_TRUE(rig.CompactAndRun(request, result));
    const auto instances = rig.Instances(result, 1500);
    const auto previous = rig.PreviousBends(result, 1500);
    std::size_t bent = 0;
    for (std::size_t i = 0; i < previous.size(); ++i) {
        // The reused output had zero bends. A history carried over would show zero as the previous
        // bend of a blade that the new actor pushes, and the two would differ.
        EXPECT_EQ(previous[i][0], Bits(instances[i][4])) << i;
        EXPECT_EQ(previous[i][1], Bits(instances[i][5])) << i;
        bent += instances[i][4] != 0 ? 1 : 0;
    }
    // If no blade were bent, the comparison above would hold with or without a cleared history.
    EXPECT_GT(bent, 0u);
}

TEST(GrassGpuInstanceCompactor, RefusesInputsItCannotCompact) {
    WEXOR_REQUIRE_ISOLATED("frelk_grass_gpu_compactor_refusals_lavapipe");
    CompactionRig rig;
    ASSERT_TRUE(rig.Valid());
    Inputs inputs = MakeInputs(4, 500, 100);
    // This request is complete, so the missing initialisation is the only cause for the refusal.
    GrassGpuInstanceCompactionRequest request = inputs.Request(1);
    GrassGpuInstanceCompactionResult result;
    EXPECT_FALSE(rig.CompactAndRun(request, result)) << "not initialised";
    ASSERT_TRUE(rig.Initialize()) << rig.compactor.UnavailableReason();

    struct Refusal {
        const char* label;
        // Changes the otherwise valid request in one respect, so that the refusal can be traced to
        // it.
        std::function<void(GrassGpuInstanceCompactionRequest&, Inputs&)> change;
        const char* reason;  // null: a precondition, the reason stays as it was
    };
    // The two runs hold 166 + 334 = 500 anchors, so a count of 400 is too small for them and 600
    // is not filled. A count of 2^32 does not fit the runs either, yet the expected reason shows
    // that the range is checked first. 2^32 + 5 visible roots would become a harmless-looking 5 if
    // they were narrowed before the check.
    const Refusal refusals[] = {
        {"no settings", [](auto& r, auto&) { r.settings = nullptr; }, nullptr},
        {"no field", [](auto& r, auto&) { r.field = nullptr; }, nullptr},
        {"no anchor identity", [](auto& r, auto&) { r.anchorIdentity = 0; }, nullptr},
        {"no visible roots", [](auto& r, auto&) { r.visibleCount = 0; }, nullptr},
        {"a selector without budget", [&](auto& r, auto&) { r.selector = &rig.selector; }, nullptr},
        {"runs exceed the count", [](auto& r, auto&) { r.anchorCount = 400; },
         "grass static anchor segments exceed their count"},
        {"runs end short", [](auto& r, auto&) { r.anchorCount = 600; },
         "grass static anchor segments do not match their count"},
        {"anchors past 32 bits", [](auto& r, auto&) { r.anchorCount = 1ull << 32; },
         "grass compaction input exceeds uint32 range"},
        {"visible roots past 32 bits", [](auto& r, auto&) { r.visibleCount = (1ull << 32) + 5; },
         "grass compaction input exceeds uint32 range"},
        // An uninitialised selector fails its precondition, so its reason is empty.
        {"a failing selection",
         [&](auto& r, auto&) {
             r.selector = &rig.selector;
             // The budget must not be 0 here, or the request would already be refused as a
             // selector without budget and never reach the selection.
             r.selection.budget = 64;
         },
         "grass GPU selection failed: "},
    };
    std::uint64_t identity = 100;
    for (const Refusal& refusal : refusals) {
        // A failed precondition leaves the reason alone, so the text from the row before is what
        // must still be there afterwards.
        const std::string before = rig.compactor.UnavailableReason();
        request = inputs.Request(2);
        // With an identity already uploaded the check of the runs might not be reached.
        request.anchorIdentity = ++identity;  // every try uploads
        refusal.change(request, inputs);
        EXPECT_FALSE(rig.CompactAndRun(request, result)) << refusal.label;
        EXPECT_EQ(result.instanceBuffer, VK_NULL_HANDLE) << refusal.label;
        EXPECT_EQ(rig.compactor.UnavailableReason(), refusal.reason ? refusal.reason : before) << refusal.label;
    }
    // A selection that fails with a reason of its own passes it on.
    ASSERT_TRUE(rig.InitializeSelector()) << rig.selector.UnavailableReason();
    GrassWorldCluster oversized;
    // One cluster of 70000 is over the selector's limit of 65535 and makes the selection fail
    // inside the selector, now that it is initialised.
    oversized.instanceCount = 70000;
    GrassGpuSelectionSource source;
    source.clusters = &oversized;
    source.clusterCount = 1;
    GrassLodPolicy policy;
    policy.drawDistance = 100.0f;
    const std::vector<GrassGpuSelectionSlot> slots = BuildGrassGpuSelectionSlots(policy, GrassIndexedTopology{});
    request = inputs.Request(2);
    request.selector = &rig.selector;
    request.selection.sources = &source;
    request.selection.sourceCount = 1;
    request.selection.slots = slots.data();
    request.selection.slotCount = slots.size();
    request.selection.policy = policy;
    request.selection.budget = 64;
    EXPECT_FALSE(rig.CompactAndRun(request, result));
    // The text is the compactor's own prefix followed by the reason from the selector, so the
    // cause can be read in one place.
    EXPECT_EQ(rig.compactor.UnavailableReason(),
              "grass GPU selection failed: grass GPU selection cluster exceeds 65535 anchors");

    // The compactor stays usable, and a success clears the reason.
    request = inputs.Request(3);
    ASSERT_TRUE(rig.CompactAndRun(request, result)) << rig.compactor.UnavailableReason();
    EXPECT_EQ(rig.compactor.UnavailableReason(), "");
    ExpectReference(rig.Instances(result, 100), inputs, "after refusals");
}

TEST(GrassGpuInstanceCompactor, TwoCompactionsInOneFrameKeepTheirOwnOutputs) {
    WEXOR_REQUIRE_ISOLATED("frelk_grass_gpu_compactor_invocations_lavapipe");
    CompactionRig rig;
    ASSERT_TRUE(rig.Valid());
    ASSERT_TRUE(rig.Initialize()) << rig.compactor.UnavailableReason();
    Inputs first = MakeInputs(8, 5000, 1200);
    first.actors = {Actor({-20.0f, 2.0f, -10.0f}, {10.0f, 3.0f, -5.0f}, 22.0f, 1)};
    // The second target sees other roots of the same anchors, and more of them: its buffers are larger.
    Inputs second = MakeInputs(8, 5000, 1);
    // The second target gets every root that the first does not, 5000 - 1200 = 3800 of them. The
    // lists share no root, so output written to the wrong target cannot match by chance.
    second.visible.clear();
    for (std::uint32_t a = 0; a < 5000; ++a) {
        if (std::find(first.visible.begin(), first.visible.end(), a) == first.visible.end()) {
            second.visible.push_back(a);
        }
    }
    second.actors = first.actors;
    // Three frames use slots 0, 1 and 0, so slot 0 is written a second time with buffers already
    // in place.
    for (std::uint64_t frame = 30; frame < 33; ++frame) {
        GrassGpuInstanceCompactionRequest a = first.Request(frame);
        GrassGpuInstanceCompactionRequest b = second.Request(frame);
        // Both requests have the same frame and slot. The invocation number is what gives each its
        // own output.
        b.invocation = 1;
        GrassGpuInstanceCompactionResult resultA;
        GrassGpuInstanceCompactionResult resultB;
        bool compacted[2] = {false, false};
        rig.Run([&](VkCommandBuffer cmd) {
            a.commandBuffer = cmd;
            b.commandBuffer = cmd;
            // Both compactions are recorded before either executes. Recording the second must
            // therefore leave the buffers and bindings of the first intact, even where it needs
            // larger ones.
            compacted[0] = rig.compactor.Compact(a, resultA);
            compacted[1] = rig.compactor.Compact(b, resultB);
        });
        ASSERT_TRUE(compacted[0] && compacted[1]) << rig.compactor.UnavailableReason();
        EXPECT_NE(resultA.instanceBuffer, resultB.instanceBuffer);
        const std::string label = "frame " + std::to_string(frame);
        ExpectReference(rig.Instances(resultA, resultA.visibleCount), first, label + " target 0");
        ExpectReference(rig.Instances(resultB, resultB.visibleCount), second, label + " target 1");
    }
}

// A look-at perspective camera (one radian field of view, y up), column-major; clip w is the view depth.
std::array<float, 16> LookAt(const std::array<float, 3>& eye, const std::array<float, 3>& target) {
    // Divides by the length, so the eye and the target must differ, and the view must not be
    // straight up or down, where the side vector below has length 0.
    const auto normalize = [](std::array<float, 3> v) {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return std::array<float, 3>{v[0] / length, v[1] / length, v[2] / length};
    };
    const auto f = normalize({target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]});
    const auto s = normalize({-f[2], 0.0f, f[0]});  // f x up
    // The side and forward vectors are perpendicular and of unit length, so their product needs no
    // normalising.
    const std::array<float, 3> u{s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    const auto dot = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    // Half of the one radian view angle is 0.5, and 1 / tan(0.5) is about 1.83. The same factor
    // serves both axes, so the view is square.
    const float t = 1.0f / std::tan(0.5f);
    // The third row is the view depth less 0.1 and the fourth the view depth itself. After the
    // division the depth is 0 at distance 0.1, 0.9 at distance 1, and comes close to 1 far away,
    // so there is a near plane but no far one.
    const float rows[4][4] = {{t * s[0], t * s[1], t * s[2], -t * dot(s, eye)},
                              {t * u[0], t * u[1], t * u[2], -t * dot(u, eye)},
                              {f[0], f[1], f[2], -dot(f, eye) - 0.1f},
                              {f[0], f[1], f[2], -dot(f, eye)}};
    std::array<float, 16> m{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // The rows are written for reading and transposed here, which puts the translation in
            // elements 12 to 15.
            m[c * 4 + r] = rows[r][c];
        }
    }
    return m;
}

TEST(GrassGpuInstanceCompactor, GpuSelectedRootsExpandLikeTheSameRootsAsACpuList) {
    WEXOR_REQUIRE_ISOLATED("frelk_grass_gpu_compactor_selection_lavapipe");
    CompactionRig rig;
    ASSERT_TRUE(rig.Valid());
    ASSERT_TRUE(rig.Initialize()) << rig.compactor.UnavailableReason();
    ASSERT_TRUE(rig.InitializeSelector()) << rig.selector.UnavailableReason();

    // The anchors grouped into clusters of 20-unit cells, each ascending by visibility.
    Inputs inputs = MakeInputs(12, 5000, 1);
    inputs.actors = {Actor({-20.0f, 2.0f, -10.0f}, {10.0f, 3.0f, -5.0f}, 22.0f, 1)};
    // The 200 units of each axis make 10 cells, and the clamp keeps a root on the outer edge in
    // the last one. A root at x -35 and z 42 is in column 3 and row 7, which is cell 73.
    const auto cellOf = [](const GrassWorldAnchor& anchor) {
        const int x = std::clamp(static_cast<int>((anchor.position[0] + 100.0f) / 20.0f), 0, 9);
        const int z = std::clamp(static_cast<int>((anchor.position[2] + 100.0f) / 20.0f), 0, 9);
        return z * 10 + x;
    };
    // The sort puts each cell into one unbroken run, which a cluster needs because it is only a
    // first index and a count. It changes what every index means, so the visible list is filled
    // only afterwards.
    std::stable_sort(inputs.anchors.begin(), inputs.anchors.end(), [&](const auto& a, const auto& b) {
        const int ca = cellOf(a);
        const int cb = cellOf(b);
        return ca != cb ? ca < cb : GrassStableVisibilityValue(a.seed) < GrassStableVisibilityValue(b.seed);
    });
    inputs.segments = {{inputs.anchors.data(), inputs.anchors.size()}};
    std::vector<GrassWorldCluster> clusters;
    for (std::uint32_t a = 0; a < inputs.anchors.size(); ++a) {
        const GrassWorldAnchor& anchor = inputs.anchors[a];
        const int cell = cellOf(anchor);
        // Since the anchors are sorted, a new cell number starts a new cluster. A cell without
        // anchors gets none.
        if (a == 0 || cell != cellOf(inputs.anchors[a - 1])) {
            GrassWorldCluster& cluster = clusters.emplace_back();
            cluster.firstInstance = a;
            // The centre is that of the cell: cell 73 gives x -30 and z 50, with y 2 halfway up
            // the ground's range of 0 to 4.
            cluster.centre = {-90.0f + 20.0f * static_cast<float>(cell % 10), 2.0f,
                              -90.0f + 20.0f * static_cast<float>(cell / 10)};
            // The first anchor of a run has the lowest visibility because of the sort, so no later
            // one has to be looked at.
            cluster.minVisibility = GrassStableVisibilityValue(anchor.seed);
        }
        GrassWorldCluster& cluster = clusters.back();
        ++cluster.instanceCount;
        const float dx = anchor.position[0] - cluster.centre[0];
        const float dy = anchor.position[1] - cluster.centre[1];
        const float dz = anchor.position[2] - cluster.centre[2];
        // The sphere must contain every root of the cluster, or culling could drop roots that are
        // in view. The 0.05 allows for rounding. It covers the roots only, and the tallest blade
        // is kept apart in the height.
        cluster.radius = std::max(cluster.radius, std::sqrt(dx * dx + dy * dy + dz * dz) + 0.05f);
        cluster.height = std::max(cluster.height, anchor.height);
    }

    GrassGpuSelectionSource source;
    source.clusters = clusters.data();
    source.clusterCount = clusters.size();
    source.eye = {10.0f, 60.0f, -170.0f};
    source.viewProjection = LookAt(source.eye, {0.0f, 0.0f, -20.0f});
    GrassLodPolicy policy;
    policy.drawDistance = 240.0f;
    policy.lodStartFraction = 0.5f;
    policy.lodEndFraction = 0.9f;
    policy.farDensity = 0.4f;
    policy.segmentLodStartDistance = 80.0f;
    policy.segmentLodEndDistance = 200.0f;
    policy.bladeSegments = 4;
    policy.farBladeSegments = 2;
    GrassIndexedTopology topology;
    for (std::uint32_t k = 0; k < 12; ++k) {
        // Nothing is drawn in this test, so the index ranges only have to be distinct: entry 3
        // starts at 300 and 350.
        topology.bladeRanges[k] = {GrassIndexRange{k * 100, 6}, GrassIndexRange{k * 100 + 50, 12}};
    }
    const std::vector<GrassGpuSelectionSlot> slots = BuildGrassGpuSelectionSlots(policy, topology);

    // A CPU list fills the output of the selection's slot first: the program takes its count from the
    // selection, so positions past the admitted total keep what the list wrote.
    inputs.visible.resize(100000);
    for (std::uint32_t i = 0; i < inputs.visible.size(); ++i) {
        // The indices run from 1 to 4999 and repeat. Root 0 never occurs, so a zero entry expanded
        // past the admitted total would differ from this filler.
        inputs.visible[i] = 1 + i % 4999;
    }
    // Frame 38 is even like frame 40, and both use the default invocation, so the selection later
    // writes to the same output.
    GrassGpuInstanceCompactionRequest fill = inputs.Request(38);
    GrassGpuInstanceCompactionResult filled;
    ASSERT_TRUE(rig.CompactAndRun(fill, filled)) << rig.compactor.UnavailableReason();
    // 6000 instances are enough, because the total is checked to be below 5000 and only 16 more
    // are compared.
    const std::vector<Instance> filler = rig.Instances(filled, 6000);

    // A budget of 100000 exceeds the 5000 anchors and cuts nothing, while 900 forces a cut. The
    // large one must run first, while its output buffer still holds the filler.
    for (const std::uint32_t budget : {100000u, 900u}) {
        GrassGpuInstanceCompactionRequest request = inputs.Request(40);
        // A new identity for each budget makes the anchors go up again.
        request.anchorIdentity = 900 + budget;
        request.selector = &rig.selector;
        GrassGpuSelectionRequest& selection = request.selection;
        selection.clusterVersion = 1;
        selection.sources = &source;
        selection.sourceCount = 1;
        selection.slots = slots.data();
        selection.slotCount = slots.size();
        selection.policy = policy;
        selection.drawDistanceSquared = policy.drawDistance * policy.drawDistance;
        selection.budget = budget;
        // The chosen roots are needed on the CPU, where they become the list for the second
        // compaction.
        selection.readBackRoots = true;
        GrassGpuInstanceCompactionResult selected;
        ASSERT_TRUE(rig.CompactAndRun(request, selected)) << rig.compactor.UnavailableReason();
        EXPECT_TRUE(selected.gpuSelected);
        EXPECT_NE(selected.controlBuffer, VK_NULL_HANDLE);
        // The number of admitted roots is not known while the commands are recorded, so the result
        // reports the budget as the upper bound. The real number comes from the readback.
        EXPECT_EQ(selected.visibleCount, budget);
        // Reading back is possible here because the run has already waited for the queue.
        const GrassGpuSelectionReadback readback = rig.selector.ReadBack(request.slot);
        ASSERT_TRUE(readback.valid);
        // The two bounds keep the test meaningful: enough roots to compare, and some of them
        // culled.
        ASSERT_GT(readback.admittedTotal, 300u) << "the camera sees too little";
        ASSERT_LT(readback.admittedTotal, 5000u) << "the camera must cull some";
        if (budget < 5000u) {
            EXPECT_EQ(readback.admittedTotal, budget) << "the cut admits exactly the budget";
        }
        EXPECT_LE(readback.admittedTotal, budget);
        // The 16 extra instances are there to show whether the program wrote past its total. They
        // are cut off again before the comparison with the CPU list.
        std::vector<Instance> gpu = rig.Instances(selected, readback.admittedTotal + 16);
        if (budget == 100000u) {
            EXPECT_EQ(selected.instanceBuffer, filled.instanceBuffer);
            for (std::uint32_t i = readback.admittedTotal; i < readback.admittedTotal + 16; ++i) {
                EXPECT_EQ(gpu[i], filler[i]) << "position " << i << " lies past the admitted roots";
            }
        }
        gpu.resize(readback.admittedTotal);

        // From here on the inputs hold the roots in the order the GPU chose them, which both
        // comparisons below depend on.
        inputs.visible = readback.visibleRoots;
        GrassGpuInstanceCompactionRequest listed = inputs.Request(40);
        listed.anchorIdentity = request.anchorIdentity;
        // The same frame and slot need another invocation, so that the listed roots get an output
        // of their own.
        listed.invocation = 1;
        GrassGpuInstanceCompactionResult cpu;
        ASSERT_TRUE(rig.CompactAndRun(listed, cpu)) << rig.compactor.UnavailableReason();
        // Both outputs come from the same program with the same roots, so they must agree in every
        // bit. The CPU reference after this allows for rounding.
        EXPECT_EQ(rig.Instances(cpu, readback.admittedTotal), gpu) << "budget " << budget;
        ExpectReference(gpu, inputs, "budget " + std::to_string(budget));
    }
}

}  // namespace
}  // namespace Frelk::Wexor
