/*
 * Fills a scene environment profile from small draw helpers that share one generator by reference.
 * The order of the calls therefore decides the result: adding, removing or moving a draw changes
 * the values that come after it for the same seed. The scalar settings and fixed light groups are
 * filled first, then a list of ids is made and one placed light is built for each. The ranges
 * stand at the calls, so a change to the validation limits has to be repeated here.
 */
#include "tests/game/environment/support/RandomSceneEnvironment.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace WexorNativeGame::Testing {
namespace {

// A value within low..high; one draw in eight is a bound.
float Number(std::mt19937& random, float low, float high) {
    const std::uint32_t pick = random() % 16;
    if (pick == 0) {
        return low;
    }
    if (pick == 1) {
        return high;
    }
    // The distribution covers low up to but nominally not including high, so the upper bound
    // depends on the pick above. Its algorithm is left to the library, so a seed can give other
    // numbers with another standard library.
    return std::uniform_real_distribution<float>(low, high)(random);
}

std::array<float, 3> Numbers(std::mt19937& random, float low, float high) {
    // Braces evaluate their elements from left to right, which fixes the order of the three draws;
    // function arguments would not.
    return {Number(random, low, high), Number(random, low, high), Number(random, low, high)};
}

bool Flag(std::mt19937& random) {
    return random() % 2 == 0;
}

// The count must match the enumeration, with values running from 0 to count - 1. If it is too
// small some values are never drawn, and if too large the profile is no longer valid.
template <typename Enumeration>
Enumeration Value(std::mt19937& random, std::uint32_t count) {
    return static_cast<Enumeration>(random() % count);
}

std::string Name(std::mt19937& random) {
    std::string name(random() % 65, 'a');
    for (char& c : name) {
        // The characters run from the space, 32, to 32 + 94 = 126, the tilde. Quotes and
        // backslashes are among them, so names also exercise the escaping in JSON.
        c = static_cast<char>(' ' + random() % 95);
    }
    return name;
}

}  // namespace

SceneEnvironmentProfile RandomValidSceneEnvironment(std::mt19937& random) {
    SceneEnvironmentProfile profile;
    profile.enabled = Flag(random);
    profile.preserveSceneBrightness = Flag(random);
    profile.nativeDirectStrength = Number(random, 0.0f, 2.0f);
    profile.nativeLocalStrength = Number(random, 0.0f, 2.0f);
    profile.nativeAmbientStrength = Number(random, 0.0f, 2.0f);
    profile.ambientColor = Numbers(random, 0.0f, 1.0f);
    profile.ambientIntensity = Number(random, 0.0f, 2.0f);
    profile.fogStrength = Number(random, 0.0f, 1.0f);
    for (SceneDirectionalLight& light : profile.directionalLights) {
        light.azimuth = Number(random, -180.0f, 180.0f);
        light.elevation = Number(random, -90.0f, 90.0f);
        light.color = Numbers(random, 0.0f, 1.0f);
        light.intensity = Number(random, 0.0f, 4.0f);
    }
    profile.keyLightDirection = Value<KeyLightDirection>(random, 3);
    profile.keyLightAzimuthOffset = Number(random, -180.0f, 180.0f);
    profile.keyLightElevationOffset = Number(random, -90.0f, 90.0f);
    for (PicaScenePointLightSettings& group : profile.pointLights) {
        group.enabled = Flag(random);
        group.intensity = Number(random, 0.0f, 8.0f);
        group.radiusScale = Number(random, 0.1f, 8.0f);
        group.colorTint = Numbers(random, 0.0f, 1.0f);
    }
    PicaRimLightSettings& rim = profile.rimLight;
    rim.enabled = Flag(random);
    rim.intensity = Number(random, 0.0f, 8.0f);
    rim.sharpness = Number(random, 1.0f, 16.0f);
    rim.source = Value<RimLightSource>(random, 2);
    rim.color = Numbers(random, 0.0f, 1.0f);
    rim.azimuth = Number(random, -180.0f, 180.0f);
    rim.coverage = Number(random, 0.0f, 1.0f);
    rim.scope = Value<RimLightScope>(random, 2);
    profile.shadowCasterFaces = Value<ShadowCasterFaces>(random, 3);

    // Unique ids in a shuffled order, some of them large.
    std::vector<std::uint32_t> ids(random() % 17);
    std::iota(ids.begin(), ids.end(), 1u);
    for (std::uint32_t& id : ids) {
        // With at most sixteen ids, 3 either stays 3 or becomes 0xFFFFFF03, and the largest
        // possible is 0xFFFFFF10. The two ranges cannot meet or wrap, so the ids stay unique, and
        // 0 is never used.
        id = random() % 2 == 0 ? id : 0xFFFFFF00u + id;
    }
    std::shuffle(ids.begin(), ids.end(), random);
    for (const std::uint32_t id : ids) {
        PlacedLight light;
        light.id = id;
        light.name = Name(random);
        light.type = Value<PlacedLightType>(random, 5);
        light.visible = Flag(random);
        light.color = Numbers(random, 0.0f, 1.0f);
        light.intensity = Number(random, 0.0f, 16.0f);
        light.position = Numbers(random, -100000.0f, 100000.0f);
        // Drawn one by one because the middle angle has the narrower range of 90 degrees either
        // way.
        light.rotation = {Number(random, -180.0f, 180.0f), Number(random, -90.0f, 90.0f),
                          Number(random, -180.0f, 180.0f)};
        light.castShadows = Flag(random);
        light.radius = Number(random, 1.0f, 20000.0f);
        light.width = Number(random, 1.0f, 20000.0f);
        light.height = Number(random, 1.0f, 20000.0f);
        light.shape = Value<PlacedLightShape>(random, 2);
        light.twoSided = Flag(random);
        light.spread = Number(random, 1.0f, 180.0f);
        light.beamAngle = Number(random, 1.0f, 179.0f);
        light.beamSoftness = Number(random, 0.0f, 1.0f);
        light.range = Number(random, 1.0f, 20000.0f);
        profile.placedLights.push_back(light);
    }
    return profile;
}

}  // namespace WexorNativeGame::Testing
