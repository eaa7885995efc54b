#pragma once

// The game's small actor-motion functions: angle interpolation from the game's sine table, velocity from an
// actor's rotation, position integration scaled by the native update rate, the parent queries, the kill and
// the uniform scale. Each is written in the game's own order of single-precision operations (a × b is not
// always b × a once rounded into a sum), so a native step lands where the game's function would.

#include <cstdint>

namespace wexor::gameplay {

// One entry of the game's angle table, one per 256 binary-angle units.
struct AngleTableEntry {
    float sine = 0.0f;
    float cosine = 0.0f;
    float sine_delta = 0.0f;
    float cosine_delta = 0.0f;
};

struct AngleSample {
    float sine = 0.0f;
    float cosine = 0.0f;
};

struct Vec3f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// The motion fields of a guest actor; the guest offsets are those of the actor record.
struct ActorKinematics {
    Vec3f position;                          // +0x28
    std::uint32_t rotation_word = 0;         // +0x34, carried along, not used here
    std::uint16_t rotation_half = 0;         // +0x38, carried along, not used here
    Vec3f velocity;                          // +0x60
    float horizontal_speed = 0.0f;           // +0x6C
    float gravity = 0.0f;                    // +0x70
    float minimum_vertical_velocity = 0.0f;  // +0x74
    Vec3f displacement;                      // +0xA4
};

struct ActorMovementConstants {
    float gravity_factor = 0.0f;
    float position_factor = 0.0f;
};

struct ActorLifecycleState {
    std::uint32_t flags = 0;
    bool has_parent = false;
    bool update_callback = false;
    bool draw_callback = false;
};

// sine + scale × (angle & 0xFF) × sine delta; the cosine form with the cosine fields.
float InterpolateAngleSin(std::uint16_t angle, float scale, const AngleTableEntry& entry);
float InterpolateAngleCos(std::uint16_t angle, float scale, const AngleTableEntry& entry);

void ActorUpdatePosition(ActorKinematics& actor, float update_rate, float factor);
void ActorUpdateVelocityXZGravity(ActorKinematics& actor, float update_rate, float factor, AngleSample yaw);
void ActorUpdateVelocityXYZ(ActorKinematics& actor, AngleSample pitch, AngleSample yaw);
void ActorUpdatePositionWithVelocityFromRotation(ActorKinematics& actor, float update_rate, float factor,
                                                 AngleSample pitch, AngleSample yaw);
void ActorMoveForward(ActorKinematics& actor, float update_rate, ActorMovementConstants constants, AngleSample yaw);

bool ActorHasParent(const ActorLifecycleState& state);
bool ActorHasNoParent(const ActorLifecycleState& state);
// Clears both callbacks and bit 0 of the flags.
void ActorKill(ActorLifecycleState& state);
void ActorSetUniformScale(Vec3f& scale, float s);

}  // namespace wexor::gameplay
