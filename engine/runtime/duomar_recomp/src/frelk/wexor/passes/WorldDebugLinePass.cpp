/*
 * Draws a set of lines over a rendered scene by running the same vertices twice: dashed and faded
 * where the depth buffer hides them, solid where it does not. Initialize only stores handles; the
 * first Draw that gets past its early checks builds the pipelines. Draw then appends its vertices
 * to a mapped buffer belonging to the frame slot and records into the caller's command buffer, so
 * several draws of one frame share that buffer. An exception inside Draw is caught and its text
 * kept, which blocks further drawing until Initialize runs again.
 */
#include "frelk/wexor/passes/WorldDebugLinePass.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

#include "frelk/backends/vulkan/VulkanChoiceRules.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"

namespace Frelk::Wexor {

namespace {

// Starting size for the doubling in BufferCapacity, so small line sets that vary in size do not
// cause a new allocation.
constexpr VkDeviceSize kSmallestBuffer = 64 * 1024;
constexpr std::uint32_t kVariants = 3;

// Indexed by colour attachment. A pipeline uses the first 1, 7 or 8 entries, so the order must
// match the attachments bound when the lines are drawn.
constexpr std::array<VkFormat, 8> kDynamicColorFormats = {
    VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,    VK_FORMAT_R16G16B16A16_SFLOAT,
    VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R32G32B32A32_UINT, VK_FORMAT_R16G16B16A16_UNORM,
};
// Colour attachment count per pipeline variant; Draw picks the index from the attachment flags.
constexpr std::array<std::uint32_t, kVariants> kVariantAttachments = {1, 7, 8};

// Decides whether the depth format is also given as the stencil format of a dynamic rendering
// pipeline.
bool HasStencil(VkFormat format) {
    return format == VK_FORMAT_D16_UNORM_S8_UINT || format == VK_FORMAT_D24_UNORM_S8_UINT ||
           format == VK_FORMAT_D32_SFLOAT_S8_UINT;
}

// Doubles from the minimum until the request fits: 100,000 bytes gives 131,072, while anything up
// to 65,536 gives 65,536.
VkDeviceSize BufferCapacity(VkDeviceSize needed) {
    VkDeviceSize capacity = kSmallestBuffer;
    while (capacity < needed) {
        capacity *= 2;
    }
    return capacity;
}

// Returns a module the caller must destroy. Empty SPIR-V is treated like a failed creation and
// throws, so a null module is never returned.
VkShaderModule Compile(Renderer::CachedPassShaderCompiler& compiler, VkDevice device, const std::string& source,
                       Renderer::SpirvStage stage, const char* name) {
    const std::vector<std::uint32_t> spirv = compiler.Resolve(source, stage, name, {});
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    // Vulkan wants the size in bytes, while the vector counts 32-bit words.
    info.codeSize = spirv.size() * sizeof(std::uint32_t);
    info.pCode = spirv.data();
    VkShaderModule module = VK_NULL_HANDLE;
    if (spirv.empty() || vkCreateShaderModule(device, &info, nullptr, &module) != VK_SUCCESS) {
        throw std::runtime_error(std::string("cannot create ") + name);
    }
    return module;
}

}  // namespace

// Expands each line into a screen-space quad. The ends are projected to pixels, the corner is
// pushed out by viewport.z (half the line width) across and along the line, and that offset is
// divided by half_extent and multiplied by w so the later perspective divide leaves it at a
// constant pixel size. A 100 pixel line with half width 1.5 becomes a 103 by 3 pixel quad. A line
// shorter than 0.0001 pixels takes a horizontal direction, which avoids dividing by zero and
// leaves a small square.
std::string BuildWorldDebugLineVertexShader() {
    return R"(#version 450
layout(location = 0) in vec4 clip_from;
layout(location = 1) in vec4 clip_to;
layout(location = 2) in vec4 color;
layout(location = 3) in vec2 corner;
layout(push_constant) uniform LineState {
    vec4 viewport;
    vec4 style;
} state;
layout(location = 0) out vec4 line_color;
layout(location = 1) noperspective out float line_distance;

void main() {
    vec2 half_extent = 0.5 * state.viewport.xy;
    vec2 from_pixels = clip_from.xy / clip_from.w * half_extent;
    vec2 to_pixels = clip_to.xy / clip_to.w * half_extent;
    vec2 delta = to_pixels - from_pixels;
    float len = length(delta);
    vec2 along = len > 0.0001 ? delta / len : vec2(1.0, 0.0);
    vec2 across = vec2(-along.y, along.x);
    bool at_end = corner.x > 0.5;
    vec4 clip = at_end ? clip_to : clip_from;
    // Half the width past each end: square caps.
    vec2 offset = (across * corner.y + along * (at_end ? 1.0 : -1.0)) * state.viewport.z;
    clip.xy += offset / half_extent * clip.w;
    gl_Position = clip;
    line_color = color;
    line_distance = at_end ? len : 0.0;
}
)";
}

