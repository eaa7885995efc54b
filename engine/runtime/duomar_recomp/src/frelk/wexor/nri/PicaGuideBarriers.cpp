/*
 * Works out the image barriers that let a pass sample the depth and guide images, and those that
 * return them to attachment use. Both builders walk one fixed table and let Move append a barrier
 * for each selected image; the result is a plan, and nothing is recorded here. The sampledMask
 * argument links the two directions: it names the images already in the sampled layout, so the
 * first builder skips them and the second selects them.
 */
#include "frelk/wexor/nri/PicaGuideBarriers.h"

namespace Frelk::Wexor {

namespace {

struct GuideImage {
    EffectResource resource;
    VkImageAspectFlags aspect;
};

// The scene depth, then the guides of colour-attachment locations 1 to 7.
constexpr std::array<GuideImage, PicaGuideBarrierPlan::kMaxBarriers> kGuideImages = {{
    {EffectResource::SceneDepth, VK_IMAGE_ASPECT_DEPTH_BIT},
    {EffectResource::NormalGuide, VK_IMAGE_ASPECT_COLOR_BIT},
    {EffectResource::MaterialGuide, VK_IMAGE_ASPECT_COLOR_BIT},
    {EffectResource::RigidMotionGuide, VK_IMAGE_ASPECT_COLOR_BIT},
    {EffectResource::AmbientGuide, VK_IMAGE_ASPECT_COLOR_BIT},
    {EffectResource::FogGuide, VK_IMAGE_ASPECT_COLOR_BIT},
    {EffectResource::OutlineGeometryGuide, VK_IMAGE_ASPECT_COLOR_BIT},
    {EffectResource::DiffuseAlbedoGuide, VK_IMAGE_ASPECT_COLOR_BIT},
}};

// Joins the depth test stages with colour output, so one mask fits a plan that mixes depth and
// colour images.
constexpr VkPipelineStageFlags kAttachmentStages = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                                   VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                                                   VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
constexpr VkPipelineStageFlags kSamplingStages =
    VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;

// The enum value is the bit position, so it must stay below 64; value 5 gives 32.
std::uint64_t Bit(EffectResource resource) {
    return std::uint64_t{1} << static_cast<std::uint32_t>(resource);
}

// The attachment side of an image's barrier: its access and layout.
struct AttachmentUse {
    VkAccessFlags access;
    VkImageLayout layout;
};

AttachmentUse AttachmentUseOf(VkImageAspectFlags aspect) {
    if (aspect == VK_IMAGE_ASPECT_DEPTH_BIT) {
        return {VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    }
    return {VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
            VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
}

// Looks up one wanted image and appends its barrier, toward sampling or back to attachment use.
void Move(PicaGuideBarrierPlan& plan, const DisplayEffectResourceTable& table, const GuideImage& guide,
          bool toSampling) {
    // Counted before the lookup, so each call raises wantedCount and exactly one of missingCount
    // and barrierCount.
    ++plan.wantedCount;
    const EffectResourceBinding* entry = table.Find(guide.resource);
    if (entry == nullptr || entry->kind != EffectResourceBindingKind::Image) {
        ++plan.missingCount;
        return;
    }
    const AttachmentUse attachment = AttachmentUseOf(guide.aspect);
    // Needs no bounds check: a builder visits each table entry once, and the table has
    // kMaxBarriers entries.
    VkImageMemoryBarrier& barrier = plan.barriers[plan.barrierCount++];
    barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    constexpr VkAccessFlags kShaderRead = VK_ACCESS_SHADER_READ_BIT;
    barrier.srcAccessMask = toSampling ? attachment.access : kShaderRead;
    barrier.dstAccessMask = toSampling ? kShaderRead : attachment.access;
    barrier.oldLayout = toSampling ? attachment.layout : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    barrier.newLayout = toSampling ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL : attachment.layout;
    // Ignored on both sides, so no queue family ownership transfer takes place.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = reinterpret_cast<VkImage>(entry->image);
    barrier.subresourceRange = {guide.aspect, 0, 1, 0, 1};
    // Set only after a barrier was written, so a missing image is not reported as moved.
    plan.movedMask |= Bit(guide.resource);
}

}  // namespace

PicaGuideBarrierPlan BuildPicaGuideSamplingBarriers(const CompiledEffectPass* pass,
                                                    const DisplayEffectResourceTable& table,
                                                    std::uint64_t sampledMask) {
    PicaGuideBarrierPlan plan;
    plan.sourceStageMask = kAttachmentStages;
    plan.destinationStageMask = kSamplingStages;
    // The plan still carries its stage masks here, so barrierCount, not the masks, tells whether
    // there is work.
    if (pass == nullptr) {
        return plan;
    }
    for (const GuideImage& guide : kGuideImages) {
        if (pass->ReadsResource(guide.resource) && (sampledMask & Bit(guide.resource)) == 0) {
            Move(plan, table, guide, true);
        }
    }
    return plan;
}

PicaGuideBarrierPlan BuildPicaGuideAttachmentBarriers(const DisplayEffectResourceTable& table,
                                                      std::uint64_t sampledMask) {
    PicaGuideBarrierPlan plan;
    plan.sourceStageMask = kSamplingStages;
    plan.destinationStageMask = kAttachmentStages;
    for (const GuideImage& guide : kGuideImages) {
        if ((sampledMask & Bit(guide.resource)) != 0) {
            Move(plan, table, guide, false);
        }
    }
    return plan;
}

}  // namespace Frelk::Wexor
