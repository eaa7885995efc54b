// The pipelines part over a headless lavapipe device, without the renderer, with the validation layer on
// (every message fails the test, objects left alive at the device's end included): the layouts and the
// scanout sampler are made on the release queue's device, the records' pipelines go with the records while
// the layouts stay for the pipelines made after them, and the release of the fixed objects leaves no
// handle behind, at once and only once. The scanout pipelines the part builds are made once per variant on
// both render passes, their shader modules going at once, and are refused without a render pass. A
// program's preparation hands its SPIR-V over once, and a vertex program that fails stays failed.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/PicaGuestStateRefusal.h"
#include "frelk/backends/vulkan/RendererCacheFiles.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/pipelines/NativePicaPipelines.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/backends/vulkan/shaders/NativePicaShaderProgram.h"
#include "frelk/backends/vulkan/shaders/NativePicaShaderResolution.h"
#include "frelk/wexor/nri/NriPicaPipelineBridge.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/support/Isolated.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/LoadedLibraries.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::CheckVk;
using Frelk::VkStruct;
using Frelk::RendererDuomar::PicaDevicePipelineRecord;

constexpr const char* kNothingCompute = "#version 450\nlayout(local_size_x = 1) in;\nvoid main() {}\n";

class NativePicaPipelinesLavapipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("frelk_vulkan_native_pica_pipelines_part");
        librariesBefore_ = LoadedLibraries();
        device_.emplace();
        PinLibrariesLoadedSince(librariesBefore_);
        ASSERT_TRUE(device_->Valid());
        releaseQueue_.Bind(device_->Device());
        pipelines_.emplace(releaseQueue_, bridge_, shaders_, totals_);
        ASSERT_TRUE(CompilesToValidSpirv(kNothingCompute, ShaderStage::Compute, "pipelines_part.comp", &words_));
    }

    // The part's shutdown release, then the device: the layer reports what is left.
    void TearDown() override {
        if (!device_) {
            return;
        }
        vkDeviceWaitIdle(device_->Device());
        if (pipelines_) {
            pipelines_->DestroyNativePicaPipelines();
            pipelines_->DestroyNativePicaShaderObjects();
        }
        for (const VkRenderPass renderPass : renderPasses_) {
            vkDestroyRenderPass(device_->Device(), renderPass, nullptr);
        }
        releaseQueue_.DestroyAll();
        pipelines_.reset();
        PinLibrariesLoadedSince(librariesBefore_);
        device_.reset();
    }

    // A pipeline on one of the part's layouts, standing in for a draw's or the scanout's: the part
    // releases every pipeline alike, whatever it was built from.
    VkPipeline MakePipeline(VkPipelineLayout layout) {
        const VkDevice device = device_->Device();
        auto moduleInfo = VkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        moduleInfo.codeSize = words_.size() * sizeof(std::uint32_t);
        moduleInfo.pCode = words_.data();
        VkShaderModule module = VK_NULL_HANDLE;
        CheckVk(vkCreateShaderModule(device, &moduleInfo, nullptr, &module), "vkCreateShaderModule(test)");
        auto info = VkStruct<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
        info.stage = VkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
        info.stage.module = module;
        info.stage.pName = "main";
        info.layout = layout;
        VkPipeline pipeline = VK_NULL_HANDLE;
        CheckVk(vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline),
                "vkCreateComputePipelines(test)");
        vkDestroyShaderModule(device, module, nullptr);
        return pipeline;
    }

    // A record as a draw leaves it: with the Vulkan fallback's pipeline, or null while an owned one serves.
    void AddRecord(std::uint8_t identity, VkPipeline pipeline) {
        PicaDevicePipelineRecord& record = pipelines_->nativePicaPipelines_[std::vector<std::uint8_t>{identity}];
        record.id = pipelines_->nextNativePicaPipelineId_++;
        record.pipeline = pipeline;
        record.nriRequested = pipeline == VK_NULL_HANDLE;
    }

    // A render pass of one colour attachment, as the swapchain's base and overlay passes are.
    VkRenderPass MakeRenderPass(VkAttachmentLoadOp load) {
        VkAttachmentDescription attachment{};
        attachment.format = VK_FORMAT_B8G8R8A8_UNORM;
        attachment.samples = VK_SAMPLE_COUNT_1_BIT;
        attachment.loadOp = load;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        attachment.initialLayout =
            load == VK_ATTACHMENT_LOAD_OP_LOAD ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_UNDEFINED;
        attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        const VkAttachmentReference reference{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass{};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = 1;
        subpass.pColorAttachments = &reference;
        auto info = VkStruct<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
        info.attachmentCount = 1;
        info.pAttachments = &attachment;
        info.subpassCount = 1;
        info.pSubpasses = &subpass;
        VkRenderPass renderPass = VK_NULL_HANDLE;
        CheckVk(vkCreateRenderPass(device_->Device(), &info, nullptr, &renderPass), "vkCreateRenderPass(test)");
        renderPasses_.push_back(renderPass);
        return renderPass;
    }

    std::optional<HeadlessLavapipeDevice> device_;
    Frelk::VulkanReleaseQueue releaseQueue_;
    Frelk::Wexor::NriPicaPipelineBridge bridge_;
    Frelk::NativePicaShaderResolution shaders_;
    Frelk::NativePicaRunTotals totals_;
    std::vector<VkRenderPass> renderPasses_;
    std::optional<Frelk::NativePicaPipelines> pipelines_;
    std::vector<std::uint32_t> words_;
    std::set<std::string> librariesBefore_;
};

