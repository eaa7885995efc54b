// Refused calls: each reports exactly one error with file and line when the device validates, none when
// it does not, and records nothing either way. Recording cases go to a command buffer that was never
// begun, so any command that reached Vulkan would be a validation message and fail the test.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/nri/support/NriTestDevice.h"

namespace wexor::test::nri {
namespace {

using namespace ::nri;
using NriLavapipeRefusals = NriLavapipeTest;

// A storage image of the renderer's own, made without transfer usage.
struct RendererImage {
    // Null handles until the constructor fills them; Vulkan's destroy and free calls ignore null,
    // so a failed creation can still be torn down.
    VkDevice device = VK_NULL_HANDLE;
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;

    // Failures are reported with EXPECT, since a constructor can't leave through ASSERT.
    RendererImage(NriTestDevice& nri) : device(nri.VulkanDevice()) {
        VkImageCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        info.imageType = VK_IMAGE_TYPE_2D;
        info.format = VK_FORMAT_R32_UINT;
        info.extent = {4, 4, 1};
        info.mipLevels = 1;
        info.arrayLayers = 1;
        info.samples = VK_SAMPLE_COUNT_1_BIT;
        info.tiling = VK_IMAGE_TILING_OPTIMAL;
        // Storage is the sole usage on purpose. A Vulkan colour clear needs transfer-destination
        // usage, and the case that clears the wrapped image relies on its absence.
        info.usage = VK_IMAGE_USAGE_STORAGE_BIT;
        EXPECT_EQ(vkCreateImage(device, &info, nullptr, &image), VK_SUCCESS);
        VkMemoryRequirements requirements{};
        vkGetImageMemoryRequirements(device, image, &requirements);
        VkMemoryAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = requirements.size;
        // Takes the lowest memory type the image allows, for example bits 0110 give type 1. Any
        // allowed type will do because the contents are never read. Vulkan sets at least one bit,
        // which matters because __builtin_ctz is undefined for zero.
        allocate.memoryTypeIndex = static_cast<std::uint32_t>(__builtin_ctz(requirements.memoryTypeBits));
        EXPECT_EQ(vkAllocateMemory(device, &allocate, nullptr, &memory), VK_SUCCESS);
        EXPECT_EQ(vkBindImageMemory(device, image, memory, 0), VK_SUCCESS);
    }
    // The image goes before the memory bound to it. This object must also outlive the wrappers
    // made around the image.
    ~RendererImage() {
        vkDestroyImage(device, image, nullptr);
        vkFreeMemory(device, memory, nullptr);
    }
};

// Everything the refused calls need, made on one device.
struct Objects {
    // Must stay the first member: the initialisers below read their destroy functions from it, and
    // members are initialised in order of declaration. Destruction runs backwards, so views are
    // released before their textures and the pool before its layout.
    const CoreInterface& core;
    Owned<Texture> texture{nullptr, core.DestroyTexture};
    Owned<Descriptor> sampled{nullptr, core.DestroyDescriptor};
    Owned<Descriptor> storage{nullptr, core.DestroyDescriptor};
    Owned<PipelineLayout> layout{nullptr, core.DestroyPipelineLayout};
    Owned<DescriptorPool> pool{nullptr, core.DestroyDescriptorPool};
    // Not owned here: the set belongs to the pool and goes with it.
    DescriptorSet* set = nullptr;
    Owned<CommandBuffer> idle{nullptr, core.DestroyCommandBuffer};
    Owned<Texture> wrapped{nullptr, core.DestroyTexture};
    Owned<Descriptor> wrappedStorage{nullptr, core.DestroyDescriptor};
    Owned<Buffer> vertices{nullptr, core.DestroyBuffer};

