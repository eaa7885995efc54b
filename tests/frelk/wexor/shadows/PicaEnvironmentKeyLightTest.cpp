// The environment's key-light direction in each mode and the main light's shadow strength over the
// horizon, against directions computed independently in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "frelk/wexor/shadows/PicaEnvironmentKeyLight.h"

namespace {

using namespace Frelk::RendererDuomar;
using Vector = std::array<float, 3>;

PicaSceneDirectionalLight Light(std::uint64_t id, Vector direction, Vector color) {
    PicaSceneDirectionalLight light;
    light.sourceIdentity = id;
    light.directionTowardSource = direction;
    light.color = color;
    return light;
}

// A light `degrees` above the horizon of the up axis y.
Vector Elevated(double degrees) {
    const double radians = degrees * std::numbers::pi / 180.0;
    return {static_cast<float>(std::cos(radians)), static_cast<float>(std::sin(radians)), 0.0f};
}

void ExpectNear(const Vector& actual, const Vector& expected, const char* label) {
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_NEAR(actual[c], expected[c], 1e-5f) << label << " component " << c;
    }
}

TEST(PicaEnvironmentKeyLightTest, KeyDirectionFollowsTheModeTable) {
    const float r = 1.0f / std::sqrt(2.0f);
    PicaSceneDirectionalLights one;
    one.lights[0] = Light(5, {0, 2, 0}, {1, 1, 1});
    one.count = 1;
    PicaSceneDirectionalLights two = one;
    // Dimmer than the main light and pointing into the other hemisphere: it is turned over.
    two.lights[1] = Light(6, {0, -3, 3}, {0.2f, 0.2f, 0.2f});
    two.count = 2;
    PicaSceneDirectionalLights black = one;
    black.lights[0].color = {0, 0, 0};
    black.lights[1] = Light(7, {1, 0, 0}, {0, 0, 0});
    black.count = 2;

    struct Case {
        const char* label;
        KeyLightDirection mode;
        const PicaSceneDirectionalLights* lights;
        float azimuth;
        float elevation;
        Vector expected;
    };
    const Vector authored{0.0f, 0.6f, 0.8f};
    const Case cases[] = {
        {"authored ignores the scene", KeyLightDirection::Authored, &two, 0.0f, 0.0f, authored},
        {"no scene lights", KeyLightDirection::SceneMain, nullptr, 0.0f, 0.0f, authored},
        {"no main light", KeyLightDirection::SceneMain, &black, 0.0f, 0.0f, authored},
        {"main, no offsets", KeyLightDirection::SceneMain, &one, 0.0f, 0.0f, {0, 1, 0}},
        // From straight up, 45 degrees down toward the forward axis z.
        {"main, elevation offset", KeyLightDirection::SceneMain, &one, 0.0f, -std::numbers::pi_v<float> / 4, {0, r, r}},
        {"main, past the zenith stops at up", KeyLightDirection::SceneMain, &one, 0.0f, 2.0f, {0, 1, 0}},
        {"ambient with one light is the main light", KeyLightDirection::SceneAmbient, &one, 0.0f, 0.0f, {0, 1, 0}},
        {"ambient turns the second light over", KeyLightDirection::SceneAmbient, &two, 0.0f, 0.0f, {0, r, -r}},
    };
    for (const Case& c : cases) {
        PicaEnvironmentLighting environment;
        environment.directionalLights[0].directionTowardSource = authored;
        environment.keyLightDirection = c.mode;
        environment.keyLightAzimuthOffset = c.azimuth;
        environment.keyLightElevationOffset = c.elevation;
        ExpectNear(ResolvePicaEnvironmentKeyDirection(environment, c.lights), c.expected, c.label);
    }
}

TEST(PicaEnvironmentKeyLightTest, AzimuthOffsetTurnsAboutTheUpAxis) {
    // A main light 30 degrees up along forward (z), turned by 90 degrees of azimuth: it keeps its
    // elevation and points along w = up x forward = +x.
    PicaSceneDirectionalLights lights;
    const double e = 30.0 * std::numbers::pi / 180.0;
    lights.lights[0] = Light(1, {0, static_cast<float>(std::sin(e)), static_cast<float>(std::cos(e))}, {1, 1, 1});
    lights.count = 1;
    PicaEnvironmentLighting environment;
    environment.keyLightDirection = KeyLightDirection::SceneMain;
    environment.keyLightAzimuthOffset = std::numbers::pi_v<float> / 2;
    ExpectNear(ResolvePicaEnvironmentKeyDirection(environment, &lights),
               {static_cast<float>(std::cos(e)), static_cast<float>(std::sin(e)), 0.0f}, "azimuth 90");
}

TEST(PicaEnvironmentKeyLightTest, ShadowStrengthFadesBetweenOneAndEightDegrees) {
    PicaSceneDirectionalLights lights;
    lights.referenceDirection = {0, 2, 0};  // not unit: the strength divides by its length
    struct Case {
        double degrees;
        float minimum;
        float maximum;
    };
    const Case cases[] = {
        {8.5, 1.0f, 1.0f}, {8.0, 0.9999f, 1.0f}, {1.0, 0.0f, 1e-4f}, {-10.0, 0.0f, 0.0f}, {4.5, 0.01f, 0.99f}};
    for (const Case& c : cases) {
        const float strength = PicaSceneMainShadowStrength(lights, Light(3, Elevated(c.degrees), {1, 1, 1}));
        EXPECT_GE(strength, c.minimum) << c.degrees << " degrees";
        EXPECT_LE(strength, c.maximum) << c.degrees << " degrees";
    }
    // At 4.5 degrees the smoothstep of the linear fraction, computed here in double precision.
    const double t = (std::sin(4.5 * std::numbers::pi / 180.0) - 0.0174524) / 0.1217207;
    EXPECT_NEAR(PicaSceneMainShadowStrength(lights, Light(3, Elevated(4.5), {1, 1, 1})), t * t * (3 - 2 * t), 1e-5);

    // A black light casts nothing; a degenerate horizon gives full strength.
    EXPECT_EQ(PicaSceneMainShadowStrength(lights, Light(3, Elevated(30), {0, 0, 0})), 0.0f);
    PicaSceneDirectionalLights flat;
    flat.referenceDirection = {0, 0, 0};
    EXPECT_EQ(PicaSceneMainShadowStrength(flat, Light(3, Elevated(-30), {1, 1, 1})), 1.0f);
}

TEST(PicaEnvironmentKeyLightTest, OverrideWinsEvenBelowTheHorizon) {
    PicaSceneDirectionalLights lights;
    lights.shadowCasterIdentity = 9;
    lights.shadowStrength = 0.35f;
    EXPECT_EQ(PicaSceneMainShadowStrength(lights, Light(9, Elevated(-20), {0, 0, 0})), 0.35f);
    lights.shadowStrength = 4.0f;
    EXPECT_EQ(PicaSceneMainShadowStrength(lights, Light(9, Elevated(-20), {1, 1, 1})), 1.0f);
    // Another light's id does not take the override.
    EXPECT_EQ(PicaSceneMainShadowStrength(lights, Light(8, Elevated(-20), {1, 1, 1})), 0.0f);
}

}  // namespace
