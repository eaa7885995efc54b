// Graphics pipelines for dynamic rendering: the description turned into Vulkan's create records, one
// pipeline made from them. Viewport, scissor, blend constants and stencil reference are always dynamic, so
// one pipeline serves every target size. A description out of range is refused before the driver sees it.
#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "platform/nri/NriObjects.h"

namespace nri {
namespace {

// Indexed by the numeric value of Topology, so the order has to follow that enum. The assertion
// below catches a missing entry but not two swapped ones.
constexpr VkPrimitiveTopology kTopologies[] = {
    VK_PRIMITIVE_TOPOLOGY_POINT_LIST,    VK_PRIMITIVE_TOPOLOGY_LINE_LIST,      VK_PRIMITIVE_TOPOLOGY_LINE_STRIP,
    VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_FAN,
    VK_PRIMITIVE_TOPOLOGY_PATCH_LIST,
};
static_assert(std::size(kTopologies) == static_cast<std::size_t>(Topology::MAX_NUM), "one Vulkan topology each");

// Viewport and scissor have to stay in this list for the library path as well, since the pipeline
// libraries refuse a create info without them.
constexpr VkDynamicState kDynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                             VK_DYNAMIC_STATE_BLEND_CONSTANTS, VK_DYNAMIC_STATE_STENCIL_REFERENCE};

// Made dynamic on a library-built pipeline, in this order, and recorded on every bind instead.
constexpr VkDynamicState kLibraryDynamicStates[] = {
    VK_DYNAMIC_STATE_CULL_MODE_EXT,           VK_DYNAMIC_STATE_FRONT_FACE_EXT,
    VK_DYNAMIC_STATE_DEPTH_TEST_ENABLE_EXT,   VK_DYNAMIC_STATE_DEPTH_WRITE_ENABLE_EXT,
    VK_DYNAMIC_STATE_DEPTH_COMPARE_OP_EXT,    VK_DYNAMIC_STATE_DEPTH_BOUNDS_TEST_ENABLE_EXT,
    VK_DYNAMIC_STATE_STENCIL_TEST_ENABLE_EXT, VK_DYNAMIC_STATE_STENCIL_OP_EXT,
    VK_DYNAMIC_STATE_STENCIL_COMPARE_MASK,    VK_DYNAMIC_STATE_STENCIL_WRITE_MASK,
    VK_DYNAMIC_STATE_STENCIL_REFERENCE,
};

// Logic ops number Vulkan's in order but skip NO_OP, with NONE (no logic op) in front.
VkLogicOp ToVkLogicOp(LogicFunc func) {
    // Must not be called with NONE, whose 0 - 1 would wrap; FillOutputMerger tests for it first.
    // AND_INVERTED has to be 5 here for 5 - 1 to give Vulkan's 4. The next value, 6, passes
    // unchanged because Vulkan's NO_OP takes up 5.
    const auto value = static_cast<std::uint32_t>(func);
    return static_cast<VkLogicOp>(value <= static_cast<std::uint32_t>(LogicFunc::AND_INVERTED) ? value - 1 : value);
}

// Blend factors, blend ops and stencil ops share Vulkan's numbering.
VkStencilOpState ToVkStencil(const StencilDesc& stencil) {
    // The reference stays 0: Vulkan ignores the value in the create info because the stencil
    // reference is dynamic on the pipelines made here.
    VkStencilOpState state{};
    state.failOp = static_cast<VkStencilOp>(stencil.fail);
    state.passOp = static_cast<VkStencilOp>(stencil.pass);
    state.depthFailOp = static_cast<VkStencilOp>(stencil.depthFail);
    // A face without a test passes, so that a test on the other face alone does not reject this one.
    state.compareOp =
        stencil.compareFunc == CompareFunc::NONE ? VK_COMPARE_OP_ALWAYS : ToVkCompareOp(stencil.compareFunc);
    state.compareMask = stencil.compareMask;
    state.writeMask = stencil.writeMask;
    return state;
}

bool StencilInRange(const StencilDesc& stencil) {
    // MAX_NUM lies one past the last valid value. ToVkStencil passes the operations on by plain
    // casts, so this is where a stray number is stopped.
    return stencil.compareFunc < CompareFunc::MAX_NUM && stencil.fail < StencilFunc::MAX_NUM &&
           stencil.pass < StencilFunc::MAX_NUM && stencil.depthFail < StencilFunc::MAX_NUM;
}

bool BlendInRange(const BlendingDesc& blend) {
    // Checks one blend equation. Refusal calls it for colour and for alpha, even on attachments
    // with blending off, because FillOutputMerger casts the values either way.
    return blend.srcFactor < BlendFactor::MAX_NUM && blend.dstFactor < BlendFactor::MAX_NUM &&
           blend.func < BlendFunc::MAX_NUM;
}

// Returns the text of the first check that fails, or null for a description that passes. Pointers
// and counts are tested before the loops that use them, and the Fill functions rely on these
// checks without repeating them.
const char* Refusal(const GraphicsPipelineDesc& desc) {
    if (desc.pipelineLayout == nullptr || desc.shaders == nullptr || desc.shaderNum == 0) {
        return "CreateGraphicsPipeline: a layout and shaders are needed";
    }
    for (std::uint32_t i = 0; i < desc.shaderNum; ++i) {
        const ShaderDesc& shader = desc.shaders[i];
        // SPIR-V is a stream of 32-bit words, so a size such as 22 bytes is refused. A stage with
        // the compute bit is refused even when graphics bits are set beside it.
        if (shader.bytecode == nullptr || shader.size == 0 || shader.size % 4 != 0 ||
            ToVkShaderStages(shader.stage) == 0 || (shader.stage & Stage::COMPUTE_SHADER) != 0) {
            return "CreateGraphicsPipeline: a shader is not SPIR-V words of one graphics stage";
        }
    }
    const OutputMergerDesc& om = desc.outputMerger;
    // The limit protects the fixed arrays in GraphicsRecords, which FillOutputMerger indexes up to
    // colorNum. The message spells the number out, so it has to change along with the constant.
    if (om.colorNum > MAX_COLOR_ATTACHMENTS || (om.colorNum != 0 && om.colors == nullptr)) {
        return "CreateGraphicsPipeline: at most 8 colour attachments";
    }
    for (std::uint32_t i = 0; i < om.colorNum; ++i) {
        if (ToVkFormat(om.colors[i].format) == VK_FORMAT_UNDEFINED || !BlendInRange(om.colors[i].colorBlend) ||
            !BlendInRange(om.colors[i].alphaBlend)) {
            return "CreateGraphicsPipeline: a colour attachment has no format or an unknown blend value";
        }
    }
    // UNKNOWN stands for no depth-stencil attachment and passes before any aspect is asked for; a
    // format with a colour aspect is refused.
    const bool depthStencilFormat = om.depthStencilFormat == Format::UNKNOWN ||
                                    (AspectOf(ToVkFormat(om.depthStencilFormat)) & VK_IMAGE_ASPECT_COLOR_BIT) == 0;
    // The topology check also keeps the index into kTopologies inside the table.
    if (!depthStencilFormat || om.depth.compareFunc >= CompareFunc::MAX_NUM || !StencilInRange(om.stencil.front) ||
        !StencilInRange(om.stencil.back) || om.logicFunc >= LogicFunc::MAX_NUM ||
        desc.inputAssembly.topology >= Topology::MAX_NUM) {
        return "CreateGraphicsPipeline: an output-merger or topology value is out of range";
    }
    const VertexInputDesc* input = desc.vertexInput;
    if (input != nullptr) {
        for (std::uint8_t i = 0; i < input->attributeNum; ++i) {
            // FillVertexInput uses streamIndex to index the streams, so with two streams only 0
            // and 1 pass.
            if (input->attributes[i].streamIndex >= input->streamNum ||
                ToVkFormat(input->attributes[i].format) == VK_FORMAT_UNDEFINED) {
                return "CreateGraphicsPipeline: a vertex attribute names no stream or has no format";
            }
        }
    }
    return nullptr;
}

// The Vulkan records of one description; the create info points into this object, so it stays put.
struct GraphicsRecords {
    // A copy of this struct would still point into the original, so it is passed by reference. A
    // vector must not grow after its data() was stored: stages are made before FillPipelineInfo
    // for that reason, and CreateFromLibraries stores the dynamic-state pointer again after adding
    // to the list.
    std::vector<VkPipelineShaderStageCreateInfo> stages;
    std::vector<VkVertexInputBindingDescription> bindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    VkPipelineInputAssemblyStateCreateInfo inputAssembly{};
    VkPipelineTessellationStateCreateInfo tessellation{};
    VkPipelineViewportStateCreateInfo viewport{};
    VkPipelineRasterizationStateCreateInfo rasterization{};
    VkPipelineMultisampleStateCreateInfo multisample{};
    // Kept here because the multisample record holds its address, which has to stay valid until
    // the pipeline is created.
    VkSampleMask sampleMask = 0;
    VkPipelineDepthStencilStateCreateInfo depthStencil{};
    std::array<VkPipelineColorBlendAttachmentState, MAX_COLOR_ATTACHMENTS> blends{};
    VkPipelineColorBlendStateCreateInfo colorBlend{};
    std::vector<VkDynamicState> dynamicStates{std::begin(kDynamicStates), std::end(kDynamicStates)};
    VkPipelineDynamicStateCreateInfo dynamic{};
    std::array<VkFormat, MAX_COLOR_ATTACHMENTS> colorFormats{};
    VkPipelineRenderingCreateInfoKHR rendering{};
    VkGraphicsPipelineCreateInfo info{};
};

void FillVertexInput(const GraphicsPipelineDesc& desc, GraphicsRecords& records) {
    records.vertexInput =
        VkStruct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    // Without a vertex input description both lists stay empty and the counts below are 0, which
    // suits a vertex shader that reads no attributes.
    if (desc.vertexInput != nullptr) {
        const VertexInputDesc& input = *desc.vertexInput;
        for (std::uint8_t i = 0; i < input.streamNum; ++i) {
            const VertexStreamDesc& stream = input.streams[i];
            records.bindings.push_back({stream.bindingSlot, stream.stride,
                                        stream.stepRate == VertexStreamStepRate::PER_INSTANCE
                                            ? VK_VERTEX_INPUT_RATE_INSTANCE
                                            : VK_VERTEX_INPUT_RATE_VERTEX});
        }
        for (std::uint8_t i = 0; i < input.attributeNum; ++i) {
            const VertexAttributeDesc& attribute = input.attributes[i];
            // The description names a stream by index, Vulkan by binding number, so the index is
            // translated here. With streams in slots 0 and 3, an attribute with streamIndex 1 gets
            // binding 3.
            records.attributes.push_back({attribute.vkLocation, input.streams[attribute.streamIndex].bindingSlot,
                                          ToVkFormat(attribute.format), attribute.offset});
        }
    }
    // Counts and pointers are taken after the last push_back, since growth can move a vector's
    // contents.
    records.vertexInput.vertexBindingDescriptionCount = static_cast<std::uint32_t>(records.bindings.size());
    records.vertexInput.pVertexBindingDescriptions = records.bindings.data();
    records.vertexInput.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(records.attributes.size());
    records.vertexInput.pVertexAttributeDescriptions = records.attributes.data();

    records.inputAssembly =
        VkStruct<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    records.inputAssembly.topology = kTopologies[static_cast<std::size_t>(desc.inputAssembly.topology)];
    records.inputAssembly.primitiveRestartEnable = desc.inputAssembly.primitiveRestart ? VK_TRUE : VK_FALSE;
    records.tessellation =
        VkStruct<VkPipelineTessellationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_TESSELLATION_STATE_CREATE_INFO);
    // Filled for any topology, but FillPipelineInfo links the record only for patch lists.
    records.tessellation.patchControlPoints = desc.inputAssembly.tessControlPointNum;
}