    // The device passed in is the one under test, not nri.Device(), so errors follow its own
    // validation setting. Each object is valid by itself, which leaves the arguments of a refused
    // call as the sole thing wrong.
    Objects(NriTestDevice& nri, Device& device, const RendererImage& image) : core(nri.Core()) {
        Texture* madeTexture = nullptr;
        // A 4x4 texture with the description's default mip and layer counts. The cases that name
        // mip 1 or ask for a cube depend on it having one of each.
        const TextureDesc desc{TextureType::TEXTURE_2D,
                               TextureUsage::SHADER_RESOURCE | TextureUsage::SHADER_RESOURCE_STORAGE, Format::R32_UINT,
                               4, 4};
        EXPECT_EQ(core.CreateCommittedTexture(device, MemoryLocation::DEVICE, desc, madeTexture), Result::SUCCESS);
        texture.reset(madeTexture);
        sampled = View(texture.get(), Texture2DViewType::SHADER_RESOURCE_2D);
        storage = View(texture.get(), Texture2DViewType::SHADER_RESOURCE_STORAGE_2D);
        // The two ranges differ in type so that a storage view offered to range 0 is a mismatch,
        // while the same view fits range 1.
        const DescriptorRangeDesc ranges[] = {{0, 1, DescriptorType::TEXTURE, Stage::COMPUTE_SHADER},
                                              {1, 1, DescriptorType::STORAGE_TEXTURE, Stage::COMPUTE_SHADER}};
        const DescriptorSetDesc setDesc{0, ranges, 2};
        // Sixteen bytes at index 0. One case sends 32 bytes to this index, another sends a fitting
        // 16 bytes to index 1.
        const RootConstantDesc constants{0, 16, Stage::COMPUTE_SHADER};
        PipelineLayout* madeLayout = nullptr;
        EXPECT_EQ(core.CreatePipelineLayout(device, {&constants, 1, &setDesc, 1}, madeLayout), Result::SUCCESS);
        layout.reset(madeLayout);
        DescriptorPool* madePool = nullptr;
        // Room for two sets, of which one is used below. The later allocation with a bad set index
        // therefore can't fail because the pool is empty.
        EXPECT_EQ(core.CreateDescriptorPool(device, {2, 0, 0, 2, 2, 0}, madePool), Result::SUCCESS);
        pool.reset(madePool);
        EXPECT_EQ(core.AllocateDescriptorSets(*pool, *layout, 0, &set, 1), Result::SUCCESS);
        CommandBuffer* madeIdle = nullptr;
        // Wraps the command buffer that was never begun; the wrapper does not begin it either.
        EXPECT_EQ(nri.Wrapper().CreateCommandBufferVK(device, {nri.IdleCommandBuffer(), QueueType::GRAPHICS}, madeIdle),
                  Result::SUCCESS);
        idle.reset(madeIdle);
        // Bound up front so that the cases on set index and root constants are refused for their
        // own arguments and not for a missing layout. Vulkan has no command for binding a layout
        // alone, so this is fine on a command buffer that was never begun.
        core.CmdSetPipelineLayout(*idle, BindPoint::COMPUTE, *layout);
        Texture* madeWrapped = nullptr;
        TextureVKDesc wrappedDesc;
        wrappedDesc.vkImage = reinterpret_cast<std::uint64_t>(image.image);
        wrappedDesc.vkFormat = VK_FORMAT_R32_UINT;
        // Vulkan can't be asked which usage an image was created with, so the wrapper learns it
        // from this field. It must match the usage in RendererImage for the clear case to mean
        // anything.
        wrappedDesc.vkImageUsageFlags = VK_IMAGE_USAGE_STORAGE_BIT;
        wrappedDesc.width = 4;
        wrappedDesc.height = 4;
        EXPECT_EQ(nri.Wrapper().CreateTextureVK(device, wrappedDesc, madeWrapped), Result::SUCCESS);
        wrapped.reset(madeWrapped);
        wrappedStorage = View(wrapped.get(), Texture2DViewType::SHADER_RESOURCE_STORAGE_2D);
        Buffer* madeVertices = nullptr;
        BufferDesc verticesDesc;
        // The vertex buffer cases count on these 64 bytes: offset 64 is exactly the end, offset 80
        // lies past it.
        verticesDesc.size = 64;
        verticesDesc.usage = BufferUsage::VERTEX_BUFFER;
        EXPECT_EQ(core.CreateCommittedBuffer(device, MemoryLocation::DEVICE, verticesDesc, madeVertices),
                  Result::SUCCESS);
        vertices.reset(madeVertices);
    }

