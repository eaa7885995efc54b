#pragma once
// The prepared grass geometry of draws: decoded vertices, a triangle list and optional per-vertex weights,
// remembered per draw identity, texture-coordinate transform and vertex layout, so that a draw whose vertex
// data did not change is not decoded again even when the draw memo misses. Prepared buffers are shared and
// never changed once built: meshes, memo entries and the grass pass keep reading them after the registry
// moved on. Used by the draw-submitting thread only; no lock.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "frelk/wexor/grass/scene/GrassSourceVertex.h"
#include "frelk/wexor/shaders/PicaGrassTextureCoordinateTransform.h"

namespace Frelk::Wexor {

// One vertex attribute: where its components lie in its buffer and how they are stored. Types: 0 signed
// 8-bit, 1 unsigned 8-bit, 2 signed 16-bit, 3 32-bit float, read without normalisation.
struct GrassGeometryStream {
    std::span<const std::uint8_t> data;  // size 0: the attribute is absent
    std::uint32_t stride = 0;
    std::uint8_t type = 3;
    std::uint8_t count = 0;  // components per vertex
    std::uint16_t offset = 0;
};

// The description of one draw's vertex input.
struct GrassGeometryRequest {
    std::uint64_t identity = 0;  // the draw's geometry id
    std::uint64_t content = 0;   // the draw's content hash
    bool stable = false;         // identity and content may be used as a stable identity
    std::uint64_t frame = 0;
    GrassGeometryStream position;
    GrassGeometryStream uv;  // texture coordinate 0
    std::span<const std::uint8_t> index_data;
    bool indexed = false;
    std::uint8_t index_size_code = 0;  // 0 8-bit, 1 16-bit indices
    std::int32_t index_base = 0;       // added to every index
    std::uint32_t vertex_count = 0;    // vertices of a non-indexed draw
    std::uint8_t primitive_mode = 0;   // PICA topology
    PicaGrassTextureCoordinateDecode uv_transform;
    // The attribute carrying an overlay's primary-colour alpha, read as one component, and its scale.
    GrassGeometryStream weight;
    float weight_scale = 1.0f;
};

struct GrassPreparedGeometry {
    std::uint64_t geometry = 0;      // the request's identity when stable, else a content-derived id
    std::uint64_t content_hash = 0;  // of the triangle indices and the positions they use
    std::uint64_t version = 0;       // draw content, vertex layout and texture-coordinate transform
    std::uint64_t frame = 0;         // of the last request that used it
    std::shared_ptr<const std::vector<GrassSourceVertex>> vertices;
    std::shared_ptr<const std::vector<std::uint32_t>> indices;  // a triangle list into vertices
    // In [0, 1]; null when the request has no weight attribute and a weight scale of 1.
    std::shared_ptr<const std::vector<float>> weights;
};

struct GrassGeometryRegistryStats {
    std::uint64_t hits = 0;
    std::uint64_t builds = 0;
    std::uint64_t refreshes = 0;  // builds that replaced a stale version of the same key
    std::uint64_t dynamic_builds = 0;
    std::uint64_t evictions = 0;
    std::uint64_t entries = 0;  // entries held now
};

// The request's layout hash R (never 0): attribute layouts and data sizes, weight scale, index setup.
std::uint64_t GrassGeometryRequestHash(const GrassGeometryRequest& request);

// The version V of a request's prepared geometry: content, R and the transform's version U; never 0.
std::uint64_t CombinedContentVersion(std::uint64_t content, std::uint64_t requestHash, std::uint64_t uvVersion);

// The id of geometry without a stable identity: R and every byte the geometry is read from; never 0.
std::uint64_t DynamicGeometryId(const GrassGeometryRequest& request, std::uint64_t requestHash);

// Decodes the request into fresh buffers; false (and `out` unchanged) when the transform was not
// applied, an attribute or index lies outside its data, an index is outside the vertices, a weight is
// not finite, or there are fewer than 3 or more than 65,536 vertices or fewer than 3 triangle indices.
// Every read is bounded by the spans first.
bool BuildPreparedGeometry(const GrassGeometryRequest& request, std::uint64_t requestHash, std::uint64_t uvVersion,
                           GrassPreparedGeometry& out);

class GrassGeometryRegistry {
public:
    // 0 and 1 both hold one geometry.
    explicit GrassGeometryRegistry(std::uint64_t capacity);
    ~GrassGeometryRegistry();
    GrassGeometryRegistry(const GrassGeometryRegistry&) = delete;
    GrassGeometryRegistry& operator=(const GrassGeometryRegistry&) = delete;

    // The prepared geometry of the request, owned by the registry and valid until its next change; null
    // when it cannot be built. Requests without a stable identity build into the scratch geometry.
    const GrassPreparedGeometry* Resolve(const GrassGeometryRequest& request);
    GrassGeometryRegistryStats Stats() const;
    // Drops every entry and the scratch geometry and zeroes the statistics; the capacity stays.
    void Clear();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::Wexor