void FillRasterization(const GraphicsPipelineDesc& desc, GraphicsRecords& records) {
    records.viewport =
        VkStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    // Vulkan wants the counts here even though the rectangles are dynamic. The rectangles
    // themselves are set when commands are recorded.
    records.viewport.viewportCount = 1;
    records.viewport.scissorCount = 1;
    const RasterizationDesc& raster = desc.rasterization;
    records.rasterization =
        VkStruct<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    records.rasterization.depthClampEnable = raster.depthClamp ? VK_TRUE : VK_FALSE;
    records.rasterization.polygonMode =
        raster.fillMode == FillMode::WIREFRAME ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
    // A mode other than FRONT or BACK culls nothing.
    records.rasterization.cullMode = raster.cullMode == CullMode::FRONT  ? VK_CULL_MODE_FRONT_BIT
                                     : raster.cullMode == CullMode::BACK ? VK_CULL_MODE_BACK_BIT
                                                                         : VK_CULL_MODE_NONE;
    records.rasterization.frontFace =
        raster.frontCounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
    const DepthBiasDesc& bias = raster.depthBias;
    // One nonzero value is enough, for instance a slope of 1.5 with the others at 0. This also
    // decides the path: the pipeline libraries refuse depth bias, so such a pipeline becomes
    // monolithic even in library mode.
    records.rasterization.depthBiasEnable =
        bias.constant != 0.0f || bias.slope != 0.0f || bias.clamp != 0.0f ? VK_TRUE : VK_FALSE;
    records.rasterization.depthBiasConstantFactor = bias.constant;
    records.rasterization.depthBiasClamp = bias.clamp;
    records.rasterization.depthBiasSlopeFactor = bias.slope;
    // Vulkan accepts only 1.0 unless the wide-lines feature is enabled.
    records.rasterization.lineWidth = 1.0f;

    records.multisample =
        VkStruct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    // A named default, so that `samples` can refer to it until the function ends. The values are
    // copied into the records, and nothing refers to it afterwards.
    const MultisampleDesc oneSample{};
    const MultisampleDesc& samples = desc.multisample != nullptr ? *desc.multisample : oneSample;
    // Vulkan's sample-count bits have the value of the count, so 4 casts straight to the
    // four-sample bit. A count of 0 is taken as 1.
    records.multisample.rasterizationSamples =
        static_cast<VkSampleCountFlagBits>(samples.sampleNum == 0 ? 1 : samples.sampleNum);
    records.sampleMask = samples.sampleMask;
    records.multisample.pSampleMask = &records.sampleMask;
    records.multisample.alphaToCoverageEnable = samples.alphaToCoverage ? VK_TRUE : VK_FALSE;
}

