/*
 * Tests how two scene environment profiles mix by a weight, where 0 gives the first and 1 the
 * second. Day and Night build a fixed pair that differs in angles, gates, flags and number of
 * lights, and Gated works out what a blend must return at either end. The fixed pair shows single
 * rules with exact numbers, and the last test blends random valid profiles and validates the
 * results. Floats are compared without a tolerance, so being off by one rounding step fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "game/environment/SceneEnvironmentBlend.h"
#include "game/environment/SceneEnvironmentValidation.h"
#include "tests/game/environment/support/RandomSceneEnvironment.h"

namespace {

using WexorNativeGame::BlendSceneEnvironmentProfiles;
using WexorNativeGame::KeyLightDirection;
using WexorNativeGame::PlacedLight;
using WexorNativeGame::PlacedLightType;
using WexorNativeGame::SceneEnvironmentProfile;
using WexorNativeGame::ShadowCasterFaces;
using WexorNativeGame::ValidateSceneEnvironment;

// Derives the geometry from x, so lights with different x can be told apart after a blend. With x
// = 100 the light sits at (100, 10, -100) with first angle 10, radius 200 and range 300.
PlacedLight Light(std::uint32_t id, const char* name, float x, float intensity) {
    PlacedLight light;
    light.id = id;
    light.name = name;
    light.position = {x, 10.0f, -x};
    light.rotation = {x / 10.0f, 5.0f, -3.0f};
    light.intensity = intensity;
    light.radius = 100.0f + x;
    light.range = 200.0f + x;
    return light;
}

// A day profile with two placed lights and a night profile with three, differing in every kind of value.
SceneEnvironmentProfile Day() {
    SceneEnvironmentProfile day = WexorNativeGame::BaseSceneEnvironmentProfile();
    day.nativeDirectStrength = 1.0f;
    day.ambientIntensity = 0.5f;
    day.ambientColor = {1.0f, 0.9f, 0.8f};
    // 170 here against -170 at night puts the short way across the 180 seam: 20 degrees, not 340.
    // The key light offset and the rim azimuth use the same pair.
    day.directionalLights[0].azimuth = 170.0f;
    day.directionalLights[0].intensity = 1.0f;
    day.keyLightAzimuthOffset = 170.0f;
    day.pointLights[1].enabled = false;  // gated: counts as 0
    day.pointLights[1].intensity = 3.0f;
    day.pointLights[2].intensity = 0.0f;  // enabled with nothing to give
    day.rimLight.enabled = true;
    day.rimLight.intensity = 2.0f;
    day.rimLight.azimuth = 170.0f;
    day.placedLights = {Light(10, "day lamp", 100.0f, 2.0f), Light(20, "day torch", 200.0f, 4.0f)};
    return day;
}

// Starts from a default profile, so its point-light groups keep their default state.
// GatedIntensitiesFadeAndSwitchItemsOff counts on groups 1 and 2 being enabled at intensity 1 on
// this side.
SceneEnvironmentProfile Night() {
    SceneEnvironmentProfile night;
    night.enabled = true;
    night.nativeDirectStrength = 0.0f;
    night.ambientIntensity = 1.5f;
    night.ambientColor = {0.2f, 0.3f, 0.6f};
    night.directionalLights[0].azimuth = -170.0f;
    night.directionalLights[0].intensity = 0.0f;
    night.keyLightAzimuthOffset = -170.0f;
    night.keyLightDirection = KeyLightDirection::SceneAmbient;
    night.shadowCasterFaces = ShadowCasterFaces::Both;
    night.rimLight.enabled = false;
    // An intensity on a switched-off rim light must not leak into a blend. If it did, halfway
    // would give (2 + 5) / 2 = 3.5 instead of 1.
    night.rimLight.intensity = 5.0f;
    night.rimLight.azimuth = -170.0f;
    night.placedLights = {Light(7, "night lamp", 300.0f, 1.0f), Light(8, "night torch", 400.0f, 8.0f),
                          Light(9, "night fire", 500.0f, 6.0f)};
    night.placedLights[1].visible = false;
    night.placedLights[2].type = PlacedLightType::Omni;
    return night;
}

// What a blend at an end gives: the end profile with its gated items off at intensity 0 when they are off
// or give nothing, its lights renumbered, and lights of the other side only present as invisible copies.
SceneEnvironmentProfile Gated(SceneEnvironmentProfile end, const SceneEnvironmentProfile& other) {
    for (auto& group : end.pointLights) {
        // The intensity is settled first and the switch is then read from it, so the day's group 1
        // (off, 3) ends as off with 0. In the other order it would come out switched on at 3.
        group.intensity = group.enabled ? group.intensity : 0.0f;
        group.enabled = group.intensity > 0.0f;
    }
    end.rimLight.intensity = end.rimLight.enabled ? end.rimLight.intensity : 0.0f;
    end.rimLight.enabled = end.rimLight.intensity > 0.0f;
    // Gated(day, night) appends a copy of the night fire as third light, while Gated(night, day)
    // adds nothing because night already has three. The padding has to come before the loop below,
    // which brings the hidden copy's intensity to 0 and numbers it.
    for (std::size_t index = end.placedLights.size(); index < other.placedLights.size(); ++index) {
        end.placedLights.push_back(other.placedLights[index]);
        end.placedLights.back().visible = false;
    }
    for (std::size_t index = 0; index < end.placedLights.size(); ++index) {
        PlacedLight& light = end.placedLights[index];
        light.id = static_cast<std::uint32_t>(index + 1);
        light.intensity = light.visible ? light.intensity : 0.0f;
        light.visible = light.intensity > 0.0f;
    }
    return end;
}

TEST(SceneEnvironmentBlendTest, EndWeightsGiveTheEndProfilesButForRenumberingAndGating) {
    const SceneEnvironmentProfile day = Day();
    const SceneEnvironmentProfile night = Night();
    EXPECT_EQ(BlendSceneEnvironmentProfiles(day, night, 0.0f), Gated(day, night));
    EXPECT_EQ(BlendSceneEnvironmentProfiles(day, night, 1.0f), Gated(night, day));

    const SceneEnvironmentProfile atNight = BlendSceneEnvironmentProfiles(day, night, 1.0f);
    EXPECT_FALSE(atNight.rimLight.enabled);
    EXPECT_EQ(atNight.rimLight.intensity, 0.0f);
    EXPECT_FALSE(atNight.placedLights[1].visible);  // hidden at night

    struct Case {
        const char* name;
        float weight;
        float actsAs;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    // Weights below 0 act as 0 and finite ones above 1 act as 1. Values that are not finite act as
    // 0, so +infinity gives the day profile and is not clamped to 1 as 1e30 is.
    for (const Case& c : {Case{"NaN", std::nanf(""), 0.0f}, Case{"-1", -1.0f, 0.0f}, Case{"-0", -0.0f, 0.0f},
                          Case{"+infinity", infinity, 0.0f}, Case{"-infinity", -infinity, 0.0f}, Case{"2", 2.0f, 1.0f},
                          Case{"1e30", 1e30f, 1.0f}}) {
        EXPECT_EQ(BlendSceneEnvironmentProfiles(day, night, c.weight),
                  BlendSceneEnvironmentProfiles(day, night, c.actsAs))
            << c.name;
    }
}

// Flags, enumerations and names come from the nearer profile, the night one from 0.5 on.
TEST(SceneEnvironmentBlendTest, TheNearerProfileGivesFlagsEnumerationsAndNames) {
    const SceneEnvironmentProfile day = Day();
    SceneEnvironmentProfile night = Night();
    night.enabled = false;
    night.preserveSceneBrightness = true;
    night.rimLight.source = WexorNativeGame::RimLightSource::SceneLights;
    night.rimLight.scope = WexorNativeGame::RimLightScope::ActorsAndWorld;
    night.placedLights[0].type = PlacedLightType::Sun;
    night.placedLights[0].castShadows = true;
    // 0.5 itself belongs to the night profile, hence the strict comparison below. The rim light's
    // enabled flag and a light's visible flag are left out since they follow the gated intensity:
    // at 0.5 the rim is still on though the night has it off.
    for (const float weight : {0.49f, 0.5f, 0.51f}) {
        const SceneEnvironmentProfile& nearer = weight < 0.5f ? day : night;
        const SceneEnvironmentProfile blend = BlendSceneEnvironmentProfiles(day, night, weight);
        EXPECT_EQ(blend.enabled, nearer.enabled) << weight;
        EXPECT_EQ(blend.preserveSceneBrightness, nearer.preserveSceneBrightness) << weight;
        EXPECT_EQ(blend.keyLightDirection, nearer.keyLightDirection) << weight;
        EXPECT_EQ(blend.shadowCasterFaces, nearer.shadowCasterFaces) << weight;
        EXPECT_EQ(blend.rimLight.source, nearer.rimLight.source) << weight;
        EXPECT_EQ(blend.rimLight.scope, nearer.rimLight.scope) << weight;
        // Day has two lights, so a third index would read past the end of its list when day is the
        // nearer profile.
        for (std::size_t index = 0; index < 2; ++index) {
            EXPECT_EQ(blend.placedLights[index].name, nearer.placedLights[index].name) << weight;
            EXPECT_EQ(blend.placedLights[index].type, nearer.placedLights[index].type) << weight;
            EXPECT_EQ(blend.placedLights[index].castShadows, nearer.placedLights[index].castShadows) << weight;
        }
    }
}

// Angles turn the short way round through 180; intermediate results are normalised into -180..180.
TEST(SceneEnvironmentBlendTest, AnglesTurnTheShorterWayRound) {
    SceneEnvironmentProfile day = Day();
    SceneEnvironmentProfile night = Night();
    day.placedLights[0].rotation[0] = 170.0f;
    night.placedLights[0].rotation[0] = -170.0f;
    struct Case {
        float weight;
        float angle;
    };
    // The turn is +20 degrees: 0.25 adds 5 and gives 175, and 0.75 adds 15 and gives 185, which
    // wraps to -175. Halfway the result is 180, not -180. Quarters are exact in binary floats, so
    // exact comparison holds.
    for (const Case& c :
         {Case{0.0f, 170.0f}, Case{0.25f, 175.0f}, Case{0.5f, 180.0f}, Case{0.75f, -175.0f}, Case{1.0f, -170.0f}}) {
        const SceneEnvironmentProfile blend = BlendSceneEnvironmentProfiles(day, night, c.weight);
        EXPECT_EQ(blend.directionalLights[0].azimuth, c.angle) << c.weight;
        EXPECT_EQ(blend.keyLightAzimuthOffset, c.angle) << c.weight;
        EXPECT_EQ(blend.rimLight.azimuth, c.angle) << c.weight;
        EXPECT_EQ(blend.placedLights[0].rotation[0], c.angle) << c.weight;
    }
    // Ends keep their authored values, also where the normalised form would differ.
    day.directionalLights[1].azimuth = -180.0f;
    night.directionalLights[1].azimuth = 180.0f;
    EXPECT_EQ(BlendSceneEnvironmentProfiles(day, night, 0.0f).directionalLights[1].azimuth, -180.0f);
    EXPECT_EQ(BlendSceneEnvironmentProfiles(day, night, 1.0f).directionalLights[1].azimuth, 180.0f);
}

TEST(SceneEnvironmentBlendTest, GatedIntensitiesFadeAndSwitchItemsOff) {
    const SceneEnvironmentProfile day = Day();
    const SceneEnvironmentProfile night = Night();
    const SceneEnvironmentProfile half = BlendSceneEnvironmentProfiles(day, night, 0.5f);
    EXPECT_EQ(half.directionalLights[0].intensity, 0.5f);
    EXPECT_EQ(half.nativeDirectStrength, 0.5f);
    EXPECT_EQ(half.ambientIntensity, 1.0f);
    EXPECT_EQ(half.rimLight.intensity, 1.0f);  // day 2 against a disabled night rim
    EXPECT_TRUE(half.rimLight.enabled);
    // The day's stored 3 counts as 0 because the group is off; without the gate the middle would
    // be (3 + 1) / 2 = 2.
    EXPECT_EQ(half.pointLights[1].intensity, 0.5f);  // disabled by day, 1 at night
    EXPECT_TRUE(half.pointLights[1].enabled);
    EXPECT_EQ(half.pointLights[2].intensity, 0.5f);

    // The third light is the night's alone: its geometry at every weight, its intensity fading in.
    const PlacedLight& fire = night.placedLights[2];
    float previous = -1.0f;
    for (int step = 0; step <= 20; ++step) {
        // Dividing the step count, rather than adding 0.05 each time, makes the last weight
        // exactly 1, which the comparison with the full intensity after the loop needs.
        const float weight = static_cast<float>(step) / 20.0f;
        const SceneEnvironmentProfile blend = BlendSceneEnvironmentProfiles(day, night, weight);
        ASSERT_EQ(blend.placedLights.size(), 3u);
        const PlacedLight& third = blend.placedLights[2];
        EXPECT_EQ(third.id, 3u);
        EXPECT_EQ(third.position, fire.position) << weight;
        EXPECT_EQ(third.rotation, fire.rotation) << weight;
        EXPECT_EQ(third.radius, fire.radius) << weight;
        EXPECT_EQ(third.range, fire.range) << weight;
        // The type is the night fire's below 0.5 as well, where day is nearer, since day has no
        // light in this place.
        EXPECT_EQ(third.type, PlacedLightType::Omni) << weight;
        EXPECT_GE(third.intensity, previous) << weight;
        EXPECT_EQ(third.visible, weight > 0.0f) << weight;
        previous = third.intensity;
        EXPECT_EQ(blend.placedLights[0].id, 1u);
        EXPECT_EQ(blend.placedLights[1].id, 2u);
    }
    EXPECT_EQ(previous, fire.intensity);
    EXPECT_EQ(BlendSceneEnvironmentProfiles(day, night, 0.5f).placedLights[2].intensity, 3.0f);
}

// A profile blended with itself, with every gate normalised as the ends do.
SceneEnvironmentProfile SelfBlendExpected(const SceneEnvironmentProfile& profile) {
    return Gated(profile, profile);
}

TEST(SceneEnvironmentBlendTest, RandomBlendsKeepValuesAndStayValid) {
    // One generator with a fixed seed feeds both the profiles and the weights, so a failing round
    // can be repeated. An extra draw shifts the values of the rounds after it.
    std::mt19937 random(0x5EED201u);
    std::uniform_real_distribution<float> weights(0.0f, 1.0f);
    for (int round = 0; round < 300; ++round) {
        const SceneEnvironmentProfile day = WexorNativeGame::Testing::RandomValidSceneEnvironment(random);
        const SceneEnvironmentProfile night = WexorNativeGame::Testing::RandomValidSceneEnvironment(random);
        // Valid inputs are a precondition: with a broken input, findings on the blend would say
        // nothing about the blending.
        ASSERT_TRUE(ValidateSceneEnvironment(day).empty()) << round;
        ASSERT_TRUE(ValidateSceneEnvironment(night).empty()) << round;
        // Besides a random weight, this takes the ends, the middle, the largest float below 1 and
        // a weight just above 0, where rounding could push a value out of range.
        const float picks[] = {weights(random), 0.0f, 0.5f, 1.0f, std::nextafter(1.0f, 0.0f), 1e-7f};
        for (const float weight : picks) {
            // Equal sides must keep their values at inner weights too. A sum such as a * (1 - w) +
            // a * w can miss a by a rounding step, which this comparison would catch.
            EXPECT_EQ(BlendSceneEnvironmentProfiles(day, day, weight), SelfBlendExpected(day))
                << "round " << round << ", weight " << weight;
            const SceneEnvironmentProfile blend = BlendSceneEnvironmentProfiles(day, night, weight);
            const auto findings = ValidateSceneEnvironment(blend);
            EXPECT_TRUE(findings.empty()) << "round " << round << ", weight " << weight << ": "
                                          << WexorNativeGame::DescribeSceneEnvironmentErrors(findings);
        }
    }
}

}  // namespace
