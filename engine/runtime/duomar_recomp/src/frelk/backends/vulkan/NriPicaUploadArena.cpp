// The NRI upload arena of owned PICA draws and the range copy into its buffers.

#include "frelk/backends/vulkan/NriPicaUploadArena.h"

#include <cstring>
#include <limits>
#include <utility>

#include "platform/nri/NRI.h"

namespace Frelk::RendererDuomar {
namespace {

// Buffer sizes are whole multiples of this, while the arena keeps the capacities as they were
// asked for.
constexpr std::uint64_t kBufferGranularity = 256;

// The capacity rounded up to the buffer granularity; the caller has checked that it cannot overflow.
std::uint64_t BufferSize(std::uint64_t capacity) {
    // Adding 255 before the division rounds up: 1 gives 256, 256 stays 256 and 257 gives 512.
    return (capacity + kBufferGranularity - 1) / kBufferGranularity * kBufferGranularity;
}

// Written without offset + size, which could wrap around; the first test also keeps extent -
// offset from going below zero. With an extent of 256 and an offset of 200, a size of 56 fits and
// 57 does not.
bool Inside(std::uint64_t offset, std::uint64_t size, std::size_t extent) {
    return offset <= extent && size <= extent - offset;
}

// Republishes the host writes to the whole buffer: unmapping flushes them for the device.
void Publish(const nri::CoreInterface& core, nri::Buffer& buffer, std::uint64_t capacity) {
    if (core.MapBuffer(buffer, 0, BufferSize(capacity)) != nullptr) {
        core.UnmapBuffer(buffer);
    }
}

}  // namespace

// Works in two passes: every range is checked before the first byte is written, so a refused list
// leaves the destination untouched and the count at 0. An empty list succeeds with a count of 0.
bool CopyPicaNriUploadRanges(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                             std::span<const PicaNriUploadRange> ranges, std::uint64_t* copied) {
    if (copied != nullptr) {
        *copied = 0;
    }
    std::uint64_t total = 0;
    for (const PicaNriUploadRange& range : ranges) {
        // One empty range refuses the whole list. A range has a single offset for both sides, so
        // it must fit in the source and in the destination.
        if (range.size == 0 || !Inside(range.offset, range.size, source.size()) ||
            !Inside(range.offset, range.size, destination.size()) ||
            range.size > std::numeric_limits<std::uint64_t>::max() - total) {
            return false;
        }
        // Overlapping ranges count in full: 16 bytes at 0 and 16 bytes at 8 give 32, although only
        // 24 different bytes are written.
        total += range.size;
    }
    for (const PicaNriUploadRange& range : ranges) {
        std::memcpy(destination.data() + range.offset, source.data() + range.offset, range.size);
    }
    if (copied != nullptr) {
        *copied = total;
    }
    return true;
}

NriPicaUploadArena::~NriPicaUploadArena() {
    Shutdown();
}

bool NriPicaUploadArena::Configure(const nri::CoreInterface& core, nri::Device& device, std::uint64_t uniformBytes,
                                   std::uint64_t vertexBytes) {
    // Keeps the addition in BufferSize from wrapping around for an accepted capacity.
    constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max() - kBufferGranularity;
    if (uniformBytes == 0 || vertexBytes == 0 || uniformBytes > kLargest || vertexBytes > kLargest) {
        return false;
    }
    // Unchanged capacities keep the buffers and their mappings, so a repeated call costs only this
    // comparison.
    if (Matches(uniformBytes, vertexBytes)) {
        return true;
    }
    // Must come before core_ is replaced, because the old buffers are released through the
    // interface that made them.
    Shutdown();
    // Only the address is kept, so the interface must outlive the arena or its last Shutdown.
    core_ = &core;
    // Writes its results straight into the members, so that after a failure Shutdown finds
    // whatever was already created.
    const auto make = [&](std::uint64_t capacity, nri::BufferUsageBits usage, nri::Buffer*& buffer,
                          std::uint8_t*& mapped) {
        const nri::BufferDesc desc{BufferSize(capacity), 0, usage};
        if (core.CreateCommittedBuffer(device, nri::MemoryLocation::HOST_UPLOAD, desc, buffer) !=
                nri::Result::SUCCESS ||
            buffer == nullptr) {
            // Cleared so that Shutdown does not destroy a buffer whose creation failed.
            buffer = nullptr;
            return false;
        }
        mapped = static_cast<std::uint8_t*>(core.MapBuffer(*buffer, 0, capacity));
        return mapped != nullptr;
    };
    if (!make(uniformBytes, nri::BufferUsage::CONSTANT_BUFFER, uniformBuffer_, uniformMapped_) ||
        !make(vertexBytes, nri::BufferUsage::VERTEX_BUFFER | nri::BufferUsage::INDEX_BUFFER, vertexBuffer_,
              vertexMapped_)) {
        Shutdown();
        return false;
    }
    // Set only once both buffers are mapped; Copy uses them as the limits of its ranges.
    uniformCapacity_ = uniformBytes;
    vertexCapacity_ = vertexBytes;
    return true;
}

bool NriPicaUploadArena::Matches(std::uint64_t uniformBytes, std::uint64_t vertexBytes) const {
    return uniformBuffer_ != nullptr && vertexBuffer_ != nullptr && uniformMapped_ != nullptr &&
           vertexMapped_ != nullptr && uniformCapacity_ == uniformBytes && vertexCapacity_ == vertexBytes;
}

// The uniform ranges go first, so a refused vertex list can leave new uniform bytes in the
// mapping; in that case neither buffer is published and copied stays 0.
bool NriPicaUploadArena::Copy(std::span<const std::uint8_t> uniformSource,
                              std::span<const PicaNriUploadRange> uniformRanges,
                              std::span<const std::uint8_t> vertexSource,
                              std::span<const PicaNriUploadRange> vertexRanges, std::uint64_t& copied) {
    copied = 0;
    if (uniformMapped_ == nullptr || vertexMapped_ == nullptr) {
        return false;
    }
    std::uint64_t uniformCopied = 0;
    std::uint64_t vertexCopied = 0;
    // The limits are the requested capacities and not the rounded buffer sizes: with a capacity of
    // 300, a range ending at 301 is refused although the buffer has 512 bytes.
    if (!CopyPicaNriUploadRanges(uniformSource, {uniformMapped_, uniformCapacity_}, uniformRanges, &uniformCopied) ||
        !CopyPicaNriUploadRanges(vertexSource, {vertexMapped_, vertexCapacity_}, vertexRanges, &vertexCopied) ||
        vertexCopied > std::numeric_limits<std::uint64_t>::max() - uniformCopied) {
        return false;
    }
    Publish(*core_, *uniformBuffer_, uniformCapacity_);
    Publish(*core_, *vertexBuffer_, vertexCapacity_);
    copied = uniformCopied + vertexCopied;
    return true;
}

void NriPicaUploadArena::Shutdown() {
    if (core_ != nullptr) {
        // The uniform buffer first, then the vertex buffer.
        for (auto [buffer, mapped] :
             {std::pair{uniformBuffer_, uniformMapped_}, std::pair{vertexBuffer_, vertexMapped_}}) {
            if (buffer == nullptr) {
                continue;
            }
            // A buffer can be here without a mapping when Configure failed at mapping it.
            if (mapped != nullptr) {
                core_->UnmapBuffer(*buffer);
            }
            core_->DestroyBuffer(buffer);
        }
    }
    // With everything cleared, Matches and Copy return false and a second Shutdown does nothing.
    core_ = nullptr;
    uniformBuffer_ = nullptr;
    vertexBuffer_ = nullptr;
    uniformMapped_ = nullptr;
    vertexMapped_ = nullptr;
    uniformCapacity_ = 0;
    vertexCapacity_ = 0;
}

}  // namespace Frelk::RendererDuomar
