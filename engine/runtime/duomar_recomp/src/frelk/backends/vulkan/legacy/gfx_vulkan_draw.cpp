// Triangle draws of the legacy rendering API: packed float vertices from the frame slot's vertex
// arena, from a cached per-slot buffer or from any buffer, drawn with the current program's pipeline
// into the legacy render pass of the swapchain image.
#include "frelk/backends/vulkan/legacy/LegacyRenderingFront.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/legacy/LegacyProgram.h"

namespace Frelk {

namespace {

// Counts geometry keys, not buffers: one entry holds a buffer for each frame slot that has drawn
// the key.
constexpr std::size_t kMaxCachedVertexBuffers = 1024;
constexpr VkDeviceSize kVertexAlignment = 16;
// Coherent memory lets the plain memcpy calls below reach the GPU without an explicit flush.
constexpr VkMemoryPropertyFlags kHostCoherent =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;

// Rounds up to a multiple of alignment, which must not be zero: with 16, a value of 20 becomes 35
// / 16 * 16 = 32, and 32 stays 32.
VkDeviceSize AlignUp(VkDeviceSize value, VkDeviceSize alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

void LegacyRenderingFront::DrawTriangles(float* buffer, unsigned long buffer_length, unsigned long triangle_count) {
    if (!legacy_->LegacyDrawAllowed(State().frameActive) || buffer == nullptr || buffer_length == 0 ||
        triangle_count == 0) {
        return;
    }
    const VkDeviceSize offset =
        CopyIntoVertexArena(buffer, buffer_length, "WEXOR Vulkan per-frame vertex arena exhausted");
    DrawTrianglesFromBuffer(frontHost_->CurrentLegacyDrawFrame().slot->vertexArena.buffer, offset, buffer_length,
                            triangle_count);
}

// Hands out the next aligned piece of the current slot's arena and moves vertexBytesUsed past it.
// The offset returned is what the caller binds. Nothing is written and the cursor stays put when
// the data does not fit; the exception then carries the caller's own message.
VkDeviceSize LegacyRenderingFront::CopyIntoVertexArena(const float* floats, std::uint64_t count,
                                                       const char* exhausted) {
    FrameResources& slot = *frontHost_->CurrentLegacyDrawFrame().slot;
    const VkDeviceSize bytes = static_cast<VkDeviceSize>(count) * sizeof(float);
    const VkDeviceSize offset = AlignUp(slot.vertexBytesUsed, kVertexAlignment);
    // The first test protects the unsigned subtraction in the second. With a size of 100 and 98
    // bytes used, the aligned offset is 112, and 100 - 112 would wrap to a huge free space.
    if (offset > slot.vertexArena.size || slot.vertexArena.size - offset < bytes) {
        throw std::runtime_error(exhausted);
    }
    std::memcpy(static_cast<std::uint8_t*>(slot.vertexArena.mapped) + offset, floats, static_cast<std::size_t>(bytes));
    slot.vertexBytesUsed = offset + bytes;
    return offset;
}

// Keeps the vertices of a geometry key in a buffer of their own, so repeated draws skip the arena
// copy. False means the input was refused and nothing was cached; key 0 is refused. True does not
// prove that a draw was recorded, since DrawTrianglesFromBuffer can still return early when no
// render pass is open.
bool LegacyRenderingFront::DrawTrianglesCached(unsigned long long geometry_key, unsigned long long content_key,
                                               const float* buffer, unsigned long buffer_length,
                                               unsigned long triangle_count) {
    if (!legacy_->LegacyDrawAllowed(State().frameActive) || buffer == nullptr || buffer_length == 0 ||
        triangle_count == 0 || geometry_key == 0) {
        return false;
    }
    auto found = legacy_->cachedVertexBuffers_.find(geometry_key);
    if (found == legacy_->cachedVertexBuffers_.end()) {
        if (legacy_->cachedVertexBuffers_.size() >= kMaxCachedVertexBuffers) {
            legacy_->EvictCachedVertexBuffer();
        }
        found = legacy_->cachedVertexBuffers_.emplace(geometry_key, CachedVertexBuffer{}).first;
    }
    CachedVertexBuffer& cached = found->second;
    const std::uint32_t s = State().frameSlot;
    const VkDeviceSize bytes = static_cast<VkDeviceSize>(buffer_length) * sizeof(float);
    // Each frame slot has its own buffer, so refilling this one leaves alone those that frames of
    // other slots may still be reading.
    BufferAllocation& slotBuffer = cached.buffers[s];
    if (slotBuffer.buffer == VK_NULL_HANDLE || slotBuffer.size < bytes) {
        // Draws recorded earlier in this frame may still read the old buffer: it goes when the slot is
        // reused.
        if (slotBuffer.buffer != VK_NULL_HANDLE) {
            frontHost_->CurrentLegacyDrawFrame().slot->retiredBuffers.push_back(slotBuffer);
        }
        slotBuffer = frontHost_->CreateBuffer(bytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, kHostCoherent, true);
        cached.contentTags[s] = 0;
    }
    // Tags are kept per slot, so a fill in one slot says nothing about the others: after a content
    // change, each slot copies again the first time it draws the new content.
    if (content_key != cached.contentTags[s] || buffer_length != cached.floatCount ||
        triangle_count != cached.triangleCount) {
        std::memcpy(slotBuffer.mapped, buffer, static_cast<std::size_t>(bytes));
        cached.contentTags[s] = content_key;
    }
    cached.floatCount = buffer_length;
    cached.triangleCount = triangle_count;
    cached.lastUsedFrame = State().frameNumber;
    DrawTrianglesFromBuffer(slotBuffer.buffer, 0, buffer_length, triangle_count);
    return true;
}

// Common end of the arena and cached paths. The vertex layout is checked before anything is
// recorded, so a mismatch throws with the command buffer untouched.
void LegacyRenderingFront::DrawTrianglesFromBuffer(VkBuffer buffer, VkDeviceSize offset, std::uint64_t floatCount,
                                                   std::uint64_t triangleCount) {
    if (!legacy_->LegacyDrawAllowed(State().frameActive) || triangleCount == 0 || floatCount == 0 ||
        buffer == VK_NULL_HANDLE) {
        return;
    }
    // Counted before the checks below, so the index also covers draws that throw or find no open
    // pass.
    const std::uint32_t drawIndex = legacy_->legacyDrawCount_++;
    const VulkanShaderProgram& program = *legacy_->currentProgram_;
    const std::uint64_t vertexCount = 3 * triangleCount;
    const std::uint64_t floatsPerVertex = floatCount / vertexCount;
    // The division drops any remainder, and multiplying back exposes it. Two triangles with 54
    // floats give 6 vertices of 9 floats, so the program's stride must be 36 bytes; 56 floats also
    // divide to 9, but 9 * 6 = 54 differs from 56 and throws.
    if (floatCount != floatsPerVertex * vertexCount || program.vertexStride != floatsPerVertex * 4) {
        throw std::runtime_error("WEXOR Vulkan packed vertex stride mismatch at draw " + std::to_string(drawIndex) +
                                 ": shader=" + std::to_string(program.shaderId0) + "/" +
                                 std::to_string(program.shaderId1) + ", packed=" + std::to_string(floatsPerVertex) +
                                 " floats, pipeline=" + std::to_string(program.vertexStride / 4) + " floats");
    }
    frontHost_->BeginRenderPassIfNeeded();
    if (!State().renderPassOpen) {
        return;
    }
    const LegacyDrawFrame drawFrame = frontHost_->CurrentLegacyDrawFrame();
    const VkCommandBuffer commandBuffer = drawFrame.commandBuffer;
    const PipelineKey key = BuildPipelineKey(program, legacy_->legacyState_);
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS,
                      legacy_->GetOrCreatePipeline(program, key, drawFrame.pipelineLayout, drawFrame.renderPass));
    vkCmdBindVertexBuffers(commandBuffer, 0, 1, &buffer, &offset);
    frontHost_->ApplyDynamicViewportAndScissor();
    // The pipelines declare blend constants as dynamic state, so they have to be set in the
    // command buffer before the draw.
    vkCmdSetBlendConstants(commandBuffer, legacy_->legacyState_.blend.constant_color);

    const LegacyRenderingFrame frame = CallFrame();
    const std::array<const TextureRecord*, 4> textures =
        legacy_->LegacyDrawTextures(program, *drawFrame.fallbackTexture);
    // Uniforms and descriptor set are built from the same texture array, so both describe the same
    // four textures.
    const VkDeviceSize uniformOffset = legacy_->WriteDrawUniforms(frame, textures);
    const VkDescriptorSet set = legacy_->LegacyDescriptorSet(frame, textures);
    // Vulkan takes dynamic offsets as 32-bit values; a silent cast would wrap and point the draw
    // at other uniforms.
    if (uniformOffset > std::numeric_limits<std::uint32_t>::max()) {
        throw std::runtime_error("WEXOR Vulkan dynamic uniform offset exceeds uint32_t");
    }
    const auto dynamicOffset = static_cast<std::uint32_t>(uniformOffset);
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, drawFrame.pipelineLayout, 0, 1, &set, 1,
                            &dynamicOffset);
    // The temporal jitter of the scene layer is never active in this build, so the transform goes as set.
    vkCmdPushConstants(commandBuffer, drawFrame.pipelineLayout, VK_SHADER_STAGE_VERTEX_BIT, 0,
                       sizeof(legacy_->nativeTransform_), legacy_->nativeTransform_.data());
    vkCmdDraw(commandBuffer, static_cast<std::uint32_t>(vertexCount), 1, 0, 0);
    // From here on StartWexorShadow2dDepthEncodePass refuses to close this pass, because reopening
    // it would clear what was drawn.
    State().renderPassUsed = true;
}

}  // namespace Frelk
