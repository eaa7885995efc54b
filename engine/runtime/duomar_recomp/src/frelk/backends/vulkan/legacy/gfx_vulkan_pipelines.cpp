// Graphics pipelines of the legacy draw path, one per program and fixed-function state (the legacy
// rendering API's), and the backend's destruction of every pipeline map it keeps.
#include <algorithm>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/GraphicsPipelineStates.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/legacy/LegacyProgram.h"
#include "frelk/backends/vulkan/legacy/LegacyRenderingApi.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"

namespace Frelk {
namespace {

VkPipelineRasterizationStateCreateInfo Rasterization(const PipelineKey& key) {
    auto info =
        VkStruct<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    info.polygonMode = VK_POLYGON_MODE_FILL;
    info.lineWidth = 1.0f;
    // Back faces are what gets culled whenever culling is on; the winding below decides which side
    // counts as back. A cull value of 1 makes clockwise triangles the front, and other nonzero
    // values make counter-clockwise ones the front.
    info.cullMode = key.cull == 0 ? VK_CULL_MODE_NONE : VK_CULL_MODE_BACK_BIT;
    info.frontFace = key.cull == 1 ? VK_FRONT_FACE_CLOCKWISE : VK_FRONT_FACE_COUNTER_CLOCKWISE;
    // The negative bias pulls decals towards the viewer, since smaller depth wins here, so they do
    // not fight with the surface they lie on.
    if (key.decal != 0) {
        info.depthBiasEnable = VK_TRUE;
        info.depthBiasConstantFactor = -2.0f;
        info.depthBiasSlopeFactor = -2.0f;
    }
    return info;
}

VkPipelineDepthStencilStateCreateInfo DepthState(const PipelineKey& key) {
    auto info =
        VkStruct<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    // Vulkan writes depth only while the depth test is enabled, so a mask alone has to switch the
    // test on. With depthTest 0 and depthMask 1 the test runs with ALWAYS and writes every
    // fragment's depth; with both 0 it is off.
    info.depthTestEnable = key.depthTest != 0 || key.depthMask != 0 ? VK_TRUE : VK_FALSE;
    info.depthWriteEnable = key.depthMask != 0 ? VK_TRUE : VK_FALSE;
    if (key.depthTest == 0) {
        info.depthCompareOp = VK_COMPARE_OP_ALWAYS;  // a mask without a test still writes
    } else {
        // A decal at exactly the depth of its surface must pass, which LESS would reject.
        info.depthCompareOp = key.decal != 0 ? VK_COMPARE_OP_LESS_OR_EQUAL : VK_COMPARE_OP_LESS;
    }
    return info;
}

// The factors and operations are filled in even when blending is off, where Vulkan ignores them.
// All four channels are written whatever the key says.
VkPipelineColorBlendAttachmentState BlendAttachment(const PipelineKey& key) {
    VkPipelineColorBlendAttachmentState attachment{};
    attachment.blendEnable = key.blendEnable != 0 ? VK_TRUE : VK_FALSE;
    attachment.colorBlendOp = LegacyBlendOp(key.equationRgb);
    attachment.alphaBlendOp = LegacyBlendOp(key.equationAlpha);
    attachment.srcColorBlendFactor = LegacyBlendFactor(key.sourceRgb);
    attachment.dstColorBlendFactor = LegacyBlendFactor(key.destRgb);
    attachment.srcAlphaBlendFactor = LegacyBlendFactor(key.sourceAlpha);
    attachment.dstAlphaBlendFactor = LegacyBlendFactor(key.destAlpha);
    attachment.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    return attachment;
}

}  // namespace

// Looks the key up first and builds a pipeline only on a miss. The layout and render pass are not
// part of the key, so a cached pipeline stays tied to the ones passed when it was made;
// DestroyPresentationPipelines empties the map so that new ones can take effect.
VkPipeline LegacyRenderingApi::GetOrCreatePipeline(const VulkanShaderProgram& program, const PipelineKey& key,
                                                   VkPipelineLayout layout, VkRenderPass renderPass) {
    if (const auto found = legacyPipelines_.find(key); found != legacyPipelines_.end()) {
        return found->second;
    }
    const std::vector<LegacyVertexAttribute> attributes = LegacyVertexAttributes(program);
    GraphicsPipelineStates states(program.vertexModule, program.fragmentModule);
    const VkVertexInputBindingDescription binding = {0, program.vertexStride, VK_VERTEX_INPUT_RATE_VERTEX};
    std::vector<VkVertexInputAttributeDescription> vertexAttributes;
    for (const LegacyVertexAttribute& attribute : attributes) {
        vertexAttributes.push_back({attribute.location, 0, attribute.format, attribute.offset});
    }
    states.vertexInput.vertexBindingDescriptionCount = 1;
    states.vertexInput.pVertexBindingDescriptions = &binding;
    states.vertexInput.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(vertexAttributes.size());
    // Taken after the last push_back, which could move the storage. This vector, the binding, the
    // attachment and the dynamic state array are only pointed to, so they must live until the
    // create call returns.
    states.vertexInput.pVertexAttributeDescriptions = vertexAttributes.data();
    states.rasterization = Rasterization(key);
    states.depth = DepthState(key);
    const VkPipelineColorBlendAttachmentState attachment = BlendAttachment(key);
    states.blend.attachmentCount = 1;
    states.blend.pAttachments = &attachment;
    // Left out of the baked state so that a change of viewport, scissor or blend constant needs no
    // new pipeline. In return each draw has to set all three.
    const std::array<VkDynamicState, 3> dynamicStates = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                                         VK_DYNAMIC_STATE_BLEND_CONSTANTS};
    states.dynamic.dynamicStateCount = static_cast<std::uint32_t>(dynamicStates.size());
    states.dynamic.pDynamicStates = dynamicStates.data();
    const VkGraphicsPipelineCreateInfo info = states.CreateInfo(layout, renderPass);
    VkPipeline pipeline = VK_NULL_HANDLE;
    CheckVk(vkCreateGraphicsPipelines(device_.device, device_.pipelineCache, 1, &info, nullptr, &pipeline),
            "vkCreateGraphicsPipelines");
    legacyPipelines_.emplace(key, pipeline);
    return pipeline;
}