// viewport.w selects the hidden style. With style.y at 9, distances 0 to 9 are kept, those above 9
// and below 18 are discarded, and the pattern repeats. The distance is interpolated without
// perspective, so dashes keep an even length on screen however the line recedes. The LineState
// block must stay identical to the one in the vertex shader, as both read the same push constants.
std::string BuildWorldDebugLineFragmentShader() {
    return R"(#version 450
layout(location = 0) in vec4 line_color;
layout(location = 1) noperspective in float line_distance;
layout(push_constant) uniform LineState {
    vec4 viewport;
    vec4 style;
} state;
layout(location = 0) out vec4 out_color;

void main() {
    float alpha = line_color.a;
    if (state.viewport.w > 0.5) {
        // Dashes of style.y pixels with equal gaps.
        if (mod(line_distance, 2.0 * state.style.y) > state.style.y) {
            discard;
        }
        alpha *= state.style.x;
    }
    out_color = vec4(line_color.rgb, alpha);
}
)";
}

struct WorldDebugLinePass::Impl {
    // Plain handles with no destructor, so growing the vector can copy slots freely; the Vulkan
    // objects are released only through DestroyBuffer.
    struct BufferSlot {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        VkDeviceSize capacity = 0;
        // Stays mapped for the life of the buffer, so Draw can copy straight into it.
        void* mapped = nullptr;
        // Frame that last wrote here; a different serial lets Draw start again from offset 0.
        std::uint64_t frameSerial = 0;
        // Bytes already taken by draws of the current frame, and so the offset of the next one.
        VkDeviceSize used = 0;
    };

    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    // Not owned. It is first used when Draw builds the pipelines, so it has to outlive Initialize.
    Renderer::CachedPassShaderCompiler* compiler = nullptr;
    VkRenderPass primary = VK_NULL_HANDLE;
    VkRenderPass multiAttachment = VK_NULL_HANDLE;
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
    bool dynamicRendering = false;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    VkPipelineCache cache = VK_NULL_HANDLE;
    bool ready = false;
    bool pipelinesBuilt = false;
    // Text of the exception that stopped drawing. While it is not empty, Draw returns false at
    // once.
    std::string reason;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    // [variant][0 visible, 1 hidden]
    std::array<std::array<VkPipeline, 2>, kVariants> pipelines{};
    // Indexed by frame slot and grown on demand by Draw.
    std::vector<BufferSlot> slots;

    void BuildPipelines();
    VkPipeline CreatePipeline(std::uint32_t variant, VkCompareOp compare, VkShaderModule vertex,
                              VkShaderModule fragment) const;
    void EnsureCapacity(BufferSlot& slot, VkDeviceSize needed);
    void DestroyBuffer(BufferSlot& slot) const;
};

