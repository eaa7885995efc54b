// Binding and recording one frame of 1,000 owned PICA draws through the pipeline bridge and the render
// interface stand-in (descriptor set of the shared layout from the frame's ring, constant-buffer views,
// cached samplers, pipeline, root constants, vertex buffer, dynamic state, draw), against the same draws
// recorded with direct Vulkan calls (one preallocated set written with the same 31 descriptors, the same
// binds, state and draw), in the same run on lavapipe. The owned draws should cost at most twice the
// direct ones; each case prints its share of a 60 Hz frame. Command buffers are never submitted. Runs on
// lavapipe (set VK_ICD_FILENAMES when the machine has another driver). A second owned case gives every draw
// its own three uniform blocks, as the renderer's frames do.
#include <vulkan/vulkan.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "frelk/backends/vulkan/NriPicaOwnedDrawDesc.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriPicaPipelineBridge.h"
#include "platform/nri/NriBenchSupport.h"
#include "runtime/pica/shaders/PicaNriFragmentShaderVariant.h"

namespace {

using Frelk::RendererDuomar::kPicaNriDescriptorBindings;
using Frelk::RendererDuomar::NriPicaGraphicsPipelineDesc;
using Frelk::RendererDuomar::NriPicaOwnedDrawDesc;
using Frelk::RendererDuomar::NriPicaOwnedVertexStream;
using Frelk::RendererDuomar::NriPicaPipelineFactory;
using Frelk::RendererDuomar::PicaNriDescriptorKind;
using nri_bench::Fail;

// Three benchmarks time how long the CPU takes to record a frame of draws, two through the
// bridge's BindOwnedDraw and one through plain Vulkan calls. They share one Rig, built on first
// use by TheRig, whose Draw method supplies the uniform ranges and vertex data on either path, so
// the results stay comparable. Each iteration restarts the command buffer outside the timed part,
// records kDraws draws and adds the elapsed time to a running total. ReportShare turns that total
// into the printed counters once the loop has ended.
constexpr std::uint32_t kDraws = 1000;
// Room for every draw's own three blocks at 256-byte steps past the shared ones.
constexpr std::uint64_t kUniformBytes = 4096 + 3 * 256 * kDraws;
// One 60 Hz frame is about 16,666,667 ns, so a recording time of 1,000,000 ns would be reported as
// 6 percent.
constexpr double kFrameNanoseconds = 1e9 / 60.0;

// The set and binding numbers here and in the fragment shader must name rows of
// kPicaNriDescriptorBindings with the same descriptor kind, because the direct set layout is
// generated from that table and these shaders are compiled for both pipelines.
constexpr const char* kVertexShader = R"(#version 450
layout(location = 0) in vec2 position;
layout(set = 0, binding = 0) uniform VertexBlock { vec4 offset; } block;
void main() { gl_Position = vec4(position + block.offset.xy, 0.0, 1.0); }
)";
// Only four bindings are read between the two shaders, yet whole descriptor sets are written for
// each direct draw, since the cost being measured is that of binding and not of shading.
constexpr const char* kFragmentShader = R"(#version 450
layout(set = 0, binding = 1) uniform texture2D texture0;
layout(set = 0, binding = 7) uniform sampler sampler0;
layout(set = 0, binding = 4) uniform FragmentBlock { vec4 tint; } block;
layout(location = 0) out vec4 color;
void main() { color = texture(sampler2D(texture0, sampler0), vec2(0.5)) * block.tint; }
)";

// The stride of 8 is the two 32-bit floats of the shader's vec2 position. Both pipelines use this
// binding and the attribute below, so a change to the position format has to alter the stride, the
// format and the stream entry in Rig together.
constexpr VkVertexInputBindingDescription kBinding = {0, 8, VK_VERTEX_INPUT_RATE_VERTEX};
constexpr VkVertexInputAttributeDescription kAttribute = {0, 0, VK_FORMAT_R32G32_SFLOAT, 0};

