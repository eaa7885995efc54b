// The ripple field: the strengths of first sight (0.3), stepping in (1.4), a stride (0.35 and up) and
// standing still (0.2 every 1.1 s); the circular buffer of 16; rings aged out after 3 seconds; actors
// forgotten after a second; and the reset when the clock goes back.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/PicaWaterRippleField.h"

namespace {

using Frelk::RendererDuomar::PicaSceneWaterBodies;
using Frelk::RendererDuomar::PicaWaterMover;
using Frelk::RendererDuomar::PicaWaterRing;
using Frelk::RendererDuomar::PicaWaterRippleField;

// One pool over [0, 100] x [0, 100] with its surface at height 10.
PicaSceneWaterBodies Pool() {
    PicaSceneWaterBodies bodies;
    bodies.bodies[0] = {0, 0, 100, 100, 10, 0};
    bodies.count = 1;
    return bodies;
}

PicaWaterMover Wading(std::uint64_t id, float x, float z) {
    return {id, x, 9.0f, z, 5.0f, 6.0f};  // feet below the surface, head above it
}

PicaWaterMover Dry(std::uint64_t id, float x, float z) {
    return {id, x, 30.0f, z, 5.0f, 6.0f};  // well above the surface
}

std::vector<PicaWaterRing> Emitted(const PicaWaterRippleField& field) {
    std::vector<PicaWaterRing> out;
    for (const PicaWaterRing& ring : field.rings) {
        if (ring.strength != 0.0f) {
            out.push_back(ring);
        }
    }
    return out;
}

TEST(PicaWaterRippleFieldTest, FirstSightSteppingInStrideAndStandingStillEachEmitTheirRing) {
    const PicaSceneWaterBodies pool = Pool();
    PicaWaterRippleField field;
    PicaWaterMover movers[] = {Wading(1, 10, 10), Dry(2, 50, 50)};
    field.Advance(1.0f, movers, 2, pool);
    ASSERT_EQ(Emitted(field).size(), 1u) << "only the actor first seen in water";
    EXPECT_EQ(field.rings[0], (PicaWaterRing{10, 10, 1.0f, 0.3f}));

    movers[1] = Wading(2, 50, 50);  // steps in
    field.Advance(1.1f, movers, 2, pool);
    ASSERT_EQ(field.nextRing, 2u);
    EXPECT_EQ(field.rings[1], (PicaWaterRing{50, 50, 1.1f, 1.4f}));

    movers[0] = Wading(1, 18, 10);  // walks 8 units in 0.1 s (first actor's ring time is 1.0)
    field.Advance(1.2f, movers + 0, 1, pool);
    ASSERT_EQ(field.nextRing, 3u);
    EXPECT_FLOAT_EQ(field.rings[2].x, 18);
    EXPECT_GE(field.rings[2].strength, 0.35f);
    EXPECT_LE(field.rings[2].strength, 1.0f);

    // Standing still: nothing until 1.1 s have passed since the last ring (1.2), then 0.2 each time
    // another 1.1 s have passed (times chosen exact in float).
    PicaWaterMover still = Wading(1, 18, 10);
    for (const float t : {1.5f, 2.0f, 2.25f}) {
        field.Advance(t, &still, 1, pool);
    }
    EXPECT_EQ(field.nextRing, 3u) << "no ring before 1.1 s of standing";
    field.Advance(2.375f, &still, 1, pool);
    ASSERT_EQ(field.nextRing, 4u);
    EXPECT_EQ(field.rings[3], (PicaWaterRing{18, 10, 2.375f, 0.2f}));
    field.Advance(3.375f, &still, 1, pool);
    EXPECT_EQ(field.nextRing, 4u);
    field.Advance(3.5f, &still, 1, pool);
    ASSERT_EQ(field.nextRing, 5u);
    EXPECT_EQ(field.rings[4], (PicaWaterRing{18, 10, 3.5f, 0.2f}));

    // Leaving the water emits nothing; coming back counts as stepping in again.
    const PicaWaterMover out = Dry(1, 18, 10);
    field.Advance(3.625f, &out, 1, pool);
    EXPECT_EQ(field.nextRing, 5u);
    field.Advance(3.75f, &still, 1, pool);
    EXPECT_EQ(field.rings[5].strength, 1.4f);
}

TEST(PicaWaterRippleFieldTest, TheSeventeenthRingOverwritesTheFirstAndOldRingsAreZeroed) {
    const PicaSceneWaterBodies pool = Pool();
    PicaWaterRippleField field;
    for (std::uint64_t id = 1; id <= 17; ++id) {
        const PicaWaterMover mover = Wading(id, static_cast<float>(id), 1);
        field.Advance(0.01f * static_cast<float>(id), &mover, 1, pool);
    }
    EXPECT_EQ(field.nextRing, 1u);
    EXPECT_FLOAT_EQ(field.rings[0].x, 17) << "the 17th ring took the first slot";
    EXPECT_FLOAT_EQ(field.rings[1].x, 2);

    PicaWaterRippleField aging;
    const PicaWaterMover a = Wading(1, 1, 1);
    const PicaWaterMover b = Wading(2, 2, 2);
    aging.Advance(1.0f, &a, 1, pool);
    aging.Advance(1.5f, &b, 1, pool);
    aging.Advance(4.0f, nullptr, 0, pool);
    EXPECT_EQ(aging.Rings()[0].strength, 0.3f) << "exactly 3 seconds old is still returned";
    aging.Advance(4.25f, nullptr, 0, pool);
    EXPECT_EQ(aging.Rings()[0], PicaWaterRing{}) << "older is zeroed";
    EXPECT_EQ(aging.Rings()[1].strength, 0.3f);
    EXPECT_EQ(aging.rings[0].strength, 0.3f) << "the buffer itself keeps the ring";
    EXPECT_TRUE(aging.tracks.empty()) << "actors not reported for over a second are dropped";
}

TEST(PicaWaterRippleFieldTest, TheClockGoingBackResetsTheField) {
    const PicaSceneWaterBodies pool = Pool();
    PicaWaterRippleField field;
    const PicaWaterMover mover = Wading(1, 5, 5);
    field.Advance(10.0f, &mover, 1, pool);
    field.Advance(10.5f, &mover, 1, pool);
    ASSERT_EQ(field.nextRing, 1u);
    field.Advance(2.0f, &mover, 1, pool);
    EXPECT_EQ(field.lastTime, 2.0f);
    ASSERT_EQ(field.nextRing, 1u) << "the old ring went with the reset; the actor is new again";
    EXPECT_EQ(field.rings[0], (PicaWaterRing{5, 5, 2.0f, 0.3f}));
    EXPECT_EQ(field.tracks.size(), 1u);

    PicaSceneWaterBodies none;
    none.bodies[0] = pool.bodies[0];  // beyond the count: not read
    PicaWaterRippleField dry;
    dry.Advance(1.0f, &mover, 1, none);
    EXPECT_TRUE(Emitted(dry).empty());
}

}  // namespace