// Builds one pipeline for a given attachment count and depth comparison. The layout must exist
// already, and the shader modules remain the caller's to destroy.
VkPipeline WorldDebugLinePass::Impl::CreatePipeline(std::uint32_t variant, VkCompareOp compare, VkShaderModule vertex,
                                                    VkShaderModule fragment) const {
    const std::array<VkPipelineShaderStageCreateInfo, 2> stages = {{
        {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_VERTEX_BIT, vertex, "main",
         nullptr},
        {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_FRAGMENT_BIT, fragment,
         "main", nullptr},
    }};
    const VkVertexInputBindingDescription binding{0, sizeof(WorldDebugLineVertex), VK_VERTEX_INPUT_RATE_VERTEX};
    const std::array<VkVertexInputAttributeDescription, 4> attributes = {{
        {0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(WorldDebugLineVertex, clip_from)},
        {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(WorldDebugLineVertex, clip_to)},
        {2, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(WorldDebugLineVertex, color)},
        {3, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(WorldDebugLineVertex, corner)},
    }};
    VkPipelineVertexInputStateCreateInfo vertexInput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    vertexInput.vertexBindingDescriptionCount = 1;
    vertexInput.pVertexBindingDescriptions = &binding;
    vertexInput.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(attributes.size());
    vertexInput.pVertexAttributeDescriptions = attributes.data();
    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // Both faces are kept, so the winding of a quad's triangles has no effect.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = samples;
    VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    depth.depthTestEnable = VK_TRUE;
    // The hidden and visible draws both test against the scene's depth. Writing depth in the first
    // would change the result of the second.
    depth.depthWriteEnable = VK_FALSE;
    depth.depthCompareOp = compare;
    // Colour 0 blends over the scene and keeps its alpha; the guides are left untouched.
    const std::uint32_t count = kVariantAttachments[variant];
    // Zero initialisation leaves blending off and the write mask empty for attachments 1 and up,
    // which is what protects the guides. It also suits the integer format at index 6, which cannot
    // be blended. Having attachment 0 differ from the rest relies on the independentBlend device
    // feature.
    std::array<VkPipelineColorBlendAttachmentState, 8> blends{};
    blends[0].blendEnable = VK_TRUE;
    blends[0].srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
    blends[0].dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blends[0].colorBlendOp = VK_BLEND_OP_ADD;
    // Source alpha counts for nothing and destination alpha is kept whole, so a line of alpha 0.25
    // mixes colour as 0.25 line plus 0.75 scene without altering stored alpha.
    blends[0].srcAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
    blends[0].dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    blends[0].alphaBlendOp = VK_BLEND_OP_ADD;
    blends[0].colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    blend.attachmentCount = count;
    blend.pAttachments = blends.data();
    // Keeping these dynamic means a change of render size needs no new pipeline, but Draw has to
    // set both before drawing.
    const std::array<VkDynamicState, 2> dynamics = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = static_cast<std::uint32_t>(dynamics.size());
    dynamic.pDynamicStates = dynamics.data();

    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    // Declared outside the branch because info.pNext may point to it until the pipeline is
    // created.
    VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    if (dynamicRendering) {
        if (depthFormat == VK_FORMAT_UNDEFINED) {
            throw std::runtime_error("world debug lines: dynamic depth format is invalid");
        }
        rendering.colorAttachmentCount = count;
        rendering.pColorAttachmentFormats = kDynamicColorFormats.data();
        rendering.depthAttachmentFormat = depthFormat;
        rendering.stencilAttachmentFormat = HasStencil(depthFormat) ? depthFormat : VK_FORMAT_UNDEFINED;
        info.pNext = &rendering;
    } else {
        // Subpass 0 is used, as info.subpass stays zero. BuildPipelines makes variants 0 and 1
        // together, so without dynamic rendering both render passes must be non-null even if only
        // one is ever drawn to.
        info.renderPass = variant == 0 ? primary : multiAttachment;
        if (info.renderPass == VK_NULL_HANDLE) {
            throw std::runtime_error("world debug lines: render pass is unavailable");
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
        throw std::runtime_error("cannot create a world debug line pipeline");
    }
    return pipeline;
}

// Runs once, from the first Draw that needs it. On failure the layout and any finished pipelines
// stay in the members, where Shutdown releases them.
void WorldDebugLinePass::Impl::BuildPipelines() {
    // The size must cover the two vec4 members of LineState, and both stages are named because
    // both shaders read them.
    const VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                                    sizeof(WorldDebugLineState)};
    VkPipelineLayoutCreateInfo layoutInfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layoutInfo.pushConstantRangeCount = 1;
    layoutInfo.pPushConstantRanges = &range;
    if (vkCreatePipelineLayout(device, &layoutInfo, nullptr, &layout) != VK_SUCCESS) {
        layout = VK_NULL_HANDLE;
        throw std::runtime_error("cannot create the world debug line pipeline layout");
    }
    const VkShaderModule vertex = Compile(*compiler, device, BuildWorldDebugLineVertexShader(),
                                          Renderer::SpirvStage::Vertex, kWorldDebugLineVertexShaderName);
    // Starts null so the catch block has a defined value when compiling the fragment shader is
    // what throws.
    VkShaderModule fragment = VK_NULL_HANDLE;
    try {
        fragment = Compile(*compiler, device, BuildWorldDebugLineFragmentShader(), Renderer::SpirvStage::Fragment,
                           kWorldDebugLineFragmentShaderName);
        for (std::uint32_t variant = 0; variant < kVariants; ++variant) {
            // Eight attachments exist only with dynamic rendering.
            if (variant == 2 && !dynamicRendering) {
                continue;
            }
            // The two comparisons are complementary: a fragment at scene depth 0.5 is visible at
            // 0.5 or less and hidden above it, so no fragment is drawn by both pipelines.
            pipelines[variant][0] = CreatePipeline(variant, VK_COMPARE_OP_LESS_OR_EQUAL, vertex, fragment);
            pipelines[variant][1] = CreatePipeline(variant, VK_COMPARE_OP_GREATER, vertex, fragment);
        }
    } catch (...) {
        VulkanReleaseQueue::DestroyNow(device, vertex);
        VulkanReleaseQueue::DestroyNow(device, fragment);
        throw;
    }
    // Shader modules are needed only while pipelines are being created, so they can go now.
    VulkanReleaseQueue::DestroyNow(device, vertex);
    VulkanReleaseQueue::DestroyNow(device, fragment);
    // Set last, so that a throw above leaves it false.
    pipelinesBuilt = true;
}

