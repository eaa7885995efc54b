/*
 * Owns the Vulkan objects for drawing grass blades and records the prepared batches into a command
 * buffer. Initialize builds shaders, layouts, pipelines and the index buffer, and any exception on
 * the way tears it all down and leaves a reason. A frame is installed by acquiring a descriptor
 * set, filling the streaming buffers of the same invocation and marking the frame prepared;
 * DrawPrepared consumes that mark, so each preparation is drawn at most once. Descriptor sets and
 * streaming buffers are kept per frame slot parity and per invocation, so several passes in one
 * frame do not overwrite each other's data.
 */
#include "frelk/wexor/grass/pass/InteractiveGrassPass.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/interfaces/PicaAttachmentRequirements.h"
#include "frelk/wexor/effects/EffectGeometryProviderPlan.h"
#include "frelk/wexor/grass/gpu/GrassBladeShaders.h"
#include "frelk/wexor/grass/pass/InteractiveGrassPassImpl.h"
#include "frelk/wexor/grass/telemetry/GrassRenderTelemetry.h"
#include "frelk/wexor/grass/telemetry/GrassStageProfile.h"
#include "frelk/wexor/scene/PicaSceneRecords.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"

namespace Frelk::Wexor {
namespace {

// Must match the vertex attributes below: the last one starts at byte 60 and takes 8, which gives
// 68.
constexpr std::uint32_t kInstanceStride = 68;
// Size of one VkDrawIndexedIndirectCommand, five 32-bit fields.
constexpr std::uint32_t kIndirectStride = 20;
// Color attachment count by variant, indexed with the result of GrassAttachmentVariant.
constexpr std::array<std::uint32_t, kGrassAttachmentVariants> kVariantAttachments = {1, 7, 8};
// Shared by the three variants: each uses the first 1, 7 or 8 entries, so the order here has to
// follow the attachment order of the render target.
constexpr std::array<VkFormat, 8> kColorFormats = {
    VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,    VK_FORMAT_R16G16B16A16_SFLOAT,
    VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R32G32B32A32_UINT, VK_FORMAT_R16G16B16A16_UNORM,
};

const GrassGpuBufferMessages kStreamingMessages{
    "cannot create interactive grass streaming buffer",
    "interactive grass has no compatible memory type",
    "cannot map interactive grass streaming buffer",
    "cannot map interactive grass streaming buffer",
};

// Dynamic rendering must name a stencil format only if the depth format really has a stencil part,
// so a depth-only format yields false.
bool HasStencil(VkFormat format) {
    return format == VK_FORMAT_D16_UNORM_S8_UINT || format == VK_FORMAT_D24_UNORM_S8_UINT ||
           format == VK_FORMAT_D32_SFLOAT_S8_UINT;
}

// The five blade modules, destroyed on every way out of Initialize.
struct BladeModules {
    VkDevice device = VK_NULL_HANDLE;
    VkShaderModule vertex = VK_NULL_HANDLE;
    std::array<VkShaderModule, 2> explicitDepth{};  // canonical, instrumented
    std::array<VkShaderModule, 2> rasterDepth{};