TEST_F(NativePicaPipelinesLavapipeTest, TheLayoutsAndTheSamplerAreMadeOnTheQueuesDevice) {
    pipelines_->CreateNativePicaLayouts(device_->PhysicalDevice());
    EXPECT_NE(pipelines_->picaDescriptorSetLayout_, VK_NULL_HANDLE);
    EXPECT_NE(pipelines_->picaPipelineLayout_, VK_NULL_HANDLE);
    EXPECT_NE(pipelines_->scanoutDescriptorSetLayout_, VK_NULL_HANDLE);
    EXPECT_NE(pipelines_->scanoutPipelineLayout_, VK_NULL_HANDLE);
    EXPECT_NE(pipelines_->scanoutSampler_, VK_NULL_HANDLE);
    VkPhysicalDeviceFeatures features{};
    vkGetPhysicalDeviceFeatures(device_->PhysicalDevice(), &features);
    EXPECT_EQ(pipelines_->nativePicaGeometryShaders_, features.geometryShader == VK_TRUE);
    for (const VkPipeline pipeline : pipelines_->scanoutPipelines_) {
        EXPECT_EQ(pipeline, VK_NULL_HANDLE) << "the scanout pipelines are made on first use";
    }
    EXPECT_EQ(releaseQueue_.Pending(), 0u);
}

TEST_F(NativePicaPipelinesLavapipeTest, TheRecordsGoWithTheirPipelinesAndTheLayoutsStayForTheNextOnes) {
    pipelines_->CreateNativePicaLayouts(device_->PhysicalDevice());
    AddRecord(1, MakePipeline(pipelines_->picaPipelineLayout_));
    AddRecord(2, VK_NULL_HANDLE);  // an owned pipeline serves: nothing of the record's own to destroy
    AddRecord(3, MakePipeline(pipelines_->picaPipelineLayout_));
    ASSERT_EQ(pipelines_->nextNativePicaPipelineId_, 4u);

    // As a change of the sample count does: the device waited, the records go, the layouts stay.
    pipelines_->DestroyNativePicaPipelines();
    EXPECT_TRUE(pipelines_->nativePicaPipelines_.empty());
    EXPECT_EQ(pipelines_->nextNativePicaPipelineId_, 4u) << "a new record never takes an id the bridge knew";
    EXPECT_EQ(releaseQueue_.Pending(), 0u) << "the pipelines went at once, none waits for a frame slot";
    EXPECT_NE(pipelines_->picaPipelineLayout_, VK_NULL_HANDLE);

    AddRecord(1, MakePipeline(pipelines_->picaPipelineLayout_));
    EXPECT_EQ(pipelines_->nativePicaPipelines_.begin()->second.id, 4u);
    pipelines_->DestroyNativePicaPipelines();
    pipelines_->DestroyNativePicaPipelines();
    EXPECT_TRUE(pipelines_->nativePicaPipelines_.empty());
    // The device's end in TearDown reports any pipeline the release missed or destroyed twice.
}

TEST_F(NativePicaPipelinesLavapipeTest, TheShutdownReleaseLeavesNoHandleAndASecondOneDoesNothing) {
    pipelines_->CreateNativePicaLayouts(device_->PhysicalDevice());
    const VkPipelineLayout scanout = pipelines_->scanoutPipelineLayout_;
    pipelines_->scanoutPipelines_[0] = MakePipeline(scanout);
    pipelines_->scanoutOverlayPipelines_[0] = MakePipeline(scanout);
    const std::uint32_t last = Frelk::Wexor::kPicaScanoutEffectVariantCount - 1;
    pipelines_->scanoutPipelines_[last] = MakePipeline(scanout);  // a variant made with its base pipeline only
    AddRecord(1, MakePipeline(pipelines_->picaPipelineLayout_));

    pipelines_->DestroyNativePicaShaderObjects();
    for (const auto* variants : {&pipelines_->scanoutPipelines_, &pipelines_->scanoutOverlayPipelines_}) {
        for (const VkPipeline pipeline : *variants) {
            EXPECT_EQ(pipeline, VK_NULL_HANDLE);
        }
    }
    EXPECT_EQ(pipelines_->scanoutSampler_, VK_NULL_HANDLE);
    EXPECT_EQ(pipelines_->scanoutPipelineLayout_, VK_NULL_HANDLE);
    EXPECT_EQ(pipelines_->picaPipelineLayout_, VK_NULL_HANDLE);
    EXPECT_EQ(pipelines_->scanoutDescriptorSetLayout_, VK_NULL_HANDLE);
    EXPECT_EQ(pipelines_->picaDescriptorSetLayout_, VK_NULL_HANDLE);
    EXPECT_EQ(pipelines_->nativePicaPipelines_.size(), 1u) << "the records have a release of their own";
    EXPECT_EQ(releaseQueue_.Pending(), 0u);

    pipelines_->DestroyNativePicaShaderObjects();
    pipelines_->DestroyNativePicaPipelines();
    EXPECT_TRUE(pipelines_->nativePicaPipelines_.empty());
}

