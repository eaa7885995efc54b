/*
 * Finds the edges of a draw where the surface is smooth but the texture coordinates part, and
 * packs them with positions, coordinates and corner fans into four-float words. Work is kept at
 * two levels: the topology, built once per geometry key and layout, and the words, rewritten when
 * the affine or a uniform register that moves vertices changes. Resolve first tries to keep the
 * words, then the topology, and otherwise builds both. A failed call empties the words and leaves
 * a status naming the step that failed. A resolver set for testing replaces all of this.
 */
#include "frelk/wexor/shadows/PicaPbrSeamCache.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "frelk/wexor/shadows/geometry/VertexAttributeStream.h"
#include "frelk/wexor/shadows/geometry/VertexGeometryPose.h"
#include "runtime/pica/shaders/PicaAffineUv.h"

namespace Frelk::RendererDuomar {
namespace {

using Float3 = std::array<float, 3>;
using Float4 = std::array<float, 4>;

constexpr std::uint64_t kFnvOffset = 0x14650fb0739d0383ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
constexpr std::size_t kRegisters = 96;
// Two words of coordinates, three of positions with fan counts, one of neighbours and one of fan
// starts; WriteWords and the size computed in Resolve both depend on it.
constexpr std::size_t kWordsPerTriangle = 7;
// Normals closer than about 0.81 degrees count as one smooth surface; faces this close to opposed are
// back to back.
constexpr double kParallel = 0.9999;

// One resolver shared by every cache, created on first use and empty until the testing setter
// fills it.
PicaPbrSeamResolver& Resolver() {
    static PicaPbrSeamResolver resolver;
    return resolver;
}

// Takes the running hash as its start, so separate byte ranges can be chained and give the same
// value as one joined range.
std::uint64_t Fnv(std::uint64_t hash, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * kFnvPrime;
    }
    return hash;
}

// Keeps the integer's bit pattern in a float slot, so a reader must reinterpret the bits; a
// numeric conversion would give another value.
float Bits(std::uint32_t value) {
    return std::bit_cast<float>(value);
}

// Summed in double so that tiny triangles and near-parallel normals still compare meaningfully
// against 1e-20 and kParallel.
double Dot(const Float3& a, const Float3& b) {
    return double{a[0]} * b[0] + double{a[1]} * b[1] + double{a[2]} * b[2];
}

Float3 Xyz(const Float4& v) {
    return {v[0], v[1], v[2]};
}

// Parallel within the seam tolerance; both must have a length.
bool Aligned(const Float3& a, const Float3& b) {
    const double aa = Dot(a, a);
    const double bb = Dot(b, b);
    return aa > 1e-20 && bb > 1e-20 && Dot(a, b) > kParallel * std::sqrt(aa * bb);
}

// The transform record as a pose needs it.
bool TransformUsable(const PicaVertexTransformLayout& t) {
    return t.operation == 1 && t.projection_rows == 4 && t.view_rows == 3 && t.model_rows == 3 &&
           t.projection_first_uniform <= 92 && t.view_first_uniform <= 93 && t.model_first_uniform <= 93 &&
           t.position_input <= 15 && t.normal_input <= 15;
}

// Layouts are copied whole from the draw's program, so equal ones are almost always equal byte for
// byte; the member comparison decides only when the bytes differ.
bool SameLayout(const PicaVertexShaderHookLayout& a, const PicaVertexShaderHookLayout& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0 || a == b;
}

}  // namespace

// The state behind one cache. Vertices, triangles, fans and the register mask belong to the
// topology; positions, uvs, words and the kept inputs belong to the latest pose and affine.
struct PicaPbrSeamCache::Impl {
    struct Vertex {
        Float4 position{};
        Float4 normal{};
        Float4 coordinate{};
        Float4 boneIndices{};  // zero when not read
        Float4 boneWeights{};  // zero when not read
        // Shared by records with the same position and bone data, even where normal or coordinate
        // differ; that is how both sides of a seam are recognised as one edge.
        std::uint32_t weld = 0;
    };
    struct Triangle {
        std::array<std::uint32_t, 3> corners{};     // vertex records
        std::array<std::uint32_t, 3> neighbours{};  // per edge: 0, or 3 x other triangle + other edge + 1
        // Range of each corner's fan in fans; the count stays 0 for a corner that touches no seam
        // edge.
        std::array<std::uint32_t, 3> fanStarts{};
        std::array<std::uint32_t, 3> fanCounts{};
        Float3 normal{};  // not normalised; zero for a degenerate triangle
    };
    // Edge k lies opposite corner k. The weld ids keep the direction in which the triangle runs
    // along it, which the winding test needs.
    struct Edge {
        std::uint32_t triangle = 0;
        std::uint32_t edge = 0;
        std::uint32_t first = 0;   // weld id of corner (edge + 1) mod 3
        std::uint32_t second = 0;  // weld id of corner (edge + 2) mod 3
    };

