/*
 * Turns one draw's geometry and uniforms into a shadow caster: a padded world-space box, an
 * identity for its content and a kind. Posing the vertices is the costly step, so cheaper answers
 * are tried first: the placement memo skips the matrix work, a held anchor returns its stored box
 * and identity, and without an anchor a one-entry box cache may answer. When none does, the
 * vertices are posed, and the cache, memo and anchor are refilled for later draws. Skinned draws
 * and draws with key 0 skip these shortcuts and are posed afresh.
 */
#include "frelk/wexor/shadows/PicaShadowCaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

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

// Compares against the matrix stored when the anchor was filled, not against the last frame's, so
// slow drift adds up and finally breaks the anchor instead of being accepted step by step.
bool AnchorHolds(const PicaShadowCasterAnchor& anchor, const Matrix4& world) {
    for (std::size_t i = 0; i < world.size(); ++i) {
        if (!std::isfinite(world[i])) {
            return false;
        }
        const double difference = std::fabs(double{world[i]} - double{anchor.matrix[i]});
        // Matrices are column-major: elements 3, 7, 11 and 15 form the last row, and 12 to 14 the
        // translation. So i = 13 may differ by 0.0078125, while i = 15 must match exactly.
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

// Poses the vertex of each element and grows a box around the results. One vertex that cannot be
// indexed, read or posed discards the whole box, since a partial one could miss geometry. The
// caller has already turned away draws with no elements, so the box holds at least one point when
// it is padded.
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
        // A skinned pose leaves the flag true; BuildCaster tests for skinning first when it picks
        // the kind.
        if (!pose.skinned) {
            box.rigid = box.rigid && position[3] == 1.0f;
        }
        std::array<float, 3> p{};
        if (!pose.Position(position, boneIndices, boneWeights, p)) {
            return std::nullopt;
        }
        // The first point seeds both corners; starting from zeros would stretch the box to the
        // origin.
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
        // For a model size of 100 and a world magnitude of 1000 the pad is 0.05 + 0.0015 + 0.02,
        // about 0.0715 on both sides of the axis.
        const float pad = kPadBase + modelSize * kPadPerModelSize + kPadPerWorldMagnitude * magnitude;
        box.bounds.min[axis] -= pad;
        box.bounds.max[axis] += pad;
    }
    return box;
}

constexpr std::uint64_t kRegisterBytes = 16;
constexpr std::size_t kRowsBytes = 3 * kRegisterBytes;

// The three rows of uniforms from `firstRegister`, or null when the span ends before them.
const std::uint8_t* RowBytes(std::span<const std::uint8_t> uniforms, std::uint32_t firstRegister) {
    // Widened to 64 bits before multiplying, so a large register number cannot wrap to a small
    // offset. Register 4 starts at byte 64 and needs a span of at least 112 bytes.
    const std::uint64_t offset = std::uint64_t{firstRegister} * kRegisterBytes;
    return uniforms.size() < offset + kRowsBytes ? nullptr : uniforms.data() + offset;
}

// Whether the memo was filled for exactly these inputs (bit for bit), so its placement and geometry key
// are what multiplying and hashing them again would give. Bytes that were read once as finite rows are
// finite again.
bool Remembered(const PicaShadowCasterPlacementMemo& memo, std::uint64_t key,
                const PicaVertexTransformLayout& transform, std::span<const std::uint8_t> uniforms,
                const Matrix4& viewToWorld) {
    if (memo.key != key || memo.viewRegister != transform.view_first_uniform ||
        memo.modelRegister != transform.model_first_uniform) {
        return false;
    }
    // The spans are looked up again because this draw's uniforms may be shorter than those the
    // memo was filled from.
    const std::uint8_t* viewRows = RowBytes(uniforms, memo.viewRegister);
    const std::uint8_t* modelRows = RowBytes(uniforms, memo.modelRegister);
    return viewRows != nullptr && modelRows != nullptr && std::memcmp(viewRows, memo.rows.data(), kRowsBytes) == 0 &&
           std::memcmp(modelRows, memo.rows.data() + kRowsBytes, kRowsBytes) == 0 &&
           std::memcmp(viewToWorld.data(), memo.inverseView.data(), sizeof(Matrix4)) == 0;
}

