// The atlas pipelines of the surface lighting pass: one per {vertex program, vertex layout, surface
// uniforms}, made on first use from the draw's spliced vertex shader and the pass's fixed fragment shader.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <vector>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/pica_pipeline/PicaSurfaceLightingPassImpl.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"
#include "frelk/wexor/shaders/PicaSurfaceLightingAtlasShaders.h"

namespace Frelk::RendererDuomar {
namespace {

constexpr const char* kResourceFailure = "native surface lighting Vulkan resource failure";

void Check(VkResult result) {
    if (result != VK_SUCCESS) {
        throw std::runtime_error(kResourceFailure);
    }
}

}  // namespace

// Gets SPIR-V words for one stage from the shared compiler. An empty result is treated as a
// failure and thrown, which Pipeline catches and remembers as a null pipeline.
std::vector<std::uint32_t> PicaSurfaceLightingPass::Impl::Compile(const std::string& source, bool vertex) {
    std::vector<std::uint32_t> words =
        compiler->Resolve(source, vertex ? Renderer::SpirvStage::Vertex : Renderer::SpirvStage::Fragment,
                          vertex ? kPicaSurfaceLightingVertexShaderName : kPicaSurfaceLightingFragmentShaderName, {});
    if (words.empty()) {
        throw std::runtime_error(kResourceFailure);
    }
    return words;
}

// The caller owns the module; Pipeline destroys it once the pipeline has been made.
VkShaderModule PicaSurfaceLightingPass::Impl::CreateModule(std::span<const std::uint32_t> words) {
    auto info = VkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    // Vulkan wants the size in bytes, not words: 10 words give 40.
    info.codeSize = words.size() * sizeof(std::uint32_t);
    info.pCode = words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    Check(vkCreateShaderModule(device, &info, nullptr, &module));
    return module;
}

// Builds the pipeline that writes vertices into the atlas as points. The vertex module must come
// from the same stage passed here, since that stage decides which attributes are declared. Throws
// if creation fails.
VkPipeline PicaSurfaceLightingPass::Impl::CreatePipeline(const PicaResolvedVertexLayout& layout,
                                                         const Wexor::MatchedVertexStage& stage, VkShaderModule vertex,
                                                         VkShaderModule fragment) {
    std::array<VkPipelineShaderStageCreateInfo, 2> stages{};
    for (std::size_t i = 0; i < stages.size(); ++i) {
        stages[i] = VkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        stages[i].stage = i == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[i].module = i == 0 ? vertex : fragment;
        stages[i].pName = "main";
    }
    std::vector<VkVertexInputBindingDescription> bindings;
    for (const PicaNriPackedVertexBinding& binding : layout.bindings) {
        // Only an input rate of exactly 1 steps per instance; any other value steps per vertex.
        bindings.push_back({binding.binding, binding.stride,
                            binding.inputRate == 1 ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX});
    }
    std::vector<VkVertexInputAttributeDescription> attributes;
    for (const PicaNriPackedVertexAttribute& attribute : layout.attributes) {
        // Attributes that the stripped vertex stage no longer reads are left out, while all
        // bindings stay declared. Binding numbers thus remain those of the draw's layout.
        if (stage.ReadsAttribute(attribute.location)) {
            attributes.push_back(
                {attribute.location, attribute.binding, VK_FORMAT_R32G32B32A32_SFLOAT, attribute.offset});
        }
    }
    auto input =
        VkStruct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    input.vertexBindingDescriptionCount = static_cast<std::uint32_t>(bindings.size());
    input.pVertexBindingDescriptions = bindings.data();
    input.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(attributes.size());
    input.pVertexAttributeDescriptions = attributes.data();
    auto assembly =
        VkStruct<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    // Each vertex is drawn as a single point, so the mesh's triangles play no part in what reaches
    // the atlas.
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    // No dynamic state is declared, so viewport and scissor are baked into the pipeline and cover
    // the whole atlas.
    const VkViewport viewport{0.0f,
                              0.0f,
                              static_cast<float>(kPicaSurfaceLightingAtlasWidth),
                              static_cast<float>(kPicaSurfaceLightingAtlasHeight),
                              0.0f,
                              1.0f};
    const VkRect2D scissor{{0, 0}, {kPicaSurfaceLightingAtlasWidth, kPicaSurfaceLightingAtlasHeight}};
    auto viewportState =
        VkStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    viewportState.viewportCount = 1;
    viewportState.pViewports = &viewport;
    viewportState.scissorCount = 1;
    viewportState.pScissors = &scissor;
    auto raster =
        VkStruct<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.lineWidth = 1.0f;
    auto multisample =
        VkStruct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    // Zeroed entries leave blending off, so shader values replace the texel unchanged. The write
    // mask has to be set, since zero would write no channel.
    std::array<VkPipelineColorBlendAttachmentState, 3> blend{};
    for (VkPipelineColorBlendAttachmentState& attachment : blend) {
        attachment.colorWriteMask =
            VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    }
    auto blendState =
        VkStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    // This has to equal the colour attachment count of the subpass, which is also layerCount: 1 or
    // 3 of the array's entries.
    blendState.attachmentCount = layerCount;
    blendState.pAttachments = blend.data();
    auto info = VkStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    info.stageCount = static_cast<std::uint32_t>(stages.size());
    info.pStages = stages.data();
    // The create info holds pointers to locals of this function, so they must stay in scope until
    // the create call. Depth-stencil state is left null because the render pass has no such
    // attachment.
    info.pVertexInputState = &input;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewportState;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pColorBlendState = &blendState;
    info.layout = pipelineLayout;
    info.renderPass = renderPass;
    info.subpass = 0;
    VkPipeline pipeline = VK_NULL_HANDLE;
    Check(vkCreateGraphicsPipelines(device, pipelineCache, 1, &info, nullptr, &pipeline));
    return pipeline;
}

// Finds or makes the pipeline for a draw. A null result means the draw has none, so the caller
// must check before binding. The map owns the handle, which is valid until Shutdown.
VkPipeline PicaSurfaceLightingPass::Impl::Pipeline(const PicaResolvedDrawRecord& record) {
    const PicaSceneShaderProgram* program = record.canonicalVertexProgram;
    if (record.vertexLayout == nullptr || program == nullptr || !program->VertexHooksAvailable()) {
        return VK_NULL_HANDLE;
    }
    // Only whether the range is empty matters: sizes 64 and 256 share one pipeline, size 0 gets
    // another.
    const bool surface = record.auxiliaryUniformRange.size != 0;
    // coefficients, format and layer count are not in the key. They are fixed by Initialize, and
    // Shutdown clears the map before they can change.
    const PicaSurfaceLightingPipelineKey key{program->identity, record.vertexLayout->identity, surface};
    // A stored null is returned as well, so a failed combination is not compiled or logged again
    // for each draw.
    if (const auto found = pipelines.find(key); found != pipelines.end()) {
        return found->second;
    }
    const std::string vertexText =
        BuildPicaSurfaceLightingVertexShader(program->source, program->vertexHookLayout, surface);
    // This exit comes before the map is touched, so the result is not remembered and the text is
    // built again on the next call.
    if (vertexText.empty()) {
        return VK_NULL_HANDLE;
    }
    VkShaderModule vertex = VK_NULL_HANDLE;
    VkShaderModule fragment = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    try {
        // The atlas's fragment shaders read a few of the game's vertex outputs: the vertex stage is stripped
        // of the others.
        const std::vector<std::uint32_t> fragmentWords =
            Compile(BuildPicaSurfaceLightingFragmentShader(surface, coefficients), false);
        // The fragment words must exist first, because the vertex stage is matched against them.
        const Wexor::MatchedVertexStage stage = Wexor::MatchVertexStage(Compile(vertexText, true), fragmentWords);
        // The module is made from the matched words, not the compiled ones, so it agrees with the
        // attributes CreatePipeline keeps.
        vertex = CreateModule(stage.words);
        fragment = CreateModule(fragmentWords);
        pipeline = CreatePipeline(*record.vertexLayout, stage, vertex, fragment);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "Native surface lighting: %s\n", failure.what());
        pipeline = VK_NULL_HANDLE;
    }
    // The modules are only needed while the pipeline is made.
    if (vertex != VK_NULL_HANDLE) VulkanReleaseQueue::DestroyNow(device, vertex);
    // Cleanup sits after the try block so that it runs on both paths: if the fragment module
    // fails, the vertex module made before it is still destroyed.
    if (fragment != VK_NULL_HANDLE) VulkanReleaseQueue::DestroyNow(device, fragment);
    // Success and failure are both stored; after an exception the value is null.
    pipelines.emplace(key, pipeline);
    return pipeline;
}

}  // namespace Frelk::RendererDuomar