// Maps a table kind to the Vulkan type used for the layout binding, the pool count and the
// descriptor write. These three must agree, which is why they all go through this function. Kinds
// without a case of their own, StructuredBuffer among them, become storage buffers.
VkDescriptorType VulkanType(PicaNriDescriptorKind kind) {
    switch (kind) {
        case PicaNriDescriptorKind::UniformBuffer:
            return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        case PicaNriDescriptorKind::Texture:
            return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        case PicaNriDescriptorKind::StorageImage:
            return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        case PicaNriDescriptorKind::Sampler:
            return VK_DESCRIPTOR_TYPE_SAMPLER;
        default:
            return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    }
}

// The device, the interop context with the bridge and one owned pipeline, the renderer's buffers, a
// texture and a storage image, and the direct path's layout, sets, sampler and pipeline.
struct Rig : nri_bench::RecordingDevice {
    Frelk::Wexor::NriInteropContext context;
    Frelk::Wexor::NriPicaPipelineBridge bridge;
    // SPIR-V words, compiled once in the constructor and used for the owned pipeline as well as
    // the direct one.
    std::vector<std::uint32_t> vertex, fragment;
    // The uniforms buffer also backs the structured-buffer descriptors of the direct path, so it
    // is created with storage usage as well as uniform usage.
    VkBuffer uniforms = VK_NULL_HANDLE, vertices = VK_NULL_HANDLE;
    VkDeviceMemory uniformMemory = VK_NULL_HANDLE, vertexMemory = VK_NULL_HANDLE;
    // Host pointers to the start of each buffer. They stay mapped for the life of the rig and are
    // handed to the bridge with each draw description; freeing the memory ends the mapping.
    std::uint8_t* uniformBytes = nullptr;
    std::uint8_t* vertexBytes = nullptr;
    Frelk::Wexor::NriOwnedTexture2D texture, storage;
    std::array<NriPicaOwnedVertexStream, 1> streams{{{0, 0, 24, 8}}};
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    // One set for each draw index, allocated once and rewritten every frame. They are freed with
    // the pool, so the destructor does not release them one by one.
    std::vector<VkDescriptorSet> sets;
    VkSampler sampler = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;

    // The order matters: the bridge needs an initialized context, Desc reads the compiled shader
    // words, and MakeDirectPath comes last because its pipeline uses those same words.
    Rig() : RecordingDevice("frelk_vulkan_owned_draw_bench") {
        if (!context.Initialize(instance, physicalDevice, device, 0, true, true, false, false, nullptr, false) ||
            !context.WrapFrameCommandBuffer(0, commandBuffer)) {
            Fail("the interop context refused the device: " + context.UnavailableReason());
        }
        if (!bridge.Initialize(context, false, false) || !bridge.OwnedDrawsEnabled()) {
            Fail("the pipeline bridge has no owned draws: " + bridge.UnavailableReason());
        }
        vertex =
            nri_bench::CompileGlsl(kVertexShader, shaderc_vertex_shader, "draw.vert", shaderc_env_version_vulkan_1_2);
        fragment = nri_bench::CompileGlsl(kFragmentShader, shaderc_fragment_shader, "draw.frag",
                                          shaderc_env_version_vulkan_1_2);
        // The id 1 is the one Draw puts into each description, so the two must change together.
        if (!bridge.CreateOwnedPipeline(1, Desc(), NriPicaPipelineFactory::Monolithic)) {
            Fail("the owned pipeline was not created");
        }
        MakeBuffer(kUniformBytes, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, uniforms,
                   uniformMemory, uniformBytes);
        MakeBuffer(1024, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, vertices, vertexMemory, vertexBytes);
        // The sizes and formats given here are repeated by hand in Draw, which describes these
        // images to the bridge, and must be kept equal there.
        if (!context.CreateOwnedTexture2D({4, 4, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT, 1, 1, 1, false},
                                          texture) ||
            !context.CreateOwnedTexture2D(
                {4, 4, VK_FORMAT_R32_UINT, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT, 1, 1, 1, false},
                storage)) {
            Fail("the textures were not created");
        }
        MakeDirectPath();
    }

