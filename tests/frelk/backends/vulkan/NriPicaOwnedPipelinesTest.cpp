// Owned NRI pipelines over the scripted core table and a real preparation queue: creations shared by
// identity while in flight and through the pool afterwards, failures that stick until dropped, dropped
// waiters, completions, a queue without workers, the race of a synchronous creation with a background
// one, the constant-blend flag and a reset that discards creations in flight. A worker held with a latch
// keeps submitted creations queued.
#include <latch>
#include <memory>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/NriPicaPipelineBridge.h"
#include "frelk/backends/vulkan/PicaPreparationQueue.h"
#include "tests/frelk/support/nri/FakeNriPicaInterop.h"
#include "tests/frelk/support/nri/ScriptedNriCore.h"

namespace wexor::test {
namespace {

using Frelk::RendererDuomar::kNriPicaPipelineFailed;
using Frelk::RendererDuomar::kNriPicaPipelinePending;
using Frelk::RendererDuomar::kNriPicaPipelineReady;
using Frelk::RendererDuomar::NriPicaExecutionConfig;
using Frelk::RendererDuomar::NriPicaGraphicsPipelineDesc;
using Frelk::RendererDuomar::NriPicaPipelineBridge;
using Frelk::RendererDuomar::NriPicaPipelineFactory;
using Frelk::RendererDuomar::PicaPreparationQueue;
using Call = ScriptedNriCore::Call;

constexpr std::uint32_t kVertexWords[] = {0x07230203u, 0x00010000u, 1u};
constexpr std::uint32_t kFragmentWords[] = {0x07230203u, 0x00010000u, 2u};
constexpr std::uint32_t kOtherFragmentWords[] = {0x07230203u, 0x00010000u, 3u};
constexpr auto kDefault = NriPicaPipelineFactory::Default;

NriPicaGraphicsPipelineDesc Desc(std::span<const std::uint32_t> fragment = kFragmentWords) {
    NriPicaGraphicsPipelineDesc desc;
    desc.vertexSpirv = kVertexWords;
    desc.fragmentSpirv = fragment;
    desc.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    desc.sampleCount = VK_SAMPLE_COUNT_1_BIT;
    desc.colorAttachmentCount = 1;
    desc.colorFormats[0] = VK_FORMAT_R8G8B8A8_UNORM;
    desc.depthFormat = VK_FORMAT_D24_UNORM_S8_UINT;
    return desc;
}

// Keeps the queue's only worker busy until released, so what is submitted meanwhile stays queued.
class HeldWorker {
public:
    explicit HeldWorker(PicaPreparationQueue& queue) : queue_(queue) {
        task_ = queue.Submit([this] {
            started_.count_down();
            release_.wait();
        });
        started_.wait();
    }
    ~HeldWorker() {
        Release();
        queue_.Complete(*task_);
    }
    void Release() {
        if (!released_) {
            released_ = true;
            release_.count_down();
        }
    }

private:
    PicaPreparationQueue& queue_;
    std::latch started_{1};
    std::latch release_{1};
    bool released_ = false;
    std::shared_ptr<Frelk::RendererDuomar::PicaPreparationTask> task_;
};

class NriPicaOwnedPipelinesTest : public testing::Test {
protected:
    void SetUp() override {
        NriPicaExecutionConfig config;
        config.framesInFlight = 2;
        config.descriptorSetsPerPool = 4;
        ASSERT_TRUE(bridge.Initialize(interop, config));
        ASSERT_TRUE(bridge.InitializePipelineCache({}));
        baseline = core.LiveObjects();
    }
    void TearDown() override {
        bridge.Shutdown();
        EXPECT_EQ(core.LiveObjects(), 0);
    }
    std::int64_t LivePipelines() const { return core.LiveObjects() - baseline; }

