// Textures of the legacy rendering API: small integer ids over the common texture records, eight
// texture slots, level uploads in order and the samplers the slots request.
#include "frelk/backends/vulkan/legacy/LegacyRenderingFront.h"

#include "frelk/backends/vulkan/VulkanCheck.h"

namespace Frelk {
namespace {

// Clamp wins over mirror: bit 1 clamps, bit 0 mirrors, neither repeats.
std::uint8_t LegacyWrap(unsigned int flags) {
    // Flags 3 gives 0, flags 1 gives 2 and flags 0 gives 1; bits above these two have no effect.
    if ((flags & 2u) != 0) {
        return 0;
    }
    return (flags & 1u) != 0 ? 2 : 1;
}

}  // namespace

unsigned int LegacyRenderingFront::NewTexture() {
    return legacy_->NewTexture();
}

void LegacyRenderingFront::SelectTexture(int tile, unsigned int texture_id) {
    legacy_->SelectTexture(tile, texture_id);
}

void LegacyRenderingFront::UploadTexture(const unsigned char* rgba32_buf, unsigned int width, unsigned int height) {
    const std::uint32_t id = legacy_->boundTextures_[legacy_->currentTextureSlot_];
    // Id 0 stands for an empty slot. The test comes before the lookup below, which would otherwise
    // add a record under id 0.
    if (rgba32_buf == nullptr || width == 0 || height == 0 || id == 0) {
        return;
    }
    TextureRecord& record = legacy_->textures_[id];
    // The cast widens the product before the multiplication, so with a 64-bit size_t 65536 x 65536
    // does not wrap to 0 as it would in 32 bits.
    record.pixels.assign(rgba32_buf, rgba32_buf + static_cast<std::size_t>(width) * height * 4);
    frontHost_->CreateTextureImage(record, rgba32_buf, width, height);
}

bool LegacyRenderingFront::UploadTextureMipLevel(unsigned int level, const unsigned char* rgba32_buf,
                                                 unsigned int width, unsigned int height) {
    TextureRecord* record = legacy_->SlotTexture(legacy_->currentTextureSlot_);
    // Level 0 belongs to UploadTexture. The last test keeps the chain without gaps: with
    // uploadedLevels at 2, levels 1 and 2 are taken and 3 is refused. The null test must stay
    // ahead of the tests that read the record.
    if (level == 0 || rgba32_buf == nullptr || width == 0 || height == 0 ||
        legacy_->boundTextures_[legacy_->currentTextureSlot_] == 0 || record == nullptr || !record->imageValid ||
        level >= record->mipLevels || level > record->uploadedLevels) {
        return false;
    }
    const std::uint32_t uploaded = record->uploadedLevels;
    frontHost_->UploadTextureLevel(*record, level, rgba32_buf, width, height);
    // Replacing a level that was already there leaves the count alone, and the sampler is then
    // kept.
    if (record->uploadedLevels != uploaded) {
        frontHost_->RecreateSampler(*record);
    }
    return true;
}

void LegacyRenderingFront::SetSamplerParameters(int sampler, bool linear_filter, unsigned int cms, unsigned int cmt) {
    TextureRecord* record = legacy_->SlotTexture(sampler);
    if (record == nullptr) {
        return;
    }
    record->requestedSampler.min_filter = linear_filter ? 1 : 0;
    record->requestedSampler.mag_filter = linear_filter ? 1 : 0;
    record->requestedSampler.wrap_s = LegacyWrap(cms);
    record->requestedSampler.wrap_t = LegacyWrap(cmt);
    legacy_->RefreshSampler(*record);
}

bool LegacyRenderingFront::SetNativeSamplerParameters(int tile, const RendererDuomar::NativeSamplerState& state) {
    TextureRecord* record = legacy_->SlotTexture(tile);
    if (record == nullptr) {
        return false;
    }
    // Replaces the whole request, including whatever SetSamplerParameters left in it.
    record->requestedSampler = state;
    legacy_->RefreshSampler(*record);
    return true;
}

void LegacyRenderingFront::DeleteTexture(unsigned int texture_id) {
    const auto found = legacy_->textures_.find(texture_id);
    if (found == legacy_->textures_.end()) {
        return;
    }
    if (State().frameActive) {
        // Draws of the frame being recorded may sample it: its objects go when this slot comes round again.
        frontHost_->RetireNativePicaTexture(found->second);
    } else if (frontHost_->LegacyDevice() != VK_NULL_HANDLE) {
        // Work already submitted may still read the image, so the device has to be idle before its
        // objects are destroyed.
        CheckVk(vkDeviceWaitIdle(frontHost_->LegacyDevice()), "vkDeviceWaitIdle(delete texture)");
        frontHost_->DestroyTexture(found->second);
    }
    // Comes last because both branches above still use the record through this iterator.
    legacy_->textures_.erase(found);
}

}  // namespace Frelk
