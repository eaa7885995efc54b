/*
 * Creates and destroys the group of Vulkan images behind one PICA render target, through an
 * interop context that is borrowed and never freed here. Initialize has to succeed first; Create
 * then hands out either a full, validated image set or an empty one. The caller keeps that set and
 * passes it back to Destroy, because the owner holds no list of what it made.
 */
#include "frelk/wexor/nri/NriPicaRenderTargetOwner.h"

#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriPicaSwitch.h"

namespace Frelk::Wexor {

namespace {

constexpr const char* kNotInitialized = "NRI PICA render-target ownership is not initialized";

using Images = NriPicaRenderTargetImages;

}  // namespace

NriPicaRenderTargetOwner::NriPicaRenderTargetOwner() : reason_(kNotInitialized) {}

bool NriPicaRenderTargetOwner::Initialize(NriInteropContext& context) {
    Shutdown();
    if (NriPicaSwitchedOff("WEXOR_GRAPHICS_NRI_PICA_RENDER_TARGETS")) {
        reason_ = "NRI PICA render-target ownership disabled by environment";
        return false;
    }
    if (!context.Available()) {
        reason_ = context.UnavailableReason();
        return false;
    }
    context_ = &context;
    reason_.clear();
    return true;
}

// Lets go of the context without destroying any image. Sets still alive must go through Destroy
// first, since Destroy does nothing once the context pointer is null.
void NriPicaRenderTargetOwner::Shutdown() {
    context_ = nullptr;
    reason_ = kNotInitialized;
}

bool NriPicaRenderTargetOwner::Available() const {
    return context_ != nullptr && reason_.empty() && context_->Available();
}

bool NriPicaRenderTargetOwner::Create(const NriPicaRenderTargetDesc& desc, NriPicaRenderTargetImages& images) {
    images = {};
    if (!Available() || desc.width == 0 || desc.height == 0 || desc.depthFormat == VK_FORMAT_UNDEFINED) {
        return false;
    }
    // Creation order: colour, guides, shadow, depth, then the multisampled twins; the slot order matches.
    for (std::uint32_t slot = 0; slot < Images::kSlotCount; ++slot) {
        // A slot that the sample count and attachments do not call for keeps its null handle from
        // the reset above, and Destroy skips it.
        if (!NriPicaRenderTargetSlotPresent(slot, desc.sampleCount, desc.attachments)) {
            continue;
        }
        const NriPicaRenderTargetSlotDesc slotDesc =
            DescribeNriPicaRenderTargetSlot(slot, desc.depthFormat, desc.sampleCount);
        NriOwnedTexture2D texture;
        const NriOwnedTexture2DDesc textureDesc{desc.width, desc.height, slotDesc.format,      slotDesc.usage,
                                                1,          1,           slotDesc.sampleCount, false};
        // A reported success without an image counts as a failure too. The images of earlier slots
        // are destroyed before the set is cleared, as their handles are stored nowhere else.
        if (!context_->CreateOwnedTexture2D(textureDesc, texture) || texture.image == VK_NULL_HANDLE) {
            Destroy(images);
            images = {};
            return false;
        }
        images[slot] = texture.image;
    }
    if (!ValidateNriPicaRenderTargetImages(images, desc.sampleCount, desc.attachments)) {
        Destroy(images);
        images = {};
        return false;
    }
    return true;
}

void NriPicaRenderTargetOwner::Destroy(const NriPicaRenderTargetImages& images) {
    if (context_ == nullptr) {
        return;
    }
    for (const VkImage image : images.slots) {
        if (image != VK_NULL_HANDLE) {
            context_->DestroyOwnedTexture(image);
        }
    }
}

}  // namespace Frelk::Wexor
