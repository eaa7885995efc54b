#pragma once

// The parts of input resolution that the window session's poll calls directly: how much host time a poll
// hands to the guest, whether a host binding is held, and the c-stick smoothing state the caller keeps
// across polls. Pure functions; they never fail.

#include "game/input/InputVocabulary.h"
#include "game/input/model/InputFrames.h"

namespace DuomarRecomp::Input {

inline constexpr double kMaxInputPeriodSeconds = 0.25;
inline constexpr double kMinInputPeriodSeconds = 0.001;

// The smoothed right-stick look values in console units; zero-initialised and kept by the caller. Writing
// 0 to `x` is how the session resets it.
struct CStickFilterState {
    float x = 0.0f;
    float y = 0.0f;
};

// The input period of a poll. The delta is clamped to 0..0.25 s (negative or non-finite gives 0) and added
// to the accumulator, capped at 0.25 s. Consuming returns the accumulated time and empties the
// accumulator; otherwise the clamped delta is returned and the sum kept. Never below 0.001 s.
double ConsumeInputPeriod(double deltaSeconds, bool consume, double& accumulator);

// True when the keyboard is enabled and one of the binding's non-zero keys is held, or the mouse is
// enabled and its button (not none) is held; else, with the gamepad enabled and a gamepad button bound,
// that button's state; else false.
bool IsHostBindingHeld(const HostBinding& binding, const HostDeviceEnablement& devices, const HostButtonSource& source);

}  // namespace DuomarRecomp::Input
