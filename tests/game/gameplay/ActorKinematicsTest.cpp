// The actor-motion functions: the order of single-precision operations, the vertical velocity floor and the
// angle interpolation across a table entry's low byte.

#include "game/gameplay/ActorKinematics.h"

#include <gtest/gtest.h>

namespace {

using namespace wexor::gameplay;

// Runs the actor-motion functions on one shared starting actor and compares position and velocity
// with expressions written out in the expected order of operations. Moving supplies a fresh actor
// per case, because the functions change the actor they are given. Sines and cosines are passed in
// as samples or table entries, so the tests need no angle table and can use values that are not
// real sines. Exact comparison is used where the order of rounding matters, and a tolerant one
// where it does not.
ActorKinematics Moving() {
    ActorKinematics actor;
    actor.position = {10.0f, 20.0f, 30.0f};
    actor.velocity = {1.0f, -2.0f, 3.0f};
    actor.horizontal_speed = 4.0f;
    actor.gravity = -1.5f;
    actor.minimum_vertical_velocity = -20.0f;
    actor.displacement = {0.5f, 0.25f, -0.5f};
    return actor;
}

TEST(ActorKinematics, InterpolationCoversTheLowByte) {
    const AngleTableEntry entry{0.5f, 0.75f, 0.01f, -0.02f};
    struct Case {
        std::uint16_t angle;
        float sine, cosine;
    };
    // The offset is scale × low byte × slope: for 0x12FF the sine is 0.5 + 0.5 × 255 × 0.01 =
    // 1.775. The high byte has no influence here, since the caller has already picked the entry,
    // and a result beyond 1 is not clamped.
    const Case cases[] = {
        {0x1200, 0.5f, 0.75f},  // low byte 0: the entry itself
        {0x12FF, 0.5f + 0.5f * 255.0f * 0.01f, 0.75f + 0.5f * 255.0f * -0.02f},
        {0x0080, 0.5f + 0.5f * 128.0f * 0.01f, 0.75f + 0.5f * 128.0f * -0.02f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(InterpolateAngleSin(c.angle, 0.5f, entry), c.sine) << c.angle;
        EXPECT_FLOAT_EQ(InterpolateAngleCos(c.angle, 0.5f, entry), c.cosine) << c.angle;
    }
}

TEST(ActorKinematics, VerticalVelocityNeverFallsBelowTheMinimum) {
    struct Case {
        float velocity_y, gravity, update_rate, expected;
    };
    // Gravity is scaled by the update rate before the floor applies: -2 + 2 × -1.5 = -5 stays,
    // while -19 - 3 = -22 becomes -20.
    const Case cases[] = {
        {-2.0f, -1.5f, 2.0f, -2.0f + 1.0f * (2.0f * -1.5f)},
        {-19.0f, -1.5f, 2.0f, -20.0f},  // would reach -22
        {-25.0f, 0.0f, 1.0f, -20.0f},   // already below: raised to the floor
        {-20.0f, 0.0f, 1.0f, -20.0f},
    };
    for (const Case& c : cases) {
        ActorKinematics actor = Moving();
        actor.velocity.y = c.velocity_y;
        actor.gravity = c.gravity;
        ActorUpdateVelocityXZGravity(actor, c.update_rate, 1.0f, {0.6f, 0.8f});
        EXPECT_FLOAT_EQ(actor.velocity.y, c.expected) << c.velocity_y;
        EXPECT_FLOAT_EQ(actor.velocity.x, 0.6f * 4.0f);
        EXPECT_FLOAT_EQ(actor.velocity.z, 4.0f * 0.8f);
        ActorKinematics forward = Moving();
        forward.velocity.y = c.velocity_y;
        forward.gravity = c.gravity;
        // Moving forward updates the velocity as well, so it has to obey the same floor as the
        // separate velocity function.
        ActorMoveForward(forward, c.update_rate, {1.0f, 0.5f}, {0.6f, 0.8f});
        EXPECT_FLOAT_EQ(forward.velocity.y, c.expected) << c.velocity_y;
    }
}

TEST(ActorKinematics, PositionAddsDisplacementThenScaledVelocity) {
    ActorKinematics actor = Moving();
    ActorUpdatePosition(actor, 2.0f, 0.5f);
    // These sums are exact in binary (11.5, 18.25 and 32.5), so exact equality is a fair test.
    EXPECT_EQ(actor.position.x, (10.0f + 0.5f) + 1.0f * 1.0f);
    EXPECT_EQ(actor.position.y, (20.0f + 0.25f) + -2.0f * 1.0f);
    EXPECT_EQ(actor.position.z, (30.0f + -0.5f) + 1.0f * 3.0f);
    EXPECT_EQ(actor.velocity.x, 1.0f);  // velocity untouched
}

TEST(ActorKinematics, EvaluationOrderIsTheGames) {
    // (a × b) × c and a × (b × c) differ in single precision for these values; the game computes
    // velocity.x = yaw.sine × (pitch.cosine × speed) and velocity.z = (pitch.cosine × speed) × yaw.cosine.
    const float speed = 3.3f;
    const AngleSample pitch{0.1f, 0.7f};
    const AngleSample yaw{0.3f, 0.9f};
    ActorKinematics actor;
    actor.horizontal_speed = speed;
    ActorUpdateVelocityXYZ(actor, pitch, yaw);
    // Volatile makes the product get stored as a float, so the compiler cannot regroup the factors
    // or fuse the operations and change the rounding that the exact comparisons depend on.
    const volatile float across = pitch.cosine * speed;
    EXPECT_EQ(actor.velocity.x, yaw.sine * across);
    EXPECT_EQ(actor.velocity.y, speed * pitch.sine);
    EXPECT_EQ(actor.velocity.z, across * yaw.cosine);

    // The combined function has to match computing the velocity first and then moving by it; in
    // the other order the actor would move by its old velocity.
    ActorKinematics rotated = Moving();
    ActorUpdatePositionWithVelocityFromRotation(rotated, 2.0f, 0.5f, pitch, yaw);
    ActorKinematics expected = Moving();
    ActorUpdateVelocityXYZ(expected, pitch, yaw);
    ActorUpdatePosition(expected, 2.0f, 0.5f);
    EXPECT_EQ(rotated.position.x, expected.position.x);
    EXPECT_EQ(rotated.position.z, expected.position.z);
    EXPECT_EQ(rotated.velocity.x, expected.velocity.x);
}

TEST(ActorKinematics, LifecycleAndScale) {
    ActorLifecycleState state{0x1234567Fu, true, true, true};
    EXPECT_TRUE(ActorHasParent(state));
    EXPECT_FALSE(ActorHasNoParent(state));
    ActorKill(state);
    // Killing clears only the lowest flag bit, 0x7F becoming 0x7E, and drops both callbacks.
    EXPECT_EQ(state.flags, 0x1234567Eu);
    EXPECT_FALSE(state.update_callback);
    EXPECT_FALSE(state.draw_callback);
    // The parent link is changed by hand here because it is a field of its own, and the two parent
    // queries must answer as opposites.
    state.has_parent = false;
    EXPECT_TRUE(ActorHasNoParent(state));
    Vec3f scale{1, 2, 3};
    ActorSetUniformScale(scale, 0.25f);
    EXPECT_EQ(scale.x, 0.25f);
    EXPECT_EQ(scale.y, 0.25f);
    EXPECT_EQ(scale.z, 0.25f);
}

}  // namespace
