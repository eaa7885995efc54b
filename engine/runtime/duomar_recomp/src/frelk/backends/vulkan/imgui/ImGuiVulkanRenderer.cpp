/*
 * Draws Dear ImGui's output with Vulkan through a single process-wide renderer held by Current().
 * Init builds the layouts, pool and sampler; the pipeline and font atlas wait for the first
 * NewFrame, which needs a current ImGui context. RenderDrawData then copies the frame's geometry
 * into the next slot of a ring of host-visible buffers and records the draws into the caller's
 * command buffer. A texture is a descriptor set whose handle doubles as ImGui's texture id, so it
 * comes back unchanged in the draw commands. No lock guards the shared renderer, so callers must
 * not overlap these calls.
 */
#include "frelk/backends/vulkan/imgui/ImGuiVulkanRenderer.h"

#include <imgui.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "frelk/backends/vulkan/VulkanChoiceRules.h"
#include "frelk/backends/vulkan/imgui/ImGuiVulkanShaders.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/shaders/ShadercCompilation.h"
#include "frelk/backends/vulkan/VulkanCheck.h"

namespace {

using Frelk::CheckVk;
using Frelk::VkStruct;
using Frelk::VulkanReleaseQueue;

// Shutdown compares this pointer, not the text, to tell whether the ImGui context still names this
// renderer.
constexpr const char* kBackendName = "frelk_vulkan_overlay";
// ImDrawIdx is 16 bits unless ImGui is configured otherwise, so the Vulkan index type follows its
// size.
constexpr VkIndexType kIndexType = sizeof(ImDrawIdx) == 2 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32;
// Buffers grow in whole steps so a frame a few vertices larger does not reallocate every time.
constexpr VkDeviceSize kBufferGranule = 64 * 1024;

// A size of 0 means nothing usable is held. EnsureCapacity sets the size as its last step, so a
// buffer whose creation failed halfway still reads as empty and is rebuilt on the next request.
struct HostBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
};

// The geometry of one frame in flight.
struct FrameGeometry {
    HostBuffer vertices;
    HostBuffer indices;
};

// The set is filled in last, after the upload has finished. An image without a set is therefore a
// font whose creation stopped partway.
struct FontTexture {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
};

// Handles start null and are filled in as objects are created, which is how DestroyRenderer knows
// what there is to release.
struct Renderer {
    ImGui_ImplVulkan_InitInfo info;
    VkPhysicalDeviceMemoryProperties memoryProperties{};
    // Non-null when the renderer made its own pool. Allocation and freeing go through the pool
    // field below, which holds either this handle or the caller's.
    VkDescriptorPool ownPool = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkSampler fontSampler = VK_NULL_HANDLE;
    FontTexture font;
    // One slot per image, used in turn by RenderDrawData; nextFrame is the slot the next call
    // takes.
    std::vector<FrameGeometry> frames;
    std::uint32_t nextFrame = 0;
    // Sets handed out by AddTexture and not yet removed; Shutdown returns them to the pool.
    std::vector<VkDescriptorSet> textures;
};

// Null means not initialised. It is returned by reference so that Init can install a renderer and
// Shutdown can take it out.
std::unique_ptr<Renderer>& Current() {
    static std::unique_ptr<Renderer> renderer;
    return renderer;
}

// Why Init cannot take the description; null when it can.
const char* RefusalReason(const ImGui_ImplVulkan_InitInfo* info) {
    if (Current()) {
        return "it is already initialised";
    }
    if (info == nullptr) {
        return "no description was given";
    }
    if (info->PhysicalDevice == VK_NULL_HANDLE || info->Device == VK_NULL_HANDLE || info->Queue == VK_NULL_HANDLE) {
        return "the physical device, device or queue is missing";
    }
    if (info->RenderPass == VK_NULL_HANDLE) {
        return "the render pass is missing";
    }
    // A minimum of 2 with 3 images passes; a minimum of 2 with 1 image is refused. This also
    // guarantees that the frame ring has at least two slots.
    if (info->MinImageCount < 2 || info->ImageCount < info->MinImageCount) {
        return "the image count is below the minimum or the minimum is below 2";
    }
    if (info->DescriptorPool == VK_NULL_HANDLE && info->DescriptorPoolSize == 0) {
        return "neither a descriptor pool nor a pool size was given";
    }
    return nullptr;
}

// Resetting the struct at the end makes a second call harmless and lets EnsureCapacity refill it.
// There is no wait here, so the GPU must already be done with the buffer.
void DestroyBuffer(VkDevice device, HostBuffer& buffer) {
    if (buffer.buffer != VK_NULL_HANDLE) {
        VulkanReleaseQueue::DestroyNow(device, buffer.buffer);
    }
    if (buffer.memory != VK_NULL_HANDLE) {
        VulkanReleaseQueue::DestroyNow(device, buffer.memory);
    }
    buffer = {};
}

