/*
 * Creates and destroys single sampled textures, optionally with a storage view, through a borrowed
 * interop context. Initialize checks a caller-named environment switch and then the context; until
 * it succeeds, Create refuses every request. The caller holds the returned handles and gives the
 * image back to Destroy, while questions of ownership are passed on to the context.
 */
#include "frelk/wexor/nri/NriPicaTextureImageOwner.h"

#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriPicaSwitch.h"

namespace Frelk::Wexor {

namespace {

constexpr const char* kNotInitialized = "NRI PICA texture image ownership is not initialized";
constexpr const char* kDefaultLabel = "NRI PICA image ownership";

}  // namespace

NriPicaTextureImageOwner::NriPicaTextureImageOwner() : reason_(kNotInitialized) {}

bool NriPicaTextureImageOwner::Initialize(NriInteropContext& context, const char* environmentVariable,
                                          const char* label) {
    // Starting from the shut-down state means that a failed second Initialize leaves the owner off
    // instead of tied to the earlier context.
    Shutdown();
    const std::string name = label != nullptr ? label : kDefaultLabel;
    // Without a switch name the policy cannot be read, so the owner stays off rather than guessing "on".
    if (environmentVariable == nullptr || environmentVariable[0] == '\0') {
        reason_ = name + " environment policy is invalid";
        return false;
    }
    if (NriPicaSwitchedOff(environmentVariable)) {
        reason_ = name + " disabled by environment";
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

void NriPicaTextureImageOwner::Shutdown() {
    context_ = nullptr;
    reason_ = kNotInitialized;
}

bool NriPicaTextureImageOwner::Available() const {
    return context_ != nullptr && reason_.empty() && context_->Available();
}

bool NriPicaTextureImageOwner::Create(std::uint32_t width, std::uint32_t height, VkFormat format,
                                      std::uint32_t mipCount, NriPicaTextureImage& image, bool storage) {
    image = {};
    if (!Available() || width == 0 || height == 0 || format == VK_FORMAT_UNDEFINED || mipCount == 0) {
        return false;
    }
    NriOwnedTexture2D texture;
    if (!context_->CreateOwnedTexture2D(width, height, format, texture, mipCount, storage)) {
        return false;
    }
    // The storage view is required only when the caller asked for one. A texture that lacks a
    // needed view is given back at once, and Destroy accepts the null image that may have led
    // here.
    if (texture.image == VK_NULL_HANDLE || texture.shaderResourceView == VK_NULL_HANDLE ||
        (storage && texture.storageView == VK_NULL_HANDLE)) {
        Destroy(texture.image);
        return false;
    }
    // Without a storage request the third handle is null, whatever the context filled in.
    image = {texture.image, texture.shaderResourceView, storage ? texture.storageView : VK_NULL_HANDLE};
    return true;
}

void NriPicaTextureImageOwner::Destroy(VkImage image) {
    if (image != VK_NULL_HANDLE && context_ != nullptr) {
        context_->DestroyOwnedTexture(image);
    }
}

// Answers false for every image after Shutdown, as there is no context left to ask.
bool NriPicaTextureImageOwner::Owns(VkImage image) const {
    return image != VK_NULL_HANDLE && context_ != nullptr && context_->OwnsTexture(image);
}

}  // namespace Frelk::Wexor
