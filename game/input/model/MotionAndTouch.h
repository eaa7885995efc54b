#pragma once

// Controller sensor readings in console units, the virtual console's motion state that the mapping keeps
// across polls, the composition of the controller's and the virtual console's motion into the gravity and
// rotation the console reports, and the conversions of touch positions onto the console's 320 x 240 lower
// screen. Pure functions over caller-owned state; none fails.

#include <array>
#include <cstdint>

#include "game/input/model/InputFrames.h"

namespace DuomarRecomp::Input {

inline constexpr float kStandardGravity = 9.80665f;
inline constexpr float kDegreesPerRadian = 57.29578f;

// What the console reports for one composed sample: accelerometer in g, gyroscope in degrees per second.
struct ComposedMotion {
    std::array<float, 3> accelerometer = kRestingAccelerometer;
    std::array<float, 3> gyroscope{0.0f, 0.0f, 0.0f};
};

// How the console's reported gravity is composed from the controller and the virtual console: an
// orientation that turns the source gravity (the controller's, or the virtual console's straight down)
// into the reported one. Switching source re-anchors the orientation so that the reported gravity does not
// jump; the virtual pitch turns it in the world frame and the virtual yaw about the device's gravity axis.
struct MotionCompositionState {
    std::array<double, 4> orientation{1.0, 0.0, 0.0, 0.0};  // quaternion w, x, y, z
    std::array<float, 3> gravity = kRestingAccelerometer;
    std::array<float, 3> controller_gravity = kRestingAccelerometer;
    bool gravity_valid = false;
    bool aligned = false;
    bool aligned_with_controller = false;

    // Back to the identity orientation and no controller alignment, reporting `gravity` as valid.
    void RestoreGravity(const std::array<float, 3>& restored);

    // One sample over `dt` seconds (clamped to 0.001..0.25): the controller's accelerometer when supplied,
    // the controller's gyroscope carried through the orientation, and the virtual pitch and yaw rates
    // (degrees per second) added on top. Computed in double precision on a copy of the state, which is
    // written back only with `commit`, so a poll the guest will not read leaves the state as it was.
    ComposedMotion Sample(const std::array<float, 3>& accelerometer, bool accelerometerSupplied,
                          const std::array<float, 3>& gyroscope, float pitchRate, float yawRate, double dt,
                          bool useController, bool commit);
};

// The virtual console's motion: its pitch, whether the last motion was synthesised, automatic aiming's
// last source (0 none, 1 pointer, 2 controller) and its last gamepad buttons, and the composer.
struct VirtualMotionState {
    double pitch_radians = 0.0;
    bool synthetic = false;
    std::uint32_t automatic_source = 0;
    std::uint32_t last_gamepad_buttons = 0;
    MotionCompositionState composer;

    // The whole state back to its initial values, then the pitch that gravity implies (0 when its y or z
    // is not finite or both are zero), synthetic, and the composer restored to that gravity.
    void RestoreGravity(const std::array<float, 3>& gravity);
    // Forgets the controller: its buttons, automatic aiming's choice of it, and the composer's alignment
    // with its gravity.
    void ResetController();
};

// SDL sensor units to console units: gyroscope radians per second to degrees per second with x and z
// negated, accelerometer m/s^2 to g with y negated. A sensor is valid only when its input is and every
// value is finite; an invalid sensor reads neutral. Timestamps are left 0 for the caller.
MotionObservation ConvertSdlMotion(const std::array<float, 3>& accelerometer, bool accelerometerOk,
                                   const std::array<float, 3>& gyroscope, bool gyroscopeOk);

// A point of a width x height presentation onto the lower screen, clamped and truncated; no touch when
// not inside or any value is not finite or the size is not positive.
TouchPoint MapPresentationPointToTouch(float x, float y, float width, float height, bool inside, bool pressed);

// A touchpad touch onto the lower screen: none unless touching with x and y finite and within 0..1.
TouchPoint MapNormalizedTouch(const NormalizedTouch& touch);

}  // namespace DuomarRecomp::Input
