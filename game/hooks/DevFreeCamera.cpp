#include "game/hooks/DevFreeCamera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace WexorNativeGame {

namespace {

// Degrees and radians convert through this single-precision value both ways, as the camera was tuned.
constexpr float kRadiansPerDegree = static_cast<float>(std::numbers::pi / 180.0);
constexpr float kTargetDistance = 100.0f;

// degrees × 32768 / 180 to the nearest integer (halves away from zero), kept to its low 16 bits. The
// angles are bounded (|yaw| ≤ 180, |pitch| ≤ 90), so the conversion to a long cannot overflow.
std::int16_t BinaryAngle(float degrees) {
    const double units = static_cast<double>(degrees) * 32768.0 / 180.0;
    const long rounded = std::isfinite(units) ? std::lround(units) : 0;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned long>(rounded) & 0xFFFFu));
}

}  // namespace

DevFreeCameraView DevFreeCamera::ResolveView(const TopScreenCameraVec3& eye, const TopScreenCameraVec3& target) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!enabled) {
        return {};
    }
    if (!initialized) {
        position = eye;
        const float dx = target.x - eye.x;
        const float dy = target.y - eye.y;
        const float dz = target.z - eye.z;
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        yawDegrees = 0.0f;
        pitchDegrees = 0.0f;
        if (length > 0.001f) {
            yawDegrees = std::atan2(dx, dz) / kRadiansPerDegree;
            pitchDegrees = std::asin(std::clamp(dy / length, -1.0f, 1.0f)) / kRadiansPerDegree;
        }
        initialized = true;
    }
    const float yaw = yawDegrees * kRadiansPerDegree;
    const float pitch = pitchDegrees * kRadiansPerDegree;
    DevFreeCameraView view;
    view.eye = position;
    view.target = {position.x + kTargetDistance * (std::sin(yaw) * std::cos(pitch)),
                   position.y + kTargetDistance * std::sin(pitch),
                   position.z + kTargetDistance * (std::cos(yaw) * std::cos(pitch))};
    view.pitch = BinaryAngle(pitchDegrees);
    view.yaw = BinaryAngle(yawDegrees);
    view.valid = true;
    lastEye = view.eye;
    lastTarget = view.target;
    lastPitch = view.pitch;
    lastYaw = view.yaw;
    ++resolvedViews;
    return view;
}

}  // namespace WexorNativeGame
