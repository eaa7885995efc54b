// The renderer's common Vulkan resources: host-visible buffers, the per-slot vertex and uniform arenas
// with their descriptor pools, one-shot command buffers, synchronous layout transitions and uploads,
// texture records with their samplers, and the two fallback textures. Also the GPU resources of the
// native PICA path, which do nothing until their layers are built.
#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <stdexcept>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/VulkanChoiceRules.h"
#include "frelk/wexor/grass/scene/GrassSceneBridge.h"

namespace Frelk {
namespace {

constexpr std::uint32_t kDescriptorPoolSets = 4096;
constexpr VkDeviceSize kVertexArenaBytes = 64ull << 20;
constexpr VkDeviceSize kInitialUniformArenaBytes = 4ull << 20;
constexpr VkMemoryPropertyFlags kHostMemory =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkBufferUsageFlags kUniformArenaUsage =
    VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;

std::string Label(const char* call, const char* what) {
    return std::string(call) + "(" + what + ")";
}

}  // namespace

struct GfxRenderingAPIVulkan::BufferLabels {
    const char* create;
    const char* allocate;
    const char* bind;
    const char* map;
};

BufferAllocation GfxRenderingAPIVulkan::CreateBuffer(VkDeviceSize size, VkBufferUsageFlags usage,
                                                     VkMemoryPropertyFlags properties, bool map) {
    return CreateBoundBuffer(
        size, usage, [&](std::uint32_t typeBits) { return FindMemoryType(typeBits, properties); }, map,
        {"vkCreateBuffer", "vkAllocateMemory(buffer)", "vkBindBufferMemory", "vkMapMemory(buffer)"});
}

BufferAllocation GfxRenderingAPIVulkan::CreateBoundBuffer(VkDeviceSize size, VkBufferUsageFlags usage,
                                                          const std::function<std::uint32_t(std::uint32_t)>& memoryType,
                                                          bool map, const BufferLabels& labels) {
    BufferAllocation allocation;
    allocation.size = size;
    // A failure part-way releases what was made, so a throwing call leaves nothing behind.
    try {
        VkBufferCreateInfo info = VkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
        info.size = size;
        info.usage = usage;
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        CheckVk(vkCreateBuffer(device_, &info, nullptr, &allocation.buffer), labels.create);
        VkMemoryRequirements requirements;
        vkGetBufferMemoryRequirements(device_, allocation.buffer, &requirements);
        VkMemoryAllocateInfo allocate = VkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex = memoryType(requirements.memoryTypeBits);
        CheckVk(vkAllocateMemory(device_, &allocate, nullptr, &allocation.memory), labels.allocate);
        CheckVk(vkBindBufferMemory(device_, allocation.buffer, allocation.memory, 0), labels.bind);
        if (map) {
            CheckVk(vkMapMemory(device_, allocation.memory, 0, size, 0, &allocation.mapped), labels.map);
        }
    } catch (...) {
        DestroyBuffer(allocation);
        throw;
    }
    return allocation;
}

void GfxRenderingAPIVulkan::DestroyBuffer(BufferAllocation& allocation) {
    DestroyBufferAllocation(releaseQueue_, effectPasses_.interop_, allocation);
}

VkDescriptorPool GfxRenderingAPIVulkan::CreateFrameDescriptorPool() {
    const std::array<VkDescriptorPoolSize, 5> sizes = {{
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 36864},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC, 4096},
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 28672},
        {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 4096},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 4096},
    }};
    VkDescriptorPoolCreateInfo info =
        VkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    info.maxSets = kDescriptorPoolSets;
    info.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
    info.pPoolSizes = sizes.data();
    VkDescriptorPool pool = VK_NULL_HANDLE;
    CheckVk(vkCreateDescriptorPool(device_, &info, nullptr, &pool), "vkCreateDescriptorPool");
    return pool;
}

void GfxRenderingAPIVulkan::CreateFrameResources() {
    Step("CreateFrameResources");
    for (FrameResources& slot : frameResources_) {
        slot.vertexArena = CreateBuffer(
            kVertexArenaBytes,
            VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
            kHostMemory, true);
        slot.uniformArena = CreateBuffer(kInitialUniformArenaBytes, kUniformArenaUsage, kHostMemory, true);
        slot.descriptorPools.push_back(CreateFrameDescriptorPool());
    }
}

