// The legacy rendering API's draw state: the textures bound to its slots and their samplers, the cached
// vertex buffers, the per-draw uniform block and descriptor set, the programs, the fixed-function setters
// and the release of all of it.
#include "frelk/backends/vulkan/legacy/LegacyRenderingApi.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"

namespace Frelk {

// Holds the state that legacy draws share and turns it into what Vulkan binds. Setters store
// values in the fixed-function state or in one uniform block kept between draws. For a draw, the
// bound texture ids are resolved to four records, whose sizes go into a fresh copy of that block
// in the frame's arena and whose samplers and views select a cached descriptor set. The host and
// the release queue must be attached before any path that needs them, or the accessors throw.
static_assert(sizeof(DrawUniformState) == 608);
// WriteDrawUniforms copies the block byte for byte into a buffer that shaders read, so a field
// that moves here would be misread there. These checks stop the build instead.
static_assert(offsetof(DrawUniformState, textureWidth) == 0);
static_assert(offsetof(DrawUniformState, textureHeight) == 16);
static_assert(offsetof(DrawUniformState, textureFiltering) == 32);
static_assert(offsetof(DrawUniformState, frameCount) == 48);
static_assert(offsetof(DrawUniformState, noiseScale) == 52);
static_assert(offsetof(DrawUniformState, primDepth) == 56);
static_assert(offsetof(DrawUniformState, fogFlip) == 60);
static_assert(offsetof(DrawUniformState, alphaTestEnabled) == 64);
static_assert(offsetof(DrawUniformState, alphaTestFunction) == 68);
static_assert(offsetof(DrawUniformState, alphaTestReference) == 72);
static_assert(offsetof(DrawUniformState, shadowTextureBias) == 76);
static_assert(offsetof(DrawUniformState, shadowOrthographic) == 80);
static_assert(offsetof(DrawUniformState, shadowInvert) == 84);
static_assert(offsetof(DrawUniformState, reserved) == 88);
// The table's 128 four-byte words run from 92 to 604, which leaves four bytes before the size of
// 608.
static_assert(offsetof(DrawUniformState, fogLut) == 92);

namespace {

constexpr int kLegacyTextureSlots = 8;
constexpr std::size_t kFogLutWords = 128;

// Rounds up by division, so the alignment need not be a power of two, but it must not be zero. For
// example, 608 with an alignment of 256 gives 863 / 256 = 3, hence 768.
VkDeviceSize AlignUniformOffset(VkDeviceSize value, VkDeviceSize alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Decides whether RefreshSampler may keep a sampler. A field left out of this comparison could
// change without the sampler being rebuilt.
bool SameLegacySampler(const RendererDuomar::NativeSamplerState& a, const RendererDuomar::NativeSamplerState& b) {
    return a.min_filter == b.min_filter && a.mag_filter == b.mag_filter && a.wrap_s == b.wrap_s &&
           a.wrap_t == b.wrap_t && a.lod_bias == b.lod_bias && a.max_level == b.max_level;
}

}  // namespace

LegacyRenderingHost& LegacyRenderingApi::Host() {
    if (host_ == nullptr) {
        throw std::runtime_error("legacy rendering API used before its host was attached");
    }
    return *host_;
}

VulkanReleaseQueue& LegacyRenderingApi::Releases() {
    if (releaseQueue_ == nullptr) {
        throw std::runtime_error("legacy rendering API used before its release queue was attached");
    }
    return *releaseQueue_;
}

// Legacy draws go to framebuffer 0 alone, so selecting another framebuffer turns them off until 0
// is selected again.
bool LegacyRenderingApi::LegacyDrawAllowed(bool frameActive) const {
    return frameActive && currentFramebuffer_ == 0 && currentProgram_ != nullptr;
}

// Drops the entry with the lowest lastUsedFrame; on a tie the first one met goes. The cache must
// not be empty, since the chosen entry is dereferenced without a check.
void LegacyRenderingApi::EvictCachedVertexBuffer() {
    auto oldest = cachedVertexBuffers_.begin();
    for (auto entry = cachedVertexBuffers_.begin(); entry != cachedVertexBuffers_.end(); ++entry) {
        if (entry->second.lastUsedFrame < oldest->second.lastUsedFrame) {
            oldest = entry;
        }
    }
    // Commands still in flight may read these buffers, so the device has to be idle before they
    // are destroyed.
    CheckVk(vkDeviceWaitIdle(device_.device), "vkDeviceWaitIdle(evict cached vertex buffer)");
    for (BufferAllocation& buffer : oldest->second.buffers) {
        Host().DestroyBuffer(buffer);
    }
    cachedVertexBuffers_.erase(oldest);
}

// Fills all four places, because the descriptor set has four image bindings and each needs a valid
// view. The result points into textures_, so no chosen record may be erased while it is in use.
std::array<const TextureRecord*, 4> LegacyRenderingApi::LegacyDrawTextures(const VulkanShaderProgram& program,
                                                                           const TextureRecord& fallback) {
    std::array<const TextureRecord*, 4> chosen{};
    const std::array<bool, 3> uses = {program.usesTexture0, program.usesTexture1, program.usesTexture2};
    for (std::size_t k = 0; k < uses.size(); ++k) {
        chosen[k] = &fallback;
        if (!uses[k] || textures_.empty()) {
            continue;
        }
        const auto found = textures_.find(boundTextures_[k]);
        // A texture id can exist before it has an image; such a slot shows the fallback too.
        if (found != textures_.end() && found->second.imageValid) {
            chosen[k] = &found->second;
        }
    }
    chosen[3] = program.specialMode == LegacyMode::kShadow2d ? &BoundWexorShadow2dTarget() : &fallback;
    return chosen;
}

// Returns the byte offset of this draw's copy, which serves as the dynamic offset for binding 4.
// Each draw gets its own copy, so later setter calls don't alter draws already recorded.
VkDeviceSize LegacyRenderingApi::WriteDrawUniforms(const LegacyRenderingFrame& frame,
                                                   const std::array<const TextureRecord*, 4>& textures) {
    for (std::size_t k = 0; k < textures.size(); ++k) {
        drawUniforms_.textureWidth[k] = static_cast<std::int32_t>(textures[k]->width);
        drawUniforms_.textureHeight[k] = static_cast<std::int32_t>(textures[k]->height);
    }
    const auto filter = static_cast<std::int32_t>(frame.textureFilter);
    // The first three entries follow the chosen filter; the fourth stays 2 whatever the filter is.
    drawUniforms_.textureFiltering = {filter, filter, filter, 2};
    drawUniforms_.frameCount = frame.frameNumber;
    drawUniforms_.noiseScale = noiseScale_;

    // The floor of 16 also keeps a reported alignment of zero away from the division in
    // AlignUniformOffset.
    const VkDeviceSize alignment = std::max<VkDeviceSize>(frame.storageBufferAlignment, 16);
    // Room is requested before the arena is looked at, so the size check and the copy below work
    // with its state after that call.
    Host().EnsureFrameUniformCapacity(sizeof(DrawUniformState), alignment);
    BufferAllocation& arena = *frame.uniformArena;
    const VkDeviceSize offset = AlignUniformOffset(*frame.uniformBytesUsed, alignment);
    if (offset + sizeof(DrawUniformState) > arena.size) {
        throw std::runtime_error("WEXOR Vulkan per-frame uniform arena exhausted");
    }
    // With 608 bytes used and an alignment of 64, the copy starts at 640 and the used count
    // becomes 1248.
    std::memcpy(static_cast<std::uint8_t*>(arena.mapped) + offset, &drawUniforms_, sizeof(DrawUniformState));
    *frame.uniformBytesUsed = offset + sizeof(DrawUniformState);
    return offset;
}

// Draws with the same four samplers and views share one set. The uniform offset is not part of the
// key because binding 4 is dynamic and takes its offset at bind time. A cached set names the
// arena's buffer, so the cache holds good only for the buffer it was filled with.
VkDescriptorSet LegacyRenderingApi::LegacyDescriptorSet(const LegacyRenderingFrame& frame,
                                                        const std::array<const TextureRecord*, 4>& textures) {
    TextureDescriptorKey key;
    for (std::size_t k = 0; k < textures.size(); ++k) {
        key.samplers[k] = textures[k]->sampler;
        key.views[k] = textures[k]->view;
    }
    std::map<TextureDescriptorKey, VkDescriptorSet>& cache = *frame.descriptorSetCache;
    if (const auto found = cache.find(key); found != cache.end()) {
        return found->second;
    }
    const VkDescriptorSet set = Host().AllocateTextureDescriptorSet();
    // The writes point into this array and into uniforms, so both must live until
    // vkUpdateDescriptorSets returns.
    std::array<VkDescriptorImageInfo, 4> images{};
    std::array<VkWriteDescriptorSet, 5> writes{};
    for (std::uint32_t k = 0; k < 4; ++k) {
        images[k] = {key.samplers[k], key.views[k], VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        writes[k] = VkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        writes[k].dstSet = set;
        writes[k].dstBinding = k;
        writes[k].descriptorCount = 1;
        writes[k].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[k].pImageInfo = &images[k];
    }
    // The base is 0 and the range is one block; the dynamic offset moves that window to the draw's
    // own copy.
    const VkDescriptorBufferInfo uniforms = {frame.uniformArena->buffer, 0, sizeof(DrawUniformState)};
    writes[4] = VkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    writes[4].dstSet = set;
    writes[4].dstBinding = 4;
    writes[4].descriptorCount = 1;
    writes[4].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC;
    writes[4].pBufferInfo = &uniforms;
    vkUpdateDescriptorSets(device_.device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
    cache.emplace(key, set);
    return set;
}

// Null means either a slot outside 0 to 7 or a bound id with no record, so callers must test the
// result.
TextureRecord* LegacyRenderingApi::SlotTexture(int slot) {
    if (slot < 0 || slot >= kLegacyTextureSlots) {
        return nullptr;
    }
    const auto found = textures_.find(boundTextures_[slot]);
    return found == textures_.end() ? nullptr : &found->second;
}

void LegacyRenderingApi::RefreshSampler(TextureRecord& record) {
    if (record.samplerValid && SameLegacySampler(record.appliedSampler, record.requestedSampler)) {
        return;
    }
    Host().RecreateSampler(record);
}

void LegacyRenderingApi::DestroyLegacyDrawState() {
    for (auto& [id, record] : textures_) {
        Host().DestroyTexture(record);
    }
    textures_.clear();
    for (auto& [id, cached] : cachedVertexBuffers_) {
        for (BufferAllocation& buffer : cached.buffers) {
            Host().DestroyBuffer(buffer);
        }
    }
    cachedVertexBuffers_.clear();
    for (auto& [id, record] : framebuffers2d_) {
        DestroyOffscreenFramebuffer(record);
    }
    framebuffers2d_.clear();
    DestroyPrograms();
}

// Shader modules go to the release queue instead of being destroyed here. Without a device there
// is nothing to release and the entries are just dropped.
void LegacyRenderingApi::DestroyPrograms() {
    if (device_.device != VK_NULL_HANDLE) {
        for (auto& [ids, program] : programs_) {
            for (VkShaderModule module : {program.vertexModule, program.fragmentModule}) {
                if (module != VK_NULL_HANDLE) {
                    Releases().Destroy(module);
                }
            }
        }
    }
    // The current program points into programs_, so it has to be reset when the map is cleared or
    // it would dangle.
    currentProgram_ = nullptr;
    programs_.clear();
}

void LegacyRenderingApi::SetDepthTestAndMask(bool depth_test, bool depth_mask) {
    legacyState_.depthTest = depth_test;
    legacyState_.depthMask = depth_mask;
}

// Replaces the whole blend state, including one set through SetNativeBlendState, so the later call
// wins. Colour and alpha use the same factors, and the equations return to their defaults.
void LegacyRenderingApi::SetUseAlpha(bool use_alpha) {
    RendererDuomar::NativeBlendState blend;
    blend.enabled = use_alpha ? 1 : 0;
    const std::uint8_t source =
        use_alpha ? RendererDuomar::kNativeBlendFactorSourceAlpha : RendererDuomar::kNativeBlendFactorOne;
    const std::uint8_t dest =
        use_alpha ? RendererDuomar::kNativeBlendFactorOneMinusSourceAlpha : RendererDuomar::kNativeBlendFactorZero;
    blend.source_rgb = blend.source_alpha = source;
    blend.dest_rgb = blend.dest_alpha = dest;
    legacyState_.blend = blend;
}

bool LegacyRenderingApi::SetWexorNativeTransform(const float* matrix) {
    if (matrix == nullptr) {
        return false;
    }
    // The caller must supply as many floats as nativeTransform_ holds, since the pointer carries
    // no length.
    std::copy_n(matrix, nativeTransform_.size(), nativeTransform_.begin());
    return true;
}

// The table is copied only when its identity changes, so a caller that edits a table must also
// pass a new identity. The enabled flag is stored on each accepted call. A null or short table
// returns false and leaves the earlier state alone.
bool LegacyRenderingApi::SetWexorPicaFogShaderParameters(const unsigned int* lut, unsigned long lut_length,
                                                         bool enabled, unsigned long long lut_identity) {
    if (lut == nullptr || lut_length < kFogLutWords) {
        return false;
    }
    // The valid flag forces the first copy even if the first identity happens to equal the tag's
    // initial value.
    if (!fogLutValid_ || lut_identity != fogLutTag_) {
        std::copy_n(lut, kFogLutWords, drawUniforms_.fogLut.begin());
        fogLutTag_ = lut_identity;
        fogLutValid_ = true;
    }
    drawUniforms_.fogFlip = enabled ? 1 : 0;
    return true;
}

bool LegacyRenderingApi::SetWexorPicaAlphaTestShaderParameters(bool enabled, unsigned int function,
                                                               unsigned char reference) {
    drawUniforms_.alphaTestEnabled = enabled ? 1 : 0;
    drawUniforms_.alphaTestFunction = static_cast<std::int32_t>(function);
    // Kept as the raw byte from 0 to 255, not scaled to the range 0 to 1.
    drawUniforms_.alphaTestReference = reference;
    return true;
}

void LegacyRenderingApi::SetCurrentPrimDepth(float depth) {
    currentPrimDepth_ = depth;
    drawUniforms_.primDepth = depth;
    primDepthSet_ = true;
}

int LegacyRenderingApi::CreateFramebuffer() {
    const int id = nextFramebufferId_++;
    framebuffers2d_.emplace(id, OffscreenFramebufferRecord{});
    return id;
}

// Adds an empty record under a new id. Ids count upwards, so this function does not hand out the
// id of a deleted texture again.
unsigned int LegacyRenderingApi::NewTexture() {
    const std::uint32_t id = nextTextureId_++;
    textures_.emplace(id, TextureRecord{});
    return id;
}

// An id without a record is accepted here, because SlotTexture and LegacyDrawTextures look it up
// later and cope with a miss. A slot out of range leaves both the binding and the current slot
// unchanged.
void LegacyRenderingApi::SelectTexture(int tile, unsigned int texture_id) {
    if (tile < 0 || tile >= kLegacyTextureSlots) {
        return;
    }
    boundTextures_[tile] = texture_id;
    currentTextureSlot_ = tile;
}

}  // namespace Frelk
