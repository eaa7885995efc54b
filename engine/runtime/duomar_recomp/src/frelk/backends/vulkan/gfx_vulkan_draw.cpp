// Triangle draws of the legacy rendering API: packed float vertices from the frame slot's vertex
// arena, from a cached per-slot buffer or from any buffer, drawn with the current program's pipeline
// into the legacy render pass of the swapchain image.
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/VulkanCheck.h"

namespace Frelk {

using DrawUniforms = GfxRenderingAPIVulkan::DrawUniformState;
// WriteDrawUniforms copies the whole DrawUniformState into the uniform arena with one memcpy, and
// the shaders read it there as a storage buffer. A member that moved would still compile and would
// hand the shaders wrong values, so the size and each offset below are pinned. Any change here has
// to be matched in the shaders' declaration of the block.
static_assert(sizeof(DrawUniforms) == 608);
// Four 4-byte entries, one for each texture binding, fill 16 bytes. That is why textureHeight
// starts at 16, textureFiltering at 32 and the first single value at 48.
static_assert(offsetof(DrawUniforms, textureWidth) == 0);
static_assert(offsetof(DrawUniforms, textureHeight) == 16);
static_assert(offsetof(DrawUniforms, textureFiltering) == 32);
static_assert(offsetof(DrawUniforms, frameCount) == 48);
static_assert(offsetof(DrawUniforms, noiseScale) == 52);
static_assert(offsetof(DrawUniforms, primDepth) == 56);
static_assert(offsetof(DrawUniforms, fogFlip) == 60);
static_assert(offsetof(DrawUniforms, alphaTestEnabled) == 64);
static_assert(offsetof(DrawUniforms, alphaTestFunction) == 68);
static_assert(offsetof(DrawUniforms, alphaTestReference) == 72);
static_assert(offsetof(DrawUniforms, shadowTextureBias) == 76);
static_assert(offsetof(DrawUniforms, shadowOrthographic) == 80);
static_assert(offsetof(DrawUniforms, shadowInvert) == 84);
static_assert(offsetof(DrawUniforms, reserved) == 88);
static_assert(offsetof(DrawUniforms, fogLut) == 92);

namespace {

// Counts geometry keys, not buffers: one entry holds a buffer for each frame slot that has drawn
// it. The 1025th distinct key makes DrawTrianglesCached evict an entry first.
constexpr std::size_t kMaxCachedVertexBuffers = 1024;
constexpr VkDeviceSize kVertexAlignment = 16;
// Coherent memory makes a plain memcpy into the mapping visible to the device at submission, with
// no vkFlushMappedMemoryRanges after it.
constexpr VkMemoryPropertyFlags kHostCoherent =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;

// Rounds up by integer division, so the alignment need not be a power of two but must not be zero.
// AlignUp(100, 16) is 115 / 16 * 16 = 112, and a value that is already a multiple comes back
// unchanged.
VkDeviceSize AlignUp(VkDeviceSize value, VkDeviceSize alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

// Gate shared by the draw entry points. A draw made outside an active frame, with a framebuffer
// other than 0 bound or with no program set is dropped quietly rather than treated as an error.
bool GfxRenderingAPIVulkan::LegacyDrawAllowed() const {
    return frameState_.frameActive && currentFramebuffer_ == 0 && currentProgram_ != nullptr;
}

void GfxRenderingAPIVulkan::DrawTriangles(float* buffer, unsigned long buffer_length, unsigned long triangle_count) {
    if (!LegacyDrawAllowed() || buffer == nullptr || buffer_length == 0 || triangle_count == 0) {
        return;
    }
    // The copy takes arena space of the current slot before the stride is checked, and the
    // returned offset is what the vertex binding uses. The caller's buffer is free again once this
    // returns.
    const VkDeviceSize offset =
        CopyIntoVertexArena(buffer, buffer_length, "WEXOR Vulkan per-frame vertex arena exhausted");
    DrawTrianglesFromBuffer(frameResources_[frameState_.frameSlot].vertexArena.buffer, offset, buffer_length,
                            triangle_count);
}

// Appends to the slot's arena by bumping vertexBytesUsed. With 100 bytes used, 9 floats go to
// offset 112 and leave 148 bytes used. The string passed as exhausted becomes the exception text,
// so each caller can name its own arena use.
VkDeviceSize GfxRenderingAPIVulkan::CopyIntoVertexArena(const float* floats, std::uint64_t count,
                                                        const char* exhausted) {
    FrameResources& slot = frameResources_[frameState_.frameSlot];
    const VkDeviceSize bytes = static_cast<VkDeviceSize>(count) * sizeof(float);
    const VkDeviceSize offset = AlignUp(slot.vertexBytesUsed, kVertexAlignment);
    // The first test keeps the subtraction from wrapping: the sizes are unsigned, and alignment
    // alone can push the offset past the end. The throw comes before anything is written, so
    // vertexBytesUsed keeps its value.
    if (offset > slot.vertexArena.size || slot.vertexArena.size - offset < bytes) {
        throw std::runtime_error(exhausted);
    }
    std::memcpy(static_cast<std::uint8_t*>(slot.vertexArena.mapped) + offset, floats, static_cast<std::size_t>(bytes));
    slot.vertexBytesUsed = offset + bytes;
    return offset;
}

// Scans the whole map for the smallest lastUsedFrame and, on a tie, keeps the entry met first. The
// map must not be empty, since oldest is dereferenced without a test; the only call here comes
// with at least kMaxCachedVertexBuffers entries.
void GfxRenderingAPIVulkan::EvictCachedVertexBuffer() {
    auto oldest = cachedVertexBuffers_.begin();
    for (auto entry = cachedVertexBuffers_.begin(); entry != cachedVertexBuffers_.end(); ++entry) {
        if (entry->second.lastUsedFrame < oldest->second.lastUsedFrame) {
            oldest = entry;
        }
    }
    // Submitted frames of any slot may still read these buffers, so the device is drained before
    // they are destroyed. That makes an eviction costly compared with a normal cached draw.
    CheckVk(vkDeviceWaitIdle(device_), "vkDeviceWaitIdle(evict cached vertex buffer)");
    for (BufferAllocation& buffer : oldest->second.buffers) {
        DestroyBuffer(buffer);
    }
    cachedVertexBuffers_.erase(oldest);
}

// Keeps one vertex buffer per geometry key and frame slot and copies the floats only when the
// slot's buffer does not hold them yet. A geometry_key of 0 is refused. False means nothing was
// drawn or cached; true means the vertices were handed to DrawTrianglesFromBuffer.
bool GfxRenderingAPIVulkan::DrawTrianglesCached(unsigned long long geometry_key, unsigned long long content_key,
                                                const float* buffer, unsigned long buffer_length,
                                                unsigned long triangle_count) {
    if (!LegacyDrawAllowed() || buffer == nullptr || buffer_length == 0 || triangle_count == 0 || geometry_key == 0) {
        return false;
    }
    auto found = cachedVertexBuffers_.find(geometry_key);
    if (found == cachedVertexBuffers_.end()) {
        // Eviction runs before the insertion, so the new entry, whose lastUsedFrame is not set
        // yet, cannot be picked as the oldest.
        if (cachedVertexBuffers_.size() >= kMaxCachedVertexBuffers) {
            EvictCachedVertexBuffer();
        }
        found = cachedVertexBuffers_.emplace(geometry_key, CachedVertexBuffer{}).first;
    }
    CachedVertexBuffer& cached = found->second;
    const std::uint32_t s = frameState_.frameSlot;
    const VkDeviceSize bytes = static_cast<VkDeviceSize>(buffer_length) * sizeof(float);
    BufferAllocation& slotBuffer = cached.buffers[s];
    if (slotBuffer.buffer == VK_NULL_HANDLE || slotBuffer.size < bytes) {
        // Draws recorded earlier in this frame may still read the old buffer: it goes when the slot is
        // reused.
        if (slotBuffer.buffer != VK_NULL_HANDLE) {
            frameResources_[s].retiredBuffers.push_back(slotBuffer);
        }
        slotBuffer = CreateBuffer(bytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, kHostCoherent, true);
        // floatCount is shared by the slots, so another slot may already have raised it to the new
        // length. Without this reset an old non-zero tag could then match and skip the copy into
        // the fresh buffer.
        cached.contentTags[s] = 0;
    }
    // The tags are kept per slot: content already copied for one slot still has to be copied once
    // into the buffer of each other slot that draws it.
    if (content_key != cached.contentTags[s] || buffer_length != cached.floatCount ||
        triangle_count != cached.triangleCount) {
        std::memcpy(slotBuffer.mapped, buffer, static_cast<std::size_t>(bytes));
        cached.contentTags[s] = content_key;
    }
    cached.floatCount = buffer_length;
    cached.triangleCount = triangle_count;
    cached.lastUsedFrame = frameState_.frameNumber;
    DrawTrianglesFromBuffer(slotBuffer.buffer, 0, buffer_length, triangle_count);
    return true;
}

// Picks the records for bindings 0 to 3. An entry is never null: a unit the program does not use,
// an unknown texture or one without a valid image gets the fallback, so the descriptor set can be
// written in full. The pointers refer to records owned elsewhere and serve this draw only.
std::array<const GfxRenderingAPIVulkan::TextureRecord*, 4> GfxRenderingAPIVulkan::LegacyDrawTextures(
    const VulkanShaderProgram& program) {
    std::array<const TextureRecord*, 4> chosen{};
    const std::array<bool, 3> uses = {program.usesTexture0, program.usesTexture1, program.usesTexture2};
    for (std::size_t k = 0; k < uses.size(); ++k) {
        chosen[k] = &fallbackTexture_;
        if (!uses[k] || textures_.empty()) {
            continue;
        }
        const auto found = textures_.find(boundTextures_[k]);
        if (found != textures_.end() && found->second.imageValid) {
            chosen[k] = &found->second;
        }
    }
    // Binding 3 is not taken from boundTextures_. It carries the shadow target for programs in the
    // kShadow2d mode and the fallback for all others.
    chosen[3] = program.specialMode == LegacyMode::kShadow2d ? &BoundWexorShadow2dTarget() : &fallbackTexture_;
    return chosen;
}

// Refreshes the fields that depend on this draw and stores a snapshot of drawUniforms_ in the
// slot's arena. The other fields keep what was last set in the member, and later changes do not
// reach draws already recorded.
VkDeviceSize GfxRenderingAPIVulkan::WriteDrawUniforms(const std::array<const TextureRecord*, 4>& textures) {
    for (std::size_t k = 0; k < textures.size(); ++k) {
        drawUniforms_.textureWidth[k] = static_cast<std::int32_t>(textures[k]->width);
        drawUniforms_.textureHeight[k] = static_cast<std::int32_t>(textures[k]->height);
    }
    const auto filter = static_cast<std::int32_t>(textureFilter_);
    // The texture filter applies to the first three bindings; the fourth entry is fixed at 2
    // whatever the setting.
    drawUniforms_.textureFiltering = {filter, filter, filter, 2};
    drawUniforms_.frameCount = frameState_.frameNumber;
    drawUniforms_.noiseScale = noiseScale_;

    // A dynamic storage buffer offset must be a multiple of the device's alignment limit. With
    // 256, the first block lies at 0 and ends at 608, the second starts at 768 and ends at 1376.
    const VkDeviceSize alignment = std::max<VkDeviceSize>(storageBufferAlignment_, 16);
    EnsureFrameUniformCapacity(sizeof(DrawUniformState), alignment);
    FrameResources& slot = frameResources_[frameState_.frameSlot];
    const VkDeviceSize offset = AlignUp(slot.uniformBytesUsed, alignment);
    if (offset + sizeof(DrawUniformState) > slot.uniformArena.size) {
        throw std::runtime_error("WEXOR Vulkan per-frame uniform arena exhausted");
    }
    std::memcpy(static_cast<std::uint8_t*>(slot.uniformArena.mapped) + offset, &drawUniforms_,
                sizeof(DrawUniformState));
    slot.uniformBytesUsed = offset + sizeof(DrawUniformState);
    return offset;
}

// Sets are cached per frame slot under the four samplers and views. Draws with the same textures
// share one set and differ only in the dynamic offset, so a set is allocated and written once per
// combination.
VkDescriptorSet GfxRenderingAPIVulkan::LegacyDescriptorSet(const std::array<const TextureRecord*, 4>& textures) {
    TextureDescriptorKey key;
    for (std::size_t k = 0; k < textures.size(); ++k) {
        key.samplers[k] = textures[k]->sampler;
        key.views[k] = textures[k]->view;
    }
    FrameResources& slot = frameResources_[frameState_.frameSlot];
    if (const auto found = slot.descriptorSetCache.find(key); found != slot.descriptorSetCache.end()) {
        return found->second;
    }
    const VkDescriptorSet set = AllocateTextureDescriptorSet();
    // The writes hold pointers into this array and to the buffer info below, so both have to live
    // until vkUpdateDescriptorSets returns. The fixed size keeps the addresses stable while the
    // loop fills it.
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
    // Offset 0 with the size of one block is the base range; the dynamic offset given at bind time
    // moves it to the block of the current draw.
    const VkDescriptorBufferInfo uniforms = {slot.uniformArena.buffer, 0, sizeof(DrawUniformState)};
    writes[4] = VkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    writes[4].dstSet = set;
    writes[4].dstBinding = 4;
    writes[4].descriptorCount = 1;
    writes[4].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC;
    writes[4].pBufferInfo = &uniforms;
    vkUpdateDescriptorSets(device_, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
    slot.descriptorSetCache.emplace(key, set);
    return set;
}

// Common end of the draw paths: checks the vertex layout, opens the render pass, then binds all
// state anew for each draw. The gate is repeated because the buffer may come from a caller that
// has not tested it.
void GfxRenderingAPIVulkan::DrawTrianglesFromBuffer(VkBuffer buffer, VkDeviceSize offset, std::uint64_t floatCount,
                                                    std::uint64_t triangleCount) {
    if (!LegacyDrawAllowed() || triangleCount == 0 || floatCount == 0 || buffer == VK_NULL_HANDLE) {
        return;
    }
    // Counted before the layout check, so a draw that fails it still takes an index and the number
    // in the message matches the order of calls.
    const std::uint32_t drawIndex = legacyDrawCount_++;
    const VulkanShaderProgram& program = *currentProgram_;
    const std::uint64_t vertexCount = 3 * triangleCount;
    // Floats per vertex come from the totals: 72 floats for 2 triangles give 6 vertices of 12
    // floats, a stride of 48 bytes. With 70 floats the division gives 11, and 11 * 6 = 66 exposes
    // the remainder, so the draw throws.
    const std::uint64_t floatsPerVertex = floatCount / vertexCount;
    if (floatCount != floatsPerVertex * vertexCount || program.vertexStride != floatsPerVertex * 4) {
        throw std::runtime_error("WEXOR Vulkan packed vertex stride mismatch at draw " + std::to_string(drawIndex) +
                                 ": shader=" + std::to_string(program.shaderId0) + "/" +
                                 std::to_string(program.shaderId1) + ", packed=" + std::to_string(floatsPerVertex) +
                                 " floats, pipeline=" + std::to_string(program.vertexStride / 4) + " floats");
    }
    BeginRenderPassIfNeeded();
    // The pass may stay closed after the request. Drawing outside a render pass is not allowed in
    // Vulkan, so the draw is dropped.
    if (!frameState_.renderPassOpen) {
        return;
    }
    const VkCommandBuffer commandBuffer = frameCommandBuffers_[frameState_.frameSlot];
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, GetOrCreatePipeline(program));
    vkCmdBindVertexBuffers(commandBuffer, 0, 1, &buffer, &offset);
    ApplyDynamicViewportAndScissor();
    vkCmdSetBlendConstants(commandBuffer, legacyState_.blend.constant_color);

    // The uniforms and the descriptor set are built from the same four records, so the sizes the
    // shader reads belong to the images it samples, fallbacks included.
    const std::array<const TextureRecord*, 4> textures = LegacyDrawTextures(program);
    const VkDeviceSize uniformOffset = WriteDrawUniforms(textures);
    const VkDescriptorSet set = LegacyDescriptorSet(textures);
    if (uniformOffset > std::numeric_limits<std::uint32_t>::max()) {
        throw std::runtime_error("WEXOR Vulkan dynamic uniform offset exceeds uint32_t");
    }
    const auto dynamicOffset = static_cast<std::uint32_t>(uniformOffset);
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, legacyPipelineLayout_, 0, 1, &set, 1,
                            &dynamicOffset);
    // The temporal jitter of the scene layer is never active in this build, so the transform goes as set.
    vkCmdPushConstants(commandBuffer, legacyPipelineLayout_, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(nativeTransform_),
                       nativeTransform_.data());
    vkCmdDraw(commandBuffer, static_cast<std::uint32_t>(vertexCount), 1, 0, 0);
    // Set only once a draw is really recorded; the early returns above leave it as it was.
    frameState_.renderPassUsed = true;
}

}  // namespace Frelk
