#pragma once

// The draw path's cache of GPU-ready geometry. A request names a draw's captured vertex streams,
// attributes and indices; the registry lays them out as one payload (streams at 16-byte offsets, 16-bit
// indices at a 4-byte offset) so that one buffer and one upload serve the draw. Persistent geometry is
// kept between frames under its identity and rebuilt only when its content version or layout changes;
// transient geometry is built into one scratch payload that the next transient request overwrites.
//
// Triangle fans leave as 16-bit triangle lists (re-indexed, or indexed when the draw was not), because
// the pipelines draw lists; the payload's largest index lets the draw path refuse an index plus base
// vertex that would read past a per-vertex stream. The registry never throws for bad requests: a build
// failure gives a null geometry and leaves an existing entry's payload as it was.
//
// Render thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "frelk/wexor/pica_pipeline/PicaNriPackedVertexInput.h"
#include "frelk/wexor/scene/PicaSceneRecords.h"

namespace Frelk::Wexor {

// The renderer's budget of persistent entries.
inline constexpr std::uint64_t kPicaGeometryRegistryBudget = 2048;

// The PICA topologies a request may carry (the draw view's `topology`).
inline constexpr std::uint8_t kPicaGeometryTriangleList = 0;
inline constexpr std::uint8_t kPicaGeometryTriangleStrip = 1;
inline constexpr std::uint8_t kPicaGeometryTriangleFan = 2;

// One captured vertex stream; `data` holds `size` bytes and is read during `Resolve` only.
struct PicaGeometrySourceStream {
    std::uint32_t binding = 0;
    std::uint32_t stride = 0;
    std::uint8_t perInstance = 0;
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
};
static_assert(sizeof(PicaGeometrySourceStream) == 32);

struct PicaGeometryRequest {
    std::uint64_t identity = 0;        // the draw view's geometry identity
    std::uint64_t contentVersion = 0;  // the draw view's geometry content version
    bool persistent = false;
    std::uint64_t stamp = 0;  // a frame counter; the smallest stamp is evicted first
    const PicaGeometrySourceStream* streams = nullptr;
    std::size_t streamCount = 0;
    const RendererDuomar::PicaNriSourceVertexAttribute* attributes = nullptr;
    std::size_t attributeCount = 0;
    const std::uint8_t* indexData = nullptr;
    std::uint64_t indexByteCount = 0;
    bool indexed = false;
    std::uint8_t indexShift = 0;  // 0 for 8-bit indices, 1 for 16-bit
    std::uint32_t vertexCount = 0;
    bool repackForNri = false;
    std::uint8_t topology = kPicaGeometryTriangleList;
};

struct PicaPreparedGeometry {
    std::uint64_t identity = 0;
    std::uint64_t contentVersion = 0;
    std::uint64_t layoutHash = 0;
    std::uint64_t stamp = 0;
    std::vector<std::uint8_t> payload;
    std::vector<RendererDuomar::PicaSceneVertexBufferBinding> bindings;        // the source streams
    std::vector<RendererDuomar::PicaSceneVertexBufferBinding> packedBindings;  // the NRI packed streams
    std::uint64_t indexOffset = 0;
    std::uint32_t elementCount = 0;
    bool indexed = false;
    bool packed = false;  // the NRI packing succeeded
    std::string packingError;
    std::uint32_t maxIndex = 0;  // largest index of the payload; 0 when not indexed
    // A fan arrives as a triangle list: the draw path draws this topology, never the request's.
    std::uint8_t topology = kPicaGeometryTriangleList;
};

struct PicaGeometryResolveResult {
    const PicaPreparedGeometry* geometry = nullptr;  // null on failure
    bool reused = false;
    bool persistent = false;
};

struct PicaGeometryRegistryStats {
    std::uint64_t hits = 0;
    std::uint64_t persistentBuilds = 0;
    std::uint64_t rebuilds = 0;
    std::uint64_t dynamicBuilds = 0;
    std::uint64_t evictions = 0;
    std::uint64_t failedPackings = 0;
    std::uint64_t entryCount = 0;
};

// FNV-1a-64 over the request's layout (everything but the bytes themselves); never 0.
std::uint64_t HashPicaGeometryLayout(const PicaGeometryRequest& request);

class PicaNriVertexInputLayoutMemo;

// Builds the payload of `request` into `out` (reset first); false when the request cannot be drawn. A request
// repacked for the render interface asks its packed layout of `layouts` when one is given.
bool BuildPreparedGeometry(const PicaGeometryRequest& request, std::uint64_t layoutHash, PicaPreparedGeometry& out,
                           PicaNriVertexInputLayoutMemo* layouts = nullptr);

// Pads `payload` with zeros to a multiple of `alignment` (a power of two) and gives the new size as
// `offset`; false, with the payload untouched, when the padded size would overflow.
bool AlignPayload(std::vector<std::uint8_t>& payload, std::uint64_t alignment, std::uint64_t& offset);

class PicaGeometryRegistry {
public:
    explicit PicaGeometryRegistry(std::uint64_t budget);  // 0 counts as 1
    ~PicaGeometryRegistry();
    PicaGeometryRegistry(const PicaGeometryRegistry&) = delete;
    PicaGeometryRegistry& operator=(const PicaGeometryRegistry&) = delete;

    // The geometry stays valid until a later `Resolve` evicts or rebuilds its entry (persistent), the next
    // transient `Resolve` (scratch), or `Clear`.
    PicaGeometryResolveResult Resolve(const PicaGeometryRequest& request);
    // The identities evicted since the last call, so that the renderer frees their GPU buffers.
    std::vector<std::uint64_t> TakeEvictedIdentities();
    PicaGeometryRegistryStats Stats() const;
    // Drops every entry, the scratch geometry, the eviction queue and the counters.
    void Clear();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::Wexor
