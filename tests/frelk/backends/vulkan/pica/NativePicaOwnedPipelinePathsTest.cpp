// The pipelines of native PICA draws whose program has its NRI fragment, with the backend's pipeline
// bridge on (lavapipe, validation on, any message fails): an owned pipeline made at once, one still being
// made on a preparation worker, a creation that fails (the bridge's creation gate answers as a failing
// device would) falling back to the renderer's own pipeline or, for owned-only draws, to nothing; the
// fragment output flags in the owned description; a repeated draw's record; the release of every record
// at shutdown; and the programs' shader modules going through the frame slots' release list.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/PicaPreparationQueue.h"
#include "tests/frelk/vulkan/support/HeldPreparationWorker.h"
#include "tests/frelk/vulkan/support/LogCapture.h"
#include "tests/frelk/vulkan/support/NativePicaFixtureShaders.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Acquisition = Frelk::NativePicaPipelineAcquisition;
using Frelk::NativePicaProgramPreparation;
using Frelk::NativePicaShaderProgram;
using Frelk::RendererDuomar::PicaDevicePipelineRecord;
using Frelk::RendererDuomar::PicaPreparationQueue;

// The fallback draws with a fragment shader of its own, without samplers.
constexpr const char* kFallbackFragment =
    "#version 450\nlayout(location = 0) out vec4 pica_color;\nvoid main() { pica_color = vec4(1.0); }\n";

class NativePicaOwnedPipelinePathsTest : public NativePicaFrameTest {
protected:
    Backend& StartWithBridge() {
        Backend& vulkan = Start();
        Probe::SetNativeSampleCount(vulkan, 1);
        EXPECT_TRUE(Probe::OwnedDrawsEnabled(vulkan));
        return vulkan;
    }

    static NativePicaShaderProgram NriProgram(Backend& vulkan) {
        NativePicaShaderProgram program;
        auto preparation = std::make_shared<NativePicaProgramPreparation>();
        preparation->vertexSource = kNativePicaFixtureVertex;
        preparation->fragmentSource = kNativePicaFixtureFragment;
        preparation->label = "pica_owned";
        preparation->wantsVertexSpirv = true;
        preparation->wantsNriFragment = true;
        program.preparation = std::move(preparation);
        program.vertexIdentity = Frelk::Wexor::IdentifyPicaAotShaderSource(kNativePicaFixtureVertex);
        program.fragmentIdentity = Frelk::Wexor::IdentifyPicaAotShaderSource(kNativePicaFixtureFragment);
        vulkan.PrepareNativePicaProgram(*program.preparation);
        EXPECT_TRUE(vulkan.AdoptNativePicaProgram(program, false));
        EXPECT_TRUE(program.nriFragmentReady);
        return program;
    }

    Frelk::RendererDuomar::PicaDrawView DrawView() {
        Frelk::RendererDuomar::PicaDrawView view;
        view.fragmentShaderSource = kFallbackFragment;
        view.vertexShaderKey = 11;
        view.fragmentShaderKey = 12;
        view.topology = 0;
        view.colorWriteMask = 0xf;
        view.depthTestEnabled = true;
        view.depthWriteEnabled = true;
        view.vertexBindings = std::span(&binding_, 1);
        view.vertexAttributes = std::span(&attribute_, 1);
        return view;
    }

    static const PicaDevicePipelineRecord* Get(Backend& vulkan, const Frelk::RendererDuomar::PicaDrawView& view,
                                               NativePicaShaderProgram& program, Acquisition acquisition,
                                               bool vulkanRequired, bool* pending) {
        return vulkan.GetOrCreateNativePicaPipeline(view, program, false, Frelk::Wexor::PicaShaderDomain::Canonical, 0,
                                                    0, false, false, vulkanRequired, acquisition, pending);
    }

    static void Release(NativePicaShaderProgram& program) { program = NativePicaShaderProgram{}; }

    std::array<std::uint8_t, 48> vertices_{};
    Frelk::RendererDuomar::PicaVertexBindingView binding_{0, 16, false, std::span(vertices_)};
    Frelk::RendererDuomar::PicaVertexAttributeView attribute_{0, 0, 3, 4, 0};
};

