// Textures of the legacy rendering API: small integer ids over the common texture records, eight
// texture slots, level uploads in order and the samplers the slots request.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/VulkanCheck.h"

namespace Frelk {
namespace {

// Clamp wins over mirror: bit 1 clamps, bit 0 mirrors, neither repeats.
std::uint8_t LegacyWrap(unsigned int flags) {
    // Flags 2 and 3 both give 0 (clamp), since this bit is tested first; flags 1 gives 2 (mirror)
    // and flags 0 gives 1 (repeat).
    if ((flags & 2u) != 0) {
        return 0;
    }
    return (flags & 1u) != 0 ? 2 : 1;
}

}  // namespace

unsigned int GfxRenderingAPIVulkan::NewTexture() {
    return legacyApi_.NewTexture();
}

void GfxRenderingAPIVulkan::SelectTexture(int tile, unsigned int texture_id) {
    legacyApi_.SelectTexture(tile, texture_id);
}

// Works on the texture bound to the current slot, so one must be selected first. Id 0 means no
// texture and is ignored, as are null pixels and empty sizes.
void GfxRenderingAPIVulkan::UploadTexture(const unsigned char* rgba32_buf, unsigned int width, unsigned int height) {
    const std::uint32_t id = legacyApi_.boundTextures_[legacyApi_.currentTextureSlot_];
    if (rgba32_buf == nullptr || width == 0 || height == 0 || id == 0) {
        return;
    }
    TextureRecord& record = legacyApi_.textures_[id];
    // The widening comes before the multiplication: 40000 x 40000 pixels need 6,400,000,000 bytes,
    // which would wrap in 32 bits.
    record.pixels.assign(rgba32_buf, rgba32_buf + static_cast<std::size_t>(width) * height * 4);
    CreateTextureImage(record, rgba32_buf, width, height);
}

// Fills one level above the base of the current texture. Levels must arrive without gaps: with two
// levels uploaded, level 2 is accepted and level 3 refused, while level 1 may be sent again.
bool GfxRenderingAPIVulkan::UploadTextureMipLevel(unsigned int level, const unsigned char* rgba32_buf,
                                                  unsigned int width, unsigned int height) {
    TextureRecord* record = legacyApi_.SlotTexture(legacyApi_.currentTextureSlot_);
    if (level == 0 || rgba32_buf == nullptr || width == 0 || height == 0 ||
        legacyApi_.boundTextures_[legacyApi_.currentTextureSlot_] == 0 || record == nullptr || !record->imageValid ||
        level >= record->mipLevels || level > record->uploadedLevels) {
        return false;
    }
    const std::uint32_t uploaded = record->uploadedLevels;
    UploadTextureLevel(*record, level, rgba32_buf, width, height);
    // Sending an existing level again leaves the count alone and keeps the sampler; a longer chain
    // gets a new one.
    if (record->uploadedLevels != uploaded) {
        RecreateSampler(*record);
    }
    return true;
}

// Only the filter and wrap fields are overwritten; the rest of the requested state stays as it was
// last set.
void GfxRenderingAPIVulkan::SetSamplerParameters(int sampler, bool linear_filter, unsigned int cms, unsigned int cmt) {
    TextureRecord* record = legacyApi_.SlotTexture(sampler);
    if (record == nullptr) {
        return;
    }
    record->requestedSampler.min_filter = linear_filter ? 1 : 0;
    record->requestedSampler.mag_filter = linear_filter ? 1 : 0;
    record->requestedSampler.wrap_s = LegacyWrap(cms);
    record->requestedSampler.wrap_t = LegacyWrap(cmt);
    legacyApi_.RefreshSampler(*record);
}

// Replaces the whole requested state, and reports false when the slot has no texture record.
bool GfxRenderingAPIVulkan::SetNativeSamplerParameters(int tile, const RendererDuomar::NativeSamplerState& state) {
    TextureRecord* record = legacyApi_.SlotTexture(tile);
    if (record == nullptr) {
        return false;
    }
    record->requestedSampler = state;
    legacyApi_.RefreshSampler(*record);
    return true;
}

void GfxRenderingAPIVulkan::DeleteTexture(unsigned int texture_id) {
    const auto found = legacyApi_.textures_.find(texture_id);
    if (found == legacyApi_.textures_.end()) {
        return;
    }
    if (frameState_.frameActive) {
        // Draws of the frame being recorded may sample it: its objects go when this slot comes round again.
        RetireNativePicaTexture(found->second);
    } else if (device_ != VK_NULL_HANDLE) {
        // Outside a frame, work submitted earlier may still use the image, so the device must be
        // idle before the objects are destroyed at once.
        CheckVk(vkDeviceWaitIdle(device_), "vkDeviceWaitIdle(delete texture)");
        DestroyTexture(found->second);
    }
    // The erase comes last because found->second is needed until the objects are retired or
    // destroyed.
    legacyApi_.textures_.erase(found);
}

}  // namespace Frelk
