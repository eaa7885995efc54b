/*
 * Sets an actor's velocity from its speed and sampled sines and cosines, then adds velocity and
 * displacement to its position. The combined moves update the velocity first, so a step already
 * travels with the new one. All state lives in the structs the caller passes in, and the caller
 * also supplies the angle samples.
 */
#include "game/gameplay/ActorKinematics.h"

namespace wexor::gameplay {

namespace {

// The game's max for the vertical velocity: the minimum wins only when the new value is below it.
float AtLeast(float value, float minimum) {
    return value < minimum ? minimum : value;
}

// Displacement is added whole, not scaled by t, and is not cleared here. Position 10, displacement
// 2, velocity 4 and t 0.5 give 14.
void IntegratePosition(ActorKinematics& actor, float t) {
    actor.position.x = (actor.position.x + actor.displacement.x) + actor.velocity.x * t;
    actor.position.y = (actor.position.y + actor.displacement.y) + actor.velocity.y * t;
    actor.position.z = (actor.position.z + actor.displacement.z) + t * actor.velocity.z;
}

// Only the vertical part builds on the old velocity. From -19 with gravity -2 and both factors 1
// it reaches -21, which a minimum of -20 raises to -20.
void VelocityXZWithGravity(ActorKinematics& actor, float update_rate, float gravity_factor, AngleSample yaw) {
    actor.velocity.x = yaw.sine * actor.horizontal_speed;
    actor.velocity.z = actor.horizontal_speed * yaw.cosine;
    actor.velocity.y =
        AtLeast(actor.velocity.y + gravity_factor * (update_rate * actor.gravity), actor.minimum_vertical_velocity);
}

}  // namespace

// Only the low byte of the angle is used, so the entry must already be the one for its high byte.
// With scale 1/256, angle 0x1280 adds half the delta.
float InterpolateAngleSin(std::uint16_t angle, float scale, const AngleTableEntry& entry) {
    return entry.sine + scale * static_cast<float>(angle & 0xFFu) * entry.sine_delta;
}

float InterpolateAngleCos(std::uint16_t angle, float scale, const AngleTableEntry& entry) {
    return entry.cosine + scale * static_cast<float>(angle & 0xFFu) * entry.cosine_delta;
}

void ActorUpdatePosition(ActorKinematics& actor, float update_rate, float factor) {
    IntegratePosition(actor, update_rate * factor);
}

void ActorUpdateVelocityXZGravity(ActorKinematics& actor, float update_rate, float factor, AngleSample yaw) {
    VelocityXZWithGravity(actor, update_rate, factor, yaw);
}

// Here the speed runs along the pitched direction, and the vertical velocity is replaced, so no
// gravity carries over. Speed 10 with pitch sine 0.6 and cosine 0.8 gives 6 vertically and 8
// horizontally.
void ActorUpdateVelocityXYZ(ActorKinematics& actor, AngleSample pitch, AngleSample yaw) {
    const float speed = actor.horizontal_speed;
    actor.velocity.x = yaw.sine * (pitch.cosine * speed);
    actor.velocity.y = speed * pitch.sine;
    actor.velocity.z = (pitch.cosine * speed) * yaw.cosine;
}

void ActorUpdatePositionWithVelocityFromRotation(ActorKinematics& actor, float update_rate, float factor,
                                                 AngleSample pitch, AngleSample yaw) {
    ActorUpdateVelocityXYZ(actor, pitch, yaw);
    ActorUpdatePosition(actor, update_rate, factor);
}

void ActorMoveForward(ActorKinematics& actor, float update_rate, ActorMovementConstants constants, AngleSample yaw) {
    VelocityXZWithGravity(actor, update_rate, constants.gravity_factor, yaw);
    IntegratePosition(actor, update_rate * constants.position_factor);
}

bool ActorHasParent(const ActorLifecycleState& state) {
    return state.has_parent;
}

bool ActorHasNoParent(const ActorLifecycleState& state) {
    return !state.has_parent;
}

void ActorKill(ActorLifecycleState& state) {
    state.update_callback = false;
    state.draw_callback = false;
    state.flags &= ~1u;
}

void ActorSetUniformScale(Vec3f& scale, float s) {
    scale.x = s;
    scale.y = s;
    scale.z = s;
}

}  // namespace wexor::gameplay
