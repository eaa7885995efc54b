// The draw recorder's placement of resolved PICA geometry: persistent geometry in the geometry cache's buffer
// of its identity, one half per frame slot, copied only when its version or layout changed for that slot;
// transient geometry bump-allocated in the slot's geometry arena, which the legacy draws share through the
// same use counter. The slot, its arena and new buffers come through the recorder's host.
#include <cstring>
#include <stdexcept>

#include "frelk/backends/vulkan/PicaGuestStateRefusal.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawCpuPhases.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawRecorder.h"
#include "frelk/wexor/scene/PicaGeometryRegistry.h"

namespace Frelk {
namespace {

constexpr VkMemoryPropertyFlags kHostCoherent =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkBufferUsageFlags kGeometryUsage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
constexpr std::uint64_t kTransientAlignment = 16;

}  // namespace

NativePicaGeometryPlacement NativePicaDrawRecorder::PlaceNativePicaGeometry(
    const Wexor::PicaGeometryResolveResult& result, NativePicaDrawCpuPhases* timings) {
    if (result.geometry == nullptr || result.geometry->payload.empty())
        throw std::runtime_error("native PICA geometry placement without geometry");
    const Wexor::PicaPreparedGeometry& geometry = *result.geometry;
    const std::uint64_t bytes = geometry.payload.size();
    const NativePicaGeometryPlacementFrame frame = host_->GeometryPlacementFrame();
    const std::uint32_t s = frame.frameSlot;
    if (!result.persistent) {
        BufferAllocation& vertexArena = *frame.vertexArena;
        std::uint64_t& vertexBytesUsed = *frame.vertexBytesUsed;
        const std::uint64_t offset = (vertexBytesUsed + kTransientAlignment - 1) & ~(kTransientAlignment - 1);
        if (offset < vertexBytesUsed || offset > vertexArena.size || vertexArena.size - offset < bytes) {
            // A frame of more transient geometry than the arena holds skips the draw, not the run.
            throw PicaGuestStateRefusal("native PICA transient geometry arena exhausted");
        }
        std::memcpy(static_cast<std::uint8_t*>(vertexArena.mapped) + offset, geometry.payload.data(), bytes);
        vertexBytesUsed = offset + bytes;
        if (timings != nullptr) {
            timings->transientUploadBytes += bytes;
            timings->transientPlacementUsed = true;
        }
        return {vertexArena.buffer, vertexArena.size, vertexArena.mapped, offset, false};
    }
    NativePicaGeometryCacheEntry& entry = nativePicaGeometryCache_[geometry.identity];
    BufferAllocation& buffer = entry.vertexBuffer;
    if (buffer.buffer == VK_NULL_HANDLE || entry.slotBytes < bytes) {
        // Draws recorded earlier in either slot's frame may still read the old buffer: it goes with this
        // slot, which is the later of the two to finish. Its destruction also drops it from the NRI
        // interop context. Both halves are copied anew into the grown buffer.
        if (buffer.buffer != VK_NULL_HANDLE) frame.retiredBuffers->push_back(buffer);
        buffer = host_->CreateBuffer(2 * bytes, kGeometryUsage, kHostCoherent, true);
        entry.slotBytes = bytes;
        entry.contentVersions = {};
        entry.layoutHashes = {};
    }
    const std::uint64_t offset = s * entry.slotBytes;
    if (entry.contentVersions[s] != geometry.contentVersion || entry.layoutHashes[s] != geometry.layoutHash) {
        std::memcpy(static_cast<std::uint8_t*>(buffer.mapped) + offset, geometry.payload.data(), bytes);
        entry.contentVersions[s] = geometry.contentVersion;
        entry.layoutHashes[s] = geometry.layoutHash;
        if (timings != nullptr) timings->persistentUploadBytes += bytes;
    }
    entry.lastUsedFrame = frame.frameNumber;
    if (timings != nullptr) timings->persistentPlacementUsed = true;
    return {buffer.buffer, buffer.size, buffer.mapped, offset, true};
}

}  // namespace Frelk