void FillOutputMerger(const GraphicsPipelineDesc& desc, GraphicsRecords& records) {
    const OutputMergerDesc& om = desc.outputMerger;
    records.depthStencil =
        VkStruct<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    // Vulkan writes no depth while the depth test is disabled, so `write` takes effect only
    // together with a compare function.
    records.depthStencil.depthTestEnable = om.depth.compareFunc != CompareFunc::NONE ? VK_TRUE : VK_FALSE;
    records.depthStencil.depthWriteEnable = om.depth.write ? VK_TRUE : VK_FALSE;
    records.depthStencil.depthCompareOp = ToVkCompareOp(om.depth.compareFunc);
    // Vulkan has one switch for both faces, so a test on either face turns it on. ToVkStencil then
    // gives a face without a test a comparison that passes.
    records.depthStencil.stencilTestEnable =
        om.stencil.front.compareFunc != CompareFunc::NONE || om.stencil.back.compareFunc != CompareFunc::NONE;
    records.depthStencil.front = ToVkStencil(om.stencil.front);
    records.depthStencil.back = ToVkStencil(om.stencil.back);

    // Blend state i and format i describe the same attachment, and colorNum serves as the count of
    // both lists, so the two cannot drift apart.
    for (std::uint32_t i = 0; i < om.colorNum; ++i) {
        const ColorAttachmentDesc& color = om.colors[i];
        VkPipelineColorBlendAttachmentState& blend = records.blends[i];
        blend.blendEnable = color.blendEnabled ? VK_TRUE : VK_FALSE;
        blend.srcColorBlendFactor = static_cast<VkBlendFactor>(color.colorBlend.srcFactor);
        blend.dstColorBlendFactor = static_cast<VkBlendFactor>(color.colorBlend.dstFactor);
        blend.colorBlendOp = static_cast<VkBlendOp>(color.colorBlend.func);
        blend.srcAlphaBlendFactor = static_cast<VkBlendFactor>(color.alphaBlend.srcFactor);
        blend.dstAlphaBlendFactor = static_cast<VkBlendFactor>(color.alphaBlend.dstFactor);
        blend.alphaBlendOp = static_cast<VkBlendOp>(color.alphaBlend.func);
        blend.colorWriteMask = color.colorWriteMask & ColorWrite::RGBA;
        records.colorFormats[i] = ToVkFormat(color.format);
    }
    records.colorBlend =
        VkStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    records.colorBlend.logicOpEnable = om.logicFunc != LogicFunc::NONE ? VK_TRUE : VK_FALSE;
    // The COPY is only a filler while logic ops are disabled, and the condition keeps NONE away
    // from ToVkLogicOp.
    records.colorBlend.logicOp = om.logicFunc != LogicFunc::NONE ? ToVkLogicOp(om.logicFunc) : VK_LOGIC_OP_COPY;
    records.colorBlend.attachmentCount = om.colorNum;
    records.colorBlend.pAttachments = records.blends.data();

    records.rendering =
        VkStruct<VkPipelineRenderingCreateInfoKHR>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO_KHR);
    records.rendering.colorAttachmentCount = om.colorNum;
    records.rendering.pColorAttachmentFormats = records.colorFormats.data();
    const VkFormat depthStencil = ToVkFormat(om.depthStencilFormat);
    // A depth-only format sets just the depth field, while a combined format sets both fields to
    // the same value. An undefined format has no aspect here, so neither field is set.
    const VkImageAspectFlags aspect = depthStencil != VK_FORMAT_UNDEFINED ? AspectOf(depthStencil) : 0;
    if ((aspect & VK_IMAGE_ASPECT_DEPTH_BIT) != 0) {
        records.rendering.depthAttachmentFormat = depthStencil;
    }
    if ((aspect & VK_IMAGE_ASPECT_STENCIL_BIT) != 0) {
        records.rendering.stencilAttachmentFormat = depthStencil;
    }
}

