/*
 * Adjusts a perspective camera state to match a projection scale or a view matrix sampled
 * elsewhere. Both functions work on a copy and return the input state unchanged when the sample
 * cannot be used, so a caller need not handle failure separately.
 */
#include "frelk/backends/vulkan/SamplePerspective.h"

#include <algorithm>
#include <cmath>

#include "frelk/wexor/grass/scene/DirectionalShadowMatrix.h"

namespace Frelk::Wexor {
namespace {

// Both bounds are exclusive, so a ratio of exactly 0.25 or 4 is refused.
bool RatioUsable(float ratio) {
    return std::isfinite(ratio) && ratio > 0.25f && ratio < 4.0f;
}

}  // namespace

PicaPerspectiveCameraState ApplySampleProjection(const PicaPerspectiveCameraState& state,
                                                 const SampleProjection& projection) {
    const float sx = std::fabs(state.projection[0]);
    const float sy = std::fabs(state.projection[5]);
    // The negated test also turns away NaN, and it keeps the divisions below from dividing by
    // almost zero.
    if (!(sx > 1e-6f && sy > 1e-6f)) {
        return state;
    }
    // Dividing by the absolute scale keeps the sign of the projection. With a scale of 1 and a
    // sample of 2 the ratio is 2: the x row doubles while left and right halve.
    const float rx = projection.xScale / sx;
    const float ry = projection.yScale / sy;
    if (!RatioUsable(rx) || !RatioUsable(ry)) {
        return state;
    }
    PicaPerspectiveCameraState result = state;
    for (int column = 0; column < 4; ++column) {
        result.projection[column * 4 + 0] *= rx;
        result.projection[column * 4 + 1] *= ry;
        // Scaling the x and y rows of projection times view equals scaling the projection first,
        // so no view matrix is needed.
        result.worldToClip[column * 4 + 0] *= rx;
        result.worldToClip[column * 4 + 1] *= ry;
    }
    result.left /= rx;
    result.right /= rx;
    result.bottom /= ry;
    result.top /= ry;
    return result;
}

PicaPerspectiveCameraState ResolveSamplePerspective(const PicaPerspectiveCameraState& state,
                                                    const std::array<float, 16>& view) {
    DirectionalShadowMatrix inverse{};
    if (!InvertDirectionalShadowMatrix(view, inverse)) {
        return state;
    }
    // The third column of the inverse view is the camera's backward axis in world space, hence the
    // subtraction when the target is placed.
    const std::array<float, 3> axis{inverse[8], inverse[9], inverse[10]};
    const double axisLength =
        std::sqrt(double(axis[0]) * axis[0] + double(axis[1]) * axis[1] + double(axis[2]) * axis[2]);
    if (!(axisLength > 1e-12)) {
        return state;
    }
    PicaPerspectiveCameraState result = state;
    // A zero sequence makes SamePerspectiveState compare the contents instead of the sequence
    // number.
    result.sequence = 0;
    result.worldToClip = MultiplyDirectionalShadowMatrices(state.projection, view);
    const float w = inverse[15] == 0.0f ? 1.0f : inverse[15];
    result.eye = {inverse[12] / w, inverse[13] / w, inverse[14] / w};
    float distance = 1.0f;
    if (state.cameraValid) {
        const float dx = state.target[0] - state.eye[0];
        const float dy = state.target[1] - state.eye[1];
        const float dz = state.target[2] - state.eye[2];
        // The earlier distance from eye to target is kept, with a floor so that the target cannot
        // fall onto the eye.
        distance = std::max(std::sqrt(dx * dx + dy * dy + dz * dz), 0.001f);
    }
    for (int i = 0; i < 3; ++i) {
        result.target[i] = result.eye[i] - static_cast<float>(axis[i] / axisLength) * distance;
    }
    result.cameraValid = true;
    return result;
}

}  // namespace Frelk::Wexor
