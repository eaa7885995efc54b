/*
 * Runs a surface lighting pass on a headless Vulkan device and copies its atlas back to the CPU.
 * MakeProgram generates shaders with a matching vertex layout, and AddRecord writes coloured
 * vertices for such a program and queues a draw record that points at it. Prepare turns the queued
 * records into a stream and lets the pass record its work through RunCommands, which submits and
 * waits. ReadAtlas then fetches the result with a compute dispatch. Vertex data, uniforms and
 * readback buffers share one list that TearDown frees, so SetUp has to succeed before the other
 * helpers that touch the device.
 */
#include "tests/frelk/wexor/pica_pipeline/support/SurfaceLightingAtlasFixture.h"

#include <algorithm>
#include <cstring>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/wexor/shaders/PicaSurfaceLightingAtlasShaders.h"
#include "tests/pica/vertex/GameVertexProgram.h"
#include "tests/pica/vertex/VertexShaderDraw.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace wexor::test::vulkan {
namespace {

using namespace Frelk::RendererDuomar;
using Frelk::CheckVk;
using Frelk::VkStruct;

// Room for the vertices of all records a test adds, 25,600,000 bytes. A program with four inputs
// has a stride of 64, so 400000 of its vertices fit.
constexpr VkDeviceSize kVertexBytes = 400000ull * 64;

// Flattens the array image into one list of texels, with layers of 256 by 1024. Invocation 262657
// is layer 1, texel 513 within it, so it fetches x 1, y 2. ReadAtlas relies on this order when it
// returns the buffer as it is.
constexpr const char* kReadback = R"glsl(#version 450
layout(local_size_x = 64) in;
layout(set=0, binding=0) uniform sampler2DArray atlas;
layout(std430, set=0, binding=1) buffer Texels { vec4 texels[]; };
void main() {
    uint index = gl_GlobalInvocationID.x;
    uint texel = index % 262144u;
    texels[index] = texelFetch(atlas, ivec3(int(texel % 256u), int(texel / 256u), int(index / 262144u)), 0);
}
)glsl";

}  // namespace

// The command pool and the two shared buffers need the device, so an invalid device ends the setup
// here and leaves the rest at its null defaults.
void SurfaceLightingAtlasTest::SetUp() {
    device_ = std::make_unique<HeadlessLavapipeDevice>();
    ASSERT_TRUE(device_->Valid());
    auto info = VkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    info.queueFamilyIndex = device_->QueueFamily();
    info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    CheckVk(vkCreateCommandPool(device_->Device(), &info, nullptr, &pool_), "vkCreateCommandPool");
    vertices_ = MakeBuffer(kVertexBytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    uniforms_ = MakeBuffer(kUniformBytes, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
    // Vertex shaders read zeros from the uniform range until a test writes its own values through
    // uniforms_.data.
    std::memset(uniforms_.data, 0, kUniformBytes);
}

void SurfaceLightingAtlasTest::TearDown() {
    // TearDown also runs after a failed SetUp, when there may be no usable device to destroy
    // anything on.
    if (device_ == nullptr || !device_->Valid()) return;
    vkDeviceWaitIdle(device_->Device());
    // buffers_ holds a copy of the handles of each buffer MakeBuffer returned, vertices_ and
    // uniforms_ among them, so this loop is the one place that destroys them. Freeing the memory
    // also ends its mapping.
    for (const HostBuffer& buffer : buffers_) {
        vkDestroyBuffer(device_->Device(), buffer.buffer, nullptr);
        vkFreeMemory(device_->Device(), buffer.memory, nullptr);
    }
    if (pool_ != VK_NULL_HANDLE) vkDestroyCommandPool(device_->Device(), pool_, nullptr);
}

// Creates the buffer first because its memory requirements decide the allocation size and the
// permitted memory types, then binds and maps the memory for the rest of the test. The fixture
// keeps ownership: callers use the returned handles but must not destroy them.
HostBuffer SurfaceLightingAtlasTest::MakeBuffer(VkDeviceSize size, VkBufferUsageFlags usage) {
    VkDevice device = device_->Device();
    HostBuffer buffer;
    buffer.size = size;
    auto info = VkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = size;
    info.usage = usage;
    CheckVk(vkCreateBuffer(device, &info, nullptr, &buffer.buffer), "vkCreateBuffer");
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device, buffer.buffer, &requirements);
    VkPhysicalDeviceMemoryProperties memory{};
    vkGetPhysicalDeviceMemoryProperties(device_->PhysicalDevice(), &memory);
    // Coherent memory lets the CPU write and read through the mapped pointer without flush or
    // invalidate calls.
    constexpr VkMemoryPropertyFlags kHost = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    auto allocation = VkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    allocation.allocationSize = requirements.size;
    allocation.memoryTypeIndex = memory.memoryTypeCount;
    for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        // Bit i of memoryTypeBits says whether type i is allowed for this buffer. With bits 0b110
        // type 0 is passed over even if it is host visible, and the first allowed type with both
        // host flags wins.
        if ((requirements.memoryTypeBits & (1u << i)) != 0 && (memory.memoryTypes[i].propertyFlags & kHost) == kHost) {
            allocation.memoryTypeIndex = i;
            break;
        }
    }
    CheckVk(vkAllocateMemory(device, &allocation, nullptr, &buffer.memory), "vkAllocateMemory");
    CheckVk(vkBindBufferMemory(device, buffer.buffer, buffer.memory, 0), "vkBindBufferMemory");
    CheckVk(vkMapMemory(device, buffer.memory, 0, size, 0, &buffer.data), "vkMapMemory");
    buffers_.push_back(buffer);
    return buffer;
}

