// The fixed Vulkan objects of the native PICA path besides its targets: the draw and scanout layouts and
// the scanout sampler (the pipelines part makes and keeps them), the two scanout pipelines (the part makes
// them on the swapchain's base and overlay render passes), the per-frame descriptor sets of both layouts, and the
// teardown of everything native at shutdown.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/SpirvShaderModule.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "frelk/backends/vulkan/shaders/NativePicaShaderResolution.h"
#include "frelk/wexor/scanout/PicaScanoutPolicy.h"
#include "frelk/wexor/scanout/PicaScanoutShaders.h"

namespace Frelk {

void GfxRenderingAPIVulkan::CreateNativePicaShaderResources() {
    // The depth format, sample count and resolve mode are fixed into the render pass here, so the
    // swapchain, settings and device choice must hold their values before this runs.
    nativePicaTargets_.CreateNativePicaRenderPass(swapchain_.DepthFormat(), frameSettings_.sampleCount_,
                                                  vulkanDevice_.Choice().depthResolveMode);
    picaPipelines_.CreateNativePicaLayouts(vulkanDevice_.PhysicalDevice());
}

VkDescriptorSet GfxRenderingAPIVulkan::AllocateNativePicaDescriptorSet() {
    // The set is allocated against the draw layout, so that layout has to exist first. The text
    // names the call in the form the Vulkan checks use.
    return AllocateFrameDescriptorSet(picaPipelines_.picaDescriptorSetLayout_, "vkAllocateDescriptorSets(native PICA)");
}

VkDescriptorSet GfxRenderingAPIVulkan::AllocateNativePicaScanoutDescriptorSet() {
    // Uses the scanout layout, which the scanout pipelines are built on; a set from the draw
    // allocator is not interchangeable with this one unless the layouts match.
    return AllocateFrameDescriptorSet(picaPipelines_.scanoutDescriptorSetLayout_,
                                      "vkAllocateDescriptorSets(native PICA scanout)");
}

// Makes whichever of the variant's two pipelines is still missing and does nothing when both
// exist, so it can be called before each scanout draw.
void NativePicaPipelines::CreateNativePicaScanoutPipeline(std::uint32_t variant, VkRenderPass renderPass,
                                                          VkRenderPass overlayRenderPass,
                                                          VkPipelineCache pipelineCache) {
    // Guards the two array lookups below, which are not checked themselves.
    if (variant >= Wexor::kPicaScanoutEffectVariantCount) {
        throw std::runtime_error("native PICA scanout effect variant out of range");
    }
    // References into the arrays, so a handle written by the create call is kept there directly.
    VkPipeline& scanoutPipeline = scanoutPipelines_[variant];
    VkPipeline& scanoutOverlayPipeline = scanoutOverlayPipelines_[variant];
    if (scanoutPipeline != VK_NULL_HANDLE && scanoutOverlayPipeline != VK_NULL_HANDLE) {
        return;
    }
    // Both passes are required even if a single pipeline is missing. The test comes after the
    // early return, so a finished variant does not need them.
    if (renderPass == VK_NULL_HANDLE || overlayRenderPass == VK_NULL_HANDLE) {
        throw std::runtime_error("native PICA scanout requires swapchain base and overlay render passes");
    }
    const std::string vertexSource = Wexor::BuildPicaScanoutVertexShader();
    // The variant goes into the fragment source alone; every variant shares the same vertex
    // source.
    const std::string fragmentSource = Wexor::BuildPicaScanoutFragmentShader(
        false, std::nullopt, Wexor::PicaScanoutOrientation::RotatedSource, Wexor::PicaScanoutEffectVariant(variant));
    const VkDevice device = releaseQueue_.Device();
    const VkShaderModule vertex =
        CreateSpirvShaderModule(device, shaderResolution_.Resolve(vertexSource, Wexor::PicaAotShaderStage::Vertex, true,
                                                                  "wexor_native_pica_scanout.vert"));
    VkShaderModule fragment = VK_NULL_HANDLE;
    // The modules are plain handles with no owner, so a throw while resolving or creating the
    // fragment shader must hand back the vertex module by hand.
    try {
        fragment = CreateSpirvShaderModule(
            device, shaderResolution_.Resolve(fragmentSource, Wexor::PicaAotShaderStage::Fragment, false,
                                              "wexor_native_pica_scanout.frag"));
    } catch (...) {
        releaseQueue_.Destroy(vertex);
        throw;
    }

    std::array<VkPipelineShaderStageCreateInfo, 2> stages{};
    for (VkPipelineShaderStageCreateInfo& stage : stages) {
        stage = VkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        stage.pName = "main";
    }
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vertex;
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fragment;
    // No bindings or attributes are described: the scanout draw binds no vertex buffer, so the
    // vertex shader has to work without vertex input.
    const auto vertexInput =
        VkStruct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    auto assembly =
        VkStruct<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    auto viewport = VkStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    // The counts are fixed at one, but the rectangles are dynamic state and are supplied while
    // recording, so a change of window size alone needs no new pipeline.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    auto raster =
        VkStruct<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // With culling off, the winding of the triangle cannot make the image vanish.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    auto multisample =
        VkStruct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    // Both render passes must have single-sample colour attachments to match this.
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    const auto depth =
        VkStruct<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    // Zeroed, so blending is off for the base pipeline. The blend state holds a pointer to this
    // struct, and the overlay step below changes it in place for the second creation.
    VkPipelineColorBlendAttachmentState attachment{};
    attachment.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    auto blend =
        VkStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    blend.attachmentCount = 1;
    blend.pAttachments = &attachment;
    const std::array<VkDynamicState, 2> dynamicStates{VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    auto dynamic = VkStruct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dynamic.dynamicStateCount = static_cast<std::uint32_t>(dynamicStates.size());
    dynamic.pDynamicStates = dynamicStates.data();
    auto info = VkStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    info.stageCount = static_cast<std::uint32_t>(stages.size());
    info.pStages = stages.data();
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = scanoutPipelineLayout_;
    info.subpass = 0;

    // The base pipeline first; once a creation fails the other is not attempted.
    VkResult result = VK_SUCCESS;
    // Tested separately because the early return needs both handles: after an overlay failure the
    // base pipeline is kept, and the next call makes just the overlay.
    if (scanoutPipeline == VK_NULL_HANDLE) {
        info.renderPass = renderPass;
        result = vkCreateGraphicsPipelines(device, pipelineCache, 1, &info, nullptr, &scanoutPipeline);
    }
    if (result == VK_SUCCESS && scanoutOverlayPipeline == VK_NULL_HANDLE) {
        // Safe to change now because the base creation has already read the struct. A source
        // colour of 0.8 with alpha 0.25 over 0.4 gives 0.8 * 0.25 + 0.4 * 0.75 = 0.5.
        attachment.blendEnable = VK_TRUE;
        attachment.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
        attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        attachment.colorBlendOp = VK_BLEND_OP_ADD;
        // The source alpha is not multiplied by itself, so coverage adds up: 0.5 over 0.5 gives
        // 0.5 + 0.5 * 0.5 = 0.75.
        attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        attachment.alphaBlendOp = VK_BLEND_OP_ADD;
        info.renderPass = overlayRenderPass;
        result = vkCreateGraphicsPipelines(device, pipelineCache, 1, &info, nullptr, &scanoutOverlayPipeline);
    }
    // Pipelines do not need their shader modules once created. Both are released before the result
    // is checked, because a throwing check would otherwise leave them behind.
    releaseQueue_.Destroy(fragment);
    releaseQueue_.Destroy(vertex);
    CheckVk(result, "vkCreateGraphicsPipelines(native PICA scanout)");
}

// Records one scanout draw into a command buffer that must already be inside a render pass
// compatible with the chosen one: the overlay pass when the flag is set, the base pass otherwise.
void NativePicaPipelines::RecordNativePicaScanoutDraw(VkCommandBuffer commandBuffer, bool overlay, VkDescriptorSet set,
                                                      const Wexor::ScanoutState& pushConstants,
                                                      const VkViewport& viewport, const VkRect2D& scissor,
                                                      VkRenderPass renderPass, VkRenderPass overlayRenderPass,
                                                      VkPipelineCache pipelineCache) {
    vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
    vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
    // The variant comes from the same state that is pushed to the shader, so the bound pipeline
    // and its constants agree on the effects.
    const std::uint32_t variant = Wexor::PicaScanoutEffectVariantIndex(Wexor::PicaScanoutEffectsOf(pushConstants));
    // The first draw of a variant pays for creating its pipelines here; later ones return early.
    // It must come before the bind, which reads the handles from the arrays.
    CreateNativePicaScanoutPipeline(variant, renderPass, overlayRenderPass, pipelineCache);
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS,
                      overlay ? scanoutOverlayPipelines_[variant] : scanoutPipelines_[variant]);
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, scanoutPipelineLayout_, 0, 1, &set, 0,
                            nullptr);
    // Pushes the whole struct at offset 0 to the fragment stage, so the range in the pipeline
    // layout must cover its full size.
    vkCmdPushConstants(commandBuffer, scanoutPipelineLayout_, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(pushConstants),
                       &pushConstants);
    // Three vertices make a single triangle, matching the triangle list topology and the empty
    // vertex input of the pipeline.
    vkCmdDraw(commandBuffer, 3, 1, 0, 0);
}

// Everything native at shutdown: the pass, the targets, the pipelines and layouts, the render passes.
// The texture caches and cached programs it also names do not exist in this build yet; the display images
// go in a shutdown step of their own.
void GfxRenderingAPIVulkan::PicaSceneSteps::DestroyNativePicaScanoutObjects() {
    // The pass is ended first so that no recording is still inside it when its targets and render
    // passes are destroyed.
    backend_.EndNativePicaRenderPass();
    backend_.nativePicaTargets_.DestroyNativePicaRenderTargets();
    backend_.picaPipelines_.DestroyNativePicaShaderObjects();
    backend_.nativePicaTargets_.DestroyNativePicaRenderPasses();
}

}  // namespace Frelk
