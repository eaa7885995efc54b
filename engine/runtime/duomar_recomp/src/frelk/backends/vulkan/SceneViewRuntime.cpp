/*
 * Holds the latest perspective camera state for the process, built from frusta and cameras that
 * may arrive together or separately. Each accepted publication checks its input, updates the
 * projection or the camera, rebuilds the world-to-clip matrix where it can, and takes the next
 * sequence number. Rejected input leaves the latest state as it was. The mutex guards both the
 * latest state and the counter, and readers receive a copy.
 */
#include "frelk/backends/vulkan/SceneViewRuntime.h"

#include <cmath>

namespace Frelk::Wexor {
namespace {

using Vec3 = std::array<float, 3>;

bool Finite(std::initializer_list<float> values) {
    for (const float value : values) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    return true;
}

// Equal edges are refused because the projection divides by their difference. Reversed edges pass,
// and they give the projection a negative scale.
bool UsableFrustum(float left, float right, float bottom, float top, float nearPlane, float farPlane) {
    return Finite({left, right, bottom, top, nearPlane, farPlane}) && left != right && bottom != top &&
           nearPlane > 0.0f && farPlane > nearPlane;
}

Vec3 Subtract(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// Zero when the vector is too short to have a direction.
Vec3 Normalize(const Vec3& v) {
    const float length = std::sqrt(Dot(v, v));
    if (length <= 1e-6f) {
        return {};
    }
    return {v[0] / length, v[1] / length, v[2] / length};
}

bool UsableCamera(const Vec3& eye, const Vec3& target) {
    if (!Finite({eye[0], eye[1], eye[2], target[0], target[1], target[2]})) {
        return false;
    }
    const Vec3 offset = Subtract(target, eye);
    // The limit applies to the squared length, so eye and target must lie more than about 1e-6
    // apart.
    return Dot(offset, offset) > 1e-12f;
}

PicaPerspectiveCameraState FrustumState(std::uint32_t width, std::uint32_t height, float left, float right,
                                        float bottom, float top, float nearPlane, float farPlane) {
    PicaPerspectiveCameraState state;
    state.width = width;
    state.height = height;
    state.left = left;
    state.right = right;
    state.bottom = bottom;
    state.top = top;
    state.nearPlane = nearPlane;
    state.farPlane = farPlane;
    // Matrices are column-major: column 2, row 3 is element 11.
    auto at = [&state](int column, int row) -> float& { return state.projection[column * 4 + row]; };
    at(0, 0) = 2.0f * nearPlane / (right - left);
    at(1, 1) = 2.0f * nearPlane / (top - bottom);
    at(2, 0) = (left + right) / (right - left);
    at(2, 1) = (bottom + top) / (top - bottom);
    // Depth runs from 0 at the near plane to 1 at the far plane. With near 1 and far 101 this
    // element and the one at column 3 are both -1.01: at z = -1 the result is 1.01 - 1.01 = 0, and
    // at z = -101 it is 101, divided by a w of 101.
    at(2, 2) = farPlane / (nearPlane - farPlane);
    // This makes clip w equal to minus view z, which is positive in front of the camera.
    at(2, 3) = -1.0f;
    at(3, 2) = nearPlane * farPlane / (nearPlane - farPlane);
    return state;
}

// world-to-clip = projection × look-at view; unchanged when the camera has no usable orientation.
void RebuildWorldToClip(PicaPerspectiveCameraState& state) {
    if (!state.cameraValid) {
        return;
    }
    const Vec3 forward = Normalize(Subtract(state.target, state.eye));
    // Looking straight up or down makes the cross product zero. There is then no unique right
    // axis, and the function returns before touching the matrix.
    const Vec3 right = Normalize(Cross(forward, {0.0f, 1.0f, 0.0f}));
    if (right == Vec3{}) {
        return;
    }
    // Both inputs are unit length and perpendicular, so the result needs no normalizing.
    const Vec3 up = Cross(right, forward);
    // Rows right, up, -forward with their translations, stored column-major.
    std::array<float, 16> view{};
    const Vec3 rows[3] = {right, up, {-forward[0], -forward[1], -forward[2]}};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            view[column * 4 + row] = rows[row][column];
        }
        // The translation takes the eye to the view origin: each row's dot product with the eye is
        // cancelled here.
        view[12 + row] = -Dot(rows[row], state.eye);
    }
    view[15] = 1.0f;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += state.projection[k * 4 + row] * view[column * 4 + k];
            }
            state.worldToClip[column * 4 + row] = sum;
        }
    }
}

}  // namespace