TEST_F(NativePicaOwnedPipelinePathsTest, AnOwnedReadyDrawGetsNoVulkanPipelineUnlessItIsRequired) {
    Backend& vulkan = StartWithBridge();
    Frelk::Wexor::NriPicaPipelineBridge& bridge = Probe::PipelineBridge(vulkan);
    NativePicaShaderProgram program = NriProgram(vulkan);
    const std::uint64_t pairsBefore = Probe::NativePicaTotals(vulkan).shaderPairsCreated;
    const std::uint64_t pipelinesBefore = Probe::NativePicaTotals(vulkan).pipelinesCreated;

    bool pending = true;
    const PicaDevicePipelineRecord* record =
        Get(vulkan, DrawView(), program, Acquisition::Synchronous, false, &pending);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(pending);
    EXPECT_TRUE(record->nriRequested);
    EXPECT_TRUE(bridge.OwnedPipelineReady(record->id));
    EXPECT_EQ(record->pipeline, VK_NULL_HANDLE);
    // Asked again, in every acquisition: the owned pipeline answers, nothing else is made.
    for (const Acquisition acquisition : {Acquisition::Synchronous, Acquisition::Background, Acquisition::OwnedOnly}) {
        EXPECT_EQ(Get(vulkan, DrawView(), program, acquisition, false, &pending), record);
        EXPECT_FALSE(pending);
        EXPECT_EQ(record->pipeline, VK_NULL_HANDLE);
    }
    EXPECT_FALSE(program.vertexModule) << "no module is made while the owned pipeline serves";
    EXPECT_EQ(Probe::NativePicaTotals(vulkan).shaderPairsCreated, pairsBefore);
    EXPECT_EQ(bridge.PipelineStatistics().created, 1u);

    // A draw that needs the Vulkan pipeline gets it beside the owned one, once.
    EXPECT_EQ(Get(vulkan, DrawView(), program, Acquisition::Synchronous, true, &pending), record);
    EXPECT_NE(record->pipeline, VK_NULL_HANDLE);
    EXPECT_TRUE(bridge.OwnedPipelineReady(record->id));
    const VkPipeline pipeline = record->pipeline;
    EXPECT_EQ(Get(vulkan, DrawView(), program, Acquisition::Synchronous, false, &pending)->pipeline, pipeline);
    EXPECT_EQ(Probe::NativePicaTotals(vulkan).pipelinesCreated, pipelinesBefore + 1);
    EXPECT_EQ(Probe::NativePicaTotals(vulkan).shaderPairsCreated, pairsBefore + 1);
    EXPECT_EQ(bridge.PipelineStatistics().created, 1u);
    Release(program);
    Finish();
}

TEST_F(NativePicaOwnedPipelinePathsTest, ABackgroundCreationIsPendingAndItsFailureBuildsTheVulkanFallback) {
    Backend& vulkan = StartWithBridge();
    Frelk::Wexor::NriPicaPipelineBridge& bridge = Probe::PipelineBridge(vulkan);
    auto owned = std::make_unique<PicaPreparationQueue>(1);
    PicaPreparationQueue& queue = *owned;
    Probe::SetPreparationQueue(vulkan, std::move(owned));
    bridge.SetCreationGate([](const Frelk::RendererDuomar::NriPicaGraphicsPipelineDesc&) { return false; });
    NativePicaShaderProgram program = NriProgram(vulkan);

    const PicaDevicePipelineRecord* record = nullptr;
    {
        HeldWorker held(queue);
        bool pending = false;
        record = Get(vulkan, DrawView(), program, Acquisition::Background, false, &pending);
        EXPECT_TRUE(pending);
        EXPECT_TRUE(record->nriRequested);
        EXPECT_EQ(record->pipeline, VK_NULL_HANDLE);
        // Still queued: the poll answers pending again and never waits.
        pending = false;
        EXPECT_EQ(Get(vulkan, DrawView(), program, Acquisition::Background, false, &pending), record);
        EXPECT_TRUE(pending);
        EXPECT_EQ(record->pipeline, VK_NULL_HANDLE);
        EXPECT_FALSE(program.vertexModule);
    }
    // The creation ran and failed; the next background call of the same record falls back.
    EXPECT_EQ(bridge.CompleteOwnedPipeline(record->id), Frelk::RendererDuomar::kNriPicaPipelineFailed);
    bool pending = true;
    EXPECT_EQ(Get(vulkan, DrawView(), program, Acquisition::Background, false, &pending), record);
    EXPECT_FALSE(pending);
    EXPECT_NE(record->pipeline, VK_NULL_HANDLE);
    EXPECT_FALSE(bridge.OwnedPipelineReady(record->id));
    EXPECT_EQ(bridge.PipelineStatistics().pipelineTasks, 1u) << "the failed record is not requested again";
    Release(program);
    Finish();
}

