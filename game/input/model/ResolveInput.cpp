// ResolveInput: one poll of host input onto the console frame, in the order of its steps.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "game/input/model/InputResolution.h"

namespace DuomarRecomp::Input {
namespace {

constexpr int kFull = 154;
// Dividing by 32767 makes full positive deflection exactly 1; -32768 has to be limited first so
// that the negative side matches.
constexpr double kStickRange = 32767.0;

// Rounds half away from zero within lo..hi. A NaN (only an unvalidated configuration makes one) gives 0.
std::int16_t RoundSaturated(double value, double lo, double hi) {
    // std::clamp passes a NaN through, and converting one to an integer is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<std::int16_t>(std::round(std::clamp(value, lo, hi)));
}

// What the held digital controls route: the pad bits and a sum per axis, each within -154..154.
struct DigitalRouting {
    std::uint32_t buttons = 0;
    int circle_pad_x = 0;
    int circle_pad_y = 0;
    int c_stick_x = 0;
    int c_stick_y = 0;
};

DigitalRouting RouteDigital(const DigitalState& digital) {
    DigitalRouting routing;
    for (std::size_t index = 0; index < kDigitalControlCount; ++index) {
        if (!digital.held[index]) {
            continue;
        }
        const NativeRoute& route = kDigitalControlRoutes[index];
        const int push = kFull * route.direction;
        switch (route.kind) {
            case NativeRouteKind::StandardHid:
            case NativeRouteKind::ExtraHid:
                // Bits are merged with OR, so two controls routed to the same pad bit do not
                // disturb each other.
                routing.buttons |= route.value;
                break;
            case NativeRouteKind::CirclePadX:
                routing.circle_pad_x += push;
                break;
            case NativeRouteKind::CirclePadY:
                routing.circle_pad_y += push;
                break;
            case NativeRouteKind::CStickX:
                routing.c_stick_x += push;
                break;
            case NativeRouteKind::CStickY:
                routing.c_stick_y += push;
                break;
            default:
                break;
        }
    }
    // Limiting waits until every control has been added, so the result does not depend on their
    // order: pushes of 154, 154 and -154 give 154, while limiting after each addition would give
    // 0.
    for (int* sum : {&routing.circle_pad_x, &routing.circle_pad_y, &routing.c_stick_x, &routing.c_stick_y}) {
        *sum = std::clamp(*sum, -kFull, kFull);
    }
    return routing;
}

// The movement stick with a radial dead zone, its magnitude rescaled to reach 154 along its direction.
std::array<int, 2> MovementStick(const MappingConfig& config, const PhysicalInputState& state) {
    // Any other stick setting leaves both at 0, and the circle pad then follows the digital
    // controls alone.
    std::int16_t rawX = 0;
    std::int16_t rawY = 0;
    if (config.movement_stick == AnalogStick::Left) {
        rawX = state.left_stick_x;
        rawY = state.left_stick_y;
    } else if (config.movement_stick == AnalogStick::Right) {
        rawX = state.right_stick_x;
        rawY = state.right_stick_y;
    }
    const double x = std::max<double>(rawX, -kStickRange) / kStickRange;
    const double y = std::max<double>(rawY, -kStickRange) / kStickRange;
    const double magnitude = std::hypot(x, y);
    const double deadZone = std::clamp(config.movement_dead_zone_percent, 0, 99) / 100.0;
    // Leaving here on a zero magnitude also keeps the division by it below from happening.
    if (magnitude == 0.0 || magnitude <= deadZone) {
        return {0, 0};
    }
    // With the default 18 percent, a push of 0.59 along x gives (0.59 - 0.18) / 0.82 = 0.5, hence
    // 77. A corner push of (1, 1) has magnitude 1.41, is limited to 1 and gives 109 on both axes,
    // so the result stays on the circle of radius 154. Dividing by the unlimited magnitude keeps
    // the direction.
    const double scale = ((std::min(magnitude, 1.0) - deadZone) / (1.0 - deadZone)) * kFull / magnitude;
    return {static_cast<int>(std::round(x * scale)), static_cast<int>(std::round(y * scale))};
}

// The analog value where its magnitude is strictly greater than the digital sum's, else the sum.
std::int16_t Combine(int analog, int digital) {
    // On a tie the digital value wins: analog -154 against digital 154 gives 154, so a fully
    // pushed digital control cannot be overridden by the stick.
    return static_cast<std::int16_t>(std::abs(analog) > std::abs(digital) ? analog : digital);
}

// The right stick in console units past a per-axis dead zone (used within 0..95).
std::array<float, 2> LookValues(const MappingConfig& config, const PhysicalInputState& state) {
    // The cap of 95 keeps the divisor below well above zero.
    const float deadZone = static_cast<float>(std::clamp(config.look_dead_zone_percent, 0, 95)) * 32767.0f / 100.0f;
    const auto axis = [deadZone](std::int16_t v) {
        // Widening to 32 bits comes before abs because 32768 does not fit in 16 bits.
        const auto magnitude = static_cast<float>(std::min(std::abs(std::int32_t{v}), 32767));
        if (magnitude <= deadZone) {
            return 0.0f;
        }
        // Output starts from 0 at the edge of the dead zone instead of stepping: with 20 percent
        // the edge is about 6553, and a reading of 19660 gives about 77.
        const float value = (magnitude - deadZone) / (32767.0f - deadZone) * static_cast<float>(kFull);
        return v < 0 ? -value : value;
    };
    return {axis(state.right_stick_x), axis(state.right_stick_y)};
}

// The smoothed look of right-stick aim; the filter advances only on a consuming poll.
std::array<float, 2> SmoothLook(const std::array<float, 2>& look, const AimTransform& aim, CStickFilterState* filter,
                                bool consume) {
    // Without a filter there is nothing to smooth against, so the look passes through as it is.
    if (filter == nullptr) {
        return look;
    }
    if (consume) {
        const float t = std::clamp(aim.smoothing, 0.0f, 1.0f);
        // Each consuming poll covers the fraction t of the remaining distance: with t at 0.25 and
        // a target of 154, the value goes from 0 to 38.5 and then to 67.375.
        for (auto [value, target] : {std::pair{&filter->x, look[0]}, std::pair{&filter->y, look[1]}}) {
            *value += (target - *value) * t;
            // A fractional step only approaches 0, so without this cut a released stick would
            // leave a tiny turn behind for many polls.
            if (std::abs(*value) < 0.5f) {
                *value = 0.0f;
            }
        }
    }
    // A poll that does not consume gets the values of the last consuming one, not the present
    // stick position.
    return {filter->x, filter->y};
}

// Takes the look before smoothing; the filtered values serve aiming only.
void ResolveCStick(const MappingConfig& config, const PhysicalInputState& state, const DigitalRouting& routing,
                   const std::array<float, 2>& look, InputFrame& frame) {
    MotionSource source = NormalizeCameraSource(config.free_camera_source);
    // The choice is made afresh on each poll and nothing is remembered, unlike automatic aiming:
    // once the mouse stops, the right stick takes over at once.
    if (source == MotionSource::Automatic) {
        const bool mouseMoved = state.mouse_delta_x != 0 || state.mouse_delta_y != 0;
        source = mouseMoved ? MotionSource::Mouse : MotionSource::RightStick;
    }
    double x = 0.0;
    double y = 0.0;
    switch (source) {
        case MotionSource::DigitalLook:
            x = routing.c_stick_x;
            y = routing.c_stick_y;
            break;
        case MotionSource::Mouse: {
            const double units = config.free_camera_mouse_units_per_pixel;
            // Mouse movement may exceed 154: 100 pixels at 4 units give 400. The relative flag
            // marks the value as a displacement, and the early return keeps it from the narrower
            // limit at the end. The y axis changes sign.
            frame.c_stick_x = RoundSaturated(state.mouse_delta_x * units, -32768.0, 32767.0);
            frame.c_stick_y = RoundSaturated(-(state.mouse_delta_y * units), -32768.0, 32767.0);
            frame.c_stick_relative = true;
            return;
        }
        case MotionSource::RightStick:
            x = look[0];
            y = look[1];
            break;
        default:
            break;
    }
    frame.c_stick_x = RoundSaturated(x, -kFull, kFull);
    frame.c_stick_y = RoundSaturated(y, -kFull, kFull);
}

// The console's motion sensors of one poll.
struct MotionResult {
    // The defaults describe a console lying still with neither sensor valid, which is what a
    // source that supplies no motion returns.
    std::array<float, 3> gyroscope{0.0f, 0.0f, 0.0f};
    std::array<float, 3> accelerometer = kRestingAccelerometer;
    bool gyroscope_valid = false;
    bool accelerometer_valid = false;
};

// Virtual pitch and yaw rates in degrees per second.
struct Rates {
    float pitch = 0.0f;
    float yaw = 0.0f;
};

// Everything the motion steps share: the period, the inversions and the smoothed look.
struct MotionInputs {
    // Holds references to the arguments and locals of ResolveInput, so it must not outlive that
    // call.
    const MappingConfig& config;
    const PhysicalInputState& state;
    const DigitalRouting& routing;
    const AimTransform& aim;
    std::array<float, 2> smoothed_look;
    double dt;
    // The signs, 1 or -1, from the configuration's invert_x and invert_y; sx goes with yaw and sy
    // with pitch.
    double sx;
    double sy;
};

Rates DigitalLookRates(const MotionInputs& in) {
    const double max = in.config.right_stick_max_degrees_per_second;
    // Dividing by -154 turns a full positive push into the negative maximum rate: 154 gives -180
    // degrees per second by default.
    return {static_cast<float>(in.routing.c_stick_y / -154.0 * max * in.sy),
            static_cast<float>(in.routing.c_stick_x / -154.0 * max * in.sx)};
}

Rates MouseRates(const MotionInputs& in) {
    const double perPixel = in.config.mouse_degrees_per_pixel;
    // Pixels become a rate by dividing by the period, so integrating over that same period gives
    // the angle back: 10 pixels at 0.35 are 3.5 degrees, or 218.75 degrees per second over 0.016
    // s. The period is never below 0.001 s, which bounds the division.
    return {static_cast<float>(in.state.mouse_delta_y * perPixel / in.dt * in.sy),
            static_cast<float>(-static_cast<double>(in.state.mouse_delta_x) * perPixel / in.dt * in.sx)};
}

Rates RightStickRates(const MotionInputs& in) {
    const double k = std::clamp(in.aim.scale, 0.0f, 8.0f);
    const double max = in.config.right_stick_max_degrees_per_second;
    double pitch = in.smoothed_look[1] / -154.0 * max * k * in.sy;
    double yaw = in.smoothed_look[0] / -154.0 * max * k * in.sx;
    // These act on top of sx and sy, so an axis inverted in both the profile and the configuration
    // turns the normal way.
    if (in.aim.invert_y) {
        pitch = -pitch;
    }
    if (in.aim.invert_x) {
        yaw = -yaw;
    }
    return {static_cast<float>(pitch), static_cast<float>(yaw)};
}

// The pitch that a gravity reading implies; 0 when y or z is not finite or both are zero.
double PitchOf(const std::array<float, 3>& gravity) {
    const float y = gravity[1];
    const float z = gravity[2];
    if (!std::isfinite(y) || !std::isfinite(z) || (y == 0.0f && z == 0.0f)) {
        return 0.0;
    }
    // Matches the accelerometer that SynthesiseMotion builds, so a pitch survives the trip through
    // gravity: y = -0.866 and z = 0.5 give 30 degrees.
    return std::atan2(static_cast<double>(z), -static_cast<double>(y));
}

// A virtual console pitched by its integrated pitch, turning about the world's vertical axis.
MotionResult SynthesiseMotion(const MotionInputs& in, Rates rates, bool consume, VirtualMotionState* motion) {
    const double start = motion != nullptr ? motion->pitch_radians : 0.0;
    // On a poll that does not consume, the pitch stays put while the gyroscope still reports the
    // rates. With no state supplied the pitch starts from 0 on each poll.
    const double delta = consume ? in.dt * rates.pitch * std::numbers::pi / 180.0 : 0.0;
    const double pitch = std::remainder(start + delta, 2.0 * std::numbers::pi);
    // The yaw is split at the pitch halfway through the period. It is taken from the unwrapped
    // sum: from 179 degrees with a step of 4, halfway is 181, whereas averaging with the wrapped
    // end of -177 would give 1.
    const double middle = start + delta / 2.0;
    MotionResult result;
    // Turning about the world's vertical shows up on different device axes as the console tilts:
    // level, the yaw is all on y; pitched by 90 degrees, all on z with its sign reversed.
    result.gyroscope = {rates.pitch, static_cast<float>(rates.yaw * std::cos(middle)),
                        static_cast<float>(-rates.yaw * std::sin(middle))};
    result.accelerometer = {0.0f, static_cast<float>(-std::cos(pitch)), static_cast<float>(std::sin(pitch))};
    result.gyroscope_valid = true;
    result.accelerometer_valid = true;
    if (consume && motion != nullptr) {
        motion->pitch_radians = pitch;
        motion->synthetic = true;
        // Keeps the composer on the gravity just reported, so a later change to automatic aiming
        // starts from this pose.
        motion->composer.RestoreGravity(result.accelerometer);
        // With no source recorded, automatic aiming falls back on `synthetic`, set above, and so
        // begins with the pointer.
        motion->automatic_source = 0;
    }
    return result;
}

// The controller's sensors, calibrated and scaled; each only when valid. With `withGyroscope` false the
// gyroscope stays at rest ("controller_accelerometer").
MotionResult ControllerMotion(const MotionInputs& in, bool withGyroscope) {
    const MotionObservation& sample = in.state.motion;
    const MappingConfig& config = in.config;
    MotionResult result;
    if (withGyroscope && sample.gyroscope_valid) {
        const double s = config.gyroscope_sensitivity;
        const std::array<float, 3>& bias = config.gyroscope_bias_dps;
        // The bias comes off before scaling: a reading of 12 with a bias of 2 and a sensitivity of
        // 1.5 gives 15. Yaw can lie on both y and z when the controller is tilted, so both take
        // the horizontal inversion.
        result.gyroscope = {static_cast<float>((sample.gyroscope[0] - bias[0]) * s * in.sy),
                            static_cast<float>((sample.gyroscope[1] - bias[1]) * s * in.sx),
                            static_cast<float>((sample.gyroscope[2] - bias[2]) * s * in.sx)};
        result.gyroscope_valid = true;
    }
    if (sample.accelerometer_valid) {
        const double s = config.accelerometer_sensitivity;
        // The y component takes no inversion, so inverting an axis mirrors the tilt without
        // turning the console upside down.
        result.accelerometer = {static_cast<float>(sample.accelerometer[0] * s * in.sx),
                                static_cast<float>(sample.accelerometer[1] * s),
                                static_cast<float>(sample.accelerometer[2] * s * in.sy)};
        result.accelerometer_valid = true;
    }
    return result;
}

// The virtual motion follows the frame's accelerometer after controller or no motion.
void ResetVirtualMotion(const MotionResult& result, bool consume, VirtualMotionState* motion) {
    if (!consume || motion == nullptr) {
        return;
    }
    motion->RestoreGravity(result.accelerometer);
    // Must follow RestoreGravity, which sets the flag to true. That call also clears the recorded
    // source and buttons, so automatic aiming would next start with the controller.
    motion->synthetic = false;
}

bool ControllerActivity(const MotionInputs& in, const VirtualMotionState& motion) {
    const PhysicalInputState& s = in.state;
    const std::int32_t look = in.config.look_dead_zone_percent;
    const std::int32_t movement = in.config.movement_dead_zone_percent;
    // Only a button that was not down at the last consuming automatic poll counts as new: 0b01
    // before and 0b11 now leaves 0b10. Holding or releasing a button does not take aiming away
    // from the mouse, but a stick counts for as long as it is outside its dead zone.
    return (s.gamepad_buttons & ~motion.last_gamepad_buttons) != 0 || s.gamepad_buttons_pressed != 0 ||
           ConvertHostAxisToNative(s.right_stick_x, look) != 0 || ConvertHostAxisToNative(s.right_stick_y, look) != 0 ||
           ConvertHostAxisToNative(s.left_stick_x, movement) != 0 ||
           ConvertHostAxisToNative(s.left_stick_y, movement) != 0;
}

// "automatic": the pointer while the mouse moves, the controller while it is used, else whichever was
// used last; the composer blends the two so that switching does not make the gravity jump.
MotionResult AutomaticMotion(const MotionInputs& in, bool consume, VirtualMotionState* motion) {
    // Stands in when the caller keeps no state, so the steps below need no null tests; what they
    // write is dropped on return.
    VirtualMotionState discarded;
    VirtualMotionState& m = motion != nullptr ? *motion : discarded;
    std::uint32_t mode = 2;
    // The order settles conflicts: mouse movement wins even while the controller is in use in the
    // same poll.
    if (in.state.mouse_delta_x != 0 || in.state.mouse_delta_y != 0) {
        mode = 1;
    } else if (ControllerActivity(in, m)) {
        mode = 2;
    } else if (m.automatic_source != 0) {
        mode = m.automatic_source;
    } else {
        mode = m.synthetic ? 1 : 2;
    }
    Rates rates;
    MotionResult sensors;
    bool supplied = false;
    bool useController = false;
    if (mode == 2) {
        // The stick's rates are added to the controller's own gyroscope by the composer, so both
        // can steer together.
        rates = RightStickRates(in);
        sensors = ControllerMotion(in, true);
        if (sensors.gyroscope_valid || sensors.accelerometer_valid) {
            useController = true;
            // With only a gyroscope valid, this stays false and the composer keeps its last
            // controller gravity instead of taking the resting default in `sensors`.
            supplied = sensors.accelerometer_valid;
        } else {
            // When both sensors drop out, an existing controller alignment is kept, which avoids
            // re-anchoring on the gap and again on return. Otherwise the stick turns the virtual
            // console.
            useController = m.composer.aligned && m.composer.aligned_with_controller;
        }
    } else {
        rates = MouseRates(in);
    }
    const ComposedMotion composed = m.composer.Sample(sensors.accelerometer, supplied, sensors.gyroscope, rates.pitch,
                                                      rates.yaw, in.dt, useController, consume);
    if (consume) {
        m.automatic_source = mode;
        // Stored only on consuming polls, so a press first seen by another poll still counts as
        // new when the guest's poll comes.
        m.last_gamepad_buttons = in.state.gamepad_buttons;
        // Hands the composed pitch on, so a change to a synthesised source continues from the same
        // tilt.
        m.pitch_radians = PitchOf(composed.accelerometer);
        m.synthetic = !useController;
    }
    // Both sensors are reported valid even without controller readings, because the composer
    // always yields a full sample.
    return {composed.gyroscope, composed.accelerometer, true, true};
}

MotionResult ResolveMotion(const MotionInputs& in, bool consume, VirtualMotionState* motion) {
    switch (in.config.aim_source) {
        case MotionSource::DigitalLook:
            return SynthesiseMotion(in, DigitalLookRates(in), consume, motion);
        case MotionSource::Mouse:
            return SynthesiseMotion(in, MouseRates(in), consume, motion);
        case MotionSource::RightStick:
            return SynthesiseMotion(in, RightStickRates(in), consume, motion);
        case MotionSource::ControllerGyroscope:
        case MotionSource::ControllerMotion:
        case MotionSource::ControllerAccelerometer: {
            const MotionResult result =
                ControllerMotion(in, in.config.aim_source != MotionSource::ControllerAccelerometer);
            ResetVirtualMotion(result, consume, motion);
            return result;
        }
        case MotionSource::Automatic:
            return AutomaticMotion(in, consume, motion);
        // A source with no motion of its own reports rest with both sensors invalid, yet still
        // levels the virtual state, so no old pitch returns later.
        default: {
            const MotionResult result;
            ResetVirtualMotion(result, consume, motion);
            return result;
        }
    }
}

// 0.001 to 0.25 seconds; a period that is not a number counts as the shortest.
double MotionPeriod(double seconds) {
    // Written as a negated comparison because a NaN fails every ordering test; `seconds <
    // kMinInputPeriodSeconds` would let it through.
    if (!(seconds >= kMinInputPeriodSeconds)) {
        return kMinInputPeriodSeconds;
    }
    return std::min(seconds, kMaxInputPeriodSeconds);
}

}  // namespace

InputFrame ResolveInput(const MappingConfig& config, const PhysicalInputState& state, const DigitalState& digital,
                        const AimTransform& aim, CStickFilterState* filter, bool consume, VirtualMotionState* motion) {
    InputFrame frame;
    const DigitalRouting routing = RouteDigital(digital);
    const std::array<int, 2> movement = MovementStick(config, state);
    frame.buttons = routing.buttons;
    frame.circle_pad_x = Combine(movement[0], routing.circle_pad_x);
    frame.circle_pad_y = Combine(movement[1], routing.circle_pad_y);

    const std::array<float, 2> look = LookValues(config, state);
    // Runs whatever the aim source is, so the filter already follows the stick when right-stick
    // aiming is chosen.
    const std::array<float, 2> smoothed = SmoothLook(look, aim, filter, consume);
    ResolveCStick(config, state, routing, look, frame);

    const MotionInputs inputs{config,
                              state,
                              routing,
                              aim,
                              smoothed,
                              MotionPeriod(state.period_seconds),
                              config.invert_x ? -1.0 : 1.0,
                              config.invert_y ? -1.0 : 1.0};
    // Uses the same `consume` as the filter above, so smoothing and virtual motion advance on the
    // same polls.
    const MotionResult result = ResolveMotion(inputs, consume, motion);
    frame.accelerometer = result.accelerometer;
    frame.gyroscope = result.gyroscope;
    frame.accelerometer_valid = result.accelerometer_valid;
    frame.gyroscope_valid = result.gyroscope_valid;
    return frame;
}

}  // namespace DuomarRecomp::Input