// Releases in reverse order of dependency: the set refers to the view, the view to the image, and
// the image is bound to the memory. Null members are skipped, so a font that was only partly
// created can be passed in.
void DestroyFont(Renderer& renderer) {
    const VkDevice device = renderer.info.Device;
    FontTexture& font = renderer.font;
    if (font.set != VK_NULL_HANDLE) {
        CheckVk(VulkanReleaseQueue::FreeNow(device, renderer.pool, std::span<const VkDescriptorSet>(&font.set, 1)),
                "vkFreeDescriptorSets(ImGui font)");
    }
    if (font.view != VK_NULL_HANDLE) {
        VulkanReleaseQueue::DestroyNow(device, font.view);
    }
    if (font.image != VK_NULL_HANDLE) {
        VulkanReleaseQueue::DestroyNow(device, font.image);
    }
    if (font.memory != VK_NULL_HANDLE) {
        VulkanReleaseQueue::DestroyNow(device, font.memory);
    }
    font = {};
}

// The one place every object of the renderer is released; safe on a partly built renderer.
void DestroyRenderer(Renderer& renderer) {
    const VkDevice device = renderer.info.Device;
    for (FrameGeometry& frame : renderer.frames) {
        DestroyBuffer(device, frame.vertices);
        DestroyBuffer(device, frame.indices);
    }
    renderer.frames.clear();
    if (renderer.ownPool == VK_NULL_HANDLE && renderer.pool != VK_NULL_HANDLE) {
        // A pool of the caller's outlives the renderer: give back every set taken from it.
        if (!renderer.textures.empty()) {
            CheckVk(VulkanReleaseQueue::FreeNow(device, renderer.pool, renderer.textures),
                    "vkFreeDescriptorSets(ImGui textures)");
        }
        DestroyFont(renderer);
    } else {
        // With the handle cleared, DestroyFont skips the set and releases just the view, image and
        // memory. Destroying a Vulkan pool frees the sets taken from it, so the texture sets need
        // no separate free either.
        renderer.font.set = VK_NULL_HANDLE;  // freed with the pool
        DestroyFont(renderer);
    }
    renderer.textures.clear();
    if (renderer.ownPool != VK_NULL_HANDLE) {
        VulkanReleaseQueue::DestroyNow(device, renderer.ownPool);
    }
    if (renderer.pipeline != VK_NULL_HANDLE) {
        VulkanReleaseQueue::DestroyNow(device, renderer.pipeline);
    }
    if (renderer.pipelineLayout != VK_NULL_HANDLE) {
        VulkanReleaseQueue::DestroyNow(device, renderer.pipelineLayout);
    }
    if (renderer.setLayout != VK_NULL_HANDLE) {
        VulkanReleaseQueue::DestroyNow(device, renderer.setLayout);
    }
    if (renderer.fontSampler != VK_NULL_HANDLE) {
        VulkanReleaseQueue::DestroyNow(device, renderer.fontSampler);
    }
}

// The descriptor set layout, pipeline layout, pool and font sampler: everything AddTexture needs, so
// textures can be registered before the first frame.
void CreateDeviceObjects(Renderer& renderer) {
    // Each handle goes straight into the renderer as it is created, so if a later step throws,
    // Init can pass the same object to DestroyRenderer.
    const VkDevice device = renderer.info.Device;
    VkDescriptorSetLayoutBinding binding{};
    // The font and the registered textures share this one-binding layout, so a single pipeline
    // draws both and switching texture is just a set bind.
    binding.binding = 0;
    binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    binding.descriptorCount = 1;
    binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    auto setLayoutInfo = VkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    setLayoutInfo.bindingCount = 1;
    setLayoutInfo.pBindings = &binding;
    CheckVk(vkCreateDescriptorSetLayout(device, &setLayoutInfo, nullptr, &renderer.setLayout),
            "vkCreateDescriptorSetLayout(ImGui)");

    // Sixteen bytes: an x and y scale followed by an x and y offset, in the order SetupRenderState
    // writes them.
    VkPushConstantRange transform{VK_SHADER_STAGE_VERTEX_BIT, 0, 4 * sizeof(float)};
    auto layoutInfo = VkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &renderer.setLayout;
    layoutInfo.pushConstantRangeCount = 1;
    layoutInfo.pPushConstantRanges = &transform;
    CheckVk(vkCreatePipelineLayout(device, &layoutInfo, nullptr, &renderer.pipelineLayout),
            "vkCreatePipelineLayout(ImGui)");

    // A caller's pool must allow sets to be freed one by one, because RemoveTexture and
    // DestroyFont do that.
    renderer.pool = renderer.info.DescriptorPool;
    if (renderer.pool == VK_NULL_HANDLE) {
        VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, renderer.info.DescriptorPoolSize};
        auto poolInfo = VkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
        // Without this flag Vulkan does not permit vkFreeDescriptorSets on the pool.
        poolInfo.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
        // Each set holds exactly one descriptor, so the same number serves as set count and
        // descriptor count: 128 sets use 128 image samplers.
        poolInfo.maxSets = renderer.info.DescriptorPoolSize;
        poolInfo.poolSizeCount = 1;
        poolInfo.pPoolSizes = &size;
        CheckVk(vkCreateDescriptorPool(device, &poolInfo, nullptr, &renderer.ownPool), "vkCreateDescriptorPool(ImGui)");
        renderer.pool = renderer.ownPool;
    }

    auto samplerInfo = VkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    samplerInfo.magFilter = VK_FILTER_LINEAR;
    samplerInfo.minFilter = VK_FILTER_LINEAR;
    samplerInfo.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    samplerInfo.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    samplerInfo.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    samplerInfo.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    samplerInfo.maxLod = 1.0f;
    CheckVk(vkCreateSampler(device, &samplerInfo, nullptr, &renderer.fontSampler), "vkCreateSampler(ImGui font)");
    // The slots start without buffers; the first draw that uses a slot allocates them.
    // RefusalReason has ensured a count of at least 2, so the modulo in RenderDrawData cannot
    // divide by zero.
    renderer.frames.resize(renderer.info.ImageCount);
}

