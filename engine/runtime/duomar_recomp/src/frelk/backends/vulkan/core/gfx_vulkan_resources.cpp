// The backend's side of the common resources: the forwarders to the common resources part (its buffers,
// frame slots, immediate commands and image transfers), device images, texture records with their
// samplers, and the two fallback textures. Also the GPU resources of the native PICA path, which do
// nothing until their layers are built.
#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <stdexcept>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/core/VulkanLifecycleSteps.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/VulkanChoiceRules.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "frelk/wexor/grass/scene/GrassSceneBridge.h"

namespace Frelk {
namespace {

// Creates and destroys the backend's images, views, samplers and texture records, and passes
// buffer, descriptor and image transfer calls on to the common resources part. A texture is built
// in a fixed order: device image, level 0 upload, layout change for the remaining levels, view,
// then sampler. Its record carries the handles and the count of uploaded levels between those
// steps. The teardown methods depend on order as well, since views, samplers and captured scene
// data refer to objects that other steps destroy.
constexpr VkMemoryPropertyFlags kHostMemory =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;

// Names the failing call and its subject, for example "vkCreateImage(texture)".
std::string Label(const char* call, const char* what) {
    return std::string(call) + "(" + what + ")";
}

}  // namespace

// The common resources part's operations, as the legacy API, the native PICA layers and the tests call them.
BufferAllocation GfxRenderingAPIVulkan::CreateBuffer(VkDeviceSize size, VkBufferUsageFlags usage,
                                                     VkMemoryPropertyFlags properties, bool map) {
    return commonResources_.CreateBuffer(size, usage, properties, map);
}

void GfxRenderingAPIVulkan::EnsureFrameUniformCapacity(VkDeviceSize bytes, VkDeviceSize alignment) {
    commonResources_.EnsureFrameUniformCapacity(bytes, alignment);
}

VkDescriptorSet GfxRenderingAPIVulkan::AllocateFrameDescriptorSet(VkDescriptorSetLayout layout, const char* what) {
    return commonResources_.AllocateFrameDescriptorSet(layout, what);
}

void GfxRenderingAPIVulkan::TransitionImageLayout(VkImage image, std::uint32_t baseLevel, std::uint32_t levelCount,
                                                  VkImageLayout oldLayout, VkImageLayout newLayout) {
    commonResources_.TransitionImageLayout(image, baseLevel, levelCount, oldLayout, newLayout);
}

void GfxRenderingAPIVulkan::CopyBufferToImage(VkBuffer buffer, VkImage image, std::uint32_t width, std::uint32_t height,
                                              std::uint32_t level) {
    commonResources_.CopyBufferToImage(buffer, image, width, height, level);
}

ReadbackBuffer GfxRenderingAPIVulkan::CreateReadbackBuffer(VkDeviceSize size, bool* coherent) {
    return commonResources_.CreateReadbackBuffer(size, coherent);
}

void GfxRenderingAPIVulkan::DestroyReadbackBuffer(ReadbackBuffer& buffer) {
    commonResources_.DestroyReadbackBuffer(buffer);
}

std::vector<std::uint8_t> GfxRenderingAPIVulkan::CaptureNativePicaImageBytes(
    VkImage image, std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerTexel, VkImageLayout layout,
    VkPipelineStageFlags stageMask, VkAccessFlags accessMask, std::uint32_t level) {
    return commonResources_.CaptureNativePicaImageBytes(image, width, height, bytesPerTexel, layout, stageMask,
                                                        accessMask, level);
}

void GfxRenderingAPIVulkan::RestoreNativePicaImageBytes(VkImage image, std::uint32_t width, std::uint32_t height,
                                                        std::uint32_t bytesPerTexel,
                                                        std::span<const std::uint8_t> bytes, VkImageLayout oldLayout,
                                                        VkPipelineStageFlags srcStageMask, VkAccessFlags srcAccessMask,
                                                        VkImageLayout newLayout, VkPipelineStageFlags dstStageMask,
                                                        VkAccessFlags dstAccessMask) {
    commonResources_.RestoreNativePicaImageBytes(image, width, height, bytesPerTexel, bytes, oldLayout, srcStageMask,
                                                 srcAccessMask, newLayout, dstStageMask, dstAccessMask);
}

void GfxRenderingAPIVulkan::ClearNativePicaColorImage(VkImage image, const VkClearColorValue& clearValue,
                                                      VkImageLayout layout, VkPipelineStageFlags stageMask,
                                                      VkAccessFlags accessMask) {
    commonResources_.ClearNativePicaColorImage(image, clearValue, layout, stageMask, accessMask);
}

void GfxRenderingAPIVulkan::CaptureNativePicaDepthStencilImage(VkImage image, std::uint32_t width, std::uint32_t height,
                                                               std::vector<float>& outDepth,
                                                               std::vector<std::uint8_t>& outStencil) {
    commonResources_.CaptureNativePicaDepthStencilImage(image, width, height, outDepth, outStencil);
}

void GfxRenderingAPIVulkan::RestoreNativePicaDepthStencilImage(VkImage image, std::uint32_t width, std::uint32_t height,
                                                               std::span<const float> depth,
                                                               std::span<const std::uint8_t> stencil) {
    commonResources_.RestoreNativePicaDepthStencilImage(image, width, height, depth, stencil);
}

// The set comes from the current frame's allocation, so it is not meant to be kept across frames.
VkDescriptorSet GfxRenderingAPIVulkan::AllocateTextureDescriptorSet() {
    return AllocateFrameDescriptorSet(legacyDescriptorSetLayout_, "vkAllocateDescriptorSets");
}

// The caller owns both results: the returned image and the memory written through the pointer.
// When a step throws, what was created so far goes to the release queue, so the caller has no
// image to clean up.
VkImage GfxRenderingAPIVulkan::CreateDeviceImage(const VkImageCreateInfo& info, VkDeviceMemory* memory,
                                                 const char* what) {
    VkImage image = VK_NULL_HANDLE;
    CheckVk(vkCreateImage(device_, &info, nullptr, &image), Label("vkCreateImage", what).c_str());
    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(device_, image, &requirements);
    VkMemoryAllocateInfo allocate = VkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    allocate.allocationSize = requirements.size;
    try {
        // Inside the try because a missing memory type may throw too, and the image already exists
        // by then.
        allocate.memoryTypeIndex = FindMemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        // An installed allocator replaces vkAllocateMemory entirely; it must fill in the memory
        // handle and return a VkResult in the same way.
        const VkResult allocated = imageMemoryAllocator_ ? imageMemoryAllocator_(allocate, memory)
                                                         : vkAllocateMemory(device_, &allocate, nullptr, memory);
        CheckVk(allocated, Label("vkAllocateMemory", what).c_str());
    } catch (...) {
        releaseQueue_.Destroy(image);
        throw;
    }
    try {
        CheckVk(vkBindImageMemory(device_, image, *memory, 0), Label("vkBindImageMemory", what).c_str());
    } catch (...) {
        // The image is handed over before the memory it may be bound to, and the caller's handle
        // is then cleared so that a record cannot release the same memory twice.
        releaseQueue_.Destroy(image);
        releaseQueue_.Destroy(*memory);
        *memory = VK_NULL_HANDLE;
        throw;
    }
    return image;
}

VkImageView GfxRenderingAPIVulkan::CreateImageView(VkImage image, VkFormat format, VkImageAspectFlags aspect,
                                                   std::uint32_t levels, const char* what) {
    VkImageViewCreateInfo info = VkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    info.image = image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = format;
    // The view starts at level 0 and covers one array layer; levels must not exceed what the image
    // was created with.
    info.subresourceRange = {aspect, 0, levels, 0, 1};
    VkImageView view = VK_NULL_HANDLE;
    CheckVk(vkCreateImageView(device_, &info, nullptr, &view), Label("vkCreateImageView", what).c_str());
    return view;
}

// Builds or replaces the whole texture from level 0 pixels. Further levels are allocated here but
// filled later through UploadTextureLevel.
void GfxRenderingAPIVulkan::CreateTextureImage(TextureRecord& record, const std::uint8_t* rgba, std::uint32_t width,
                                               std::uint32_t height) {
    if (width == 0 || height == 0) {
        throw std::runtime_error("WEXOR Vulkan texture of " + std::to_string(width) + "x" + std::to_string(height) +
                                 " has no pixels");
    }
    if (record.imageValid) {
        // Submitted work may still sample the old image, so the device is idled before it is
        // destroyed.
        CheckVk(vkDeviceWaitIdle(device_), "vkDeviceWaitIdle(replace texture)");
        DestroyTexture(record);
    }
    record.width = width;
    record.height = height;
    // Full mip chain down to 1x1: for 256x64, bit_width(256) is 9, which gives levels 256, 128 and
    // so on to 1. A 1x1 texture gets one level.
    record.mipLevels = static_cast<std::uint32_t>(std::bit_width(std::max(width, height)));
    // Must be zero before the upload below, which uses it to recognise an image whose contents are
    // still undefined.
    record.uploadedLevels = 0;

    const VkImageCreateInfo info = Image2DCreateInfo(VK_FORMAT_R8G8B8A8_UNORM, {width, height}, record.mipLevels,
                                                     VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
    record.image = CreateDeviceImage(info, &record.memory, "texture");
    record.registeredImage = record.image;
    UploadTextureLevel(record, 0, rgba, width, height);
    if (record.mipLevels > 1) {
        // Levels without data yet must still be sampleable.
        TransitionImageLayout(record.image, 1, record.mipLevels - 1, VK_IMAGE_LAYOUT_UNDEFINED,
                              VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    }
    record.view =
        CreateImageView(record.image, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_ASPECT_COLOR_BIT, record.mipLevels, "texture");
    // Set only once image and view exist. The sampler comes last because its settings depend on
    // the number of uploaded levels, which is 1 at this point.
    record.imageValid = true;
    RecreateSampler(record);
}

// Replaces one mip level through a temporary staging buffer. The source must hold width * height *
// 4 bytes, and the size passed must be that of the level, not of the base image.
void GfxRenderingAPIVulkan::UploadTextureLevel(TextureRecord& record, std::uint32_t level, const std::uint8_t* rgba,
                                               std::uint32_t width, std::uint32_t height) {
    const VkDeviceSize bytes = static_cast<VkDeviceSize>(width) * height * 4;
    BufferAllocation staging = CreateBuffer(bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, kHostMemory, true);
    std::memcpy(staging.mapped, rgba, static_cast<std::size_t>(bytes));
    // Only the first upload of level 0 starts from an undefined layout. Other levels were already
    // moved to the shader-read layout by CreateTextureImage, and a repeated upload of level 0
    // finds the layout the previous upload left.
    const bool first = level == 0 && record.uploadedLevels == 0;
    try {
        const VkCommandBuffer commandBuffer = BeginImmediateCommands();
        // For a level already in use, the barrier makes the copy wait for earlier fragment shader
        // reads; a fresh image has no reads to wait for.
        RecordBarrier(commandBuffer, first ? VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT : VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                      VK_PIPELINE_STAGE_TRANSFER_BIT,
                      LevelBarrier(record.image, level, 1,
                                   first ? VK_IMAGE_LAYOUT_UNDEFINED : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, first ? 0 : VK_ACCESS_SHADER_READ_BIT,
                                   VK_ACCESS_TRANSFER_WRITE_BIT));
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
        region.imageExtent = {width, height, 1};
        vkCmdCopyBufferToImage(commandBuffer, staging.buffer, record.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                               &region);
        // Makes the copied texels visible to fragment shaders and restores the layout that the
        // next upload of this level expects.
        RecordBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                      LevelBarrier(record.image, level, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                                   VK_ACCESS_SHADER_READ_BIT));
        EndImmediateCommands(commandBuffer);
    } catch (...) {
        // The staging buffer is freed on both paths; the exception still reaches the caller.
        DestroyBuffer(staging);
        throw;
    }
    DestroyBuffer(staging);
    // Counts levels filled without a gap from 0. With a count of 1, uploading level 1 raises it to
    // 2, while uploading level 3 or repeating level 0 leaves it unchanged.
    if (level == record.uploadedLevels) {
        record.uploadedLevels = level + 1;
    }
}

// Gives the record a sampler for its requested settings and current level count. It has to run
// again when either changes for the new value to take effect.
void GfxRenderingAPIVulkan::RecreateSampler(TextureRecord& record) {
    // The GUI's texture registration is dropped first, before the sampler it may refer to is
    // replaced.
    ReleaseGuiTexture(record);
    // A record without any image has nothing to sample, so it gets no sampler and keeps its
    // requested settings for later.
    if (!record.imageValid && !record.uploaded && record.image == VK_NULL_HANDLE) {
        return;
    }
    if (record.sampler != VK_NULL_HANDLE) {
        // Commands already recorded may still sample with it.
        retiredSamplers_.push_back(record.sampler);
        // Cleared so that a failed creation below does not leave the retired handle in the record,
        // where it would be destroyed a second time.
        record.sampler = VK_NULL_HANDLE;
    }
    const VkSamplerCreateInfo info = VulkanRules::SamplerCreateInfo(record.requestedSampler, record.uploadedLevels);
    CheckVk(vkCreateSampler(device_, &info, nullptr, &record.sampler), "vkCreateSampler");
    // Remembers what the live sampler was built from, so it can be told apart from a newer
    // request.
    record.appliedSampler = record.requestedSampler;
    record.samplerValid = true;
}

// Without a device only the GUI registration is released, since no Vulkan object can be destroyed
// then.
void GfxRenderingAPIVulkan::DestroyTexture(TextureRecord& record) {
    ReleaseGuiTexture(record);
    if (device_ == VK_NULL_HANDLE) {
        return;
    }
    picaTextureCache_.DestroyTextureObjects(record);
}

void GfxRenderingAPIVulkan::CreateFallbackTexture() {
    Step("CreateFallbackTexture");
    // One opaque white texel, which leaves a colour unchanged when multiplied with it.
    const std::array<std::uint8_t, 4> white = {0xFF, 0xFF, 0xFF, 0xFF};
    CreateTextureImage(fallbackTexture_, white.data(), 1, 1);
    lifecycleSteps_->CreateGeometryGuideFallback();
}

// Builds a 1x1 integer texture by clearing it on the GPU, so no staging buffer is needed. Its
// record then serves wherever a geometry guide has to be bound but none exists.
void GfxRenderingAPIVulkan::LifecycleSteps::CreateGeometryGuideFallback() {
    TextureRecord& record = backend_.geometryGuideFallback_;
    const VkImageCreateInfo info = Image2DCreateInfo(VK_FORMAT_R32G32B32A32_UINT, {1, 1}, 1,
                                                     VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
    record.image = backend_.CreateDeviceImage(info, &record.memory, "geometry guide fallback");
    record.width = 1;
    record.height = 1;
    record.mipLevels = 1;
    // The clear needs the transfer layout, so the image passes from undefined to transfer
    // destination, is cleared, and only then becomes readable by shaders.
    backend_.TransitionImageLayout(record.image, 0, 1, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    const VkCommandBuffer commandBuffer = backend_.BeginImmediateCommands();
    // The first three channels stay zero. The format is unsigned integer, so a float in the last
    // channel must be stored as its bit pattern.
    VkClearColorValue guide{};
    guide.uint32[3] = 0x3F800000;  // the bits of 1.0f
    const VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(commandBuffer, record.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &guide, 1, &range);
    backend_.EndImmediateCommands(commandBuffer);
    backend_.TransitionImageLayout(record.image, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    record.view = backend_.CreateImageView(record.image, VK_FORMAT_R32G32B32A32_UINT, VK_IMAGE_ASPECT_COLOR_BIT, 1,
                                           "geometry guide fallback");
    // The nearest sampler the own scanout fetches its guides through (the scene depth cannot be filtered);
    // it goes with the fallback guide's record, which destroys it.
    VkSamplerCreateInfo sampler{};
    sampler.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    sampler.magFilter = VK_FILTER_NEAREST;
    sampler.minFilter = VK_FILTER_NEAREST;
    sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    sampler.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    CheckVk(vkCreateSampler(backend_.device_, &sampler, nullptr, &record.sampler), "vkCreateSampler(guide fetches)");
    record.imageValid = true;
}

// Tears down in dependency order: draw state and pipelines before shader resources, then textures,
// queued releases, frame slots and finally the sync objects.
void GfxRenderingAPIVulkan::LifecycleSteps::DestroyLegacyResources() {
    backend_.legacyApi_.DestroyLegacyDrawState();
    backend_.DestroyGraphicsPipelines();
    backend_.legacyApi_.DestroyWexorShadow2dRenderPass();
    DestroyShaderResources();
    backend_.DestroyTexture(backend_.fallbackTexture_);
    backend_.DestroyTexture(backend_.geometryGuideFallback_);
    // Samplers replaced by RecreateSampler were only set aside, because recorded commands might
    // still use them; here they are finally released, ahead of DestroyAll.
    for (VkSampler sampler : backend_.retiredSamplers_) {
        backend_.releaseQueue_.Destroy(sampler);
    }
    backend_.retiredSamplers_.clear();
    // Every program that owned a module was dropped before, with the pipelines and shader resources.
    backend_.releaseQueue_.DestroyAll();
    // Textures held by the frame slots leave the replacement residency bookkeeping before they are
    // destroyed, so it does not keep counting them.
    backend_.commonResources_.DestroyFrameResources([this](TextureRecord& texture) {
        backend_.picaTextureCache_.ForgetReplacementResidency(texture);
        backend_.DestroyTexture(texture);
    });
    DestroySyncObjects();
}
// Destroys both the current and the retired geometry buffers, then clears each registry and scene
// capture that refers to them. The caller must make sure the GPU no longer uses the buffers;
// ResetNativePicaState idles the device first.
void GfxRenderingAPIVulkan::DestroyNativePicaGeometryResources() {
    Step("DestroyNativePicaGeometryResources");
    drawRecorder_.DestroyNativePicaGeometryBuffers();
    drawRecorder_.DestroyRetiredNativePicaGeometryBuffers();
    // What the scenes captured names geometry that is gone.
    sceneState_.geometryRegistry_.Clear();
    sceneState_.mainSceneFrame_.Reset();
    sceneState_.casterSceneFrame_.Reset();
    sceneState_.mainSceneView_.Reset();
    sceneState_.casterSceneView_.Reset();
    sceneState_.scenePublication_.Reset();
    // The grass bridge is a process-wide singleton, so it has to be cleared explicitly along with
    // the backend's own scene state.
    Wexor::GrassSceneBridge::Instance().Clear();
    drawRecorder_.grassGeometryRegistry_.Clear();
}
void GfxRenderingAPIVulkan::DestroyNativePicaShaderResources() {
    Step("DestroyNativePicaShaderResources");
    // The device is idle here. Live Shadow2D views go before the render targets whose images they view.
    for (auto& [key, record] : picaTextureCache_.textureCache_) {
        picaTextureCache_.ForgetReplacementResidency(record);
        DestroyTexture(record);
    }
    // The loop destroys the objects but keeps the entries, so the map is emptied afterwards to
    // leave no record of destroyed textures to be found.
    picaTextureCache_.textureCache_.clear();
    picaTextureCache_.DestroyNativePicaLightingLutsAndMaterials();
    picaSceneSteps_->DestroyNativePicaScanoutObjects();
    picaPipelines_.uberPrograms_.Clear();
}

}  // namespace Frelk
