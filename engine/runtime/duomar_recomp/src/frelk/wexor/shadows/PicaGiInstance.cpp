/*
 * Turns one draw into a triangle mesh with a transform and bounds. An unskinned draw with a key is
 * kept in model space and its mesh is held in the caller's cache, so a later draw with the same
 * key needs just a new matrix. Other draws, and those whose vertices do not suit a shared mesh,
 * are posed vertex by vertex into world space under an identity transform. An empty instance is
 * the answer when neither way yields a mesh.
 */
#include "frelk/wexor/shadows/PicaGiInstance.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

#include "frelk/wexor/shadows/geometry/VertexAttributeStream.h"
#include "frelk/wexor/shadows/geometry/VertexGeometryKey.h"
#include "frelk/wexor/shadows/geometry/VertexGeometryPose.h"

namespace Frelk::RendererDuomar {

namespace {

using VertexGeometry::Matrix4;

// The geometry key with its placement: equal to the shadow caster's geometry key for the same key and
// matrix; 0 when an element is out of range.
std::uint64_t PlacementSignature(std::uint64_t key, const Matrix4& matrix) {
    return VertexGeometry::PlacementKey(key, matrix).value_or(0);
}

// The first point sets both ends, so an empty box never pulls the origin into the bounds.
void Widen(ShadowBounds& bounds, const std::array<float, 3>& p) {
    if (!bounds.valid) {
        bounds = {p, p, true};
        return;
    }
    for (int axis = 0; axis < 3; ++axis) {
        bounds.min[axis] = std::min(bounds.min[axis], p[axis]);
        bounds.max[axis] = std::max(bounds.max[axis], p[axis]);
    }
}

// Corners that repeat a vertex number are dropped, which removes strip restarts: 0 1 2 2 3 yields
// just the triangle 0 1 2. In a list, one or two corners left at the end are ignored.
void AppendTriangles(PicaSceneTopology topology, const std::vector<std::uint32_t>& corners,
                     std::vector<std::uint32_t>& indices) {
    const std::size_t step = topology == PicaSceneTopology::TriangleStrip ? 1 : 3;
    for (std::size_t i = 0; i + 2 < corners.size(); i += step) {
        const std::uint32_t a = corners[i];
        const std::uint32_t b = corners[i + 1];
        const std::uint32_t c = corners[i + 2];
        if (a != b && b != c && a != c) {
            indices.insert(indices.end(), {a, b, c});
        }
    }
}

// Reads each distinct vertex of the draw once, in order of first use, and places it through `place`,
// which answers the mesh-space point or nothing (a failed vertex fails the mesh).
template <typename Place>
std::shared_ptr<PicaGiTriangleMesh> BuildMesh(const PicaShadowGeometryView& view, PicaSceneTopology topology,
                                              Place place) {
    auto mesh = std::make_shared<PicaGiTriangleMesh>();
    std::unordered_map<std::uint32_t, std::uint32_t> numbers;
    numbers.max_load_factor(1.0f);
    numbers.reserve(view.elementCount);
    std::vector<std::uint32_t> corners;
    corners.reserve(view.elementCount);
    for (std::uint32_t i = 0; i < view.elementCount; ++i) {
        const std::optional<std::uint32_t> vertex = VertexGeometry::VertexIndex(view, i);
        if (!vertex) {
            return nullptr;
        }
        // The number given is the slot the vertex takes in the push_back below, so the two must
        // stay in step: draw indices 7 9 7 become corners 0 1 0 over two vertices.
        const auto [it, added] = numbers.try_emplace(*vertex, static_cast<std::uint32_t>(mesh->vertices.size()));
        if (added) {
            const std::optional<std::array<float, 3>> p = place(*vertex);
            if (!p) {
                return nullptr;
            }
            mesh->vertices.push_back(*p);
            Widen(mesh->bounds, *p);
        }
        corners.push_back(it->second);
    }
    AppendTriangles(topology, corners, mesh->indices);
    return mesh;
}

// Boxes the eight moved corners, which encloses the moved mesh but can be looser than a box of its
// vertices. Each bit of corner picks max on one axis: 5 takes max x, min y, max z.
ShadowBounds TransformedBox(const ShadowBounds& box, const Matrix4& matrix) {
    ShadowBounds out;
    if (!box.valid) {
        return out;
    }
    for (int corner = 0; corner < 8; ++corner) {
        const std::array<float, 4> p{(corner & 1) ? box.max[0] : box.min[0], (corner & 2) ? box.max[1] : box.min[1],
                                     (corner & 4) ? box.max[2] : box.min[2], 1.0f};
        Widen(out, VertexGeometry::TransformPoint(matrix, p));
    }
    return out;
}

}  // namespace

// A cache hit returns the stored mesh without reading vertices or indices, so a non-zero key must
// change whenever they or the topology do. Key 0 means no identity and leaves the cache alone.
PicaGiInstance BuildPicaGiInstance(const PicaShadowGeometryView& view, PicaSceneTopology topology,
                                   const PicaVertexShaderHookLayout& layout, std::uint32_t bools,
                                   std::span<const std::uint8_t> uniforms, const std::array<float, 16>& viewToWorld,
                                   std::uint64_t key, PicaGiGeometryCache& cache) {
    if (!layout.transform.Available() || view.elementCount < 3) {
        return {};
    }
    VertexGeometry::Pose pose(layout, bools, uniforms, viewToWorld);
    if (!pose.valid) {
        return {};
    }
    const VertexGeometry::PoseInputStreams streams =
        VertexGeometry::ResolvePoseInputs(view, layout, pose.skinned, pose.weighted);
    // Skinned vertices move with their own bones, so no single matrix could place a shared mesh
    // for them.
    if (key != 0 && !pose.skinned) {
        // The pose's view matrix is already the inverse view times the view rows.
        const Matrix4 world = VertexGeometry::MultiplyAffine(pose.view_matrix, pose.model_matrix);
        std::shared_ptr<const PicaGiTriangleMesh> mesh = cache.key == key ? cache.mesh : nullptr;
        if (!mesh) {
            bool rigid = true;
            auto built = BuildMesh(view, topology, [&](std::uint32_t vertex) -> std::optional<std::array<float, 3>> {
                std::array<float, 4> p{};
                if (!streams.positions.Read(vertex, p)) {
                    return std::nullopt;
                }
                // The mesh stores three components and the transform takes the fourth as 1, so a
                // single vertex with another w rules out the shared mesh.
                rigid = rigid && p[3] == 1.0f;
                return std::array<float, 3>{p[0], p[1], p[2]};
            });
            // When a read failed or a w was not 1, the cache keeps its former mesh and the draw
            // goes on to the world-space path.
            if (built && rigid) {
                mesh = std::move(built);
                cache.key = key;
                cache.mesh = mesh;
            }
        }
        if (mesh) {
            PicaGiInstance instance;
            // Must come before the next line, which moves the mesh pointer away.
            instance.bounds = TransformedBox(mesh->bounds, world);
            instance.mesh = std::move(mesh);
            instance.transform = world;
            instance.placementSignature = PlacementSignature(key, world);
            return instance;
        }
    }
    // World space: posed, skinning included.
    auto mesh = BuildMesh(view, topology, [&](std::uint32_t vertex) -> std::optional<std::array<float, 3>> {
        std::array<float, 4> p{};
        std::array<float, 4> indices{};
        std::array<float, 4> weights{};
        if (!streams.Read(vertex, p, indices, weights)) {
            return std::nullopt;
        }
        std::array<float, 3> out{};
        if (!pose.Position(p, indices, weights, out)) {
            return std::nullopt;
        }
        return out;
    });
    if (!mesh) {
        return {};
    }
    // The points are already in world space, so the mesh bounds serve unchanged. This mesh belongs
    // to one pose and is not cached.
    PicaGiInstance instance;
    instance.bounds = mesh->bounds;
    instance.mesh = std::move(mesh);
    instance.transform = VertexGeometry::kIdentityMatrix;
    return instance;
}

}  // namespace Frelk::RendererDuomar
