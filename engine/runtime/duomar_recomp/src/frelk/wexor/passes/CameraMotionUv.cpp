/*
 * Finds how far a pixel moved on screen through camera motion alone, by rebuilding its world
 * position from depth and projecting it with the previous matrix. Inputs that cannot give a usable
 * position return the default result.
 */
#include "frelk/wexor/passes/CameraMotionUv.h"

#include <cmath>

namespace Frelk::Wexor {

namespace {

constexpr float kEpsilon = 1e-7f;

// The matrix is column-major, so element (row, column) sits at column * 4 + row.
std::array<float, 4> Transform(const std::array<float, 16>& m, const std::array<float, 4>& v) {
    std::array<float, 4> out{};
    for (int row = 0; row < 4; ++row) {
        out[row] = m[row] * v[0] + m[4 + row] * v[1] + m[8 + row] * v[2] + m[12 + row] * v[3];
    }
    return out;
}

bool InsideUnit(float x) {
    return x >= 0.0f && x <= 1.0f;
}

}  // namespace

CameraMotionUv ComputeCameraMotionUv(const std::array<float, 2>& uv, float linearDepth,
                                     const std::array<float, 16>& inverseCurrentWorldToClip,
                                     const std::array<float, 16>& previousWorldToClip, const std::array<float, 3>& eye,
                                     const std::array<float, 3>& forward, bool valid) {
    if (!valid || !std::isfinite(linearDepth) || !(linearDepth > 0.0f)) {
        return {};
    }
    const std::array<float, 4> far =
        Transform(inverseCurrentWorldToClip, {uv[0] * 2.0f - 1.0f, uv[1] * 2.0f - 1.0f, 1.0f, 1.0f});
    // Written as a negated comparison so that NaN is rejected as well.
    if (!(std::abs(far[3]) >= kEpsilon)) {
        return {};
    }
    const std::array<float, 3> ray = {far[0] / far[3] - eye[0], far[1] / far[3] - eye[1], far[2] / far[3] - eye[2]};
    const float projected = ray[0] * forward[0] + ray[1] * forward[1] + ray[2] * forward[2];
    if (!(projected > kEpsilon)) {
        return {};
    }
    // Linear depth is measured along forward, not along the ray. With forward (0, 0, 1), ray (3,
    // 0, 10) and depth 5, the scale is 0.5 and the point is eye + (1.5, 0, 5).
    const float scale = linearDepth / projected;
    const std::array<float, 4> previous = Transform(
        previousWorldToClip, {eye[0] + ray[0] * scale, eye[1] + ray[1] * scale, eye[2] + ray[2] * scale, 1.0f});
    // A point at or behind the previous camera plane has no usable screen position.
    if (!(previous[3] > kEpsilon)) {
        return {};
    }
    const float previousU = previous[0] / previous[3] * 0.5f + 0.5f;
    const float previousV = previous[1] / previous[3] * 0.5f + 0.5f;
    if (!InsideUnit(previousU) || !InsideUnit(previousV)) {
        return {};
    }
    return {{previousU - uv[0], previousV - uv[1]}, false};
}

}  // namespace Frelk::Wexor