    // 0 while there is no topology that may be reused.
    std::uint64_t key = 0;
    // 0 while the words do not match any kept inputs; no other value is told apart.
    std::uint64_t content_hash = 0;
    std::uint32_t vertex_base = 0;
    bool strip = false;
    bool skinned = false;
    bool weighted = false;
    std::uint8_t coordinate_input = 255;
    PicaVertexShaderHookLayout layout{};
    std::vector<Vertex> vertices;
    std::vector<Triangle> triangles;
    std::vector<std::uint32_t> fans;
    std::array<bool, kRegisters> uniform_mask{};
    // The mask as runs of registers (first, count), and the inputs of the current words (the affine
    // floats, then the masked registers in order): an unchanged draw is found by comparing them, which
    // costs a few memcmp calls instead of hashing every byte again.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> uniform_runs;
    std::vector<std::uint8_t> content_inputs;
    std::uint32_t content_bools = 0;  // the boolean uniforms of the current words
    std::vector<Float3> positions;
    std::vector<std::array<float, 2>> uvs;
    std::array<float, 6> affine{};
    // False after each Build, which forces the coordinates, neighbours and fan starts to be
    // written again.
    bool affine_stored = false;
    PicaPbrSeamResult result;

    // Drops the words but not the topology, so a later draw with the same key can still reuse it.
    // The zero hash makes that draw compute its positions again.
    void Clear(const char* status) {
        result.words.clear();
        result.triangle_count = 0;
        result.status = status;
        content_hash = 0;
    }

    bool Build(const PicaShadowGeometryView& view, const PicaVertexShaderHookLayout& hooks, const PicaAffineUv& uv,
               const VertexGeometry::Pose& pose, bool triangleStrip);
    void MaskUniforms(const PicaVertexShaderHookLayout& hooks);
    void MarkUniforms(const PicaVertexShaderHookLayout& hooks);
    std::uint64_t Hash(const PicaAffineUv& uv, std::span<const std::uint8_t> uniforms) const;
    bool SameInputs(const PicaAffineUv& uv, std::span<const std::uint8_t> uniforms) const;
    void KeepInputs(const PicaAffineUv& uv, std::span<const std::uint8_t> uniforms);
    void WriteWords(bool rewriteUvs);
};