// One shader pair can own many pipelines, one per fixed-function state, so the whole map is
// scanned for both ids. Without a device the entries are still erased, only with no destroy call.
void LegacyRenderingApi::DestroyPipelinesOfProgram(std::uint64_t shaderId0, std::uint64_t shaderId1) {
    std::erase_if(legacyPipelines_, [&](const auto& pipeline) {
        const bool ofPair = pipeline.first.shaderId0 == shaderId0 && pipeline.first.shaderId1 == shaderId1;
        if (ofPair && device_.device != VK_NULL_HANDLE) {
            VulkanReleaseQueue::DestroyNow(device_.device, pipeline.second);
        }
        return ofPair;
    });
}

// Without a device the map is left as it is, unlike in DestroyPipelinesOfProgram.
void LegacyRenderingApi::DestroyPresentationPipelines() {
    if (device_.device == VK_NULL_HANDLE) {
        return;
    }
    for (const auto& [key, pipeline] : legacyPipelines_) {
        VulkanReleaseQueue::DestroyNow(device_.device, pipeline);
    }
    legacyPipelines_.clear();
}

// The legacy call comes before the device check because it makes its own. The Shadow2D render pass
// is kept; the next encode pass builds its pipeline against it again.
void GfxRenderingAPIVulkan::DestroyGraphicsPipelines() {
    Step("DestroyGraphicsPipelines");
    legacyApi_.DestroyPresentationPipelines();
    if (device_ != VK_NULL_HANDLE) {
        picaPipelines_.DestroyNativePicaPipelines();
        picaPipelines_.nativePicaPrograms_.Clear();
        legacyApi_.DestroyWexorShadow2dPipeline();
    }
}

}  // namespace Frelk
