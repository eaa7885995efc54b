#pragma once

// Capturing the host input the user presses while assigning a binding. A capture first waits until
// nothing of its device is held (so the click or key that started it is not taken), then listens and
// stores the first held input of that device. Escape is never searched: the caller passes it as `cancel`.

#include <cstdint>

#include "game/input/InputVocabulary.h"
#include "game/input/model/InputFrames.h"

namespace DuomarRecomp::Input {

enum class BindingDevice : std::uint8_t { Keyboard = 0, Mouse = 1, Gamepad = 2 };

enum class BindingCaptureState : std::uint8_t {
    Idle = 0,
    WaitingForRelease = 1,
    Listening = 2,
    Captured = 3,
    Cancelled = 4
};

struct HostBindingCapture {
    BindingCaptureState state = BindingCaptureState::Idle;
    BindingDevice device = BindingDevice::Keyboard;
    HostBinding binding;

    void Begin(BindingDevice captureDevice);
    void Cancel() { state = BindingCaptureState::Cancelled; }
    bool Active() const;
    // Does nothing unless waiting or listening. With `cancel` the capture is cancelled; otherwise the
    // device's first held input (keys in the key table's order from "1", mouse buttons left to forward,
    // gamepad buttons a to right trigger) is looked for, and taken only while listening.
    void Observe(const HostButtonSource& source, bool cancel);
};

}  // namespace DuomarRecomp::Input
