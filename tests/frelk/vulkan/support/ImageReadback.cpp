// Image readback for the Vulkan backend's tests, by copy and by texel fetch.
#include "tests/frelk/vulkan/support/ImageReadback.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tests/support/vulkan/GlslCompiler.h"

namespace wexor::test::vulkan {
namespace {

// Turns a failed call into an exception whose text carries the number, as in "vkCreateSampler of
// the readback failed with VkResult -2". Positive results other than VK_SUCCESS throw too.
void Check(VkResult result, const char* what) {
    if (result != VK_SUCCESS) {
        throw std::runtime_error(std::string(what) + " of the readback failed with VkResult " +
                                 std::to_string(static_cast<int>(result)));
    }
}

// Eight by eight texels a workgroup: lavapipe makes a small aligned allocation for every workgroup it
// runs, and under AddressSanitizer each one holds a page or more in the quarantine after its free, so one
// workgroup per texel took gigabytes over a few readbacks of a scaled target.
constexpr std::uint32_t kFetchTile = 8;

// The local size has to equal kFetchTile, which the dispatch divides by. The bounds test drops the
// part of the last tiles that overhangs the level: with width 10, two tiles cover 16 columns, and
// column 10 of row 0 would otherwise overwrite index 10, which is texel (0, 1). packUnorm4x8
// clamps to 0..1 and puts red in the lowest byte, so a little-endian host sees the bytes in RGBA
// order.
const char* const kFetchFloat = R"(#version 450
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 0) uniform sampler2D image;
layout(set = 0, binding = 1) buffer Texels { uint texels[]; };
layout(push_constant) uniform Level { int width; int level; int height; };
void main() {
    ivec2 at = ivec2(gl_GlobalInvocationID.xy);
    if (at.x < width && at.y < height) {
        texels[at.y * width + at.x] = packUnorm4x8(texelFetch(image, at, level));
    }
}
)";

// Differs from the float shader in its sampler type and in writing a whole uvec4, 16 bytes a
// texel. Components the format lacks are filled in by the fetch: through a view without swizzles,
// a red-only texel of 7 gives the words 7, 0, 0, 1.
const char* const kFetchUint = R"(#version 450
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 0) uniform usampler2D image;
layout(set = 0, binding = 1) buffer Texels { uvec4 texels[]; };
layout(push_constant) uniform Level { int width; int level; int height; };
void main() {
    ivec2 at = ivec2(gl_GlobalInvocationID.xy);
    if (at.x < width && at.y < height) {
        texels[at.y * width + at.x] = texelFetch(image, at, level);
    }
}
)";

}  // namespace

