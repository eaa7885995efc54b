/*
 * Gives tests a Vulkan device wrapped by an interop context, and records image uploads and
 * readbacks into the command buffer of frame slot 0. `SetUpDevice` has to succeed before the other
 * helpers are used, since they reach the NRI core, device and command buffer through `context`.
 * `Upload` records a copy and keeps its staging buffer in `uploads_` until `Submit` or `TearDown`
 * destroys it. `Fetch` records a compute copy of an image into a readback buffer, calls `Submit`
 * itself and maps the buffer afterwards, so it also flushes work recorded earlier.
 */
#include "tests/frelk/wexor/nri/support/NriPicaPassFixture.h"

#include <cstdlib>
#include <cstring>

#include "platform/nri/NRI.h"

namespace wexor::test {

namespace {

using Frelk::Wexor::NriInteropAccess;
using Frelk::Wexor::ResourceAccess;

// The raw bits are stored, so a float survives the trip through the integer buffer unchanged and
// `FloatOf` can restore it. Level 0 is relative to the bound view, which lets the same shader read
// another mip through a view that starts there. The early return discards invocations beyond the
// image, because whole 8 x 8 groups are dispatched.
constexpr const char* kFetchFloat = R"(#version 450
#extension GL_EXT_samplerless_texture_functions : require
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 0) uniform texture2D source_image;
layout(set = 0, binding = 1) writeonly buffer Texels { uvec4 texels[]; } result;
layout(push_constant) uniform Extent { uvec2 size; } extent;
void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (pixel.x >= extent.size.x || pixel.y >= extent.size.y) return;
    result.texels[pixel.y * extent.size.x + pixel.x] = floatBitsToUint(texelFetch(source_image, ivec2(pixel), 0));
}
)";

// An unsigned-integer image has to be read through `utexture2D`, so it needs its own shader; its
// words are stored without reinterpretation. Bindings and push constants match the float shader,
// so both run with one pipeline layout.
constexpr const char* kFetchUint = R"(#version 450
#extension GL_EXT_samplerless_texture_functions : require
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 0) uniform utexture2D source_image;
layout(set = 0, binding = 1) writeonly buffer Texels { uvec4 texels[]; } result;
layout(push_constant) uniform Extent { uvec2 size; } extent;
void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (pixel.x >= extent.size.x || pixel.y >= extent.size.y) return;
    result.texels[pixel.y * extent.size.x + pixel.x] = texelFetch(source_image, ivec2(pixel), 0);
}
)";

}  // namespace

// Copying the bytes reinterprets the bits without breaking the aliasing rules, as a pointer cast
// would.
float FloatOf(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void NriPicaPassTest::SetUpDevice(const char* entryPrefix) {
    const char* entry = std::getenv("WEXOR_ISOLATED");
    // An unset variable skips as well. The comparison covers the prefix alone, so "Foo" accepts an
    // entry "FooBar" but not "Fo". The skip returns from this function only; a calling `SetUp`
    // carries on unless it checks for it.
    if (entry == nullptr || std::strncmp(entry, entryPrefix, std::strlen(entryPrefix)) != 0) {
        GTEST_SKIP() << "runs in its own processes as " << entryPrefix << "*";
    }
    // Created only after the skip, so a null `nri` tells `TearDown` that there is nothing to
    // release.
    nri = std::make_unique<wexor::test::nri::NriTestDevice>();
    ASSERT_TRUE(nri->Valid());
    auto& vulkan = nri->Vulkan();
    // The context reports into `telemetry`, whose counts `TearDown` checks.
    ASSERT_TRUE(context.Initialize(vulkan.Instance(), vulkan.PhysicalDevice(), vulkan.Device(), vulkan.QueueFamily(),
                                   vulkan.Synchronization2(), vulkan.DynamicRendering(), false, false, &telemetry,
                                   vulkan.PipelineLibraries()))
        << context.UnavailableReason();
    ASSERT_TRUE(context.WrapFrameCommandBuffer(0, nri->VulkanCommandBuffer()));
}

void NriPicaPassTest::TearDown() {
    if (nri == nullptr) {
        return;
    }
    // Nothing may still be executing when the buffers and the context go away.
    vkDeviceWaitIdle(nri->VulkanDevice());
    // These are the uploads recorded since the last `Submit`; the earlier ones are already
    // destroyed.
    for (::nri::Buffer* buffer : uploads_) {
        NriInteropAccess::Core(context)->DestroyBuffer(buffer);
    }
    uploads_.clear();
    context.Shutdown();
    // Taken after `Shutdown`, so messages raised while the context is torn down count too.
    const auto counts = telemetry.Snapshot();
    EXPECT_EQ(counts.nriError + counts.nriWarning, 0u);
}

VkImage NriPicaPassTest::MakeImage(std::uint32_t width, std::uint32_t height, VkFormat format, std::uint32_t usage) {
    Frelk::Wexor::NriOwnedTexture2D texture;
    // A failure marks the test but does not stop it, because fatal assertions cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(
        context.CreateOwnedTexture2D({width, height, format, usage, 1, 1, VK_SAMPLE_COUNT_1_BIT, false}, texture));
    return texture.image;
}