// Resets the handles and capacity so that EnsureCapacity sees an empty slot. The slot's serial and
// used count are left to the callers.
void WorldDebugLinePass::Impl::DestroyBuffer(BufferSlot& slot) const {
    if (slot.mapped != nullptr) {
        vkUnmapMemory(device, slot.memory);
    }
    VulkanReleaseQueue::DestroyNow(device, slot.buffer);
    VulkanReleaseQueue::DestroyNow(device, slot.memory);
    slot.buffer = VK_NULL_HANDLE;
    slot.memory = VK_NULL_HANDLE;
    slot.mapped = nullptr;
    slot.capacity = 0;
}

// Keeps a buffer that is big enough, otherwise replaces it without copying the old contents. The
// old buffer is destroyed at once, so the GPU must have finished the earlier frame that used this
// slot.
void WorldDebugLinePass::Impl::EnsureCapacity(BufferSlot& slot, VkDeviceSize needed) {
    if (slot.capacity >= needed && slot.buffer != VK_NULL_HANDLE) {
        return;
    }
    DestroyBuffer(slot);
    slot.used = 0;
    const VkDeviceSize capacity = BufferCapacity(needed);
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = capacity;
    info.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(device, &info, nullptr, &slot.buffer) != VK_SUCCESS) {
        slot.buffer = VK_NULL_HANDLE;
        throw std::runtime_error("cannot create the world debug line buffer");
    }
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device, slot.buffer, &requirements);
    VkPhysicalDeviceMemoryProperties memory{};
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memory);
    // Coherent memory makes the copy in Draw visible to the device without an explicit flush.
    constexpr VkMemoryPropertyFlags kHost = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    std::uint32_t type = 0;
    // Swaps the lookup's own error for one that names this pass, since the text ends up in
    // UnavailableReason.
    try {
        type = VulkanRules::FindMemoryType(memory, requirements.memoryTypeBits, kHost);
    } catch (const std::runtime_error&) {
        throw std::runtime_error("world debug lines have no host-visible memory type");
    }
    VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = type;
    if (vkAllocateMemory(device, &allocate, nullptr, &slot.memory) != VK_SUCCESS) {
        slot.memory = VK_NULL_HANDLE;
        throw std::runtime_error("cannot create the world debug line buffer");
    }
    if (vkBindBufferMemory(device, slot.buffer, slot.memory, 0) != VK_SUCCESS ||
        vkMapMemory(device, slot.memory, 0, VK_WHOLE_SIZE, 0, &slot.mapped) != VK_SUCCESS) {
        slot.mapped = nullptr;
        throw std::runtime_error("cannot map the world debug line buffer");
    }
    // Recorded only after mapping succeeds. A failure earlier leaves capacity at 0, so a
    // half-built slot is not taken for a usable one.
    slot.capacity = capacity;
}