TEST_F(NativePicaOwnedPipelinePathsTest, AnOwnedOnlyFailureReturnsWithoutAPipelineAndASynchronousCallFallsBack) {
    Backend& vulkan = StartWithBridge();
    Frelk::Wexor::NriPicaPipelineBridge& bridge = Probe::PipelineBridge(vulkan);
    bridge.SetCreationGate([](const Frelk::RendererDuomar::NriPicaGraphicsPipelineDesc&) { return false; });
    NativePicaShaderProgram program = NriProgram(vulkan);

    const PicaDevicePipelineRecord* record = nullptr;
    {
        LogCapture log;
        record = Get(vulkan, DrawView(), program, Acquisition::OwnedOnly, false, nullptr);
        EXPECT_THAT(log.LinesContaining("NRI PICA pipeline creation failed"),
                    testing::ElementsAre("error NRI PICA pipeline creation failed for shader 11:12"));
    }
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->nriRequested);
    EXPECT_EQ(record->pipeline, VK_NULL_HANDLE);
    EXPECT_FALSE(bridge.OwnedPipelineReady(record->id));
    EXPECT_FALSE(program.vertexModule);
    // Owned-only draws never get the Vulkan pipeline, not even when they say they need it.
    EXPECT_EQ(Get(vulkan, DrawView(), program, Acquisition::OwnedOnly, true, nullptr)->pipeline, VK_NULL_HANDLE);

    // A synchronous creation that failed leaves nothing to wait for: the draw gets the fallback.
    EXPECT_EQ(Get(vulkan, DrawView(), program, Acquisition::Synchronous, false, nullptr), record);
    EXPECT_NE(record->pipeline, VK_NULL_HANDLE);
    Release(program);
    Finish();
}

// The output flags reach the owned description too: with the guides attached, a program that does not
// write colour output 3 gets an owned pipeline of its own, made on the device, not one shared with the
// program that does.
TEST_F(NativePicaOwnedPipelinePathsTest, AClearedFragmentOutputGivesTheOwnedPipelineItsOwnDescription) {
    Backend& vulkan = StartWithBridge();
    Frelk::Wexor::NriPicaPipelineBridge& bridge = Probe::PipelineBridge(vulkan);
    Probe::SetAttachmentRequirements(vulkan, 0x3f);
    NativePicaShaderProgram writesAll = NriProgram(vulkan);
    NativePicaShaderProgram withoutOutput3 = NriProgram(vulkan);
    withoutOutput3.fragmentOutputs = 0xf7;
    NativePicaShaderProgram again = NriProgram(vulkan);

    const PicaDevicePipelineRecord* first =
        Get(vulkan, DrawView(), writesAll, Acquisition::Synchronous, false, nullptr);
    const PicaDevicePipelineRecord* cleared =
        Get(vulkan, DrawView(), withoutOutput3, Acquisition::Synchronous, false, nullptr);
    EXPECT_NE(first->id, cleared->id);
    EXPECT_TRUE(bridge.OwnedPipelineReady(first->id));
    EXPECT_TRUE(bridge.OwnedPipelineReady(cleared->id));
    EXPECT_EQ(bridge.PipelineStatistics().created, 2u);
    // An equal program finds the first record.
    EXPECT_EQ(Get(vulkan, DrawView(), again, Acquisition::Synchronous, false, nullptr), first);
    EXPECT_EQ(bridge.PipelineStatistics().created, 2u);
    Probe::SetAttachmentRequirements(vulkan, 0);
    Finish();
}

