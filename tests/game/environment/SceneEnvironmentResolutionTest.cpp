/*
 * These tests pin down how a scene environment profile becomes the record the renderer takes.
 * ResolvePlacedLight is checked on its own first, for axes, kinds and beam angles;
 * ResolveSceneEnvironment is then checked against it, so a slot in the record must equal the same
 * light resolved directly with its identity. The functions are called with plain values and share
 * no state between tests. Expected values that need trigonometry are computed in double precision
 * and compared within a tolerance, while values that are only copied or scaled exactly are
 * compared with strict equality.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game/environment/SceneEnvironmentResolution.h"

namespace {

using Frelk::RendererDuomar::PicaEnvironmentLighting;
using Frelk::RendererDuomar::PicaPlacedLight;
using Frelk::RendererDuomar::PicaPlacedLightKind;
using WexorNativeGame::PlacedLight;
using WexorNativeGame::PlacedLightIdentity;
using WexorNativeGame::PlacedLightShape;
using WexorNativeGame::PlacedLightType;
using WexorNativeGame::ResolvePlacedLight;
using WexorNativeGame::ResolveSceneEnvironment;
using WexorNativeGame::SceneEnvironmentProfile;
using WexorNativeGame::SceneEnvironmentScopeIdentity;

using Vec3 = std::array<float, 3>;

// Single-precision sines and cosines of unit-length results differ from the exact ones by a few units in
// the last place.
constexpr float kFloatRounding = 1e-6f;

// Checks the three axes separately so that a failure names the component. The tolerance is
// absolute, which suits unit vectors but would be too strict for large world coordinates.
void ExpectNear(const Vec3& actual, const std::array<double, 3>& expected, const std::string& what) {
    for (std::size_t axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(actual[axis], expected[axis], kFloatRounding) << what << ", axis " << axis;
    }
}

// A light identity packs three fields: the top 16 bits are 0xD1A0 plus one for night, the next 16
// are the scene, and the low 32 are the light's id. Scene 0x0052 at night with id 7 gives 0xD1A1,
// 0x0052, 0x00000007. The all-ones case shows that a full id does not spill into the scene field.
TEST(SceneEnvironmentResolutionTest, IdentitiesCarryTheSlotTheSceneAndTheLight) {
    EXPECT_EQ(PlacedLightIdentity(0x0052, true, 7), 0xD1A1'0052'0000'0007u);
    EXPECT_EQ(PlacedLightIdentity(0x0052, false, 7), 0xD1A0'0052'0000'0007u);
    EXPECT_EQ(PlacedLightIdentity(0xFFFF, false, 0xFFFFFFFFu), 0xD1A0'FFFF'FFFF'FFFFu);
    EXPECT_EQ(PlacedLightIdentity(0, true, 0), 0xD1A1'0000'0000'0000u);

    struct Scope {
        std::uint16_t scene;
        bool night;
        std::uint64_t identity;
    };
    // The scope identity is the scene plus one, plus 0x10000 for night, so scene 0 by day is 1 and
    // not 0. It has to be a sum: scene 0xFFFF at night is 0x10000 + 0x10000 = 0x20000, where a
    // bitwise or would give 0x10000 and collide with the same scene by day.
    for (const Scope& s : {Scope{0, false, 1}, Scope{0x0052, true, 0x10053}, Scope{0xFFFF, true, 0x20000},
                           Scope{0xFFFF, false, 0x10000}, Scope{0, true, 0x10001}}) {
        EXPECT_EQ(SceneEnvironmentScopeIdentity(s.scene, s.night), s.identity) << s.scene << " " << s.night;
        EXPECT_EQ(ResolveSceneEnvironment(SceneEnvironmentProfile{}, s.scene, s.night).scopeIdentity, s.identity);
    }
}

// The axes against the same construction in double precision with exact radians, and the named results.
TEST(SceneEnvironmentResolutionTest, RotationsGiveEmissionAndWidthAxes) {
    struct Case {
        Vec3 rotation;
        Vec3 emission;  // NaN: no named value
        Vec3 width;
    };
    // NaN marks rows with no hand-written answer; such rows are checked only against the
    // double-precision construction. It needs std::isnan below because NaN compares unequal to
    // everything, itself included.
    const float none = std::nanf("");
    const std::vector<Case> cases = {
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}},
        {{90.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
        {{0.0f, 90.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, 90.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}},
        {{-180.0f, -90.0f, 180.0f}, {none, none, none}, {none, none, none}},
        {{33.0f, -20.0f, 70.0f}, {none, none, none}, {none, none, none}},
        {{-121.5f, 61.25f, -17.0f}, {none, none, none}, {none, none, none}},
    };
    for (const Case& c : cases) {
        const std::string what =
            std::to_string(c.rotation[0]) + ", " + std::to_string(c.rotation[1]) + ", " + std::to_string(c.rotation[2]);
        PlacedLight light;
        light.rotation = c.rotation;
        const PicaPlacedLight resolved = ResolvePlacedLight(light, 1);

        // Rotation holds yaw, pitch and roll in degrees, in that order. Yaw turns the emission
        // axis from +Z towards +X, and positive pitch raises it towards +Y.
        const double radians = 3.14159265358979323846 / 180.0;
        const double yaw = c.rotation[0] * radians;
        const double pitch = c.rotation[1] * radians;
        const double roll = c.rotation[2] * radians;
        const std::array<double, 3> f{std::sin(yaw) * std::cos(pitch), std::sin(pitch),
                                      std::cos(yaw) * std::cos(pitch)};
        // The unrolled width axis depends on yaw alone and stays horizontal. It is therefore still
        // defined when the light points straight up at pitch 90, where a cross product with the
        // world's up axis would vanish.
        const std::array<double, 3> r{std::cos(yaw), 0.0, -std::sin(yaw)};
        // This is the cross product of f and r, which completes the frame. For zero rotation f is
        // (0, 0, 1) and r is (1, 0, 0), which gives u = (0, 1, 0).
        const std::array<double, 3> u{f[1] * r[2] - f[2] * r[1], f[2] * r[0] - f[0] * r[2], f[0] * r[1] - f[1] * r[0]};
        std::array<double, 3> w{};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            // Roll turns the width axis from r towards u about the emission axis, so it never
            // changes the emission. Roll 90 with no yaw or pitch gives w = u = (0, 1, 0), the
            // fourth named row.
            w[axis] = std::cos(roll) * r[axis] + std::sin(roll) * u[axis];
        }
        ExpectNear(resolved.emissionAxisWorld, f, "emission of " + what);
        ExpectNear(resolved.widthAxisWorld, w, "width of " + what);
        if (!std::isnan(c.emission[0])) {
            ExpectNear(resolved.emissionAxisWorld, {c.emission[0], c.emission[1], c.emission[2]}, "named " + what);
            ExpectNear(resolved.widthAxisWorld, {c.width[0], c.width[1], c.width[2]}, "named " + what);
        }
    }
}

// Surface lights take their reach from range, and the other four types take it from radius.
// Extents, two-sidedness and spread carry over for surfaces only; elsewhere they become zero,
// false and 180, even though each input sets them. The point row asks for a rectangle shape to
// show that shape matters only to surfaces. A disc uses its radius for both half extents, while
// the rectangle halves 100 x 40 to 50 x 20.
TEST(SceneEnvironmentResolutionTest, KindsReachAndExtentsFollowTheType) {
    struct Case {
        const char* name;
        PlacedLightType type;
        PlacedLightShape shape;
        PicaPlacedLightKind kind;
        float reach;
        std::array<float, 2> halfExtents;
        bool twoSided;
        float spread;
    };
    // Every light has radius 50, a 100 x 40 rectangle, range 300, two sides and spread 90.
    const std::vector<Case> cases = {
        {"sun", PlacedLightType::Sun, PlacedLightShape::Disc, PicaPlacedLightKind::Sun, 50.0f, {0, 0}, false, 180},
        {"spot", PlacedLightType::Spot, PlacedLightShape::Disc, PicaPlacedLightKind::Spot, 50.0f, {0, 0}, false, 180},
        {"point",
         PlacedLightType::Point,
         PlacedLightShape::Rectangle,
         PicaPlacedLightKind::Point,
         50.0f,
         {0, 0},
         false,
         180},
        {"omni", PlacedLightType::Omni, PlacedLightShape::Disc, PicaPlacedLightKind::Omni, 50.0f, {0, 0}, false, 180},
        {"disc",
         PlacedLightType::Surface,
         PlacedLightShape::Disc,
         PicaPlacedLightKind::Disc,
         300.0f,
         {50, 50},
         true,
         90},
        {"rectangle",
         PlacedLightType::Surface,
         PlacedLightShape::Rectangle,
         PicaPlacedLightKind::Rectangle,
         300.0f,
         {50, 20},
         true,
         90},
    };
    for (const Case& c : cases) {
        PlacedLight light;
        light.type = c.type;
        light.shape = c.shape;
        light.radius = 50.0f;
        light.width = 100.0f;
        light.height = 40.0f;
        light.range = 300.0f;
        light.twoSided = true;
        light.spread = 90.0f;
        light.castShadows = true;
        light.position = {1.0f, -2.0f, 3.5f};
        light.color = {0.5f, 0.25f, 1.0f};
        light.intensity = 4.0f;
        // The identity is passed in by the caller and must come back untouched; it is not derived
        // from the light's own id here.
        const PicaPlacedLight resolved = ResolvePlacedLight(light, 0xD1A0'0001'0000'0002u);
        EXPECT_EQ(resolved.identity, 0xD1A0'0001'0000'0002u) << c.name;
        EXPECT_EQ(resolved.kind, c.kind) << c.name;
        EXPECT_EQ(resolved.reach, c.reach) << c.name;
        EXPECT_EQ(resolved.halfExtents, c.halfExtents) << c.name;
        EXPECT_EQ(resolved.twoSided, c.twoSided) << c.name;
        EXPECT_EQ(resolved.spreadDegrees, c.spread) << c.name;
        // Suns light the whole scene from one direction and never cast shadows.
        EXPECT_EQ(resolved.castShadows, c.type != PlacedLightType::Sun) << c.name;
        EXPECT_EQ(resolved.positionWorld, (Vec3{1.0f, -2.0f, 3.5f})) << c.name;
        // Colour is multiplied by intensity once, during resolution: (0.5, 0.25, 1) times 4 is (2,
        // 1, 4). These factors are exact in binary, so strict equality holds.
        EXPECT_EQ(resolved.linearColorTimesIntensity, (Vec3{2.0f, 1.0f, 4.0f})) << c.name;
    }
}

// The beam angle is the full cone, so its cosine is taken at half of it. Softness shrinks the
// core's half angle linearly: at 90 degrees and softness 0.5 the beam edge lies at 45 degrees and
// the core ends at 45 * (1 - 0.5) = 22.5 degrees.
TEST(SceneEnvironmentResolutionTest, BeamSoftnessNarrowsTheCore) {
    struct Case {
        float beamAngle;
        float softness;
        double cosBeam;
        double cosCore;
    };
    const double cos45 = std::cos(3.14159265358979323846 / 4.0);
    const double cos22 = std::cos(3.14159265358979323846 / 8.0);
    for (const Case& c :
         {Case{90.0f, 0.0f, cos45, cos45}, Case{90.0f, 0.5f, cos45, cos22}, Case{90.0f, 1.0f, cos45, 1.0},
          Case{179.0f, 0.0f, std::cos(89.5 * 3.14159265358979323846 / 180),
               std::cos(89.5 * 3.14159265358979323846 / 180)}}) {
        PlacedLight light;
        light.type = PlacedLightType::Spot;
        light.beamAngle = c.beamAngle;
        light.beamSoftness = c.softness;
        const PicaPlacedLight resolved = ResolvePlacedLight(light, 1);
        EXPECT_NEAR(resolved.cosBeamHalfAngle, c.cosBeam, kFloatRounding) << c.beamAngle << " " << c.softness;
        EXPECT_NEAR(resolved.cosCoreHalfAngle, c.cosCore, kFloatRounding) << c.beamAngle << " " << c.softness;
        // At the two ends the results must be exact and not merely close: a hard beam has
        // identical cosines for beam and core, and a fully soft one has a core cosine of exactly
        // 1.
        if (c.softness == 0.0f) {
            EXPECT_EQ(resolved.cosBeamHalfAngle, resolved.cosCoreHalfAngle);
        }
        if (c.softness == 1.0f) {
            EXPECT_EQ(resolved.cosCoreHalfAngle, 1.0f);
        }
    }
}

// Ids start at 100, so an id can't be confused with an index or a slot number. The x position
// equals the index, which makes each resolved light different and lets an equality check notice a
// wrong order.
std::vector<PlacedLight> NumberedLights(std::size_t count) {
    std::vector<PlacedLight> lights(count);
    for (std::size_t index = 0; index < count; ++index) {
        lights[index].id = static_cast<std::uint32_t>(100 + index);
        lights[index].position = {static_cast<float>(index), 0.0f, 0.0f};
    }
    return lights;
}

// Only visible lights take slots, at most sixteen; the slots beyond the count stay empty.
TEST(SceneEnvironmentResolutionTest, VisibleLightsFillTheSlotsInOrder) {
    SceneEnvironmentProfile profile;
    profile.placedLights = NumberedLights(3);
    // Hiding the middle light makes slot and index diverge: slot 1 must hold the light at index 2,
    // with an identity built from its id 102 and not from the slot.
    profile.placedLights[1].visible = false;
    const PicaEnvironmentLighting three = ResolveSceneEnvironment(profile, 0x52, true);
    EXPECT_EQ(three.placedLightCount, 2u);
    EXPECT_EQ(three.placedLights[0], ResolvePlacedLight(profile.placedLights[0], PlacedLightIdentity(0x52, true, 100)));
    EXPECT_EQ(three.placedLights[1], ResolvePlacedLight(profile.placedLights[2], PlacedLightIdentity(0x52, true, 102)));
    for (std::size_t slot = 2; slot < three.placedLights.size(); ++slot) {
        EXPECT_EQ(three.placedLights[slot], PicaPlacedLight{}) << slot;
    }

    profile.placedLights = NumberedLights(20);
    const PicaEnvironmentLighting twenty = ResolveSceneEnvironment(profile, 0x52, false);
    EXPECT_EQ(twenty.placedLightCount, 16u);
    EXPECT_EQ(twenty.placedLights[15].identity, PlacedLightIdentity(0x52, false, 115));
    // Cutting the profile to its first sixteen lights must give the same record as all twenty, so
    // the lights left out leave no trace, not even in the count.
    profile.placedLights.resize(16);
    EXPECT_EQ(ResolveSceneEnvironment(profile, 0x52, false), twenty);

    profile.placedLights.clear();
    // An emptied list must also clear the count and slots; a profile that once held lights
    // resolves like a fresh one.
    const PicaEnvironmentLighting none = ResolveSceneEnvironment(profile, 0x52, false);
    EXPECT_EQ(none.placedLightCount, 0u);
    EXPECT_EQ(none.placedLights, PicaEnvironmentLighting{}.placedLights);
    EXPECT_EQ(ResolveSceneEnvironment(SceneEnvironmentProfile{}, 0x52, false), none);
}

TEST(SceneEnvironmentResolutionTest, ProfileValuesReachTheRecord) {
    SceneEnvironmentProfile profile = WexorNativeGame::BaseSceneEnvironmentProfile();
    profile.nativeDirectStrength = 1.5f;
    profile.fogStrength = 0.25f;
    profile.ambientColor = {0.1f, 0.2f, 0.3f};
    profile.keyLightAzimuthOffset = 90.0f;
    profile.keyLightElevationOffset = -30.0f;
    profile.pointLights[2].intensity = 3.0f;
    // The base profile is changed in several members, so the checks below can tell a carried value
    // from a default. Members left alone, such as the native ambient strength of 0.6, must still
    // show the base value.
    profile.rimLight.enabled = false;  // carried whole, also when disabled
    profile.rimLight.coverage = 0.75f;
    profile.directionalLights[1].color = {0.5f, 0.5f, 1.0f};
    profile.directionalLights[1].intensity = 0.5f;

    const PicaEnvironmentLighting record = ResolveSceneEnvironment(profile, 3, false);
    // Resolution leaves the revision at 0. Numbering belongs to the runtime that publishes the
    // record, so two resolutions of the same input stay equal.
    EXPECT_EQ(record.revision, 0u);
    EXPECT_TRUE(record.enabled);
    EXPECT_FALSE(record.preserveSceneBrightness);
    EXPECT_EQ(record.nativeDirectStrength, 1.5f);
    EXPECT_EQ(record.nativeAmbientStrength, 0.6f);
    EXPECT_EQ(record.fogStrength, 0.25f);
    EXPECT_EQ(record.ambientColor, profile.ambientColor);
    EXPECT_EQ(record.keyLightDirection, WexorNativeGame::KeyLightDirection::SceneMain);
    EXPECT_EQ(record.shadowCasterFaces, WexorNativeGame::ShadowCasterFaces::InteriorShells);
    EXPECT_EQ(record.pointLights, profile.pointLights);
    EXPECT_EQ(record.rimLight, profile.rimLight);
    // The profile stores offsets in degrees and the record stores radians. The strict comparison
    // depends on the same single-precision factor being used; another constant or a
    // double-precision product could differ in the last bit.
    EXPECT_EQ(record.keyLightAzimuthOffset, 90.0f * 0.017453292f);
    EXPECT_EQ(record.keyLightElevationOffset, -30.0f * 0.017453292f);
    EXPECT_EQ(record.keyLightOffsetUp, (Vec3{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(record.keyLightOffsetForward, (Vec3{0.0f, 0.0f, 1.0f}));

    // The key light at azimuth 45 and elevation 45; the fill at -135 and 30.
    ExpectNear(record.directionalLights[0].directionTowardSource, {0.5, std::sqrt(0.5), 0.5}, "key");
    // The components are sin(azimuth) * cos(elevation), sin(elevation) and cos(azimuth) *
    // cos(elevation). For the fill, cos(30) is sqrt(0.75), so x and z are both about -0.612 and y
    // is 0.5.
    ExpectNear(record.directionalLights[1].directionTowardSource,
               {-std::sqrt(0.5) * std::sqrt(0.75), 0.5, -std::sqrt(0.5) * std::sqrt(0.75)}, "fill");
    EXPECT_EQ(record.directionalLights[0].intensity, 1.0f);
    // Directional lights keep colour and intensity apart, unlike placed lights, whose colour is
    // already multiplied.
    EXPECT_EQ(record.directionalLights[1].intensity, 0.5f);
    EXPECT_EQ(record.directionalLights[1].color, (Vec3{0.5f, 0.5f, 1.0f}));

    // The flag travels with the record; nothing else changes with it.
    profile.enabled = false;
    PicaEnvironmentLighting disabled = ResolveSceneEnvironment(profile, 3, false);
    EXPECT_FALSE(disabled.enabled);
    // Putting the flag back before comparing the whole record proves that it was the only
    // difference.
    disabled.enabled = true;
    EXPECT_EQ(disabled, record);
}

}  // namespace
