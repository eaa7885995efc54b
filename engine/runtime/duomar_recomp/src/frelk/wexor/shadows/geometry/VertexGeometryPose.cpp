/*
 * Recomputes on the CPU where a vertex shader would place a vertex, from the shader's uniforms.
 * The Pose constructor runs Build, which reads the matrices, scales and influence switches and
 * sets valid; Position then transforms one vertex at a time. Unskinned vertices go through the
 * model and view matrices, skinned ones through a weighted sum of bone matrices that Bone builds
 * on demand and caches. Missing or non-finite input makes a step fail rather than give an
 * approximate position.
 */
#include "frelk/wexor/shadows/geometry/VertexGeometryPose.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Frelk::RendererDuomar::VertexGeometry {

namespace {

constexpr std::uint64_t kRegisterBytes = 16;
// A matrix at register 93 takes 93, 94 and 95.
constexpr std::uint32_t kLastBoneRow = 93;  // the first of a bone's three rows must leave room for them
constexpr float kLastBoneIndex = 95.0f;

// Numbers above 15 read as false, which also keeps the shift within the width of the word.
bool Bit(std::uint32_t bools, std::uint8_t bit) {
    return bit <= 15 && ((bools >> bit) & 1u) != 0;
}

// A uniform component as the program reads it; NaN (failing every later check) when the span ends first.
float Component(std::span<const std::uint8_t> uniforms, const PicaVertexUniformComponent& component) {
    if (!component.Available() || uniforms.size() < (std::uint64_t{component.uniform} + 1) * kRegisterBytes) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    float value = 0.0f;
    std::memcpy(&value, uniforms.data() + component.uniform * kRegisterBytes + component.component * 4u, sizeof(value));
    return value;
}

bool Finite(const std::array<float, 3>& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

}  // namespace

// Uses the same test as Pose::Build, so a caller can learn whether bones are in play without
// building a Pose.
bool PoseSkinned(const PicaVertexShaderHookLayout& layout, std::uint32_t bools) {
    return layout.skeleton.Available() && Bit(bools, layout.skeleton.enable_boolean_uniform);
}

bool PoseSurfaceUsable(const PicaVertexSurfaceLayout& surface) {
    return surface.Available() && surface.SkinnedNormalsAvailable() && surface.position_scale.Available();
}

// Build keeps a pointer to layout.skeleton and Bone reads through it later, so the layout must
// outlive the Pose.
Pose::Pose(const PicaVertexShaderHookLayout& layout, std::uint32_t bools, std::span<const std::uint8_t> span,
           const Matrix4& extra)
    : uniforms(span) {
    valid = Build(layout, bools, extra);
}

bool Pose::Build(const PicaVertexShaderHookLayout& layout, std::uint32_t bools, const Matrix4& extra) {
    skeleton = layout.skeleton.Available() ? &layout.skeleton : nullptr;
    const PicaVertexTransformLayout& transform = layout.transform;
    if (!transform.Available()) {
        return false;
    }
    const auto view = ReadAffineRows(uniforms, transform.view_first_uniform);
    if (!view) {
        return false;
    }
    const auto model = ReadAffineRows(uniforms, transform.model_first_uniform);
    if (!model) {
        return false;
    }
    model_matrix = *model;
    // The extra transform is applied after the view and reaches both paths, since skinning also
    // uses view_matrix.
    view_matrix = Multiply(extra, *view);
    if (skeleton == nullptr) {
        return true;
    }
    skinned = Bit(bools, skeleton->enable_boolean_uniform);
    if (!skinned) {
        return true;
    }
    weighted = Bit(bools, skeleton->multiple_influence_boolean_uniform);
    const PicaVertexSurfaceLayout& surface = layout.surface;
    // Required only once skinning is on; an unskinned pose has already returned and does without
    // these scales.
    if (!PoseSurfaceUsable(surface)) {
        return false;
    }
    position_scale = Component(uniforms, surface.position_scale);
    bone_index_scale = Component(uniforms, surface.bone_index_scale);
    bone_weight_scale = Component(uniforms, surface.bone_weight_scale);
    if (!std::isfinite(position_scale) || !std::isfinite(bone_index_scale) || !std::isfinite(bone_weight_scale)) {
        return false;
    }
    // Without weighting a single influence is used whatever the skeleton's maximum; with it, at
    // most four.
    influence_count = std::min<std::uint8_t>(skeleton->maximum_influences, weighted ? 4 : 1);
    influence_active[1] = weighted;
    if (!weighted) {
        return true;
    }
    const float count = Component(uniforms, surface.bone_count);
    if (!std::isfinite(count)) {
        return false;
    }
    // The program compares the bone count with one threshold per extra influence and skips the influence
    // when the count falls short of it.
    if (influence_count >= 3) {
        const float threshold = Component(uniforms, surface.bone_comparison_x);
        if (!std::isfinite(threshold)) {
            return false;
        }
        // With a bone count of 3, a threshold of 3 enables this influence and a threshold of 4
        // would disable it.
        influence_active[2] = threshold <= count;
    }
    if (influence_count == 4) {
        const float threshold = Component(uniforms, surface.bone_comparison_y);
        if (!std::isfinite(threshold)) {
            return false;
        }
        influence_active[3] = threshold <= count;
    }
    return true;
}

// The offset counts registers from the start of the palette, not bones: palette start 10 and
// offset 12 read registers 22 to 24. The first use of an offset fills the cache, so concurrent
// calls on one Pose need outside locking. A failure is not cached and is tried again next time.
const Matrix4* Pose::Bone(std::uint32_t offset) {
    if (bone_ready[offset]) {
        return &bone_matrices[offset];
    }
    const std::uint32_t row = std::uint32_t{skeleton->palette_first_uniform} + offset;
    if (row > kLastBoneRow) {
        return nullptr;
    }
    const auto bone = ReadAffineRows(uniforms, row);
    if (!bone) {
        return nullptr;
    }
    // The view's linear part only: the view translation is added once, after the weighted sum.
    Matrix4 linear = view_matrix;
    linear[12] = linear[13] = linear[14] = 0.0f;
    // Only the view's own translation was cleared; the bone's translation remains and is rotated
    // into view space by this product.
    bone_matrices[offset] = Multiply(linear, *bone);
    bone_ready[offset] = true;
    return &bone_matrices[offset];
}

// An early failure leaves out untouched, whereas a non-finite result is written and then reported
// as false.
bool Pose::Position(const std::array<float, 4>& position, const std::array<float, 4>& bone_indices,
                    const std::array<float, 4>& bone_weights, std::array<float, 3>& out) {
    if (!valid) {
        return false;
    }
    std::array<float, 3> result{};
    if (!skinned) {
        const std::array<float, 3> q = TransformPoint(model_matrix, position);
        // The input's fourth component is used with the model matrix, then replaced by 1 so the
        // view translation applies in full.
        result = TransformPoint(view_matrix, {q[0], q[1], q[2], 1.0f});
    } else {
        // The fourth component is scaled too, and so the bone's translation with it: scale 0.5
        // turns (2, 4, 6, 2) into (1, 2, 3, 1).
        const std::array<float, 4> s{position_scale * position[0], position_scale * position[1],
                                     position_scale * position[2], position_scale * position[3]};
        std::array<float, 3> acc{};
        for (std::size_t i = 0; i < influence_count; ++i) {
            if (!influence_active[i]) {
                continue;
            }
            const float t = bone_indices[i] * bone_index_scale;
            // -0.0 compares equal to 0 and so selects bone 0, as the program's truncation does.
            if (!std::isfinite(t) || t < 0.0f || t > kLastBoneIndex) {
                return false;
            }
            // The range test must come first, because the cast is undefined for NaN or
            // out-of-range values and Bone indexes its cache before checking the row. The fraction
            // is dropped: 12.9 selects offset 12.
            const Matrix4* bone = Bone(static_cast<std::uint32_t>(t));
            if (bone == nullptr) {
                return false;
            }
            // The weight is not looked at before the bone is fetched, so an active influence with
            // weight 0 still fails the vertex if its index is bad.
            const float weight = weighted ? bone_weights[i] * bone_weight_scale : 1.0f;
            const std::array<float, 3> placed = TransformPoint(*bone, s);
            for (int axis = 0; axis < 3; ++axis) {
                acc[axis] += weight * placed[axis];
            }
        }
        for (int axis = 0; axis < 3; ++axis) {
            // Added outside the weighted sum, so weights that do not total 1 leave the view
            // translation unscaled.
            result[axis] = acc[axis] + view_matrix[12 + axis];
        }
    }
    out = result;
    return Finite(result);
}

}  // namespace Frelk::RendererDuomar::VertexGeometry
