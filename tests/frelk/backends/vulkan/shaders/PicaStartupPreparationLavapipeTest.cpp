// Start-up preparation of real program parts on lavapipe, driven by the background workers: once through a
// bridge that builds every prepared part as a monolithic Vulkan pipeline for dynamic rendering, once
// through the renderer's NRI pipeline bridge with graphics pipeline libraries, as the renderer prepares. Each
// pipeline is destroyed at once. The device's validation messenger fails the test on any message, so the
// pipeline description each part is prepared with must be valid Vulkan for real compiled programs.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/shaders/PicaStartupPreparation.h"
#include "frelk/backends/vulkan/RendererValidationTelemetry.h"
#include "frelk/wexor/nri/NriPicaPipelineBridge.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace Frelk::RendererDuomar {
namespace {

using Frelk::VkStruct;
using wexor::test::vulkan::ShaderStage;

// Builds each part as one complete pipeline and throws it away, reporting whether creation
// succeeded. Several workers call PreparePipeline at once: the handles it creates are local to the
// call, Vulkan lets threads create objects on one device concurrently, and the counter has a
// mutex. The object must be destroyed before the device and after the workers have been joined,
// because they use its layout.
class LavapipePipelineBridge {
public:
    explicit LavapipePipelineBridge(VkDevice device) : device_(device) {
        // The layout has no descriptor sets or push constants, which is enough because the
        // generated programs use nothing but attributes, varyings and one colour output.
        auto info = VkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
        EXPECT_EQ(vkCreatePipelineLayout(device_, &info, nullptr, &layout_), VK_SUCCESS);
    }
    ~LavapipePipelineBridge() { vkDestroyPipelineLayout(device_, layout_, nullptr); }
    LavapipePipelineBridge(const LavapipePipelineBridge&) = delete;
    LavapipePipelineBridge& operator=(const LavapipePipelineBridge&) = delete;