void FillPipelineInfo(const GraphicsPipelineDesc& desc, GraphicsRecords& records) {
    records.dynamic = VkStruct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    records.dynamic.dynamicStateCount = static_cast<std::uint32_t>(records.dynamicStates.size());
    records.dynamic.pDynamicStates = records.dynamicStates.data();
    VkGraphicsPipelineCreateInfo& info = records.info;
    info = VkStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    // The rendering record takes the place of a render pass. The pipeline libraries expect it at
    // the head of the chain and refuse anything linked behind it.
    info.pNext = &records.rendering;
    info.stageCount = static_cast<std::uint32_t>(records.stages.size());
    info.pStages = records.stages.data();
    info.pVertexInputState = &records.vertexInput;
    info.pInputAssemblyState = &records.inputAssembly;
    const bool patches = desc.inputAssembly.topology == Topology::PATCH_LIST;
    // Vulkan reads the tessellation state only when tessellation stages are present, so the other
    // topologies leave it null.
    info.pTessellationState = patches ? &records.tessellation : nullptr;
    info.pViewportState = &records.viewport;
    info.pRasterizationState = &records.rasterization;
    info.pMultisampleState = &records.multisample;
    info.pDepthStencilState = &records.depthStencil;
    info.pColorBlendState = &records.colorBlend;
    info.pDynamicState = &records.dynamic;
    info.layout = desc.pipelineLayout->layout;
}