    // Handles stay null until created, so after a failure halfway only the modules made so far
    // hold something to destroy. Pipelines do not need their modules once they are built, which is
    // why this may also run after success.
    ~BladeModules() {
        VulkanReleaseQueue::DestroyNow(device, vertex);
        for (VkShaderModule module : explicitDepth) {
            VulkanReleaseQueue::DestroyNow(device, module);
        }
        for (VkShaderModule module : rasterDepth) {
            VulkanReleaseQueue::DestroyNow(device, module);
        }
    }
};

// Compiles one blade shader through the cache, with at most one define, and returns a module the
// caller owns. Failure is thrown rather than returned, so Initialize can handle it in one place.
VkShaderModule CreateBladeModule(VkDevice device, Renderer::CachedPassShaderCompiler& compiler,
                                 const std::string& source, Renderer::SpirvStage stage, const char* name,
                                 const char* defineName = nullptr, const char* defineValue = nullptr) {
    Renderer::PassShaderDefines defines;
    if (defineName != nullptr) {
        defines.emplace_back(defineName, defineValue);
    }
    const std::vector<std::uint32_t> words = compiler.Resolve(source, stage, name, defines);
    VkShaderModuleCreateInfo info = VkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    info.codeSize = words.size() * sizeof(std::uint32_t);
    info.pCode = words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    // An empty word list means there is no usable SPIR-V, so it is caught before Vulkan sees a
    // zero code size.
    if (words.empty() || vkCreateShaderModule(device, &info, nullptr, &module) != VK_SUCCESS) {
        throw std::runtime_error(std::string("cannot create ") + name);
    }
    return module;
}

// What a pipeline has to agree on with the target it draws into. The depth format is read only
// with dynamic rendering, and the two render passes only without it.
struct PipelineTarget {
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
    bool dynamicRendering = false;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    VkRenderPass mainRenderPass = VK_NULL_HANDLE;
    VkRenderPass auxiliaryRenderPass = VK_NULL_HANDLE;
};

// Builds one pipeline for an attachment variant and a fragment shader. The create info points at
// local structures throughout, so they all have to stay alive until the vkCreateGraphicsPipelines
// call at the end. The caller owns the returned pipeline.
VkPipeline CreateBladePipeline(VkDevice device, VkPipelineCache cache, VkPipelineLayout layout,
                               const PipelineTarget& target, std::uint32_t variant, VkShaderModule vertex,
                               VkShaderModule fragment) {
    std::array<VkPipelineShaderStageCreateInfo, 2> stages{};
    stages[0] = VkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vertex;
    stages[0].pName = "main";
    stages[1] = VkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fragment;
    stages[1].pName = "main";

    // The buffer advances per instance and there is no per-vertex stream, so the vertex shader has
    // to form the blade's shape from the vertex index and the instance data.
    const VkVertexInputBindingDescription binding{0, kInstanceStride, VK_VERTEX_INPUT_RATE_INSTANCE};
    const std::array<VkVertexInputAttributeDescription, 6> attributes{{
        {0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0},
        {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 16},
        {2, 0, VK_FORMAT_R32G32_SFLOAT, 32},
        {3, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 40},
        {4, 0, VK_FORMAT_R32_UINT, 56},
        {5, 0, VK_FORMAT_R32G32_UINT, 60},
    }};
    VkPipelineVertexInputStateCreateInfo vertexInput =
        VkStruct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    vertexInput.vertexBindingDescriptionCount = 1;
    vertexInput.pVertexBindingDescriptions = &binding;
    vertexInput.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(attributes.size());
    vertexInput.pVertexAttributeDescriptions = attributes.data();
    VkPipelineInputAssemblyStateCreateInfo assembly =
        VkStruct<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport =
        VkStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    // Only the counts are fixed here. The rectangles are dynamic state, so a resize needs no new
    // pipeline, but they must be set before each draw sequence.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster =
        VkStruct<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // Blades are seen from both sides, so neither facing may be culled.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample =
        VkStruct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    multisample.rasterizationSamples = target.samples;
    VkPipelineDepthStencilStateCreateInfo depth =
        VkStruct<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    // Blades write depth as well as test it, so they hide each other without being sorted.
    depth.depthTestEnable = VK_TRUE;
    depth.depthWriteEnable = VK_TRUE;
    depth.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;

    constexpr VkColorComponentFlags kRgba =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    std::array<VkPipelineColorBlendAttachmentState, 8> blends{};
    // Attachments 0, 1, 2 and 4 are overwritten in full, with blending off. Since the states
    // differ between attachments, variants 1 and 2 need the independentBlend device feature.
    for (std::uint32_t i : {0u, 1u, 2u, 4u}) {
        blends[i].colorWriteMask = kRgba;
    }
    // The rigid-motion guide keeps the nearest surface's depth key in alpha.
    blends[3].blendEnable = VK_TRUE;
    // Color is simply replaced, source times one plus destination times zero, while alpha keeps
    // the larger of the old and new value. With 0.4 stored and 0.7 written, alpha becomes 0.7.
    blends[3].srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
    blends[3].dstColorBlendFactor = VK_BLEND_FACTOR_ZERO;
    blends[3].colorBlendOp = VK_BLEND_OP_ADD;
    blends[3].srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    blends[3].dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    blends[3].alphaBlendOp = VK_BLEND_OP_MAX;
    blends[3].colorWriteMask = kRgba;
    // A zero mask leaves attachments 5 and 7 as they were. They still have to be described,
    // because the attachment count must match the target.
    blends[5].colorWriteMask = 0;
    // Red and alpha of this integer attachment keep what earlier draws wrote. Blending stays off,
    // as integer formats do not support it.
    blends[6].colorWriteMask = VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT;
    blends[7].colorWriteMask = 0;
    const std::uint32_t count = kVariantAttachments[variant];
    VkPipelineColorBlendStateCreateInfo blend =
        VkStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    // Only the first entries are used, so variant 0 ignores the states set up for the other
    // attachments.
    blend.attachmentCount = count;
    blend.pAttachments = blends.data();
    const std::array<VkDynamicState, 2> dynamics = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic =
        VkStruct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dynamic.dynamicStateCount = static_cast<std::uint32_t>(dynamics.size());
    dynamic.pDynamicStates = dynamics.data();

    VkGraphicsPipelineCreateInfo info =
        VkStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    // Declared outside the branch because info.pNext may point to it until the pipeline is
    // created.
    VkPipelineRenderingCreateInfo rendering =
        VkStruct<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
    if (target.dynamicRendering) {
        // Depth testing is switched on above, so a target without a depth format is refused here.
        if (target.depthFormat == VK_FORMAT_UNDEFINED) {
            throw std::runtime_error("interactive grass dynamic depth format is invalid");
        }
        rendering.colorAttachmentCount = count;
        rendering.pColorAttachmentFormats = kColorFormats.data();
        rendering.depthAttachmentFormat = target.depthFormat;
        rendering.stencilAttachmentFormat = HasStencil(target.depthFormat) ? target.depthFormat : VK_FORMAT_UNDEFINED;
        info.pNext = &rendering;
    } else {
        // Variant 0 draws in the main render pass and the other variants in the auxiliary one. The
        // pipeline can then only be used in a compatible pass.
        info.renderPass = variant == 0 ? target.mainRenderPass : target.auxiliaryRenderPass;
        info.subpass = 0;
        if (info.renderPass == VK_NULL_HANDLE) {
            throw std::runtime_error("interactive grass render pass is unavailable");
        }
    }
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
    info.layout = layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    if (vkCreateGraphicsPipelines(device, cache, 1, &info, nullptr, &pipeline) != VK_SUCCESS) {
        throw std::runtime_error("cannot create interactive grass pipeline");
    }
    return pipeline;
}

// Creates the descriptor set layout, the pool with the two base sets and the pipeline layout, in
// that order, as each builds on the one before. Finished handles are stored in impl at once, so a
// throw further down leaves them where Destroy can find them.
void CreateBladeLayouts(InteractiveGrassPass::Impl& impl) {
    std::array<VkDescriptorSetLayoutBinding, kGrassBladeBindings> bindings{};
    for (std::uint32_t i = 0; i < kGrassBladeBindings; ++i) {
        bindings[i].binding = i;
        bindings[i].descriptorCount = 1;
        bindings[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        bindings[i].stageFlags = VK_SHADER_STAGE_VERTEX_BIT;
    }
    // Binding 0 is also read by the fragment shader, and binding 1 is the only sampled image. The
    // remaining bindings stay vertex-only storage buffers.
    bindings[0].stageFlags = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    bindings[1].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    VkDescriptorSetLayoutCreateInfo layoutInfo =
        VkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    layoutInfo.bindingCount = static_cast<std::uint32_t>(bindings.size());
    layoutInfo.pBindings = bindings.data();
    if (vkCreateDescriptorSetLayout(impl.device, &layoutInfo, nullptr, &impl.setLayout) != VK_SUCCESS) {
        // Vulkan does not define the output handle after a failed create, so it is nulled to keep
        // Destroy from passing on a meaningless value. The pool and the pipeline layout below
        // follow the same rule.
        impl.setLayout = VK_NULL_HANDLE;
        throw std::runtime_error("cannot create interactive grass descriptor layout");
    }

    // Room for two sets of eight storage buffers and one sampled image each, hence 16 and 2.
    // Adding a binding means raising these sizes and those in AcquireDescriptorSet.
    const std::array<VkDescriptorPoolSize, 2> sizes{{
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 16},
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2},
    }};
    VkDescriptorPoolCreateInfo poolInfo =
        VkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    poolInfo.maxSets = 2;
    poolInfo.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
    poolInfo.pPoolSizes = sizes.data();
    if (vkCreateDescriptorPool(impl.device, &poolInfo, nullptr, &impl.pool) != VK_SUCCESS) {
        impl.pool = VK_NULL_HANDLE;
        throw std::runtime_error("cannot create interactive grass descriptor pool");
    }
    // One base set for each frame slot parity, both with the same layout.
    const std::array<VkDescriptorSetLayout, 2> layouts = {impl.setLayout, impl.setLayout};
    VkDescriptorSetAllocateInfo allocate =
        VkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    allocate.descriptorPool = impl.pool;
    allocate.descriptorSetCount = 2;
    allocate.pSetLayouts = layouts.data();
    if (vkAllocateDescriptorSets(impl.device, &allocate, impl.baseSets.data()) != VK_SUCCESS) {
        impl.baseSets = {};
        throw std::runtime_error("cannot allocate interactive grass descriptors");
    }

