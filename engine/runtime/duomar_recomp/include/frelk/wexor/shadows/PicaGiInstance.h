#pragma once
// A draw's prepared geometry as a triangle mesh placed in the world: a shared, immutable mesh, the transform
// that places it, its world box and a placement signature. Global illumination and the water side path
// read it. A rigid draw the caller can identify (a non-zero key) keeps its mesh in model space, read once
// and shared across frames through the geometry's cache; every other draw (no key, skinned, a position
// with w other than 1) is posed into world space on each call, with the identity transform and signature
// 0. Corners that repeat a vertex index share one mesh vertex; degenerate triangles are left out.
//
// Every failure (an incomplete transform record, fewer than three elements, an index or vertex outside the
// view's bytes, a value that is not finite) answers the empty instance, which callers treat as absent.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "frelk/interfaces/PicaVertexShaderHookLayout.h"
#include "frelk/wexor/scene/PicaSceneRecords.h"
#include "frelk/wexor/shadows/PicaShadowGeometryView.h"
#include "frelk/wexor/shadows/VirtualShadowCaster.h"

namespace Frelk::RendererDuomar {

struct PicaGiTriangleMesh {
    std::vector<std::array<float, 3>> vertices;  // one per distinct vertex index, in order of first use
    std::vector<std::uint32_t> indices;          // three per triangle
    ShadowBounds bounds;                         // in the mesh's own space
};

struct PicaGiInstance {
    std::shared_ptr<const PicaGiTriangleMesh> mesh;  // null in an empty instance
    std::array<float, 16> transform{};               // mesh space to world space, column-major
    ShadowBounds bounds;                             // in world space
    std::uint64_t placementSignature = 0;
};

// What the builder keeps between frames for one geometry: the model-space mesh of its last rigid key.
struct PicaGiGeometryCache {
    std::uint64_t key = 0;
    std::shared_ptr<const PicaGiTriangleMesh> mesh;
};

PicaGiInstance BuildPicaGiInstance(const PicaShadowGeometryView& geometry, PicaSceneTopology topology,
                                   const PicaVertexShaderHookLayout& hookLayout, std::uint32_t booleanWord,
                                   std::span<const std::uint8_t> floatUniforms,
                                   const std::array<float, 16>& viewToWorld, std::uint64_t key,
                                   PicaGiGeometryCache& cache);

}  // namespace Frelk::RendererDuomar