// `width` and `height` are those of the level, not of the base image, and `texelBytes` must match
// the format. Level 2 of a 256 by 128 image with 4-byte texels is read as 64 by 32 and gives 8192
// bytes, rows packed without gaps. Only a colour image's array layer 0 is read.
std::vector<std::uint8_t> ReadImageLevel(Frelk::GfxRenderingAPIVulkan& vulkan, VkImage image, VkImageLayout layout,
                                         std::uint32_t width, std::uint32_t height, std::uint32_t level,
                                         std::uint32_t texelBytes) {
    // The cast makes the product 64 bits wide; in 32 bits, 32768 x 32768 x 4 would wrap to zero.
    const VkDeviceSize size = static_cast<VkDeviceSize>(width) * height * texelBytes;
    bool coherent = false;
    Frelk::ReadbackBuffer readback = vulkan.CreateReadbackBuffer(size, &coherent);
    const VkCommandBuffer commandBuffer = vulkan.BeginImmediateCommands();
    // The image's last use is not known here, so the barrier waits for all earlier commands and
    // makes any of their writes visible to the copy.
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    barrier.oldLayout = layout;
    barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    // Only the level being read changes layout; the other levels stay as they were.
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, level, 1, 0, 1};
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &barrier);
    // The buffer row length and image height stay zero, which means tightly packed: row y starts
    // at byte y * width * texelBytes.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
    region.imageExtent = {width, height, 1};
    vkCmdCopyImageToBuffer(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback.buffer, 1, &region);
    // The same barrier turned round puts the level back into the caller's layout, so that later
    // commands find it where they expect it. For this, `layout` cannot be
    // VK_IMAGE_LAYOUT_UNDEFINED, which is never valid as a new layout.
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT;
    barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    barrier.newLayout = layout;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &barrier);
    // Makes the copied bytes available to host reads. Waiting for the commands to finish does not
    // do that by itself.
    VkBufferMemoryBarrier host{};
    host.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    host.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    host.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    host.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    host.buffer = readback.buffer;
    host.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1,
                         &host, 0, nullptr);
    vulkan.EndImmediateCommands(commandBuffer);
    // On memory that is not coherent the host may still hold stale cache contents, so they are
    // invalidated after the GPU's writes and before the memcpy. VK_WHOLE_SIZE avoids having to
    // round the size to the device's atom size.
    if (!coherent) {
        VkMappedMemoryRange range{};
        range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
        range.memory = readback.memory;
        range.size = VK_WHOLE_SIZE;
        vkInvalidateMappedMemoryRanges(vulkan.Device(), 1, &range);
    }
    // The bytes are copied out first because the mapping ends with the readback buffer.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::memcpy(bytes.data(), readback.mapped, bytes.size());
    vulkan.DestroyReadbackBuffer(readback);
    return bytes;
}