bool NriPicaPassTest::Barrier(VkImage image, ResourceAccess before, ResourceAccess after) {
    return NriInteropAccess::CmdTextureBarrier(context, 0, image,
                                               {reinterpret_cast<std::uint64_t>(image), {before, 0}, {after, 0}});
}

void NriPicaPassTest::Upload(VkImage image, const void* texels, std::uint32_t width, std::uint32_t height,
                             std::uint32_t texelBytes, ResourceAccess before, ResourceAccess after) {
    const ::nri::CoreInterface& core = *NriInteropAccess::Core(context);
    // Widened before multiplying, so the product is computed in 64 bits.
    const std::uint64_t size = std::uint64_t{width} * height * texelBytes;
    ::nri::Buffer* buffer = nullptr;
    ASSERT_EQ(core.CreateCommittedBuffer(*NriInteropAccess::Device(context), ::nri::MemoryLocation::HOST_UPLOAD,
                                         {size, 0, 0}, buffer),
              ::nri::Result::SUCCESS);
    // Stored before the later assertions, so an early return still leaves the buffer to be
    // destroyed.
    uploads_.push_back(buffer);
    std::memcpy(core.MapBuffer(*buffer, 0, size), texels, size);
    core.UnmapBuffer(*buffer);
    ASSERT_TRUE(Barrier(image, before, ResourceAccess::CopyDestination));
    // Rows are tightly packed: a 4 x 2 image of 4-byte texels has a row pitch of 16 and a slice
    // pitch of 32.
    core.CmdUploadBufferToTexture(*NriInteropAccess::CommandBuffer(context, 0),
                                  *NriInteropAccess::Texture(context, image), {}, *buffer,
                                  {0, width * texelBytes, static_cast<std::uint32_t>(size)});
    ASSERT_TRUE(Barrier(image, ResourceAccess::CopyDestination, after));
}

// The staging buffers are destroyed straight after submission, which relies on `nri->Submit`
// returning once the copies are complete. Wrapping the command buffer again lets the test go on
// recording in slot 0.
void NriPicaPassTest::Submit() {
    nri->Submit();
    for (::nri::Buffer* buffer : uploads_) {
        NriInteropAccess::Core(context)->DestroyBuffer(buffer);
    }
    uploads_.clear();
    ASSERT_TRUE(context.WrapFrameCommandBuffer(0, nri->VulkanCommandBuffer()));
}