    // This body runs before the RecordingDevice base is destroyed, so the device handle is still
    // usable. The bridge was initialized from the context and is therefore shut down first.
    // Buffers are destroyed before the memory bound to them is freed.
    ~Rig() {
        vkDeviceWaitIdle(device);
        vkDestroyPipeline(device, pipeline, nullptr);
        vkDestroySampler(device, sampler, nullptr);
        vkDestroyDescriptorPool(device, pool, nullptr);
        vkDestroyPipelineLayout(device, layout, nullptr);
        vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
        bridge.Shutdown();
        context.Shutdown();
        vkDestroyBuffer(device, uniforms, nullptr);
        vkDestroyBuffer(device, vertices, nullptr);
        vkFreeMemory(device, uniformMemory, nullptr);
        vkFreeMemory(device, vertexMemory, nullptr);
    }

    // Describes the same fixed state that MakeDirectPipeline sets up by hand: triangle list, one
    // sample, one RGBA8 color target with all four channels written, and a D32 depth format. A
    // change to one side needs the same change on the other, or the two paths no longer record
    // equal work.
    NriPicaGraphicsPipelineDesc Desc() const {
        NriPicaGraphicsPipelineDesc desc;
        desc.vertexSpirv = vertex;
        desc.fragmentSpirv = fragment;
        // The binding and attribute are constants at namespace scope, so pointing at them stays
        // valid after this function returns.
        desc.vertexBindings = {&kBinding, 1};
        desc.vertexAttributes = {&kAttribute, 1};
        desc.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        desc.sampleCount = VK_SAMPLE_COUNT_1_BIT;
        desc.depthCompareOp = VK_COMPARE_OP_ALWAYS;
        desc.colorAttachmentCount = 1;
        desc.colorFormats[0] = VK_FORMAT_R8G8B8A8_UNORM;
        desc.colorBlend[0].colorWriteMask = 0xF;
        desc.depthFormat = VK_FORMAT_D32_SFLOAT;
        return desc;
    }

    // Creates an exclusive buffer, backs it with its own allocation and maps all of it. The
    // handles and the pointer go out through the reference parameters, and the caller owns them
    // from then on.
    void MakeBuffer(VkDeviceSize size, VkBufferUsageFlags usage, VkBuffer& buffer, VkDeviceMemory& memory,
                    std::uint8_t*& mapped) {
        const VkBufferCreateInfo info{
            VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO, nullptr, 0, size, usage, VK_SHARING_MODE_EXCLUSIVE, 0, nullptr};
        VkMemoryRequirements requirements{};
        VkPhysicalDeviceMemoryProperties properties{};
        if (vkCreateBuffer(device, &info, nullptr, &buffer) != VK_SUCCESS) {
            Fail("a buffer was not created");
        }
        vkGetBufferMemoryRequirements(device, buffer, &requirements);
        vkGetPhysicalDeviceMemoryProperties(physicalDevice, &properties);
        // Coherent memory lets host writes reach the device without explicit flushes, so no caller
        // has to flush a range.
        constexpr VkMemoryPropertyFlags kHost =
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        std::uint32_t type = 0;
        // Takes the first memory type that the buffer accepts and that has both host flags. With
        // memoryTypeBits 0b101 and a type 0 that is device-local only, type 0 fails on its flags,
        // type 1 on its bit, and type 2 is chosen. Vulkan guarantees a visible and coherent type
        // for ordinary buffers, so the search ends on a real index.
        while (type < properties.memoryTypeCount && ((requirements.memoryTypeBits & (1u << type)) == 0 ||
                                                     (properties.memoryTypes[type].propertyFlags & kHost) != kHost)) {
            ++type;
        }
        // The allocation uses requirements.size, which may be larger than the requested size
        // because of alignment.
        const VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO, nullptr, requirements.size, type};
        void* pointer = nullptr;
        if (vkAllocateMemory(device, &allocate, nullptr, &memory) != VK_SUCCESS ||
            vkBindBufferMemory(device, buffer, memory, 0) != VK_SUCCESS ||
            vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, &pointer) != VK_SUCCESS) {
            Fail("a host buffer was not made");
        }
        mapped = static_cast<std::uint8_t*>(pointer);
    }

    void MakeDirectPath();
    void MakeDirectPipeline();

    // Builds the description for one draw index. Only the first uniform range depends on the
    // index, and only frameSerial on the serial, so callers can keep descriptions and replace just
    // the serial between frames.
    NriPicaOwnedDrawDesc Draw(std::uint64_t serial, std::uint32_t index) const {
        NriPicaOwnedDrawDesc draw;
        draw.frameSerial = serial;
        draw.pipeline = 1;
        draw.uniformBuffer = uniforms;
        draw.uniformBufferSize = kUniformBytes;
        draw.uniformMapped = uniformBytes;
        // Each draw's vertex block at its own offset, as a frame's draws have; the rest shared.
        for (std::size_t i = 0; i < draw.uniformRanges.size(); ++i) {
            // The shared ranges start 256 bytes apart from offset 0, for example 512 for i = 2,
            // and the first eight such slots end before the varying vertex blocks at 2048.
            draw.uniformRanges[i] = {256 * i, 64};
        }
        // Cycles through 32 blocks of 64 bytes, filling 2048 up to 4096. Index 33 gives 2048 + 64
        // * 1 = 2112, the same block as index 1. The direct path passes these offsets straight to
        // Vulkan, so the device's minUniformBufferOffsetAlignment must be 64 or less.
        draw.uniformRanges[0] = {2048 + 64 * (index % 32), 64};
        draw.vertexBuffer = vertices;
        draw.vertexBufferSize = 1024;
        draw.vertexMapped = vertexBytes;
        draw.vertexStreams = streams.data();
        draw.vertexStreamCount = 1;
        // Three vertices at the 8-byte stride take 24 bytes, well within the 1024-byte vertex
        // buffer.
        draw.count = 3;
        // Every texture slot names the same image, just as the direct path writes one view into
        // all of its texture rows.
        for (auto& entry : draw.textures) {
            entry = {texture.image, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT, 4, 4, 1, {}};
        }
        draw.storageImage = {storage.image, VK_FORMAT_R32_UINT, 4, 4};
        draw.viewport = {0, 0, 400, 240, 0, 1};
        draw.scissor = {0, 0, 400, 240};
        return draw;
    }

    // Starts a new recording, so that the never-submitted command buffer does not grow.
    void Restart() {
        // Resetting keeps the same handle, which matters because the context wrapped this command
        // buffer once, in the constructor. A reset of a single buffer requires a command pool
        // created with the individual reset flag.
        vkResetCommandBuffer(commandBuffer, 0);
        const VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO, nullptr, 0, nullptr};
        vkBeginCommandBuffer(commandBuffer, &begin);
    }
};

