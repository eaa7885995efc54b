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

// The first of the buttons numbered first..last that the query finds held.
template <typename ButtonType, typename Query>
std::optional<ButtonType> FirstHeldButton(std::int8_t first, std::int8_t last, Query held) {
    for (std::int8_t number = first; number <= last; ++number) {
        if (held(static_cast<ButtonType>(number))) {
            return static_cast<ButtonType>(number);
        }
    }
    return std::nullopt;
}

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
            return std::nullopt;
        case BindingDevice::Mouse:
            if (const auto button = FirstHeldButton<MouseButton>(
                    0, 4, [&source](MouseButton b) { return source.IsMouseButtonHeld(b); })) {
                binding.mouse = *button;
                return binding;
            }
            return std::nullopt;
        case BindingDevice::Gamepad:
            if (const auto button = FirstHeldButton<GamepadButton>(
                    0, 16, [&source](GamepadButton b) { return source.IsGamepadButtonHeld(b); })) {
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
