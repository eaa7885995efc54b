// The guides a native PICA target grows when the effects of a frame first need them: the six base guides
// together, the diffuse albedo guide on its own (never by the NRI render-target owner, whose image set has
// no slot for it), each cleared to its initial contents, and the framebuffer variants made on demand.
#include <array>
#include <span>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "frelk/backends/vulkan/display/VulkanDisplayGraphHost.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/VulkanChoiceRules.h"
#include "frelk/backends/vulkan/targets/NativePicaTargets.h"

namespace Frelk {

namespace {

using Target = NativePicaRenderTarget;

// Describes one guide by pointers to members rather than by images, so a single constant table
// serves every target; target.*(guide.single) picks the image out of a given one.
struct GuideImage {
    NativePicaTargetImage Target::*single;
    NativePicaTargetImage Target::*multisampled;
    VkFormat format;
    // The union member set must suit the format: uint32 for the UINT guide, float32 for the UNORM
    // and SFLOAT ones.
    VkClearColorValue clear;
    // Part of the key the guide is published under, so it has to differ between the guides of one
    // target.
    std::uint32_t surfaceKind;
};

// PrepareNativePicaBaseGuides reports 6 or 12 images as plain numbers, which have to change
// together with this count.
constexpr std::size_t kBaseGuideCount = 6;

// The six base guides in attachment order.
const std::array<GuideImage, kBaseGuideCount>& BaseGuides() {
    static const std::array<GuideImage, kBaseGuideCount> guides{{
        {&Target::normalGuide, &Target::msaaNormalGuide, VK_FORMAT_R8G8B8A8_UNORM, {.float32 = {0.5f, 0.5f, 1, 0}}, 2},
        {&Target::materialGuide, &Target::msaaMaterialGuide, VK_FORMAT_R8G8B8A8_UNORM, {.float32 = {0, 0, 0, 0}}, 3},
        {&Target::rigidMotionGuide,
         &Target::msaaRigidMotionGuide,
         VK_FORMAT_R16G16B16A16_SFLOAT,
         {.float32 = {0, 0, 0, 0}},
         4},
        {&Target::ambientGuide, &Target::msaaAmbientGuide, VK_FORMAT_R8G8B8A8_UNORM, {.float32 = {1, 1, 1, 0}}, 5},
        {&Target::fogGuide, &Target::msaaFogGuide, VK_FORMAT_R8G8B8A8_UNORM, {.float32 = {0, 0, 0, 1}}, 11},
        {&Target::outlineGeometryGuide,
         &Target::msaaOutlineGeometryGuide,
         VK_FORMAT_R32G32B32A32_UINT,
         {.uint32 = {0, 0, 0, 0x3F800000u}},
         12},
    }};
    return guides;
}

// Kept out of BaseGuides because it is made only when a frame's requirements name it.
constexpr GuideImage kDiffuseAlbedo{&Target::diffuseAlbedoGuide,
                                    &Target::msaaDiffuseAlbedoGuide,
                                    VK_FORMAT_R16G16B16A16_UNORM,
                                    {.float32 = {0, 0, 0, 0}},
                                    13};

// The tracked resource states are keyed by integer, so the image handle is converted to one.
std::uint64_t Id(VkImage image) {
    return reinterpret_cast<std::uint64_t>(image);
}

}  // namespace

void GfxRenderingAPIVulkan::DisplayGraphHost::PrepareNativePicaTargetAttachments(NativePicaRenderTarget& target) {
    backend_.nativePicaTargets_.PrepareNativePicaTargetAttachments(backend_.picaSceneSteps_->PicaTargetFrame(), target);
}

// Any nonzero requirement brings in all six base guides, even when only the diffuse albedo bit is
// set; the albedo guide follows only when its own bit is there.
void NativePicaTargets::PrepareNativePicaTargetAttachments(const NativePicaTargetFrame& frame,
                                                           NativePicaRenderTarget& target) {
    const std::uint8_t requirements = frame.attachmentRequirements;
    if (requirements == 0) {
        return;
    }
    // Read before the base guides are prepared, since that call resets guidesNeedClear. Read
    // afterwards it would be false, and an existing albedo guide would keep its old contents.
    const bool needClear = target.guidesNeedClear;
    PrepareNativePicaBaseGuides(frame, target);
    if ((requirements & kNativePicaDiffuseAlbedoGuide) != 0) {
        PrepareNativePicaDiffuseAlbedoGuide(frame, target, needClear);
    }
}

// Creates image, memory and view through the caller's references, which are fields of the target.
// For an NRI-owned target memory is left untouched, because the owner supplies the image with its
// storage. Failures throw.
void NativePicaTargets::AllocateNativePicaAuxiliaryImage(NativePicaRenderTarget& target, VkFormat format,
                                                         VkSampleCountFlagBits samples, VkImage& image,
                                                         VkDeviceMemory& memory, VkImageView& view) {
    // Transfer destination is needed for the initial clear. Only the single-sample image can be
    // sampled by shaders; the multisampled twin serves as an attachment only.
    const VkImageUsageFlags usage =
        samples == VK_SAMPLE_COUNT_1_BIT
            ? VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT
            : VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (target.nriOwned) {
        Wexor::NriOwnedTexture2DDesc desc;
        desc.width = target.width;
        desc.height = target.height;
        desc.format = format;
        desc.usage = usage;
        desc.sampleCount = samples;
        Wexor::NriOwnedTexture2D owned;
        if (!interop_.CreateOwnedTexture2D(desc, owned)) {
            throw std::runtime_error("NRI auxiliary PICA image allocation failed");
        }
        image = owned.image;
    } else {
        VkImageCreateInfo info = Image2DCreateInfo(format, {target.width, target.height}, 1, usage);
        info.samples = samples;
        CheckVk(vkCreateImage(device_, &info, nullptr, &image), "create PICA auxiliary image");
        VkMemoryRequirements requirements;
        vkGetImageMemoryRequirements(device_, image, &requirements);
        VkMemoryAllocateInfo allocate = VkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex = VulkanRules::FindMemoryType(memoryProperties_, requirements.memoryTypeBits,
                                                               VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        CheckVk(vkAllocateMemory(device_, &allocate, nullptr, &memory), "allocate PICA auxiliary memory");
        // The memory has to be bound before the view is created below, as Vulkan requires for an
        // ordinary image.
        CheckVk(vkBindImageMemory(device_, image, memory, 0), "bind PICA auxiliary memory");
    }
    VkImageViewCreateInfo viewInfo = VkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    viewInfo.image = image;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = format;
    viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    CheckVk(vkCreateImageView(device_, &viewInfo, nullptr, &view), "create PICA auxiliary view");
    // Reached by both ways of allocating, with the same format, usage and sample count the image
    // was created with.
    interop_.WrapTexture(image, format, VK_IMAGE_TYPE_2D, usage, target.width, target.height, 1, 1, samples);
}

// In the frame's command buffer while a frame is recorded, else on an immediate command buffer.
void NativePicaTargets::ClearNativePicaGuideImages(const NativePicaTargetFrame& frame,
                                                   std::span<const std::pair<VkImage, VkClearColorValue>> images) {
    const bool immediate = !frame.frameActive;
    const VkCommandBuffer commandBuffer = immediate ? Passes().host.BeginImmediateCommands() : frame.commandBuffer;
    ClearNativePicaGuideImages(commandBuffer, images);
    if (immediate) {
        Passes().host.EndImmediateCommands(commandBuffer);
    }
}

// Records one barrier batch into the transfer layout, then the clears, then one batch into the
// attachment layout. It must be recorded outside a render pass, which the callers see to by ending
// both kinds first.
void NativePicaTargets::ClearNativePicaGuideImages(VkCommandBuffer commandBuffer,
                                                   std::span<const std::pair<VkImage, VkClearColorValue>> images) {
    std::vector<VkImageMemoryBarrier> toTransfer;
    std::vector<VkImageMemoryBarrier> toAttachment;
    for (const auto& [image, clear] : images) {
        // An undefined old layout discards the contents, which suits a new image and one being
        // cleared again alike, as the clear overwrites all of it.
        toTransfer.push_back(LevelBarrier(image, 0, 1, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                          VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT,
                                          VK_ACCESS_TRANSFER_WRITE_BIT));
        toAttachment.push_back(LevelBarrier(
            image, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
            VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT));
    }
    // Waits for all earlier commands, since a guide that is cleared again may still be in use by
    // work recorded before.
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                         nullptr, 0, nullptr, static_cast<std::uint32_t>(toTransfer.size()), toTransfer.data());
    for (const auto& [image, clear] : images) {
        const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdClearColorImage(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &clear, 1, &range);
        // Records the state the image has after the second barrier batch. The access here and the
        // final layout of that batch must stay in step, or later transitions would start from a
        // wrong state.
        resourceStates_.Commit({Id(image), {}, {Wexor::ResourceAccess::ColorAttachment, 0}});
    }
    // Makes the cleared contents visible to attachment reads and writes; without it a following
    // render pass could load the guides before the clears finish.
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                         0, 0, nullptr, 0, nullptr, static_cast<std::uint32_t>(toAttachment.size()),
                         toAttachment.data());
}

