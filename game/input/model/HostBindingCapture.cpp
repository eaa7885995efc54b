#include "game/input/model/HostBindingCapture.h"

#include <array>
#include <optional>

namespace DuomarRecomp::Input {
namespace {

// The bindable keys in the key table's order (scan codes; extended keys are 0x100 plus their code).
constexpr std::array<std::int32_t, 57> kCaptureKeys{2,  3,  4,  5,  6,  7,  8,  9,  10,  11,  12,  13, 14, 15, 16,
                                                    17, 18, 19, 20, 21, 22, 23, 24, 25,  28,  29,  30, 31, 32, 33,
                                                    34, 35, 36, 37, 38, 42, 44, 45, 46,  47,  48,  49, 50, 51, 52,
                                                    53, 54, 56, 57, 72, 75, 77, 80, 328, 331, 333, 336};

std::optional<HostBinding> FirstHeld(BindingDevice device, const HostButtonSource& source) {
    HostBinding binding;
    switch (device) {
        case BindingDevice::Keyboard:
            for (const std::int32_t code : kCaptureKeys) {
                if (source.IsKeyboardKeyHeld(static_cast<KeyboardKey>(code))) {
                    binding.keyboard_primary = static_cast<KeyboardKey>(code);
                    return binding;
                }
            }
            break;
        case BindingDevice::Mouse:
            for (std::int8_t button = 0; button <= 4; ++button) {
                if (source.IsMouseButtonHeld(static_cast<MouseButton>(button))) {
                    binding.mouse = static_cast<MouseButton>(button);
                    return binding;
                }
            }
            break;
        case BindingDevice::Gamepad:
            for (std::int8_t button = 0; button <= 16; ++button) {
                if (source.IsGamepadButtonHeld(static_cast<GamepadButton>(button))) {
                    binding.gamepad = static_cast<GamepadButton>(button);
                    return binding;
                }
            }
            break;
    }
    return std::nullopt;
}

}  // namespace

void HostBindingCapture::Begin(BindingDevice captureDevice) {
    state = BindingCaptureState::WaitingForRelease;
    device = captureDevice;
    binding = HostBinding{};
}

bool HostBindingCapture::Active() const {
    return state == BindingCaptureState::WaitingForRelease || state == BindingCaptureState::Listening;
}

void HostBindingCapture::Observe(const HostButtonSource& source, bool cancel) {
    if (!Active()) {
        return;
    }
    if (cancel) {
        Cancel();
        return;
    }
    const std::optional<HostBinding> held = FirstHeld(device, source);
    if (state == BindingCaptureState::WaitingForRelease) {
        if (!held) {
            state = BindingCaptureState::Listening;
        }
        return;
    }
    if (held) {
        binding = *held;
        state = BindingCaptureState::Captured;
    }
}

}  // namespace DuomarRecomp::Input
