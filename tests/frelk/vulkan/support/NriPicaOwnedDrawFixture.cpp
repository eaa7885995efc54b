// Owned PICA draws on lavapipe: device, interop, bridge, scopes, resources, pipelines, and the same draw on
// the plain Vulkan path.

#include "tests/frelk/vulkan/support/NriPicaOwnedDrawFixture.h"

#include <cstring>
#include <optional>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/wexor/shaders/SpirvStageInterface.h"
#include "runtime/pica/shaders/PicaNriFragmentShaderVariant.h"
#include "tests/frelk/vulkan/support/GeneratedPicaShaderPair.h"
#include "tests/frelk/vulkan/support/LavapipeEnvironment.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/LoadedLibraries.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::RendererDuomar::NriPicaGraphicsPipelineDesc;
using Frelk::RendererDuomar::NriPicaOwnedDrawDesc;
using Frelk::RendererDuomar::NriPicaPipelineFactory;
using Frelk::RendererDuomar::NriPicaPipelineId;
using Frelk::Wexor::NriInteropAccess;
using Frelk::Wexor::ResourceAccess;

// The fixed formats of the eight PICA attachments.
constexpr std::array<VkFormat, 8> kAttachmentFormats = {
    VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,    VK_FORMAT_R16G16B16A16_SFLOAT,
    VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R32G32B32A32_UINT, VK_FORMAT_R16G16B16A16_UNORM};

// One vertex buffer at binding 0, advanced per vertex. Both the owned pipelines and the plain
// Vulkan ones use this description, so the two paths read the same bytes of vertices_.
constexpr VkVertexInputBindingDescription kBinding = {0, NriPicaOwnedDrawFixture::kVertexStride,
                                                      VK_VERTEX_INPUT_RATE_VERTEX};

// The colour blend of attachment 0 of each owned pipeline.
VkPipelineColorBlendAttachmentState BlendOf(NriPicaPipelineId pipeline) {
    VkPipelineColorBlendAttachmentState blend{};
    blend.colorWriteMask = 0xF;
    if (pipeline == NriPicaOwnedDrawFixture::kPlainPipeline) {
        return blend;
    }
    const bool constant = pipeline == NriPicaOwnedDrawFixture::kConstantBlendPipeline;
    blend.blendEnable = VK_TRUE;
    // Constant blending yields source times constant and drops the target: 0.5 with a constant of
    // 0.25 gives 0.125. Additive blending yields source plus target: 0.5 over 0.25 gives 0.75.
    // Alpha comes straight from the source in both cases.
    blend.srcColorBlendFactor = constant ? VK_BLEND_FACTOR_CONSTANT_COLOR : VK_BLEND_FACTOR_ONE;
    blend.dstColorBlendFactor = constant ? VK_BLEND_FACTOR_ZERO : VK_BLEND_FACTOR_ONE;
    blend.colorBlendOp = VK_BLEND_OP_ADD;
    blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
    blend.alphaBlendOp = VK_BLEND_OP_ADD;
    return blend;
}

// The set layout, the pool sizes and the descriptor writes all take their type from here, which
// keeps them in agreement. Any kind without a case of its own counts as a storage buffer.
VkDescriptorType VulkanType(Frelk::RendererDuomar::PicaNriDescriptorKind kind) {
    using Kind = Frelk::RendererDuomar::PicaNriDescriptorKind;
    switch (kind) {
        case Kind::UniformBuffer:
            return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        case Kind::Texture:
            return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        case Kind::StorageImage:
            return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        case Kind::Sampler:
            return VK_DESCRIPTOR_TYPE_SAMPLER;
        default:
            return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    }
}

VkSamplerAddressMode VulkanAddressMode(std::uint32_t mode) {
    // As the owned draws translate it: clamp to border and unknown values repeat.
    return mode == 1   ? VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT
           : mode == 2 ? VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE
                       : VK_SAMPLER_ADDRESS_MODE_REPEAT;
}

// Only describes a transition, with the image handle carried as a 64-bit integer; nothing happens
// until the result goes to CmdTextureBarrier or CmdTextureBarriers. The before state has to match
// what the image is really in, so callers chain them: Undefined, CopyDestination, ShaderRead.
Frelk::Wexor::ResourceTransition Move(VkImage image, ResourceAccess before, ResourceAccess after) {
    return {reinterpret_cast<std::uint64_t>(image), {before, 0}, {after, 0}};
}

}  // namespace

// The plain Vulkan path: a layout of the same set, pipelines of the same shaders, and a fresh descriptor
// set per draw (a set a recorded command buffer uses cannot be rewritten).
struct NriPicaOwnedDrawFixture::VulkanPath {
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    // Submit resets this pool once the queue is idle, which returns the sets of the finished draws
    // in one step.
    VkDescriptorPool pool = VK_NULL_HANDLE;
    std::array<VkPipeline, 3> pipelines{};  // by pipeline id - 1
    // One sampler is added per DrawWithVulkan call and kept until the destructor, because a
    // recorded command buffer still refers to it after the call returns.
    std::vector<VkSampler> samplers;
};