// Builds a compute pipeline for one dispatch and takes it down again at the end. `unsignedInteger`
// has to agree with the view's format, since it selects the sampler type of the shader and the
// size of a result texel. `level` counts from the view's first level, which need not be the
// image's level 0.
std::vector<std::uint8_t> SampleImageLevel(Frelk::GfxRenderingAPIVulkan& vulkan, VkImageView view, bool unsignedInteger,
                                           std::uint32_t width, std::uint32_t height, std::uint32_t level) {
    const VkDevice device = vulkan.Device();
    const SpirvCompilation spirv =
        CompileGlsl(unsignedInteger ? kFetchUint : kFetchFloat, ShaderStage::Compute, "texel fetch");
    if (!spirv.ok) {
        throw std::runtime_error(spirv.log);
    }
    VkShaderModuleCreateInfo moduleInfo{};
    moduleInfo.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // codeSize is in bytes, while the SPIR-V is held as 32-bit words.
    moduleInfo.codeSize = spirv.words.size() * 4;
    moduleInfo.pCode = spirv.words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    Check(vkCreateShaderModule(device, &moduleInfo, nullptr, &module), "vkCreateShaderModule");

    const VkDescriptorSetLayoutBinding bindings[2] = {
        {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
        {1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr}};
    VkDescriptorSetLayoutCreateInfo setInfo{};
    setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    setInfo.bindingCount = 2;
    setInfo.pBindings = bindings;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    Check(vkCreateDescriptorSetLayout(device, &setInfo, nullptr, &setLayout), "vkCreateDescriptorSetLayout");
    // Twelve bytes are the three 32-bit integers of the shaders' push constant block.
    const VkPushConstantRange push = {VK_SHADER_STAGE_COMPUTE_BIT, 0, 12};
    VkPipelineLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &setLayout;
    layoutInfo.pushConstantRangeCount = 1;
    layoutInfo.pPushConstantRanges = &push;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    Check(vkCreatePipelineLayout(device, &layoutInfo, nullptr, &pipelineLayout), "vkCreatePipelineLayout");
    VkComputePipelineCreateInfo pipelineInfo{};
    pipelineInfo.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    pipelineInfo.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipelineInfo.stage.module = module;
    pipelineInfo.stage.pName = "main";
    pipelineInfo.layout = pipelineLayout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    Check(vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline),
          "vkCreateComputePipelines");

    // texelFetch uses neither filtering nor addressing, but the descriptor type pairs the image
    // with a sampler, so one has to exist. The zeroed fields mean nearest filtering, which is also
    // allowed for integer formats.
    VkSamplerCreateInfo samplerInfo{};
    samplerInfo.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    samplerInfo.maxLod = VK_LOD_CLAMP_NONE;
    VkSampler sampler = VK_NULL_HANDLE;
    Check(vkCreateSampler(device, &samplerInfo, nullptr, &sampler), "vkCreateSampler");
    const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1},
                                           {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1}};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    // Room for the single set below, which is never freed on its own but goes with the pool.
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = 2;
    poolInfo.pPoolSizes = sizes;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    Check(vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool), "vkCreateDescriptorPool");
    VkDescriptorSetAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocate.descriptorPool = pool;
    allocate.descriptorSetCount = 1;
    allocate.pSetLayouts = &setLayout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    Check(vkAllocateDescriptorSets(device, &allocate, &set), "vkAllocateDescriptorSets");

    // Four packed bytes or four 32-bit words a texel, as the shaders write them: a 10 by 5 level
    // takes 200 or 800 bytes.
    const VkDeviceSize size = static_cast<VkDeviceSize>(width) * height * (unsignedInteger ? 16 : 4);
    Frelk::BufferAllocation texels =
        vulkan.CreateBuffer(size, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, true);
    // No barrier is recorded for the image in this function. It must already be in this layout,
    // with earlier writes made visible to compute shader reads.
    const VkDescriptorImageInfo imageInfo = {sampler, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    const VkDescriptorBufferInfo bufferInfo = {texels.buffer, 0, VK_WHOLE_SIZE};
    VkWriteDescriptorSet writes[2]{};
    // The descriptor types come from `bindings`, so the writes cannot drift from the set layout.
    // The image and buffer pointers differ by binding and are set after the loop.
    for (std::uint32_t binding = 0; binding < 2; ++binding) {
        writes[binding].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[binding].dstSet = set;
        writes[binding].dstBinding = binding;
        writes[binding].descriptorCount = 1;
        writes[binding].descriptorType = bindings[binding].descriptorType;
    }
    writes[0].pImageInfo = &imageInfo;
    writes[1].pBufferInfo = &bufferInfo;
    vkUpdateDescriptorSets(device, 2, writes, 0, nullptr);

    const VkCommandBuffer commandBuffer = vulkan.BeginImmediateCommands();
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, pipelineLayout, 0, 1, &set, 0, nullptr);
    // The order is that of the shader's block: width, level, height. Swapping two of them would
    // still compile but read the wrong level or rows.
    const std::int32_t constants[3] = {static_cast<std::int32_t>(width), static_cast<std::int32_t>(level),
                                       static_cast<std::int32_t>(height)};
    vkCmdPushConstants(commandBuffer, pipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(constants), constants);
    // Rounds up to whole tiles so that the right and bottom edges are covered: 10 by 5 texels give
    // (10 + 7) / 8 = 2 by (5 + 7) / 8 = 1 workgroups.
    vkCmdDispatch(commandBuffer, (width + kFetchTile - 1) / kFetchTile, (height + kFetchTile - 1) / kFetchTile, 1);
    // Makes the shader's writes available to the host. The buffer was asked for as coherent, so no
    // invalidate follows, unlike in ReadImageLevel.
    VkMemoryBarrier host{};
    host.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    host.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &host,
                         0, nullptr, 0, nullptr);
    // The mapped memory is read straight after this call and the objects destroyed, so both rely
    // on the commands having finished by its return.
    vulkan.EndImmediateCommands(commandBuffer);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::memcpy(bytes.data(), texels.mapped, bytes.size());

    vulkan.DestroyBuffer(texels);
    // Destroying the pool frees the descriptor set with it.
    vkDestroyDescriptorPool(device, pool, nullptr);
    vkDestroySampler(device, sampler, nullptr);
    vkDestroyPipeline(device, pipeline, nullptr);
    vkDestroyPipelineLayout(device, pipelineLayout, nullptr);
    vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
    vkDestroyShaderModule(device, module, nullptr);
    return bytes;
}

}  // namespace wexor::test::vulkan