    // The push constants are one whole GrassState, visible to both stages. DrawPrepared has to
    // push with the same stage flags and size.
    const VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(GrassState)};
    VkPipelineLayoutCreateInfo pipelineInfo =
        VkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    pipelineInfo.setLayoutCount = 1;
    pipelineInfo.pSetLayouts = &impl.setLayout;
    pipelineInfo.pushConstantRangeCount = 1;
    pipelineInfo.pPushConstantRanges = &range;
    if (vkCreatePipelineLayout(impl.device, &pipelineInfo, nullptr, &impl.pipelineLayout) != VK_SUCCESS) {
        impl.pipelineLayout = VK_NULL_HANDLE;
        throw std::runtime_error("cannot create interactive grass pipeline layout");
    }
}

// Adds one batch to the profile of the current frame, split by the kind of depth pipeline it used.
// For an indirect batch the instance number is the batch's own count, not the one in the indirect
// buffer.
void RecordBatchProfile(bool raster, std::uint32_t instances) {
    if (!GrassStageProfileEnabled()) {
        return;
    }
    // The frame counter wraps around the fixed array, so old entries are reused.
    GrassStageCounters& counters = GrassStageFrames[GrassStageCurrentFrame % GrassStageFrames.size()].counters;
    if (raster) {
        ++counters.rasterDepthBatches;
        counters.rasterDepthInstances += instances;
    } else {
        ++counters.explicitDepthBatches;
        counters.explicitDepthInstances += instances;
    }
}

}  // namespace