// Reads the draw once and derives welds, triangles, smooth joins, seams and fans. Coordinates are
// stored before the affine and positions before the pose, so neither change needs a new build.
// False means the draw could not be read in full; a draw without seams is a success with its own
// status. The key is left to the caller, which clears it first and stores it after success.
bool PicaPbrSeamCache::Impl::Build(const PicaShadowGeometryView& view, const PicaVertexShaderHookLayout& hooks,
                                   const PicaAffineUv& uv, const VertexGeometry::Pose& pose, bool triangleStrip) {
    vertices.clear();
    triangles.clear();
    fans.clear();
    positions.clear();
    uvs.clear();
    result.words.clear();
    result.triangle_count = 0;
    result.seam_edge_count = 0;
    affine_stored = false;
    if (!TransformUsable(hooks.transform) || view.elementCount <= 2) {
        return false;
    }
    const VertexGeometry::AttributeStream positionStream =
        VertexGeometry::ResolveAttribute(view, hooks.transform.position_input);
    const VertexGeometry::AttributeStream normalStream =
        VertexGeometry::ResolveAttribute(view, hooks.transform.normal_input);
    const VertexGeometry::AttributeStream coordinateStream = VertexGeometry::ResolveAttribute(view, uv.attribute);
    VertexGeometry::AttributeStream boneIndexStream;
    VertexGeometry::AttributeStream boneWeightStream;
    if (pose.skinned) {
        if (pose.skeleton == nullptr) {
            return false;
        }
        boneIndexStream = VertexGeometry::ResolveAttribute(view, pose.skeleton->bone_index_input);
        if (pose.weighted) {
            boneWeightStream = VertexGeometry::ResolveAttribute(view, pose.skeleton->bone_weight_input);
        }
    }

    // Corners to vertex records; records weld by their position and bone data, compared exactly.
    std::vector<std::uint32_t> corners;
    corners.reserve(view.elementCount);
    std::unordered_map<std::uint32_t, std::uint32_t> records;
    // Four floats each for position, bone indices and bone weights. Bone slots that are not read
    // stay zero, so unskinned vertices weld by position alone.
    std::map<std::array<float, 12>, std::uint32_t> welds;
    for (std::uint32_t i = 0; i < view.elementCount; ++i) {
        const std::optional<std::uint32_t> index = VertexGeometry::VertexIndex(view, i);
        if (!index) {
            return false;
        }
        const auto [found, inserted] = records.try_emplace(*index, static_cast<std::uint32_t>(vertices.size()));
        if (inserted) {
            Vertex vertex;
            if (!positionStream.Read(*index, vertex.position) || !normalStream.Read(*index, vertex.normal) ||
                !coordinateStream.Read(*index, vertex.coordinate)) {
                return false;
            }
            if (pose.skinned && !boneIndexStream.Read(*index, vertex.boneIndices)) {
                return false;
            }
            if (pose.skinned && pose.weighted && !boneWeightStream.Read(*index, vertex.boneWeights)) {
                return false;
            }
            std::array<float, 12> weldKey{};
            std::copy(vertex.position.begin(), vertex.position.end(), weldKey.begin());
            std::copy(vertex.boneIndices.begin(), vertex.boneIndices.end(), weldKey.begin() + 4);
            std::copy(vertex.boneWeights.begin(), vertex.boneWeights.end(), weldKey.begin() + 8);
            // The size is taken before the insertion, so ids run 0, 1, 2 in order of first use.
            vertex.weld = welds.try_emplace(weldKey, static_cast<std::uint32_t>(welds.size())).first->second;
            vertices.push_back(vertex);
        }
        corners.push_back(found->second);
    }

    // Triangles and the edges of each unordered weld pair.
    const std::size_t count = triangleStrip ? corners.size() - 2 : corners.size() / 3;
    triangles.resize(count);
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<Edge>> pairs;
    for (std::uint32_t t = 0; t < count; ++t) {
        Triangle& triangle = triangles[t];
        if (triangleStrip) {
            triangle.corners = {corners[t], corners[t + 1], corners[t + 2]};
            // Strip triangles alternate in winding, so odd ones swap two corners: corners 0 1 2 3
            // give (0, 1, 2) and (2, 1, 3), which run along their common edge in opposite
            // directions as the test below expects.
            if ((t & 1u) != 0) {
                std::swap(triangle.corners[0], triangle.corners[1]);
            }
        } else {
            triangle.corners = {corners[3 * t], corners[3 * t + 1], corners[3 * t + 2]};
        }
        const Float4& p0 = vertices[triangle.corners[0]].position;
        const Float4& p1 = vertices[triangle.corners[1]].position;
        const Float4& p2 = vertices[triangle.corners[2]].position;
        const Float3 a{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const Float3 b{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const Float3 n{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        if (Dot(n, n) <= 1e-20) {
            continue;  // degenerate: keeps a zero normal and joins nothing
        }
        triangle.normal = n;
        for (std::uint32_t k = 0; k < 3; ++k) {
            const std::uint32_t first = vertices[triangle.corners[(k + 1) % 3]].weld;
            const std::uint32_t second = vertices[triangle.corners[(k + 2) % 3]].weld;
            if (first != second) {
                // The sorted pair brings both sides of an edge together whichever way each runs;
                // the entry itself keeps the direction.
                pairs[{std::min(first, second), std::max(first, second)}].push_back({t, k, first, second});
            }
        }
    }

    // Corners joined across smooth edges with consistent winding; seams where the UVs part.
    std::vector<std::uint32_t> parent(3 * count);
    for (std::uint32_t c = 0; c < parent.size(); ++c) {
        parent[c] = c;
    }
    const auto find = [&parent](std::uint32_t c) {
        while (parent[c] != c) {
            // Points each visited corner at its grandparent, which shortens the chain for later
            // lookups without changing the root.
            parent[c] = parent[parent[c]];
            c = parent[c];
        }
        return c;
    };
    for (const auto& [pair, edges] : pairs) {
        // One entry is an open border, and with three or more there is no single neighbour to pair
        // with.
        if (edges.size() != 2) {
            continue;
        }
        const Edge& e1 = edges[0];
        const Edge& e2 = edges[1];
        // Two faces with matching winding run along their edge in opposite directions, so first
        // meets second; a pair running the same way is not joined.
        if (e1.triangle == e2.triangle || e1.first != e2.second || e1.second != e2.first) {
            continue;
        }
        Triangle& t1 = triangles[e1.triangle];
        Triangle& t2 = triangles[e2.triangle];
        // Degenerate triangles never enter pairs, so both lengths are above zero here.
        const double nn = Dot(t1.normal, t1.normal) * Dot(t2.normal, t2.normal);
        if (Dot(t1.normal, t2.normal) <= -kParallel * std::sqrt(nn)) {
            continue;  // back to back
        }
        // Because the directions are opposite, corner edge + 1 of one triangle meets corner edge +
        // 2 of the other.
        const std::array<std::pair<std::uint32_t, std::uint32_t>, 2> shared = {
            std::pair{(e1.edge + 1) % 3, (e2.edge + 2) % 3}, std::pair{(e1.edge + 2) % 3, (e2.edge + 1) % 3}};
        bool smooth = true;
        for (const auto& [c1, c2] : shared) {
            smooth = smooth && Aligned(Xyz(vertices[t1.corners[c1]].normal), Xyz(vertices[t2.corners[c2]].normal));
        }
        if (!smooth) {
            continue;  // a crease
        }
        bool seam = false;
        for (const auto& [c1, c2] : shared) {
            // Joined whether or not the coordinates part, so a fan also reaches corners beyond
            // ordinary smooth edges around the same vertex.
            parent[find(3 * e1.triangle + c1)] = find(3 * e2.triangle + c2);
            const Float4& uv1 = vertices[t1.corners[c1]].coordinate;
            const Float4& uv2 = vertices[t2.corners[c2]].coordinate;
            // Compared exactly and before the affine; a difference at either end makes the whole
            // edge a seam.
            seam = seam || uv1[0] != uv2[0] || uv1[1] != uv2[1];
        }
        if (seam) {
            // The added 1 keeps 0 free for no neighbour: triangle 4, edge 2 is stored as 15, and
            // 15 - 1 = 14 gives back 14 / 3 = 4 and 14 mod 3 = 2.
            t1.neighbours[e1.edge] = 3 * e2.triangle + e2.edge + 1;
            t2.neighbours[e2.edge] = 3 * e1.triangle + e1.edge + 1;
            ++result.seam_edge_count;
        }
    }
    if (result.seam_edge_count == 0) {
        result.status = kPicaSeamsNone;
        return true;
    }

    // Fans: every corner that meets a seam corner through smooth edges, emitted once per group.
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> groups;
    for (std::uint32_t c = 0; c < parent.size(); ++c) {
        // Corners are visited in rising order, so each fan lists its corner numbers in rising
        // order, the asking corner included.
        groups[find(c)].push_back(c);
    }
    std::unordered_map<std::uint32_t, std::uint32_t> emitted;
    for (Triangle& triangle : triangles) {
        const auto t = static_cast<std::uint32_t>(&triangle - triangles.data());
        for (std::uint32_t k = 0; k < 3; ++k) {
            if (triangle.neighbours[k] == 0) {
                continue;
            }
            for (const std::uint32_t corner : {(k + 1) % 3, (k + 2) % 3}) {
                const std::uint32_t root = find(3 * t + corner);
                const std::vector<std::uint32_t>& group = groups[root];
                // The first visit fixes where the group starts, and later corners of the group
                // share that range. If the first group has 4 corners, the next one starts at 4.
                const auto [at, first] = emitted.try_emplace(root, static_cast<std::uint32_t>(fans.size()));
                if (first) {
                    fans.insert(fans.end(), group.begin(), group.end());
                }
                triangle.fanStarts[corner] = at->second;
                triangle.fanCounts[corner] = static_cast<std::uint32_t>(group.size());
            }
        }
    }
    result.status = kPicaSeamsReady;
    return true;
}

// Joins neighbouring registers into runs for the byte comparison: 4, 5, 6 and 10 become (4, 3) and
// (10, 1).
void PicaPbrSeamCache::Impl::MaskUniforms(const PicaVertexShaderHookLayout& hooks) {
    MarkUniforms(hooks);
    uniform_runs.clear();
    for (std::uint32_t r = 0; r < kRegisters; ++r) {
        if (!uniform_mask[r]) {
            continue;
        }
        if (!uniform_runs.empty() && uniform_runs.back().first + uniform_runs.back().second == r) {
            ++uniform_runs.back().second;
        } else {
            uniform_runs.emplace_back(r, 1);
        }
    }
}

// Marks the registers that can move a vertex. The projection rows are left out, so a draw that
// differs just in them keeps its words. Reads the skinned member, which must already describe the
// current topology.
void PicaPbrSeamCache::Impl::MarkUniforms(const PicaVertexShaderHookLayout& hooks) {
    uniform_mask.fill(false);
    // Stops at the last register, so a block that would run past the end is cut short.
    const auto rows = [this](std::uint32_t first, std::uint32_t n) {
        for (std::uint32_t r = first; r < first + n && r < kRegisters; ++r) {
            uniform_mask[r] = true;
        }
    };
    rows(hooks.transform.view_first_uniform, 3);
    rows(hooks.transform.model_first_uniform, 3);
    if (!skinned) {
        return;
    }
    const PicaVertexSurfaceLayout& s = hooks.surface;
    for (const PicaVertexUniformComponent* c : {&s.position_scale, &s.bone_index_scale, &s.bone_weight_scale,
                                                &s.bone_count, &s.bone_comparison_x, &s.bone_comparison_y}) {
        rows(c->uniform, 1);
    }
    if (hooks.skeleton.palette_first_uniform < kRegisters) {
        // The count deliberately overshoots: the palette is taken to reach from its first register
        // to the last, so a change in any later register counts as a change of pose.
        rows(hooks.skeleton.palette_first_uniform, kRegisters);
    }
}

// Walks the kept bytes in the order KeepInputs wrote them, the affine first and then each run. Run
// (4, 3), for example, compares 48 bytes from byte 64 of the uniforms. A rebuild zeroes
// content_hash, so bytes kept under other runs are never compared with the new ones.
bool PicaPbrSeamCache::Impl::SameInputs(const PicaAffineUv& uv, std::span<const std::uint8_t> uniforms) const {
    if (content_hash == 0 || content_inputs.size() < sizeof(uv.transform) ||
        std::memcmp(content_inputs.data(), uv.transform.data(), sizeof(uv.transform)) != 0) {
        return false;
    }
    std::size_t at = sizeof(uv.transform);
    for (const auto& [first, count] : uniform_runs) {
        if (std::memcmp(content_inputs.data() + at, uniforms.data() + std::size_t{first} * 16, count * 16) != 0) {
            return false;
        }
        at += count * 16;
    }
    return true;
}

// Must append in the same order and sizes that SameInputs reads, or unchanged draws would no
// longer match.
void PicaPbrSeamCache::Impl::KeepInputs(const PicaAffineUv& uv, std::span<const std::uint8_t> uniforms) {
    const auto* affine = reinterpret_cast<const std::uint8_t*>(uv.transform.data());
    content_inputs.assign(affine, affine + sizeof(uv.transform));
    for (const auto& [first, count] : uniform_runs) {
        const std::uint8_t* bytes = uniforms.data() + std::size_t{first} * 16;
        content_inputs.insert(content_inputs.end(), bytes, bytes + count * 16);
    }
}

// Covers the same bytes as KeepInputs. The value serves as a sign that the words are current;
// should it come out as 0, the next draw just writes them again.
std::uint64_t PicaPbrSeamCache::Impl::Hash(const PicaAffineUv& uv, std::span<const std::uint8_t> uniforms) const {
    std::uint64_t hash = Fnv(kFnvOffset, uv.transform.data(), sizeof(uv.transform));
    for (std::size_t r = 0; r < kRegisters; ++r) {
        if (uniform_mask[r]) {
            hash = Fnv(hash, uniforms.data() + r * 16, 16);  // the decode checked all 96 registers are there
        }
    }
    return hash;
}

// Without rewriteUvs just the three position words of each triangle change, so the rest must still
// hold what an earlier full write left there.
void PicaPbrSeamCache::Impl::WriteWords(bool rewriteUvs) {
    const std::size_t count = triangles.size();
    std::vector<std::array<float, 4>>& words = result.words;
    for (std::size_t t = 0; t < count; ++t) {
        const Triangle& triangle = triangles[t];
        std::array<float, 4>* w = words.data() + kWordsPerTriangle * t;
        if (rewriteUvs) {
            const auto& uv0 = uvs[triangle.corners[0]];
            const auto& uv1 = uvs[triangle.corners[1]];
            const auto& uv2 = uvs[triangle.corners[2]];
            w[0] = {uv0[0], uv0[1], uv1[0], uv1[1]};
            w[1] = {uv2[0], uv2[1], 0.0f, 0.0f};
        }
        for (std::size_t k = 0; k < 3; ++k) {
            const Float3& p = positions[triangle.corners[k]];
            // The fan count is stored as an ordinary number, unlike the neighbours and fan starts
            // below, which are stored as bits.
            w[2 + k] = {p[0], p[1], p[2], static_cast<float>(triangle.fanCounts[k])};
        }
        if (rewriteUvs) {
            w[5] = {Bits(triangle.neighbours[0]), Bits(triangle.neighbours[1]), Bits(triangle.neighbours[2]), 0.0f};
            w[6] = {Bits(triangle.fanStarts[0]), Bits(triangle.fanStarts[1]), Bits(triangle.fanStarts[2]), 0.0f};
        }
    }
    if (rewriteUvs) {
        for (std::size_t i = 0; i < fans.size(); ++i) {
            // Fan entries follow the triangles, four to a word: with 10 triangles, entry 6 goes to
            // word 70 + 1, component 2.
            words[kWordsPerTriangle * count + i / 4][i % 4] = Bits(fans[i]);
        }
    }
}

PicaPbrSeamCache::PicaPbrSeamCache() = default;
// The source is left without state and may be used again, since Resolve creates a new Impl when
// there is none.
PicaPbrSeamCache::PicaPbrSeamCache(PicaPbrSeamCache&& other) noexcept
    : impl_(std::move(other.impl_)), resolves_(other.resolves_) {}
PicaPbrSeamCache& PicaPbrSeamCache::operator=(PicaPbrSeamCache&& other) noexcept {
    // Without this test, assigning a cache to itself would destroy its state in the reset below.
    if (this != &other) {
        impl_.reset();
        impl_ = std::move(other.impl_);
        resolves_ = other.resolves_;
    }
    return *this;
}
// Defaulted here, where Impl is a complete type, so that the owned state can be destroyed.
PicaPbrSeamCache::~PicaPbrSeamCache() = default;

// The returned reference points into this cache's state, so the next Resolve overwrites it and
// destroying the cache ends it. A non-zero key must stand for the same vertex and index data each
// time, since a reused topology does not read them again; key 0 builds anew on every call.
const PicaPbrSeamResult& PicaPbrSeamCache::Resolve(const PicaShadowGeometryView& view,
                                                   const PicaVertexShaderHookLayout& layout, std::uint32_t bools,
                                                   std::span<const std::uint8_t> uniforms, std::uint8_t coordinate,
                                                   bool strip, std::uint64_t key) {
    ++resolves_;
    if (!impl_) {
        impl_ = std::make_unique<Impl>();
    }
    Impl& c = *impl_;
    if (const PicaPbrSeamResolver& resolver = Resolver()) {
        c.result = resolver(view, key);
        return c.result;
    }

    // The range test comes first because it guards the array index; an unusable coordinate set is
    // passed to the decode as null.
    const PicaVertexTextureCoordinateLayout* coordinates =
        coordinate <= 2 && layout.texture_coordinates[coordinate].Available() ? &layout.texture_coordinates[coordinate]
                                                                              : nullptr;
    const PicaAffineUv uv = DecodePicaAffineUv(coordinates, bools, std::as_bytes(uniforms));
    if (uv.status != 0) {
        c.Clear(kPicaSeamsNeedAffineUv);
        return c.result;
    }
    // A draw of the current words with the same booleans and the same compared registers would build a
    // valid pose with the same flags (its validity reads only those registers), so it skips the pose.
    if (c.content_hash != 0 && key != 0 && key == c.key && bools == c.content_bools && strip == c.strip &&
        static_cast<std::uint32_t>(view.baseVertex) == c.vertex_base && uv.attribute == c.coordinate_input &&
        SameLayout(layout, c.layout) && c.SameInputs(uv, uniforms)) {
        return c.result;
    }
    // The identity takes the place of the inverse view, so positions end in the space the view
    // rows map to, not in world space.
    VertexGeometry::Pose pose(layout, bools, uniforms, VertexGeometry::kIdentityMatrix);
    if (!pose.valid) {
        c.Clear(kPicaSeamsNeedTransform);
        return c.result;
    }

    // Everything the topology was derived from must match. Matrix and palette values are absent
    // because they move vertices without changing which ones are joined.
    const bool reuse = key != 0 && key == c.key && SameLayout(layout, c.layout) && uv.attribute == c.coordinate_input &&
                       strip == c.strip && static_cast<std::uint32_t>(view.baseVertex) == c.vertex_base &&
                       pose.skinned == c.skinned && pose.weighted == c.weighted;
    if (!reuse) {
        // Cleared before Build overwrites the old topology, so a build that fails halfway cannot
        // be reused under the former key.
        c.key = 0;
        c.content_hash = 0;
        if (!c.Build(view, layout, uv, pose, strip)) {
            c.Clear(kPicaSeamsIncomplete);
            return c.result;
        }
        c.key = key;
        c.layout = layout;
        c.coordinate_input = uv.attribute;
        c.strip = strip;
        c.vertex_base = static_cast<std::uint32_t>(view.baseVertex);
        c.skinned = pose.skinned;
        c.weighted = pose.weighted;
        // Has to follow the skinned assignment, which decides whether the bone registers are
        // marked.
        c.MaskUniforms(layout);
    }
    if (c.result.seam_edge_count == 0) {
        // A reused build without seams says so again, whatever an earlier failed call left.
        c.result.words.clear();
        c.result.triangle_count = 0;
        c.result.status = kPicaSeamsNone;
        return c.result;
    }

    // Unchanged inputs keep the words. They are compared exactly: a hash that collided would keep
    // positions the draw has left.
    if (c.SameInputs(uv, uniforms)) {
        return c.result;
    }
    const std::uint64_t hash = c.Hash(uv, uniforms);
    c.positions.resize(c.vertices.size());
    for (std::size_t v = 0; v < c.vertices.size(); ++v) {
        const Impl::Vertex& vertex = c.vertices[v];
        // A failure may leave positions partly new; the zero hash set by Clear makes the next draw
        // compute all of them again.
        if (!pose.Position(vertex.position, vertex.boneIndices, vertex.boneWeights, c.positions[v])) {
            c.Clear(kPicaSeamsPoseFailed);
            return c.result;
        }
    }
    // True after a build, after a changed affine, and after Clear has emptied the words.
    const bool rewriteUvs = !c.affine_stored || c.affine != uv.transform || c.result.words.empty();
    if (rewriteUvs) {
        const std::array<float, 6>& m = uv.transform;
        c.uvs.resize(c.vertices.size());
        for (std::size_t v = 0; v < c.vertices.size(); ++v) {
            const float u0 = c.vertices[v].coordinate[0];
            const float v0 = c.vertices[v].coordinate[1];
            // With m = (2, 0, 0.5, 0, 1, 0), the coordinate (0.25, 0.5) becomes (2 x 0.25 + 0.5,
            // 0.5) = (1, 0.5).
            c.uvs[v] = {m[0] * u0 + m[1] * v0 + m[2], m[3] * u0 + m[4] * v0 + m[5]};
        }
        // Rounds the fan entries up to whole words, with zeros in unused slots: 10 triangles and 6
        // entries need 70 + 2 = 72 words.
        c.result.words.assign(kWordsPerTriangle * c.triangles.size() + (c.fans.size() + 3) / 4, std::array<float, 4>{});
    }
    c.WriteWords(rewriteUvs);
    if (rewriteUvs) {
        c.affine = uv.transform;
        c.affine_stored = true;
    }
    c.result.triangle_count = static_cast<std::uint32_t>(c.triangles.size());
    c.result.status = kPicaSeamsReady;
    // Recorded after the words are complete, so the kept inputs describe what the words hold.
    c.content_hash = hash;
    c.KeepInputs(uv, uniforms);
    c.content_bools = bools;
    // Moves on just when words were written here; a kept result leaves it as it was, so a reader
    // can compare it to spot new contents.
    ++c.result.revision;
    return c.result;
}

// Applies to every cache from its next Resolve on; passing an empty resolver brings the normal
// path back.
void SetPicaPbrSeamResolverForTesting(PicaPbrSeamResolver resolver) {
    Resolver() = std::move(resolver);
}

}  // namespace Frelk::RendererDuomar
