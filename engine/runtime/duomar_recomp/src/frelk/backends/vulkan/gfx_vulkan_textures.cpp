// Textures of the legacy rendering API: small integer ids over the common texture records, eight
// texture slots, level uploads in order and the samplers the slots request.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/VulkanCheck.h"

namespace Frelk {
namespace {

// Slot numbers run from 0 to 7 and index boundTextures_ directly, so that array has to hold at
// least this many entries.
constexpr int kTextureSlots = 8;

bool ValidSlot(int slot) {
    return slot >= 0 && slot < kTextureSlots;
}

// Clamp wins over mirror: bit 1 clamps, bit 0 mirrors, neither repeats.
std::uint8_t LegacyWrap(unsigned int flags) {
    // Flags 3 set both bits and give 0, flags 1 give 2 and flags 0 give 1.
    if ((flags & 2u) != 0) {
        return 0;
    }
    return (flags & 1u) != 0 ? 2 : 1;
}

// RefreshSampler keeps the existing sampler when this returns true. A field added to the sampler
// state has to be compared here too, or a change to it alone would never reach the GPU.
bool SameSampler(const RendererDuomar::NativeSamplerState& a, const RendererDuomar::NativeSamplerState& b) {
    return a.min_filter == b.min_filter && a.mag_filter == b.mag_filter && a.wrap_s == b.wrap_s &&
           a.wrap_t == b.wrap_t && a.lod_bias == b.lod_bias && a.max_level == b.max_level;
}

}  // namespace

// Ids come from a rising counter and are not handed out again after a delete. The new record is
// empty and bound to no slot until SelectTexture names it.
unsigned int GfxRenderingAPIVulkan::NewTexture() {
    const std::uint32_t id = nextTextureId_++;
    textures_.emplace(id, TextureRecord{});
    return id;
}

void GfxRenderingAPIVulkan::SelectTexture(int tile, unsigned int texture_id) {
    if (!ValidSlot(tile)) {
        return;
    }
    // The id is stored without a lookup. The slot also becomes the current one, which is where
    // UploadTexture and UploadTextureMipLevel send their pixels.
    boundTextures_[tile] = texture_id;
    currentTextureSlot_ = tile;
}

// Returns null for a slot out of range and for an id without a record. The pointer refers to the
// entry in the map, so it must not be used after DeleteTexture erases that entry.
GfxRenderingAPIVulkan::TextureRecord* GfxRenderingAPIVulkan::SlotTexture(int slot) {
    if (!ValidSlot(slot)) {
        return nullptr;
    }
    const auto found = textures_.find(boundTextures_[slot]);
    return found == textures_.end() ? nullptr : &found->second;
}

void GfxRenderingAPIVulkan::UploadTexture(const unsigned char* rgba32_buf, unsigned int width, unsigned int height) {
    const std::uint32_t id = boundTextures_[currentTextureSlot_];
    if (rgba32_buf == nullptr || width == 0 || height == 0 || id == 0) {
        return;
    }
    TextureRecord& record = textures_[id];
    // Widening before the multiplication keeps the byte count from overflowing 32 bits. A 64 by 32
    // image takes 8192 bytes.
    record.pixels.assign(rgba32_buf, rgba32_buf + static_cast<std::size_t>(width) * height * 4);
    CreateTextureImage(record, rgba32_buf, width, height);
}

bool GfxRenderingAPIVulkan::UploadTextureMipLevel(unsigned int level, const unsigned char* rgba32_buf,
                                                  unsigned int width, unsigned int height) {
    TextureRecord* record = SlotTexture(currentTextureSlot_);
    // Levels may be replaced but not skipped: with uploadedLevels at 2, levels 1 and 2 pass and
    // level 3 is refused. Level 0 belongs to UploadTexture.
    if (level == 0 || rgba32_buf == nullptr || width == 0 || height == 0 || boundTextures_[currentTextureSlot_] == 0 ||
        record == nullptr || !record->imageValid || level >= record->mipLevels || level > record->uploadedLevels) {
        return false;
    }
    const std::uint32_t uploaded = record->uploadedLevels;
    UploadTextureLevel(*record, level, rgba32_buf, width, height);
    // RefreshSampler compares only the requested state and would see no change here, so a new
    // level count rebuilds the sampler directly.
    if (record->uploadedLevels != uploaded) {
        RecreateSampler(*record);
    }
    return true;
}

void GfxRenderingAPIVulkan::RefreshSampler(TextureRecord& record) {
    if (record.samplerValid && SameSampler(record.appliedSampler, record.requestedSampler)) {
        return;
    }
    RecreateSampler(record);
}

void GfxRenderingAPIVulkan::SetSamplerParameters(int sampler, bool linear_filter, unsigned int cms, unsigned int cmt) {
    TextureRecord* record = SlotTexture(sampler);
    if (record == nullptr) {
        return;
    }
    // Only filters and wraps are set; the LOD bias and the maximum level keep what an earlier
    // SetNativeSamplerParameters call requested.
    record->requestedSampler.min_filter = linear_filter ? 1 : 0;
    record->requestedSampler.mag_filter = linear_filter ? 1 : 0;
    record->requestedSampler.wrap_s = LegacyWrap(cms);
    record->requestedSampler.wrap_t = LegacyWrap(cmt);
    RefreshSampler(*record);
}

bool GfxRenderingAPIVulkan::SetNativeSamplerParameters(int tile, const RendererDuomar::NativeSamplerState& state) {
    TextureRecord* record = SlotTexture(tile);
    if (record == nullptr) {
        return false;
    }
    record->requestedSampler = state;
    RefreshSampler(*record);
    return true;
}

void GfxRenderingAPIVulkan::DeleteTexture(unsigned int texture_id) {
    const auto found = textures_.find(texture_id);
    if (found == textures_.end()) {
        return;
    }
    if (frameState_.frameActive) {
        // Draws of the frame being recorded may sample it: its objects go when this slot comes round again.
        RetireNativePicaTexture(found->second);
    } else if (device_ != VK_NULL_HANDLE) {
        // With no frame being recorded, submitted work may still read the texture, so the device
        // has to be idle before its objects are destroyed.
        CheckVk(vkDeviceWaitIdle(device_), "vkDeviceWaitIdle(delete texture)");
        DestroyTexture(found->second);
    }
    // Slots may still hold the erased id; SlotTexture then finds no record and returns null.
    textures_.erase(found);
}

void GfxRenderingAPIVulkan::DestroyLegacyDrawState() {
    // The GPU objects are destroyed before the map is cleared, because the handles needed to
    // destroy them are in its records. The vertex buffers and framebuffers below follow the same
    // order.
    for (auto& [id, record] : textures_) {
        DestroyTexture(record);
    }
    textures_.clear();
    for (auto& [id, cached] : cachedVertexBuffers_) {
        for (BufferAllocation& buffer : cached.buffers) {
            DestroyBuffer(buffer);
        }
    }
    cachedVertexBuffers_.clear();
    for (auto& [id, record] : framebuffers2d_) {
        DestroyOffscreenFramebuffer(record);
    }
    framebuffers2d_.clear();
    DestroyPrograms();
}

}  // namespace Frelk