// Shader modules live until the pipeline is made; the destructor frees them on every path.
struct ShaderModules {
    // Owns the modules, so a copy would destroy them twice; it is passed by reference only.
    VkDevice device = VK_NULL_HANDLE;
    std::vector<VkShaderModule> modules;
    ~ShaderModules() {
        // Vulkan allows a module to be destroyed once the pipelines made from it exist, so nothing
        // has to keep the handles longer.
        for (VkShaderModule module : modules) {
            vkDestroyShaderModule(device, module, nullptr);
        }
    }
};

bool MakeStages(const GraphicsPipelineDesc& desc, ShaderModules& modules, GraphicsRecords& records) {
    // Stages keep the order of the description's shaders. CreateFromLibraries lists the bytecode
    // in that same order, and the library cache pairs the two by index.
    for (std::uint32_t i = 0; i < desc.shaderNum; ++i) {
        const ShaderDesc& shader = desc.shaders[i];
        const VkShaderModule module = CreateShaderModule(modules.device, shader);
        // The modules made so far are already in the list, so they are destroyed when
        // CreateGraphicsPipeline returns.
        if (module == VK_NULL_HANDLE) {
            return false;
        }
        modules.modules.push_back(module);
        VkPipelineShaderStageCreateInfo stage =
            VkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        stage.stage = static_cast<VkShaderStageFlagBits>(ToVkShaderStages(shader.stage));
        stage.module = module;
        // The name is not copied: the stage points at the caller's string, which must last until
        // the pipeline is created.
        stage.pName = shader.entryPointName != nullptr ? shader.entryPointName : "main";
        records.stages.push_back(stage);
    }
    return true;
}