// Hands a fresh primary command buffer to the callback, submits it once and blocks until the queue
// is idle. The callback runs before this method returns, so it may capture the caller's locals by
// reference.
void SurfaceLightingAtlasTest::RunCommands(const std::function<void(VkCommandBuffer)>& record) {
    VkDevice device = device_->Device();
    auto allocation = VkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    allocation.commandPool = pool_;
    allocation.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocation.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    CheckVk(vkAllocateCommandBuffers(device, &allocation, &commands), "vkAllocateCommandBuffers");
    auto begin = VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    CheckVk(vkBeginCommandBuffer(commands, &begin), "vkBeginCommandBuffer");
    record(commands);
    CheckVk(vkEndCommandBuffer(commands), "vkEndCommandBuffer");
    auto submit = VkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    CheckVk(vkQueueSubmit(device_->Queue(), 1, &submit, VK_NULL_HANDLE), "vkQueueSubmit");
    // No fence is used. Waiting for the whole queue is what permits freeing the command buffer
    // below and lets callers look at the results directly.
    CheckVk(vkQueueWaitIdle(device_->Queue()), "vkQueueWaitIdle");
    vkFreeCommandBuffers(device, pool_, 1, &commands);
}

// Red and green encode the vertex index, blue the draw, so a texel tells which vertex wrote it.
// Vertex 513 of draw 3 gets 1/256, 2/1024 and 3/16 + 1/32 = 0.21875. The values repeat after
// 262144 vertices and after 16 draws.
Rgba SurfaceLightingAtlasTest::Colour(std::uint32_t draw, std::uint32_t index) {
    return {static_cast<float>(index % 256) / 256.0f, static_cast<float>((index / 256) % 1024) / 1024.0f,
            static_cast<float>(draw % 16) / 16.0f + 1.0f / 32.0f, 1.0f};
}

