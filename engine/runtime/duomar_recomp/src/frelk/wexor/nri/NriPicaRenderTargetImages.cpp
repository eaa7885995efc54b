/*
 * Defines which images a PICA render target consists of, slot by slot, and what format, usage and
 * sample count each has. The presence rule depends on the sample count and the requested
 * attachments, and validation compares a set of images against it. The transition plan then lists
 * the occupied slots with the access their first clear needs. These are pure functions without
 * shared state; the initialization pass validates first, then describes and wraps the images, then
 * plans.
 */
#include "frelk/wexor/nri/NriPicaRenderTargetImages.h"

namespace Frelk::Wexor {

namespace {

using Images = NriPicaRenderTargetImages;

// Of these usage sets, this is the only one with the transfer source bit, so the single-sampled
// colour image is the one that can be copied from.
constexpr std::uint32_t kColorUsage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                                      VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
constexpr std::uint32_t kGuideUsage =
    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
constexpr std::uint32_t kShadowUsage =
    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
constexpr std::uint32_t kDepthUsage =
    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
// The multisampled sets leave out the sampled bit, so shaders cannot read these images as
// textures.
constexpr std::uint32_t kMultisampledColorUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
constexpr std::uint32_t kMultisampledDepthUsage =
    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;

// Guide k's format: the transparent-depth / rigid-motion guide (3) is half float, the geometry guide (6)
// unsigned integer, the others RGBA8.
VkFormat GuideFormat(std::uint32_t guide) {
    // The argument counts guides from 1, not from 0.
    switch (guide) {
        case 3:
            return VK_FORMAT_R16G16B16A16_SFLOAT;
        case 6:
            return VK_FORMAT_R32G32B32A32_UINT;
        default:
            return VK_FORMAT_R8G8B8A8_UNORM;
    }
}

bool IsGuide(std::uint32_t slot) {
    return slot >= Images::kFirstGuide && slot < Images::kFirstGuide + Images::kGuideCount;
}

bool IsMultisampledGuide(std::uint32_t slot) {
    return slot >= Images::kFirstMultisampledGuide && slot < Images::kFirstMultisampledGuide + Images::kGuideCount;
}

}  // namespace

// The sample count applies to the multisampled slots alone; the others are described with one
// sample whatever the caller passes. A slot outside the known ranges gets an empty description.
NriPicaRenderTargetSlotDesc DescribeNriPicaRenderTargetSlot(std::uint32_t slot, VkFormat depthFormat,
                                                            std::uint32_t sampleCount) {
    if (slot == Images::kColor) {
        return {VK_FORMAT_R8G8B8A8_UNORM, kColorUsage, 1};
    }
    if (IsGuide(slot)) {
        return {GuideFormat(slot), kGuideUsage, 1};
    }
    if (slot == Images::kShadow) {
        return {VK_FORMAT_R32_UINT, kShadowUsage, 1};
    }
    if (slot == Images::kDepth) {
        return {depthFormat, kDepthUsage, 1};
    }
    if (slot == Images::kMultisampledColor) {
        return {VK_FORMAT_R8G8B8A8_UNORM, kMultisampledColorUsage, sampleCount};
    }
    if (IsMultisampledGuide(slot)) {
        // Turns the slot into a guide number counted from 1, so both sets share one format table.
        // The third multisampled guide gives 2 + 1 = 3 and so is half float, like its
        // single-sampled partner.
        return {GuideFormat(slot - Images::kFirstMultisampledGuide + 1), kMultisampledColorUsage, sampleCount};
    }
    if (slot == Images::kMultisampledDepth) {
        return {depthFormat, kMultisampledDepthUsage, sampleCount};
    }
    return {};
}

// Colour, shadow and depth are required in every target. Without guides, one sample means 3 images
// and four samples mean 5. Requesting attachments adds kGuideCount images, and twice that number
// when multisampled.
bool NriPicaRenderTargetSlotPresent(std::uint32_t slot, std::uint32_t sampleCount,
                                    RendererDuomar::PicaAttachmentRequirements attachments) {
    const bool guides = attachments.flags != 0;
    const bool multisampled = sampleCount != 1;
    if (slot == Images::kColor || slot == Images::kShadow || slot == Images::kDepth) {
        return true;
    }
    if (IsGuide(slot)) {
        return guides;
    }
    if (slot == Images::kMultisampledColor || slot == Images::kMultisampledDepth) {
        return multisampled;
    }
    return IsMultisampledGuide(slot) && multisampled && guides;
}

bool ValidateNriPicaRenderTargetImages(const NriPicaRenderTargetImages& images, std::uint32_t sampleCount,
                                       RendererDuomar::PicaAttachmentRequirements attachments) {
    for (std::uint32_t slot = 0; slot < Images::kSlotCount; ++slot) {
        // Presence must match exactly both ways: an image in a slot that should be empty fails
        // just like a missing one.
        if ((images[slot] != VK_NULL_HANDLE) != NriPicaRenderTargetSlotPresent(slot, sampleCount, attachments)) {
            return false;
        }
    }
    return true;
}

// Success also tells the caller that the colour, shadow and depth images are not null, which the
// initialization pass relies on.
bool ValidateNriPicaRenderTargetInitDesc(const NriPicaRenderTargetInitDesc& desc) {
    return desc.width != 0 && desc.height != 0 && desc.depthFormat != VK_FORMAT_UNDEFINED &&
           ValidateNriPicaRenderTargetImages(desc.images, desc.sampleCount, desc.attachments);
}

std::uint32_t CountNriPicaRenderTargetImages(const NriPicaRenderTargetImages& images) {
    std::uint32_t count = 0;
    for (const VkImage image : images.slots) {
        count += image != VK_NULL_HANDLE ? 1u : 0u;
    }
    return count;
}

// Entries are packed in slot order, so an entry's index is not its slot. With no guides, the
// shadow image in slot 7 is entry 1, and readers must go through the stored slot.
NriPicaRenderTargetInitTransitions PlanNriPicaRenderTargetInitTransitions(const NriPicaRenderTargetImages& images) {
    NriPicaRenderTargetInitTransitions plan;
    for (std::uint32_t slot = 0; slot < Images::kSlotCount; ++slot) {
        if (images[slot] == VK_NULL_HANDLE) {
            continue;
        }
        // Colour is the default because most slots are colour attachments. Shadow differs because
        // it is cleared through a storage view, not by rendering.
        ResourceAccess after = ResourceAccess::ColorAttachment;
        if (slot == Images::kShadow) {
            after = ResourceAccess::StorageClear;
        } else if (slot == Images::kDepth || slot == Images::kMultisampledDepth) {
            after = ResourceAccess::DepthStencilAttachment;
        }
        plan.transitions[plan.count++] = {slot, after};
    }
    return plan;
}

}  // namespace Frelk::Wexor