void GfxRenderingAPIVulkan::EnsureFrameUniformCapacity(VkDeviceSize bytes, VkDeviceSize alignment) {
    FrameResources& slot = frameResources_[frameState_.frameSlot];
    const VkDeviceSize step = std::max<VkDeviceSize>(alignment, 1);
    const VkDeviceSize aligned = (slot.uniformBytesUsed + step - 1) / step * step;
    const VkDeviceSize capacity = slot.uniformArena.size;
    if (aligned <= capacity && capacity - aligned >= bytes) {
        return;
    }
    // Commands recorded earlier in the frame still read the old arena: it lives until the slot is reused.
    slot.retiredBuffers.push_back(slot.uniformArena);
    slot.uniformArena = {};
    slot.uniformArena = CreateBuffer(std::max(bytes, 2 * capacity), kUniformArenaUsage, kHostMemory, true);
    slot.uniformBytesUsed = 0;
    slot.descriptorSetCache.clear();  // its sets point at the old arena
}

void GfxRenderingAPIVulkan::RecycleFrameResources(std::uint32_t slotIndex) {
    FrameResources& slot = frameResources_[slotIndex];
    for (BufferAllocation& retired : slot.retiredBuffers) {
        DestroyBuffer(retired);
    }
    slot.retiredBuffers.clear();
    slot.vertexBytesUsed = 0;
    slot.uniformBytesUsed = 0;
    for (VkDescriptorPool pool : slot.descriptorPools) {
        CheckVk(vkResetDescriptorPool(device_, pool, 0), "vkResetDescriptorPool");
    }
    slot.descriptorPoolInUse = 0;
    slot.setsFromPoolInUse = 0;
    slot.descriptorSetCache.clear();
}

VkDescriptorSet GfxRenderingAPIVulkan::AllocateTextureDescriptorSet() {
    return AllocateFrameDescriptorSet(legacyDescriptorSetLayout_, "vkAllocateDescriptorSets");
}

VkDescriptorSet GfxRenderingAPIVulkan::AllocateFrameDescriptorSet(VkDescriptorSetLayout layout, const char* what) {
    FrameResources& slot = frameResources_[frameState_.frameSlot];
    VkDescriptorSetAllocateInfo info =
        VkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    info.descriptorSetCount = 1;
    info.pSetLayouts = &layout;
    // A busy frame that used up a pool continues in a further one instead of ending the run. The sets
    // are counted because drivers need not refuse an allocation beyond the pool's set limit.
    while (true) {
        if (slot.setsFromPoolInUse == kDescriptorPoolSets) {
            ++slot.descriptorPoolInUse;
            slot.setsFromPoolInUse = 0;
        }
        if (slot.descriptorPoolInUse == slot.descriptorPools.size()) {
            slot.descriptorPools.push_back(CreateFrameDescriptorPool());
        }
        info.descriptorPool = slot.descriptorPools[slot.descriptorPoolInUse];
        VkDescriptorSet set = VK_NULL_HANDLE;
        const VkResult result = vkAllocateDescriptorSets(device_, &info, &set);
        if (result == VK_ERROR_OUT_OF_POOL_MEMORY || result == VK_ERROR_FRAGMENTED_POOL) {
            slot.setsFromPoolInUse = kDescriptorPoolSets;
            continue;
        }
        CheckVk(result, what);
        ++slot.setsFromPoolInUse;
        return set;
    }
}

VkCommandBuffer GfxRenderingAPIVulkan::BeginImmediateCommands() {
    VkCommandBufferAllocateInfo allocate =
        VkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    allocate.commandPool = frameSync_.commandPool_;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    CheckVk(vkAllocateCommandBuffers(device_, &allocate, &commandBuffer), "vkAllocateCommandBuffers(immediate)");
    VkCommandBufferBeginInfo begin = VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    CheckVk(vkBeginCommandBuffer(commandBuffer, &begin), "vkBeginCommandBuffer(immediate)");
    return commandBuffer;
}