// Builds the vertex source first, compiles it to learn which input locations it reads, and derives
// the packed layout from those. The three identities come from one number: identity 5 gives vertex
// 5, fragment 1005 and layout 38. Different programs in a test therefore need identities whose
// derived values do not collide.
AtlasProgram SurfaceLightingAtlasTest::MakeProgram(std::uint64_t identity, bool surfaceProgram) {
    AtlasProgram program;
    const VertexShaderBuild build =
        surfaceProgram ? wexor::test::GameVertexDraw().Generate() : wexor::test::PassThroughDraw().Generate();
    EXPECT_TRUE(build.ok) << build.error;
    program.vertex = std::make_unique<PicaSceneShaderProgram>();
    program.vertex->stage = PicaSceneShaderStage::Vertex;
    program.vertex->identity = identity;
    program.vertex->source = build.shader.source;
    // Only some generated shaders carry a temporal program, so the hook layout keeps its default
    // when there is none.
    if (build.shader.temporal_program != nullptr) {
        program.vertex->vertexHookLayout = build.shader.temporal_program->hook_layout;
    }
    program.fragment = std::make_unique<PicaSceneShaderProgram>();
    program.fragment->stage = PicaSceneShaderStage::Fragment;
    program.fragment->identity = identity + 1000;
    // The source is just a comment holding the identity, which makes fragment programs differ in
    // text as well as in number.
    program.fragment->source = "// fragment program " + std::to_string(identity) + "\n";
    // The inputs the program reads, in location order, each a 16-byte slot of binding 0. A surface program's
    // atlas shader also reads what its surface snippet reads (the tint and the bones), so those count too.
    std::string inputs = program.vertex->source;
    if (surfaceProgram) {
        const std::string lit =
            BuildPicaSurfaceLightingVertexShader(program.vertex->source, program.vertex->vertexHookLayout, true);
        EXPECT_FALSE(lit.empty());
        // An empty result is reported above, and the plain vertex source then stands in so that
        // the remaining steps still have something to compile.
        if (!lit.empty()) inputs = lit;
    }
    std::vector<std::uint32_t> words;
    EXPECT_TRUE(CompilesToValidSpirv(inputs, ShaderStage::Vertex, "atlas_program.vert", &words));
    std::vector<std::uint32_t> locations = SpirvInputLocations(words);
    // Offsets are handed out in list order, so sorting ties them to ascending locations whatever
    // order the reflection returns.
    std::sort(locations.begin(), locations.end());
    program.layout = std::make_unique<PicaResolvedVertexLayout>();
    program.layout->identity = identity * 7 + 3;
    for (std::size_t k = 0; k < locations.size(); ++k) {
        // Each input takes the next 16 bytes, with no gap for a location the shader skips.
        // Locations 0, 1 and 4 get offsets 0, 16 and 32, colourOffset becomes 16 and the stride
        // 48.
        program.layout->attributes.push_back({locations[k], 0, static_cast<std::uint32_t>(16 * k), 3, 4, 0});
        if (locations[k] == 1) program.colourOffset = static_cast<std::uint32_t>(16 * k);
    }
    program.stride = static_cast<std::uint32_t>(16 * locations.size());
    program.layout->bindings.push_back({0, program.stride, 0});
    return program;
}

