// The smoothing of the directional lights, the shadow-caster tracker and the pure questions asked of a
// directional light set.
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/frontend/PicaSceneShadowCasterTracker.h"
#include "runtime/pica/frontend/PicaSteppedSignal.h"

namespace {

using Frelk::RendererDuomar::FindPicaSceneMainDirectional;
using Frelk::RendererDuomar::PicaSceneDirectHorizon;
using Frelk::RendererDuomar::PicaSceneDirectionalLight;
using Frelk::RendererDuomar::PicaSceneDirectionalLights;
using Frelk::RendererDuomar::PicaSceneShadowCandidateEnergy;
using Frelk::RendererDuomar::PicaSceneShadowCasterTracker;
using Frelk::RendererDuomar::PicaSteppedSignal;

// Checks how a light's values are smoothed over time and which of up to two directional lights
// casts the shadows. The signal tests feed one value per update and compare the ramp that comes
// back. The tracker tests pass a freshly built light set to Update, which writes the chosen caster
// and its strength into that set, while the caster, candidate and blend stay in the tracker
// between frames. The first Update of a sequence passes false for continuity, so it starts at full
// strength and the frames after it have a known beginning. The last tests ask stateless questions
// of a light or a set.
constexpr std::array<float, 3> kUp{0.0f, 1.0f, 0.0f};

// The ramp to a new value lasts as long as the previous value was held, here ten updates. At
// update 10 the input becomes 1 and the output is 0.1; at update 19 it is 1.0, just before the
// input moves on to 2.
TEST(PicaSteppedSignal, RisingByOneEveryTenUpdatesMovesATenthPerUpdate) {
    PicaSteppedSignal signal;
    for (int u = 0; u < 60; ++u) {
        const float input = static_cast<float>(u / 10);
        const float out = signal.Update(input, 1.0f, true);
        // Each new value arrives after ten updates of the last, so it is reached on its tenth update.
        const float expected = u < 10 ? 0.0f : static_cast<float>(u - 9) / 10.0f;
        EXPECT_NEAR(out, expected, 1e-5f) << "update " << u;
    }
}

TEST(PicaSteppedSignal, AValueHeldLongRampsOverThirtyUpdates) {
    PicaSteppedSignal signal;
    for (int u = 0; u < 101; ++u) {
        signal.Update(5.0f, 1.0f, true);
    }
    std::vector<float> ramp;
    for (int u = 0; u < 31; ++u) {
        ramp.push_back(signal.Update(6.0f, 1.0f, true));
    }
    EXPECT_NEAR(ramp[0], 5.0f + 1.0f / 30.0f, 1e-5f);
    EXPECT_LT(ramp[28], 6.0f);
    EXPECT_FLOAT_EQ(ramp[29], 6.0f);
    EXPECT_FLOAT_EQ(ramp[30], 6.0f);
}

// A jump is measured in multiples of the step size: with a step of 1, a change of 3 is still
// smoothed and a change of 4 is taken at once. A step size of 0 leaves no change small enough to
// smooth.
TEST(PicaSteppedSignal, LargeJumpsBreaksAndNonFiniteInputsSnap) {
    struct Case {
        const char* name;
        float next;
        float stepSize;
        bool continuous;
        bool snaps;
    };
    const Case cases[] = {
        {"change of three steps ramps", 3.0f, 1.0f, true, false},
        {"change of four steps snaps", 4.0f, 1.0f, true, true},
        {"no step size makes every change a jump", 1.0f, 0.0f, true, true},
        {"a break in continuity snaps", 1.0f, 1.0f, false, true},
    };
    for (const Case& c : cases) {
        // A new signal for each case, settled at 0 for five updates, keeps one case's ramp from
        // leaking into the next. A ramping case must then land strictly between 0 and its target.
        PicaSteppedSignal signal;
        for (int u = 0; u < 5; ++u) {
            signal.Update(0.0f, 1.0f, true);
        }
        const float out = signal.Update(c.next, c.stepSize, c.continuous);
        if (c.snaps) {
            EXPECT_EQ(out, c.next) << c.name;
        } else {
            EXPECT_LT(out, c.next) << c.name;
            EXPECT_GT(out, 0.0f) << c.name;
        }
    }

    PicaSteppedSignal signal;
    signal.Update(2.0f, 1.0f, true);
    // The NaN is passed through, not hidden, and it clears the stored state. Without that reset
    // the following step from 2 to 3 would be small enough to ramp.
    EXPECT_TRUE(std::isnan(signal.Update(std::numeric_limits<float>::quiet_NaN(), 1.0f, true)));
    EXPECT_FALSE(signal.valid);
    // After the reset even a small change snaps.
    EXPECT_EQ(signal.Update(3.0f, 1.0f, true), 3.0f);
    EXPECT_TRUE(signal.valid);
}

// With the default direction straight overhead and equal channels, a light's energy equals its
// grey value, so the tests can compare greys directly. Identities must not be 0, because the
// tracker uses 0 for no caster or candidate.
PicaSceneDirectionalLight Light(std::uint64_t id, float grey, std::array<float, 3> direction = kUp, bool sky = false) {
    PicaSceneDirectionalLight light;
    light.sourceIdentity = id;
    light.directionTowardSource = direction;
    light.color = {grey, grey, grey};
    light.skyLight = sky;
    return light;
}

// The caster and strength are left at their defaults, so whatever a test reads from them after
// Update was written by that call.
PicaSceneDirectionalLights Pair(float first, float second) {
    PicaSceneDirectionalLights lights;
    lights.lights = {Light(0xA, first), Light(0xB, second)};
    lights.count = 2;
    return lights;
}

TEST(PicaSceneShadowCasterTracker, AChallengerTakesOverThroughACrossFade) {
    PicaSceneShadowCasterTracker tracker;
    // A fresh start picks the brightest light at full strength (lights straight overhead: no elevation fade).
    PicaSceneDirectionalLights lights = Pair(0.5f, 0.3f);
    tracker.Update(lights, 0.05f, false);
    EXPECT_EQ(lights.shadowCasterIdentity, 0xAu);
    EXPECT_FLOAT_EQ(lights.shadowStrength, 1.0f);

    // 8% stronger is not enough; 12% makes B the candidate, then the blend falls by 0.05 / 0.2 per update.
    struct Frame {
        float b;
        std::uint64_t caster;
        float strength;
    };
    // Energy ratios against A at 0.5: 0.54 is 1.08 times and 0.56 is 1.12 times. The first frame
    // at 0.56 only names B as candidate and keeps strength 1.0; the fall of 0.25 per update begins
    // on the next one.
    const Frame frames[] = {
        {0.54f, 0xA, 1.0f},
        {0.56f, 0xA, 1.0f},
        {0.56f, 0xA, 0.75f},
        {0.56f, 0xA, 0.5f},
        {0.56f, 0xA, 0.25f},
        // The switch happens when the blend reaches 0; the new caster then fades in at the same rate.
        {0.56f, 0xB, 0.0f},
        {0.56f, 0xB, 0.25f},
        {0.56f, 0xB, 0.5f},
        {0.56f, 0xB, 0.75f},
        {0.56f, 0xB, 1.0f},
        {0.56f, 0xB, 1.0f},
    };
    int n = 0;
    for (const Frame& f : frames) {
        // The set is rebuilt every frame, so the continuity between rows comes from the tracker
        // alone.
        lights = Pair(0.5f, f.b);
        tracker.Update(lights, 0.05f, true);
        EXPECT_EQ(lights.shadowCasterIdentity, f.caster) << "frame " << n;
        EXPECT_FLOAT_EQ(lights.shadowStrength, f.strength) << "frame " << n;
        ++n;
    }
}

TEST(PicaSceneShadowCasterTracker, AChallengerThatDropsBackIsForgotten) {
    PicaSceneShadowCasterTracker tracker;
    PicaSceneDirectionalLights lights = Pair(0.5f, 0.3f);
    tracker.Update(lights, 0.05f, false);
    // The three frames give strengths 1.0, 0.75 and 0.5: one to name the candidate, two to fade.
    for (float b : {0.6f, 0.6f, 0.6f}) {
        lights = Pair(0.5f, b);
        tracker.Update(lights, 0.05f, true);
    }
    EXPECT_FLOAT_EQ(lights.shadowStrength, 0.5f);
    lights = Pair(0.5f, 0.5f);
    tracker.Update(lights, 0.05f, true);
    // Dropping the candidate turns the fade around from where it stood, 0.5 back to 0.75, so the
    // strength does not jump.
    EXPECT_EQ(tracker.candidate, 0u);
    EXPECT_EQ(lights.shadowCasterIdentity, 0xAu);
    EXPECT_FLOAT_EQ(lights.shadowStrength, 0.75f);
    // Rising again, it has to start over as a candidate.
    lights = Pair(0.5f, 0.6f);
    tracker.Update(lights, 0.05f, true);
    // The naming frame leaves the blend where it is, hence 0.75 again and neither 0.5 nor 1.0.
    EXPECT_EQ(tracker.candidate, 0xBu);
    EXPECT_FLOAT_EQ(lights.shadowStrength, 0.75f);
}

// An unlit caster has no shadow left to fade out, so B takes over in the same update. It starts at
// strength 0 and gains 0.25 per update, which avoids a shadow popping in.
TEST(PicaSceneShadowCasterTracker, AVanishedCasterIsSucceededFromNothing) {
    PicaSceneShadowCasterTracker tracker;
    PicaSceneDirectionalLights lights = Pair(0.5f, 0.3f);
    tracker.Update(lights, 0.05f, false);
    lights = Pair(0.0f, 0.3f);  // A is no longer lit
    tracker.Update(lights, 0.05f, true);
    EXPECT_EQ(lights.shadowCasterIdentity, 0xBu);
    EXPECT_FLOAT_EQ(lights.shadowStrength, 0.0f);
    lights = Pair(0.0f, 0.3f);
    tracker.Update(lights, 0.05f, true);
    EXPECT_FLOAT_EQ(lights.shadowStrength, 0.25f);
}

TEST(FindPicaSceneMainDirectional, EqualEnergyGoesToTheLowerIdAndThreeLightsAreInvalid) {
    PicaSceneDirectionalLights lights;
    lights.lights = {Light(0x20, 0.4f), Light(0x10, 0.4f)};
    lights.count = 2;
    // The assertion ends the test on null, before the next line dereferences the result.
    ASSERT_NE(FindPicaSceneMainDirectional(lights), nullptr);
    EXPECT_EQ(FindPicaSceneMainDirectional(lights)->sourceIdentity, 0x10u);

    // A lit caster is the main light even when weaker; an unlit one is passed over.
    lights.shadowCasterIdentity = 0x20;
    lights.lights[0].color = {0.1f, 0.1f, 0.1f};
    EXPECT_EQ(FindPicaSceneMainDirectional(lights)->sourceIdentity, 0x20u);
    lights.lights[0].color = {};
    EXPECT_EQ(FindPicaSceneMainDirectional(lights)->sourceIdentity, 0x10u);

    // Below the horizon nothing has energy: the light best aligned with up is the main one.
    lights = {};
    // The directions are not unit length. Normalized, their upward parts are about -0.45 and
    // -0.10, so light 2 wins although the tie rule on ids would have chosen light 1.
    lights.lights = {Light(1, 0.4f, {1.0f, -0.5f, 0.0f}), Light(2, 0.4f, {1.0f, -0.1f, 0.0f})};
    lights.count = 2;
    EXPECT_EQ(FindPicaSceneMainDirectional(lights)->sourceIdentity, 2u);

    lights.count = 3;
    EXPECT_EQ(FindPicaSceneMainDirectional(lights), nullptr);
    // The tracker starts with values that differ from its reset state, so the checks below prove
    // that an invalid set clears it.
    PicaSceneShadowCasterTracker tracker{.caster = 1, .candidate = 2, .blend = 0.5f};
    lights.shadowStrength = 0.3f;
    tracker.Update(lights, 0.05f, true);
    EXPECT_EQ(tracker.caster, 0u);
    EXPECT_EQ(tracker.candidate, 0u);
    EXPECT_EQ(tracker.blend, 1.0f);
    EXPECT_EQ(lights.shadowStrength, 0.3f);  // an invalid set is left as it is

    lights.count = 0;
    EXPECT_EQ(FindPicaSceneMainDirectional(lights), nullptr);
}

TEST(PicaSceneDirectHorizon, ASkyLightFadesOverFourDegreesBelowTheHorizon) {
    const double four = 4.0 * std::numbers::pi / 180.0;
    const double two = 2.0 * std::numbers::pi / 180.0;
    struct Case {
        const char* name;
        std::array<float, 3> direction;
        bool sky;
        float horizon;
        float energy;  // of a grey 0.5 light (luminance 0.5)
    };
    // Horizon and energy are separate: a light on the horizon keeps a factor of 1 but has energy
    // 0, since none of its direction points along up. The factor falls through 0.5 at two degrees
    // below.
    const Case cases[] = {
        {"overhead", {0.0f, 1.0f, 0.0f}, true, 1.0f, 0.5f},
        {"on the horizon", {1.0f, 0.0f, 0.0f}, true, 1.0f, 0.0f},
        {"two degrees below",
         {static_cast<float>(std::cos(two)), static_cast<float>(-std::sin(two)), 0.0f},
         true,
         0.5f,
         0.0f},
        {"four degrees below",
         {static_cast<float>(std::cos(four)), static_cast<float>(-std::sin(four)), 0.0f},
         true,
         0.0f,
         0.0f},
        {"not a sky light below", {1.0f, -1.0f, 0.0f}, false, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const PicaSceneDirectionalLight light = Light(1, 0.5f, c.direction, c.sky);
        EXPECT_NEAR(PicaSceneDirectHorizon(light, kUp), c.horizon, 1e-3f) << c.name;
        EXPECT_NEAR(PicaSceneShadowCandidateEnergy(light, kUp), c.energy, 1e-6f) << c.name;
    }
    // A degenerate up vector counts every light as overhead.
    const PicaSceneDirectionalLight below = Light(1, 0.5f, {1.0f, -1.0f, 0.0f}, true);
    EXPECT_FLOAT_EQ(PicaSceneShadowCandidateEnergy(below, {0.0f, 0.0f, 0.0f}), 0.5f);
}

// Slot 1 takes part in equality even when count is 1, so a leftover value there makes two sets
// differ. Code that compares sets has to keep unused slots consistent.
TEST(PicaSceneDirectionalLights, EqualityComparesBothSlotsWhateverTheCount) {
    PicaSceneDirectionalLights a = Pair(0.5f, 0.3f);
    a.count = 1;
    PicaSceneDirectionalLights b = a;
    EXPECT_EQ(a, b);
    b.lights[1].color[2] = 0.31f;
    EXPECT_NE(a, b);
    // Copying a again removes the colour difference, so the strength is the one thing that can
    // make the sets unequal.
    b = a;
    b.shadowStrength = 0.5f;
    EXPECT_NE(a, b);
}

}  // namespace