// The library path: with extended dynamic state the rasterisation and depth-stencil values become dynamic
// (recorded on bind), so that pipelines differing only in them share libraries. A create info the
// libraries do not handle is made as one monolithic pipeline from the same records.
Result CreateFromLibraries(Device& device, const GraphicsPipelineDesc& desc, GraphicsRecords& records,
                           VkPipelineCache cache, Pipeline& made) {
    if (!device.pipelineLibraries) {
        NRI_REFUSE(&device, "CreateGraphicsPipeline: the device has no graphics pipeline libraries");
        return Result::UNSUPPORTED;
    }
    if (device.extendedDynamicState) {
        // Comes before the list of dynamic states is touched, so a failed capture leaves the
        // records as they were.
        if (!made.dynamicState.Capture(device.device, vkGetDeviceProcAddr, records.rasterization,
                                       records.depthStencil)) {
            return Result::UNSUPPORTED;
        }
        for (VkDynamicState state : kLibraryDynamicStates) {
            // Vulkan forbids naming a dynamic state twice, and the stencil reference is in both
            // tables. It is skipped here, which makes 4 + 10 = 14 states.
            if (std::find(records.dynamicStates.begin(), records.dynamicStates.end(), state) ==
                records.dynamicStates.end()) {
                records.dynamicStates.push_back(state);
            }
        }
        // The additions may have moved the vector, so count and pointer are stored again. The
        // create info points at `records.dynamic` itself and needs no change.
        records.dynamic.dynamicStateCount = static_cast<std::uint32_t>(records.dynamicStates.size());
        records.dynamic.pDynamicStates = records.dynamicStates.data();
    }
    // The bytecode travels beside the stages because a module handle does not reveal its code, and
    // the library cache recognises shaders by their words.
    std::vector<kestrowe_nri::ProgramBytes> programs;
    for (std::uint32_t i = 0; i < desc.shaderNum; ++i) {
        programs.push_back({desc.shaders[i].bytecode, static_cast<std::size_t>(desc.shaders[i].size)});
    }
    VkResult result =
        desc.pipelineLayout->libraries.Create(device.device, vkCreateGraphicsPipelines, vkDestroyPipeline, nullptr,
                                              cache, records.info, programs.data(), &made.pipeline);
    // A pipeline with depth bias or patch lists lands here, for example. It is made with the
    // extended list of dynamic states too, so binding it has to set them just as for a linked
    // pipeline.
    if (result == VK_ERROR_FEATURE_NOT_PRESENT) {
        result = vkCreateGraphicsPipelines(device.device, cache, 1, &records.info, nullptr, &made.pipeline);
    }
    return result == VK_SUCCESS ? Result::SUCCESS : Result::FAILURE;
}

// Checks the description, gathers the Vulkan records, then builds by one of two paths. `pipeline`
// is null from the start and assigned only on success, so the caller finds null after any failure.
// The records and shader modules live in this function because the create info points into them
// during both paths.
Result CreateGraphicsPipeline(Device& device, const GraphicsPipelineDesc& desc, Pipeline*& pipeline) {
    pipeline = nullptr;
    if (device.cmdBeginRendering == nullptr) {
        NRI_REFUSE(&device, "CreateGraphicsPipeline: the device has no dynamic rendering");
        return Result::UNSUPPORTED;
    }
    if (const char* refusal = Refusal(desc)) {
        NRI_REFUSE(&device, refusal);
        return Result::INVALID_ARGUMENT;
    }
    GraphicsRecords records;
    ShaderModules modules{device.device, {}};
    if (!MakeStages(desc, modules, records)) {
        return Result::FAILURE;
    }
    FillVertexInput(desc, records);
    FillRasterization(desc, records);
    FillOutputMerger(desc, records);
    FillPipelineInfo(desc, records);
    // The non-throwing form turns a lack of memory into a result code; the shader modules are
    // still freed on that return.
    auto* made =
        new (std::nothrow) Pipeline{.device = &device, .bindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS, .owned = true};
    if (made == nullptr) {
        return Result::OUT_OF_MEMORY;
    }
    const VkPipelineCache cache = desc.pipelineCache != nullptr ? desc.pipelineCache->cache : VK_NULL_HANDLE;
    Result result = Result::SUCCESS;
    if (desc.libraryMode == PipelineLibraryMode::PIPELINE_LIBRARIES) {
        // The library path chooses its own result code, UNSUPPORTED among them, while the direct
        // path reports any Vulkan error as FAILURE.
        result = CreateFromLibraries(device, desc, records, cache, *made);
    } else if (vkCreateGraphicsPipelines(device.device, cache, 1, &records.info, nullptr, &made->pipeline) !=
               VK_SUCCESS) {
        result = Result::FAILURE;
    }
    if (result != Result::SUCCESS) {
        // Only the new object needs deleting here; the records and shader modules clean up after
        // themselves.
        delete made;
        return result;
    }
    pipeline = made;
    return Result::SUCCESS;
}

}  // namespace

void FillGraphicsPipelineCalls(CoreInterface& core) {
    // CreateGraphicsPipeline has internal linkage, so code outside this file reaches it through
    // this pointer. The other entries of the table are left alone.
    core.CreateGraphicsPipeline = CreateGraphicsPipeline;
}

}  // namespace nri