// Makes one guide (and its multisampled twin under MSAA) when missing, publishing the single-sample image.
void NativePicaTargets::EnsureNativePicaGuide(NativePicaRenderTarget& target, NativePicaTargetImage& single,
                                              NativePicaTargetImage& twin, VkFormat format, std::uint32_t surfaceKind,
                                              std::uint32_t sampleCount) {
    // The single-sample image is made whatever the sample count. A present image is neither made
    // nor published again, so repeated calls are harmless.
    if (single.image == VK_NULL_HANDLE) {
        AllocateNativePicaAuxiliaryImage(target, format, VK_SAMPLE_COUNT_1_BIT, single.image, single.memory,
                                         single.view);
        Wexor::SceneSurface surface;
        // Namespace and colour address identify the target, surfaceKind the guide within it.
        surface.key = {target.key.namespaceId, target.key.colorAddress, surfaceKind};
        surface.image = single.image;
        surface.width = target.width;
        surface.height = target.height;
        surface.format = static_cast<std::uint32_t>(format);
        surface.flags0 = 1;
        sceneSurfaces_.Publish(surface);
    }
    // The twin is checked on its own, so it can be added to a guide whose single-sample image
    // already exists. It is not published.
    if (sampleCount != 1 && twin.image == VK_NULL_HANDLE) {
        AllocateNativePicaAuxiliaryImage(target, format, static_cast<VkSampleCountFlagBits>(sampleCount), twin.image,
                                         twin.memory, twin.view);
    }
}

