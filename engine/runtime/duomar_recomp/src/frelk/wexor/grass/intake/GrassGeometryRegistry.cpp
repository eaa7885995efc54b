/*
 * Decodes a request's raw vertex and index bytes into grass geometry and keeps the results for
 * reuse. Resolve hashes the request's layout, then serves a stored entry, rebuilds it, or uses one
 * scratch slot when the request is not stable or lacks an identity or content value.
 * BuildPreparedGeometry does the decoding and bounds checks for both paths and writes its output
 * only on success. Pointers from Resolve refer to registry storage, so a later Resolve or Clear
 * can change or remove what they point to.
 */
#include "frelk/wexor/grass/intake/GrassGeometryRegistry.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "frelk/wexor/grass/GrassFnv.h"
#include "frelk/wexor/grass/telemetry/GrassPrimitiveIndices.h"

namespace Frelk::Wexor {

namespace {

// The anchors address source vertices with 16-bit indices.
constexpr std::size_t kMaximumVertices = 65536;

void AddLayout(GrassFnv& fnv, const GrassGeometryStream& stream) {
    fnv.Add(stream.stride);
    fnv.Add(stream.type);
    fnv.Add(stream.count);
    fnv.Add(stream.offset);
}

std::size_t ComponentBytes(std::uint8_t type) {
    return type == 3 ? 4 : type == 2 ? 2 : 1;
}

// Multi-byte values are assembled low byte first, so neither alignment nor host byte order
// matters. Integers are not normalised: the byte 0xFF reads as -1.0 for type 0 and 255.0 for type
// 1.
float ReadComponent(const std::uint8_t* at, std::uint8_t type) {
    switch (type) {
        case 0:
            return static_cast<float>(static_cast<std::int8_t>(at[0]));
        case 1:
            return static_cast<float>(at[0]);
        case 2: {
            const auto bits = static_cast<std::uint16_t>(at[0] | (at[1] << 8));
            return static_cast<float>(static_cast<std::int16_t>(bits));
        }
        default: {
            std::uint32_t bits = 0;
            for (int i = 3; i >= 0; --i) {
                bits = (bits << 8) | at[i];
            }
            return std::bit_cast<float>(bits);
        }
    }
}

// `components` values of vertex `vertex`, reading `whole` components' worth of bytes inside the data.
template <std::size_t N>
bool ReadAttribute(const GrassGeometryStream& stream, std::size_t vertex, std::size_t whole,
                   std::array<float, N>& out) {
    if (stream.type > 3) {
        return false;
    }
    const std::size_t size = ComponentBytes(stream.type);
    const std::uint64_t begin = std::uint64_t{stream.stride} * vertex + stream.offset;
    // A stream declaring four components needs room for four even when three are read. With 4-byte
    // components, stride 16 and offset 0, vertex 2 begins at 32 and needs 48 bytes of data.
    if (begin + std::uint64_t{size} * std::max(whole, N) > stream.data.size()) {
        return false;
    }
    for (std::size_t k = 0; k < N; ++k) {
        out[k] = ReadComponent(stream.data.data() + begin + k * size, stream.type);
    }
    return true;
}

// Content is not part of the key, so changed content under the same identity finds the old entry
// and replaces it instead of taking a second slot.
struct EntryKey {
    std::uint64_t identity = 0;
    std::uint64_t uv_version = 0;
    std::uint64_t request_hash = 0;
    bool operator==(const EntryKey&) const = default;
};

struct EntryKeyHash {
    std::size_t operator()(const EntryKey& key) const {
        GrassFnv fnv(kGrassGeometrySeed);
        fnv.Add(key.identity);
        fnv.Add(key.uv_version);
        fnv.Add(key.request_hash);
        return static_cast<std::size_t>(fnv.Value());
    }
};

}  // namespace

std::uint64_t GrassGeometryRequestHash(const GrassGeometryRequest& request) {
    GrassFnv fnv(kGrassGeometrySeed);
    AddLayout(fnv, request.position);
    fnv.Add(static_cast<std::uint64_t>(request.position.data.size()));
    AddLayout(fnv, request.uv);
    fnv.Add(static_cast<std::uint64_t>(request.uv.data.size()));
    // A request with no weight data and a scale of 1 adds nothing here. Another scale counts even
    // without data, because it changes the built weights.
    if (!request.weight.data.empty()) {
        AddLayout(fnv, request.weight);
        fnv.Add(static_cast<std::uint64_t>(request.weight.data.size()));
        fnv.Add(request.weight_scale);
    } else if (request.weight_scale != 1.0f) {
        fnv.Add(request.weight_scale);
    }
    fnv.Add(static_cast<std::uint64_t>(request.index_data.size()));
    fnv.Add(request.indexed);
    fnv.Add(request.index_size_code);
    fnv.Add(request.index_base);
    fnv.Add(request.vertex_count);
    fnv.Add(request.primitive_mode);
    return fnv.NonZero();
}

// Resolve compares this value with the stored version to detect a hit, so both callers must pass
// the same arguments in the same order.
std::uint64_t CombinedContentVersion(std::uint64_t content, std::uint64_t requestHash, std::uint64_t uvVersion) {
    GrassFnv fnv(kGrassGeometrySeed);
    fnv.Add(content);
    fnv.Add(requestHash);
    fnv.Add(uvVersion);
    return fnv.NonZero();
}

std::uint64_t DynamicGeometryId(const GrassGeometryRequest& request, std::uint64_t requestHash) {
    GrassFnv fnv(kGrassGeometrySeed);
    fnv.Add(requestHash);
    fnv.AddBytes(request.position.data);
    // Interleaved streams view one buffer, which is hashed once; their differing offsets are
    // already in requestHash.
    if (request.uv.data.data() != request.position.data.data() ||
        request.uv.data.size() != request.position.data.size()) {
        fnv.AddBytes(request.uv.data);
    }
    fnv.AddBytes(request.index_data);
    fnv.AddBytes(request.weight.data);
    return fnv.NonZero();
}

// One unreadable vertex, non-finite weight or out-of-range index rejects the whole request;
// nothing is skipped or patched.
bool BuildPreparedGeometry(const GrassGeometryRequest& request, std::uint64_t requestHash, std::uint64_t uvVersion,
                           GrassPreparedGeometry& out) {
    const GrassGeometryStream& position = request.position;
    const GrassGeometryStream& uv = request.uv;
    if (request.uv_transform.eligibility != PicaGrassTextureCoordinateEligibility::Applied || position.count < 3 ||
        uv.count < 2 || position.stride == 0 || uv.stride == 0) {
        return false;
    }
    // The shorter stream sets the vertex count and a trailing partial stride is dropped: 100
    // position bytes at stride 12 give 8 vertices. The zero-stride test above guards both
    // divisions.
    const std::size_t n = std::min(position.data.size() / position.stride, uv.data.size() / uv.stride);
    if (n < 3 || n > kMaximumVertices) {
        return false;
    }
    const bool weighted = !request.weight.data.empty() || request.weight_scale != 1.0f;
    const GrassGeometryStream& weight = request.weight;
    if (!weight.data.empty() && (weight.stride == 0 || weight.count == 0)) {
        return false;
    }
    auto vertices = std::make_shared<std::vector<GrassSourceVertex>>(n);
    std::shared_ptr<std::vector<float>> weights;
    if (weighted) {
        weights = std::make_shared<std::vector<float>>(n, 0.0f);
    }
    for (std::size_t i = 0; i < n; ++i) {
        GrassSourceVertex& vertex = (*vertices)[i];
        vertex.extra = {0.0f, 1.0f, 0.0f};
        std::array<float, 2> st{};
        if (!ReadAttribute(position, i, position.count, vertex.position) || !ReadAttribute(uv, i, uv.count, st)) {
            return false;
        }
        vertex.uv = ApplyPicaGrassTextureCoordinateTransform(request.uv_transform.transform, st);
        if (weights) {
            std::array<float, 1> value{1.0f};
            if (!weight.data.empty() && !ReadAttribute(weight, i, 1, value)) {
                return false;
            }
            // The sign is dropped and the result capped at 1: scale -2 with value 0.3 gives 0.6,
            // with 0.8 gives 1. Without weight data the value stays 1 and the scale alone decides.
            const float w = std::fabs(request.weight_scale * value[0]);
            if (!std::isfinite(w)) {
                return false;
            }
            (*weights)[i] = std::min(w, 1.0f);
        }
    }
    std::vector<std::uint32_t> list;
    if (request.indexed) {
        const std::size_t size = request.index_data.size();
        const std::uint8_t code = request.index_size_code;
        // The size code doubles as mask and shift: code 1 rejects an odd byte count and turns 8
        // bytes into 4 indices, code 0 accepts any size above zero.
        if (size == 0 || code > 1 || (size & code) != 0) {
            return false;
        }
        list.resize(size >> code);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::uint8_t* at = request.index_data.data() + (i << code);
            const std::int64_t raw = code == 0 ? at[0] : (at[0] | (at[1] << 8));
            // Computed in signed 64-bit, so a sum below zero is caught instead of wrapping: raw 5
            // with base -6 gives -1 and fails.
            const std::int64_t index = raw + request.index_base;
            if (index < 0 || index >= static_cast<std::int64_t>(n)) {
                return false;
            }
            list[i] = static_cast<std::uint32_t>(index);
        }
    } else {
        // A vertex count beyond the data is cut to n rather than refused, unlike an out-of-range
        // index.
        list.resize(std::min<std::size_t>(n, request.vertex_count));
        for (std::size_t i = 0; i < list.size(); ++i) {
            list[i] = static_cast<std::uint32_t>(i);
        }
    }
    auto indices = std::make_shared<std::vector<std::uint32_t>>(
        ExpandGrassPrimitiveIndices(list, static_cast<RendererDuomar::PicaTopology>(request.primitive_mode)));
    if (indices->size() < 3) {
        return false;
    }
    // Hashes positions in expanded draw order, so reordered indices change it while texture
    // coordinates and weights do not.
    GrassFnv content(kGrassGeometrySeed);
    for (const std::uint32_t index : *indices) {
        content.Add(index);
        for (const float component : (*vertices)[index].position) {
            content.Add(component);
        }
    }
    // A stable request with zero content is built in the scratch slot yet keeps its own identity
    // here.
    out.geometry = request.stable && request.identity != 0 ? request.identity : DynamicGeometryId(request, requestHash);
    out.content_hash = content.Value();
    out.version = CombinedContentVersion(request.content, requestHash, uvVersion);
    out.frame = request.frame;
    out.vertices = std::move(vertices);
    out.indices = std::move(indices);
    out.weights = std::move(weights);
    return true;
}