// Builds the device, the interop context, one open command buffer, the bridge and both rendering
// scopes, then the resources and pipelines on top. valid_ is assigned only at the very end, so an
// early return leaves it at its initial value.
NriPicaOwnedDrawFixture::NriPicaOwnedDrawFixture(NriPicaOwnedDrawFixtureOptions options)
    : librariesBefore_(LoadedLibraries()), vulkan_(HeadlessDeviceOptions{.synchronizationValidation = true}) {
    PinLibrariesLoadedSince(librariesBefore_);
    // Returns without recording a test failure, unlike the interop and bridge failures below,
    // which call ADD_FAILURE.
    if (!vulkan_.Valid()) {
        return;
    }
    // The context reports into telemetry_, the same object that NriMessages and the destructor
    // read their counts from.
    if (!context_.Initialize(vulkan_.Instance(), vulkan_.PhysicalDevice(), vulkan_.Device(), vulkan_.QueueFamily(),
                             vulkan_.Synchronization2(), vulkan_.DynamicRendering(), false, false, &telemetry_,
                             vulkan_.PipelineLibraries())) {
        ADD_FAILURE() << "interop: " << context_.UnavailableReason();
        return;
    }
    VkCommandPoolCreateInfo poolInfo =
        Frelk::VkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    // Submit begins the same command buffer again after each run. This flag is what allows
    // vkBeginCommandBuffer to reset it implicitly.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = vulkan_.QueueFamily();
    EXPECT_EQ(vkCreateCommandPool(vulkan_.Device(), &poolInfo, nullptr, &pool_), VK_SUCCESS);
    VkCommandBufferAllocateInfo allocate =
        Frelk::VkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    allocate.commandPool = pool_;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    EXPECT_EQ(vkAllocateCommandBuffers(vulkan_.Device(), &allocate, &commandBuffer_), VK_SUCCESS);
    VkCommandBufferBeginInfo begin =
        Frelk::VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    // From here on the command buffer is kept in the recording state between calls: the barriers,
    // copies and draws of the other methods go straight into it, and Submit opens it again after
    // running it.
    EXPECT_EQ(vkBeginCommandBuffer(commandBuffer_, &begin), VK_SUCCESS);
    // Slot 0 now stands for this command buffer. The barrier calls, both scopes and the draw
    // descriptions name slot 0 too, so NRI commands and plain Vulkan commands land in one buffer
    // in call order.
    EXPECT_TRUE(context_.WrapFrameCommandBuffer(0, commandBuffer_));
    {
        // The variables have to be set before bridge_.Initialize, and the block limits the life of
        // the environment object to that one call. The uploads variable is "1" or absent depending
        // on the options; the draws variable is absent in either case.
        ScopedEnvironment environment;
        environment.Set("WEXOR_GRAPHICS_NRI_PICA_UPLOADS",
                        options.ownedUploads ? std::optional<std::string>("1") : std::nullopt);
        environment.Set("WEXOR_GRAPHICS_NRI_PICA_DRAWS", std::nullopt);
        if (!bridge_.Initialize(context_, false, false)) {
            ADD_FAILURE() << "bridge: " << bridge_.UnavailableReason();
            return;
        }
    }
    EXPECT_TRUE(
        nriScope_.Initialize(vulkan_.Device(), &context_, VK_FORMAT_D32_SFLOAT, VK_RESOLVE_MODE_SAMPLE_ZERO_BIT, true));
    // This scope gets a null context where nriScope_ gets the real one, with the other arguments
    // equal. BeginRendering picks between the two, so a test can compare the paths with the same
    // formats and attachments.
    EXPECT_TRUE(vulkanScope_.Initialize(vulkan_.Device(), nullptr, VK_FORMAT_D32_SFLOAT,
                                        VK_RESOLVE_MODE_SAMPLE_ZERO_BIT, true));
    // The order matters. CreateResources maps uniforms_ and vertices_, CreatePipelines fills
    // uniforms_ and produces the SPIR-V and attributes that CreateVulkanPath reuses, and
    // WriteTriangle needs vertices_ mapped.
    CreateResources();
    CreatePipelines();
    CreateVulkanPath();
    // One stream from offset 0 covering three vertices, the triangle WriteTriangle stores. Draw
    // hands out a pointer to streams_, so a later change here also reaches descriptions already
    // made.
    streams_[0] = {0, 0, 3 * kVertexStride, kVertexStride};
    WriteTriangle();
    // HasFailure looks at the whole current test, so a failure recorded before the fixture was
    // built makes it invalid as well.
    valid_ = !::testing::Test::HasFailure();
}

// Tears down in reverse dependency order: first the plain Vulkan objects, then the users of the
// context, then the context, and the command pool last.
NriPicaOwnedDrawFixture::~NriPicaOwnedDrawFixture() {
    if (vulkan_.Device() == VK_NULL_HANDLE) {
        return;
    }
    // Nothing may be destroyed while the queue still uses it. Work that was recorded but never
    // submitted is simply dropped with the command pool.
    vkDeviceWaitIdle(vulkan_.Device());
    const VkDevice device = vulkan_.Device();
    if (vulkanPath_ != nullptr) {
        // A pipeline that could not be made is VK_NULL_HANDLE here, which vkDestroyPipeline
        // accepts and ignores.
        for (VkPipeline pipeline : vulkanPath_->pipelines) {
            vkDestroyPipeline(device, pipeline, nullptr);
        }
        for (VkSampler sampler : vulkanPath_->samplers) {
            vkDestroySampler(device, sampler, nullptr);
        }
        // Destroying the pool frees its descriptor sets too, so they are not freed one by one.
        vkDestroyDescriptorPool(device, vulkanPath_->pool, nullptr);
        vkDestroyPipelineLayout(device, vulkanPath_->layout, nullptr);
        vkDestroyDescriptorSetLayout(device, vulkanPath_->setLayout, nullptr);
    }
    // The NRI scope and the bridge were initialised with context_, so they shut down while it is
    // still alive.
    nriScope_.Shutdown();
    vulkanScope_.Shutdown();
    bridge_.Shutdown();
    for (HostBuffer* buffer : {&uniforms_, &vertices_, &readback_, &staging_}) {
        // The context is told about the buffer while the handle is still valid; after
        // DestroyHostBuffer the field is null and there would be nothing left to name.
        context_.ForgetBuffer(buffer->buffer);
        DestroyHostBuffer(*buffer);
    }
    context_.Shutdown();
    vkDestroyCommandPool(device, pool_, nullptr);
    // Counted after the context has shut down, so that messages raised during the shutdown fail
    // the test too.
    const auto counts = telemetry_.Snapshot();
    EXPECT_EQ(counts.nriError + counts.nriWarning, 0u) << "NRI reported problems";
}

