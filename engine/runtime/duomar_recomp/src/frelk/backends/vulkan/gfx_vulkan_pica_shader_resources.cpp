// The fixed Vulkan objects of the native PICA path besides its targets: the draw and scanout layouts, the
// scanout sampler and the two scanout pipelines (on the swapchain's base and overlay render passes), the
// per-frame descriptor sets of both layouts, and the teardown of everything native at shutdown.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/wexor/scanout/PicaScanoutShaders.h"

namespace Frelk {

namespace {

// Sets up the objects that native draws and the scanout share, and takes them down again.
// CreateNativePicaShaderResources must run first: the descriptor set allocators use its set
// layouts, and the scanout pipelines are built on its pipeline layout. Scanout pipelines are made
// on request, one base and overlay pair per effect variant, and are kept in two arrays indexed by
// the variant. DestroyNativePicaScanoutObjects releases the pipelines before the layouts and
// clears the handles it tests.
constexpr std::uint32_t kPicaPushConstantBytes = 32;
// Vulkan guarantees at least 128 bytes of push constants on every device, so this block uses the
// whole portable budget; growing it would need a check of maxPushConstantsSize.
constexpr std::uint32_t kScanoutPushConstantBytes = 128;

// The values follow the member order of the Vulkan struct: the 1 is the descriptor count, and the
// null pointer means that samplers come from the descriptor writes instead of being fixed in the
// layout.
VkDescriptorSetLayoutBinding Binding(std::uint32_t binding, VkDescriptorType type, VkShaderStageFlags stage) {
    return {binding, type, 1, stage, nullptr};
}

// The 19 bindings every PICA draw pipeline is built on; 7 to 9, 11, 14, 22 to 25 and 28 do not exist.
// Binding 27 is the point shadow atlas, which every program with surface lighting declares.
std::vector<VkDescriptorSetLayoutBinding> PicaDrawBindings() {
    constexpr VkShaderStageFlags kVertex = VK_SHADER_STAGE_VERTEX_BIT;
    constexpr VkShaderStageFlags kFragment = VK_SHADER_STAGE_FRAGMENT_BIT;
    constexpr VkDescriptorType kUniform = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    constexpr VkDescriptorType kSampler = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    // Eight bindings are listed here, and the loops below add eight samplers and three uniform
    // buffers, which gives the 19. The order in the vector does not matter to Vulkan, but each
    // binding number may appear only once.
    std::vector<VkDescriptorSetLayoutBinding> bindings = {
        Binding(0, kUniform, kVertex),
        Binding(4, kUniform, kFragment),
        Binding(5, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, kFragment),
        Binding(6, kUniform, kVertex),
        Binding(10, kSampler, kFragment),
        Binding(12, kUniform, kFragment),
        Binding(13, kSampler, kFragment),
        Binding(26, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, kFragment),
    };
    for (const std::uint32_t binding : {1u, 2u, 3u, 18u, 19u, 20u, 21u, 27u}) {
        bindings.push_back(Binding(binding, kSampler, kFragment));
    }
    for (const std::uint32_t binding : {15u, 16u, 17u}) {
        bindings.push_back(Binding(binding, kUniform, kFragment));
    }
    return bindings;
}

}  // namespace

// Creates the render pass, then each set layout before the pipeline layout that refers to it. The
// member handles are overwritten without a test, so this belongs once at start-up, before any
// allocation or pipeline creation that uses them.
void GfxRenderingAPIVulkan::CreateNativePicaShaderResources() {
    CreateNativePicaRenderPass();
    VkPhysicalDeviceFeatures features{};
    vkGetPhysicalDeviceFeatures(physicalDevice_, &features);
    // This records what the physical device supports; a pipeline may use a geometry stage only if
    // the logical device was also created with that feature.
    nativePicaGeometryShaders_ = features.geometryShader == VK_TRUE;

    const std::vector<VkDescriptorSetLayoutBinding> drawBindings = PicaDrawBindings();
    VkDescriptorSetLayoutCreateInfo drawSet =
        VkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    // The create info only points into drawBindings, so the vector has to live until the layout
    // has been created.
    drawSet.bindingCount = static_cast<std::uint32_t>(drawBindings.size());
    drawSet.pBindings = drawBindings.data();
    CheckNativeVk(vkCreateDescriptorSetLayout(device_, &drawSet, nullptr, &picaDescriptorSetLayout_),
                  "vkCreateDescriptorSetLayout(native PICA)");
    // One range covers both stages, so a push to this layout must name the vertex and the fragment
    // stage together.
    const VkPushConstantRange drawPush{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                                       kPicaPushConstantBytes};
    VkPipelineLayoutCreateInfo drawLayout =
        VkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    drawLayout.setLayoutCount = 1;
    drawLayout.pSetLayouts = &picaDescriptorSetLayout_;
    drawLayout.pushConstantRangeCount = 1;
    drawLayout.pPushConstantRanges = &drawPush;
    CheckNativeVk(vkCreatePipelineLayout(device_, &drawLayout, nullptr, &picaPipelineLayout_),
                  "vkCreatePipelineLayout(native PICA)");

    // The array index is the binding number, so the scanout shader's inputs run without gaps from
    // 0 to kPicaScanoutInputCount - 1.
    std::array<VkDescriptorSetLayoutBinding, Wexor::kPicaScanoutInputCount> scanoutBindings{};
    for (std::uint32_t binding = 0; binding < scanoutBindings.size(); ++binding) {
        scanoutBindings[binding] =
            Binding(binding, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT);
    }
    VkDescriptorSetLayoutCreateInfo scanoutSet =
        VkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    scanoutSet.bindingCount = static_cast<std::uint32_t>(scanoutBindings.size());
    scanoutSet.pBindings = scanoutBindings.data();
    CheckNativeVk(vkCreateDescriptorSetLayout(device_, &scanoutSet, nullptr, &scanoutDescriptorSetLayout_),
                  "vkCreateDescriptorSetLayout(native PICA scanout)");
    const VkPushConstantRange scanoutPush{VK_SHADER_STAGE_FRAGMENT_BIT, 0, kScanoutPushConstantBytes};
    // The copy keeps the structure type and the two counts of 1; both pointers must be replaced,
    // or the scanout layout would be built from the draw path's set and push range.
    VkPipelineLayoutCreateInfo scanoutLayout = drawLayout;
    scanoutLayout.pSetLayouts = &scanoutDescriptorSetLayout_;
    scanoutLayout.pPushConstantRanges = &scanoutPush;
    CheckNativeVk(vkCreatePipelineLayout(device_, &scanoutLayout, nullptr, &scanoutPipelineLayout_),
                  "vkCreatePipelineLayout(native PICA scanout)");

    // Clamping to the edge keeps linear filtering at the picture's border from mixing in texels of
    // the opposite side. The border colour is not read in this address mode, and a maxLod of 1000
    // lies beyond any real mip chain.
    VkSamplerCreateInfo sampler = VkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    sampler.magFilter = VK_FILTER_LINEAR;
    sampler.minFilter = VK_FILTER_LINEAR;
    sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    sampler.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.minLod = 0.0f;
    sampler.maxLod = 1000.0f;
    sampler.borderColor = static_cast<VkBorderColor>(0);
    CheckNativeVk(vkCreateSampler(device_, &sampler, nullptr, &scanoutSampler_),
                  "vkCreateSampler(native PICA scanout)");
}

// Draw and scanout sets come from the same helper and differ only in layout and error text. A set
// has to be used with the pipeline layout built from its own set layout.
VkDescriptorSet GfxRenderingAPIVulkan::AllocateNativePicaDescriptorSet() {
    return AllocateFrameDescriptorSet(picaDescriptorSetLayout_, "vkAllocateDescriptorSets(native PICA)");
}

VkDescriptorSet GfxRenderingAPIVulkan::AllocateNativePicaScanoutDescriptorSet() {
    return AllocateFrameDescriptorSet(scanoutDescriptorSetLayout_, "vkAllocateDescriptorSets(native PICA scanout)");
}

// Builds whatever is still missing of one variant's pipeline pair, so repeated calls are cheap and
// a half-finished pair can be completed. Both pipelines share the shaders and fixed state and
// differ only in blending and render pass.
void GfxRenderingAPIVulkan::CreateNativePicaScanoutPipeline(std::uint32_t variant) {
    // The variant indexes both pipeline arrays below, so the bound has to be tested before the
    // references are taken.
    if (variant >= Wexor::kPicaScanoutEffectVariantCount) {
        throw std::runtime_error("native PICA scanout effect variant out of range");
    }
    // These are references into the member arrays, so vkCreateGraphicsPipelines writes the new
    // handles directly to where later calls look for them.
    VkPipeline& scanoutPipeline = scanoutPipelines_[variant];
    VkPipeline& scanoutOverlayPipeline = scanoutOverlayPipelines_[variant];
    if (scanoutPipeline != VK_NULL_HANDLE && scanoutOverlayPipeline != VK_NULL_HANDLE) {
        return;
    }
    // A pipeline is created against a compatible render pass, so both swapchain passes must exist
    // first. Both are required even if only one pipeline is missing.
    if (renderPass_ == VK_NULL_HANDLE || overlayRenderPass_ == VK_NULL_HANDLE) {
        throw std::runtime_error("native PICA scanout requires swapchain base and overlay render passes");
    }
    const std::string vertexSource = Wexor::BuildPicaScanoutVertexShader();
    const std::string fragmentSource = Wexor::BuildPicaScanoutFragmentShader(
        false, std::nullopt, Wexor::PicaScanoutOrientation::RotatedSource, Wexor::PicaScanoutEffectVariant(variant));
    const VkShaderModule vertex = CreateShaderModuleFromSpirv(ResolveNativePicaShaderSpirv(
        vertexSource, Wexor::PicaAotShaderStage::Vertex, true, "wexor_native_pica_scanout.vert"));
    VkShaderModule fragment = VK_NULL_HANDLE;
    // If resolving or creating the fragment shader throws, the vertex module has no other owner
    // and is released here.
    try {
        fragment = CreateShaderModuleFromSpirv(ResolveNativePicaShaderSpirv(
            fragmentSource, Wexor::PicaAotShaderStage::Fragment, false, "wexor_native_pica_scanout.frag"));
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
    // No vertex bindings or attributes are declared, so the draw needs no vertex buffer and the
    // vertex shader has to produce its positions itself.
    const auto vertexInput =
        VkStruct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    auto assembly =
        VkStruct<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    auto viewport = VkStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    // Only the counts are given, because viewport and scissor are dynamic; both must be set in the
    // command buffer before a draw with these pipelines.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    auto raster =
        VkStruct<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    auto multisample =
        VkStruct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    // Left zeroed apart from its type, which turns depth test, depth write and stencil test off.
    const auto depth =
        VkStruct<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    // Zero-initialised, so blending is off for the base pipeline and it overwrites the colour. The
    // write mask must be set explicitly, because a zero mask would write nothing.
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
    if (scanoutPipeline == VK_NULL_HANDLE) {
        info.renderPass = renderPass_;
        result = vkCreateGraphicsPipelines(device_, pipelineCache_, 1, &info, nullptr, &scanoutPipeline);
    }
    // The create info points at attachment, so changing it here affects only this second creation.
    // With source alpha 0.25, a colour of 0.8 over 0.4 gives 0.8 * 0.25 + 0.4 * 0.75 = 0.5, and
    // alpha becomes 0.25 + 0.75 = 1 over an opaque destination. If this creation fails, the base
    // pipeline stays stored and the next call makes only the overlay.
    if (result == VK_SUCCESS && scanoutOverlayPipeline == VK_NULL_HANDLE) {
        attachment.blendEnable = VK_TRUE;
        attachment.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
        attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        attachment.colorBlendOp = VK_BLEND_OP_ADD;
        attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        attachment.alphaBlendOp = VK_BLEND_OP_ADD;
        info.renderPass = overlayRenderPass_;
        result = vkCreateGraphicsPipelines(device_, pipelineCache_, 1, &info, nullptr, &scanoutOverlayPipeline);
    }
    // Pipelines do not need their shader modules once created. Both are released before the result
    // is checked, because the check may throw and they would then be lost.
    releaseQueue_.Destroy(fragment);
    releaseQueue_.Destroy(vertex);
    CheckNativeVk(result, "vkCreateGraphicsPipelines(native PICA scanout)");
}

// Everything native at shutdown: the pass, the targets, the pipelines and layouts, the render passes.
// The texture caches and cached programs it also names do not exist in this build yet; the display images
// go in a shutdown step of their own.
void GfxRenderingAPIVulkan::DestroyNativePicaScanoutObjects() {
    // An open render pass is ended first, since it may still be drawing into the targets destroyed
    // next.
    EndNativePicaRenderPass();
    for (auto& [key, target] : nativePicaRenderTargets_) {
        DestroyNativePicaRenderTarget(target);
    }
    // The map is cleared only after the loop, so entries are not removed while it is being
    // iterated.
    nativePicaRenderTargets_.clear();
    // The loop runs over pointers to the member arrays and takes each pipeline by reference, so
    // the reset reaches the members themselves. Variants that were never requested are null and
    // are skipped.
    for (auto* pipelines : {&scanoutPipelines_, &scanoutOverlayPipelines_}) {
        for (VkPipeline& pipeline : *pipelines) {
            if (pipeline != VK_NULL_HANDLE) {
                releaseQueue_.Destroy(pipeline);
                pipeline = VK_NULL_HANDLE;
            }
        }
    }
    if (scanoutSampler_ != VK_NULL_HANDLE) {
        releaseQueue_.Destroy(scanoutSampler_);
        scanoutSampler_ = VK_NULL_HANDLE;
    }
    // Taking the addresses lets one loop release and clear both members. The scanout pipelines
    // built on the first layout have already gone to the release queue by now.
    for (VkPipelineLayout* layout : {&scanoutPipelineLayout_, &picaPipelineLayout_}) {
        if (*layout != VK_NULL_HANDLE) {
            releaseQueue_.Destroy(*layout);
            *layout = VK_NULL_HANDLE;
        }
    }
    for (VkDescriptorSetLayout* layout : {&scanoutDescriptorSetLayout_, &picaDescriptorSetLayout_}) {
        if (*layout != VK_NULL_HANDLE) {
            releaseQueue_.Destroy(*layout);
            *layout = VK_NULL_HANDLE;
        }
    }
    // The render passes go last, in reverse of the creation, where the native render pass is made
    // before everything else.
    nativePicaTargets_.DestroyNativePicaRenderPasses();
}

}  // namespace Frelk