// A draw that repeats one of its program's last look-ups takes the record that look-up found, whatever
// came between; a draw whose state differs only where the identity ignores it (the reference of a
// switched-off stencil test) shares the record; and once the records went, the draw gets a new one.
TEST_F(NativePicaOwnedPipelinePathsTest, ARepeatedDrawFindsItsRecordAgainUntilTheRecordsGo) {
    Backend& vulkan = StartWithBridge();
    Frelk::Wexor::NriPicaPipelineBridge& bridge = Probe::PipelineBridge(vulkan);
    NativePicaShaderProgram program = NriProgram(vulkan);
    Frelk::RendererDuomar::PicaDrawView less = DrawView();
    less.depthCompare = 4;
    Frelk::RendererDuomar::PicaDrawView greater = DrawView();
    greater.depthCompare = 6;
    Frelk::RendererDuomar::PicaDrawView ignoredReference = less;
    ignoredReference.stencilReference = 9;
    const auto get = [&](const Frelk::RendererDuomar::PicaDrawView& view, bool vulkanRequired = false) {
        return Get(vulkan, view, program, Acquisition::Synchronous, vulkanRequired, nullptr);
    };

    const PicaDevicePipelineRecord* first = get(less);
    const PicaDevicePipelineRecord* second = get(greater);
    ASSERT_NE(first, second);
    const Frelk::RendererDuomar::NriPicaPipelineId secondId = second->id;
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(get(less), first);
        EXPECT_EQ(get(greater), second);
    }
    EXPECT_EQ(get(ignoredReference), first);
    EXPECT_EQ(Probe::NativePicaPipelineCount(vulkan), 2u);
    EXPECT_EQ(bridge.PipelineStatistics().created, 2u);
    // A repeated draw that needs the Vulkan pipeline gets it, made from the draw's own description (the
    // last one written was another draw's).
    EXPECT_EQ(Probe::NativePicaDrawDesc(vulkan).depthCompareOp, VK_COMPARE_OP_LESS);
    EXPECT_EQ(get(greater, true), second);
    EXPECT_NE(second->pipeline, VK_NULL_HANDLE);
    EXPECT_EQ(Probe::NativePicaDrawDesc(vulkan).depthCompareOp, VK_COMPARE_OP_GREATER);
    EXPECT_EQ(first->pipeline, VK_NULL_HANDLE);

    // The draw repeated last before the records went gets a new record, and so does the other.
    Probe::DestroyNativePicaPipelines(vulkan);
    const PicaDevicePipelineRecord* renewed = get(greater);
    EXPECT_GT(renewed->id, secondId) << "a record of the cleared table answered";
    EXPECT_EQ(Probe::NativePicaPipelineCount(vulkan), 1u);
    EXPECT_EQ(get(less)->id, renewed->id + 1);
    EXPECT_EQ(Probe::NativePicaPipelineCount(vulkan), 2u);
    Release(program);
    Finish();
}

// Every record's owned id and wrapper go from the bridge before its Vulkan pipeline is destroyed; the
// validation layer would report a wrapper bound after its pipeline is gone at device destruction.
TEST_F(NativePicaOwnedPipelinePathsTest, DestroyingThePipelinesDropsOwnedIdsAndWrappersFirst) {
    Backend& vulkan = StartWithBridge();
    Frelk::Wexor::NriPicaPipelineBridge& bridge = Probe::PipelineBridge(vulkan);
    NativePicaShaderProgram program = NriProgram(vulkan);
    const PicaDevicePipelineRecord* record = Get(vulkan, DrawView(), program, Acquisition::Synchronous, true, nullptr);
    ASSERT_NE(record->pipeline, VK_NULL_HANDLE);
    bridge.Bind(0, record->pipeline);  // wraps it; no NRI command buffer is wrapped outside a frame
    EXPECT_EQ(bridge.WrappedPipelineCount(), 1u);
    EXPECT_EQ(bridge.OwnedPipelineCount(), 1u);

    Probe::DestroyNativePicaPipelines(vulkan);
    EXPECT_EQ(bridge.WrappedPipelineCount(), 0u);
    EXPECT_EQ(bridge.OwnedPipelineCount(), 0u);
    EXPECT_EQ(Probe::NativePicaPipelineCount(vulkan), 0u);
    Release(program);
    Finish();
}

