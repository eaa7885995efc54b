/*
 * Prepares the Vulkan state structs for one graphics pipeline in two steps. The constructor gives
 * each state its structure type and the shared values; the caller then edits the public members,
 * and CreateInfo links them by address into one VkGraphicsPipelineCreateInfo. Because only
 * addresses are taken, a change made to a state after CreateInfo but before
 * vkCreateGraphicsPipelines still takes effect.
 */
#pragma once
// What the backend's graphics pipelines on the legacy pipeline layout share: a vertex and a fragment
// stage entered at "main", a triangle list, one dynamic viewport and scissor, one sample, and the create
// info that gathers the states. The caller fills the remaining states and keeps the object alive, and in
// place, until the pipeline is created: the create info points into it.
#include <vulkan/vulkan.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "frelk/backends/vulkan/VulkanCheck.h"

namespace Frelk {

struct GraphicsPipelineStates {
    std::array<VkPipelineShaderStageCreateInfo, 2> stages{};
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    VkPipelineInputAssemblyStateCreateInfo inputAssembly{};
    VkPipelineViewportStateCreateInfo viewport{};
    VkPipelineRasterizationStateCreateInfo rasterization{};
    VkPipelineMultisampleStateCreateInfo multisample{};
    VkPipelineDepthStencilStateCreateInfo depth{};
    VkPipelineColorBlendStateCreateInfo blend{};
    // The viewport state gives counts but no rectangles, so the caller has to list the viewport
    // and scissor dynamic states here and keep that list alive until creation.
    VkPipelineDynamicStateCreateInfo dynamic{};

    GraphicsPipelineStates(VkShaderModule vertex, VkShaderModule fragment) {
        const std::array<std::pair<VkShaderStageFlagBits, VkShaderModule>, 2> modules = {
            {{VK_SHADER_STAGE_VERTEX_BIT, vertex}, {VK_SHADER_STAGE_FRAGMENT_BIT, fragment}}};
        for (std::size_t i = 0; i < stages.size(); ++i) {
            stages[i] = VkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
            stages[i].stage = modules[i].first;
            stages[i].module = modules[i].second;
            // A string literal has static storage, so this pointer stays valid for as long as any
            // create info needs it.
            stages[i].pName = "main";
        }
        vertexInput =
            VkStruct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
        inputAssembly = VkStruct<VkPipelineInputAssemblyStateCreateInfo>(
            VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
        inputAssembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        viewport = VkStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
        viewport.viewportCount = 1;
        viewport.scissorCount = 1;
        // Only the structure type is set. Vulkan requires a lineWidth of 1.0 unless wide lines are
        // enabled or the width is dynamic, so the caller has to fill it in.
        rasterization = VkStruct<VkPipelineRasterizationStateCreateInfo>(
            VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
        multisample =
            VkStruct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
        multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        depth =
            VkStruct<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
        blend = VkStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
        dynamic = VkStruct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    }
    // A create info made from one object would go on pointing into that object and miss edits made
    // to a copy. Deleting the copy operations also suppresses the implicit moves.
    GraphicsPipelineStates(const GraphicsPipelineStates&) = delete;
    GraphicsPipelineStates& operator=(const GraphicsPipelineStates&) = delete;

    // Calling this on a temporary leaves the result dangling. Arrays the caller hangs on the
    // states, such as blend attachments, must live as long as the object.
    VkGraphicsPipelineCreateInfo CreateInfo(VkPipelineLayout layout, VkRenderPass renderPass) const {
        auto info = VkStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
        info.stageCount = static_cast<std::uint32_t>(stages.size());
        info.pStages = stages.data();
        info.pVertexInputState = &vertexInput;
        info.pInputAssemblyState = &inputAssembly;
        info.pViewportState = &viewport;
        info.pRasterizationState = &rasterization;
        info.pMultisampleState = &multisample;
        info.pDepthStencilState = &depth;
        info.pColorBlendState = &blend;
        info.pDynamicState = &dynamic;
        info.layout = layout;
        info.renderPass = renderPass;
        info.subpass = 0;
        return info;
    }
};

}  // namespace Frelk
