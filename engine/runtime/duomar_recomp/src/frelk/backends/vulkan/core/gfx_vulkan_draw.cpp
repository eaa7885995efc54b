// Triangle draws of the legacy rendering API: packed float vertices from the frame slot's vertex
// arena, from a cached per-slot buffer or from any buffer, drawn with the current program's pipeline
// into the legacy render pass of the swapchain image.
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/legacy/LegacyProgram.h"

namespace Frelk {

namespace {

// Limits the number of geometry keys, not bytes. DrawTrianglesCached evicts an entry before it
// adds one beyond this.
constexpr std::size_t kMaxCachedVertexBuffers = 1024;
constexpr VkDeviceSize kVertexAlignment = 16;
// Coherent memory lets the copies below reach the GPU without an explicit flush.
constexpr VkMemoryPropertyFlags kHostCoherent =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;

// Rounds up to the next multiple: 20 with alignment 16 gives 35 / 16 = 2, so 32, while 32 stays
// 32. The alignment must not be 0 but need not be a power of two.
VkDeviceSize AlignUp(VkDeviceSize value, VkDeviceSize alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

// Holds pointers into the current slot's resources, so it is built per draw and not kept. The
// arena's fill count goes by address, which lets the uniform writer advance it.
LegacyRenderingFrame GfxRenderingAPIVulkan::LegacyFrame() {
    FrameResources& slot = frameResources_[frameState_.frameSlot];
    return {frameState_.frameNumber,
            frameState_.frameActive,
            frameState_.presentPending,
            frameSync_.inFlightFences_[frameState_.frameSlot],
            textureFilter_,
            vulkanDevice_.Choice().storageBufferAlignment,
            swapchain_.DepthFormat(),
            &slot.uniformArena,
            &slot.uniformBytesUsed,
            &slot.descriptorSetCache};
}

// buffer_length counts floats, not bytes. The data is copied into the arena at once, so the caller
// may reuse its array as soon as this returns.
void GfxRenderingAPIVulkan::DrawTriangles(float* buffer, unsigned long buffer_length, unsigned long triangle_count) {
    if (!legacyApi_.LegacyDrawAllowed(frameState_.frameActive) || buffer == nullptr || buffer_length == 0 ||
        triangle_count == 0) {
        return;
    }
    const VkDeviceSize offset =
        CopyIntoVertexArena(buffer, buffer_length, "WEXOR Vulkan per-frame vertex arena exhausted");
    DrawTrianglesFromBuffer(frameResources_[frameState_.frameSlot].vertexArena.buffer, offset, buffer_length,
                            triangle_count);
}

VkDeviceSize GfxRenderingAPIVulkan::CopyIntoVertexArena(const float* floats, std::uint64_t count,
                                                        const char* exhausted) {
    FrameResources& slot = frameResources_[frameState_.frameSlot];
    const VkDeviceSize bytes = static_cast<VkDeviceSize>(count) * sizeof(float);
    const VkDeviceSize offset = AlignUp(slot.vertexBytesUsed, kVertexAlignment);
    // The first test protects the subtraction. With a size of 100, 90 bytes used gives offset 96
    // and room for one float; 98 used gives offset 112, where 100 - 112 would wrap to a huge
    // number and let the copy through.
    if (offset > slot.vertexArena.size || slot.vertexArena.size - offset < bytes) {
        throw std::runtime_error(exhausted);
    }
    std::memcpy(static_cast<std::uint8_t*>(slot.vertexArena.mapped) + offset, floats, static_cast<std::size_t>(bytes));
    // Advanced only after the copy, and it includes the alignment gap. A throw above leaves the
    // count as it was.
    slot.vertexBytesUsed = offset + bytes;
    return offset;
}

// False means the caller's geometry was not taken and nothing was cached. Each entry has one
// buffer per frame slot, so writing the current slot's buffer does not disturb the one the other
// slot's frame may still be reading.
bool GfxRenderingAPIVulkan::DrawTrianglesCached(unsigned long long geometry_key, unsigned long long content_key,
                                                const float* buffer, unsigned long buffer_length,
                                                unsigned long triangle_count) {
    if (!legacyApi_.LegacyDrawAllowed(frameState_.frameActive) || buffer == nullptr || buffer_length == 0 ||
        triangle_count == 0 || geometry_key == 0) {
        return false;
    }
    auto found = legacyApi_.cachedVertexBuffers_.find(geometry_key);
    if (found == legacyApi_.cachedVertexBuffers_.end()) {
        // Evicting before the insert keeps the map within the limit and makes sure the new entry
        // cannot be the one thrown out.
        if (legacyApi_.cachedVertexBuffers_.size() >= kMaxCachedVertexBuffers) {
            legacyApi_.EvictCachedVertexBuffer();
        }
        found = legacyApi_.cachedVertexBuffers_.emplace(geometry_key, CachedVertexBuffer{}).first;
    }
    CachedVertexBuffer& cached = found->second;
    const std::uint32_t s = frameState_.frameSlot;
    const VkDeviceSize bytes = static_cast<VkDeviceSize>(buffer_length) * sizeof(float);
    BufferAllocation& slotBuffer = cached.buffers[s];
    // A buffer that is large enough is kept, so shrinking geometry causes no reallocation.
    if (slotBuffer.buffer == VK_NULL_HANDLE || slotBuffer.size < bytes) {
        // Draws recorded earlier in this frame may still read the old buffer: it goes when the slot is
        // reused.
        if (slotBuffer.buffer != VK_NULL_HANDLE) {
            frameResources_[s].retiredBuffers.push_back(slotBuffer);
        }
        slotBuffer = CreateBuffer(bytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, kHostCoherent, true);
        cached.contentTags[s] = 0;
    }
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

void GfxRenderingAPIVulkan::DrawTrianglesFromBuffer(VkBuffer buffer, VkDeviceSize offset, std::uint64_t floatCount,
                                                    std::uint64_t triangleCount) {
    if (!legacyApi_.LegacyDrawAllowed(frameState_.frameActive) || triangleCount == 0 || floatCount == 0 ||
        buffer == VK_NULL_HANDLE) {
        return;
    }
    const std::uint32_t drawIndex = legacyApi_.legacyDrawCount_++;
    const VulkanShaderProgram& program = *legacyApi_.currentProgram_;
    // The layout is derived from the counts: 72 floats for 2 triangles are 6 vertices of 12
    // floats, which needs a stride of 48 bytes. With 70 floats the division gives 11, and 11 * 6 =
    // 66 differs from 70, so the draw is refused before anything is recorded.
    const std::uint64_t vertexCount = 3 * triangleCount;
    const std::uint64_t floatsPerVertex = floatCount / vertexCount;
    if (floatCount != floatsPerVertex * vertexCount || program.vertexStride != floatsPerVertex * 4) {
        throw std::runtime_error("WEXOR Vulkan packed vertex stride mismatch at draw " + std::to_string(drawIndex) +
                                 ": shader=" + std::to_string(program.shaderId0) + "/" +
                                 std::to_string(program.shaderId1) + ", packed=" + std::to_string(floatsPerVertex) +
                                 " floats, pipeline=" + std::to_string(program.vertexStride / 4) + " floats");
    }
    BeginRenderPassIfNeeded();
    // The call above may end without an open pass, and a draw outside a render pass is invalid, so
    // the triangles are dropped.
    if (!frameState_.renderPassOpen) {
        return;
    }
    const VkCommandBuffer commandBuffer = frameSync_.frameCommandBuffers_[frameState_.frameSlot];
    const PipelineKey key = BuildPipelineKey(program, legacyApi_.legacyState_);
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS,
                      legacyApi_.GetOrCreatePipeline(program, key, legacyPipelineLayout_, renderPass_));
    vkCmdBindVertexBuffers(commandBuffer, 0, 1, &buffer, &offset);
    ApplyDynamicViewportAndScissor();
    vkCmdSetBlendConstants(commandBuffer, legacyApi_.legacyState_.blend.constant_color);

    const LegacyRenderingFrame frame = LegacyFrame();
    const std::array<const TextureRecord*, 4> textures = legacyApi_.LegacyDrawTextures(program, fallbackTexture_);
    // The uniforms go into the slot's arena and are reached through a dynamic offset, so draws
    // with different uniforms can share a descriptor set.
    const VkDeviceSize uniformOffset = legacyApi_.WriteDrawUniforms(frame, textures);
    const VkDescriptorSet set = legacyApi_.LegacyDescriptorSet(frame, textures);
    // Vulkan takes dynamic offsets as 32-bit values; an unchecked cast would wrap and point the
    // draw at another draw's uniforms.
    if (uniformOffset > std::numeric_limits<std::uint32_t>::max()) {
        throw std::runtime_error("WEXOR Vulkan dynamic uniform offset exceeds uint32_t");
    }
    const auto dynamicOffset = static_cast<std::uint32_t>(uniformOffset);
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, legacyPipelineLayout_, 0, 1, &set, 1,
                            &dynamicOffset);
    // The temporal jitter of the scene layer is never active in this build, so the transform goes as set.
    vkCmdPushConstants(commandBuffer, legacyPipelineLayout_, VK_SHADER_STAGE_VERTEX_BIT, 0,
                       sizeof(legacyApi_.nativeTransform_), legacyApi_.nativeTransform_.data());
    // The first vertex is 0 because the byte offset was already given when the vertex buffer was
    // bound.
    vkCmdDraw(commandBuffer, static_cast<std::uint32_t>(vertexCount), 1, 0, 0);
    frameState_.renderPassUsed = true;
}

}  // namespace Frelk