// Fills the memo in place (a warm path runs this, and a copy of the record would cost as much as the rest).
void Remember(PicaShadowCasterPlacementMemo& memo, std::uint64_t key, const PicaVertexTransformLayout& transform,
              std::span<const std::uint8_t> uniforms, const Matrix4& viewToWorld, const Matrix4& world,
              const VertexGeometry::QuantisedPlacement& quantised, std::uint64_t geometryKey) {
    memo.key = key;
    memo.viewRegister = transform.view_first_uniform;
    memo.modelRegister = transform.model_first_uniform;
    memo.inverseView = viewToWorld;
    // The pointer from RowBytes is not checked here, so both row blocks must lie inside the
    // uniforms. BuildCaster calls this after ReadAffineRows has accepted both registers.
    std::memcpy(memo.rows.data(), RowBytes(uniforms, memo.viewRegister), kRowsBytes);
    std::memcpy(memo.rows.data() + kRowsBytes, RowBytes(uniforms, memo.modelRegister), kRowsBytes);
    memo.world = world;
    memo.quantised = quantised;
    memo.geometryKey = geometryKey;
}

// An empty caster comes back when the draw has no transform layout, no elements, unusable rows or
// a vertex that cannot be posed. The anchor is optional: with one, the identity belongs to the
// anchor and survives small moves; without one, the identity is the geometry key of the quantised
// placement.
VirtualShadowCaster BuildCaster(const PicaShadowGeometryView& view, const PicaVertexShaderHookLayout& layout,
                                std::uint32_t bools, std::span<const std::uint8_t> uniforms, const Matrix4& viewToWorld,
                                std::uint64_t key, PicaShadowCasterCache& cache, PicaShadowCasterAnchor* anchor) {
    const PicaVertexTransformLayout& transform = layout.transform;
    if (!transform.Available() || view.elementCount == 0) {
        return {};
    }
    const bool skinned = VertexGeometry::PoseSkinned(layout, bools);
    // A skinned draw can change shape while its matrices stay put, so a placement key would not
    // describe its content.
    const bool keyed = key != 0 && !skinned;
    const bool remembered = keyed && Remembered(cache.placement, key, transform, uniforms, viewToWorld);
    Matrix4 world{};
    std::uint64_t geometryKey = 0;
    std::optional<VertexGeometry::QuantisedPlacement> quantised;  // of a placement not remembered yet
    if (remembered) {
        world = cache.placement.world;
        geometryKey = cache.placement.geometryKey;
    } else {
        const auto viewRows = VertexGeometry::ReadAffineRows(uniforms, transform.view_first_uniform);
        const auto modelRows = VertexGeometry::ReadAffineRows(uniforms, transform.model_first_uniform);
        if (!viewRows || !modelRows) {
            return {};
        }
        if (skinned && !VertexGeometry::PoseSurfaceUsable(layout.surface)) {
            return {};
        }
        if (keyed) {
            // Applied right to left: model to view by the model rows and view rows, then back to
            // world by viewToWorld. The camera's part cancels except for rounding, which the
            // quantiser and the anchor tolerances absorb.
            world = VertexGeometry::MultiplyAffine(VertexGeometry::MultiplyAffine(viewToWorld, *viewRows), *modelRows);
            quantised = VertexGeometry::QuantisePlacement(world);
            std::optional<std::uint64_t> placed;
            if (quantised) {
                const PicaShadowCasterPlacementMemo& memo = cache.placement;
                // A moving camera changes the raw rows, so Remembered fails, yet the product often
                // falls in the same quantised cell. The hash depends on just the key and that
                // cell, so the stored one is reused.
                placed = memo.key == key && memo.quantised == *quantised
                             ? memo.geometryKey
                             : VertexGeometry::HashPlacement(key, *quantised);
            }
            // A held anchor answers even for a placement beyond the quantiser's range (its key unchecked).
            if (anchor != nullptr && anchor->valid && anchor->key == key && AnchorHolds(*anchor, world)) {
                const std::uint64_t anchored = placed ? *placed : *VertexGeometry::PlacementKey(key, world, false);
                // A placement that could not be quantised is not remembered, since the memo stores
                // the quantised form as well.
                if (placed) {
                    Remember(cache.placement, key, transform, uniforms, viewToWorld, world, *quantised, anchored);
                }
                return Caster(anchor->bounds, anchor->identity, kRigidKeyed, anchored);
            }
            // Without a holding anchor, a placement beyond the quantiser's range has no usable
            // key, so the draw yields an empty caster.
            if (!placed) {
                return {};
            }
            geometryKey = *placed;
        }
    }
    if (keyed) {
        // The placement the anchor was filled with holds without comparing element by element.
        if (remembered && anchor != nullptr && anchor->valid && anchor->key == key &&
            (std::memcmp(anchor->matrix.data(), world.data(), sizeof(Matrix4)) == 0 || AnchorHolds(*anchor, world))) {
            return Caster(anchor->bounds, anchor->identity, kRigidKeyed, geometryKey);
        }
        // Limited to draws without an anchor. An anchored draw whose anchor failed has to go on to
        // the end, where its generation rises and it gets a new identity.
        if (anchor == nullptr && cache.key == geometryKey && cache.bounds.valid) {
            if (quantised) {
                Remember(cache.placement, key, transform, uniforms, viewToWorld, world, *quantised, geometryKey);
            }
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
    // Boxes with a w other than 1 stay out of the cache because a cache hit reports kRigidKeyed,
    // which would be wrong for them. Skinned and unkeyed draws are kept out by their geometry key
    // of 0.
    if (box->rigid && geometryKey != 0) {
        cache.key = geometryKey;
        cache.bounds = box->bounds;
        if (quantised) {
            Remember(cache.placement, key, transform, uniforms, viewToWorld, world, *quantised, geometryKey);
        }
    }
    // The order matters: skinning wins, then a w other than 1, and what is left is split by
    // whether it has a geometry key.
    const std::uint8_t kind = skinned ? kSkinned : !box->rigid ? kNotAffine : geometryKey ? kRigidKeyed : kRigidUnkeyed;
    if (kind != kRigidKeyed) {
        if (anchor != nullptr) {
            // The stored box and identity belong to a rigid keyed draw, so they must not answer
            // for this record again until it is refilled.
            anchor->valid = false;
        }
        // A non-affine draw gives up its key here, so the caster carries 0 as both identity and
        // geometry key.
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
    // Zero is what casters without an identity carry, so a hash that happens to be 0 is moved to
    // 1.
    anchor->identity = identity == 0 ? 1 : identity;
    anchor->valid = true;
    // The identity changes with the anchor's generation, while the geometry key still names the
    // current placement. While the anchor holds, the reverse can occur: a small move alters the
    // geometry key and leaves the identity alone.
    return Caster(box->bounds, anchor->identity, kind, geometryKey);
}

}  // namespace

VirtualShadowCaster BuildPicaShadowCaster(const PicaShadowGeometryView& geometry,
                                          const PicaVertexShaderHookLayout& hookLayout, std::uint32_t booleanWord,
                                          std::span<const std::uint8_t> floatUniforms,
                                          const std::array<float, 16>& inverseView, std::uint64_t key,
                                          PicaShadowCasterCache& cache, PicaShadowCasterAnchor* anchor) {
    return BuildCaster(geometry, hookLayout, booleanWord, floatUniforms, inverseView, key, cache, anchor);
}

}  // namespace Frelk::RendererDuomar