// Compiles the GLSL source at run time, so a shader error surfaces when the pipeline is first
// built and not during Init. The caller owns the returned module.
VkShaderModule CreateShaderModule(VkDevice device, std::string_view source, Frelk::Renderer::SpirvStage stage,
                                  const char* name) {
    const std::vector<std::uint32_t> words = Frelk::Renderer::CompileShadercSpirv(source, stage, name);
    auto info = VkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    // Vulkan wants the size in bytes while the vector counts 32-bit words: 500 words are 2000
    // bytes.
    info.codeSize = words.size() * sizeof(std::uint32_t);
    info.pCode = words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    CheckVk(vkCreateShaderModule(device, &info, nullptr, &module), "vkCreateShaderModule(ImGui)");
    return module;
}

// Returns the pipeline without storing it, leaving EnsurePipeline to keep it and to release the
// shader modules on success and failure alike. The result can be used only in render passes
// compatible with the one in the init description, at the same subpass.
VkPipeline BuildPipeline(const Renderer& renderer, VkShaderModule vertex, VkShaderModule fragment) {
    VkPipelineShaderStageCreateInfo stages[2] = {
        VkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO),
        VkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO)};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vertex;
    stages[0].pName = "main";
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fragment;
    stages[1].pName = "main";

    const VkVertexInputBindingDescription binding{0, sizeof(ImDrawVert), VK_VERTEX_INPUT_RATE_VERTEX};
    // Position and texture coordinate are float pairs; the colour is four packed bytes that UNORM
    // turns into values from 0 to 1. With ImGui's default vertex the offsets are 0, 8 and 16 in a
    // 20-byte stride, and offsetof keeps them right for a customised one.
    const VkVertexInputAttributeDescription attributes[3] = {
        {0, 0, VK_FORMAT_R32G32_SFLOAT, static_cast<std::uint32_t>(offsetof(ImDrawVert, pos))},
        {1, 0, VK_FORMAT_R32G32_SFLOAT, static_cast<std::uint32_t>(offsetof(ImDrawVert, uv))},
        {2, 0, VK_FORMAT_R8G8B8A8_UNORM, static_cast<std::uint32_t>(offsetof(ImDrawVert, col))}};
    auto vertexInput =
        VkStruct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    vertexInput.vertexBindingDescriptionCount = 1;
    vertexInput.pVertexBindingDescriptions = &binding;
    vertexInput.vertexAttributeDescriptionCount = 3;
    vertexInput.pVertexAttributeDescriptions = attributes;
    auto assembly =
        VkStruct<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    // Only the counts are fixed here. The rectangles are dynamic state, so a resized framebuffer
    // needs no new pipeline.
    auto viewport = VkStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    auto raster =
        VkStruct<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // With culling off, triangles are drawn whichever way they wind, so the front face setting
    // below does not affect what appears.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    auto multisample =
        VkStruct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    // Must equal the sample count of the subpass's colour attachment, as Vulkan requires the two
    // to match.
    multisample.rasterizationSamples = renderer.info.MSAASamples;
    // Straight alpha over what the pass holds; the target's alpha accumulates coverage.
    VkPipelineColorBlendAttachmentState blend{};
    // For example, source colour 1.0 at alpha 0.5 over a stored 0.2 gives 0.5 + 0.1 = 0.6. Alpha
    // 0.5 over a stored alpha of 0.5 gives 0.5 + 0.25 = 0.75, where a source factor of SRC_ALPHA
    // would give just 0.5.
    blend.blendEnable = VK_TRUE;
    blend.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
    blend.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blend.colorBlendOp = VK_BLEND_OP_ADD;
    blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blend.alphaBlendOp = VK_BLEND_OP_ADD;
    blend.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    auto colorBlend =
        VkStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    colorBlend.attachmentCount = 1;
    colorBlend.pAttachments = &blend;
    // The overlay pass may carry a depth attachment; the overlay neither tests nor writes it.
    auto depth =
        VkStruct<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    const VkDynamicState dynamicStates[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    auto dynamic = VkStruct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamicStates;

    auto info = VkStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    // Vulkan requires this pointer when the subpass has a depth attachment, even with both depth
    // test and write off.
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &colorBlend;
    info.pDynamicState = &dynamic;
    info.layout = renderer.pipelineLayout;
    info.renderPass = renderer.info.RenderPass;
    info.subpass = renderer.info.Subpass;
    VkPipeline pipeline = VK_NULL_HANDLE;
    // The pipeline cache may be null; Vulkan then builds the pipeline without one.
    const VkResult result =
        vkCreateGraphicsPipelines(renderer.info.Device, renderer.info.PipelineCache, 1, &info, nullptr, &pipeline);
    CheckVk(result, "vkCreateGraphicsPipelines(ImGui)");
    return pipeline;
}

