// The raw copy GPU encoder of the GPU texture copies (GpuTextureCopies.h): turns a render target's colour
// image into PICA framebuffer bytes on the GPU and copies them into a mapped staging buffer the caller
// reads after waiting. A replaced word image or staging buffer waits in the replaced lists, since a frame
// in flight may still use it.
#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "frelk/backends/vulkan/gpu_copies/GpuTextureCopies.h"
#include "frelk/backends/vulkan/PicaFramebufferEncodeShader.h"
#include "frelk/backends/vulkan/SpirvShaderModule.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/VulkanChoiceRules.h"
#include "frelk/backends/vulkan/shaders/NativePicaShaderResolution.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureCache.h"

namespace Frelk {
namespace {

// Widest row of the word image, in 32-bit words. Larger outputs wrap onto more rows: 96000 words
// make a 1024 by 94 image, and the last row is only partly used.
constexpr std::uint32_t kMaxWordImageWidth = 1024;
// Words counted per workgroup. The limit check in EnsureRawCopyEncodeResources and the dispatch in
// RecordRawCopyEncode must divide by the same value, or a dispatch could pass the check and still
// exceed the device limit.
constexpr std::uint32_t kWorkgroupSize = 64;
// Must stay equal to the eight 32-bit constants that RecordRawCopyEncode pushes: 8 × 4 = 32.
constexpr std::uint32_t kPushConstantBytes = 32;
constexpr std::uint64_t kShaderArithmeticLimit = std::uint64_t{1} << 32;

// Throws on a failed Vulkan call, while Refuse reports a device or size that cannot do the encode
// by returning false. SubmitNativePicaTextureCopy turns either into a failed copy with a message.
void RequireCopyVk(VkResult result, const char* message) {
    if (result != VK_SUCCESS) {
        throw std::runtime_error(message);
    }
}

// Lets a caller fill in the message and return in one statement. The result is false in every
// case, and a null error pointer only loses the text.
bool Refuse(std::string* error, const char* message) {
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

// Format 0 takes four bytes, format 1 three and every other value two, so an unknown format also
// yields 2. EncodableGeometry therefore rejects formats above 4 before it trusts this size.
std::uint32_t EncodeBytesPerPixel(std::uint32_t format) {
    return format == 0 ? 4 : format == 1 ? 3 : 2;
}

// PICA framebuffers are stored in 8 by 8 pixel tiles, so a side must hold whole tiles: 240 and 400
// pass, 0 and 100 do not.
bool NativeSide(std::uint32_t side) {
    return side != 0 && side % 8 == 0;
}

// The shader computes (2 × native side + 1) × image side in 32 bits, for columns and for rows alike.
bool EncodableGeometry(std::uint32_t internalWidth, std::uint32_t internalHeight, std::uint32_t nativeWidth,
                       std::uint32_t nativeHeight, std::uint32_t format, std::uint32_t byteCount) {
    // Zero internal sides are refused here because they would slip through the products below,
    // where a factor of 0 is under any limit.
    if (format > 4 || !NativeSide(nativeWidth) || !NativeSide(nativeHeight) || internalWidth == 0 ||
        internalHeight == 0) {
        return false;
    }
    // Worked out in 64 bits so that a product past 32 bits is not cut down to a matching
    // byteCount. For 240 by 400 in format 0 this gives 4 × 240 × 400 = 384000.
    const std::uint64_t bytes = std::uint64_t{EncodeBytesPerPixel(format)} * nativeWidth * nativeHeight;
    // With a native width of 240 and an image width of 480 the column product is 481 × 480 =
    // 230880, far below the limit of 2^32. Reaching the limit would wrap in the shader and pick
    // wrong source pixels.
    return bytes == byteCount && (2 * std::uint64_t{nativeWidth} + 1) * internalWidth < kShaderArithmeticLimit &&
           (2 * std::uint64_t{nativeHeight} + 1) * internalHeight < kShaderArithmeticLimit;
}

// Covers mip level 0 only, the single level this encoder reads or writes.
void RecordImageBarrier(VkCommandBuffer commandBuffer, VkImage image, VkImageLayout oldLayout, VkImageLayout newLayout,
                        VkAccessFlags sourceAccess, VkAccessFlags destinationAccess, VkPipelineStageFlags sourceStage,
                        VkPipelineStageFlags destinationStage) {
    RecordBarrier(commandBuffer, sourceStage, destinationStage,
                  LevelBarrier(image, 0, 1, oldLayout, newLayout, sourceAccess, destinationAccess));
}

}  // namespace

// Checks the device and the size before it creates anything, then makes sure of the word image,
// the staging buffer, the sampler and the pipeline, in that order. Must succeed for a byte count
// before RecordRawCopyEncode is called with it. An unsupported device or size returns false, while
// a failing Vulkan call throws and may leave some objects made; a later call carries on from
// those.
bool GpuTextureCopies::EnsureRawCopyEncodeResources(std::uint32_t byteCount, std::string* error) {
    if (byteCount == 0 || device_.device == VK_NULL_HANDLE) {
        return Refuse(error, "raw PICA copy GPU encode has no output extent");
    }
    // The first call only fetches the count, the second fills the vector sized from it.
    std::uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(device_.physicalDevice, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(device_.physicalDevice, &familyCount, families.data());
    // The dispatch is recorded into the frame's own command buffer instead of a separate compute
    // one, so the graphics family itself must support compute. The index is checked against the
    // list first, since it is then used as a subscript.
    if (device_.graphicsQueueFamily >= families.size() ||
        (families[device_.graphicsQueueFamily].queueFlags & VK_QUEUE_COMPUTE_BIT) == 0) {
        return Refuse(error, "raw PICA copy GPU encode needs a compute-capable graphics queue");
    }
    VkFormatProperties formatProperties{};
    vkGetPhysicalDeviceFormatProperties(device_.physicalDevice, VK_FORMAT_R32_UINT, &formatProperties);
    // The compute shader writes the image as storage and the copy to staging reads it as a
    // transfer source, so both features are needed at once.
    constexpr VkFormatFeatureFlags kWordFeatures =
        VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT | VK_FORMAT_FEATURE_TRANSFER_SRC_BIT;
    if ((formatProperties.optimalTilingFeatures & kWordFeatures) != kWordFeatures) {
        return Refuse(error, "raw PICA copy GPU encode needs R32_UINT storage and transfer-source support");
    }
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(device_.physicalDevice, &properties);
    // In 32-bit arithmetic, as the shader and the dispatch count it; a byte count that wraps is refused below.
    const std::uint32_t words = static_cast<std::uint32_t>(byteCount + 3u) / 4u;
    // A small output gets a single row of just its own length: 128 bytes are 32 words, so the
    // image is 32 by 1.
    const std::uint32_t width = std::min(words, kMaxWordImageWidth);
    std::uint32_t rowsSum = 0;
    // A byteCount such as 0xFFFFFFFE wraps to 1 when 3 is added, which leaves 0 words and a width
    // of 0. Testing that first keeps words - 1u from wrapping and the division below from dividing
    // by zero.
    const bool rowsWrap = width == 0 || __builtin_add_overflow(words - 1u, width, &rowsSum);
    // Rounds up to whole rows: for 96000 words, (95999 + 1024) / 1024 = 94.
    const std::uint32_t height = rowsWrap ? 0 : rowsSum / width;
    if (rowsWrap || width > properties.limits.maxImageDimension2D || height > properties.limits.maxImageDimension2D) {
        return Refuse(error, "raw PICA copy GPU encode image extent is out of range");
    }
    // The workgroup count rounds up in 64 bits: 96000 words need (96000 + 63) / 64 = 1500 groups.
    // Only the X count matters, as the dispatch uses 1 for Y and Z.
    if (byteCount > std::numeric_limits<std::uint32_t>::max() - 3u ||
        properties.limits.maxComputeWorkGroupCount[0] < (std::uint64_t{words} + kWorkgroupSize - 1) / kWorkgroupSize) {
        return Refuse(error, "raw PICA copy GPU encode dispatch exceeds the workgroup limit");
    }
    EnsureRawCopyWordImage(width, height, std::uint64_t{words} * 4);
    const RawCopyEncodeResources& encode = rawCopyEncode_;
    // Sized from the extent the image really has, not from this request, because the copy always
    // moves the whole image. An image of 1024 by 94 needs 385024 bytes of staging even when the
    // current encode fills 128. The reference above sees the new extent because the image step has
    // already run, so the two calls must keep this order.
    EnsureRawCopyStaging(VkDeviceSize{encode.wordWidth} * encode.wordHeight * 4);
    if (!EnsureRawCopySampler(error)) {
        return false;
    }
    // The pipeline does not depend on the output size and survives growth. A new word image needs
    // no new descriptor set either, since RecordRawCopyEncode rewrites the set each time.
    if (encode.pipeline != VK_NULL_HANDLE) {
        return true;
    }
    return CreateRawCopyEncodePipeline(error);
}

// Grows the word image but never shrinks it. The capacity is the byte size of the requested words,
// which can be less than the image holds: 384000 for an image of 1024 by 94, whose full extent is
// 385024 bytes.
void GpuTextureCopies::EnsureRawCopyWordImage(std::uint32_t width, std::uint32_t height, std::uint64_t capacity) {
    RawCopyEncodeResources& encode = rawCopyEncode_;
    if (encode.wordCapacity >= capacity) {
        return;  // the existing, larger image and its extent stay in use
    }
    if (encode.wordImage != VK_NULL_HANDLE) {
        // Ownership moves to the replaced list, from which RetireReplacedRawCopyObjects or
        // DestroyRawCopyEncodeResources takes it.
        replaced_.wordImages.push_back({encode.wordImage, encode.wordMemory, encode.wordView});
        // The fields are cleared before anything new is created. If a call below throws, the old
        // handles would otherwise sit both here and in the replaced list and be destroyed twice.
        encode.wordImage = VK_NULL_HANDLE;
        encode.wordMemory = VK_NULL_HANDLE;
        encode.wordView = VK_NULL_HANDLE;
        encode.wordCapacity = 0;
        encode.wordWidth = 0;
        encode.wordHeight = 0;
    }
    const VkImageCreateInfo info = Image2DCreateInfo(VK_FORMAT_R32_UINT, {width, height}, 1,
                                                     VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_STORAGE_BIT);
    RequireCopyVk(vkCreateImage(device_.device, &info, nullptr, &encode.wordImage), "vkCreateImage(raw copy encode)");
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(device_.device, encode.wordImage, &requirements);
    VkMemoryAllocateInfo allocate = VkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    allocate.allocationSize = requirements.size;
    // Device-local memory is enough because the CPU never maps this image; it reads the staging
    // buffer instead.
    allocate.memoryTypeIndex = VulkanRules::FindMemoryType(device_.memoryProperties, requirements.memoryTypeBits,
                                                           VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    RequireCopyVk(vkAllocateMemory(device_.device, &allocate, nullptr, &encode.wordMemory),
                  "vkAllocateMemory(raw copy encode)");
    // Vulkan requires the memory to be bound before a view of the image is created.
    RequireCopyVk(vkBindImageMemory(device_.device, encode.wordImage, encode.wordMemory, 0),
                  "vkBindImageMemory(raw copy encode)");
    VkImageViewCreateInfo view = VkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    view.image = encode.wordImage;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = VK_FORMAT_R32_UINT;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    RequireCopyVk(vkCreateImageView(device_.device, &view, nullptr, &encode.wordView),
                  "vkCreateImageView(raw copy encode)");
    // The capacity is set last, so an image whose memory or view failed still counts as capacity
    // 0. The next call then moves the half-built image to the replaced list and starts afresh,
    // instead of using it.
    encode.wordCapacity = capacity;
    encode.wordWidth = width;
    encode.wordHeight = height;
}

// The sampler is independent of any image size, so one is made on first use and kept until
// shutdown.
bool GpuTextureCopies::EnsureRawCopySampler(std::string* error) {
    if (rawCopyEncode_.sampler != VK_NULL_HANDLE) {
        return true;
    }
    if (device_.device == VK_NULL_HANDLE) {
        return Refuse(error, "raw copy scratch sampler has no device");
    }
    VkSamplerCreateInfo info = VkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    // Nearest filtering returns one texel unchanged, where linear filtering would blend neighbours
    // into colours the target does not hold.
    info.magFilter = VK_FILTER_NEAREST;
    info.minFilter = VK_FILTER_NEAREST;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.anisotropyEnable = VK_FALSE;
    info.compareEnable = VK_FALSE;
    // Equal limits of 0 pin sampling to the base level, the only one the barriers prepare.
    info.minLod = 0.0f;
    info.maxLod = 0.0f;
    RequireCopyVk(vkCreateSampler(device_.device, &info, nullptr, &rawCopyEncode_.sampler),
                  "vkCreateSampler(raw copy scratch)");
    return true;
}

// Each object is made only when missing, so a retry after a failed call does not make a second one.
bool GpuTextureCopies::CreateRawCopyEncodePipeline(std::string* error) {
    RawCopyEncodeResources& encode = rawCopyEncode_;
    // Binding 0 is the source colour and binding 1 the word image. The descriptor writes in
    // RecordRawCopyEncode use the same numbers and types and must change together with this
    // layout.
    if (encode.setLayout == VK_NULL_HANDLE) {
        std::array<VkDescriptorSetLayoutBinding, 2> bindings{};
        bindings[0] = {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
        bindings[1] = {1, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
        auto info = VkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
        info.bindingCount = static_cast<std::uint32_t>(bindings.size());
        info.pBindings = bindings.data();
        RequireCopyVk(vkCreateDescriptorSetLayout(device_.device, &info, nullptr, &encode.setLayout),
                      "vkCreateDescriptorSetLayout(raw copy encode)");
    }
    if (encode.descriptorPool == VK_NULL_HANDLE) {
        // Room for exactly one set, one descriptor of each kind. A second set could not be counted
        // on from this pool.
        const std::array<VkDescriptorPoolSize, 2> sizes = {
            {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1}, {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1}}};
        auto info = VkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
        info.maxSets = 1;
        info.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
        info.pPoolSizes = sizes.data();
        RequireCopyVk(vkCreateDescriptorPool(device_.device, &info, nullptr, &encode.descriptorPool),
                      "vkCreateDescriptorPool(raw copy encode)");
    }
    // All encodes share this one set, which is why its contents are written at record time and not
    // here.
    if (encode.descriptorSet == VK_NULL_HANDLE) {
        auto info = VkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
        info.descriptorPool = encode.descriptorPool;
        info.descriptorSetCount = 1;
        info.pSetLayouts = &encode.setLayout;
        RequireCopyVk(vkAllocateDescriptorSets(device_.device, &info, &encode.descriptorSet),
                      "vkAllocateDescriptorSets(raw copy encode)");
    }
    if (encode.pipelineLayout == VK_NULL_HANDLE) {
        // Offset, size and stage must cover what vkCmdPushConstants pushes later, or that call is
        // invalid.
        const VkPushConstantRange range = {VK_SHADER_STAGE_COMPUTE_BIT, 0, kPushConstantBytes};
        auto info = VkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
        info.setLayoutCount = 1;
        info.pSetLayouts = &encode.setLayout;
        info.pushConstantRangeCount = 1;
        info.pPushConstantRanges = &range;
        RequireCopyVk(vkCreatePipelineLayout(device_.device, &info, nullptr, &encode.pipelineLayout),
                      "vkCreatePipelineLayout(raw copy encode)");
    }
    // Reached only while the pipeline is missing, so the shader is not compiled again for each
    // copy once one has been made.
    const std::vector<std::uint32_t> words =
        shaders_.Compile(RendererDuomar::PicaFramebufferEncodeComputeSource(), Renderer::SpirvStage::Compute,
                         "pica_framebuffer_encode.comp");
    VkShaderModule module = VK_NULL_HANDLE;
    // A runtime_error from module creation becomes a refusal with a message, the same outcome as a
    // null module. Compile above stands outside the try, so what it throws goes on to the caller.
    try {
        module = CreateSpirvShaderModule(device_.device, words);
    } catch (const std::runtime_error&) {
        module = VK_NULL_HANDLE;
    }
    if (module == VK_NULL_HANDLE) {
        return Refuse(error, "raw PICA copy GPU encode shader module could not be created");
    }
    auto info = VkStruct<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
    info.stage = VkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = module;
    info.stage.pName = "main";
    info.layout = encode.pipelineLayout;
    const VkResult result =
        vkCreateComputePipelines(device_.device, device_.pipelineCache, 1, &info, nullptr, &encode.pipeline);
    // A pipeline no longer needs its module once creation has returned. Destroying it before the
    // result is checked keeps a failure from leaking it.
    VulkanReleaseQueue::DestroyNow(device_.device, module);
    RequireCopyVk(result, "vkCreateComputePipelines(raw copy encode)");
    return true;
}

// Records only: the bytes reach the staging buffer once the command buffer has been submitted and
// has finished. The source must be in the colour attachment layout and is handed back in it. No
// render pass may be open, since a dispatch and an image copy are not allowed inside one;
// CaptureNativePicaTextureCopy ends them beforehand. Problems throw, so the result is true
// whenever the method returns.
bool GpuTextureCopies::RecordRawCopyEncode(VkCommandBuffer commandBuffer, VkImage image, VkImageView imageView,
                                           std::uint32_t internalWidth, std::uint32_t internalHeight,
                                           std::uint32_t nativeWidth, std::uint32_t nativeHeight, std::uint32_t format,
                                           std::uint32_t byteCount) {
    // Checked before the first command is recorded, so a refused geometry leaves the command
    // buffer and the descriptor set untouched.
    if (!EncodableGeometry(internalWidth, internalHeight, nativeWidth, nativeHeight, format, byteCount)) {
        throw std::runtime_error("raw PICA copy GPU encode refuses this geometry");
    }
    RawCopyEncodeResources& encode = rawCopyEncode_;
    // Recording without resources of this size would write past the word image and the staging buffer.
    if (encode.pipeline == VK_NULL_HANDLE || encode.wordCapacity < byteCount ||
        encode.staging.size < VkDeviceSize{encode.wordWidth} * encode.wordHeight * 4) {
        throw std::logic_error("raw PICA copy GPU encode resources are not ready for this size");
    }
    // The layout named here is the one the first barrier below moves the image into; both must
    // agree when the dispatch runs.
    const VkDescriptorImageInfo source = {encode.sampler, imageView, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    // A storage image is written without a sampler, so that handle stays null.
    const VkDescriptorImageInfo output = {VK_NULL_HANDLE, encode.wordView, VK_IMAGE_LAYOUT_GENERAL};
    std::array<VkWriteDescriptorSet, 2> writes{};
    for (std::uint32_t binding = 0; binding < 2; ++binding) {
        writes[binding] = VkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        writes[binding].dstSet = encode.descriptorSet;
        writes[binding].dstBinding = binding;
        writes[binding].descriptorCount = 1;
        writes[binding].descriptorType =
            binding == 0 ? VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER : VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        writes[binding].pImageInfo = binding == 0 ? &source : &output;
    }
    // Vulkan forbids updating a set that a pending command buffer still uses.
    // EncodeNativePicaTextureCopyOnGpu waits on the fence before it returns its bytes, so the set
    // is free again by the next encode.
    vkUpdateDescriptorSets(device_.device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);

    constexpr VkAccessFlags kAttachmentAccess =
        VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    // Makes earlier drawing to the target finish and become visible before the shader samples it.
    // Without this the encode could read an incomplete frame.
    RecordImageBarrier(commandBuffer, image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, kAttachmentAccess, VK_ACCESS_SHADER_READ_BIT,
                       VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
    // Starting from the undefined layout discards the previous encode's words. That is fine
    // because they have already been copied out, and it also works for an image that was just
    // created.
    RecordImageBarrier(commandBuffer, encode.wordImage, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL, 0,
                       VK_ACCESS_SHADER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                       VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, encode.pipeline);
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, encode.pipelineLayout, 0, 1,
                            &encode.descriptorSet, 0, nullptr);
    // The position of each value is part of the contract with the shader. The word width comes
    // from the existing image, which may be wider than this request needs; passing min(words,
    // 1024) instead would put words in the wrong column.
    const std::array<std::uint32_t, 8> constants = {internalWidth,    internalHeight, nativeWidth,
                                                    nativeHeight,     format,         EncodeBytesPerPixel(format),
                                                    encode.wordWidth, byteCount};
    vkCmdPushConstants(commandBuffer, encode.pipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0, kPushConstantBytes,
                       constants.data());
    // Cannot overflow here: both native sides are multiples of 8, so byteCount is a multiple of 64
    // and at most 0xFFFFFFC0, which leaves room for the rounding. The smallest case, 8 by 8 at two
    // bytes, is 128 bytes, 32 words and one group.
    vkCmdDispatch(commandBuffer, ((byteCount + 3) / 4 + kWorkgroupSize - 1) / kWorkgroupSize, 1, 1);
    // The copy must wait for the shader's writes and needs the image in a transfer source layout.
    RecordImageBarrier(commandBuffer, encode.wordImage, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                       VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                       VK_PIPELINE_STAGE_TRANSFER_BIT);
    // Offset, row length and image height stay 0, which means tightly packed rows. The word at x =
    // 476, y = 1 of a 1024 wide image lands at byte (1024 + 476) × 4 = 6000, so the rows join into
    // one run of bytes.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {encode.wordWidth, encode.wordHeight, 1};
    vkCmdCopyImageToBuffer(commandBuffer, encode.wordImage, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, encode.staging.buffer,
                           1, &region);
    // The caller reads the mapping after waiting for the submission: make the copy visible to the host.
    VkBufferMemoryBarrier hostRead = VkStruct<VkBufferMemoryBarrier>(VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER);
    hostRead.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    hostRead.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    hostRead.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    hostRead.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    hostRead.buffer = encode.staging.buffer;
    // Together with the zero offset this covers the whole staging buffer, including any part
    // beyond the current encode.
    hostRead.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1,
                         &hostRead, 0, nullptr);
    // Returns the target to the layout the rest of the frame draws in.
    // VerifyNativePicaTextureCopyEncode also names this layout when it reads the target again.
    RecordImageBarrier(commandBuffer, image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                       VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_ACCESS_SHADER_READ_BIT, kAttachmentAccess,
                       VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    return true;
}

// Must run with the GPU idle, since everything is destroyed at once. Null checks let it clean up a
// partly built set of resources, and the fields are reset afterwards, so a second call finds
// nothing to destroy.
void GpuTextureCopies::DestroyRawCopyEncodeResources() {
    RawCopyEncodeResources& encode = rawCopyEncode_;
    if (device_.device != VK_NULL_HANDLE) {
        if (encode.pipeline != VK_NULL_HANDLE) {
            VulkanReleaseQueue::DestroyNow(device_.device, encode.pipeline);
        }
        if (encode.pipelineLayout != VK_NULL_HANDLE) {
            VulkanReleaseQueue::DestroyNow(device_.device, encode.pipelineLayout);
        }
        if (encode.descriptorPool != VK_NULL_HANDLE) {
            VulkanReleaseQueue::DestroyNow(device_.device, encode.descriptorPool);  // frees the set
        }
        if (encode.setLayout != VK_NULL_HANDLE) {
            VulkanReleaseQueue::DestroyNow(device_.device, encode.setLayout);
        }
        if (encode.sampler != VK_NULL_HANDLE) {
            VulkanReleaseQueue::DestroyNow(device_.device, encode.sampler);
        }
        // The view goes before its image and the image before its memory, so no object outlives
        // what it was made from.
        if (encode.wordView != VK_NULL_HANDLE) {
            VulkanReleaseQueue::DestroyNow(device_.device, encode.wordView);
        }
        if (encode.wordImage != VK_NULL_HANDLE) {
            VulkanReleaseQueue::DestroyNow(device_.device, encode.wordImage);
        }
        if (encode.wordMemory != VK_NULL_HANDLE) {
            VulkanReleaseQueue::DestroyNow(device_.device, encode.wordMemory);
        }
    }
    // Copied out first, because the reset on the next line clears the handles that DestroyStaging
    // needs.
    ReadbackBuffer staging = encode.staging;
    encode = RawCopyEncodeResources{};
    DestroyStaging(staging);
    // Shutdown waits for the device first, so what the growth replaced is no longer in use either.
    RawCopyEncodeReplaced replaced = TakeReplaced();
    for (const RawCopyWordImage& image : replaced.wordImages) {
        if (device_.device != VK_NULL_HANDLE) {
            VulkanReleaseQueue::DestroyNow(device_.device, image.view);
            VulkanReleaseQueue::DestroyNow(device_.device, image.image);
            VulkanReleaseQueue::DestroyNow(device_.device, image.memory);
        }
    }
    for (ReadbackBuffer& buffer : replaced.stagingBuffers) {
        DestroyStaging(buffer);
    }
}

// Like the word image, the buffer only grows. A request that fits keeps the current buffer and its
// mapping.
void GpuTextureCopies::EnsureRawCopyStaging(std::uint64_t bytes) {
    RawCopyEncodeResources& encode = rawCopyEncode_;
    if (encode.staging.size >= bytes) {
        return;
    }
    // The caller may not have read the old buffer's last encode's frame yet: it goes with that slot.
    if (encode.staging.buffer != VK_NULL_HANDLE) {
        replaced_.stagingBuffers.push_back(encode.staging);
        // Cleared before the new buffer is created, so a throw leaves an empty staging record and
        // the old buffer has one owner, the replaced list.
        encode.staging = {};
    }
    // Also records whether the memory is host coherent, which decides if
    // EncodeNativePicaTextureCopyOnGpu must invalidate the mapping before reading.
    encode.staging = CreateReadbackBuffer(device_.device, device_.memoryProperties, bytes, &encode.stagingCoherent);
}

// Swaps in an empty list, so each replaced object is handed out once and the caller becomes its
// owner.
RawCopyEncodeReplaced GpuTextureCopies::TakeReplaced() {
    return std::exchange(replaced_, RawCopyEncodeReplaced{});
}

// A failed growth leaves what it had replaced with the part: the next call hands it over, or shutdown
// destroys it.
void GpuTextureCopies::RetireReplacedRawCopyObjects(const GpuTextureCopyFrame& frame) {
    RawCopyEncodeReplaced replaced = TakeReplaced();
    for (const RawCopyWordImage& image : replaced.wordImages) {
        TextureRecord retired;
        retired.image = image.image;
        retired.memory = image.memory;
        retired.view = image.view;
        Passes().host.RetireNativePicaTexture(retired);
    }
    for (const ReadbackBuffer& staging : replaced.stagingBuffers) {
        // The mapped pointer travels along, so the buffer stays mapped until its new owner lets it
        // go.
        frame.retiredBuffers.push_back({staging.buffer, staging.memory, staging.size, staging.mapped});
    }
}

// Accepts an empty or partly filled record, skipping the null parts. The record is cleared in
// every case, so calling it twice on the same one destroys nothing twice.
void GpuTextureCopies::DestroyStaging(ReadbackBuffer& staging) const {
    if (device_.device != VK_NULL_HANDLE) {
        if (staging.mapped != nullptr) {
            // Unmapped while the memory still exists; the memory itself is freed last, after the
            // buffer bound to it.
            vkUnmapMemory(device_.device, staging.memory);
        }
        if (staging.buffer != VK_NULL_HANDLE) {
            VulkanReleaseQueue::DestroyNow(device_.device, staging.buffer);
        }
        if (staging.memory != VK_NULL_HANDLE) {
            VulkanReleaseQueue::DestroyNow(device_.device, staging.memory);
        }
    }
    staging = {};
}

}  // namespace Frelk