namespace {

// Makes the guide when missing and lists it (and its twin) for the clear.
void AddGuide(std::vector<std::pair<VkImage, VkClearColorValue>>& clears, const NativePicaRenderTarget& target,
              const GuideImage& guide, bool multisampled) {
    // Only reads the handles, so EnsureNativePicaGuide has to run first; otherwise a null image
    // would reach the clear.
    clears.emplace_back((target.*(guide.single)).image, guide.clear);
    if (multisampled) {
        clears.emplace_back((target.*(guide.multisampled)).image, guide.clear);
    }
}

}  // namespace

// Makes the missing base guides and clears all six, also when they exist and guidesNeedClear asks
// for fresh contents. With guides present and no clear pending it returns before touching any
// render pass.
void NativePicaTargets::PrepareNativePicaBaseGuides(const NativePicaTargetFrame& frame,
                                                    NativePicaRenderTarget& target) {
    if (target.HasBaseGuides() && !target.guidesNeedClear) {
        return;
    }
    const std::uint32_t sampleCount = frame.sampleCount;
    // Taken before the loop creates the images, so that a mere clear of existing guides is not
    // recorded again as new images.
    const bool hadGuides = target.HasBaseGuides();
    // Image clears are not allowed inside a render pass, so the native and the legacy pass are
    // both ended before anything is recorded.
    EndNativePicaRenderPass(frame);
    Passes().host.EndLegacyRenderPassForNativePica();
    std::vector<std::pair<VkImage, VkClearColorValue>> clears;
    for (const GuideImage& guide : BaseGuides()) {
        EnsureNativePicaGuide(target, target.*(guide.single), target.*(guide.multisampled), guide.format,
                              guide.surfaceKind, sampleCount);
        AddGuide(clears, target, guide, sampleCount != 1);
    }
    // All guides go into one call, so they share two barrier batches: six images at one sample,
    // twelve with their twins.
    ClearNativePicaGuideImages(frame, clears);
    target.attachmentSet |= kNativePicaBaseGuides;
    // Reset only once the clears are recorded; an exception before this point leaves the request
    // standing for the next call.
    target.guidesNeedClear = false;
    if (!hadGuides) {
        // The six guides, and their multisampled twins with MSAA, joined the target's image set.
        Passes().diagnostics.RecordNriPicaRenderTarget(target.nriOwned, sampleCount != 1 ? 12u : 6u);
    }
}

// Does for the albedo guide what PrepareNativePicaBaseGuides does for the six. With force set, an
// existing guide is kept but cleared again; without it, an existing guide means no work.
void NativePicaTargets::PrepareNativePicaDiffuseAlbedoGuide(const NativePicaTargetFrame& frame,
                                                            NativePicaRenderTarget& target, bool force) {
    if (!force && target.diffuseAlbedoGuide.image != VK_NULL_HANDLE) {
        return;
    }
    const std::uint32_t sampleCount = frame.sampleCount;
    // Needed even right after the base guides were prepared, as that step may have returned early
    // with a render pass still open.
    EndNativePicaRenderPass(frame);
    Passes().host.EndLegacyRenderPassForNativePica();
    std::vector<std::pair<VkImage, VkClearColorValue>> clears;
    EnsureNativePicaGuide(target, target.diffuseAlbedoGuide, target.msaaDiffuseAlbedoGuide, kDiffuseAlbedo.format,
                          kDiffuseAlbedo.surfaceKind, sampleCount);
    AddGuide(clears, target, kDiffuseAlbedo, sampleCount != 1);
    ClearNativePicaGuideImages(frame, clears);
    // Marks the guide as part of the target once its image exists and its clear is recorded.
    target.attachmentSet |= kNativePicaDiffuseAlbedoGuide;
}

// Creates each of the target's two framebuffers on first use and returns the stored handle from
// then on.
VkFramebuffer NativePicaTargets::NativePicaFramebuffer(NativePicaRenderTarget& target, bool base,
                                                       std::uint32_t sampleCount) {
    // A reference, so the assignment below stores the new handle in the target itself; a copy
    // would create another framebuffer on every call.
    VkFramebuffer& framebuffer = base ? target.baseFramebuffer : target.guidedFramebuffer;
    if (framebuffer == VK_NULL_HANDLE) {
        framebuffer = CreateNativePicaFramebuffer(target, base, sampleCount, "create PICA framebuffer variant");
    }
    return framebuffer;
}

}  // namespace Frelk