// Builds the pipeline once and keeps it until shutdown. If compilation or creation throws, the
// field stays null and the next call tries again from the start.
void EnsurePipeline(Renderer& renderer) {
    if (renderer.pipeline != VK_NULL_HANDLE) {
        return;
    }
    const VkDevice device = renderer.info.Device;
    using Frelk::Renderer::SpirvStage;
    const VkShaderModule vertex =
        CreateShaderModule(device, Frelk::ImGuiVulkan::VertexShaderGlsl(), SpirvStage::Vertex, "imgui_overlay.vert");
    // Declared outside the try block and set to null so that the handler has a defined value when
    // compiling the fragment shader is what failed.
    VkShaderModule fragment = VK_NULL_HANDLE;
    try {
        fragment = CreateShaderModule(device, Frelk::ImGuiVulkan::FragmentShaderGlsl(), SpirvStage::Fragment,
                                      "imgui_overlay.frag");
        renderer.pipeline = BuildPipeline(renderer, vertex, fragment);
    } catch (...) {
        VulkanReleaseQueue::DestroyNow(device, fragment);
        VulkanReleaseQueue::DestroyNow(device, vertex);
        throw;
    }
    // Vulkan needs shader modules only while the pipeline is being created, so both can go now.
    VulkanReleaseQueue::DestroyNow(device, fragment);
    VulkanReleaseQueue::DestroyNow(device, vertex);
}

// Makes one separate allocation for one resource. The memory type has to be among those the
// resource's requirements allow as well as have the requested properties. The caller binds the
// memory at offset 0 and owns it.
VkDeviceMemory AllocateMemory(const Renderer& renderer, VkMemoryRequirements requirements,
                              VkMemoryPropertyFlags properties, const char* what) {
    auto info = VkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    info.allocationSize = requirements.size;
    info.memoryTypeIndex =
        Frelk::VulkanRules::FindMemoryType(renderer.memoryProperties, requirements.memoryTypeBits, properties);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    CheckVk(vkAllocateMemory(renderer.info.Device, &info, nullptr, &memory), what);
    return memory;
}

// A host-visible, coherent buffer of at least `size` bytes; the old contents are not kept.
void EnsureCapacity(const Renderer& renderer, HostBuffer& buffer, VkDeviceSize size, VkBufferUsageFlags usage) {
    // Buffers grow but do not shrink, so after the largest frame has passed through a slot no more
    // allocations happen there. A request of 0 bytes returns here and may leave the buffer null,
    // so callers ask for at least one byte.
    if (buffer.size >= size) {
        return;
    }
    const VkDevice device = renderer.info.Device;
    // The old buffer goes at once, so no submitted work may still be using it. RenderDrawData
    // relies on its ring of slots for that, and the font's staging buffer starts out empty.
    DestroyBuffer(device, buffer);
    // Rounds up to a whole number of 64 KiB steps: 1 byte becomes 65536, 65536 stays as it is, and
    // 65537 becomes 131072.
    const VkDeviceSize capacity = (size + kBufferGranule - 1) / kBufferGranule * kBufferGranule;
    auto info = VkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = capacity;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    CheckVk(vkCreateBuffer(device, &info, nullptr, &buffer.buffer), "vkCreateBuffer(ImGui geometry)");
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device, buffer.buffer, &requirements);
    // Coherent memory lets the callers write through a mapping and unmap it without an explicit
    // flush.
    buffer.memory = AllocateMemory(renderer, requirements,
                                   VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                   "vkAllocateMemory(ImGui geometry)");
    CheckVk(vkBindBufferMemory(device, buffer.buffer, buffer.memory, 0), "vkBindBufferMemory(ImGui geometry)");
    // Recorded after the bind succeeds, so a failure above leaves the size at 0 and the next call
    // replaces whatever was created.
    buffer.size = capacity;
}

// Sets the combined image sampler of a fresh set from the renderer's pool.
VkDescriptorSet AllocateTextureSet(Renderer& renderer, VkSampler sampler, VkImageView view, VkImageLayout layout) {
    // Keeps no record of the set: AddTexture lists its sets for later release, while the font's
    // set is held in FontTexture. The layout given must be the one the image is in when it is
    // drawn, and the sampler and view must outlive the set's use.
    auto allocateInfo = VkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    allocateInfo.descriptorPool = renderer.pool;
    allocateInfo.descriptorSetCount = 1;
    allocateInfo.pSetLayouts = &renderer.setLayout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    CheckVk(vkAllocateDescriptorSets(renderer.info.Device, &allocateInfo, &set), "vkAllocateDescriptorSets(ImGui)");
    const VkDescriptorImageInfo image{sampler, view, layout};
    auto write = VkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    write.dstSet = set;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &image;
    vkUpdateDescriptorSets(renderer.info.Device, 1, &write, 0, nullptr);
    return set;
}

// Covers the single mip level and array layer of the font image. The ignored queue families mean
// that only layout and access change, with no transfer of ownership between queues.
VkImageMemoryBarrier FontBarrier(VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags sourceAccess,
                                 VkAccessFlags destinationAccess) {
    auto barrier = VkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    barrier.srcAccessMask = sourceAccess;
    barrier.dstAccessMask = destinationAccess;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    return barrier;
}