WorldDebugLinePass::WorldDebugLinePass() : impl_(std::make_unique<Impl>()) {}

WorldDebugLinePass::~WorldDebugLinePass() {
    Shutdown();
}

// Can be called again to switch device or render targets, and this is the one place that clears a
// stored failure. No Vulkan objects are created here; a null device just leaves the pass not
// ready.
void WorldDebugLinePass::Initialize(VkPhysicalDevice physicalDevice, VkDevice device,
                                    Renderer::CachedPassShaderCompiler& compiler, VkRenderPass primary,
                                    VkRenderPass multiAttachment, VkSampleCountFlagBits samples, bool dynamicRendering,
                                    VkFormat depthFormat, VkPipelineCache cache) {
    // Must come before the fields are overwritten, because the old objects have to be destroyed
    // with the old device.
    Shutdown();
    Impl& impl = *impl_;
    impl.physicalDevice = physicalDevice;
    impl.device = device;
    impl.compiler = &compiler;
    impl.primary = primary;
    impl.multiAttachment = multiAttachment;
    impl.samples = samples;
    impl.dynamicRendering = dynamicRendering;
    impl.depthFormat = depthFormat;
    impl.cache = cache;
    impl.reason.clear();
    impl.ready = device != VK_NULL_HANDLE;
}