std::vector<TexelWords> NriPicaPassTest::Fetch(VkImage image, ResourceAccess state, std::uint32_t width,
                                               std::uint32_t height, bool integer, std::uint32_t mip) {
    const ::nri::CoreInterface& core = *NriInteropAccess::Core(context);
    ::nri::Device& device = *NriInteropAccess::Device(context);
    // Each texel takes 16 bytes whatever the image format, so 4 x 2 texels need 128.
    const std::uint64_t size = std::uint64_t{width} * height * sizeof(TexelWords);
    ::nri::Buffer* buffer = nullptr;
    EXPECT_EQ(core.CreateCommittedBuffer(device, ::nri::MemoryLocation::HOST_READBACK,
                                         {size, 16, ::nri::BufferUsage::SHADER_RESOURCE_STORAGE}, buffer),
              ::nri::Result::SUCCESS);
    ::nri::Descriptor* bufferView = nullptr;
    EXPECT_EQ(core.CreateBufferView({buffer, ::nri::BufferViewType::SHADER_RESOURCE_STORAGE, 0, 0, 16}, bufferView),
              ::nri::Result::SUCCESS);
    // The order matches shader bindings 0 and 1, and the updates below address the ranges by the
    // same positions.
    const ::nri::DescriptorRangeDesc ranges[] = {
        {0, 1, ::nri::DescriptorType::TEXTURE, ::nri::Stage::COMPUTE_SHADER},
        {1, 1, ::nri::DescriptorType::STORAGE_STRUCTURED_BUFFER, ::nri::Stage::COMPUTE_SHADER}};
    const ::nri::DescriptorSetDesc setDesc{0, ranges, 2};
    // Eight bytes hold the `uvec2` extent.
    const ::nri::RootConstantDesc constants{0, 8, ::nri::Stage::COMPUTE_SHADER};
    ::nri::PipelineLayoutDesc layoutDesc;
    layoutDesc.rootConstants = &constants;
    layoutDesc.rootConstantNum = 1;
    layoutDesc.descriptorSets = &setDesc;
    layoutDesc.descriptorSetNum = 1;
    layoutDesc.shaderStages = ::nri::Stage::COMPUTE_SHADER;
    ::nri::PipelineLayout* layout = nullptr;
    EXPECT_EQ(core.CreatePipelineLayout(device, layoutDesc, layout), ::nri::Result::SUCCESS);
    ::nri::DescriptorPoolDesc poolDesc;
    poolDesc.descriptorSetMaxNum = 1;
    poolDesc.textureMaxNum = 1;
    poolDesc.bufferMaxNum = 1;
    ::nri::DescriptorPool* pool = nullptr;
    EXPECT_EQ(core.CreateDescriptorPool(device, poolDesc, pool), ::nri::Result::SUCCESS);
    ::nri::DescriptorSet* set = nullptr;
    EXPECT_EQ(core.AllocateDescriptorSets(*pool, *layout, 0, &set, 1), ::nri::Result::SUCCESS);
    // The cached view shows mip 0 only; another mip gets a view of its own for this fetch.
    ::nri::Descriptor* mipView =
        mip != 0 ? NriInteropAccess::CreateTextureView(context, image, false, mip, 1) : nullptr;
    const ::nri::Descriptor* textures[] = {mip != 0 ? mipView : NriInteropAccess::TextureView(context, image, false)};
    const ::nri::Descriptor* buffers[] = {bufferView};
    EXPECT_NE(textures[0], nullptr);
    const ::nri::DescriptorRangeUpdateDesc updates[] = {{textures, 1, 0}, {buffers, 1, 0}};
    core.UpdateDescriptorRanges(*set, 0, 2, updates);
    ::nri::Pipeline* pipeline =
        nri->CreateComputePipeline(*layout, integer ? kFetchUint : kFetchFloat, integer ? "fetch_uint" : "fetch_float");

    ::nri::CommandBuffer& commandBuffer = *NriInteropAccess::CommandBuffer(context, 0);
    EXPECT_TRUE(Barrier(image, state, ResourceAccess::ShaderRead));
    core.CmdSetDescriptorPool(commandBuffer, *pool);
    core.CmdSetPipelineLayout(commandBuffer, ::nri::BindPoint::COMPUTE, *layout);
    core.CmdSetPipeline(commandBuffer, *pipeline);
    core.CmdSetDescriptorSet(commandBuffer, 0, *set);
    const std::uint32_t extent[2] = {width, height};
    core.CmdSetRootConstants(commandBuffer, 0, extent, sizeof(extent));
    // Rounds up to whole groups: a width of 9 gives (9 + 7) / 8 = 2 groups, or 16 invocations, of
    // which the shader drops 7.
    core.CmdDispatch(commandBuffer, {(width + 7) / 8, (height + 7) / 8, 1});
    const ::nri::GlobalBarrierDesc toHost{{::nri::Access::SHADER_RESOURCE_STORAGE, ::nri::Stage::COMPUTE_SHADER},
                                          {::nri::Access::NONE, ::nri::Stage::ALL}};
    core.CmdBarrier(commandBuffer, {&toHost, 1, nullptr, 0});
    EXPECT_TRUE(Barrier(image, ResourceAccess::ShaderRead, state));
    // The buffer holds the texels only once this work has run, and the objects created above must
    // live until then.
    Submit();

    // Starts zeroed, so a failed mapping yields zeros along with the test failure.
    std::vector<TexelWords> texels(std::size_t{width} * height);
    const void* mapped = core.MapBuffer(*buffer, 0, size);
    EXPECT_NE(mapped, nullptr);
    if (mapped != nullptr) {
        std::memcpy(texels.data(), mapped, size);
    }
    core.UnmapBuffer(*buffer);
    core.DestroyPipeline(pipeline);
    core.DestroyDescriptorPool(pool);
    core.DestroyPipelineLayout(layout);
    core.DestroyDescriptor(bufferView);
    core.DestroyBuffer(buffer);
    // Only a view made for this call is released; the cached one stays with the context.
    if (mipView != nullptr) {
        NriInteropAccess::DestroyTextureView(context, image, mipView);
    }
    return texels;
}

}  // namespace wexor::test