struct GrassGeometryRegistry::Impl {
    struct Entry {
        EntryKey key;
        GrassPreparedGeometry geometry;
    };

    std::uint64_t capacity = 1;
    // Map nodes keep their address when the table grows, so a returned pointer stays valid until
    // its entry is erased.
    std::unordered_map<EntryKey, Entry, EntryKeyHash> entries;
    GrassPreparedGeometry scratch;
    GrassGeometryRegistryStats stats;
};

GrassGeometryRegistry::GrassGeometryRegistry(std::uint64_t capacity) : impl_(std::make_unique<Impl>()) {
    // With a capacity of zero, Resolve would try to evict from an empty map.
    impl_->capacity = std::max<std::uint64_t>(capacity, 1);
}

GrassGeometryRegistry::~GrassGeometryRegistry() = default;

const GrassPreparedGeometry* GrassGeometryRegistry::Resolve(const GrassGeometryRequest& request) {
    Impl& s = *impl_;
    const std::uint64_t r = GrassGeometryRequestHash(request);
    const std::uint64_t u = PicaGrassTextureCoordinateTransformVersion(request.uv_transform.transform);
    if (!request.stable || request.identity == 0 || request.content == 0) {
        // Counted before the build, so failed attempts are included; the builds counter below
        // counts successes.
        ++s.stats.dynamic_builds;
        // Fresh buffers replace the scratch's: a mesh that shares the previous ones keeps its data.
        return BuildPreparedGeometry(request, r, u, s.scratch) ? &s.scratch : nullptr;
    }
    // The key takes the transform version before the request hash, the reverse of
    // CombinedContentVersion's argument order; both are plain 64-bit values, so a swap would
    // compile.
    const EntryKey key{request.identity, u, r};
    const auto found = s.entries.find(key);
    if (found != s.entries.end() && found->second.geometry.version == CombinedContentVersion(request.content, r, u)) {
        found->second.geometry.frame = request.frame;
        ++s.stats.hits;
        return &found->second.geometry;
    }
    // Built aside so that a failed rebuild leaves the older entry in place, though the caller gets
    // null.
    GrassPreparedGeometry built;
    if (!BuildPreparedGeometry(request, r, u, built)) {
        return nullptr;
    }
    ++s.stats.builds;
    if (found != s.entries.end()) {
        ++s.stats.refreshes;
        found->second.geometry = std::move(built);
        return &found->second.geometry;
    }
    // The frame serves as the last-use mark: the full map is scanned for the lowest one, and on a
    // tie the first one met goes. Evicting before the insert keeps the size within capacity.
    if (s.entries.size() >= s.capacity) {
        auto oldest = s.entries.begin();
        for (auto it = s.entries.begin(); it != s.entries.end(); ++it) {
            if (it->second.geometry.frame < oldest->second.geometry.frame) {
                oldest = it;
            }
        }
        s.entries.erase(oldest);
        ++s.stats.evictions;
    }
    const auto inserted = s.entries.emplace(key, Impl::Entry{key, std::move(built)}).first;
    return &inserted->second.geometry;
}

GrassGeometryRegistryStats GrassGeometryRegistry::Stats() const {
    GrassGeometryRegistryStats stats = impl_->stats;
    stats.entries = impl_->entries.size();
    return stats;
}

// Drops entries, scratch and counters but keeps the capacity; pointers from Resolve to entries end
// here.
void GrassGeometryRegistry::Clear() {
    impl_->entries.clear();
    impl_->scratch = {};
    impl_->stats = {};
}

}  // namespace Frelk::Wexor