// A program that lets go of its modules hands them to the list of the frame slot being recorded; the list
// destroys them when that slot is reused, and what is left at shutdown.
TEST_F(NativePicaOwnedPipelinePathsTest, ReleasedModulesWaitForTheirSlotToBeReused) {
    Backend& vulkan = StartWithBridge();
    Frelk::VulkanReleaseQueue& releases = Probe::ReleaseQueue(vulkan);
    const std::size_t before = releases.Pending();
    NativePicaShaderProgram program = NriProgram(vulkan);
    vulkan.EnsureNativePicaVulkanShaderModules(DrawView(), program);
    ASSERT_TRUE(program.vertexModule);

    releases.BeginSlot(1);
    NativePicaShaderProgram moved = std::move(program);
    EXPECT_EQ(releases.Pending(), before) << "moving a program hands nothing over";
    Release(moved);
    EXPECT_EQ(releases.Pending(), before + 2);
    releases.BeginSlot(0);
    EXPECT_EQ(releases.Pending(), before + 2) << "slot 1 is still in flight";
    releases.BeginSlot(1);
    EXPECT_EQ(releases.Pending(), 0u);

    // Modules a program still holds in the tables at shutdown go through the same list.
    NativePicaShaderProgram kept = NriProgram(vulkan);
    vulkan.EnsureNativePicaVulkanShaderModules(DrawView(), kept);
    Probe::NativePicaPrograms(vulkan).Insert(Frelk::Wexor::PicaShaderDomain::Canonical, {}, std::move(kept));
    Finish();
}

// The picture a draw makes does not depend on the path it took: the same draw through the owned pipeline
// inside a rendering begun through NRI and through the renderer's own pipeline reads back the same.
constexpr const char* kPictureVertex =
    "#version 450\nlayout(location = 0) in vec4 position;\nlayout(location = 0) out vec2 uv;\n"
    "void main() { uv = position.xy * 0.5 + 0.5; gl_Position = position; }\n";
constexpr const char* kPictureFragment =
    "#version 450\n"
    "layout(location = 0) in vec2 uv;\n"
    "layout(set=0,binding=1) uniform sampler2D pica_texture0;\n"
    "layout(set=0,binding=2) uniform sampler2D pica_texture1;\n"
    "layout(set=0,binding=3) uniform sampler2D pica_texture2;\n"
    "layout(location = 0) out vec4 pica_color;\n"
    "void main() { pica_color = vec4(uv, 0.25, 1.0); }\n";