// Derives the set layout and the pool sizes from the descriptor table, then allocates one set per
// draw. Separate sets are needed because rewriting a set already bound in a recording would
// invalidate that recording.
void Rig::MakeDirectPath() {
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    std::array<VkDescriptorPoolSize, 5> sizes = {{{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 0},
                                                  {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 0},
                                                  {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 0},
                                                  {VK_DESCRIPTOR_TYPE_SAMPLER, 0},
                                                  {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 0}}};
    for (const auto& row : kPicaNriDescriptorBindings) {
        const VkShaderStageFlags stage = row.stage == Frelk::RendererDuomar::PicaNriDescriptorStage::Vertex
                                             ? VK_SHADER_STAGE_VERTEX_BIT
                                             : VK_SHADER_STAGE_FRAGMENT_BIT;
        bindings.push_back({row.binding, VulkanType(row.kind), 1, stage, nullptr});
        for (VkDescriptorPoolSize& size : sizes) {
            // Each table row adds kDraws descriptors to the pool entry of its type, so a type with
            // seven rows ends up with 7,000, exactly enough for one set per draw.
            size.descriptorCount += size.type == VulkanType(row.kind) ? kDraws : 0;
        }
    }
    const VkDescriptorSetLayoutCreateInfo setInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO, nullptr, 0,
                                                  static_cast<std::uint32_t>(bindings.size()), bindings.data()};
    // The 32 bytes and the two stages must match the vkCmdPushConstants call in the direct
    // benchmark.
    const VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 32};
    const VkPipelineLayoutCreateInfo layoutInfo{
        VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO, nullptr, 0, 1, &setLayout, 1, &push};
    const VkDescriptorPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO, nullptr,     0, kDraws,
                                              static_cast<std::uint32_t>(sizes.size()),      sizes.data()};
    // Left at zero apart from its type, the sampler uses nearest filtering and repeat addressing.
    VkSamplerCreateInfo samplerInfo{};
    samplerInfo.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    // The calls run left to right and stop at the first failure. The set layout has to come first,
    // because layoutInfo points at the setLayout member and reads its handle only when the
    // pipeline layout is created.
    if (vkCreateDescriptorSetLayout(device, &setInfo, nullptr, &setLayout) != VK_SUCCESS ||
        vkCreatePipelineLayout(device, &layoutInfo, nullptr, &layout) != VK_SUCCESS ||
        vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool) != VK_SUCCESS ||
        vkCreateSampler(device, &samplerInfo, nullptr, &sampler) != VK_SUCCESS) {
        Fail("the direct path's layout was not made");
    }
    sets.resize(kDraws);
    // The allocation wants one layout entry per set, so the same handle is repeated kDraws times;
    // it must be copied after the layout exists.
    const std::vector<VkDescriptorSetLayout> layouts(kDraws, setLayout);
    const VkDescriptorSetAllocateInfo allocate{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO, nullptr, pool, kDraws,
                                               layouts.data()};
    if (vkAllocateDescriptorSets(device, &allocate, sets.data()) != VK_SUCCESS) {
        Fail("the direct path's sets were not allocated");
    }
    MakeDirectPipeline();
}

