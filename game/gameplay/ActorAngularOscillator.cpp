// The closed-form integration of an actor piece's swing.

#include "game/gameplay/ActorAngularOscillator.h"

#include <algorithm>

#include "game/gameplay/GameplayFinite.h"

namespace wexor::gameplay {

namespace {

// What the game's 32-bit registers can hold.
bool FitsInt32(double value) {
    // Also false for NaN and the infinities, so the casts to integers below only see values they
    // can represent.
    return value >= -2147483648.0 && value <= 2147483647.0;
}

// Keeps the low 16 bits, as a halfword store does: 32768 becomes -32768.
std::int16_t Wrap16(std::int64_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

}  // namespace

ActorAngularOscillatorStep AdvanceActorAngularOscillator(const ActorAngularOscillatorState& state, bool stop_at_zero,
                                                         std::int16_t acceleration, std::int16_t minimum_velocity,
                                                         float step_scale, float rate) {
    ActorAngularOscillatorStep step;
    step.state = state;
    if (!IsGameplayFinite(step_scale) || !(step_scale > 0.0f) || !IsGameplayFinite(rate) || !(rate > 0.0f)) {
        return step;
    }
    const double frames = static_cast<double>(step_scale) * static_cast<double>(rate);
    if (!IsGameplayFinite(frames) || !(frames > 0.0)) {
        return step;
    }
    // n frames of position += velocity, velocity += acceleration move the position by
    // n × velocity + acceleration × n × (n − 1) / 2 and the velocity by n × acceleration.
    double displacement = frames * state.velocity + (acceleration / 2.0) * frames * (frames - 1.0);
    // The formula gives the distance along the piece's own direction; direction 0 turns it
    // negative. Velocity itself is not negated.
    if (state.direction == 0) {
        displacement = -displacement;
    }
    const double velocity_change = frames * acceleration;
    if (!FitsInt32(displacement) || !FitsInt32(velocity_change)) {
        return step;
    }
    step.valid = true;
    // The cast drops the fraction towards zero. Velocity 100, acceleration -10 and half a frame
    // give 50 + 1.25 = 51.25, so the position moves by 51 and the velocity falls by 5 to 95.
    const std::int64_t position = state.position + static_cast<std::int64_t>(displacement);
    // Tested on the 64-bit position, before wrapping to 16 bits could change its sign and hide the
    // crossing.
    const bool reached_zero = state.direction == 0 ? position >= 0 : position <= 0;
    if (stop_at_zero && reached_zero) {
        step.state.position = 0;
        step.state.velocity = 0;
        step.raw_value = Wrap16(position);
        step.reset = true;
        return step;
    }
    const std::int64_t velocity = state.velocity + static_cast<std::int64_t>(velocity_change);
    step.state.position = Wrap16(position);
    // The minimum is applied before the wrap, so a velocity far below it cannot wrap into a large
    // positive one. The raw value below keeps the unclamped velocity.
    step.state.velocity = Wrap16(std::max<std::int64_t>(velocity, minimum_velocity));
    step.clamped = velocity < minimum_velocity;
    step.raw_value = Wrap16(velocity);
    return step;
}

}  // namespace wexor::gameplay