// Adds errors and warnings together. The destructor expects the same sum to be zero, so a test
// that provokes a message on purpose still fails at teardown.
std::uint64_t NriPicaOwnedDrawFixture::NriMessages() const {
    const auto counts = telemetry_.Snapshot();
    return counts.nriError + counts.nriWarning;
}

// The buffer gets its own allocation, is mapped once and stays mapped until it is destroyed. The
// memory is host coherent, so callers write through mapped without flushing. It starts out as
// zeros, which the parts of uniforms_ that no one fills rely on.
NriPicaOwnedDrawFixture::HostBuffer NriPicaOwnedDrawFixture::MakeHostBuffer(std::uint64_t size,
                                                                            VkBufferUsageFlags usage) {
    HostBuffer made;
    const VkDevice device = vulkan_.Device();
    VkBufferCreateInfo info = Frelk::VkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = size;
    info.usage = usage;
    EXPECT_EQ(vkCreateBuffer(device, &info, nullptr, &made.buffer), VK_SUCCESS);
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device, made.buffer, &requirements);
    VkPhysicalDeviceMemoryProperties memory{};
    vkGetPhysicalDeviceMemoryProperties(vulkan_.PhysicalDevice(), &memory);
    constexpr VkMemoryPropertyFlags kHost = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    VkMemoryAllocateInfo allocate = Frelk::VkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    allocate.allocationSize = requirements.size;
    // Takes the first memory type that the buffer allows and that is both host visible and
    // coherent. With memoryTypeBits 0b1010, type 0 fails the bit test; if type 1 is device local
    // only, it fails the flag test; type 2 fails the bit test again and type 3 is taken if it has
    // both flags.
    while (allocate.memoryTypeIndex < memory.memoryTypeCount &&
           ((requirements.memoryTypeBits & (1u << allocate.memoryTypeIndex)) == 0 ||
            (memory.memoryTypes[allocate.memoryTypeIndex].propertyFlags & kHost) != kHost)) {
        ++allocate.memoryTypeIndex;
    }
    EXPECT_EQ(vkAllocateMemory(device, &allocate, nullptr, &made.memory), VK_SUCCESS);
    EXPECT_EQ(vkBindBufferMemory(device, made.buffer, made.memory, 0), VK_SUCCESS);
    void* mapped = nullptr;
    EXPECT_EQ(vkMapMemory(device, made.memory, 0, VK_WHOLE_SIZE, 0, &mapped), VK_SUCCESS);
    made.mapped = static_cast<std::uint8_t*>(mapped);
    std::memset(made.mapped, 0, size);
    return made;
}

// Freeing the memory also ends its mapping. Clearing the struct turns the handles into nulls and
// drops the mapped pointer, so no stale address stays behind.
void NriPicaOwnedDrawFixture::DestroyHostBuffer(HostBuffer& buffer) {
    vkDestroyBuffer(vulkan_.Device(), buffer.buffer, nullptr);
    vkFreeMemory(vulkan_.Device(), buffer.memory, nullptr);
    buffer = {};
}

