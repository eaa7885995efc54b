#pragma once

// Frame-rate-independent versions of the game's functions that move a value toward a target: four on
// floats and five on 16-bit integers (two of them on binary angles, 65536 units per turn). Every step the
// game applies once per 30 Hz frame is multiplied by the update rate (the length of a native step in
// 60 Hz units) and by a factor the game keeps beside its own function, so that the value keeps its
// authored pace at any native step rate.
//
// Each function validates its parameters first and throws std::invalid_argument with a message naming
// the function's kind of step when one is unusable (not finite, a rate that is not positive, a scale of
// 0); a step too large for a 32-bit integer throws its overflow message. A throw writes nothing. No
// function keeps a remainder between calls: scaled integer steps are truncated (toward zero) after the
// bias is added, and 16-bit results wrap as the game's halfword stores do.
//
// Parameter roles: `factor` is the game's per-function multiplier, `zero` a literal that must be exactly
// 0.0, `bias` a rounding term added with the sign of the step before truncation, and `snap_distance` the
// distance below which the whole remaining distance is taken as the step.

#include <cstdint>

namespace wexor::gameplay {

// Moves `value` by step × update rate × factor toward `target`; lands on the target (and returns true)
// when the step reaches or passes it. A step of 0 only reports whether the value is on the target.
bool StepToF(float& value, float target, float step, float update_rate, float factor, float zero);

// Moves `value` by a fraction of the remaining distance, limited to the scaled maximum step; a step
// smaller than the scaled minimum lands exactly on the target. Returns the distance left.
float SmoothStepToF(float& value, float target, float fraction, float max_step, float min_step, float update_rate,
                    float factor, float snap_distance);

// Moves `value` by a fraction of the remaining distance, limited to the scaled maximum step.
void ApproachF(float& value, float target, float fraction, float max_step, float update_rate, float factor,
               float snap_distance);

// Moves `value` toward 0 by a fraction of itself, limited to the scaled maximum step.
void ApproachZeroF(float& value, float fraction, float max_step, float update_rate, float factor, float snap_distance);

// Moves `value` by step × update rate × factor (no bias) toward `target`; lands on it when reached.
bool ScaledStepToS(std::int16_t& value, std::int16_t target, std::int16_t step, float update_rate, float factor);

// Moves `value` by step × update rate × factor + bias toward `target`; lands on it when the step reaches
// or passes it, and at once when the scaled step truncates to 0.
bool StepToS(std::int16_t& value, std::int16_t target, std::int16_t step, float update_rate, float factor, float bias);

// Turns the angle `value` toward `target` the short way round. The game folds differences of half a turn
// or more with 65535 (not 65536) and tests arrival against the difference measured before the step; both
// are kept, since the game's angles move exactly so.
bool StepToAngleS(std::int16_t& value, std::int16_t target, std::int16_t step, float update_rate, float factor,
                  float bias);

// Moves `value` by (target − value) / scale, limited to ±max_step; a quotient within ±min_step moves by
// the scaled minimum step and lands on the target when that reaches it. Returns (s16)(target − value) as
// it was before the step.
int SmoothStepToS(std::int16_t& value, std::int16_t target, int scale, int max_step, int min_step, float update_rate,
                  float factor, float bias);

// The value one smooth step of (target − value) / scale, limited to ±max_step, would give; writes nothing.
// The update rate is only required to be finite.
std::int16_t SmoothStepToSUpdateRate(std::int16_t value, std::int16_t target, int scale, int max_step,
                                     float update_rate, float factor, float bias);

}  // namespace wexor::gameplay