// Maps attachment flags to a pipeline variant: no flags give 0, flags that include the diffuse
// albedo guide give 2, and any others give 1. The result also indexes kVariantAttachments, so both
// must change together.
std::uint32_t GrassAttachmentVariant(std::uint8_t attachmentFlags) {
    if (attachmentFlags == 0) {
        return 0;
    }
    return (attachmentFlags & RendererDuomar::PicaAttachmentRequirements::kDiffuseAlbedoGuide) != 0 ? 2 : 1;
}

// Makes sure the slot holds at least size bytes and leaves a large enough buffer alone. Growing
// replaces the buffer, so fetch slot.buffer and slot.mapped after this call, and do not count on
// the old contents.
void InteractiveGrassPass::Impl::EnsureBuffer(BufferSlot& slot, std::uint64_t size, std::uint32_t usage,
                                              std::uint64_t minimum) {
    if (slot.buffer != VK_NULL_HANDLE && slot.capacity >= size) {
        return;
    }
    // The namespace is spelled out because the member of the same name would hide the free
    // function. Host-visible, coherent memory lets callers write with memcpy and skip an explicit
    // flush. Asking for at least the minimum avoids repeated growth from tiny sizes.
    Frelk::Wexor::EnsureBuffer(physicalDevice, device, slot, std::max(size, minimum), usage,
                               VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, release,
                               kStreamingMessages);
}

// Hands out a different descriptor set for each invocation within a frame, because a set already
// used by recorded commands must not be rewritten before they finish. It also sets lastInvocation,
// which picks the matching streaming buffers, so it has to be called before Streaming.
VkDescriptorSet InteractiveGrassPass::Impl::AcquireDescriptorSet(std::uint32_t frameSlot, std::uint64_t frameId) {
    const std::uint32_t parity = frameSlot & 1u;
    DescriptorFrame& descriptors = descriptorFrames[parity];
    // A new frame id on this parity starts again at the base set. The counter is set to 1 because
    // this call is already invocation 0.
    if (descriptors.frameId != frameId) {
        descriptors.frameId = frameId;
        descriptors.invocations = 1;
        lastInvocation = 0;
        return baseSets[parity];
    }
    const std::uint64_t invocation = descriptors.invocations++;
    lastInvocation = invocation;
    // A counter that was still zero also leads to the base set.
    if (invocation == 0) {
        return baseSets[parity];
    }
    if (descriptors.list.size() < invocation) {
        descriptors.list.resize(invocation);
    }
    // The base set covers invocation 0, so extra sets are shifted by one: invocation 1 uses
    // list[0] and invocation 3 uses list[2].
    DescriptorInvocation& entry = descriptors.list[invocation - 1];
    // Extra sets outlive the frame and are reused when a later frame of the same parity reaches
    // this invocation. Their old bindings are still in place, so the caller has to write them
    // anew.
    if (entry.set != VK_NULL_HANDLE) {
        return entry.set;
    }
    const std::array<VkDescriptorPoolSize, 2> sizes{{
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 8},
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1},
    }};
    VkDescriptorPoolCreateInfo poolInfo =
        VkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    // Each extra set has a small pool of its own, so the number of invocations is not limited by
    // the base pool and existing sets are left alone when another is added.
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
    poolInfo.pPoolSizes = sizes.data();
    if (vkCreateDescriptorPool(device, &poolInfo, nullptr, &entry.pool) != VK_SUCCESS) {
        entry.pool = VK_NULL_HANDLE;
        throw std::runtime_error("cannot create Grass invocation descriptor pool");
    }
    VkDescriptorSetAllocateInfo allocate =
        VkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    allocate.descriptorPool = entry.pool;
    allocate.descriptorSetCount = 1;
    allocate.pSetLayouts = &setLayout;
    if (vkAllocateDescriptorSets(device, &allocate, &entry.set) != VK_SUCCESS) {
        // Pool and entry are both dropped, so the next request for this invocation starts from
        // nothing instead of overwriting the pool handle.
        VulkanReleaseQueue::DestroyNow(device, entry.pool);
        entry = {};
        throw std::runtime_error("cannot allocate Grass invocation descriptors");
    }
    return entry.set;
}