// Records the copy of the staging buffer into the font image and the layout changes around it, submits
// it on the renderer's queue and waits for it.
void SubmitFontCopy(const Renderer& renderer, VkBuffer staging, VkImage image, VkExtent2D extent) {
    const VkDevice device = renderer.info.Device;
    auto poolInfo = VkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    // The pool serves one short-lived command buffer, which is freed along with the pool and so
    // has no free of its own.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    poolInfo.queueFamilyIndex = renderer.info.QueueFamily;
    VkCommandPool pool = VK_NULL_HANDLE;
    CheckVk(vkCreateCommandPool(device, &poolInfo, nullptr, &pool), "vkCreateCommandPool(ImGui font)");
    VkFence fence = VK_NULL_HANDLE;
    try {
        auto allocateInfo = VkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        allocateInfo.commandPool = pool;
        allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocateInfo.commandBufferCount = 1;
        VkCommandBuffer commands = VK_NULL_HANDLE;
        CheckVk(vkAllocateCommandBuffers(device, &allocateInfo, &commands), "vkAllocateCommandBuffers(ImGui font)");
        auto beginInfo = VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
        beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        CheckVk(vkBeginCommandBuffer(commands, &beginInfo), "vkBeginCommandBuffer(ImGui font)");
        // Starting from an undefined layout lets Vulkan discard the old contents, which is fine
        // because the copy overwrites the whole image. Nothing earlier touches the image, so there
        // is no source access to wait for.
        const VkImageMemoryBarrier toTransfer = FontBarrier(
            image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT);
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr,
                             0, nullptr, 1, &toTransfer);
        // The buffer row length and image height stay zero, which tells Vulkan that rows are
        // tightly packed. That matches the atlas pixels, whose rows are exactly width * 4 bytes.
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {extent.width, extent.height, 1};
        vkCmdCopyBufferToImage(commands, staging, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        // Makes the copied texels visible to fragment shaders and moves the image into the layout
        // that the font's descriptor set declares.
        const VkImageMemoryBarrier toShader =
            FontBarrier(image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                        VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT);
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &toShader);
        CheckVk(vkEndCommandBuffer(commands), "vkEndCommandBuffer(ImGui font)");
        auto fenceInfo = VkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
        CheckVk(vkCreateFence(device, &fenceInfo, nullptr, &fence), "vkCreateFence(ImGui font)");
        auto submit = VkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &commands;
        CheckVk(vkQueueSubmit(renderer.info.Queue, 1, &submit, fence), "vkQueueSubmit(ImGui font)");
        // Waits with no practical time limit, because the command pool below and the caller's
        // staging buffer are destroyed right after and the GPU must have finished with both.
        CheckVk(vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX), "vkWaitForFences(ImGui font)");
    } catch (...) {
        VulkanReleaseQueue::DestroyNow(device, fence);
        VulkanReleaseQueue::DestroyNow(device, pool);
        throw;
    }
    VulkanReleaseQueue::DestroyNow(device, fence);
    VulkanReleaseQueue::DestroyNow(device, pool);
}