bool SamePerspectiveState(const PicaPerspectiveCameraState& a, const PicaPerspectiveCameraState& b) {
    // Once either state carries a sequence number, the numbers identify the publication and the
    // fields are not compared. A state with sequence 0 therefore differs from any numbered one.
    // Two states with 0 are compared by content, as happens after ResolveSamplePerspective.
    if (a.sequence != 0 || b.sequence != 0) {
        return a.sequence == b.sequence && a.cameraValid == b.cameraValid;
    }
    return a.width == b.width && a.height == b.height && a.left == b.left && a.right == b.right &&
           a.bottom == b.bottom && a.top == b.top && a.nearPlane == b.nearPlane && a.farPlane == b.farPlane &&
           a.eye == b.eye && a.target == b.target && a.worldToClip == b.worldToClip && a.cameraValid == b.cameraValid;
}

SceneViewRuntime& SceneViewRuntime::Instance() {
    // A function-local static is built on the first call, and the language makes that safe across
    // threads.
    static SceneViewRuntime runtime;
    return runtime;
}

void SceneViewRuntime::PublishPerspective(std::uint32_t width, std::uint32_t height, float left, float right,
                                          float bottom, float top, float nearPlane, float farPlane) {
    if (!UsableFrustum(left, right, bottom, top, nearPlane, farPlane)) {
        return;
    }
    PicaPerspectiveCameraState state = FrustumState(width, height, left, right, bottom, top, nearPlane, farPlane);
    std::lock_guard lock(mutex_);
    // The number is taken under the same lock that stores the state, so sequence order matches the
    // order of storing.
    state.sequence = counter_++;
    if (latest_ && latest_->cameraValid) {
        // A frustum alone keeps the camera already placed in the world.
        state.eye = latest_->eye;
        state.target = latest_->target;
        state.cameraValid = true;
        RebuildWorldToClip(state);
    }
    latest_ = state;
}

void SceneViewRuntime::PublishPerspectiveCamera(std::uint32_t width, std::uint32_t height, float left, float right,
                                                float bottom, float top, float nearPlane, float farPlane,
                                                const std::array<float, 3>& eye, const std::array<float, 3>& target) {
    if (!UsableFrustum(left, right, bottom, top, nearPlane, farPlane) || !UsableCamera(eye, target)) {
        return;
    }
    PicaPerspectiveCameraState state = FrustumState(width, height, left, right, bottom, top, nearPlane, farPlane);
    state.eye = eye;
    state.target = target;
    state.cameraValid = true;
    // This works on the local state alone, so it can run before the lock is taken.
    RebuildWorldToClip(state);
    std::lock_guard lock(mutex_);
    state.sequence = counter_++;
    latest_ = state;
}

void SceneViewRuntime::PublishCamera(const std::array<float, 3>& eye, const std::array<float, 3>& target) {
    if (!UsableCamera(eye, target)) {
        return;
    }
    std::lock_guard lock(mutex_);
    // A camera may arrive before any frustum. Its eye and target are kept, and the next
    // PublishPerspective picks them up and builds the matrix.
    if (!latest_) {
        latest_ = PicaPerspectiveCameraState{};
    }
    PicaPerspectiveCameraState& state = *latest_;
    state.eye = eye;
    state.target = target;
    state.cameraValid = true;
    // The check keeps the matrix from being rebuilt on a state that has no frustum yet. Finite
    // values need no second test, because stored frusta have passed UsableFrustum.
    if (state.nearPlane > 0.0f && state.farPlane > state.nearPlane && state.left != state.right &&
        state.bottom != state.top) {
        RebuildWorldToClip(state);
    }
    state.sequence = counter_++;
}

std::optional<PicaPerspectiveCameraState> SceneViewRuntime::LatestPerspective() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

void SceneViewRuntime::Reset() {
    std::lock_guard lock(mutex_);
    // The counter keeps running, so a state published after a reset does not repeat an earlier
    // sequence number.
    latest_.reset();
}

}  // namespace Frelk::Wexor