    ScriptedNriCore core;
    FakeNriPicaInterop interop{core};
    NriPicaPipelineBridge bridge;
    PicaPreparationQueue queue{1};  // destroyed after TearDown's shutdown has completed every creation
    std::int64_t baseline = 0;
};

TEST_F(NriPicaOwnedPipelinesTest, EqualDescriptionsShareOneCreationInFlightAndThenThePool) {
    {
        HeldWorker held(queue);
        EXPECT_EQ(bridge.RequestOwnedPipeline(1, Desc(), kDefault, queue), kNriPicaPipelinePending);
        EXPECT_EQ(bridge.RequestOwnedPipeline(2, Desc(), kDefault, queue), kNriPicaPipelinePending);
        EXPECT_EQ(bridge.RequestOwnedPipeline(5, Desc(kOtherFragmentWords), kDefault, queue), kNriPicaPipelinePending);
        EXPECT_EQ(bridge.PendingOwnedPipelineCount(), 2u);
        EXPECT_EQ(bridge.PollOwnedPipeline(2), kNriPicaPipelinePending);
    }
    queue.Drain();
    EXPECT_EQ(bridge.PollOwnedPipeline(1), kNriPicaPipelineReady);
    EXPECT_TRUE(bridge.OwnedPipelineReady(2)) << "one poll readies every waiting id";
    EXPECT_EQ(bridge.PollOwnedPipeline(5), kNriPicaPipelineReady);
    EXPECT_EQ(bridge.PendingOwnedPipelineCount(), 0u);
    EXPECT_EQ(core.Calls(Call::GraphicsPipeline), 2u);
    auto statistics = bridge.PipelineStatistics();
    EXPECT_EQ(statistics.pipelineTasks, 2u);
    EXPECT_EQ(statistics.pipelinesCreated, 2u);
    EXPECT_EQ(statistics.ownedReuses, 0u);

    // Later requests and synchronous creations of an equal description come from the pool.
    EXPECT_EQ(bridge.RequestOwnedPipeline(3, Desc(), kDefault, queue), kNriPicaPipelineReady);
    EXPECT_TRUE(bridge.CreateOwnedPipeline(4, Desc(), kDefault));
    statistics = bridge.PipelineStatistics();
    EXPECT_EQ(statistics.ownedReuses, 2u);
    EXPECT_EQ(statistics.pipelineTasks, 2u);
    EXPECT_EQ(core.Calls(Call::GraphicsPipeline), 2u);
    EXPECT_EQ(bridge.OwnedPipelineCount(), 5u);
    EXPECT_EQ(LivePipelines(), 2);

    // Completing a ready id counts nothing.
    EXPECT_EQ(bridge.CompleteOwnedPipeline(1), kNriPicaPipelineReady);
    EXPECT_EQ(bridge.PipelineStatistics().pipelineCompletions, 0u);
}

TEST_F(NriPicaOwnedPipelinesTest, AFailedCreationFailsEveryWaiterUntilItIsDropped) {
    core.Script(Call::GraphicsPipeline, {nri::Result::FAILURE});
    {
        HeldWorker held(queue);
        EXPECT_EQ(bridge.RequestOwnedPipeline(1, Desc(), kDefault, queue), kNriPicaPipelinePending);
        EXPECT_EQ(bridge.RequestOwnedPipeline(2, Desc(), kDefault, queue), kNriPicaPipelinePending);
        // Completing a queued creation runs it here at once, though the worker is still busy.
        EXPECT_EQ(bridge.CompleteOwnedPipeline(2), kNriPicaPipelineFailed);
    }
    EXPECT_EQ(bridge.PipelineStatistics().pipelineCompletions, 1u);
    EXPECT_EQ(bridge.PollOwnedPipeline(1), kNriPicaPipelineFailed);
    EXPECT_EQ(bridge.RequestOwnedPipeline(1, Desc(), kDefault, queue), kNriPicaPipelineFailed);
    EXPECT_EQ(bridge.RequestOwnedPipeline(2, Desc(), kDefault, queue), kNriPicaPipelineFailed);
    EXPECT_EQ(bridge.PipelineStatistics().pipelineTasks, 1u) << "a failed id is not tried again";

    bridge.DropOwned(1);
    {
        // Held again, so the new creation is still queued when it is asked about.
        HeldWorker held(queue);
        EXPECT_EQ(bridge.RequestOwnedPipeline(1, Desc(), kDefault, queue), kNriPicaPipelinePending);
        EXPECT_EQ(bridge.CompleteOwnedPipeline(1), kNriPicaPipelineReady);
    }
    EXPECT_EQ(bridge.PipelineStatistics().pipelineTasks, 2u);
    EXPECT_EQ(bridge.PollOwnedPipeline(2), kNriPicaPipelineFailed);
}

TEST_F(NriPicaOwnedPipelinesTest, ADroppedWaiterGetsNothingWhileTheOthersGetThePipeline) {
    {
        HeldWorker held(queue);
        for (std::uint64_t id : {1u, 2u, 3u}) {
            EXPECT_EQ(bridge.RequestOwnedPipeline(id, Desc(), kDefault, queue), kNriPicaPipelinePending);
        }
        bridge.DropOwned(2);
    }
    EXPECT_EQ(bridge.CompleteOwnedPipeline(3), kNriPicaPipelineReady);
    EXPECT_TRUE(bridge.OwnedPipelineReady(1));
    EXPECT_FALSE(bridge.OwnedPipelineReady(2));
    EXPECT_EQ(bridge.PollOwnedPipeline(2), kNriPicaPipelineFailed) << "absent";
    EXPECT_EQ(bridge.OwnedPipelineCount(), 2u);

    // Dropping every owner leaves the pipeline in the pool, idle, for the next equal description.
    bridge.DropOwned(1);
    bridge.DropOwned(3);
    EXPECT_EQ(LivePipelines(), 1);
    EXPECT_TRUE(bridge.CreateOwnedPipeline(7, Desc(), kDefault));
    EXPECT_EQ(core.Calls(Call::GraphicsPipeline), 1u);
}

TEST_F(NriPicaOwnedPipelinesTest, RefusedRequestsFailAtOnceAndAQueueWithoutWorkersAnswersAtOnce) {
    EXPECT_EQ(bridge.RequestOwnedPipeline(0, Desc(), kDefault, queue), kNriPicaPipelineFailed);
    EXPECT_EQ(bridge.RequestOwnedPipeline(0, Desc(), kDefault, queue), kNriPicaPipelineFailed);
    NriPicaGraphicsPipelineDesc noColour = Desc();
    noColour.colorAttachmentCount = 0;
    EXPECT_EQ(bridge.RequestOwnedPipeline(1, noColour, kDefault, queue), kNriPicaPipelineFailed);
    EXPECT_FALSE(bridge.CreateOwnedPipeline(0, Desc(), kDefault));
    EXPECT_FALSE(bridge.CreateOwnedPipeline(2, noColour, kDefault));
    EXPECT_EQ(bridge.PipelineStatistics().pipelineTasks, 0u);

    PicaPreparationQueue inline_(0);
    EXPECT_EQ(bridge.RequestOwnedPipeline(3, Desc(), kDefault, inline_), kNriPicaPipelineReady);
    core.Script(Call::GraphicsPipeline, {nri::Result::FAILURE});
    EXPECT_EQ(bridge.RequestOwnedPipeline(4, Desc(kOtherFragmentWords), kDefault, inline_), kNriPicaPipelineFailed);
    // A synchronous creation that fails leaves the id absent, not failed.
    core.Script(Call::GraphicsPipeline, {nri::Result::FAILURE});
    const std::uint32_t thirdFragment[] = {0x07230203u, 0x00010000u, 4u};
    EXPECT_FALSE(bridge.CreateOwnedPipeline(5, Desc(thirdFragment), kDefault));
    EXPECT_TRUE(bridge.CreateOwnedPipeline(5, Desc(thirdFragment), kDefault));
}

// A synchronous creation pools the identity a background creation is still working on: the waiting ids
// take the pooled pipeline and the background one is released, without a throw on the draw path.
TEST_F(NriPicaOwnedPipelinesTest, ABackgroundCreationFinishingAfterASynchronousOneAdoptsThePooledPipeline) {
    {
        HeldWorker held(queue);
        EXPECT_EQ(bridge.RequestOwnedPipeline(1, Desc(), kDefault, queue), kNriPicaPipelinePending);
        EXPECT_EQ(bridge.RequestOwnedPipeline(3, Desc(), kDefault, queue), kNriPicaPipelinePending);
        EXPECT_TRUE(bridge.CreateOwnedPipeline(2, Desc(), kDefault));
    }
    queue.Drain();
    EXPECT_EQ(bridge.PollOwnedPipeline(1), kNriPicaPipelineReady);
    EXPECT_TRUE(bridge.OwnedPipelineReady(3));
    EXPECT_EQ(core.Calls(Call::GraphicsPipeline), 2u);
    EXPECT_EQ(LivePipelines(), 1) << "the second pipeline was released";
    EXPECT_EQ(bridge.PipelineStatistics().pipelinesCreated, 1u);
    // Every owner holds the one pooled pipeline: dropping two leaves it alive for the third.
    bridge.DropOwned(1);
    bridge.DropOwned(2);
    EXPECT_EQ(LivePipelines(), 1);
    EXPECT_EQ(bridge.RequestOwnedPipeline(9, Desc(), kDefault, queue), kNriPicaPipelineReady);
}

TEST_F(NriPicaOwnedPipelinesTest, TheConstantBlendFlagLooksAtEveryBlendEntry) {
    NriPicaGraphicsPipelineDesc constantInUnusedSlot = Desc();
    constantInUnusedSlot.colorBlend[5].dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA;
    NriPicaGraphicsPipelineDesc constantColour = Desc(kOtherFragmentWords);
    constantColour.colorBlend[0].srcColorBlendFactor = VK_BLEND_FACTOR_CONSTANT_COLOR;
    NriPicaGraphicsPipelineDesc plain = Desc(kOtherFragmentWords);
    plain.colorBlend[0].srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
    ASSERT_TRUE(bridge.CreateOwnedPipeline(1, constantInUnusedSlot, kDefault));
    ASSERT_TRUE(bridge.CreateOwnedPipeline(2, constantColour, kDefault));
    ASSERT_TRUE(bridge.CreateOwnedPipeline(3, plain, kDefault));
    EXPECT_TRUE(bridge.OwnedPipelineUsesConstantBlend(1));
    EXPECT_TRUE(bridge.OwnedPipelineUsesConstantBlend(2));
    EXPECT_FALSE(bridge.OwnedPipelineUsesConstantBlend(3));
    bridge.DropOwned(2);
    EXPECT_FALSE(bridge.OwnedPipelineUsesConstantBlend(2));
}

TEST_F(NriPicaOwnedPipelinesTest, AResetCompletesAndDiscardsCreationsInFlight) {
    ASSERT_TRUE(bridge.CreateOwnedPipeline(1, Desc(), kDefault));
    {
        HeldWorker held(queue);
        EXPECT_EQ(bridge.RequestOwnedPipeline(2, Desc(kOtherFragmentWords), kDefault, queue), kNriPicaPipelinePending);
        bridge.Reset();
    }
    EXPECT_EQ(core.Calls(Call::GraphicsPipeline), 2u) << "the queued creation ran before the reset went on";
    EXPECT_EQ(LivePipelines(), 0);
    EXPECT_EQ(bridge.OwnedPipelineCount(), 0u);
    EXPECT_EQ(bridge.PendingOwnedPipelineCount(), 0u);
    EXPECT_EQ(bridge.PollOwnedPipeline(2), kNriPicaPipelineFailed);
    EXPECT_TRUE(bridge.Available());
    EXPECT_TRUE(bridge.CreateOwnedPipeline(1, Desc(), kDefault)) << "the pool starts empty";
    EXPECT_EQ(core.Calls(Call::GraphicsPipeline), 3u);
}

}  // namespace
}  // namespace wexor::test