// Builds the direct counterpart of the owned pipeline from the same shader words. Fields left at
// zero mean filled polygons, no culling, no depth test and no blending.
void Rig::MakeDirectPipeline() {
    const auto module = [&](const std::vector<std::uint32_t>& words) {
        // Vulkan takes the code size in bytes, hence four per SPIR-V word.
        const VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO, nullptr, 0, words.size() * 4,
                                            words.data()};
        VkShaderModule made = VK_NULL_HANDLE;
        if (vkCreateShaderModule(device, &info, nullptr, &made) != VK_SUCCESS) {
            Fail("a shader module was not made");
        }
        return made;
    };
    const VkShaderModule vertexModule = module(vertex);
    const VkShaderModule fragmentModule = module(fragment);
    const std::array<VkPipelineShaderStageCreateInfo, 2> stages = {
        {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_VERTEX_BIT, vertexModule,
          "main", nullptr},
         {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_FRAGMENT_BIT, fragmentModule,
          "main", nullptr}}};
    const VkPipelineVertexInputStateCreateInfo input{
        VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO, nullptr, 0, 1, &kBinding, 1, &kAttribute};
    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    // Only the counts are given, since the viewport and scissor are dynamic state; each draw must
    // find them set in the command buffer.
    VkPipelineViewportStateCreateInfo viewport{};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineDepthStencilStateCreateInfo depth{};
    depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    depth.depthCompareOp = VK_COMPARE_OP_ALWAYS;
    VkPipelineColorBlendAttachmentState attachment{};
    attachment.colorWriteMask = 0xF;
    VkPipelineColorBlendStateCreateInfo blend{};
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blend.attachmentCount = 1;
    blend.pAttachments = &attachment;
    const std::array<VkDynamicState, 2> dynamicStates = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    const VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO, nullptr, 0,
                                                   static_cast<std::uint32_t>(dynamicStates.size()),
                                                   dynamicStates.data()};
    const VkFormat colorFormat = VK_FORMAT_R8G8B8A8_UNORM;
    // With dynamic rendering the attachment formats are chained here in place of a render pass,
    // and info.renderPass stays null.
    VkPipelineRenderingCreateInfoKHR rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO_KHR;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachmentFormats = &colorFormat;
    rendering.depthAttachmentFormat = VK_FORMAT_D32_SFLOAT;
    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.pNext = &rendering;
    info.stageCount = 2;
    info.pStages = stages.data();
    info.pVertexInputState = &input;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = layout;
    if (vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline) != VK_SUCCESS) {
        Fail("the direct pipeline was not made");
    }
    // A finished pipeline no longer needs its shader modules, so they can go as soon as creation
    // returns.
    vkDestroyShaderModule(device, vertexModule, nullptr);
    vkDestroyShaderModule(device, fragmentModule, nullptr);
}