// Takes the next free stretch of the shared vertex buffer, fills it, and appends one record and
// one binding. The returned reference can be used to adjust the record before Stream copies it.
PicaResolvedDrawRecord& SurfaceLightingAtlasTest::AddRecord(const AtlasProgram& program, std::uint64_t drawId,
                                                            std::uint32_t draw, std::uint32_t vertices) {
    const VkDeviceSize offset = nextVertexByte_;
    const VkDeviceSize size = VkDeviceSize{vertices} * program.stride;
    EXPECT_LE(offset + size, vertices_.size);
    auto* bytes = static_cast<std::uint8_t*>(vertices_.data) + offset;
    // Clears position and all other inputs, so only the colour written below differs from zero.
    std::memset(bytes, 0, size);
    for (std::uint32_t i = 0; i < vertices; ++i) {
        const Rgba colour = Colour(draw, i);
        std::memcpy(bytes + VkDeviceSize{i} * program.stride + program.colourOffset, colour.data(), sizeof(colour));
    }
    nextVertexByte_ += size;
    // records_ is a deque, so references returned for earlier records stay valid when another is
    // appended.
    PicaResolvedDrawRecord& record = records_.emplace_back();
    record.drawId = drawId;
    record.domain = 1;
    // These are plain pointers into the AtlasProgram, which must outlive the use of the record.
    // Moving the AtlasProgram is fine, because the objects behind its unique_ptrs stay where they
    // are.
    record.canonicalVertexProgram = program.vertex.get();
    record.canonicalFragmentProgram = program.fragment.get();
    record.vertexLayout = program.layout.get();
    record.uniformBuffer = reinterpret_cast<PicaSceneBufferHandle>(uniforms_.buffer);
    record.uniformBufferSize = uniforms_.size;
    record.vertexUniformRange = {0, 1616};
    record.vertexBuffer = reinterpret_cast<PicaSceneBufferHandle>(vertices_.buffer);
    record.vertexBufferSize = vertices_.size;
    // Read before the push_back below, so it is the index that this record's own binding is about
    // to take.
    record.firstVertexBinding = static_cast<std::uint32_t>(bindings_.size());
    record.vertexBindingCount = 1;
    // Gives draws distinguishable material values: draw 3 gets 0x1003 and 1, draw 4 gets 0x1004
    // and 0.
    record.resolvedMaterialState.fragmentFeatures.surfaceColorResponse = 0x1000u + draw;
    record.resolvedMaterialState.fragmentFeatures.surfaceColorResponseExtra = draw % 2;
    bindings_.push_back({0, offset, size, program.stride});
    return record;
}

// The stream only points into recordList_ and bindings_. A later Stream or AddRecord call may move
// that storage, so use the view before making one.
PicaResolvedDrawStreamView SurfaceLightingAtlasTest::Stream(std::uint64_t serial) {
    // The stream needs contiguous records, which a deque does not give. This copy also fixes their
    // state, so later edits through an AddRecord reference need a new Stream.
    recordList_.assign(records_.begin(), records_.end());
    PicaResolvedDrawStreamView stream;
    stream.frameId = serial;
    stream.draws = recordList_.data();
    stream.drawCount = recordList_.size();
    stream.vertexBindings = bindings_.data();
    stream.vertexBindingCount = bindings_.size();
    return stream;
}

bool SurfaceLightingAtlasTest::Initialize(PicaSurfaceLightingPass& pass, bool coefficients) {
    return pass.Initialize(device_->PhysicalDevice(), device_->Device(), &compiler_, coefficients, VK_NULL_HANDLE);
}

// Builds the stream before recording starts. The command buffer is submitted even when the pass
// returns false, and that result goes back to the caller.
bool SurfaceLightingAtlasTest::Prepare(PicaSurfaceLightingPass& pass, std::uint32_t slot, std::uint64_t serial,
                                       std::vector<PicaSurfaceLightingRequest>& requests, std::array<float, 3> shadow) {
    const PicaResolvedDrawStreamView stream = Stream(serial);
    bool prepared = false;
    RunCommands(
        [&](VkCommandBuffer commands) { prepared = pass.Prepare(commands, slot, serial, stream, requests, shadow); });
    return prepared;
}