// Writes each object into the renderer's font as it is created. If a later step throws, they
// remain there for DestroyFont, which runs on the next EnsureFont or at shutdown.
void CreateFontImage(Renderer& renderer, VkExtent2D extent) {
    const VkDevice device = renderer.info.Device;
    // The format matches the four bytes per pixel that GetTexDataAsRGBA32 delivers. Transfer
    // destination usage is for the upload, sampled usage for drawing.
    const VkImageCreateInfo imageInfo = Frelk::Image2DCreateInfo(
        VK_FORMAT_R8G8B8A8_UNORM, extent, 1, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    CheckVk(vkCreateImage(device, &imageInfo, nullptr, &renderer.font.image), "vkCreateImage(ImGui font)");
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(device, renderer.font.image, &requirements);
    renderer.font.memory =
        AllocateMemory(renderer, requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, "vkAllocateMemory(ImGui font)");
    CheckVk(vkBindImageMemory(device, renderer.font.image, renderer.font.memory, 0), "vkBindImageMemory(ImGui font)");
    auto viewInfo = VkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    viewInfo.image = renderer.font.image;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
    viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    CheckVk(vkCreateImageView(device, &viewInfo, nullptr, &renderer.font.view), "vkCreateImageView(ImGui font)");
}

// Uploads the current context's font atlas through a staging buffer and makes its set the atlas's
// texture id. An atlas whose id is no longer the renderer's set (cleared after a rebuild) is uploaded
// again.
void EnsureFont(Renderer& renderer) {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    if (renderer.font.set != VK_NULL_HANDLE && atlas.TexID == reinterpret_cast<ImTextureID>(renderer.font.set)) {
        return;
    }
    // Testing the image and not the set also catches a font left unfinished by an earlier failure.
    // The wait is needed because submitted frames may still sample the old image.
    if (renderer.font.image != VK_NULL_HANDLE) {
        CheckVk(vkDeviceWaitIdle(renderer.info.Device), "vkDeviceWaitIdle(ImGui font)");
        DestroyFont(renderer);
    }
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // Builds the atlas if that has not happened yet. The pixels belong to the atlas and are not
    // freed here.
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    const VkExtent2D extent{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    // The width is widened to 64 bits first so the product cannot overflow 32 bits. A 512 by 64
    // atlas takes 131072 bytes.
    const VkDeviceSize bytes = VkDeviceSize{extent.width} * extent.height * 4;
    CreateFontImage(renderer, extent);

    // Starts empty, so EnsureCapacity allocates it anew. Its capacity may be rounded above the
    // atlas size, so the mapping and the copy use the exact byte count.
    HostBuffer staging;
    try {
        EnsureCapacity(renderer, staging, bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
        void* mapped = nullptr;
        CheckVk(vkMapMemory(renderer.info.Device, staging.memory, 0, bytes, 0, &mapped), "vkMapMemory(ImGui font)");
        std::memcpy(mapped, pixels, static_cast<std::size_t>(bytes));
        vkUnmapMemory(renderer.info.Device, staging.memory);
        SubmitFontCopy(renderer, staging.buffer, renderer.font.image, extent);
    } catch (...) {
        // Only the staging buffer is local and needs releasing here; the partly made font stays
        // with the renderer.
        DestroyBuffer(renderer.info.Device, staging);
        throw;
    }
    // SubmitFontCopy has waited for the copy, so the GPU no longer reads this buffer.
    DestroyBuffer(renderer.info.Device, staging);
    renderer.font.set = AllocateTextureSet(renderer, renderer.fontSampler, renderer.font.view,
                                           VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // ImGui places this id in the commands that use the atlas, and RecordDrawLists casts it back
    // to the descriptor set to bind. It is also what the check at the top compares on the next
    // frame.
    atlas.SetTexID(reinterpret_cast<ImTextureID>(renderer.font.set));
}

// Copies every draw list's vertices and indices, one after the other, into the frame's buffers.
void UploadGeometry(const Renderer& renderer, FrameGeometry& frame, const ImDrawData& drawData) {
    // The buffers are sized from the totals but filled from the individual lists, so the totals
    // must equal the sums of the list sizes. Both totals must be above zero, since Vulkan does not
    // accept mapping zero bytes; RenderDrawData checks this.
    const VkDeviceSize vertexBytes =
        VkDeviceSize{static_cast<std::uint32_t>(drawData.TotalVtxCount)} * sizeof(ImDrawVert);
    const VkDeviceSize indexBytes =
        VkDeviceSize{static_cast<std::uint32_t>(drawData.TotalIdxCount)} * sizeof(ImDrawIdx);
    EnsureCapacity(renderer, frame.vertices, vertexBytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    EnsureCapacity(renderer, frame.indices, indexBytes, VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
    const VkDevice device = renderer.info.Device;
    void* vertices = nullptr;
    void* indices = nullptr;
    CheckVk(vkMapMemory(device, frame.vertices.memory, 0, vertexBytes, 0, &vertices), "vkMapMemory(ImGui vertices)");
    // The result is held back so that the vertex memory can be unmapped before the failure is
    // reported. Left mapped, it could not legally be mapped again for a later frame.
    const VkResult mapped = vkMapMemory(device, frame.indices.memory, 0, indexBytes, 0, &indices);
    if (mapped != VK_SUCCESS) {
        vkUnmapMemory(device, frame.vertices.memory);
        CheckVk(mapped, "vkMapMemory(ImGui indices)");
    }
    auto* vertexCursor = static_cast<ImDrawVert*>(vertices);
    auto* indexCursor = static_cast<ImDrawIdx*>(indices);
    // Indices are copied unchanged and still count from the start of their own list.
    // RecordDrawLists makes up for that with a running vertex base, so both loops must walk the
    // lists in the same order.
    for (int list = 0; list < drawData.CmdListsCount; ++list) {
        const ImDrawList& drawList = *drawData.CmdLists[list];
        std::copy_n(drawList.VtxBuffer.Data, drawList.VtxBuffer.Size, vertexCursor);
        std::copy_n(drawList.IdxBuffer.Data, drawList.IdxBuffer.Size, indexCursor);
        vertexCursor += drawList.VtxBuffer.Size;
        indexCursor += drawList.IdxBuffer.Size;
    }
    vkUnmapMemory(device, frame.indices.memory);
    vkUnmapMemory(device, frame.vertices.memory);
}

// Pipeline, geometry, viewport over the whole framebuffer and the display-to-clip transform.
void SetupRenderState(const Renderer& renderer, const FrameGeometry& frame, const ImDrawData& drawData,
                      VkCommandBuffer commands, VkExtent2D framebuffer) {
    // Also run again for ImGui's reset command. The scissor and the descriptor set are not set
    // here, because the draw loop sets them for its commands.
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, renderer.pipeline);
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(commands, 0, 1, &frame.vertices.buffer, &offset);
    vkCmdBindIndexBuffer(commands, frame.indices.buffer, 0, kIndexType);
    const VkViewport viewport{0.0f, 0.0f, static_cast<float>(framebuffer.width), static_cast<float>(framebuffer.height),
                              0.0f, 1.0f};
    vkCmdSetViewport(commands, 0, 1, &viewport);
    float transform[4];
    // Maps display coordinates to the range -1 to 1. With position 0 and width 1920, x = 0 gives
    // -1, x = 960 gives 0 and x = 1920 gives 1; a display starting at x = 100 maps 100 to -1.
    // Vulkan's clip space has y pointing down like ImGui's, so no flip is needed. The divisions
    // rely on RenderDrawData having turned away a zero display size.
    transform[0] = 2.0f / drawData.DisplaySize.x;
    transform[1] = 2.0f / drawData.DisplaySize.y;
    transform[2] = -1.0f - drawData.DisplayPos.x * transform[0];
    transform[3] = -1.0f - drawData.DisplayPos.y * transform[1];
    vkCmdPushConstants(commands, renderer.pipelineLayout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(transform), transform);
}

// The command's clip rectangle in framebuffer pixels, clamped to the framebuffer; empty when nothing
// of it is inside.
VkRect2D ClampedScissor(const ImDrawData& drawData, const ImVec4& clip, VkExtent2D framebuffer) {
    const ImVec2 scale = drawData.FramebufferScale;
    const ImVec2 origin = drawData.DisplayPos;
    // Clip rectangles are in display coordinates, so the display origin is subtracted before
    // scaling. With origin 0 and scale 2, a clip from (10, 10) to (50, 30) becomes offset (20, 20)
    // and extent 80 by 40. Clamping at 0 matters because Vulkan forbids negative scissor offsets.
    const float left = std::max((clip.x - origin.x) * scale.x, 0.0f);
    const float top = std::max((clip.y - origin.y) * scale.y, 0.0f);
    const float right = std::min((clip.z - origin.x) * scale.x, static_cast<float>(framebuffer.width));
    const float bottom = std::min((clip.w - origin.y) * scale.y, static_cast<float>(framebuffer.height));
    // Written as a negated test so that a NaN edge also ends up as the empty rectangle.
    if (!(right > left && bottom > top)) {
        return {};
    }
    // Both edges are truncated before subtracting, so neighbouring rectangles that share an edge
    // still meet. An area from 10.2 to 10.9 comes out 0 wide, and the caller skips it.
    const auto x = static_cast<std::int32_t>(left);
    const auto y = static_cast<std::int32_t>(top);
    return {{x, y},
            {static_cast<std::uint32_t>(static_cast<std::int32_t>(right) - x),
             static_cast<std::uint32_t>(static_cast<std::int32_t>(bottom) - y)}};
}

void RecordDrawLists(const Renderer& renderer, const FrameGeometry& frame, const ImDrawData& drawData,
                     VkCommandBuffer commands, VkExtent2D framebuffer) {
    SetupRenderState(renderer, frame, drawData, commands, framebuffer);
    // Remembers the last set bound so that runs of commands with the same texture bind it once.
    // Null makes the first drawn command bind.
    VkDescriptorSet bound = VK_NULL_HANDLE;
    std::uint32_t vertexBase = 0;
    std::uint32_t indexBase = 0;
    for (int list = 0; list < drawData.CmdListsCount; ++list) {
        const ImDrawList& drawList = *drawData.CmdLists[list];
        for (const ImDrawCmd& command : drawList.CmdBuffer) {
            // This value is a marker and not a real function, so it must be recognised before the
            // general callback case, which would call it.
            if (command.UserCallback == ImDrawCallback_ResetRenderState) {
                SetupRenderState(renderer, frame, drawData, commands, framebuffer);
                // Forgetting the bound set forces a new bind, since a callback before the reset
                // may have bound something else.
                bound = VK_NULL_HANDLE;
                continue;
            }
            if (command.UserCallback != nullptr) {
                // The callback replaces the draw for this command. Vulkan state it changes is not
                // restored here; a reset command after it does that.
                command.UserCallback(&drawList, &command);
                continue;
            }
            // A command without a texture has nothing to sample; binding a null set is not allowed.
            const auto set = reinterpret_cast<VkDescriptorSet>(command.GetTexID());
            const VkRect2D scissor = ClampedScissor(drawData, command.ClipRect, framebuffer);
            // Skipping comes before any state is recorded, so a clipped or empty command leaves no
            // trace in the command buffer.
            if (set == VK_NULL_HANDLE || scissor.extent.width == 0 || scissor.extent.height == 0 ||
                command.ElemCount == 0) {
                continue;
            }
            vkCmdSetScissor(commands, 0, 1, &scissor);
            if (set != bound) {
                vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, renderer.pipelineLayout, 0, 1, &set,
                                        0, nullptr);
                bound = set;
            }
            // The command's offsets are relative to its own list, so the list's start is added. If
            // the earlier lists held 100 vertices and 300 indices, a command with IdxOffset 6 and
            // VtxOffset 0 draws from index 306 with vertex offset 100.
            vkCmdDrawIndexed(commands, command.ElemCount, 1, command.IdxOffset + indexBase,
                             static_cast<std::int32_t>(command.VtxOffset + vertexBase), 0);
        }
        // Advances by the whole list even if some of its commands were skipped, because
        // UploadGeometry copied all of it.
        vertexBase += static_cast<std::uint32_t>(drawList.VtxBuffer.Size);
        indexBase += static_cast<std::uint32_t>(drawList.IdxBuffer.Size);
    }
}

}  // namespace

// The description is copied, so the caller's struct may be a temporary, but the Vulkan objects it
// names must outlive the renderer. A refusal leaves an already running renderer untouched.
bool ImGui_ImplVulkan_Init(ImGui_ImplVulkan_InitInfo* info) {
    if (const char* reason = RefusalReason(info)) {
        spdlog::error("ImGui Vulkan renderer not initialised: {}", reason);
        return false;
    }
    auto renderer = std::make_unique<Renderer>();
    renderer->info = *info;
    vkGetPhysicalDeviceMemoryProperties(info->PhysicalDevice, &renderer->memoryProperties);
    try {
        CreateDeviceObjects(*renderer);
    } catch (const std::runtime_error& error) {
        // Destroys whatever was created before the failure; the null handles mark what was not
        // reached.
        DestroyRenderer(*renderer);
        spdlog::error("ImGui Vulkan renderer not initialised: {}", error.what());
        return false;
    }
    // Installed only once complete, so the other entry points see either no renderer or one with
    // all its device objects.
    Current() = std::move(renderer);
    return true;
}

void ImGui_ImplVulkan_Shutdown() {
    std::unique_ptr<Renderer>& renderer = Current();
    if (!renderer) {
        return;
    }
    // Submitted frames may still use the pipeline, buffers and sets that are about to be
    // destroyed.
    CheckVk(vkDeviceWaitIdle(renderer->info.Device), "vkDeviceWaitIdle(ImGui shutdown)");
    if (ImGui::GetCurrentContext() != nullptr) {
        ImGuiIO& io = ImGui::GetIO();
        // Clears the atlas id only if it is this renderer's set, so that ImGui does not keep a
        // handle that is about to be freed, and an id set by someone else survives.
        if (io.Fonts->TexID == reinterpret_cast<ImTextureID>(renderer->font.set)) {
            io.Fonts->SetTexID(nullptr);
        }
        if (io.BackendRendererName == kBackendName) {
            io.BackendRendererName = nullptr;
            io.BackendFlags &= ~ImGuiBackendFlags_RendererHasVtxOffset;
        }
    }
    // Taking the renderer out first leaves Current() empty even if a release step throws, so a
    // later Init is not refused as already initialised.
    const std::unique_ptr<Renderer> released = std::move(renderer);
    DestroyRenderer(*released);
}

// Belongs before ImGui::NewFrame, which expects a built font atlas; EnsureFont sees to that.
// Without a renderer or a current context the call does nothing.
void ImGui_ImplVulkan_NewFrame() {
    Renderer* renderer = Current().get();
    if (renderer == nullptr || ImGui::GetCurrentContext() == nullptr) {
        return;
    }
    ImGuiIO& io = ImGui::GetIO();
    // Set on every frame, so a context created after Init or swapped for another gets them as
    // well.
    io.BackendRendererName = kBackendName;
    // Tells ImGui that vertex offsets in draw commands are honoured, which lets one list exceed
    // 65536 vertices with 16-bit indices. RecordDrawLists adds them to the vertex base.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    EnsurePipeline(*renderer);
    EnsureFont(*renderer);
}

// The command buffer must be recording inside a render pass compatible with the one given to Init.
// Empty draw data returns before a frame slot is used up.
void ImGui_ImplVulkan_RenderDrawData(ImDrawData* drawData, VkCommandBuffer commandBuffer) {
    Renderer* renderer = Current().get();
    if (renderer == nullptr || drawData == nullptr || commandBuffer == VK_NULL_HANDLE || drawData->TotalVtxCount <= 0 ||
        drawData->TotalIdxCount <= 0) {
        return;
    }
    const float width = drawData->DisplaySize.x * drawData->FramebufferScale.x;
    const float height = drawData->DisplaySize.y * drawData->FramebufferScale.y;
    // A minimised window gives a size of 0 and draws nothing; the negated test turns away NaN too.
    // An 800 by 600 display at scale 1.5 gives a 1200 by 900 framebuffer.
    if (!(width >= 1.0f && height >= 1.0f)) {
        return;
    }
    // Does nothing when NewFrame has already built the pipeline.
    EnsurePipeline(*renderer);
    // With 3 images, successive calls use slots 0, 1, 2, 0 and so on. A slot is overwritten
    // without checking a fence, so the GPU must have finished the draw recorded ImageCount calls
    // earlier. That holds when each frame draws once and no more than ImageCount frames are in
    // flight.
    FrameGeometry& frame = renderer->frames[renderer->nextFrame];
    renderer->nextFrame = (renderer->nextFrame + 1) % static_cast<std::uint32_t>(renderer->frames.size());
    UploadGeometry(*renderer, frame, *drawData);
    RecordDrawLists(*renderer, frame, *drawData, commandBuffer,
                    {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)});
}

// Works as soon as Init has succeeded and gives a null handle before that. The renderer owns just
// the set; the sampler and view stay the caller's and must remain valid while the set is in use.
VkDescriptorSet ImGui_ImplVulkan_AddTexture(VkSampler sampler, VkImageView imageView, VkImageLayout imageLayout) {
    Renderer* renderer = Current().get();
    if (renderer == nullptr) {
        return VK_NULL_HANDLE;
    }
    const VkDescriptorSet set = AllocateTextureSet(*renderer, sampler, imageView, imageLayout);
    renderer->textures.push_back(set);
    return set;
}

// A handle that is not on the list, such as one already removed or the font's own set, is ignored,
// so a set is not freed twice. No wait happens here: the caller must know the GPU is done with the
// set, which the overlay ensures by idling the device first.
void ImGui_ImplVulkan_RemoveTexture(VkDescriptorSet descriptorSet) {
    Renderer* renderer = Current().get();
    if (renderer == nullptr) {
        return;
    }
    const auto found = std::find(renderer->textures.begin(), renderer->textures.end(), descriptorSet);
    if (found == renderer->textures.end()) {
        return;
    }
    // Taken off the list before the free, so Shutdown does not try to free it again if this free
    // reports an error.
    renderer->textures.erase(found);
    CheckVk(VulkanReleaseQueue::FreeNow(renderer->info.Device, renderer->pool,
                                        std::span<const VkDescriptorSet>(&descriptorSet, 1)),
            "vkFreeDescriptorSets(ImGui texture)");
}
