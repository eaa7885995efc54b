#include "game/input/model/InputResolution.h"

#include <algorithm>
#include <cmath>

namespace DuomarRecomp::Input {

double ConsumeInputPeriod(double deltaSeconds, bool consume, double& accumulator) {
    const double bounded = std::isfinite(deltaSeconds) ? std::clamp(deltaSeconds, 0.0, kMaxInputPeriodSeconds) : 0.0;
    const double sum = std::min(accumulator + bounded, kMaxInputPeriodSeconds);
    if (consume) {
        accumulator = 0.0;
        return std::max(sum, kMinInputPeriodSeconds);
    }
    accumulator = sum;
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

}  // namespace DuomarRecomp::Input