// Returns the buffers for one invocation of a frame slot, adding empty slots as needed. A later
// call with a higher invocation may move the vector's contents, so do not hold the reference
// across calls.
InteractiveGrassPass::Impl::StreamingBuffers& InteractiveGrassPass::Impl::Streaming(std::uint32_t frameSlot,
                                                                                    std::uint64_t invocation) {
    std::vector<StreamingBuffers>& buffers = streaming[frameSlot & 1u];
    if (buffers.size() <= invocation) {
        buffers.resize(invocation + 1);
    }
    return buffers[invocation];
}

// Destroys the Vulkan objects held directly by Impl and resets the state that refers to them. As
// Vulkan requires, the GPU must be finished with them. Without a device only the reset runs, so it
// can be called on a pass that was never set up.
void InteractiveGrassPass::Impl::Destroy() {
    if (device != VK_NULL_HANDLE) {
        DestroyBuffer(device, indexBuffer);
        for (std::vector<StreamingBuffers>& slot : streaming) {
            for (StreamingBuffers& buffers : slot) {
                DestroyBuffer(device, buffers.instances);
                DestroyBuffer(device, buffers.environment);
                DestroyBuffer(device, buffers.groups);
                DestroyBuffer(device, buffers.visible);
            }
        }
        for (auto& variant : pipelines) {
            for (VkPipeline& pipeline : variant) {
                VulkanReleaseQueue::DestroyNow(device, pipeline);
                pipeline = VK_NULL_HANDLE;
            }
        }
        VulkanReleaseQueue::DestroyNow(device, pipelineLayout);
        // Destroying a pool frees the sets allocated from it, so the sets need no calls of their
        // own. The same holds for the base sets and the shared pool below.
        for (DescriptorFrame& descriptors : descriptorFrames) {
            for (DescriptorInvocation& entry : descriptors.list) {
                VulkanReleaseQueue::DestroyNow(device, entry.pool);
            }
        }
        VulkanReleaseQueue::DestroyNow(device, pool);
        VulkanReleaseQueue::DestroyNow(device, setLayout);
    }
    // Old handles are forgotten even where they were just destroyed. A second call then finds
    // nothing to release, and Available reports false.
    streaming = {};
    descriptorFrames = {};
    pipelines = {};
    pipelineLayout = VK_NULL_HANDLE;
    pool = VK_NULL_HANDLE;
    baseSets = {};
    setLayout = VK_NULL_HANDLE;
    indexBuffer = {};
    topology = {};
    frame = {};
    lastInvocation = 0;
}

