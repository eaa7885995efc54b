#pragma once

// Input resolution: one poll of host input onto the console's frame (`ResolveInput`), and the operations
// around it: how much host time a poll hands to the guest, the dead-zone conversion of a host axis,
// whether a host binding is held, the swap of two gamepad buttons across bindings, who owns the mouse
// during gameplay, and the c-stick smoothing state the caller keeps across polls. Pure functions over
// caller-owned state; they never fail.

#include <array>
#include <cstdint>
#include <span>

#include "game/input/InputVocabulary.h"
#include "game/input/model/InputFrames.h"
#include "game/input/model/MotionAndTouch.h"

namespace DuomarRecomp::Input {

inline constexpr double kMaxInputPeriodSeconds = 0.25;
inline constexpr double kMinInputPeriodSeconds = 0.001;

// The smoothed right-stick look values in console units; zero-initialised and kept by the caller. Writing
// 0 to `x` is how the session resets it.
struct CStickFilterState {
    float x = 0.0f;
    float y = 0.0f;
};

// The part of the control configuration that resolution reads. Dead zones are percentages; the motion
// scales are degrees per pixel, camera units per pixel and degrees per second; the calibration is the
// gyroscope's bias in degrees per second (the accelerometer's neutral is carried, not used).
struct MappingConfig {
    AnalogStick movement_stick = AnalogStick::Left;
    std::int32_t movement_dead_zone_percent = 18;
    std::int32_t look_dead_zone_percent = 20;
    MotionSource aim_source = MotionSource::Automatic;
    MotionSource free_camera_source = MotionSource::Mouse;
    float mouse_degrees_per_pixel = 0.35f;
    float free_camera_mouse_units_per_pixel = 4.0f;
    float right_stick_max_degrees_per_second = 180.0f;
    float gyroscope_sensitivity = 1.0f;
    float accelerometer_sensitivity = 1.0f;
    bool invert_x = false;
    bool invert_y = false;
    std::array<float, 3> gyroscope_bias_dps{0.0f, 0.0f, 0.0f};
    std::array<float, 3> accelerometer_neutral = kRestingAccelerometer;
};

// The aiming profile's adjustment of right-stick aim: `scale` (used within 0..8), `smoothing` (used
// within 0..1, 1 following the stick at once) and two inversions on top of the configuration's. The
// neutral transform is the default.
struct AimTransform {
    float scale = 1.0f;
    float smoothing = 1.0f;
    bool invert_x = false;
    bool invert_y = false;
};

// One poll onto the console frame: the held digital controls onto the pad word and the sticks, the
// movement stick onto the circle pad (radial dead zone), the camera source onto the c-stick, and the aim
// source onto the motion sensors (synthesised from mouse, right stick or digital look, the controller's
// own sensors, or, with "automatic", whichever the user last moved, blended without a jump). Touch is left
// to the caller. Only with `consume` (the poll whose frame a guest refresh reads) do the smoothing and
// the virtual motion advance and the two state records change; either may be null.
InputFrame ResolveInput(const MappingConfig& config, const PhysicalInputState& state, const DigitalState& digital,
                        const AimTransform& aim, CStickFilterState* filter, bool consume, VirtualMotionState* motion);

// A host axis onto -154..154 past a per-axis dead zone of `deadZonePercent` (used within 0..99), in
// integers.
std::int16_t ConvertHostAxisToNative(std::int16_t value, std::int32_t deadZonePercent);

// The input period of a poll. The delta is clamped to 0..0.25 s (negative or non-finite gives 0) and added
// to the accumulator, capped at 0.25 s. Consuming returns the accumulated time and empties the
// accumulator; otherwise the clamped delta is returned and the sum kept. Never below 0.001 s.
double ConsumeInputPeriod(double deltaSeconds, bool consume, double& accumulator);

// True when the keyboard is enabled and one of the binding's non-zero keys is held, or the mouse is
// enabled and its button (not none) is held; else, with the gamepad enabled and a gamepad button bound,
// that button's state; else false.
bool IsHostBindingHeld(const HostBinding& binding, const HostDeviceEnablement& devices, const HostButtonSource& source);

// Exchanges the gamepad buttons a and b in every binding; nothing when either is unbound.
void SwapGamepadSources(std::span<HostBinding> bindings, GamepadButton a, GamepadButton b);

// Gameplay owns the pointer (captures it and receives its movement) when the mouse is enabled and drives
// the view, and neither the touch screen nor the overlay takes it.
bool ResolveGameplayPointerOwnership(bool touchInput, bool overlayActive, bool mouseEnabled, bool mouseDrivesView);

}  // namespace DuomarRecomp::Input