void GfxRenderingAPIVulkan::EndImmediateCommands(VkCommandBuffer commandBuffer) {
    CheckVk(vkEndCommandBuffer(commandBuffer), "vkEndCommandBuffer(immediate)");
    VkSubmitInfo submit = VkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commandBuffer;
    CheckVk(vkQueueSubmit(vulkanDevice_.GraphicsQueue(), 1, &submit, VK_NULL_HANDLE), "vkQueueSubmit(immediate)");
    CheckVk(vkQueueWaitIdle(vulkanDevice_.GraphicsQueue()), "vkQueueWaitIdle(immediate)");
    releaseQueue_.Free(frameSync_.commandPool_, std::span<const VkCommandBuffer>(&commandBuffer, 1));
}

void GfxRenderingAPIVulkan::TransitionImageLayout(VkImage image, std::uint32_t baseLevel, std::uint32_t levelCount,
                                                  VkImageLayout oldLayout, VkImageLayout newLayout) {
    const VulkanRules::LayoutBarrier stages = VulkanRules::LayoutTransitionBarrier(oldLayout, newLayout);
    const VkCommandBuffer commandBuffer = BeginImmediateCommands();
    RecordBarrier(commandBuffer, stages.sourceStage, stages.destinationStage,
                  LevelBarrier(image, baseLevel, levelCount, oldLayout, newLayout, stages.sourceAccess,
                               stages.destinationAccess));
    EndImmediateCommands(commandBuffer);
}