// Call it after the pass has filled the slot, because the image is bound as it stands and no
// layout transition is made. The pipeline objects are built and destroyed within each call.
std::vector<Rgba> SurfaceLightingAtlasTest::ReadAtlas(PicaSurfaceLightingPass& pass, std::uint32_t slot) {
    VkDevice device = device_->Device();
    // The shader splits indices at 262144 texels a layer, so the atlas constant has to match that.
    // Two such layers make 524288 texels and an 8 MiB buffer, which stays in buffers_ until
    // TearDown.
    const std::uint32_t count = kPicaSurfaceLightingAtlasTexels * pass.LayerCount();
    HostBuffer output = MakeBuffer(VkDeviceSize{count} * 16, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    std::vector<std::uint32_t> words;
    EXPECT_TRUE(CompilesToValidSpirv(kReadback, ShaderStage::Compute, "atlas_readback.comp", &words));
    const std::array<VkDescriptorSetLayoutBinding, 2> bindings{{
        {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
        {1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
    }};
    auto setLayoutInfo = VkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    setLayoutInfo.bindingCount = 2;
    setLayoutInfo.pBindings = bindings.data();
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    CheckVk(vkCreateDescriptorSetLayout(device, &setLayoutInfo, nullptr, &setLayout), "set layout");
    auto layoutInfo = VkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &setLayout;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    CheckVk(vkCreatePipelineLayout(device, &layoutInfo, nullptr, &layout), "pipeline layout");
    auto moduleInfo = VkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    moduleInfo.codeSize = words.size() * 4;
    moduleInfo.pCode = words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    CheckVk(vkCreateShaderModule(device, &moduleInfo, nullptr, &module), "module");
    auto pipelineInfo = VkStruct<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
    pipelineInfo.stage = VkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
    pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipelineInfo.stage.module = module;
    pipelineInfo.stage.pName = "main";
    pipelineInfo.layout = layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    CheckVk(vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline), "pipeline");
    const std::array<VkDescriptorPoolSize, 2> sizes{
        {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1}, {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1}}};
    auto poolInfo = VkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = 2;
    poolInfo.pPoolSizes = sizes.data();
    VkDescriptorPool pool = VK_NULL_HANDLE;
    CheckVk(vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool), "pool");
    auto setInfo = VkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    setInfo.descriptorPool = pool;
    setInfo.descriptorSetCount = 1;
    setInfo.pSetLayouts = &setLayout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    CheckVk(vkAllocateDescriptorSets(device, &setInfo, &set), "set");
    const VkDescriptorImageInfo image{pass.Sampler(), pass.View(slot), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    const VkDescriptorBufferInfo buffer{output.buffer, 0, VK_WHOLE_SIZE};
    std::array<VkWriteDescriptorSet, 2> writes{};
    for (std::uint32_t i = 0; i < 2; ++i) {
        writes[i] = VkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        writes[i].dstSet = set;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType =
            i == 0 ? VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        // The descriptor type decides which pointer Vulkan reads, so binding 0 carries the image
        // and binding 1 the buffer.
        writes[i].pImageInfo = i == 0 ? &image : nullptr;
        writes[i].pBufferInfo = i == 1 ? &buffer : nullptr;
    }
    vkUpdateDescriptorSets(device, 2, writes.data(), 0, nullptr);
    RunCommands([&](VkCommandBuffer commands) {
        // Makes the compute stage wait for earlier vertex shader work, so a dependency that ended
        // at the vertex stage carries on to this dispatch. It is a plain memory barrier and leaves
        // the image layout alone.
        auto barrier = VkStruct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
        barrier.srcAccessMask = VK_ACCESS_SHADER_READ_BIT;
        barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 1,
                             &barrier, 0, nullptr, 0, nullptr);
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
        vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, layout, 0, 1, &set, 0, nullptr);
        // Each group covers 64 texels, so 524288 texels take 8192 groups. The count must be a
        // multiple of 64 for the last texels to be reached.
        vkCmdDispatch(commands, count / 64, 1, 1);
    });
    std::vector<Rgba> texels(count);
    std::memcpy(texels.data(), output.data, VkDeviceSize{count} * 16);
    // Destroying the pool also frees the descriptor set, which therefore has no call of its own.
    vkDestroyDescriptorPool(device, pool, nullptr);
    vkDestroyPipeline(device, pipeline, nullptr);
    vkDestroyShaderModule(device, module, nullptr);
    vkDestroyPipelineLayout(device, layout, nullptr);
    vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
    return texels;
}

}  // namespace wexor::test::vulkan