TEST_F(NativePicaOwnedPipelinePathsTest, TheOwnedAndTheFallbackPipelineDrawTheSamePixels) {
    Backend& vulkan = StartWithBridge();
    ASSERT_TRUE(Probe::NriRenderTargetsAvailable(vulkan));
    Frelk::Wexor::NriPicaPipelineBridge& bridge = Probe::PipelineBridge(vulkan);
    NativePicaShaderProgram program;
    program.preparation = std::make_shared<NativePicaProgramPreparation>();
    program.preparation->vertexSource = kPictureVertex;
    program.preparation->fragmentSource = kPictureFragment;
    program.preparation->label = "pica_picture";
    program.preparation->wantsVertexSpirv = true;
    program.preparation->wantsNriFragment = true;
    program.vertexIdentity = Frelk::Wexor::IdentifyPicaAotShaderSource(kPictureVertex);
    program.fragmentIdentity = Frelk::Wexor::IdentifyPicaAotShaderSource(kPictureFragment);
    vulkan.PrepareNativePicaProgram(*program.preparation);
    ASSERT_TRUE(vulkan.AdoptNativePicaProgram(program, false));
    ASSERT_TRUE(program.nriFragmentReady);

    // A triangle over the whole target, its texture coordinates running across it.
    const std::array<float, 12> corners = {-1, -1, 0, 1, 3, -1, 0, 1, -1, 3, 0, 1};
    std::memcpy(vertices_.data(), corners.data(), sizeof(corners));
    Frelk::RendererDuomar::PicaDrawView view = DrawView();
    view.fragmentShaderSource = kPictureFragment;
    view.depthTestEnabled = false;
    view.depthWriteEnabled = false;
    const PicaDevicePipelineRecord* record = Get(vulkan, view, program, Acquisition::Synchronous, true, nullptr);
    ASSERT_TRUE(bridge.OwnedPipelineReady(record->id));
    ASSERT_NE(record->pipeline, VK_NULL_HANDLE);

    using Buffer = Frelk::BufferAllocation;
    constexpr VkMemoryPropertyFlags kHost = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    Buffer vertexBuffer = vulkan.CreateBuffer(sizeof(corners), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, kHost, true);
    std::memcpy(vertexBuffer.mapped, corners.data(), sizeof(corners));
    Buffer uniformBuffer = vulkan.CreateBuffer(
        7 * 256, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kHost, true);
    std::memset(uniformBuffer.mapped, 0, 7 * 256);
    Frelk::Wexor::NriOwnedTexture2D storage;
    ASSERT_TRUE(Probe::Interop(vulkan).CreateOwnedTexture2D(1, 1, VK_FORMAT_R32_UINT, storage, 1, true));
    {
        const VkCommandBuffer commandBuffer = vulkan.BeginImmediateCommands();
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
        barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = storage.image;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0,
                             0, nullptr, 0, nullptr, 1, &barrier);
        vulkan.EndImmediateCommands(commandBuffer);
    }

    Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(3, 0x18000000, 8, 8));
    const Frelk::RendererDuomar::NriPicaOwnedVertexStream stream{0, 0, sizeof(corners), 16};
    Frelk::RendererDuomar::NriPicaOwnedDrawDesc draw;
    draw.frameSlot = 0;
    draw.frameSerial = 1;
    draw.pipeline = record->id;
    draw.uniformBuffer = uniformBuffer.buffer;
    draw.uniformBufferSize = 7 * 256;
    draw.uniformMapped = static_cast<std::uint8_t*>(uniformBuffer.mapped);
    for (std::size_t i = 0; i < draw.uniformRanges.size(); ++i) {
        draw.uniformRanges[i] = {i * 256, 256};
    }
    draw.vertexBuffer = vertexBuffer.buffer;
    draw.vertexBufferSize = sizeof(corners);
    draw.vertexMapped = static_cast<std::uint8_t*>(vertexBuffer.mapped);
    draw.vertexStreams = &stream;
    draw.vertexStreamCount = 1;
    draw.count = 3;
    const Frelk::TextureRecord& white = Probe::FallbackTexture(vulkan);
    for (Frelk::RendererDuomar::NriPicaOwnedTexture& texture : draw.textures) {
        texture = {white.image,
                   VK_FORMAT_R8G8B8A8_UNORM,
                   VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                   1,
                   1,
                   1,
                   {}};
    }
    draw.storageImage = {storage.image, VK_FORMAT_R32_UINT, 1, 1};
    draw.viewport = {0, 0, static_cast<float>(target.width), static_cast<float>(target.height), 0, 1};
    draw.scissor = {0, 0, target.width, target.height};

    const auto picture = [&](bool owned) {
        const VkCommandBuffer commandBuffer = OpenFrame(0);
        EXPECT_TRUE(Probe::Interop(vulkan).WrapFrameCommandBuffer(0, commandBuffer));
        Probe::BeginNativePicaPass(vulkan, target);
        const VkClearAttachment clear{VK_IMAGE_ASPECT_COLOR_BIT, 0, {}};
        const VkClearRect rect{{{0, 0}, {target.width, target.height}}, 0, 1};
        vkCmdClearAttachments(commandBuffer, 1, &clear, 1, &rect);
        if (owned) {
            EXPECT_TRUE(Probe::RenderingOwnedByNri(vulkan));
            EXPECT_TRUE(bridge.BindOwnedDraw(draw));
        } else {
            vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, record->pipeline);
            // Owned draws take the viewport with its origin at the bottom left; the plain path flips it so.
            const VkViewport viewport{0, draw.viewport.height, draw.viewport.width, -draw.viewport.height, 0, 1};
            const VkRect2D scissor{{0, 0}, {target.width, target.height}};
            vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
            vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
            const float constants[4] = {0, 0, 0, 0};
            vkCmdSetBlendConstants(commandBuffer, constants);
            const VkDeviceSize offset = 0;
            vkCmdBindVertexBuffers(commandBuffer, 0, 1, &vertexBuffer.buffer, &offset);
            vkCmdDraw(commandBuffer, 3, 1, 0, 0);
        }
        Probe::EndNativePicaPass(vulkan);
        CloseFrame();
        return ReadTexels(target.color, target.width, target.height, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false);
    };
    const std::vector<std::uint32_t> owned = picture(true);
    const std::vector<std::uint32_t> fallback = picture(false);
    EXPECT_EQ(owned, fallback);
    // Not an empty picture: the coordinates run across it.
    ASSERT_FALSE(owned.empty());
    EXPECT_NE(owned.front(), 0u);
    EXPECT_NE(owned.front(), owned.back());

    Probe::Interop(vulkan).DestroyOwnedTexture(storage.image);
    vulkan.DestroyBuffer(vertexBuffer);
    vulkan.DestroyBuffer(uniformBuffer);
    Release(program);
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