// Installs a ready-made frame from plain arrays in place of the usual preparation: it uploads the
// data, points the descriptor set at it and marks the frame prepared for the next DrawPrepared.
// The image view and sampler are only borrowed and have to stay valid until the draw has finished.
void InteractiveGrassPass::Impl::InstallFrameForTesting(std::uint32_t frameSlot, std::uint64_t frameId,
                                                        std::span<const GrassEnvironmentRecord> records,
                                                        std::span<const std::uint32_t> instanceWords,
                                                        std::span<const GrassDrawBatch> batches, VkImageView lighting,
                                                        VkSampler sampler, std::span<const std::uint32_t> groupWords) {
    const VkDescriptorSet set = AcquireDescriptorSet(frameSlot, frameId);
    // Uses the invocation that AcquireDescriptorSet has just recorded, so set and buffers belong
    // together.
    StreamingBuffers& buffers = Streaming(frameSlot, lastInvocation);
    EnsureBuffer(buffers.environment, records.size_bytes(), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kGrassStreamingMinimum);
    EnsureBuffer(buffers.instances, instanceWords.size_bytes(),
                 VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kGrassStreamingMinimum);
    // At least 8 bytes even without group words, because the first 8 are cleared below and the
    // buffer is bound to several slots that need a valid one.
    EnsureBuffer(buffers.groups, std::max<std::uint64_t>(groupWords.size_bytes(), 8),
                 VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kGrassStreamingMinimum);
    EnsureBuffer(buffers.visible, 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kGrassStreamingMinimum);
    std::memcpy(buffers.environment.mapped, records.data(), records.size_bytes());
    std::memcpy(buffers.instances.mapped, instanceWords.data(), instanceWords.size_bytes());
    // Cleared first, so the shader reads zeros when there are no group words or fewer than 8 bytes
    // of them.
    std::memset(buffers.groups.mapped, 0, 8);
    if (!groupWords.empty()) {
        std::memcpy(buffers.groups.mapped, groupWords.data(), groupWords.size_bytes());
    }
    std::memset(buffers.visible.mapped, 0, 4);

    // The shadow bindings read nothing without shadowed lighting; they get a valid buffer all the same.
    const std::array<VkBuffer, kGrassBladeBindings> bound = {
        buffers.environment.buffer, VK_NULL_HANDLE,        buffers.instances.buffer,
        buffers.groups.buffer,      buffers.groups.buffer, buffers.groups.buffer,
        buffers.visible.buffer,     buffers.groups.buffer, buffers.groups.buffer,
    };
    // The writes keep pointers into infos and to the image info, so these must live until
    // vkUpdateDescriptorSets returns.
    std::array<VkDescriptorBufferInfo, kGrassBladeBindings> infos{};
    std::array<VkWriteDescriptorSet, kGrassBladeBindings> writes{};
    const VkDescriptorImageInfo image{sampler, lighting, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    for (std::uint32_t i = 0; i < kGrassBladeBindings; ++i) {
        writes[i] = VkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        writes[i].dstSet = set;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
        // Binding 1 takes the image, which is why its entry in the buffer table is a null handle.
        if (i == 1) {
            writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
            writes[i].pImageInfo = &image;
        } else {
            infos[i] = {bound[i], 0, VK_WHOLE_SIZE};
            writes[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
            writes[i].pBufferInfo = &infos[i];
        }
    }
    vkUpdateDescriptorSets(device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);

    // The frame becomes visible to DrawPrepared only after the uploads and descriptor writes, so
    // an exception above does not mark half-filled data as prepared.
    frame.prepared = true;
    frame.set = set;
    frame.instances = buffers.instances.buffer;
    // There is no indirect buffer here, so DrawPrepared skips any batch flagged as indirect.
    frame.indirect = VK_NULL_HANDLE;
    frame.batches.assign(batches.begin(), batches.end());
}

InteractiveGrassPass::InteractiveGrassPass() : impl_(std::make_unique<Impl>()) {}

InteractiveGrassPass::~InteractiveGrassPass() {
    Shutdown();
}

// Sets the pass up from scratch and returns false, with the text in UnavailableReason, if a
// required part fails. It throws internally so that one handler can undo whatever was built. A
// missing GPU compactor or selector does not count as failure and only leaves its ready flag
// false.
bool InteractiveGrassPass::Initialize(VkPhysicalDevice physicalDevice, VkDevice device,
                                      Renderer::CachedPassShaderCompiler& compiler, VkRenderPass mainRenderPass,
                                      VkRenderPass auxiliaryRenderPass, VkSampleCountFlagBits samples,
                                      bool dynamicRendering, VkFormat depthFormat, VkPipelineCache pipelineCache,
                                      VulkanReleaseQueue* release) {
    // Releases what an earlier Initialize made, using the old device handle before it is replaced.
    Shutdown();
    Impl& impl = *impl_;
    impl.physicalDevice = physicalDevice;
    impl.pipelineCache = pipelineCache;
    if (physicalDevice != VK_NULL_HANDLE) {
        VkPhysicalDeviceProperties properties{};
        // One instance for each 48 bytes of the largest storage buffer range, up to a fixed cap. A
        // limit of 134217728 bytes gives 2796202 instances, and the cap takes over from 402653184
        // bytes.
        vkGetPhysicalDeviceProperties(physicalDevice, &properties);
        impl.placements.instance_budget =
            std::min<std::uint32_t>(properties.limits.maxStorageBufferRange / 48, 8388608);
    }
    impl.device = device;
    impl.compiler = &compiler;
    impl.release = release;
    try {
        if (device == VK_NULL_HANDLE || physicalDevice == VK_NULL_HANDLE) {
            throw std::runtime_error("interactive grass has no device");
        }
        const std::string vertexSource = BuildGrassVertexShader();
        const std::string explicitSource = BuildGrassFragmentShader(false);
        const std::string rasterSource = BuildGrassFragmentShader(true);
        BladeModules modules;
        // Set before the first module is created, since the destructor needs the device to release
        // them.
        modules.device = device;
        modules.vertex =
            CreateBladeModule(device, compiler, vertexSource, Renderer::SpirvStage::Vertex, "interactive_grass.vert");
        modules.explicitDepth[0] =
            CreateBladeModule(device, compiler, explicitSource, Renderer::SpirvStage::Fragment,
                              "interactive_grass_canonical.frag", "GRASS_AUXILIARY_OUTPUTS", "0");
        modules.explicitDepth[1] =
            CreateBladeModule(device, compiler, explicitSource, Renderer::SpirvStage::Fragment,
                              "interactive_grass_instrumented.frag", "GRASS_AUXILIARY_OUTPUTS", "1");
        modules.rasterDepth[0] =
            CreateBladeModule(device, compiler, rasterSource, Renderer::SpirvStage::Fragment,
                              "interactive_grass_canonical_raster_depth.frag", "GRASS_AUXILIARY_OUTPUTS", "0");
        modules.rasterDepth[1] =
            CreateBladeModule(device, compiler, rasterSource, Renderer::SpirvStage::Fragment,
                              "interactive_grass_instrumented_raster_depth.frag", "GRASS_AUXILIARY_OUTPUTS", "1");

        // Must come before the pipelines, which are created with the pipeline layout made here.
        CreateBladeLayouts(impl);

        const PipelineTarget target{samples, dynamicRendering, depthFormat, mainRenderPass, auxiliaryRenderPass};
        for (std::uint32_t depthMode = 0; depthMode < 2; ++depthMode) {
            // The second pipeline index is the depth mode: 0 for shaders with explicit depth, 1
            // for raster depth. DrawPrepared reads the table in the same order.
            const auto& fragments = depthMode == 0 ? modules.explicitDepth : modules.rasterDepth;
            for (std::uint32_t variant = 0; variant < kGrassAttachmentVariants; ++variant) {
                // Eight attachments exist only with dynamic rendering.
                if (variant == 2 && !dynamicRendering) {
                    continue;
                }
                // Variant 0 has a single color output and takes the canonical shader, while the
                // others take the instrumented one. A skipped variant stays null, which
                // DrawPrepared treats as nothing to draw with.
                impl.pipelines[variant][depthMode] =
                    CreateBladePipeline(device, pipelineCache, impl.pipelineLayout, target, variant, modules.vertex,
                                        fragments[variant == 0 ? 0 : 1]);
            }
        }

        impl.compactorReady = impl.compactor.Initialize(physicalDevice, device, compiler, pipelineCache, release);
        // The selector is only tried once the compactor works, so selectorReady implies
        // compactorReady. Without that, a selector failure would be logged on top of a compactor
        // failure.
        impl.selectorReady = impl.compactorReady && impl.selector.Initialize(physicalDevice, device, compiler,
                                                                             pipelineCache, nullptr, release);
        if (impl.compactorReady && !impl.selectorReady) {
            std::fprintf(stderr, "[grass] GPU selection unavailable: %s\n", impl.selector.UnavailableReason().c_str());
        }

        impl.topology = BuildGrassIndexedTopology();
        const std::uint64_t indexBytes = impl.topology.indices.size() * sizeof(std::uint32_t);
        // The topology does not change after this, so the indices are uploaded once. The draws
        // take their ranges from the same topology object, which keeps ranges and buffer in step.
        impl.EnsureBuffer(impl.indexBuffer, indexBytes, VK_BUFFER_USAGE_INDEX_BUFFER_BIT, kGrassIndexMinimum);
        std::memcpy(impl.indexBuffer.mapped, impl.topology.indices.data(), indexBytes);
    } catch (const std::exception& error) {
        // The local modules are already destroyed when this handler starts. The text is stored
        // after Shutdown, so the reset cannot wipe it.
        const std::string reason = error.what();
        Shutdown();
        impl.reason = reason;
        return false;
    }
    impl.reason.clear();
    return true;
}

// Returns the pass to its empty state. Initialize calls it at the start and again after a failure,
// so it has to cope with a pass that is empty or only half built.
void InteractiveGrassPass::Shutdown() {
    if (!impl_) {
        return;
    }
    Impl& impl = *impl_;
    impl.selector.Shutdown();
    impl.compactor.Shutdown();
    impl.compactorReady = false;
    impl.selectorReady = false;
    impl.shadowGrid.Shutdown();
    for (RendererDuomar::PicaSurfaceLightingPass& lighting : impl.lighting) {
        lighting.Shutdown();
    }
    // Runs while impl.device is still set, because Destroy skips the Vulkan calls without it. The
    // handles are cleared only afterwards.
    impl.Destroy();
    impl.ClearFrameState();
    impl.placements.Clear();
    ResetTemporalState();
    GrassRenderTelemetry::Instance().Reset();
    impl.physicalDevice = VK_NULL_HANDLE;
    impl.device = VK_NULL_HANDLE;
    impl.pipelineCache = VK_NULL_HANDLE;
    impl.compiler = nullptr;
    impl.release = nullptr;
    hookPrepared_ = false;
    lastBlades_ = 0;
    lastMotionBlades_ = 0;
}

// The first variant's explicit-depth pipeline is needed by any setup, and a failed Initialize
// clears it again, so it stands for the whole pass.
bool InteractiveGrassPass::Available() const {
    return impl_->pipelines[0][0] != VK_NULL_HANDLE;
}

const std::string& InteractiveGrassPass::UnavailableReason() const {
    return impl_->reason;
}

// Records the prepared batches, inside a render pass or rendering scope the caller has begun with
// matching attachments. Returns true once the native draw has been recorded, even if the batch
// list was empty. An installed draw hook replaces the native path entirely, and the answer is then
// the hook's.
bool InteractiveGrassPass::DrawPrepared(VkCommandBuffer commandBuffer, std::uint32_t width, std::uint32_t height,
                                        const EffectGeometryProviderPlan& plan,
                                        const RendererDuomar::PicaAttachmentRequirements& attachments) {
    if (drawHook_) {
        InteractiveGrassDrawResult result;
        // The hook runs only for a pending preparation, just as the native path requires a
        // prepared frame.
        if (hookPrepared_) {
            result = drawHook_(commandBuffer, width, height);
        }
        hookPrepared_ = false;  // a preparation is drawn once
        lastBlades_ = result.drawn ? result.blades : 0;
        lastMotionBlades_ = result.drawn ? result.motionBlades : 0;
        return result.drawn;
    }

    Impl& impl = *impl_;
    const bool prepared = impl.frame.prepared;
    // A preparation is drawn at most once, whatever this call finds.
    impl.frame.prepared = false;
    const std::uint32_t variant = GrassAttachmentVariant(attachments.flags);
    const VkPipeline explicitDepth = impl.pipelines[variant][0];
    const VkPipeline rasterDepth = impl.pipelines[variant][1];
    // The plan must be valid, belong to this stage, and both produce and export extension
    // geometry. The preparation has already been used up by now, so a refused call cannot be
    // repeated without preparing again.
    if (!plan.Valid() || plan.Stage() != kEffectGeometryProviderStage || !plan.ProducesExtensionGeometry() ||
        !plan.ExportsExtensionGeometry()) {
        return false;
    }
    // A missing raster-depth pipeline is no reason to stop, because the loop falls back to
    // explicit depth.
    if (!prepared || commandBuffer == VK_NULL_HANDLE || impl.frame.instances == VK_NULL_HANDLE ||
        explicitDepth == VK_NULL_HANDLE) {
        return false;
    }

    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, explicitDepth);
    VkPipeline bound = explicitDepth;
    // Both pipelines share one layout, so this binding, the buffers and the dynamic state set here
    // survive the pipeline switches in the loop.
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, impl.pipelineLayout, 0, 1, &impl.frame.set,
                            0, nullptr);
    const VkDeviceSize zero = 0;
    vkCmdBindVertexBuffers(commandBuffer, 0, 1, &impl.frame.instances, &zero);
    vkCmdBindIndexBuffer(commandBuffer, impl.indexBuffer.buffer, 0, VK_INDEX_TYPE_UINT32);
    const VkViewport viewport{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f};
    const VkRect2D scissor{{0, 0}, {width, height}};
    vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
    vkCmdSetScissor(commandBuffer, 0, 1, &scissor);

    const GrassIndexedTopology& topology = impl.topology;
    for (const GrassDrawBatch& batch : impl.frame.batches) {
        const bool raster = rasterDepth != VK_NULL_HANDLE && GrassBatchUsesRasterDepth(batch.state);
        const VkPipeline wanted = raster ? rasterDepth : explicitDepth;
        // Tracks the bound pipeline, so runs of batches with the same depth mode do not bind it
        // again.
        if (wanted != bound) {
            vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, wanted);
            bound = wanted;
        }
        RecordBatchProfile(raster, batch.count);
        // Pushed for each batch, as the shaders read the batch's own state. It must come before
        // the draw it applies to.
        vkCmdPushConstants(commandBuffer, impl.pipelineLayout,
                           VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(GrassState),
                           &batch.state);
        // Turns one or two blades per instance into index 0 or 1. Values outside that range are
        // clamped, so 0 is treated as one blade.
        const std::uint32_t blades = std::clamp<std::uint32_t>(batch.bladesPerInstance, 1, 2) - 1;
        if (batch.indirect) {
            // Without an indirect buffer the batch is skipped, while the rest of the frame is
            // still drawn.
            if (impl.frame.indirect != VK_NULL_HANDLE) {
                vkCmdDrawIndexedIndirect(commandBuffer, impl.frame.indirect, batch.indirectOffset, 1, kIndirectStride);
            }
        } else if (batch.grouped) {
            const std::uint32_t level = std::clamp<std::uint32_t>(batch.segmentLevel, 1, 2) - 1;
            const GrassIndexRange& range = topology.groupedRanges[level][blades];
            const std::uint32_t bucket = std::min(batch.bucket, kGrassGroupedChildren);
            // Draws only the first bucket children of a group. Dividing first gives the indices
            // per child: a range of 96 indices for 8 children would have 12 each, so bucket 3
            // would draw 36. Bucket 0 draws nothing, and the clamp above keeps the count within
            // the range.
            const std::uint32_t indexCount = range.indexCount / kGrassGroupedChildren * bucket;
            vkCmdDrawIndexed(commandBuffer, indexCount, batch.count, range.firstIndex, 0, batch.first);
        } else {
            // Level 0 means the tuft shape. Other levels are clamped to 1 to 12 and shifted to
            // start at 0, so level 5 with two blades reads bladeRanges[4][1] and level 20 reads
            // the same entry as level 12.
            const GrassIndexRange& range =
                batch.segmentLevel == 0
                    ? topology.tuftRange
                    : topology.bladeRanges[std::clamp<std::uint32_t>(batch.segmentLevel, 1, 12) - 1][blades];
            // The last argument is the first instance, so the instance attributes are read from
            // batch.first onward and many batches can share one buffer.
            vkCmdDrawIndexed(commandBuffer, range.indexCount, batch.count, range.firstIndex, 0, batch.first);
        }
    }
    return true;
}

}  // namespace Frelk::Wexor
