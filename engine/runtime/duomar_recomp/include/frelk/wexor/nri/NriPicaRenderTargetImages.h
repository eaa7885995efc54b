#pragma once
// The image set of one native PICA render target, as NRI owns and initialises it: seventeen slots (the
// colour image, six guides in the colour-attachment locations 1 to 6 of the instrumented fragment shaders,
// the 32-bit shadow storage image, the depth image, and with multisampling the multisampled colour, guides
// and depth), each with a fixed format, usage and sample count. There is no slot for location 7 (the
// diffuse albedo guide): its requirement bit is refused by the initialisation, which the renderer never
// asks for because it masks the set with the base guides.
// Pure values and functions; nothing here touches the GPU.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>

#include "frelk/interfaces/PicaAttachmentRequirements.h"
#include "frelk/wexor/nri/ResourceState.h"

namespace Frelk::Wexor {

struct NriPicaRenderTargetImages {
    static constexpr std::uint32_t kSlotCount = 17;
    static constexpr std::uint32_t kColor = 0;
    static constexpr std::uint32_t kFirstGuide = 1;  // guides 1 to 6 in slots 1 to 6
    static constexpr std::uint32_t kGuideCount = 6;
    static constexpr std::uint32_t kShadow = 7;
    static constexpr std::uint32_t kDepth = 8;
    static constexpr std::uint32_t kMultisampledColor = 9;
    static constexpr std::uint32_t kFirstMultisampledGuide = 10;  // guides 1 to 6 in slots 10 to 15
    static constexpr std::uint32_t kMultisampledDepth = 16;

    std::array<VkImage, kSlotCount> slots{};  // null where absent

    VkImage& operator[](std::uint32_t slot) { return slots[slot]; }
    VkImage operator[](std::uint32_t slot) const { return slots[slot]; }
};

// The format, usage and sample count of a slot's image (the depth slots take the target's depth format,
// the multisampled slots the target's sample count).
struct NriPicaRenderTargetSlotDesc {
    VkFormat format = VK_FORMAT_UNDEFINED;
    std::uint32_t usage = 0;  // Vulkan image-usage bits
    std::uint32_t sampleCount = 1;
};
NriPicaRenderTargetSlotDesc DescribeNriPicaRenderTargetSlot(std::uint32_t slot, VkFormat depthFormat,
                                                            std::uint32_t sampleCount);

// Whether the slot holds an image in a target of that sample count and requirements: the colour, shadow
// and depth slots always; guides when any requirement bit is set; the multisampled slots when the sample
// count is not 1 (their guides with both).
bool NriPicaRenderTargetSlotPresent(std::uint32_t slot, std::uint32_t sampleCount,
                                    RendererDuomar::PicaAttachmentRequirements attachments);

struct NriPicaRenderTargetDesc {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    std::uint32_t sampleCount = 1;  // 1: no multisampling
    RendererDuomar::PicaAttachmentRequirements attachments;
};

struct NriPicaRenderTargetInitDesc {
    std::uint32_t frameSlot = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    std::uint32_t sampleCount = 1;
    RendererDuomar::PicaAttachmentRequirements attachments;
    NriPicaRenderTargetImages images;
};

// True when every slot holds an image exactly when NriPicaRenderTargetSlotPresent says so.
bool ValidateNriPicaRenderTargetImages(const NriPicaRenderTargetImages& images, std::uint32_t sampleCount,
                                       RendererDuomar::PicaAttachmentRequirements attachments);
// Extent and depth format non-zero and the image set valid for the description's sample count and
// requirements.
bool ValidateNriPicaRenderTargetInitDesc(const NriPicaRenderTargetInitDesc& desc);
std::uint32_t CountNriPicaRenderTargetImages(const NriPicaRenderTargetImages& images);

// The first barrier batch of the initialisation: one transition per present image, in slot order, from
// `Undefined` into the state the image starts in (attachments into their attachment states, the shadow
// image into `StorageClear`, from where the storage clear moves it on to `ShaderStorage`).
struct NriPicaRenderTargetInitTransition {
    std::uint32_t slot = 0;
    ResourceAccess after = ResourceAccess::Undefined;
};
struct NriPicaRenderTargetInitTransitions {
    std::array<NriPicaRenderTargetInitTransition, NriPicaRenderTargetImages::kSlotCount> transitions{};
    std::uint32_t count = 0;

    // The barriers the whole initialisation records: this batch and the shadow image's last move.
    std::uint32_t BarrierCount() const { return count + 1; }
};
NriPicaRenderTargetInitTransitions PlanNriPicaRenderTargetInitTransitions(const NriPicaRenderTargetImages& images);

}  // namespace Frelk::Wexor
