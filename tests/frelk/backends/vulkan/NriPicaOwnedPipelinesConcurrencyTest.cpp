// Eight preparation workers create owned pipelines through the scripted core while the render thread
// requests, polls and completes them; run under the thread sanitizer too.
#include <array>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/NriPicaPipelineBridge.h"
#include "frelk/backends/vulkan/PicaPreparationQueue.h"
#include "tests/frelk/support/nri/FakeNriPicaInterop.h"
#include "tests/frelk/support/nri/ScriptedNriCore.h"

namespace wexor::test {
namespace {

using Frelk::RendererDuomar::kNriPicaPipelinePending;
using Frelk::RendererDuomar::kNriPicaPipelineReady;
using Frelk::RendererDuomar::NriPicaGraphicsPipelineDesc;
using Frelk::RendererDuomar::NriPicaPipelineFactory;

// Ten ids share each of the 24 descriptions, since 240 ids are spread by remainder, so requests
// keep meeting creations that are queued, running or already pooled. Thread timing decides which
// case a request hits, so the checks inside the loop accept any valid timing and the exact counts
// are checked only after shutdown.
TEST(NriPicaOwnedPipelinesConcurrency, WorkersCreateWhileTheRenderThreadPolls) {
    constexpr std::uint32_t kDescriptions = 24;
    constexpr std::uint64_t kIds = 240;
    ScriptedNriCore core;
    FakeNriPicaInterop interop(core);
    Frelk::RendererDuomar::NriPicaPipelineBridge bridge;
    Frelk::RendererDuomar::NriPicaExecutionConfig config;
    config.framesInFlight = 2;
    config.descriptorSetsPerPool = 4;
    config.allLibraries = true;
    ASSERT_TRUE(bridge.Initialize(interop, config));

    // Declared outside the queue's scope, so the shader words outlive the queue and its workers.
    std::vector<std::array<std::uint32_t, 3>> fragments(kDescriptions);
    for (std::uint32_t i = 0; i < kDescriptions; ++i) {
        // Only the third word differs, which is enough to give 24 distinct pipeline identities.
        fragments[i] = {0x07230203u, 0x00010000u, 100u + i};
    }
    const std::uint32_t vertex[] = {0x07230203u, 0x00010000u, 1u};
    const auto desc = [&](std::uint64_t id) {
        NriPicaGraphicsPipelineDesc d;
        d.vertexSpirv = vertex;
        d.fragmentSpirv = fragments[id % kDescriptions];
        d.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        d.sampleCount = VK_SAMPLE_COUNT_1_BIT;
        d.colorAttachmentCount = 1;
        d.colorFormats[0] = VK_FORMAT_R8G8B8A8_UNORM;
        d.depthFormat = VK_FORMAT_D32_SFLOAT;
        return d;
    };
    {
        Frelk::RendererDuomar::PicaPreparationQueue queue(8);
        for (std::uint64_t id = 1; id <= kIds; ++id) {
            const std::uint32_t answer =
                bridge.RequestOwnedPipeline(id, desc(id), NriPicaPipelineFactory::Default, queue);
            // Ready means the pipeline was already pooled, Pending that its creation is still in
            // flight; a failure is never acceptable here.
            EXPECT_TRUE(answer == kNriPicaPipelineReady || answer == kNriPicaPipelinePending);
            // At id 17 this completes id 12, which was requested five rounds earlier, so it must
            // end Ready whatever the workers have done.
            if (id % 17 == 0) {
                EXPECT_EQ(bridge.CompleteOwnedPipeline(id - 5), kNriPicaPipelineReady);
            }
            // The polled id never exceeds the current one (1 gives 1, 17 gives 9), so it has
            // always been requested.
            bridge.PollOwnedPipeline(id / 2 + 1);
        }
        // Poll until every creation is in; completing the last one bounds the loop.
        std::uint64_t ready = 0;
        while (ready < kIds) {
            ready = 0;
            for (std::uint64_t id = 1; id <= kIds; ++id) {
                ready += bridge.PollOwnedPipeline(id) == kNriPicaPipelineReady ? 1 : 0;
            }
            if (ready < kIds) {
                std::this_thread::yield();
                // With 200 ready this completes id 40; as ready is below 240 here, the id stays
                // within 1 to 240.
                bridge.CompleteOwnedPipeline(kIds - ready);
            }
        }
        EXPECT_EQ(bridge.PendingOwnedPipelineCount(), 0u);
        // Shut down while the queue still exists, since creations were submitted to it.
        bridge.Shutdown();
    }
    EXPECT_EQ(bridge.PipelineStatistics().created, 0u) << "a shut-down bridge starts from zero";
    // Ids 5, 29, 53 and so on share one creation, so 240 requests reach the core 24 times. The
    // core's own counter is read because shutdown clears the bridge's statistics.
    EXPECT_EQ(core.Calls(ScriptedNriCore::Call::GraphicsPipeline), kDescriptions);
    EXPECT_EQ(core.LiveObjects(), 0);
}

}  // namespace
}  // namespace wexor::test
