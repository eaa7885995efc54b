// The draw shader phases of the pipelines part over a headless lavapipe device, without the renderer,
// with the validation layer on (every message fails the test, objects left alive at the device's end
// included). The part is given everything a draw is resolved for in the frames it is handed, so these
// rows set what the renderer would: a draw's program is prepared at once and adopted without a
// preparation queue, and queued with one, recording the frame's settings revision, and found again for
// the same pair; the pipeline choice follows the preparation mode and what is ready: the draw's own
// program when it is, never tried in the uber mode, and a wait for it when no uber program stands in (a
// draw without an uber fragment shader is refused as having no pair, counted once).
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/PicaPreparationQueue.h"
#include "frelk/backends/vulkan/RendererCacheFiles.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/backends/vulkan/pipelines/NativePicaPipelines.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/backends/vulkan/shaders/NativePicaShaderProgram.h"
#include "frelk/backends/vulkan/shaders/NativePicaShaderResolution.h"
#include "frelk/wexor/device/VulkanAdapterSelection.h"
#include "frelk/wexor/nri/NriPicaPipelineBridge.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/frelk/vulkan/support/HeldPreparationWorker.h"
#include "tests/frelk/vulkan/support/NativePicaFixtureDraw.h"
#include "tests/frelk/vulkan/support/NativePicaFixtureShaders.h"
#include "tests/support/Isolated.h"
#include "tests/support/vulkan/LoadedLibraries.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::CheckVk;
using Frelk::NativePicaDrawPipeline;
using Frelk::NativePicaDrawShaders;
using Frelk::NativePicaPipelineChoice;
using Frelk::NativePicaUberUnavailable;
using Frelk::VkStruct;
using Frelk::RendererDuomar::PicaDrawView;
using Frelk::RendererDuomar::PicaPreparationQueue;
using Frelk::Wexor::ShaderPreparationMode;

constexpr VkFormat kDepthFormat = VK_FORMAT_D32_SFLOAT;
constexpr std::uint64_t kSettingsRevision = 41;

class NativePicaDrawShaderPhasesLavapipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("frelk_vulkan_native_pica_draw_phases_part");
        librariesBefore_ = LoadedLibraries();
        device_.emplace();
        PinLibrariesLoadedSince(librariesBefore_);
        ASSERT_TRUE(device_->Valid());
        releaseQueue_.Bind(device_->Device());
        renderPass_ = MakeBaseRenderPass();
    }

    void TearDown() override {
        if (!device_) {
            return;
        }
        vkDeviceWaitIdle(device_->Device());
        ReleasePart();
        if (renderPass_ != VK_NULL_HANDLE) {
            vkDestroyRenderPass(device_->Device(), renderPass_, nullptr);
        }
        PinLibrariesLoadedSince(librariesBefore_);
        device_.reset();
    }

    // A part of its own for each row, so that its programs, records and counters are the row's alone.
    Frelk::NativePicaPipelines& FreshPart() {
        ReleasePart();
        pipelines_.emplace(releaseQueue_, bridge_, shaders_, totals_);
        pipelines_->Attach(device_->PhysicalDevice(), VK_NULL_HANDLE);
        pipelines_->AttachDiagnostics(diagnostics_);
        pipelines_->CreateNativePicaLayouts(device_->PhysicalDevice());
        return *pipelines_;
    }

    // The part's shutdown release: its records and fixed objects, then the programs' shader modules
    // with the part itself, all through the release queue.
    void ReleasePart() {
        if (pipelines_) {
            vkDeviceWaitIdle(device_->Device());
            pipelines_->DestroyNativePicaPipelines();
            pipelines_->DestroyNativePicaShaderObjects();
            pipelines_.reset();
        }
        releaseQueue_.DestroyAll();
    }

    // The frame a draw's shaders are resolved for, on `queue` (none: prepared at once).
    Frelk::NativePicaDrawShaderFrame ShaderFrame(PicaPreparationQueue* queue) const {
        return {settings_, kSettingsRevision, 7, queue};
    }

    // The frame a draw's pipeline is looked up for: one colour attachment and depth, as the targets'
    // base render pass has them, on `queue`.
    Frelk::NativePicaPipelineFrame PipelineFrame(PicaPreparationQueue* queue) const {
        Frelk::NativePicaPipelineFrame frame;
        frame.sampleCount = 1;
        frame.depthFormat = kDepthFormat;
        frame.settingsRevision = kSettingsRevision;
        frame.baseRenderPass = renderPass_;
        frame.guidedRenderPass = renderPass_;
        frame.preparationQueue = queue;
        return frame;
    }

    // The fixture's draw, its vertex text made the row's own so that no row finds another's program.
    PicaDrawView Draw(const std::string& tag) {
        const std::string& vertex = texts_.emplace_back(std::string(kNativePicaFixtureVertex) + "// " + tag + "\n");
        const std::string& fragment = texts_.emplace_back(kNativePicaFixtureFragment);
        return NativePicaFixtureDraw(vertex, fragment, binding_, attribute_);
    }

    VkRenderPass MakeBaseRenderPass() {
        std::array<VkAttachmentDescription, 2> attachments{};
        for (VkAttachmentDescription& attachment : attachments) {
            attachment.samples = VK_SAMPLE_COUNT_1_BIT;
            attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
            attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
            attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        }
        attachments[0].format = VK_FORMAT_R8G8B8A8_UNORM;
        attachments[0].initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachments[0].finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachments[1].format = kDepthFormat;
        attachments[1].initialLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        attachments[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        const VkAttachmentReference color{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        const VkAttachmentReference depth{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass{};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = 1;
        subpass.pColorAttachments = &color;
        subpass.pDepthStencilAttachment = &depth;
        auto info = VkStruct<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
        info.attachmentCount = static_cast<std::uint32_t>(attachments.size());
        info.pAttachments = attachments.data();
        info.subpassCount = 1;
        info.pSubpasses = &subpass;
        VkRenderPass renderPass = VK_NULL_HANDLE;
        CheckVk(vkCreateRenderPass(device_->Device(), &info, nullptr, &renderPass), "vkCreateRenderPass(test)");
        return renderPass;
    }

    std::optional<HeadlessLavapipeDevice> device_;
    Frelk::VulkanReleaseQueue releaseQueue_;
    Frelk::Wexor::NriPicaPipelineBridge bridge_;  // unavailable: every draw gets the plain Vulkan pipeline
    Frelk::NativePicaShaderResolution shaders_;
    Frelk::NativePicaRunTotals totals_;
    Frelk::WexorVulkanDiagnostics diagnostics_{Frelk::WexorVulkanDiagnosticsConfig{}};
    Frelk::Wexor::GraphicsSettings settings_;
    VkRenderPass renderPass_ = VK_NULL_HANDLE;
    std::optional<Frelk::NativePicaPipelines> pipelines_;
    std::deque<std::string> texts_;
    std::array<std::uint8_t, 48> vertices_{};
    Frelk::RendererDuomar::PicaVertexBindingView binding_{0, 16, false, std::span(vertices_)};
    Frelk::RendererDuomar::PicaVertexAttributeView attribute_{0, 0, 3, 4, 0};
    Frelk::NativePicaDrawShaderInputs inputs_;
    std::set<std::string> librariesBefore_;
};

TEST_F(NativePicaDrawShaderPhasesLavapipeTest, TheFramesQueueDecidesWhereTheProgramIsPreparedAndItIsFoundAgain) {
    struct Case {
        const char* what;
        bool queued;
    };
    for (const Case& c : {Case{"without a preparation queue", false}, Case{"on a preparation queue", true}}) {
        SCOPED_TRACE(c.what);
        Frelk::NativePicaPipelines& part = FreshPart();
        std::unique_ptr<PicaPreparationQueue> queue = c.queued ? std::make_unique<PicaPreparationQueue>(1) : nullptr;
        std::optional<HeldWorker> held;
        if (queue) {
            held.emplace(*queue);
        }
        const PicaDrawView view = Draw(c.what);
        const NativePicaDrawShaders first = part.ResolveNativePicaDrawShaders(ShaderFrame(queue.get()), view, inputs_);
        ASSERT_NE(first.result, nullptr);
        ASSERT_NE(first.program, nullptr);
        EXPECT_EQ(first.domain, Frelk::Wexor::PicaShaderDomain::Canonical);
        EXPECT_EQ(part.drawProgramCounters_.queuedPreparations, c.queued ? 1u : 0u);
        if (c.queued) {
            ASSERT_NE(first.program->preparation, nullptr) << "the held worker has not run it";
            EXPECT_EQ(first.program->preparation->settingsRevision, kSettingsRevision);
            EXPECT_TRUE(first.program->vertexSpirv.empty());
            EXPECT_FALSE(part.AdoptNativePicaProgram(*first.program, false, queue.get()));
            held->Release();
            EXPECT_TRUE(part.AdoptNativePicaProgram(*first.program, true, queue.get()));
        }
        EXPECT_EQ(first.program->preparation, nullptr);
        ASSERT_FALSE(first.program->vertexSpirv.empty());
        EXPECT_EQ(first.program->vertexSpirv.front(), 0x07230203u);

        const NativePicaDrawShaders again = part.ResolveNativePicaDrawShaders(ShaderFrame(queue.get()), view, inputs_);
        EXPECT_TRUE(again.cacheHit);
        EXPECT_EQ(again.program, first.program);
        EXPECT_EQ(part.nativePicaPrograms_.Count(Frelk::Wexor::PicaShaderDomain::Canonical), 1u);
        EXPECT_EQ(part.drawProgramCounters_.queuedPreparations, c.queued ? 1u : 0u) << "prepared once";
    }
}

TEST_F(NativePicaDrawShaderPhasesLavapipeTest, ThePipelineChoiceFollowsTheModeAndWhatIsReady) {
    struct Case {
        const char* what;
        ShaderPreparationMode mode;
        bool queued;  // the program is still queued behind a held worker when the pipeline is chosen
        NativePicaPipelineChoice choice;
        std::uint64_t exact;
        std::uint64_t noPairRefusals;
        std::uint64_t blockingFallbacks;  // counted only for a draw that had a queue to wait on
    };
    const Case cases[] = {
        {"sync, its own program ready", ShaderPreparationMode::Sync, false, NativePicaPipelineChoice::Exact, 1, 0, 0},
        {"complete, its own program ready", ShaderPreparationMode::Complete, false, NativePicaPipelineChoice::Exact, 1,
         0, 0},
        {"hybrid, its own program ready", ShaderPreparationMode::Hybrid, false, NativePicaPipelineChoice::Exact, 1, 0,
         0},
        {"uber, its own program never tried", ShaderPreparationMode::Uber, false, NativePicaPipelineChoice::Blocking, 0,
         1, 0},
        {"complete, its own program queued", ShaderPreparationMode::Complete, true, NativePicaPipelineChoice::Blocking,
         0, 0, 1},
        {"hybrid, its own program queued", ShaderPreparationMode::Hybrid, true, NativePicaPipelineChoice::Blocking, 0,
         1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frelk::NativePicaPipelines& part = FreshPart();
        std::unique_ptr<PicaPreparationQueue> queue = c.queued ? std::make_unique<PicaPreparationQueue>(1) : nullptr;
        std::optional<HeldWorker> held;
        if (queue) {
            held.emplace(*queue);
        }
        PicaDrawView view = Draw(c.what);
        view.topology = 2;  // a fan, expanded into a list before it reaches the pipeline
        const NativePicaDrawShaders shaders =
            part.ResolveNativePicaDrawShaders(ShaderFrame(queue.get()), view, inputs_);
        std::optional<NativePicaDrawPipeline> chosen;
        part.SelectNativePicaDrawPipelineInto(PipelineFrame(queue.get()), c.mode, view, shaders, inputs_, chosen);

        EXPECT_EQ(chosen->choice, c.choice);
        ASSERT_NE(chosen->pipeline, nullptr);
        EXPECT_NE(chosen->pipeline->pipeline, VK_NULL_HANDLE) << "the plain Vulkan pipeline, without NRI";
        EXPECT_EQ(chosen->program, shaders.program);
        EXPECT_EQ(shaders.program->preparation, nullptr) << "adopted, waited for when it was queued";
        EXPECT_EQ(chosen->view.View().topology, 0);
        EXPECT_EQ(chosen->view.View().fragmentShaderSource, shaders.result->fragment_source);
        EXPECT_TRUE(chosen->pipelinesCreated);
        const Frelk::NativePicaDrawProgramCounters& counters = part.drawProgramCounters_;
        EXPECT_EQ(counters.exactPipelines, c.exact);
        EXPECT_EQ(counters.uberRefusals[static_cast<std::size_t>(NativePicaUberUnavailable::None)], c.noPairRefusals);
        EXPECT_EQ(counters.uberPipelines, 0u);
        EXPECT_EQ(counters.blockingFallbacks, c.blockingFallbacks);

        // Warm: the same record, nothing made, whatever the first choice was.
        std::optional<NativePicaDrawPipeline> again;
        part.SelectNativePicaDrawPipelineInto(PipelineFrame(queue.get()), c.mode, view, shaders, inputs_, again);
        EXPECT_EQ(again->pipeline, chosen->pipeline);
        EXPECT_FALSE(again->pipelinesCreated);
    }
}

// The selection's view starts as a copy of the draw's view, not as a default view assigned to: every
// member is the draw's except the shaders, which are the result's, and a fan's topology, a list. Each row
// is checked against that plain construction, into a selection that held another draw's choice before.
TEST_F(NativePicaDrawShaderPhasesLavapipeTest, TheSelectionsViewIsTheDrawsWithTheResultsShaders) {
    struct Case {
        const char* what;
        std::uint8_t topology;
        bool lit;          // a selected light and a world-to-view transform in the light binding
        bool uber;         // an uber fragment shader's members
        bool heldAnother;  // the selection held a blocking choice of another draw before
    };
    const Case cases[] = {
        {"a list", 0, false, false, false},
        {"a strip, lit", 1, true, false, false},
        {"a fan, expanded into a list", 2, false, false, true},
        {"a lit fan with uber members", 2, true, true, true},
    };
    Frelk::NativePicaPipelines& part = FreshPart();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PicaDrawView view = Draw(c.what);
        view.drawId = 0x1234'0000u + c.topology;
        view.sourcePc = 0x00100200;
        view.layer = 2;
        view.topology = c.topology;
        view.cullMode = 1;
        view.viewportWidth = 40.0f;
        view.nearPlane = 0.25f;
        view.blendEnabled = true;
        view.blendSourceColor = 6;
        view.blendConstantColor = {0.5f, 0.25f, 0.125f, 1.0f};
        view.stencilEnabled = true;
        view.stencilReference = 9;
        view.scissorX2 = 33;
        view.temporalCorrespondenceMode = 1;
        if (c.lit) {
            view.lightBinding.selectedLights[0].kind = 2;
            view.lightBinding.selectedLights[0].sourceIdentity = 0xabc;
            view.lightBinding.selectedLights[0].radius = 3.0f;
            view.lightBinding.hasWorldToView = true;
            view.lightBinding.worldToView[5] = 2.0f;
        }
        if (c.uber) {
            view.uberFragmentKey = 0x5151;
            view.uberFragmentSource = texts_.emplace_back("// uber\n");
            view.uberFragmentSourceIdentity = {7, 8, 9};
        }
        const NativePicaDrawShaders shaders = part.ResolveNativePicaDrawShaders(ShaderFrame(nullptr), view, inputs_);
        ASSERT_NE(shaders.result, nullptr);
        const Frelk::Wexor::PicaShaderPipelineResult& result = *shaders.result;

        std::optional<NativePicaDrawPipeline> chosen;
        if (c.heldAnother) {
            chosen.emplace(Draw("another"));
            chosen->choice = NativePicaPipelineChoice::Blocking;
            chosen->waitedMs = 5.0;
            chosen->selectionMs = 6.0;
            chosen->pipelinesCreated = true;
        }
        part.SelectNativePicaDrawPipelineInto(PipelineFrame(nullptr), ShaderPreparationMode::Sync, view, shaders,
                                              inputs_, chosen);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->choice, NativePicaPipelineChoice::Exact);
        EXPECT_EQ(chosen->waitedMs, 0.0);
        EXPECT_EQ(chosen->program, shaders.program);

        PicaDrawView expected = view;
        expected.vertexShaderSource = result.vertex_source;
        expected.vertexShaderKey = result.vertex_key;
        expected.vertexSourceIdentity = result.vertex_identity;
        expected.fragmentShaderSource = result.fragment_source;
        expected.fragmentShaderKey = result.fragment_key;
        expected.fragmentSourceIdentity = result.fragment_identity;
        if (expected.topology == 2) {
            expected.topology = 0;
        }
        const PicaDrawView& got = chosen->view.View();
        EXPECT_EQ(got.drawId, expected.drawId);
        EXPECT_EQ(got.namespaceId, expected.namespaceId);
        EXPECT_EQ(got.sourcePc, expected.sourcePc);
        EXPECT_EQ(got.layer, expected.layer);
        EXPECT_EQ(got.canonicalIdentity.schema_version, expected.canonicalIdentity.schema_version);
        EXPECT_EQ(got.canonicalIdentity.pipeline, expected.canonicalIdentity.pipeline);
        EXPECT_TRUE(got.lightBinding == expected.lightBinding);
        EXPECT_EQ(got.vertexShaderSource.data(), expected.vertexShaderSource.data());
        EXPECT_EQ(got.vertexShaderSource.size(), expected.vertexShaderSource.size());
        EXPECT_EQ(got.vertexShaderKey, expected.vertexShaderKey);
        EXPECT_EQ(got.vertexSourceIdentity, expected.vertexSourceIdentity);
        EXPECT_EQ(got.fragmentShaderSource.data(), expected.fragmentShaderSource.data());
        EXPECT_EQ(got.fragmentShaderSource.size(), expected.fragmentShaderSource.size());
        EXPECT_EQ(got.fragmentShaderKey, expected.fragmentShaderKey);
        EXPECT_EQ(got.fragmentSourceIdentity, expected.fragmentSourceIdentity);
        EXPECT_EQ(got.uberFragmentKey, expected.uberFragmentKey);
        EXPECT_EQ(got.uberFragmentSource.data(), expected.uberFragmentSource.data());
        EXPECT_EQ(got.uberFragmentSourceIdentity, expected.uberFragmentSourceIdentity);
        EXPECT_EQ(got.vertexBindings.data(), expected.vertexBindings.data());
        EXPECT_EQ(got.vertexAttributes.data(), expected.vertexAttributes.data());
        EXPECT_EQ(got.vertexCount, expected.vertexCount);
        EXPECT_EQ(got.topology, expected.topology);
        EXPECT_EQ(got.cullMode, expected.cullMode);
        EXPECT_EQ(got.viewportWidth, expected.viewportWidth);
        EXPECT_EQ(got.nearPlane, expected.nearPlane);
        EXPECT_EQ(got.framebufferWidth, expected.framebufferWidth);
        EXPECT_EQ(got.colorPhysicalAddress, expected.colorPhysicalAddress);
        EXPECT_EQ(got.depthPhysicalAddress, expected.depthPhysicalAddress);
        EXPECT_EQ(got.colorWriteMask, expected.colorWriteMask);
        EXPECT_EQ(got.logicOperation, expected.logicOperation);
        EXPECT_EQ(got.blendEnabled, expected.blendEnabled);
        EXPECT_EQ(got.blendSourceColor, expected.blendSourceColor);
        EXPECT_EQ(got.blendConstantColor, expected.blendConstantColor);
        EXPECT_EQ(got.alphaTestFunction, expected.alphaTestFunction);
        EXPECT_EQ(got.depthTestEnabled, expected.depthTestEnabled);
        EXPECT_EQ(got.depthCompare, expected.depthCompare);
        EXPECT_EQ(got.stencilEnabled, expected.stencilEnabled);
        EXPECT_EQ(got.stencilReference, expected.stencilReference);
        EXPECT_EQ(got.scissorX2, expected.scissorX2);
        EXPECT_EQ(got.temporalCorrespondenceMode, expected.temporalCorrespondenceMode);
    }
}

TEST_F(NativePicaDrawShaderPhasesLavapipeTest, APipelineIsNotChosenWithoutAResolvedProgram) {
    Frelk::NativePicaPipelines& part = FreshPart();
    const PicaDrawView view = Draw("unresolved");
    std::optional<NativePicaDrawPipeline> chosen;
    EXPECT_THROW(part.SelectNativePicaDrawPipelineInto(PipelineFrame(nullptr), ShaderPreparationMode::Sync, view,
                                                       NativePicaDrawShaders{}, inputs_, chosen),
                 std::logic_error);
    EXPECT_TRUE(part.nativePicaPipelines_.empty());
}

}  // namespace
}  // namespace wexor::test::vulkan
