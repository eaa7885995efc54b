#pragma once
// The upload arena of owned PICA draws: a pair of persistently mapped host-upload buffers made through NRI,
// one for uniform data (constant-buffer usage) and one for vertex and index data, into which a draw's
// bytes are copied by byte ranges. The pipeline bridge keeps one per frame in flight and reconfigures it
// only at the first owned draw of a frame, when the slot's earlier work has finished, so its buffers are
// destroyed directly through the table they were made with.
// Promises: every failure answers false and writes no message; a failed Configure leaves an empty arena;
// a range copy checks every range before it copies any. No locks: one thread records a slot's frame.
#include <cstdint>
#include <span>

namespace nri {
struct CoreInterface;
struct Device;
struct Buffer;
}  // namespace nri

namespace Frelk::RendererDuomar {

// The same byte offset in the source bytes and in the destination buffer, and the byte count.
struct PicaNriUploadRange {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// Copies each range from source[offset] to destination[offset] once every range is known to lie inside both
// and to have a size; an empty list copies nothing and succeeds. On failure nothing is copied and the
// count is 0.
bool CopyPicaNriUploadRanges(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                             std::span<const PicaNriUploadRange> ranges, std::uint64_t* copied = nullptr);

class NriPicaUploadArena {
public:
    NriPicaUploadArena() = default;
    ~NriPicaUploadArena();
    NriPicaUploadArena(const NriPicaUploadArena&) = delete;
    NriPicaUploadArena& operator=(const NriPicaUploadArena&) = delete;

    // Buffers of the capacities rounded up to 256 bytes, mapped over the capacities; an arena that already
    // holds exactly these capacities is kept as it is.
    bool Configure(const nri::CoreInterface& core, nri::Device& device, std::uint64_t uniformBytes,
                   std::uint64_t vertexBytes);
    bool Matches(std::uint64_t uniformBytes, std::uint64_t vertexBytes) const;
    // Copies the ranges into the two buffers and publishes the writes to the device by mapping each buffer
    // again over its whole size and unmapping it.
    bool Copy(std::span<const std::uint8_t> uniformSource, std::span<const PicaNriUploadRange> uniformRanges,
              std::span<const std::uint8_t> vertexSource, std::span<const PicaNriUploadRange> vertexRanges,
              std::uint64_t& copied);
    nri::Buffer* UniformBuffer() const { return uniformBuffer_; }
    nri::Buffer* VertexBuffer() const { return vertexBuffer_; }
    void Shutdown();

private:
    const nri::CoreInterface* core_ = nullptr;
    nri::Buffer* uniformBuffer_ = nullptr;
    nri::Buffer* vertexBuffer_ = nullptr;
    std::uint8_t* uniformMapped_ = nullptr;
    std::uint8_t* vertexMapped_ = nullptr;
    std::uint64_t uniformCapacity_ = 0;
    std::uint64_t vertexCapacity_ = 0;
};

}  // namespace Frelk::RendererDuomar