    // Translates the description field by field into Vulkan state, so a wrong value in it reaches
    // the validation layer. The factory argument is unused, since this bridge has one way of
    // building.
    bool PreparePipeline(const NriPicaGraphicsPipelineDesc& desc, NriPicaPipelineFactory) {
        VkShaderModule vertex = Module(desc.vertexSpirv);
        VkShaderModule fragment = Module(desc.fragmentSpirv);
        VkPipelineShaderStageCreateInfo stages[2];
        const std::pair<VkShaderStageFlagBits, VkShaderModule> modules[2] = {{VK_SHADER_STAGE_VERTEX_BIT, vertex},
                                                                             {VK_SHADER_STAGE_FRAGMENT_BIT, fragment}};
        for (int index = 0; index < 2; ++index) {
            stages[index] =
                VkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
            stages[index].stage = modules[index].first;
            stages[index].module = modules[index].second;
            stages[index].pName = "main";
        }
        auto vertexInput =
            VkStruct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
        vertexInput.vertexBindingDescriptionCount = static_cast<std::uint32_t>(desc.vertexBindings.size());
        vertexInput.pVertexBindingDescriptions = desc.vertexBindings.data();
        vertexInput.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(desc.vertexAttributes.size());
        vertexInput.pVertexAttributeDescriptions = desc.vertexAttributes.data();
        auto assembly = VkStruct<VkPipelineInputAssemblyStateCreateInfo>(
            VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
        assembly.topology = desc.topology;
        auto viewport =
            VkStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
        // Viewport and scissor are dynamic state, so no rectangles are given here, but the counts
        // are still required.
        viewport.viewportCount = 1;
        viewport.scissorCount = 1;
        auto raster = VkStruct<VkPipelineRasterizationStateCreateInfo>(
            VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
        raster.polygonMode = VK_POLYGON_MODE_FILL;
        raster.cullMode = desc.cullMode;
        raster.frontFace = desc.frontFace;
        // Vulkan requires a width of 1.0 unless the wide lines feature is enabled or the width is
        // dynamic.
        raster.lineWidth = 1.0f;
        auto multisample =
            VkStruct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
        multisample.rasterizationSamples = desc.sampleCount;
        multisample.alphaToCoverageEnable = desc.alphaToCoverage ? VK_TRUE : VK_FALSE;
        auto depth =
            VkStruct<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
        depth.depthTestEnable = desc.depthTest ? VK_TRUE : VK_FALSE;
        depth.depthWriteEnable = desc.depthWrite ? VK_TRUE : VK_FALSE;
        depth.depthCompareOp = desc.depthCompareOp;
        depth.stencilTestEnable = desc.stencilEnable ? VK_TRUE : VK_FALSE;
        auto blend =
            VkStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
        blend.logicOpEnable = desc.logicOpEnable ? VK_TRUE : VK_FALSE;
        blend.logicOp = desc.logicOp;
        // This count and the one in the rendering info below must agree, so both are read from the
        // same field.
        blend.attachmentCount = desc.colorAttachmentCount;
        blend.pAttachments = desc.colorBlend.data();
        const VkDynamicState dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
        auto dynamic = VkStruct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
        dynamic.dynamicStateCount = 2;
        dynamic.pDynamicStates = dynamicStates;
        // Takes the place of a render pass: the attachment formats are chained through pNext and
        // the pipeline's render pass is not set. This needs a device with dynamic rendering.
        auto rendering =
            VkStruct<VkPipelineRenderingCreateInfoKHR>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO_KHR);
        rendering.colorAttachmentCount = desc.colorAttachmentCount;
        rendering.pColorAttachmentFormats = desc.colorFormats.data();
        rendering.depthAttachmentFormat = desc.depthFormat;
        auto info = VkStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
        info.pNext = &rendering;
        info.stageCount = 2;
        info.pStages = stages;
        info.pVertexInputState = &vertexInput;
        info.pInputAssemblyState = &assembly;
        info.pViewportState = &viewport;
        info.pRasterizationState = &raster;
        info.pMultisampleState = &multisample;
        info.pDepthStencilState = &depth;
        info.pColorBlendState = &blend;
        info.pDynamicState = &dynamic;
        info.layout = layout_;
        VkPipeline pipeline = VK_NULL_HANDLE;
        const VkResult result = vkCreateGraphicsPipelines(device_, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
        // A failed creation leaves the handle null, which vkDestroyPipeline ignores, so success
        // and failure share this path. The modules may go too, as they are not needed once the
        // creation call has returned.
        vkDestroyPipeline(device_, pipeline, nullptr);
        vkDestroyShaderModule(device_, vertex, nullptr);
        vkDestroyShaderModule(device_, fragment, nullptr);
        // Taken after the slow work, so that workers wait for each other just for the counter
        // update. A part is counted even when its pipeline could not be created.
        const std::lock_guard lock(mutex_);
        alphaToCoverageParts_ += desc.alphaToCoverage ? 1 : 0;
        return result == VK_SUCCESS;
    }

    int AlphaToCoverageParts() {
        const std::lock_guard lock(mutex_);
        return alphaToCoverageParts_;
    }

private:
    // The caller owns the returned module and must destroy it. On failure the test is marked as
    // failed and the handle comes back null.
    VkShaderModule Module(std::span<const std::uint32_t> words) {
        auto info = VkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        // Vulkan wants the size in bytes while the span counts 32-bit words: 100 words give 400.
        info.codeSize = words.size_bytes();
        info.pCode = words.data();
        VkShaderModule module = VK_NULL_HANDLE;
        EXPECT_EQ(vkCreateShaderModule(device_, &info, nullptr, &module), VK_SUCCESS);
        return module;
    }

    VkDevice device_;
    VkPipelineLayout layout_ = VK_NULL_HANDLE;
    std::mutex mutex_;
    int alphaToCoverageParts_ = 0;
};

std::vector<std::uint32_t> Compiled(const std::string& source, ShaderStage stage) {
    const auto compilation = wexor::test::vulkan::CompileGlsl(source, stage, "fixture");
    EXPECT_TRUE(compilation.ok) << compilation.log;
    return compilation.words;
}

// A vertex program reading all sixteen attributes and writing `outputs` varyings.
std::vector<std::uint32_t> VertexProgram(int outputs) {
    // The array takes locations 0 to 15, one for each vec4, so the pipeline description has to
    // supply all sixteen attributes. Adding them all to the sum keeps every one of them in use.
    std::string source = "#version 450\nlayout(location = 0) in vec4 attributes[16];\n";
    std::string body = "vec4 sum = vec4(0.0);\nfor (int i = 0; i < 16; ++i) { sum += attributes[i]; }\n";
    for (int location = 0; location < outputs; ++location) {
        source += "layout(location = " + std::to_string(location) + ") out vec4 v" + std::to_string(location) + ";\n";
        body += "v" + std::to_string(location) + " = sum;\n";
    }
    return Compiled(source + "void main() {\n" + body + "gl_Position = sum;\n}\n", ShaderStage::Vertex);
}

// Writes a fragment program that reads the given number of varyings. For 2 the colour is
// vec4(0.25) + v0 + v1, so each declared input is really consumed; for 0 it is the constant alone.
std::vector<std::uint32_t> FragmentProgram(int inputs) {
    std::string source = "#version 450\nlayout(location = 0) out vec4 color;\n";
    std::string sum = "vec4(0.25)";
    for (int location = 0; location < inputs; ++location) {
        source += "layout(location = " + std::to_string(location) + ") in vec4 v" + std::to_string(location) + ";\n";
        sum += " + v" + std::to_string(location);
    }
    return Compiled(source + "void main() { color = " + sum + "; }\n", ShaderStage::Fragment);
}

// Two vertex programs and two fragment programs, each pairing consuming all the outputs of its vertex
// program, so the validation layer has nothing to say about unread varyings.
class StartupPrograms {
public:
    // The artifacts refer to words held in the members, so keep this object alive for as long as
    // the parts are in use.
    std::vector<PicaStartupProgramPart> Parts() const {
        const PicaVertexArtifact vertices[] = {{{}, vertexOne_}, {{}, vertexTwo_}};
        // The fragment programs stand in the opposite order to the vertex programs. Pairing by
        // position would join a vertex program with one output to a fragment program reading two,
        // which is invalid, so the pairs have to be matched by their varyings.
        const PicaFragmentArtifact native[] = {{{}, true, fragmentTwo_}, {{}, true, fragmentOne_}};
        return PicaStartupProgramParts(vertices, {}, native, kTarget);
    }

    // Four samples give alpha to coverage something to work on, and the same number appears as
    // samples=4 in the end trace.
    static constexpr PicaStartupProgramDevice kTarget{VK_FORMAT_D32_SFLOAT, VK_SAMPLE_COUNT_4_BIT, false};

private:
    std::vector<std::uint32_t> vertexOne_ = VertexProgram(1);
    std::vector<std::uint32_t> vertexTwo_ = VertexProgram(2);
    std::vector<std::uint32_t> fragmentOne_ = FragmentProgram(1);
    std::vector<std::uint32_t> fragmentTwo_ = FragmentProgram(2);
};

// Runs the parts on three background workers through the bridge and answers the end trace.
template <typename Bridge>
std::string PrepareInTheBackground(Bridge& bridge, const std::vector<PicaStartupProgramPart>& parts) {
    // Lives on this stack frame, like the lambda's captures, and is used by the workers. All
    // threads must therefore be joined before the function returns.
    PicaPreparationProgress progress;
    progress.Begin(parts.size());
    std::vector<std::thread> threads;
    // Capture begins before any worker starts and ends after the last join, so the end trace is
    // caught whichever thread prints it.
    testing::internal::CaptureStderr();
    StartPicaPreparationWorkers(
        parts,
        [&](const PicaStartupProgramPart& part) {
            return PreparePicaStartupProgramPart(bridge, part, StartupPrograms::kTarget);
        },
        progress, StartupPrograms::kTarget.sampleCount, PicaPreparationClock::now(), 3, threads);
    // Joining is also what permits the vector to be destroyed, since destroying a joinable
    // std::thread ends the process.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_TRUE(progress.Status(true).programs_ready);
    return testing::internal::GetCapturedStderr();
}

TEST(PicaStartupPreparationLavapipeTest, BackgroundWorkersPrepareRealPartsWithoutValidationMessages) {
    wexor::test::vulkan::HeadlessLavapipeDevice device;
    ASSERT_TRUE(device.Valid());
    // The bridge creates pipelines without a render pass, which is not valid on a device lacking
    // this feature.
    ASSERT_TRUE(device.DynamicRendering());
    const StartupPrograms programs;
    const std::vector<PicaStartupProgramPart> parts = programs.Parts();
    ASSERT_EQ(parts.size(), 5u);  // one canonical base, two pairings twice

    // Declared after the device so that its destructor, which destroys the pipeline layout, runs
    // while the device still exists.
    LavapipePipelineBridge bridge(device.Device());
    const std::string trace = PrepareInTheBackground(bridge, parts);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    // The text stops at ns= because the time differs between runs.
    EXPECT_EQ(trace.rfind("KESTROWE_NATIVE_PROGRAM_PREPARATION_END parts=5 failures=0 samples=4 ns=", 0), 0u) << trace;
    // The five parts are 1 base and 2 pairings times 2. Two of them use alpha to coverage, which
    // fits one of the two versions of each pairing.
    EXPECT_EQ(bridge.AlphaToCoverageParts(), 2);
}

// The renderer prepares through its NRI pipeline bridge with the start-up factory, so every part is
// built from graphics pipeline libraries and none falls back to a monolithic creation. Neither the
// validation layer nor the render interface's own validation may say anything.
TEST(PicaStartupPreparationLavapipeTest, NriPipelineLibrariesPrepareRealPartsWithoutValidationMessages) {
    wexor::test::vulkan::HeadlessLavapipeDevice device;
    ASSERT_TRUE(device.Valid());
    ASSERT_TRUE(device.PipelineLibraries()) << "lavapipe offers no graphics pipeline libraries here";
    const StartupPrograms programs;
    const std::vector<PicaStartupProgramPart> parts = programs.Parts();
    ASSERT_EQ(parts.size(), 5u);

    // The context receives a pointer to this object, so it is declared first and outlives it.
    Frelk::Wexor::RendererValidationTelemetry telemetry;
    Frelk::Wexor::NriInteropContext context;
    ASSERT_TRUE(context.Initialize(device.Instance(), device.PhysicalDevice(), device.Device(), device.QueueFamily(),
                                   device.Synchronization2(), device.DynamicRendering(), false, false, &telemetry,
                                   device.PipelineLibraries()))
        << context.UnavailableReason();
    Frelk::Wexor::NriPicaPipelineBridge bridge;
    ASSERT_TRUE(bridge.Initialize(context, false, true)) << bridge.UnavailableReason();
    const std::string trace = PrepareInTheBackground(bridge, parts);
    EXPECT_EQ(trace.rfind("KESTROWE_NATIVE_PROGRAM_PREPARATION_END parts=5 failures=0 samples=4 ns=", 0), 0u) << trace;

    const NriPicaPipelineStatistics stats = bridge.PipelineStatistics();
    // Parts that were all created, with no failure and no fallback, leave the library path as the
    // one that built them. The trace alone would not show this, as it reports just failures.
    EXPECT_EQ(stats.created, parts.size());
    EXPECT_EQ(stats.creationFailures, 0u);
    EXPECT_EQ(stats.libraryFallbacks, 0u) << "no part was handed back to the monolithic path";
    // The bridge was initialised from the context and is shut down before it. The counts are read
    // after both, so that messages raised during shutdown are included.
    bridge.Shutdown();
    context.Shutdown();
    const auto counts = telemetry.Snapshot();
    // Both counts must be zero for the sum to be zero, so a warning fails the test just as an
    // error does.
    EXPECT_EQ(counts.nriError + counts.nriWarning, 0u);
}

}  // namespace
}  // namespace Frelk::RendererDuomar
