/*
 * Puts the motion state back onto a given gravity, and converts SDL sensor readings and touch
 * positions to console units. Restoring a gravity leaves the composer unaligned on purpose: its
 * next Sample then derives an orientation from the restored vector, so the reported gravity
 * carries on from there. The conversions keep no state and answer unusable input with a neutral
 * reading or an empty touch.
 */
#include "game/input/model/MotionAndTouch.h"

#include <algorithm>
#include <cmath>

namespace DuomarRecomp::Input {
namespace {

bool AllFinite(const std::array<float, 3>& values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace

void MotionCompositionState::RestoreGravity(const std::array<float, 3>& restored) {
    orientation = {1.0, 0.0, 0.0, 0.0};
    controller_gravity = kRestingAccelerometer;
    // While this is false the next Sample replaces the identity above with the rotation that takes
    // its source gravity onto `gravity`.
    aligned = false;
    aligned_with_controller = false;
    gravity = restored;
    gravity_valid = true;
}

void VirtualMotionState::RestoreGravity(const std::array<float, 3>& gravity) {
    *this = VirtualMotionState{};
    const float y = gravity[1];
    const float z = gravity[2];
    if (std::isfinite(y) && std::isfinite(z) && !(y == 0.0f && z == 0.0f)) {
        // Inverts the (0, -cos p, sin p) of a console pitched by p: (0, -1, 0) gives 0 and (0, 0,
        // 1) gives pi/2.
        pitch_radians = std::atan2(static_cast<double>(z), -static_cast<double>(y));
    }
    synthetic = true;
    composer.RestoreGravity(gravity);
}

void VirtualMotionState::ResetController() {
    last_gamepad_buttons = 0;
    if (automatic_source == 2) {
        automatic_source = 0;
    }
    // The reported gravity stays, so the next sample re-anchors to it without a jump.
    composer.aligned = false;
    composer.controller_gravity = kRestingAccelerometer;
}

MotionObservation ConvertSdlMotion(const std::array<float, 3>& accelerometer, bool accelerometerOk,
                                   const std::array<float, 3>& gyroscope, bool gyroscopeOk) {
    MotionObservation observation;
    if (accelerometerOk && AllFinite(accelerometer)) {
        const std::array<float, 3> g{accelerometer[0] / kStandardGravity, -accelerometer[1] / kStandardGravity,
                                     accelerometer[2] / kStandardGravity};
        if (AllFinite(g)) {
            observation.accelerometer = g;
            observation.accelerometer_valid = true;
        }
    }
    if (gyroscopeOk && AllFinite(gyroscope)) {
        const std::array<float, 3> dps{-gyroscope[0] * kDegreesPerRadian, gyroscope[1] * kDegreesPerRadian,
                                       -gyroscope[2] * kDegreesPerRadian};
        // A finite but huge reading can overflow to infinity when multiplied by 57.3, so the
        // products are tested again.
        if (AllFinite(dps)) {
            observation.gyroscope = dps;
            observation.gyroscope_valid = true;
        }
    }
    return observation;
}

TouchPoint MapPresentationPointToTouch(float x, float y, float width, float height, bool inside, bool pressed) {
    if (!inside || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || width <= 0.0f ||
        !std::isfinite(height) || height <= 0.0f) {
        return {};
    }
    // The right edge itself would give 320, one past the last column, hence the limit of 319.
    const float tx = std::clamp(x * 320.0f / width, 0.0f, 319.0f);
    const float ty = std::clamp(y * 240.0f / height, 0.0f, 239.0f);
    return {static_cast<std::uint16_t>(tx), static_cast<std::uint16_t>(ty), true, pressed};
}

TouchPoint MapNormalizedTouch(const NormalizedTouch& touch) {
    if (!touch.touching || !std::isfinite(touch.x) || !std::isfinite(touch.y) || touch.x < 0.0f || touch.x > 1.0f ||
        touch.y < 0.0f || touch.y > 1.0f) {
        return {};
    }
    return {static_cast<std::uint16_t>(std::min(touch.x * 320.0f, 319.0f)),
            static_cast<std::uint16_t>(std::min(touch.y * 240.0f, 239.0f)), true, true};
}

}  // namespace DuomarRecomp::Input