// The rig is built on the first call, ahead of that benchmark's timed loop, and lives until the
// program exits. Later benchmarks reuse its device, pipelines and sets.
Rig& TheRig() {
    static Rig rig;
    return rig;
}

// The cost per draw and the share of a 60 Hz frame that one frame of these draws takes, from the time the
// loop measured itself (the restarts between frames left out).
void ReportShare(benchmark::State& state, std::chrono::nanoseconds measured) {
    const double perFrame = static_cast<double>(measured.count()) / static_cast<double>(state.iterations());
    state.counters["ns_per_draw"] = perFrame / kDraws;
    state.counters["percent_of_60hz_frame"] = 100.0 * perFrame / kFrameNanoseconds;
}

// One frame of owned draws: a new serial each frame, so the frame's transient views go and its ring of sets
// starts again.
void BM_OwnedDrawsPerFrame(benchmark::State& state) {
    Rig& rig = TheRig();
    // The descriptions are built before the loop, so the timed part covers only setting the serial
    // and binding.
    std::vector<NriPicaOwnedDrawDesc> draws;
    for (std::uint32_t i = 0; i < kDraws; ++i) {
        draws.push_back(rig.Draw(0, i));
    }
    std::uint64_t serial = 1;
    std::chrono::nanoseconds measured{0};
    for (auto _ : state) {
        state.PauseTiming();
        rig.Restart();
        state.ResumeTiming();
        // The clock starts after ResumeTiming, so the cost of pausing and resuming stays out of
        // the reported counters.
        const auto start = std::chrono::steady_clock::now();
        for (NriPicaOwnedDrawDesc& draw : draws) {
            draw.frameSerial = serial;
            if (!rig.bridge.BindOwnedDraw(draw)) {
                Fail("an owned draw was refused");
            }
        }
        measured += std::chrono::steady_clock::now() - start;
        ++serial;
    }
    ReportShare(state, measured);
}
BENCHMARK(BM_OwnedDrawsPerFrame)->Unit(benchmark::kMicrosecond);

// One frame of owned draws as the renderer lays them out: every draw's vertex, previous-vertex and
// fragment blocks are its own, at rising offsets of the frame's uniform ring, so each draw makes three
// constant-buffer views and finds the other four.
void BM_OwnedDrawsPerFrameWithOwnBlocks(benchmark::State& state) {
    Rig& rig = TheRig();
    std::vector<NriPicaOwnedDrawDesc> draws;
    for (std::uint32_t i = 0; i < kDraws; ++i) {
        NriPicaOwnedDrawDesc draw = rig.Draw(0, i);
        for (std::size_t range = 0; range < 3; ++range) {
            // Replaces ranges 0 to 2 with blocks past the shared 4096 bytes. Draw 2, range 1 lands
            // at 4096 + 256 * 7 = 5888; the last block, draw 999, range 2, starts at 771,840 and
            // ends inside the 772,096 bytes of kUniformBytes. The steps of 256 meet the largest
            // uniform offset alignment Vulkan lets a device demand.
            draw.uniformRanges[range] = {4096 + 256 * (3 * std::uint64_t{i} + range), 64};
        }
        draws.push_back(draw);
    }
    std::uint64_t serial = 1;
    std::chrono::nanoseconds measured{0};
    for (auto _ : state) {
        state.PauseTiming();
        rig.Restart();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (NriPicaOwnedDrawDesc& draw : draws) {
            draw.frameSerial = serial;
            if (!rig.bridge.BindOwnedDraw(draw)) {
                Fail("an owned draw was refused");
            }
        }
        measured += std::chrono::steady_clock::now() - start;
        ++serial;
    }
    ReportShare(state, measured);
}
BENCHMARK(BM_OwnedDrawsPerFrameWithOwnBlocks)->Unit(benchmark::kMicrosecond);

