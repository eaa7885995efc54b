#include "frelk/wexor/shadows/PicaShadowCaster.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "frelk/wexor/shadows/geometry/VertexAttributeStream.h"
#include "frelk/wexor/shadows/geometry/VertexGeometryKey.h"
#include "frelk/wexor/shadows/geometry/VertexGeometryPose.h"

namespace Frelk::RendererDuomar {

namespace {

using VertexGeometry::Matrix4;

constexpr std::uint8_t kRigidKeyed = 1;
constexpr std::uint8_t kRigidUnkeyed = 2;
constexpr std::uint8_t kSkinned = 3;
constexpr std::uint8_t kNotAffine = 4;

// How far an anchored draw may move and still keep its identity: a 128th of a unit in translation, no
// change at all in the last row, and about one float step of a unit-scale rotation in the linear part.
constexpr double kAnchorTranslationTolerance = 0.0078125;
constexpr double kAnchorLinearTolerance = 7.62939453125e-6;

// The box pad: a fixed margin, a 65,536th of the model's extent and two float steps of the world position.
constexpr float kPadBase = 0.05f;
constexpr float kPadPerModelSize = 1.0f / 65536.0f;
constexpr float kPadPerWorldMagnitude = 2e-5f;

std::function<VirtualShadowCaster(const PicaShadowCasterRequest&)>& Builder() {
    static std::function<VirtualShadowCaster(const PicaShadowCasterRequest&)> builder;
    return builder;
}

bool AnchorHolds(const PicaShadowCasterAnchor& anchor, const Matrix4& world) {
    for (std::size_t i = 0; i < world.size(); ++i) {
        if (!std::isfinite(world[i])) {
            return false;
        }
        const double difference = std::fabs(double{world[i]} - double{anchor.matrix[i]});
        const bool lastRow = i % 4 == 3;
        const bool translation = i >= 12 && !lastRow;
        const double tolerance = lastRow ? 0.0 : translation ? kAnchorTranslationTolerance : kAnchorLinearTolerance;
        if (difference > tolerance) {
            return false;
        }
    }
    return true;
}

VirtualShadowCaster Caster(const ShadowBounds& bounds, std::uint64_t identity, std::uint8_t kind,
                           std::uint64_t geometryKey) {
    VirtualShadowCaster caster;
    caster.bounds = bounds;
    caster.contentIdentity = identity;
    caster.buildKind = kind;
    caster.geometryKey = geometryKey;
    return caster;
}

struct PosedBox {
    ShadowBounds bounds;
    bool rigid = true;  // every position had w = 1
};

std::optional<PosedBox> PoseVertices(const PicaShadowGeometryView& view, const PicaVertexShaderHookLayout& layout,
                                     VertexGeometry::Pose& pose) {
    const VertexGeometry::PoseInputStreams streams =
        VertexGeometry::ResolvePoseInputs(view, layout, pose.skinned, pose.weighted);
    PosedBox box;
    float modelSize = 0.0f;
    for (std::uint32_t i = 0; i < view.elementCount; ++i) {
        const std::optional<std::uint32_t> vertex = VertexGeometry::VertexIndex(view, i);
        std::array<float, 4> position{};
        std::array<float, 4> boneIndices{};
        std::array<float, 4> boneWeights{};
        if (!vertex || !streams.Read(*vertex, position, boneIndices, boneWeights)) {
            return std::nullopt;
        }
        modelSize = std::max(modelSize, std::fabs(position[0]) + std::fabs(position[1]) + std::fabs(position[2]));
        if (!pose.skinned) {
            box.rigid = box.rigid && position[3] == 1.0f;
        }
        std::array<float, 3> p{};
        if (!pose.Position(position, boneIndices, boneWeights, p)) {
            return std::nullopt;
        }
        if (!box.bounds.valid) {
            box.bounds = {p, p, true};
        }
        for (int axis = 0; axis < 3; ++axis) {
            box.bounds.min[axis] = std::min(box.bounds.min[axis], p[axis]);
            box.bounds.max[axis] = std::max(box.bounds.max[axis], p[axis]);
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        const float magnitude = std::max(std::fabs(box.bounds.min[axis]), std::fabs(box.bounds.max[axis]));
        const float pad = kPadBase + modelSize * kPadPerModelSize + kPadPerWorldMagnitude * magnitude;
        box.bounds.min[axis] -= pad;
        box.bounds.max[axis] += pad;
    }
    return box;
}

VirtualShadowCaster BuildCaster(const PicaShadowGeometryView& view, const PicaVertexShaderHookLayout& layout,
                                std::uint32_t bools, std::span<const std::uint8_t> uniforms, const Matrix4& viewToWorld,
                                std::uint64_t key, PicaShadowCasterCache& cache, PicaShadowCasterAnchor* anchor) {
    const PicaVertexTransformLayout& transform = layout.transform;
    if (!transform.Available() || view.elementCount == 0) {
        return {};
    }
    const auto viewRows = VertexGeometry::ReadAffineRows(uniforms, transform.view_first_uniform);
    const auto modelRows = VertexGeometry::ReadAffineRows(uniforms, transform.model_first_uniform);
    if (!viewRows || !modelRows) {
        return {};
    }
    const bool skinned = VertexGeometry::PoseSkinned(layout, bools);
    if (skinned && !VertexGeometry::PoseSurfaceUsable(layout.surface)) {
        return {};
    }
    Matrix4 world{};
    std::uint64_t geometryKey = 0;
    if (key != 0 && !skinned) {
        world = VertexGeometry::MultiplyAffine(VertexGeometry::MultiplyAffine(viewToWorld, *viewRows), *modelRows);
        // The cache remembers the exact placement it last hashed: a draw that has not moved at all skips
        // the hash, which is most of a warm build's cost.
        const bool hashed = key == cache.hashedKey && world == cache.hashedMatrix && cache.key != 0;
        if (anchor != nullptr && anchor->valid && anchor->key == key && AnchorHolds(*anchor, world)) {
            const std::uint64_t anchored = hashed ? cache.key : *VertexGeometry::PlacementKey(key, world, false);
            return Caster(anchor->bounds, anchor->identity, kRigidKeyed, anchored);
        }
        if (hashed) {
            geometryKey = cache.key;
        } else {
            const std::optional<std::uint64_t> placed = VertexGeometry::PlacementKey(key, world);
            if (!placed) {
                return {};
            }
            geometryKey = *placed;
        }
        if (anchor == nullptr && cache.key == geometryKey && cache.bounds.valid) {
            return Caster(cache.bounds, geometryKey, kRigidKeyed, geometryKey);
        }
    }
    VertexGeometry::Pose pose(layout, bools, uniforms, viewToWorld);
    if (!pose.valid) {
        return {};
    }
    const std::optional<PosedBox> box = PoseVertices(view, layout, pose);
    if (!box) {
        return {};
    }
    if (box->rigid && geometryKey != 0) {
        cache = {geometryKey, box->bounds, key, world};
    }
    const std::uint8_t kind = skinned ? kSkinned : !box->rigid ? kNotAffine : geometryKey ? kRigidKeyed : kRigidUnkeyed;
    if (kind != kRigidKeyed) {
        if (anchor != nullptr) {
            anchor->valid = false;
        }
        const std::uint64_t identity = box->rigid ? geometryKey : 0;
        return Caster(box->bounds, identity, kind, identity);
    }
    if (anchor == nullptr) {
        return Caster(box->bounds, geometryKey, kind, geometryKey);
    }
    // A fresh generation hands out a fresh identity, so the page cache redraws what the caster touches.
    ++anchor->generation;
    const std::uint64_t identity = VertexGeometry::Hash(geometryKey, anchor->generation);
    anchor->matrix = world;
    anchor->bounds = box->bounds;
    anchor->key = key;
    anchor->identity = identity == 0 ? 1 : identity;
    anchor->valid = true;
    return Caster(box->bounds, anchor->identity, kind, geometryKey);
}

}  // namespace

VirtualShadowCaster BuildPicaShadowCaster(const PicaShadowGeometryView& geometry,
                                          const PicaVertexShaderHookLayout& hookLayout, std::uint32_t booleanWord,
                                          std::span<const std::uint8_t> floatUniforms,
                                          const std::array<float, 16>& inverseView, std::uint64_t key,
                                          PicaShadowCasterCache& cache, PicaShadowCasterAnchor* anchor) {
    if (const auto& builder = Builder()) {
        return builder({&geometry, &hookLayout, booleanWord, floatUniforms, &inverseView, key, anchor});
    }
    return BuildCaster(geometry, hookLayout, booleanWord, floatUniforms, inverseView, key, cache, anchor);
}

void SetPicaShadowCasterBuilderForTesting(std::function<VirtualShadowCaster(const PicaShadowCasterRequest&)> builder) {
    Builder() = std::move(builder);
}

}  // namespace Frelk::RendererDuomar