// Makes the buffers and images shared by both draw paths, moves the images out of their undefined
// state and uploads the four texels. It ends with Submit, so the images are ready before the first
// test command is recorded.
void NriPicaOwnedDrawFixture::CreateResources() {
    // Storage usage is needed besides uniform usage because DrawWithVulkan points the storage
    // buffer bindings at this same buffer.
    uniforms_ = MakeHostBuffer(kUniformBytes, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    vertices_ = MakeHostBuffer(kVertexBytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
    // Four bytes per texel, enough for an R8G8B8A8 image such as attachment 0, the one ReadColor
    // copies. The 16-bit and 32-bit attachments would need a larger buffer.
    readback_ = MakeHostBuffer(kSize * kSize * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    // Sixteen bytes hold four texels of four bytes, the whole of a 4 x 1 texture.
    staging_ = MakeHostBuffer(16, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    std::memcpy(staging_.mapped, kTexels.data(), 16);
    const auto make = [&](std::uint32_t width, std::uint32_t height, VkFormat format, std::uint32_t usage) {
        Frelk::Wexor::NriOwnedTexture2D texture;
        EXPECT_TRUE(
            context_.CreateOwnedTexture2D({width, height, format, usage, 1, 1, VK_SAMPLE_COUNT_1_BIT, false}, texture))
            << format;
        return texture;
    };
    std::vector<Frelk::Wexor::NriTextureTransitionDesc> moves;
    for (const VkFormat format : kAttachmentFormats) {
        // Transfer source usage is what lets ReadColor copy from an attachment. The order of
        // kAttachmentFormats becomes the attachment index, and BeginRendering relies on it when it
        // pairs attachments_[i] with format i.
        attachments_.push_back(
            make(kSize, kSize, format, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT));
        const VkImage image = attachments_.back().image;
        moves.push_back({image, Move(image, ResourceAccess::Undefined, ResourceAccess::ColorAttachment)});
    }
    depth_ = make(kSize, kSize, VK_FORMAT_D32_SFLOAT, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    texture_ = make(4, 1, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    storage_ = make(4, 4, VK_FORMAT_R32_UINT, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT);
    moves.push_back(
        {depth_.image, Move(depth_.image, ResourceAccess::Undefined, ResourceAccess::DepthStencilAttachment)});
    moves.push_back({texture_.image, Move(texture_.image, ResourceAccess::Undefined, ResourceAccess::CopyDestination)});
    // The storage image goes straight to the storage state and stays there, which is why
    // DrawWithVulkan can bind it in the GENERAL layout without a barrier.
    moves.push_back({storage_.image, Move(storage_.image, ResourceAccess::Undefined, ResourceAccess::ShaderStorage)});
    // One call moves eight colour attachments, the depth image, the sampled texture and the
    // storage image: eleven transitions. The texture has to be a copy destination before the copy
    // below is recorded.
    EXPECT_TRUE(
        NriInteropAccess::CmdTextureBarriers(context_, 0, moves.data(), static_cast<std::uint32_t>(moves.size())));
    CopyStagedTexels(texture_.image);
    Submit();
}

// Gives a second 4 x 1 texture with the caller's texels, already in the shader-read state. Call it
// outside rendering: it records a barrier and a copy, and Submit then runs everything recorded so
// far, including earlier draws.
Frelk::Wexor::NriOwnedTexture2D NriPicaOwnedDrawFixture::MakeTexture(
    const std::array<std::array<std::uint8_t, 4>, 4>& texels) {
    Frelk::Wexor::NriOwnedTexture2D texture;
    EXPECT_TRUE(context_.CreateOwnedTexture2D(
        {4, 1, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, 1, 1,
         VK_SAMPLE_COUNT_1_BIT, false},
        texture));
    // The failed creation is already recorded by the EXPECT, so the empty texture goes back before
    // any command names a null image.
    if (texture.image == VK_NULL_HANDLE) {
        return texture;
    }
    // No earlier copy still reads the staging buffer, because both callers of CopyStagedTexels
    // finish with Submit, which waits for the queue.
    std::memcpy(staging_.mapped, texels.data(), 16);
    EXPECT_TRUE(NriInteropAccess::CmdTextureBarrier(
        context_, 0, texture.image, Move(texture.image, ResourceAccess::Undefined, ResourceAccess::CopyDestination)));
    CopyStagedTexels(texture.image);
    Submit();
    return texture;
}

// The staging buffer's four texels copied into a 4 x 1 texture waiting as a copy destination, which then
// moves on to shader reads.
void NriPicaOwnedDrawFixture::CopyStagedTexels(VkImage image) {
    // The zeroed buffer offset and row length mean tightly packed texels from the start of the
    // staging buffer.
    VkBufferImageCopy copy{};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {4, 1, 1};
    vkCmdCopyBufferToImage(commandBuffer_, staging_.buffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    EXPECT_TRUE(NriInteropAccess::CmdTextureBarrier(
        context_, 0, image, Move(image, ResourceAccess::CopyDestination, ResourceAccess::ShaderRead)));
}

// Compiles the generated shader pair, lays its uniform records out in uniforms_ and makes the
// three owned pipelines. The SPIR-V and attributes stay in members because the plain Vulkan path
// builds its pipelines from them.
void NriPicaOwnedDrawFixture::CreatePipelines() {
    const GeneratedPicaShaderPair pair = MakeGeneratedPicaShaderPair();
    EXPECT_TRUE(CompilesToValidSpirv(pair.vertex, ShaderStage::Vertex, "generated.vert", &vertexSpirv_));
    EXPECT_TRUE(CompilesToValidSpirv(pair.nriFragment, ShaderStage::Fragment, "generated_nri.frag", &fragmentSpirv_));
    // The limits are the sizes of uniform ranges 0 and 1 in Draw. A larger vertex record would run
    // into the small ranges that start at 1664, and a larger fragment record would be cut off by
    // its range.
    if (pair.vertexUniforms.size() > 1616 || pair.fragmentUniforms.size() > 6112) {
        ADD_FAILURE() << "the generated uniform records outgrew their ranges";
        return;
    }
    std::memcpy(uniforms_.mapped, pair.vertexUniforms.data(), pair.vertexUniforms.size());
    // The fragment record starts at 2048, the offset Draw gives for range 1; the two numbers have
    // to change together.
    std::memcpy(uniforms_.mapped + 2048, pair.fragmentUniforms.data(), pair.fragmentUniforms.size());
    // Every input the compiled program kept: inputs 0, 1 and 2 from the vertex, any other from its position.
    for (const std::uint32_t location : SpirvInputLocations(vertexSpirv_)) {
        // Each input is four floats, 16 bytes. Location 1 reads from offset 16, the tint, location
        // 2 from offset 32, the texture coordinate, and a location such as 5 falls back to offset
        // 0.
        attributes_.push_back({location, 0, VK_FORMAT_R32G32B32A32_SFLOAT, location < 3 ? location * 16 : 0});
    }
    // The three pipelines differ only in the blend of attachment 0, so a difference between their
    // images comes from blending alone.
    for (const NriPicaPipelineId id : {kPlainPipeline, kConstantBlendPipeline, kAdditivePipeline}) {
        NriPicaGraphicsPipelineDesc desc;
        desc.vertexSpirv = vertexSpirv_;
        desc.fragmentSpirv = fragmentSpirv_;
        desc.vertexBindings = {&kBinding, 1};
        desc.vertexAttributes = attributes_;
        desc.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        desc.sampleCount = VK_SAMPLE_COUNT_1_BIT;
        desc.depthCompareOp = VK_COMPARE_OP_ALWAYS;
        for (std::size_t i = 0; i < kAttachmentFormats.size(); ++i) {
            desc.colorFormats[i] = kAttachmentFormats[i];
            desc.colorBlend[i].colorWriteMask = 0xF;
        }
        desc.colorBlend[0] = BlendOf(id);
        desc.colorAttachmentCount = 8;
        desc.depthFormat = VK_FORMAT_D32_SFLOAT;
        EXPECT_TRUE(bridge_.CreateOwnedPipeline(id, desc, NriPicaPipelineFactory::Monolithic)) << id;
    }
}

// Derives the set layout and pool from the same binding table the draw writes follow, then a
// pipeline layout and the pipelines. It needs the SPIR-V and attributes from CreatePipelines.
void NriPicaOwnedDrawFixture::CreateVulkanPath() {
    // Once this pointer is set, Submit also resets the descriptor pool. The Submit inside
    // CreateResources runs earlier and skips that step.
    vulkanPath_ = std::make_unique<VulkanPath>();
    VulkanPath& path = *vulkanPath_;
    const VkDevice device = vulkan_.Device();
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    // These are the five types VulkanType can return. The counts start at zero and grow with the
    // table rows below.
    std::array<VkDescriptorPoolSize, 5> sizes = {{{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 0},
                                                  {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 0},
                                                  {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 0},
                                                  {VK_DESCRIPTOR_TYPE_SAMPLER, 0},
                                                  {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 0}}};
    for (const auto& row : Frelk::RendererDuomar::kPicaNriDescriptorBindings) {
        const VkShaderStageFlags stage = row.stage == Frelk::RendererDuomar::PicaNriDescriptorStage::Vertex
                                             ? VK_SHADER_STAGE_VERTEX_BIT
                                             : VK_SHADER_STAGE_FRAGMENT_BIT;
        bindings.push_back({row.binding, VulkanType(row.kind), 1, stage, nullptr});
        for (VkDescriptorPoolSize& size : sizes) {
            // Sixteen descriptors per row, one for each of the sixteen sets the pool allows. Three
            // sampler rows would raise the sampler count to 48.
            size.descriptorCount += size.type == VulkanType(row.kind) ? 16 : 0;
        }
    }
    VkDescriptorSetLayoutCreateInfo setInfo =
        Frelk::VkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    setInfo.bindingCount = static_cast<std::uint32_t>(bindings.size());
    setInfo.pBindings = bindings.data();
    EXPECT_EQ(vkCreateDescriptorSetLayout(device, &setInfo, nullptr, &path.setLayout), VK_SUCCESS);
    // The stages and the 32 bytes must stay the same as in the vkCmdPushConstants call of
    // DrawWithVulkan, which pushes the whole range at once.
    const VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 32};
    VkPipelineLayoutCreateInfo layoutInfo =
        Frelk::VkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &path.setLayout;
    layoutInfo.pushConstantRangeCount = 1;
    layoutInfo.pPushConstantRanges = &push;
    EXPECT_EQ(vkCreatePipelineLayout(device, &layoutInfo, nullptr, &path.layout), VK_SUCCESS);
    VkDescriptorPoolCreateInfo poolInfo =
        Frelk::VkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    // Each DrawWithVulkan call takes one set, so the pool is sized for sixteen plain draws between
    // two calls of Submit.
    poolInfo.maxSets = 16;
    poolInfo.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
    poolInfo.pPoolSizes = sizes.data();
    EXPECT_EQ(vkCreateDescriptorPool(device, &poolInfo, nullptr, &path.pool), VK_SUCCESS);
    CreateVulkanPipelines();
}

void NriPicaOwnedDrawFixture::CreateVulkanPipelines() {
    VulkanPath& path = *vulkanPath_;
    for (const NriPicaPipelineId id : {kPlainPipeline, kConstantBlendPipeline, kAdditivePipeline}) {
        // The three ids run from 1 to 3, so id 1 goes to slot 0 and id 3 to slot 2. DrawWithVulkan
        // subtracts one in the same way.
        path.pipelines[id - 1] = MakeVulkanPipeline(vertexSpirv_, fragmentSpirv_, kBinding, attributes_, BlendOf(id));
    }
}

// Builds a pipeline for the fixture's eight attachments and set layout from any shader pair,
// binding and blend. vulkanPath_ must exist already because its layout is used. The destructor
// destroys only the pipelines stored in vulkanPath_, so any other caller owns the handle it gets.
VkPipeline NriPicaOwnedDrawFixture::MakeVulkanPipeline(const std::vector<std::uint32_t>& vertexSpirv,
                                                       const std::vector<std::uint32_t>& fragmentSpirv,
                                                       const VkVertexInputBindingDescription& binding,
                                                       const std::vector<VkVertexInputAttributeDescription>& attributes,
                                                       const VkPipelineColorBlendAttachmentState& blend0) {
    const VkDevice device = vulkan_.Device();
    const auto module = [&](const std::vector<std::uint32_t>& words) {
        VkShaderModuleCreateInfo info =
            Frelk::VkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        // Vulkan wants the code size in bytes, while the vector counts 32-bit words.
        info.codeSize = words.size() * 4;
        info.pCode = words.data();
        VkShaderModule made = VK_NULL_HANDLE;
        EXPECT_EQ(vkCreateShaderModule(device, &info, nullptr, &made), VK_SUCCESS);
        return made;
    };
    // An empty module comes from a failed compilation that has been reported already, so no
    // further Vulkan error is provoked with it.
    if (vertexSpirv.empty() || fragmentSpirv.empty()) {
        return VK_NULL_HANDLE;
    }
    // As the renderer's Vulkan path makes its pipelines: the vertex shader stripped of what the fragment
    // shader does not read, and only the attributes it reads.
    const Frelk::Wexor::MatchedVertexStage stage = Frelk::Wexor::MatchVertexStage(vertexSpirv, fragmentSpirv);
    std::vector<VkVertexInputAttributeDescription> read;
    for (const VkVertexInputAttributeDescription& attribute : attributes) {
        if (stage.ReadsAttribute(attribute.location)) {
            read.push_back(attribute);
        }
    }
    // The stripped words go in here rather than vertexSpirv, in keeping with the filtered
    // attribute list; mixing one with the other would let shader inputs and attributes disagree.
    const VkShaderModule vertex = module(stage.words);
    const VkShaderModule fragment = module(fragmentSpirv);
    std::array<VkPipelineShaderStageCreateInfo, 2> stages{};
    for (std::size_t i = 0; i < 2; ++i) {
        stages[i] =
            Frelk::VkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        stages[i].stage = i == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[i].module = i == 0 ? vertex : fragment;
        stages[i].pName = "main";
    }
    VkPipelineVertexInputStateCreateInfo input = Frelk::VkStruct<VkPipelineVertexInputStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    input.vertexBindingDescriptionCount = 1;
    input.pVertexBindingDescriptions = &binding;
    input.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(read.size());
    input.pVertexAttributeDescriptions = read.data();
    VkPipelineInputAssemblyStateCreateInfo assembly = Frelk::VkStruct<VkPipelineInputAssemblyStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport =
        Frelk::VkStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    // Only the counts are given, since viewport and scissor are dynamic and get their values in
    // the command buffer.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster = Frelk::VkStruct<VkPipelineRasterizationStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    // DrawWithVulkan flips the viewport, which reverses the winding of a triangle on screen.
    // Without culling, neither winding is lost.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample =
        Frelk::VkStruct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineDepthStencilStateCreateInfo depth = Frelk::VkStruct<VkPipelineDepthStencilStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    // The depth test itself is not enabled, so overlapping draws are decided by their order and
    // blending, not by depth.
    depth.depthCompareOp = VK_COMPARE_OP_ALWAYS;
    // State listed here has no value in the pipeline, so it must be set in the command buffer
    // before a draw; DrawWithVulkan sets all three.
    const std::array<VkDynamicState, 3> dynamicStates = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                                         VK_DYNAMIC_STATE_BLEND_CONSTANTS};
    VkPipelineDynamicStateCreateInfo dynamic =
        Frelk::VkStruct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dynamic.dynamicStateCount = static_cast<std::uint32_t>(dynamicStates.size());
    dynamic.pDynamicStates = dynamicStates.data();
    // With dynamic rendering there is no render pass to supply the formats, so they are chained in
    // here. They have to equal the ones BeginRendering passes to the scope.
    VkPipelineRenderingCreateInfoKHR rendering =
        Frelk::VkStruct<VkPipelineRenderingCreateInfoKHR>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO_KHR);
    rendering.colorAttachmentCount = static_cast<std::uint32_t>(kAttachmentFormats.size());
    rendering.pColorAttachmentFormats = kAttachmentFormats.data();
    rendering.depthAttachmentFormat = VK_FORMAT_D32_SFLOAT;
    std::array<VkPipelineColorBlendAttachmentState, 8> blends{};
    for (VkPipelineColorBlendAttachmentState& blend : blends) {
        blend.colorWriteMask = 0xF;
    }
    // Only attachment 0 takes the caller's blend; attachments 1 to 7 keep all four channels
    // writable without blending.
    blends[0] = blend0;
    VkPipelineColorBlendStateCreateInfo blend =
        Frelk::VkStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    blend.attachmentCount = static_cast<std::uint32_t>(blends.size());
    blend.pAttachments = blends.data();
    VkGraphicsPipelineCreateInfo info =
        Frelk::VkStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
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
    info.layout = vulkanPath_->layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    EXPECT_EQ(vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline), VK_SUCCESS);
    // The modules are needed only while the pipeline is being made.
    vkDestroyShaderModule(device, vertex, nullptr);
    vkDestroyShaderModule(device, fragment, nullptr);
    return pipeline;
}

// Replaces the three vertices in the mapped buffer. A draw that binds vertices_ directly, as
// DrawWithVulkan does, reads it when the GPU runs, not when it is recorded. Two different
// triangles from this buffer therefore need a Submit between them.
void NriPicaOwnedDrawFixture::WriteTriangle(std::array<float, 2> offset, std::array<float, 2> uvScale,
                                            std::array<float, 4> tint, std::array<float, 2> uvBias) {
    // The triangle covers half of the clip square, with the right angle at (-1, -1) and the long
    // side from (1, -1) to (-1, 1).
    constexpr float kCorners[3][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {-1, 1, 0, 1}};  // x, y, u, v
    std::array<float, 3 * kVertexStride / sizeof(float)> vertices{};
    for (std::size_t k = 0; k < 3; ++k) {
        // The stride is in bytes and the array in floats, hence the division: vertex k starts k
        // strides in, whatever the stride is.
        float* vertex = vertices.data() + k * kVertexStride / sizeof(float);
        const float* corner = kCorners[k];
        // The position inside the PICA clip volume (-w <= z <= 0), the colour, the texture coordinate.
        const float values[12] = {corner[0] + offset[0],
                                  corner[1] + offset[1],
                                  -0.5f,
                                  1.0f,
                                  tint[0],
                                  tint[1],
                                  tint[2],
                                  tint[3],
                                  corner[2] * uvScale[0] + uvBias[0],
                                  corner[3] * uvScale[1] + uvBias[1],
                                  0.0f,
                                  1.0f};
        std::memcpy(vertex, values, sizeof(values));
    }
    std::memcpy(vertices_.mapped, vertices.data(), sizeof(vertices));
}

// Describes the triangle on the plain pipeline with the fixture's own buffers and images; a test
// changes the fields it cares about. The result holds handles and pointers into the fixture, so it
// must not outlive it.
NriPicaOwnedDrawDesc NriPicaOwnedDrawFixture::Draw(std::uint64_t serial) const {
    NriPicaOwnedDrawDesc draw;
    draw.frameSlot = 0;
    draw.frameSerial = serial;
    draw.pipeline = kPlainPipeline;
    draw.uniformBuffer = uniforms_.buffer;
    draw.uniformBufferSize = kUniformBytes;
    draw.uniformMapped = uniforms_.mapped;
    draw.uniformRanges[0] = {0, 1616};
    draw.uniformRanges[1] = {2048, 6112};
    for (std::size_t i = 2; i < draw.uniformRanges.size(); ++i) {
        // The small ranges fill the gap between the two large ones in steps of 64 bytes: range 2
        // starts at 1664, range 3 at 1728. Six of them fit before the fragment record at 2048.
        // CreatePipelines writes nothing there, so they read as zeros unless a test fills them.
        draw.uniformRanges[i] = {1664 + 64 * (i - 2), 64};
    }
    draw.vertexBuffer = vertices_.buffer;
    draw.vertexBufferSize = kVertexBytes;
    draw.vertexMapped = vertices_.mapped;
    draw.vertexStreams = streams_.data();
    draw.vertexStreamCount = 1;
    draw.count = 3;
    // The texture slots share one image, and the empty braces leave each sampler key at its
    // defaults.
    for (Frelk::RendererDuomar::NriPicaOwnedTexture& texture : draw.textures) {
        texture = {texture_.image,
                   VK_FORMAT_R8G8B8A8_UNORM,
                   VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                   4,
                   1,
                   1,
                   {}};
    }
    draw.storageImage = {storage_.image, VK_FORMAT_R32_UINT, 4, 4};
    draw.viewport = {0, 0, static_cast<float>(kSize), static_cast<float>(kSize), 0, 1};
    draw.scissor = {0, 0, kSize, kSize};
    return draw;
}

// Opens one of the two scopes on the same attachments and clears them. On false no scope is noted
// as open and nothing has been cleared, so the caller must not draw.
bool NriPicaOwnedDrawFixture::BeginRendering(bool throughNri) {
    Frelk::Wexor::PicaDynamicRenderingTarget target;
    for (std::size_t i = 0; i < attachments_.size(); ++i) {
        target.colorViews[i] = attachments_[i].colorAttachmentView;
        target.colorImages[i] = attachments_[i].image;
        target.colorFormats[i] = kAttachmentFormats[i];
    }
    target.depthView = depth_.depthAttachmentView;
    target.depthImage = depth_.image;
    target.depthFormat = VK_FORMAT_D32_SFLOAT;
    target.colorAttachmentCount = static_cast<std::uint32_t>(attachments_.size());
    target.width = kSize;
    target.height = kSize;
    Frelk::Wexor::PicaDynamicRenderingScope& scope = throughNri ? nriScope_ : vulkanScope_;
    if (!scope.Begin(0, commandBuffer_, target)) {
        return false;
    }
    // Remembered so that EndRendering closes the scope that was opened, whichever path it belongs
    // to.
    openScope_ = &scope;
    // Eight colour attachments and one depth attachment make nine clears. They are plain Vulkan
    // commands on both paths, so an owned draw and its plain counterpart start from the same
    // contents: zeros in colour, 1.0 in depth.
    std::array<VkClearAttachment, 9> clears{};
    for (std::uint32_t i = 0; i < 8; ++i) {
        clears[i] = {VK_IMAGE_ASPECT_COLOR_BIT, i, {}};
    }
    clears[8] = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, {.depthStencil = {1.0f, 0}}};
    const VkClearRect rect{{{0, 0}, {kSize, kSize}}, 0, 1};
    vkCmdClearAttachments(commandBuffer_, static_cast<std::uint32_t>(clears.size()), clears.data(), 1, &rect);
    return true;
}

bool NriPicaOwnedDrawFixture::RenderingOwnedByNri() const {
    // Also false when no rendering is open, so a test should ask between BeginRendering and
    // EndRendering.
    return openScope_ != nullptr && openScope_->ActiveOwnedByNri();
}

void NriPicaOwnedDrawFixture::EndRendering() {
    // Calling this with nothing open does nothing, so ReadColor can call it whether or not the
    // test ended rendering itself.
    if (openScope_ != nullptr) {
        openScope_->End(0, commandBuffer_);
        openScope_ = nullptr;
    }
}

// Records the described draw with plain Vulkan commands inside the rendering that BeginRendering
// opened. The pipeline comes from the parameter, not from draw.pipeline. If a set or sampler
// cannot be made, the ASSERT leaves the method before any command is recorded.
void NriPicaOwnedDrawFixture::DrawWithVulkan(const NriPicaOwnedDrawDesc& draw, NriPicaPipelineId pipeline) {
    VulkanPath& path = *vulkanPath_;
    const VkDevice device = vulkan_.Device();
    VkDescriptorSetAllocateInfo allocate =
        Frelk::VkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    allocate.descriptorPool = path.pool;
    allocate.descriptorSetCount = 1;
    allocate.pSetLayouts = &path.setLayout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    ASSERT_EQ(vkAllocateDescriptorSets(device, &allocate, &set), VK_SUCCESS);
    // The key of texture 0 decides the one sampler that goes into all the sampler bindings, so
    // keys set on the other textures have no effect on this path.
    const Frelk::RendererDuomar::NriPicaSamplerKey& key = draw.textures[0].sampler;
    VkSamplerCreateInfo samplerInfo = Frelk::VkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    // A filter value of 1 means linear; any other value means nearest.
    samplerInfo.magFilter = key.magFilter == 1 ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    samplerInfo.minFilter = key.minFilter == 1 ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    samplerInfo.addressModeU = VulkanAddressMode(key.addressModeU);
    samplerInfo.addressModeV = VulkanAddressMode(key.addressModeV);
    samplerInfo.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    samplerInfo.maxLod = key.maxLod;
    VkSampler sampler = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateSampler(device, &samplerInfo, nullptr, &sampler), VK_SUCCESS);
    path.samplers.push_back(sampler);

    // Indexed by binding number, so binding numbers must stay below 31. The writes keep pointers
    // into these arrays until vkUpdateDescriptorSets; fixed arrays do not move, as a growing
    // vector might.
    std::array<VkDescriptorBufferInfo, 31> buffers{};
    std::array<VkDescriptorImageInfo, 31> images{};
    std::vector<VkWriteDescriptorSet> writes;
    for (const auto& row : Frelk::RendererDuomar::kPicaNriDescriptorBindings) {
        VkWriteDescriptorSet write = Frelk::VkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        write.dstSet = set;
        write.dstBinding = row.binding;
        write.descriptorCount = 1;
        write.descriptorType = VulkanType(row.kind);
        const std::uint32_t b = row.binding;
        switch (write.descriptorType) {
            case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER: {
                std::size_t range = 0;
                // Finds the position of this binding in the register table; the same position
                // selects the entry of uniformRanges. The loop relies on the table listing each
                // uniform buffer binding.
                while (Frelk::RendererDuomar::kNriPicaUniformRegisters[range] != b) {
                    ++range;
                }
                buffers[b] = {draw.uniformBuffer, draw.uniformRanges[range].offset, draw.uniformRanges[range].size};
                write.pBufferInfo = &buffers[b];
                break;
            }
            case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER:
                // The storage buffer bindings all see the first 16 bytes of the uniform buffer,
                // just so that each has a valid descriptor.
                buffers[b] = {draw.uniformBuffer, 0, 16};
                write.pBufferInfo = &buffers[b];
                break;
            case VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE:
                // The image is the fixture's texture_, whatever draw.textures names. A test that
                // swaps a texture in the description does not change what this path samples.
                images[b] = {VK_NULL_HANDLE, texture_.shaderResourceView, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
                write.pImageInfo = &images[b];
                break;
            case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
                images[b] = {VK_NULL_HANDLE, storage_.storageView, VK_IMAGE_LAYOUT_GENERAL};
                write.pImageInfo = &images[b];
                break;
            default:
                // Among the types VulkanType returns, only the separate sampler reaches this case,
                // so no image view or layout applies.
                images[b] = {sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
                write.pImageInfo = &images[b];
                break;
        }
        writes.push_back(write);
    }
    vkUpdateDescriptorSets(device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);

    // Submit begins a fresh command buffer that keeps no earlier state, so each draw binds its
    // pipeline, set, constants and buffers itself.
    vkCmdBindPipeline(commandBuffer_, VK_PIPELINE_BIND_POINT_GRAPHICS, path.pipelines[pipeline - 1]);
    vkCmdBindDescriptorSets(commandBuffer_, VK_PIPELINE_BIND_POINT_GRAPHICS, path.layout, 0, 1, &set, 0, nullptr);
    vkCmdPushConstants(commandBuffer_, path.layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 32,
                       draw.rootConstants.data());
    const VkDeviceSize offset = draw.vertexStreams[0].offset;
    vkCmdBindVertexBuffers(commandBuffer_, 0, 1, &draw.vertexBuffer, &offset);
    // A bottom-left origin, as the owned draw records it.
    const auto& v = draw.viewport;
    // With y 0 and height 64 this becomes y 64 and height -64: clip y -1 then lands at the lower
    // edge, 64, and clip y 1 at the upper edge, 0.
    const VkViewport viewport{v.x, v.y + v.height, v.width, -v.height, v.minDepth, v.maxDepth};
    vkCmdSetViewport(commandBuffer_, 0, 1, &viewport);
    const VkRect2D scissor{{draw.scissor.x, draw.scissor.y}, {draw.scissor.width, draw.scissor.height}};
    vkCmdSetScissor(commandBuffer_, 0, 1, &scissor);
    vkCmdSetBlendConstants(commandBuffer_, draw.blendConstants.data());
    vkCmdDraw(commandBuffer_, draw.count, 1, 0, 0);
}

// Closes any open rendering, copies attachment 0 to the host and runs everything recorded so far.
// The bytes are tightly packed rows, so texel (x, y) starts at (y * kSize + x) * 4.
std::vector<std::uint8_t> NriPicaOwnedDrawFixture::ReadColor() {
    // A copy and these layout changes are not allowed inside dynamic rendering, so it has to end
    // first.
    EndRendering();
    const VkImage image = attachments_[0].image;
    EXPECT_TRUE(NriInteropAccess::CmdTextureBarrier(
        context_, 0, image, Move(image, ResourceAccess::ColorAttachment, ResourceAccess::CopySource)));
    VkBufferImageCopy copy{};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {kSize, kSize, 1};
    vkCmdCopyImageToBuffer(commandBuffer_, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback_.buffer, 1, &copy);
    // Coherent memory removes the need to invalidate caches by hand, but the copy's writes still
    // have to be made available to host reads by a barrier.
    VkMemoryBarrier toHost = Frelk::VkStruct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
    toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(commandBuffer_, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0,
                         nullptr, 0, nullptr);
    // Returns the image to the attachment state, so that a later BeginRendering, or a second
    // ReadColor, finds the state it assumes.
    EXPECT_TRUE(NriInteropAccess::CmdTextureBarrier(
        context_, 0, image, Move(image, ResourceAccess::CopySource, ResourceAccess::ColorAttachment)));
    Submit();
    // Read only after Submit has waited for the queue; before that the buffer would still hold the
    // previous contents.
    return std::vector<std::uint8_t>(readback_.mapped, readback_.mapped + kSize * kSize * 4);
}

// Runs what has been recorded, waits for it and opens the command buffer again, so callers can go
// on recording at once. Rendering must be closed before the call. A failed step leaves the method
// early through ASSERT, and the command buffer is then not reopened.
void NriPicaOwnedDrawFixture::Submit() {
    ASSERT_EQ(vkEndCommandBuffer(commandBuffer_), VK_SUCCESS);
    VkSubmitInfo submit = Frelk::VkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commandBuffer_;
    ASSERT_EQ(vkQueueSubmit(vulkan_.Queue(), 1, &submit, VK_NULL_HANDLE), VK_SUCCESS);
    ASSERT_EQ(vkQueueWaitIdle(vulkan_.Queue()), VK_SUCCESS);
    // The reset must come after the wait, since it takes back sets the finished commands were
    // using. Any set from an earlier draw is invalid from here on.
    if (vulkanPath_ != nullptr) {
        vkResetDescriptorPool(vulkan_.Device(), vulkanPath_->pool, 0);
    }
    VkCommandBufferBeginInfo begin =
        Frelk::VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    ASSERT_EQ(vkBeginCommandBuffer(commandBuffer_, &begin), VK_SUCCESS);
}

}  // namespace wexor::test::vulkan
