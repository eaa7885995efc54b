/*
 * Holds the arithmetic and the decisions between raw host input and console input: poll timing,
 * held bindings, stick scaling, button swaps and mouse ownership. The functions keep no state of
 * their own; the period accumulator and the bindings belong to the caller and are changed in
 * place.
 */
#include "game/input/model/InputResolution.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace DuomarRecomp::Input {

double ConsumeInputPeriod(double deltaSeconds, bool consume, double& accumulator) {
    // A negative zero clamps to itself and adds as zero.
    const double bounded = std::isfinite(deltaSeconds) ? std::clamp(deltaSeconds, 0.0, kMaxInputPeriodSeconds) : 0.0;
    // Time from polls that did not consume is carried here, capped so that a long gap cannot grow
    // the period without limit.
    const double sum = std::min(accumulator + bounded, kMaxInputPeriodSeconds);
    if (consume) {
        accumulator = 0.0;
        return std::max(sum, kMinInputPeriodSeconds);
    }
    accumulator = sum;
    // The minimum applies to the returned value only; the accumulator keeps the real time, so very
    // short polls do not inflate the sum.
    return std::max(bounded, kMinInputPeriodSeconds);
}

bool IsHostBindingHeld(const HostBinding& binding, const HostDeviceEnablement& devices,
                       const HostButtonSource& source) {
    if (devices.keyboard) {
        for (const KeyboardKey key : {binding.keyboard_primary, binding.keyboard_secondary}) {
            if (key != KeyboardKey::None && source.IsKeyboardKeyHeld(key)) {
                return true;
            }
        }
    }
    if (devices.mouse && binding.mouse != MouseButton::None && source.IsMouseButtonHeld(binding.mouse)) {
        return true;
    }
    if (devices.gamepad && binding.gamepad != GamepadButton::None) {
        return source.IsGamepadButtonHeld(binding.gamepad);
    }
    return false;
}

std::int16_t ConvertHostAxisToNative(std::int16_t value, std::int32_t deadZonePercent) {
    // Capping at 99 percent keeps the divisor below above zero.
    const std::int32_t threshold = std::clamp(deadZonePercent, 0, 99) * 32767 / 100;
    // Widening first makes -32768 representable as 32768, which is then cut to 32767 so both
    // directions reach exactly 154.
    const std::int32_t magnitude = std::min(std::abs(std::int32_t{value}), 32767);
    if (magnitude <= threshold) {
        return 0;
    }
    // Scaling starts at the dead zone's edge, so there is no jump: at 20 percent the threshold is
    // 6553, and 19660 gives 13107 * 154 / 26214 = 77.
    const std::int32_t scaled = (magnitude - threshold) * 154 / (32767 - threshold);
    return static_cast<std::int16_t>(value < 0 ? -scaled : scaled);
}

void SwapGamepadSources(std::span<HostBinding> bindings, GamepadButton a, GamepadButton b) {
    if (a == GamepadButton::None || b == GamepadButton::None) {
        return;
    }
    for (HostBinding& binding : bindings) {
        if (binding.gamepad == a) {
            // The else branch matters: a second separate test would turn the new b straight back
            // into a.
            binding.gamepad = b;
        } else if (binding.gamepad == b) {
            binding.gamepad = a;
        }
    }
}

bool ResolveGameplayPointerOwnership(bool touchInput, bool overlayActive, bool mouseEnabled, bool mouseDrivesView) {
    return mouseEnabled && mouseDrivesView && !touchInput && !overlayActive;
}

}  // namespace DuomarRecomp::Input
