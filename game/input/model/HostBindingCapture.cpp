/*
 * Runs a small state machine that turns a held key or button into a binding. Begin arms it, then
 * one Observe per poll moves it from waiting to listening once the device is idle, and from
 * listening to captured at the next held input. The searches walk the vocabulary tables, so table
 * order decides between inputs held together. Captured and cancelled are end states that last
 * until Begin is called again.
 */
#include "game/input/model/HostBindingCapture.h"

#include <optional>

namespace DuomarRecomp::Input {
namespace {

// The first held key of the key table, in its order; codes 0 and 1 ("none", "escape") are never bound.
std::optional<KeyboardKey> FirstHeldKey(const HostButtonSource& source) {
    for (const NamedValue<KeyboardKey>& row : kKeyboardKeyTable) {
        if (static_cast<std::int32_t>(row.value) >= 2 && source.IsKeyboardKeyHeld(row.value)) {
            return row.value;
        }
    }
    return std::nullopt;
}

// Left, middle, right, back, forward: the mouse table without its "none" row.
std::optional<MouseButton> FirstHeldMouseButton(const HostButtonSource& source) {
    for (const NamedValue<MouseButton>& row : kMouseButtonTable) {
        if (row.value != MouseButton::None && source.IsMouseButtonHeld(row.value)) {
            return row.value;
        }
    }
    return std::nullopt;
}

// The gamepad table in its order without its two rows of -1.
std::optional<GamepadButton> FirstHeldGamepadButton(const HostButtonSource& source) {
    for (const NamedValue<GamepadButton>& row : kGamepadButtonTable) {
        if (row.value != GamepadButton::None && source.IsGamepadButtonHeld(row.value)) {
            return row.value;
        }
    }
    return std::nullopt;
}

// Fills only the field of the device being captured; the others keep the defaults of a fresh
// HostBinding. An unknown device value finds nothing.
std::optional<HostBinding> FirstHeld(BindingDevice device, const HostButtonSource& source) {
    HostBinding binding;
    switch (device) {
        case BindingDevice::Keyboard:
            if (const auto key = FirstHeldKey(source)) {
                binding.keyboard_primary = *key;
                return binding;
            }
            return std::nullopt;
        case BindingDevice::Mouse:
            if (const auto button = FirstHeldMouseButton(source)) {
                binding.mouse = *button;
                return binding;
            }
            return std::nullopt;
        case BindingDevice::Gamepad:
            if (const auto button = FirstHeldGamepadButton(source)) {
                binding.gamepad = *button;
                return binding;
            }
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

void HostBindingCapture::Begin(BindingDevice captureDevice) {
    state = BindingCaptureState::WaitingForRelease;
    device = captureDevice;
    // Drops the result of an earlier capture, so a cancelled one does not leave an old binding
    // behind.
    binding = HostBinding{};
}

bool HostBindingCapture::Active() const {
    return state == BindingCaptureState::WaitingForRelease || state == BindingCaptureState::Listening;
}

void HostBindingCapture::Observe(const HostButtonSource& source, bool cancel) {
    if (!Active()) {
        return;
    }
    // Tested before the search, so cancel wins over an input held in the same poll.
    if (cancel) {
        Cancel();
        return;
    }
    const std::optional<HostBinding> held = FirstHeld(device, source);
    if (state == BindingCaptureState::WaitingForRelease) {
        if (!held) {
            state = BindingCaptureState::Listening;
        }
        // The poll that finds the device idle never captures; at least one more is needed. An
        // input held from the start keeps the capture waiting.
        return;
    }
    if (held) {
        binding = *held;
        state = BindingCaptureState::Captured;
    }
}

}  // namespace DuomarRecomp::Input
