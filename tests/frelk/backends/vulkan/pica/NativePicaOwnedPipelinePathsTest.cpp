// The pipelines of native PICA draws whose program has its NRI fragment, with the backend's pipeline
// bridge on (lavapipe, validation on, any message fails): an owned pipeline made at once, one still being
// made on a preparation worker, a creation that fails (the bridge's creation gate answers as a failing
// device would) falling back to the renderer's own pipeline or, for owned-only draws, to nothing; the
// fragment output flags in the owned description; the release of every record at shutdown; and the
// programs' shader modules going through the frame slots' release list.
#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/PicaPreparationQueue.h"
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

// Holds the only worker of a queue until released, so that what is queued behind it stays queued.
class HeldWorker {
public:
    explicit HeldWorker(PicaPreparationQueue& queue) : queue_(queue) {
        std::promise<void> holding;
        std::shared_future<void> released = release_.get_future().share();
        task_ = queue.Submit([&holding, released] {
            holding.set_value();
            released.wait();
        });
        holding.get_future().wait();
    }
    ~HeldWorker() { Release(); }
    void Release() {
        if (task_ != nullptr) {
            release_.set_value();
            queue_.Complete(*task_);
            task_ = nullptr;
        }
    }

private:
    PicaPreparationQueue& queue_;
    std::promise<void> release_;
    std::shared_ptr<Frelk::RendererDuomar::PicaPreparationTask> task_;
};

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
    Frelk::ShaderModuleReleaseList& releases = Probe::ShaderModuleReleases(vulkan);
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

}  // namespace
}  // namespace wexor::test::vulkan
