/*
 * Pins down the default values and the equality rules of the authored profile and of the
 * renderer's lighting record. Small tables of named changes are applied to a fresh object, which
 * is then compared with an unchanged one. Equality is tested for both types because any field left
 * out of a comparison would let a real change pass unnoticed. No file or renderer is involved; all
 * values are set in memory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "frelk/interfaces/PicaEnvironmentLighting.h"
#include "game/environment/SceneEnvironmentProfile.h"

namespace {

using Frelk::RendererDuomar::PicaEnvironmentLighting;
using Frelk::RendererDuomar::PicaPlacedLight;
using Frelk::RendererDuomar::PicaPlacedLightKind;
using WexorNativeGame::BaseSceneEnvironmentProfile;
using WexorNativeGame::KeyLightDirection;
using WexorNativeGame::PlacedLight;
using WexorNativeGame::RimLightScope;
using WexorNativeGame::SceneEnvironmentProfile;
using WexorNativeGame::ShadowCasterFaces;

// A NaN is unequal even to itself, so it reveals whether a field takes part in a comparison.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The name only labels a failure; the function makes the change on whatever profile it is given.
struct ProfileChange {
    const char* name;
    std::function<void(SceneEnvironmentProfile&)> apply;
};

// The base profile is the default one with exactly these seven fields changed: each alone is a difference,
// all together make the profiles equal.
TEST(SceneEnvironmentProfileTest, TheBaseProfileDiffersFromTheDefaultInSevenFields) {
    const std::vector<ProfileChange> changes = {
        {"enabled", [](SceneEnvironmentProfile& p) { p.enabled = true; }},
        {"preserveSceneBrightness", [](SceneEnvironmentProfile& p) { p.preserveSceneBrightness = false; }},
        {"nativeAmbientStrength", [](SceneEnvironmentProfile& p) { p.nativeAmbientStrength = 0.6f; }},
        {"ambientIntensity", [](SceneEnvironmentProfile& p) { p.ambientIntensity = 0.0f; }},
        {"keyLightDirection", [](SceneEnvironmentProfile& p) { p.keyLightDirection = KeyLightDirection::SceneMain; }},
        {"rimLight.enabled", [](SceneEnvironmentProfile& p) { p.rimLight.enabled = true; }},
        {"shadowCasterFaces",
         [](SceneEnvironmentProfile& p) { p.shadowCasterFaces = ShadowCasterFaces::InteriorShells; }},
    };
    const SceneEnvironmentProfile base = BaseSceneEnvironmentProfile();
    EXPECT_NE(SceneEnvironmentProfile{}, base);
    // Collects every change across the loop, while the profile declared inside the loop starts
    // from the defaults each time and gets a single change.
    SceneEnvironmentProfile all;
    for (const ProfileChange& change : changes) {
        change.apply(all);
        SceneEnvironmentProfile alone;
        change.apply(alone);
        // Fails if a listed value has become the default, in which case the entry would no longer
        // describe a difference.
        EXPECT_NE(alone, SceneEnvironmentProfile{}) << change.name;
        // Fails if one change alone were enough to reach the base profile, which would make the
        // other entries pointless.
        EXPECT_NE(alone, base) << change.name;
    }
    // Fails if the base profile differs from the default in a field missing from the table, or
    // holds another value for a listed one. A new difference therefore needs a new entry.
    EXPECT_EQ(all, base);
    EXPECT_TRUE(base.placedLights.empty());
}

// The authored defaults a file reader starts from.
TEST(SceneEnvironmentProfileTest, DefaultProfileHoldsTheAuthoredDefaults) {
    const SceneEnvironmentProfile profile;
    EXPECT_FALSE(profile.enabled);
    EXPECT_TRUE(profile.preserveSceneBrightness);
    EXPECT_EQ(profile.ambientColor, (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(profile.ambientIntensity, 0.2f);
    EXPECT_EQ(profile.fogStrength, 1.0f);
    // Index 0 is the key light and index 1 the fill light. Their default azimuths, 45 and -135,
    // lie 180 degrees apart, so the two face each other across the scene.
    EXPECT_EQ(profile.directionalLights[0].azimuth, 45.0f);
    EXPECT_EQ(profile.directionalLights[0].elevation, 45.0f);
    EXPECT_EQ(profile.directionalLights[0].intensity, 1.0f);
    EXPECT_EQ(profile.directionalLights[1].azimuth, -135.0f);
    EXPECT_EQ(profile.directionalLights[1].elevation, 30.0f);
    // The fill light has a direction and a white colour by default but no intensity, so it adds
    // nothing until a file raises it.
    EXPECT_EQ(profile.directionalLights[1].intensity, 0.0f);
    EXPECT_EQ(profile.directionalLights[1].color, (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(profile.keyLightDirection, KeyLightDirection::Authored);
    EXPECT_EQ(profile.shadowCasterFaces, ShadowCasterFaces::Native);
    // Intensity and radius scale are multipliers, so 1 leaves each group of scene point lights as
    // it is.
    for (const auto& group : profile.pointLights) {
        EXPECT_TRUE(group.enabled);
        EXPECT_EQ(group.intensity, 1.0f);
        EXPECT_EQ(group.radiusScale, 1.0f);
    }
    EXPECT_FALSE(profile.rimLight.enabled);
    EXPECT_EQ(profile.rimLight.sharpness, 4.0f);
    EXPECT_EQ(profile.rimLight.color, (std::array<float, 3>{1.0f, 0.96f, 0.9f}));
    EXPECT_EQ(profile.rimLight.coverage, 0.25f);
    EXPECT_EQ(profile.rimLight.scope, RimLightScope::Actors);
}

// Equality is exact IEEE: a NaN anywhere makes a profile unequal to its own copy, and a signed zero is no
// difference.
TEST(SceneEnvironmentProfileTest, ANaNAnywhereMakesAProfileUnequalToItsCopy) {
    // The entries reach into arrays, nested structures and the list of placed lights, since each
    // level needs its own comparison to be complete.
    const std::vector<ProfileChange> nans = {
        {"nativeDirectStrength", [](SceneEnvironmentProfile& p) { p.nativeDirectStrength = kNaN; }},
        {"ambientColor[1]", [](SceneEnvironmentProfile& p) { p.ambientColor[1] = kNaN; }},
        {"fill elevation", [](SceneEnvironmentProfile& p) { p.directionalLights[1].elevation = kNaN; }},
        {"keyLightElevationOffset", [](SceneEnvironmentProfile& p) { p.keyLightElevationOffset = kNaN; }},
        {"architecture tint", [](SceneEnvironmentProfile& p) { p.pointLights[3].colorTint[2] = kNaN; }},
        {"disabled rim coverage", [](SceneEnvironmentProfile& p) { p.rimLight.coverage = kNaN; }},
        {"placed light softness", [](SceneEnvironmentProfile& p) { p.placedLights[1].beamSoftness = kNaN; }},
        {"placed light roll", [](SceneEnvironmentProfile& p) { p.placedLights[0].rotation[2] = kNaN; }},
    };
    for (const ProfileChange& change : nans) {
        SceneEnvironmentProfile profile = BaseSceneEnvironmentProfile();
        // The base profile has no placed lights, and two entries of the table write to elements 0
        // and 1, so the list must be filled first.
        profile.placedLights.resize(2);
        profile.placedLights[1].id = 2;
        const SceneEnvironmentProfile copy = profile;
        // Shows that the copy is equal before the change, so the inequality below can only come
        // from the NaN.
        EXPECT_EQ(profile, copy) << change.name;
        change.apply(profile);
        // This copy is made after the change and holds the same NaN. A comparison of raw bytes
        // would call the two equal; a comparison of values must not.
        const SceneEnvironmentProfile nanCopy = profile;
        // Asks operator== directly, because EXPECT_NE would go through operator!= instead.
        EXPECT_FALSE(profile == nanCopy) << change.name;
    }
    SceneEnvironmentProfile negativeZero;
    // The reverse case: -0.0f and 0.0f differ in their bits but are equal as values, so the
    // profile still equals the default.
    negativeZero.nativeLocalStrength = -0.0f;
    EXPECT_EQ(negativeZero, SceneEnvironmentProfile{});
}

TEST(SceneEnvironmentProfileTest, PlacedLightsCompareByNameAndInListOrder) {
    PlacedLight lamp;
    lamp.id = 3;
    lamp.name = "Lamp";
    PlacedLight torch;
    torch.id = 4;
    torch.name = "Torch";
    torch.type = WexorNativeGame::PlacedLightType::Spot;

    SceneEnvironmentProfile a;
    a.placedLights = {lamp, torch};
    SceneEnvironmentProfile b = a;
    EXPECT_EQ(a, b);

    b.placedLights[0].name = "Lamp ";  // a longer name with the same prefix
    EXPECT_NE(a, b);
    // Differs from the original only in the case of one letter, so names are not compared loosely.
    b.placedLights[0].name = "lamp";
    EXPECT_NE(a, b);

    // Assigning the whole list also discards the renamed light, which leaves the order as the only
    // difference.
    b.placedLights = {torch, lamp};
    EXPECT_NE(a, b);
    // A shorter list, and below it a longer one, agree with the original in every shared position,
    // so the length has to count as well.
    b.placedLights = {lamp};
    EXPECT_NE(a, b);
    b.placedLights = {lamp, torch, lamp};
    EXPECT_NE(a, b);
}

TEST(SceneEnvironmentProfileTest, DefaultRendererRecordMeansNoEnvironment) {
    // A record that nobody has filled must read as no environment, with no light contributing.
    const PicaEnvironmentLighting record;
    EXPECT_EQ(record.scopeIdentity, 0u);
    EXPECT_EQ(record.revision, 0u);
    EXPECT_FALSE(record.enabled);
    EXPECT_TRUE(record.preserveSceneBrightness);
    EXPECT_EQ(record.ambientIntensity, 0.2f);
    for (const auto& light : record.directionalLights) {
        // The placeholder direction points straight up and has unit length, so it stays a valid
        // direction even though the intensity is zero.
        EXPECT_EQ(light.directionTowardSource, (std::array<float, 3>{0.0f, 1.0f, 0.0f}));
        EXPECT_EQ(light.intensity, 0.0f);
    }
    for (const auto& group : record.pointLights) {
        EXPECT_TRUE(group.enabled);
    }
    EXPECT_EQ(record.placedLightCount, 0u);
    EXPECT_FALSE(record.rimLight.enabled);
    EXPECT_EQ(record.rimLight.scope, RimLightScope::Actors);
    // Straight along +Z, which is the direction of yaw 0 and pitch 0, so by default the offsets
    // turn nothing.
    EXPECT_EQ(record.keyLightOffsetForward, (std::array<float, 3>{0.0f, 0.0f, 1.0f}));

    // An empty slot.
    const PicaPlacedLight& slot = record.placedLights[15];
    EXPECT_EQ(slot.identity, 0u);
    EXPECT_EQ(slot.kind, PicaPlacedLightKind::Omni);
    // The axis points straight down and is perpendicular to the width axis along +X, so the two
    // already span a valid surface.
    EXPECT_EQ(slot.emissionAxisWorld, (std::array<float, 3>{0.0f, -1.0f, 0.0f}));
    EXPECT_EQ(slot.widthAxisWorld, (std::array<float, 3>{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(slot.linearColorTimesIntensity, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(slot.reach, 0.0f);
    EXPECT_EQ(slot.spreadDegrees, 180.0f);
    EXPECT_FALSE(slot.twoSided);
    EXPECT_FALSE(slot.castShadows);
}

// Every slot takes part in the comparison the frame start makes, also those beyond the count.
TEST(SceneEnvironmentProfileTest, RendererRecordsDifferingBeyondTheCountAreUnequal) {
    struct Case {
        const char* name;
        std::function<void(PicaEnvironmentLighting&)> apply;
    };
    // With a count of 2, slots 0 and 1 are in use and slot 2 is the first one beyond it; slots 3,
    // 9 and 15 lie further out. The rim entry covers a field outside the slots.
    const std::vector<Case> cases = {
        {"identity of slot 3", [](PicaEnvironmentLighting& r) { r.placedLights[3].identity = 9; }},
        {"reach of slot 15", [](PicaEnvironmentLighting& r) { r.placedLights[15].reach = 1.0f; }},
        {"kind of slot 2", [](PicaEnvironmentLighting& r) { r.placedLights[2].kind = PicaPlacedLightKind::Sun; }},
        {"NaN in slot 9", [](PicaEnvironmentLighting& r) { r.placedLights[9].halfExtents[1] = kNaN; }},
        {"rim scope", [](PicaEnvironmentLighting& r) { r.rimLight.scope = RimLightScope::ActorsAndWorld; }},
    };
    for (const Case& c : cases) {
        PicaEnvironmentLighting a;
        a.placedLightCount = 2;
        a.placedLights[0].identity = 1;
        a.placedLights[1].identity = 2;
        PicaEnvironmentLighting b = a;
        EXPECT_EQ(a, b) << c.name;
        c.apply(b);
        // Leftover values in an unused slot make two records unequal. Code that fills a record
        // must reset the slots it does not use, or the same lights will look like a change.
        EXPECT_FALSE(a == b) << c.name;
    }
}

}  // namespace