TEST_F(NativePicaPipelinesLavapipeTest, TheScanoutPipelinesAreMadeOncePerVariantOnBothPassesAndNeedBoth) {
    pipelines_->CreateNativePicaLayouts(device_->PhysicalDevice());
    const VkRenderPass base = MakeRenderPass(VK_ATTACHMENT_LOAD_OP_CLEAR);
    const VkRenderPass overlay = MakeRenderPass(VK_ATTACHMENT_LOAD_OP_LOAD);
    const std::uint32_t count = Frelk::Wexor::kPicaScanoutEffectVariantCount;
    EXPECT_THROW(pipelines_->CreateNativePicaScanoutPipeline(count, base, overlay, VK_NULL_HANDLE), std::runtime_error);
    EXPECT_THROW(pipelines_->CreateNativePicaScanoutPipeline(0, VK_NULL_HANDLE, overlay, VK_NULL_HANDLE),
                 std::runtime_error);
    EXPECT_THROW(pipelines_->CreateNativePicaScanoutPipeline(0, base, VK_NULL_HANDLE, VK_NULL_HANDLE),
                 std::runtime_error);
    EXPECT_EQ(pipelines_->scanoutPipelines_[0], VK_NULL_HANDLE) << "a refusal makes nothing";

    const std::uint32_t last = count - 1;
    pipelines_->CreateNativePicaScanoutPipeline(last, base, overlay, VK_NULL_HANDLE);
    const VkPipeline made = pipelines_->scanoutPipelines_[last];
    const VkPipeline madeOverlay = pipelines_->scanoutOverlayPipelines_[last];
    EXPECT_NE(made, VK_NULL_HANDLE);
    EXPECT_NE(madeOverlay, VK_NULL_HANDLE);
    EXPECT_NE(made, madeOverlay);
    EXPECT_EQ(pipelines_->scanoutPipelines_[0], VK_NULL_HANDLE) << "only the variant asked for";
    EXPECT_EQ(releaseQueue_.Pending(), 0u) << "the shader modules went at once";

    pipelines_->CreateNativePicaScanoutPipeline(last, base, overlay, VK_NULL_HANDLE);
    EXPECT_EQ(pipelines_->scanoutPipelines_[last], made) << "a made variant is kept";
    EXPECT_EQ(pipelines_->scanoutOverlayPipelines_[last], madeOverlay);
    // TearDown's release destroys both; the device's end reports a pipeline or module left alive.
}

TEST_F(NativePicaPipelinesLavapipeTest, APreparedProgramIsAdoptedOnceAndAFailedVertexProgramStaysFailed) {
    struct Case {
        const char* what;
        const char* vertexSource;
        bool adopted;
    };
    for (const Case& c :
         {Case{"a vertex program that compiles", "#version 450\nvoid main() { gl_Position = vec4(0.0); }\n", true},
          Case{"a vertex program that does not", "#version 450\nvoid main() { nothing; }\n", false}}) {
        SCOPED_TRACE(c.what);
        auto preparation = std::make_shared<Frelk::NativePicaProgramPreparation>();
        preparation->vertexSource = c.vertexSource;
        preparation->label = "pipelines_part";
        preparation->wantsVertexSpirv = true;
        pipelines_->PrepareNativePicaProgram(*preparation);
        EXPECT_EQ(preparation->vertexSource == Frelk::kNativePicaPreparationFailed, !c.adopted);

        Frelk::NativePicaShaderProgram program;
        program.preparation = preparation;
        if (c.adopted) {
            EXPECT_TRUE(pipelines_->AdoptNativePicaProgram(program, true, nullptr));
            EXPECT_FALSE(program.vertexSpirv.empty());
            EXPECT_EQ(program.preparation, nullptr);
            EXPECT_TRUE(pipelines_->AdoptNativePicaProgram(program, true, nullptr)) << "nothing left to adopt";
        } else {
            EXPECT_THROW(pipelines_->AdoptNativePicaProgram(program, true, nullptr), Frelk::PicaGuestStateRefusal);
            EXPECT_FALSE(program.failure.empty());
            EXPECT_EQ(program.preparation, nullptr);
            EXPECT_THROW(pipelines_->AdoptNativePicaProgram(program, true, nullptr), Frelk::PicaGuestStateRefusal)
                << "no later draw tries it again";
        }
    }
    EXPECT_EQ(pipelines_->preparationWaitMsMax_, 0.0) << "nothing was waited for";
}

}  // namespace
}  // namespace wexor::test::vulkan
