#pragma once

// The swing of a scripted actor's piece: an integer position and velocity that the game integrates once per
// 30 Hz frame (position += velocity, then velocity += acceleration) until the piece lands. Here the same
// motion is integrated over a fractional number of frames in closed form, so a native step of any length
// moves the piece as far as the game's frames would. The function is pure; input it cannot integrate (a
// step that is not a positive finite number of frames, or a motion beyond 32-bit integers) comes back
// unchanged and marked not valid, and the caller lets the game's own code run.

#include <cstdint>

namespace wexor::gameplay {

struct ActorAngularOscillatorState {
    std::int16_t position = 0;
    std::int16_t velocity = 0;
    std::uint8_t direction = 0;  // non-zero: the position moves in the positive sense
};

struct ActorAngularOscillatorStep {
    ActorAngularOscillatorState state;
    std::int16_t raw_value = 0;  // the game's register after the step: the position at a stop, else the
                                 // velocity before the minimum clamp
    bool reset = false;          // stopped at zero: position and velocity are 0
    bool clamped = false;        // the velocity was raised to the minimum velocity
    bool valid = false;
};

// Advances by step_scale × rate frames. With `stop_at_zero` (the piece touches the ground) a position that
// comes back to zero or past it from its own side (negative for direction 0, positive otherwise) stops
// the piece. The velocity never falls below `minimum_velocity`.
ActorAngularOscillatorStep AdvanceActorAngularOscillator(const ActorAngularOscillatorState& state, bool stop_at_zero,
                                                         std::int16_t acceleration, std::int16_t minimum_velocity,
                                                         float step_scale, float rate);

}  // namespace wexor::gameplay