void GfxRenderingAPIVulkan::CopyBufferToImage(VkBuffer buffer, VkImage image, std::uint32_t width, std::uint32_t height,
                                              std::uint32_t level) {
    const VkCommandBuffer commandBuffer = BeginImmediateCommands();
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
    region.imageExtent = {width, height, 1};
    vkCmdCopyBufferToImage(commandBuffer, buffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    EndImmediateCommands(commandBuffer);
}

VkImage GfxRenderingAPIVulkan::CreateDeviceImage(const VkImageCreateInfo& info, VkDeviceMemory* memory,
                                                 const char* what) {
    VkImage image = VK_NULL_HANDLE;
    CheckVk(vkCreateImage(device_, &info, nullptr, &image), Label("vkCreateImage", what).c_str());
    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(device_, image, &requirements);
    VkMemoryAllocateInfo allocate = VkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    allocate.allocationSize = requirements.size;
    try {
        allocate.memoryTypeIndex = FindMemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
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
    info.subresourceRange = {aspect, 0, levels, 0, 1};
    VkImageView view = VK_NULL_HANDLE;
    CheckVk(vkCreateImageView(device_, &info, nullptr, &view), Label("vkCreateImageView", what).c_str());
    return view;
}

void GfxRenderingAPIVulkan::CreateTextureImage(TextureRecord& record, const std::uint8_t* rgba, std::uint32_t width,
                                               std::uint32_t height) {
    if (width == 0 || height == 0) {
        throw std::runtime_error("WEXOR Vulkan texture of " + std::to_string(width) + "x" + std::to_string(height) +
                                 " has no pixels");
    }
    if (record.imageValid) {
        CheckVk(vkDeviceWaitIdle(device_), "vkDeviceWaitIdle(replace texture)");
        DestroyTexture(record);
    }
    record.width = width;
    record.height = height;
    record.mipLevels = static_cast<std::uint32_t>(std::bit_width(std::max(width, height)));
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
    record.imageValid = true;
    RecreateSampler(record);
}

void GfxRenderingAPIVulkan::UploadTextureLevel(TextureRecord& record, std::uint32_t level, const std::uint8_t* rgba,
                                               std::uint32_t width, std::uint32_t height) {
    const VkDeviceSize bytes = static_cast<VkDeviceSize>(width) * height * 4;
    BufferAllocation staging = CreateBuffer(bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, kHostMemory, true);
    std::memcpy(staging.mapped, rgba, static_cast<std::size_t>(bytes));
    const bool first = level == 0 && record.uploadedLevels == 0;
    try {
        const VkCommandBuffer commandBuffer = BeginImmediateCommands();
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
        RecordBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                      LevelBarrier(record.image, level, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                                   VK_ACCESS_SHADER_READ_BIT));
        EndImmediateCommands(commandBuffer);
    } catch (...) {
        DestroyBuffer(staging);
        throw;
    }
    DestroyBuffer(staging);
    if (level == record.uploadedLevels) {
        record.uploadedLevels = level + 1;
    }
}

void GfxRenderingAPIVulkan::RecreateSampler(TextureRecord& record) {
    ReleaseGuiTexture(record);
    if (!record.imageValid && !record.uploaded && record.image == VK_NULL_HANDLE) {
        return;
    }
    if (record.sampler != VK_NULL_HANDLE) {
        // Commands already recorded may still sample with it.
        retiredSamplers_.push_back(record.sampler);
        record.sampler = VK_NULL_HANDLE;
    }
    const VkSamplerCreateInfo info = VulkanRules::SamplerCreateInfo(record.requestedSampler, record.uploadedLevels);
    CheckVk(vkCreateSampler(device_, &info, nullptr, &record.sampler), "vkCreateSampler");
    record.appliedSampler = record.requestedSampler;
    record.samplerValid = true;
}

void GfxRenderingAPIVulkan::DestroyTexture(TextureRecord& record) {
    ReleaseGuiTexture(record);
    if (device_ == VK_NULL_HANDLE) {
        return;
    }
    picaTextureCache_.DestroyTextureObjects(record);
}

void GfxRenderingAPIVulkan::CreateFallbackTexture() {
    Step("CreateFallbackTexture");
    const std::array<std::uint8_t, 4> white = {0xFF, 0xFF, 0xFF, 0xFF};
    CreateTextureImage(fallbackTexture_, white.data(), 1, 1);
    CreateGeometryGuideFallback();
}

void GfxRenderingAPIVulkan::CreateGeometryGuideFallback() {
    TextureRecord& record = geometryGuideFallback_;
    const VkImageCreateInfo info = Image2DCreateInfo(VK_FORMAT_R32G32B32A32_UINT, {1, 1}, 1,
                                                     VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
    record.image = CreateDeviceImage(info, &record.memory, "geometry guide fallback");
    record.width = 1;
    record.height = 1;
    record.mipLevels = 1;
    TransitionImageLayout(record.image, 0, 1, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    const VkCommandBuffer commandBuffer = BeginImmediateCommands();
    VkClearColorValue guide{};
    guide.uint32[3] = 0x3F800000;  // the bits of 1.0f
    const VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(commandBuffer, record.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &guide, 1, &range);
    EndImmediateCommands(commandBuffer);
    TransitionImageLayout(record.image, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    record.view = CreateImageView(record.image, VK_FORMAT_R32G32B32A32_UINT, VK_IMAGE_ASPECT_COLOR_BIT, 1,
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
    CheckVk(vkCreateSampler(device_, &sampler, nullptr, &record.sampler), "vkCreateSampler(guide fetches)");
    record.imageValid = true;
}

void GfxRenderingAPIVulkan::DestroyFrameResources() {
    DestroyTexture(fallbackTexture_);
    DestroyTexture(geometryGuideFallback_);
    for (VkSampler sampler : retiredSamplers_) {
        releaseQueue_.Destroy(sampler);
    }
    retiredSamplers_.clear();
    // Every program that owned a module was dropped before, with the pipelines and shader resources.
    releaseQueue_.DestroyAll();
    for (FrameResources& slot : frameResources_) {
        for (VkDescriptorPool pool : slot.descriptorPools) {
            releaseQueue_.Destroy(pool);
        }
        DestroyBuffer(slot.vertexArena);
        DestroyBuffer(slot.uniformArena);
        for (BufferAllocation& retired : slot.retiredBuffers) {
            DestroyBuffer(retired);
        }
        for (TextureRecord& texture : slot.deferredTextures) {
            picaTextureCache_.ForgetReplacementResidency(texture);
            DestroyTexture(texture);
        }
        slot = FrameResources{};
    }
}

void GfxRenderingAPIVulkan::DestroyLegacyResources() {
    legacyApi_.DestroyLegacyDrawState();
    DestroyGraphicsPipelines();
    legacyApi_.DestroyWexorShadow2dRenderPass();
    DestroyShaderResources();
    DestroyFrameResources();
    DestroySyncObjects();
}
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
    picaTextureCache_.textureCache_.clear();
    picaTextureCache_.DestroyNativePicaLightingLutsAndMaterials();
    DestroyNativePicaScanoutObjects();
    picaPipelines_.uberPrograms_.Clear();
}

}  // namespace Frelk