// Returns true only when both draws were recorded. False covers nothing to draw, a missing
// variant, a full buffer and a caught error; of these only the error sets the reason, so the
// others can succeed on a later call.
bool WorldDebugLinePass::Draw(VkCommandBuffer commandBuffer, std::uint32_t frameSlot, std::uint64_t frameSerial,
                              std::uint32_t width, std::uint32_t height, const WorldDebugLineSet& set,
                              const std::array<float, 16>& worldToClip, const std::array<float, 2>& clipOffset,
                              const RendererDuomar::PicaAttachmentRequirements& attachments) {
    Impl& impl = *impl_;
    if (!impl.ready || !impl.reason.empty() || width == 0 || height == 0 || commandBuffer == VK_NULL_HANDLE ||
        set.lines.empty()) {
        return false;
    }
    try {
        if (!impl.pipelinesBuilt) {
            impl.BuildPipelines();
        }
        // No flags selects the single attachment variant. The diffuse albedo flag selects the
        // eight attachment one even when other flags are set, and any other combination selects
        // seven.
        const std::uint32_t variant =
            attachments.flags == 0
                ? 0
                : ((attachments.flags & RendererDuomar::PicaAttachmentRequirements::kDiffuseAlbedoGuide) != 0 ? 2 : 1);
        const std::array<VkPipeline, 2>& pipelines = impl.pipelines[variant];
        // Variant 2 is not built without dynamic rendering, so its handles are still null and the
        // lines are skipped.
        if (pipelines[0] == VK_NULL_HANDLE || pipelines[1] == VK_NULL_HANDLE) {
            return false;
        }
        const std::vector<WorldDebugLineVertex> vertices = BuildWorldDebugLineVertices(set, worldToClip, clipOffset);
        if (vertices.empty()) {
            return false;
        }
        if (impl.slots.size() <= frameSlot) {
            impl.slots.resize(std::size_t{frameSlot} + 1);
        }
        // Taken after the resize, which may move the slots and would leave an earlier reference
        // dangling.
        Impl::BufferSlot& slot = impl.slots[frameSlot];
        const VkDeviceSize bytes = vertices.size() * sizeof(WorldDebugLineVertex);
        // The buffer check matters for a new slot, whose serial of 0 could equal the caller's. As
        // an example, two draws of 28,000 bytes in one frame sit at offsets 0 and 28,000 of a
        // 65,536 byte buffer; a third would end at 84,000 and is refused.
        if (slot.frameSerial == frameSerial && slot.buffer != VK_NULL_HANDLE) {
            // Earlier draws of this frame still read the buffer: it cannot grow now.
            if (slot.used + bytes > slot.capacity) {
                return false;
            }
        } else {
            slot.frameSerial = frameSerial;
            slot.used = 0;
            impl.EnsureCapacity(slot, bytes);
        }
        const VkDeviceSize offset = slot.used;
        std::memcpy(static_cast<std::uint8_t*>(slot.mapped) + offset, vertices.data(), bytes);
        slot.used += bytes;

        // Sizes are given for a 720 pixel short side. At 1920 by 1080 the scale is 1.5, so a width
        // of 2 gives a half width of 1.5 and dashes are 9 pixels long. The lower limits keep lines
        // at least 1 pixel wide and dashes at least 2 pixels long on small targets.
        const float scale = static_cast<float>(std::min(width, height)) / 720.0f;
        WorldDebugLineState state;
        // The fourth value is the hidden switch read by the fragment shader; it starts at 1 for
        // the first draw.
        state.viewport = {static_cast<float>(width), static_cast<float>(height),
                          std::max(scale * set.width * 0.5f, 0.5f), 1.0f};
        state.style = {std::clamp(set.hidden_opacity, 0.0f, 1.0f), std::max(scale * 6.0f, 2.0f), 0.0f, 0.0f};
        const VkViewport viewport{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f};
        const VkRect2D scissor{{0, 0}, {width, height}};
        vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
        vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
        // Binding at this draw's offset lets both draw calls count from vertex 0.
        vkCmdBindVertexBuffers(commandBuffer, 0, 1, &slot.buffer, &offset);
        const auto count = static_cast<std::uint32_t>(vertices.size());
        // Vulkan requires a push to name every stage of the overlapping layout range, so this must
        // match the range in BuildPipelines.
        constexpr VkShaderStageFlags kStages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
        vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines[1]);
        vkCmdPushConstants(commandBuffer, impl.layout, kStages, 0, sizeof(state), &state);
        vkCmdDraw(commandBuffer, count, 1, 0, 0);
        // Switches the shader to solid lines at full line alpha. The state has to be pushed again,
        // since the earlier push recorded a copy of the old values.
        state.viewport[3] = 0.0f;
        vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines[0]);
        vkCmdPushConstants(commandBuffer, impl.layout, kStages, 0, sizeof(state), &state);
        vkCmdDraw(commandBuffer, count, 1, 0, 0);
        return true;
    } catch (const std::exception& error) {
        // Keeps the failure so that later frames do not retry the same build or allocation.
        impl.reason = error.what();
        return false;
    }
}

// Releases everything without waiting, so the GPU must no longer be using these objects. It may
// run repeatedly, as both Initialize and the destructor call it, and it leaves the stored reason
// readable.
void WorldDebugLinePass::Shutdown() {
    Impl& impl = *impl_;
    if (impl.device != VK_NULL_HANDLE) {
        for (auto& variant : impl.pipelines) {
            for (VkPipeline& pipeline : variant) {
                VulkanReleaseQueue::DestroyNow(impl.device, pipeline);
                pipeline = VK_NULL_HANDLE;
            }
        }
        VulkanReleaseQueue::DestroyNow(impl.device, impl.layout);
        for (Impl::BufferSlot& slot : impl.slots) {
            impl.DestroyBuffer(slot);
        }
    }
    impl.layout = VK_NULL_HANDLE;
    impl.slots.clear();
    impl.pipelinesBuilt = false;
    impl.ready = false;
}

// Empty while no error has been caught since the last Initialize. The reference points into the
// pass, so its text changes with later calls and it must not outlive the object.
const std::string& WorldDebugLinePass::UnavailableReason() const {
    return impl_->reason;
}

}  // namespace Frelk::Wexor