// The same frame with direct Vulkan calls: each draw writes its own preallocated set with the 31
// descriptors and records the same binds, state and draw.
void BM_DirectVulkanDrawsPerFrame(benchmark::State& state) {
    Rig& rig = TheRig();
    // The writes hold pointers into buffers and images, so these arrays must outlive each
    // vkUpdateDescriptorSets call. Their length of 31 has to match the number of rows in the
    // descriptor table, as the loop fills one entry per row and the update submits them all.
    std::array<VkDescriptorBufferInfo, 31> buffers{};
    std::array<VkDescriptorImageInfo, 31> images{};
    std::array<VkWriteDescriptorSet, 31> writes{};
    const std::array<std::uint8_t, 32> rootConstants{};
    std::chrono::nanoseconds measured{0};
    for (auto _ : state) {
        state.PauseTiming();
        rig.Restart();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (std::uint32_t index = 0; index < kDraws; ++index) {
            const NriPicaOwnedDrawDesc draw = rig.Draw(0, index);
            const VkDescriptorSet set = rig.sets[index];
            // Counts uniform rows only, so the first uniform row of the table receives
            // uniformRanges[0], the one that varies by draw, and later ones the shared ranges in
            // table order.
            std::size_t uniform = 0;
            for (std::size_t i = 0; i < kPicaNriDescriptorBindings.size(); ++i) {
                const auto& row = kPicaNriDescriptorBindings[i];
                VkWriteDescriptorSet& write = writes[i];
                // Assigning the whole structure clears the pointers left from the previous draw;
                // the switch then sets the single one that fits the descriptor type.
                write = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,
                         nullptr,
                         set,
                         row.binding,
                         0,
                         1,
                         VulkanType(row.kind),
                         nullptr,
                         nullptr,
                         nullptr};
                switch (row.kind) {
                    case PicaNriDescriptorKind::UniformBuffer:
                        buffers[i] = {rig.uniforms, draw.uniformRanges[uniform].offset,
                                      draw.uniformRanges[uniform].size};
                        ++uniform;
                        write.pBufferInfo = &buffers[i];
                        break;
                    case PicaNriDescriptorKind::StructuredBuffer:
                        // Structured buffers all view the first 16 bytes of the uniform buffer,
                        // which is allowed by its storage usage.
                        buffers[i] = {rig.uniforms, 0, 16};
                        write.pBufferInfo = &buffers[i];
                        break;
                    case PicaNriDescriptorKind::Texture:
                        images[i] = {VK_NULL_HANDLE, rig.texture.shaderResourceView,
                                     VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
                        write.pImageInfo = &images[i];
                        break;
                    case PicaNriDescriptorKind::StorageImage:
                        // Vulkan requires the general layout for storage images, unlike the
                        // read-only layout of the sampled ones.
                        images[i] = {VK_NULL_HANDLE, rig.storage.storageView, VK_IMAGE_LAYOUT_GENERAL};
                        write.pImageInfo = &images[i];
                        break;
                    default:
                        // Handles the sampler rows. For this type Vulkan reads only the sampler
                        // handle, so the view and layout stay empty.
                        images[i] = {rig.sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
                        write.pImageInfo = &images[i];
                        break;
                }
            }
            // The set must be written before it is bound below, since an update after binding
            // would invalidate the recording.
            vkUpdateDescriptorSets(rig.device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
            vkCmdBindPipeline(rig.commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, rig.pipeline);
            vkCmdBindDescriptorSets(rig.commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, rig.layout, 0, 1, &set, 0,
                                    nullptr);
            vkCmdPushConstants(rig.commandBuffer, rig.layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT,
                               0, 32, rootConstants.data());
            const VkDeviceSize offset = draw.vertexStreams[0].offset;
            vkCmdBindVertexBuffers(rig.commandBuffer, 0, 1, &rig.vertices, &offset);
            // The negative height, starting from y = 240, flips the vertical axis: clip y of +1
            // lands at row 0 and -1 at row 240.
            const VkViewport viewport{0, 240, 400, -240, 0, 1};
            vkCmdSetViewport(rig.commandBuffer, 0, 1, &viewport);
            const VkRect2D scissor{{0, 0}, {400, 240}};
            vkCmdSetScissor(rig.commandBuffer, 0, 1, &scissor);
            vkCmdDraw(rig.commandBuffer, draw.count, 1, 0, 0);
        }
        measured += std::chrono::steady_clock::now() - start;
    }
    ReportShare(state, measured);
}
BENCHMARK(BM_DirectVulkanDrawsPerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