    // Called from the constructor too, which works because core is initialised before the
    // constructor's body runs. The view borrows the texture, so the texture has to live longer.
    Owned<Descriptor> View(const Texture* of, Texture2DViewType type) {
        Descriptor* view = nullptr;
        EXPECT_EQ(core.CreateTexture2DView({of, type}, view), Result::SUCCESS);
        return {view, core.DestroyDescriptor};
    }
};

// One wrong call. The name labels its failures, and the call gets its objects as parameters, so
// one table serves both the validating and the silent device.
struct RefusedCall {
    const char* name;
    std::function<void(NriTestDevice&, Device&, Objects&)> call;
};

// To add a case, make it wrong in one respect: a second mistake could hide which rule was applied
// or add a second error. The objects are shared by all cases of a pass, so a call must leave them
// as they were. Calls that return a result check it inside the lambda, and so on both devices.
const RefusedCall kRefusedCalls[] = {
    {"set index outside the bound layout",
     [](NriTestDevice& nri, Device&, Objects& o) { nri.Core().CmdSetDescriptorSet(*o.idle, 1, *o.set); }},
    {"root constants larger than the range",
     [](NriTestDevice& nri, Device&, Objects& o) {
         // Eight words are 32 bytes, twice the 16 the layout declares; the index is right.
         const std::uint32_t data[8] = {};
         nri.Core().CmdSetRootConstants(*o.idle, 0, data, sizeof(data));
     }},
    {"root constant index outside the layout",
     [](NriTestDevice& nri, Device&, Objects& o) {
         // Four words fill the 16 bytes exactly, so the index is the one thing wrong: the layout
         // has index 0 and no other.
         const std::uint32_t data[4] = {};
         nri.Core().CmdSetRootConstants(*o.idle, 1, data, sizeof(data));
     }},
    {"descriptor unlike its range",
     [](NriTestDevice& nri, Device&, Objects& o) {
         // A storage view for range 0, which was declared for sampled textures.
         const Descriptor* descriptors[] = {o.storage.get()};
         const DescriptorRangeUpdateDesc update{descriptors, 1, 0};
         nri.Core().UpdateDescriptorRanges(*o.set, 0, 1, &update);
     }},
    {"ranges outside the set",
     [](NriTestDevice& nri, Device&, Objects& o) {
         const Descriptor* descriptors[] = {o.storage.get()};
         // Starting at range 1 with two updates reaches ranges 1 and 2, but the set ends at range
         // 1. The first update would be valid alone, so the call has to be refused before anything
         // is written.
         const DescriptorRangeUpdateDesc updates[] = {{descriptors, 1, 0}, {descriptors, 1, 0}};
         nri.Core().UpdateDescriptorRanges(*o.set, 1, 2, updates);
     }},
    {"descriptors past the end of their range",
     [](NriTestDevice& nri, Device&, Objects& o) {
         const Descriptor* descriptors[] = {o.sampled.get()};
         // One descriptor starting at element 1, in a range that holds element 0 alone. The view
         // has the right type, so its place is what is refused.
         const DescriptorRangeUpdateDesc update{descriptors, 1, 1};
         nri.Core().UpdateDescriptorRanges(*o.set, 0, 1, &update);
     }},
    {"a barrier batch with one texture barrier without texture",
     [](NriTestDevice& nri, Device&, Objects& o) {
         // The first barrier is valid and the second is empty. The batch is refused whole: were
         // the valid one recorded, it would reach the command buffer that was never begun.
         const TextureBarrierDesc barriers[] = {Transition(*o.texture, kUndefined, kComputeStorage), {}};
         nri.Core().CmdBarrier(*o.idle, {nullptr, 0, barriers, 2});
     }},
    {"a texture barrier past the last mip",
     [](NriTestDevice& nri, Device&, Objects& o) {
         TextureBarrierDesc barrier = Transition(*o.texture, kUndefined, kComputeStorage);
         // The texture has mip 0 alone, so offset 1 is the first one outside it.
         barrier.mipOffset = 1;
         nri.Core().CmdBarrier(*o.idle, {nullptr, 0, &barrier, 1});
     }},
    {"a storage clear of a sampled view",
     [](NriTestDevice& nri, Device&, Objects& o) {
         // The texture itself allows storage use; the kind of view is what rules the clear out.
         nri.Core().CmdClearStorage(*o.idle, {o.sampled.get(), {}});
     }},
    {"a storage clear of a wrapped image without transfer-destination usage",
     [](NriTestDevice& nri, Device&, Objects& o) {
         // Here the view is of the right kind and the image's declared usage is what falls short.
         nri.Core().CmdClearStorage(*o.idle, {o.wrappedStorage.get(), {}});
     }},
    {"a set index outside the layout at allocation",
     [](NriTestDevice& nri, Device&, Objects& o) {
         // The layout has set 0 alone. The expected result is an invalid argument, not the
         // out-of-memory answer of an exhausted pool.
         DescriptorSet* set = nullptr;
         EXPECT_EQ(nri.Core().AllocateDescriptorSets(*o.pool, *o.layout, 1, &set, 1), Result::INVALID_ARGUMENT);
     }},
    {"the mutable descriptor type",
     [](NriTestDevice& nri, Device& device, Objects&) {
         const DescriptorRangeDesc range{0, 1, DescriptorType::MUTABLE, Stage::ALL};
         const DescriptorSetDesc set{0, &range, 1};
         PipelineLayout* layout = nullptr;
         EXPECT_EQ(nri.Core().CreatePipelineLayout(device, {nullptr, 0, &set, 1}, layout), Result::INVALID_ARGUMENT);
         // The pointer has to be null after a refusal, so that a caller can't mistake it for a
         // layout.
         EXPECT_EQ(layout, nullptr);
     }},
    {"a command buffer wrapper of no command buffer",
     [](NriTestDevice& nri, Device& device, Objects&) {
         CommandBuffer* commandBuffer = nullptr;
         EXPECT_EQ(nri.Wrapper().CreateCommandBufferVK(device, {nullptr, QueueType::GRAPHICS}, commandBuffer),
                   Result::INVALID_ARGUMENT);
     }},
    {"a view of a mip the texture lacks",
     [](NriTestDevice& nri, Device&, Objects& o) {
         Descriptor* view = nullptr;
         // The last value is the mip offset: 1 on a texture that has mip 0 alone.
         EXPECT_EQ(nri.Core().CreateTexture2DView(
                       {o.texture.get(), Texture2DViewType::SHADER_RESOURCE_2D, Format::UNKNOWN, 1}, view),
                   Result::INVALID_ARGUMENT);
     }},
    {"rendering ended without being begun",
     [](NriTestDevice& nri, Device&, Objects& o) { nri.Core().CmdEndRendering(*o.idle); }},
    {"attachment clears outside rendering",
     [](NriTestDevice& nri, Device&, Objects& o) {
         // No case begins rendering on this command buffer successfully, so there are no
         // attachments to clear.
         const ClearAttachmentDesc clear{};
         nri.Core().CmdClearAttachments(*o.idle, &clear, 1, nullptr, 0);
     }},
    {"rendering into a sampled view",
     [](NriTestDevice& nri, Device&, Objects& o) {
         // The view was made for shader reads, and its texture has no colour attachment usage
         // either.
         const AttachmentDesc attachment{o.sampled.get()};
         nri.Core().CmdBeginRendering(*o.idle, {&attachment, 1, nullptr});
     }},
    {"a graphics pipeline with nine colour attachments",
     [](NriTestDevice& nri, Device& device, Objects& o) {
         const std::uint32_t words[] = {0x07230203};
         const ShaderDesc shader{Stage::VERTEX_SHADER, words, sizeof(words), nullptr};
         // One more than the limit, each with a real format, so that the count and not an unknown
         // format is what breaks the rule.
         std::vector<ColorAttachmentDesc> colors(MAX_COLOR_ATTACHMENTS + 1);
         for (ColorAttachmentDesc& color : colors) {
             color.format = Format::RGBA8_UNORM;
         }
         GraphicsPipelineDesc desc;
         desc.pipelineLayout = o.layout.get();
         desc.shaders = &shader;
         desc.shaderNum = 1;
         desc.outputMerger.colors = colors.data();
         desc.outputMerger.colorNum = static_cast<std::uint32_t>(colors.size());
         Pipeline* pipeline = nullptr;
         EXPECT_EQ(nri.Core().CreateGraphicsPipeline(device, desc, pipeline), Result::INVALID_ARGUMENT);
         EXPECT_EQ(pipeline, nullptr);
     }},
    // One buffer or several, each refused whole (the idle command buffer records nothing, so a bind that
    // went through would be reported by the validation as well).
    {"one vertex buffer bound at its end",
     [](NriTestDevice& nri, Device&, Objects& o) {
         // Offset 64 in a 64-byte buffer leaves no byte to read, so an offset equal to the size
         // counts as outside; 63 is the last one inside.
         const VertexBufferDesc stream{o.vertices.get(), 64};
         nri.Core().CmdSetVertexBuffers(*o.idle, 0, &stream, 1);
     }},
    {"one null vertex buffer",
     [](NriTestDevice& nri, Device&, Objects& o) {
         const VertexBufferDesc stream{nullptr, 0};
         nri.Core().CmdSetVertexBuffers(*o.idle, 0, &stream, 1);
     }},
    {"one vertex buffer without its description",
     [](NriTestDevice& nri, Device&, Objects& o) { nri.Core().CmdSetVertexBuffers(*o.idle, 0, nullptr, 1); }},
    {"the second of two vertex buffers past its end",
     [](NriTestDevice& nri, Device&, Objects& o) {
         // The first stream is valid and the second starts 16 bytes past the end. Neither may be
         // bound, so every entry needs checking before the first bind.
         const VertexBufferDesc streams[] = {{o.vertices.get(), 0}, {o.vertices.get(), 80}};
         nri.Core().CmdSetVertexBuffers(*o.idle, 0, streams, 2);
     }},
    {"a cube view of one layer",
     [](NriTestDevice& nri, Device&, Objects& o) {
         // A cube needs six layers, one for each face, and the texture has one.
         Descriptor* view = nullptr;
         EXPECT_EQ(nri.Core().CreateTexture2DView({o.texture.get(), Texture2DViewType::SHADER_RESOURCE_CUBE}, view),
                   Result::INVALID_ARGUMENT);
     }},
};

// Runs the whole table on a validating device and then on a silent one. The image is made once,
// outside the loop, and outlives both sets of wrappers.
TEST_F(NriLavapipeRefusals, ReportOneErrorWithFileAndLineOnlyWhenValidating) {
    RendererImage image(*nri);
    for (const bool validation : {true, false}) {
        Device* device = nri->CreateSiblingDevice(validation);
        ASSERT_NE(device, nullptr);
        // Made anew for each device, and released at the end of each pass before the image is.
        Objects objects(*nri, *device, image);
        // The setup must be silent, or its messages would be counted against the first refused
        // call.
        ASSERT_TRUE(nri->Messages().empty());
        for (const RefusedCall& refused : kRefusedCalls) {
            SCOPED_TRACE(std::string(refused.name) + (validation ? ", validating" : ", not validating"));
            refused.call(*nri, *device, objects);
            std::vector<NriMessage>& messages = nri->Messages();
            if (!validation) {
                EXPECT_TRUE(messages.empty());
            } else if (messages.size() != 1) {
                // Recorded without leaving the test, so the remaining cases still run. This branch
                // also keeps messages[0] from being read when the list is empty.
                ADD_FAILURE() << messages.size() << " messages";
            } else {
                EXPECT_EQ(messages[0].type, Message::ERROR);
                EXPECT_NE(messages[0].file.find(".cpp"), std::string::npos) << messages[0].file;
                EXPECT_GT(messages[0].line, 0u);
                EXPECT_FALSE(messages[0].text.empty());
            }
            // The list is shared by all cases and both devices, so each case has to start from an
            // empty one for the count of one to hold.
            messages.clear();
        }
    }
}

}  // namespace
}  // namespace wexor::test::nri
