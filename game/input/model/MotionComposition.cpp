// MotionCompositionState::Sample: the orientation arithmetic of the composed console motion.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/input/model/MotionAndTouch.h"

namespace DuomarRecomp::Input {
namespace {

using Vec3 = std::array<double, 3>;
using Quat = std::array<double, 4>;  // w, x, y, z

constexpr Quat kIdentity{1.0, 0.0, 0.0, 0.0};
constexpr Vec3 kDown{0.0, -1.0, 0.0};

Vec3 ToDouble(const std::array<float, 3>& v) {
    return {v[0], v[1], v[2]};
}

std::array<float, 3> ToFloat(const Vec3& v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

double Dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3 Scale(const Vec3& v, double s) {
    return {v[0] * s, v[1] * s, v[2] * s};
}

Vec3 Add(const Vec3& a, const Vec3& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

// A unit vector, or straight down when the vector is too short or not finite.
Vec3 Normalize(const Vec3& v) {
    const double length = std::sqrt(Dot(v, v));
    if (!std::isfinite(length) || length < 1e-8) {
        return kDown;
    }
    return Scale(v, 1.0 / length);
}

// A unit quaternion, or the identity when the quaternion is too short or not finite.
Quat Normalize4(const Quat& q) {
    const double squared = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (!std::isfinite(squared) || squared < 1e-16) {
        return kIdentity;
    }
    const double inverse = 1.0 / std::sqrt(squared);
    return {q[0] * inverse, q[1] * inverse, q[2] * inverse, q[3] * inverse};
}

// The Hamilton product a b.
Quat Multiply(const Quat& a, const Quat& b) {
    return {
        a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3], a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
        a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1], a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0]};
}

Vec3 Rotate(const Quat& q, const Vec3& v) {
    const Vec3 u{q[1], q[2], q[3]};
    const Vec3 uv = Cross(u, v);
    return Add(Add(v, Scale(uv, 2.0 * q[0])), Scale(Cross(u, uv), 2.0));
}

// The shortest rotation taking the source gravity onto the reported one; for opposite vectors a half
// turn about an axis perpendicular to the source.
Quat Align(const Vec3& source, const Vec3& reported) {
    const Vec3 a = Normalize(source);
    const Vec3 g = Normalize(reported);
    const double d = std::clamp(Dot(a, g), -1.0, 1.0);
    if (d < -0.999999) {
        const Vec3 u = std::abs(a[0]) < 0.8 ? Vec3{1.0, 0.0, 0.0} : Vec3{0.0, 1.0, 0.0};
        const Vec3 v = Cross(a, u);
        const double length = std::sqrt(Dot(v, v));
        if (!std::isfinite(length) || length < 1e-8) {
            return {0.0, 0.0, -1.0, 0.0};
        }
        return {0.0, v[0] / length, v[1] / length, v[2] / length};
    }
    const Vec3 axis = Cross(a, g);
    return Normalize4({1.0 + d, axis[0], axis[1], axis[2]});
}

// The orientation after t seconds: the pitch about the world's x axis before, the yaw about the device's
// gravity axis after the current orientation.
Quat OrientationAt(const Quat& orientation, double pitchRate, const Vec3& yaw, double t) {
    Quat pitch = kIdentity;
    if (std::abs(pitchRate) >= 1e-10) {
        const double h = -pitchRate * t * std::numbers::pi / 360.0;
        pitch = {std::cos(h), std::sin(h), 0.0, 0.0};
    }
    Quat turn = kIdentity;
    const double yawLength = std::sqrt(Dot(yaw, yaw));
    if (yawLength >= 1e-10) {
        const double k = -yawLength * t * std::numbers::pi / 360.0;
        const double s = std::sin(k) / yawLength;
        turn = {std::cos(k), yaw[0] * s, yaw[1] * s, yaw[2] * s};
    }
    return Normalize4(Multiply(Multiply(pitch, orientation), turn));
}

// 0.001 to 0.25 seconds; a period that is not a number counts as the shortest.
double ClampPeriod(double dt) {
    if (!(dt >= 0.001)) {
        return 0.001;
    }
    return std::min(dt, 0.25);
}

}  // namespace

ComposedMotion MotionCompositionState::Sample(const std::array<float, 3>& accelerometer, bool accelerometerSupplied,
                                              const std::array<float, 3>& gyroscope, float pitchRate, float yawRate,
                                              double dt, bool useController, bool commit) {
    MotionCompositionState s = *this;
    if (accelerometerSupplied) {
        s.controller_gravity = accelerometer;
    }
    const Vec3 source = useController ? ToDouble(s.controller_gravity) : kDown;
    if (!s.aligned || s.aligned_with_controller != useController) {
        s.orientation = s.gravity_valid ? Align(source, ToDouble(s.gravity)) : kIdentity;
        s.aligned = true;
        s.aligned_with_controller = useController;
    }
    const double period = ClampPeriod(dt);
    const double pitch = pitchRate;
    const double yaw = yawRate;
    const Vec3 yawAxis = Scale(Normalize(source), -yaw);
    const Quat half = OrientationAt(s.orientation, pitch, yawAxis, period / 2.0);
    const Quat full = OrientationAt(s.orientation, pitch, yawAxis, period);
    const Vec3 middleGravity = Normalize(Rotate(half, source));
    const Vec3 newGravity = Rotate(full, source);
    s.orientation = full;
    s.gravity = ToFloat(newGravity);
    s.gravity_valid = true;

    ComposedMotion result;
    result.accelerometer = s.gravity;
    const Vec3 carried = Rotate(half, ToDouble(gyroscope));
    result.gyroscope = ToFloat(Add(Add(carried, {pitch, 0.0, 0.0}), Scale(middleGravity, -yaw)));
    if (commit) {
        *this = s;
    }
    return result;
}

}  // namespace DuomarRecomp::Input
