/*
 * Turns a profile into a JSON tree and the tree into text. Small helpers each encode one light,
 * light group or rim, and the scene encoder assembles their objects into the document. The group
 * encoder calls the scene encoder and then swaps the identifying members, so a member added to the
 * scene document appears in group standards too. Nothing here touches a file or keeps state
 * between calls; a caller encodes first and then formats the result.
 */
#include "game/environment/SceneEnvironmentWriter.h"

#include <cstddef>
#include <utility>

#include <nlohmann/json.hpp>

#include "game/environment/SceneEnvironmentJson.h"

namespace WexorNativeGame {
namespace {

using SceneEnvironmentJson::WriteNumber;
using SceneEnvironmentJson::WriteTriple;

// The object carries no index or id: a directional light is identified only by its place in the
// array.
nlohmann::json EncodeDirectionalLight(const SceneDirectionalLight& light) {
    nlohmann::json object = nlohmann::json::object();
    object["azimuth"] = WriteNumber(light.azimuth);
    object["elevation"] = WriteNumber(light.elevation);
    object["intensity"] = WriteNumber(light.intensity);
    object["color"] = WriteTriple(light.color);
    return object;
}

nlohmann::json EncodePointLightGroup(const PicaScenePointLightSettings& group) {
    nlohmann::json object = nlohmann::json::object();
    object["enabled"] = group.enabled;
    object["intensity"] = WriteNumber(group.intensity);
    object["radiusScale"] = WriteNumber(group.radiusScale);
    object["colorTint"] = WriteTriple(group.colorTint);
    return object;
}

// Source and scope are stored by name, so the file does not depend on the numeric values of the
// enumerators.
nlohmann::json EncodeRimLight(const PicaRimLightSettings& rim) {
    nlohmann::json object = nlohmann::json::object();
    object["enabled"] = rim.enabled;
    object["intensity"] = WriteNumber(rim.intensity);
    object["sharpness"] = WriteNumber(rim.sharpness);
    object["source"] = SceneEnvironmentJson::RimLightSourceName(rim.source);
    object["color"] = WriteTriple(rim.color);
    object["azimuth"] = WriteNumber(rim.azimuth);
    object["coverage"] = WriteNumber(rim.coverage);
    object["scope"] = SceneEnvironmentJson::RimLightScopeName(rim.scope);
    return object;
}

nlohmann::json EncodePlacedLight(const PlacedLight& light) {
    nlohmann::json object = nlohmann::json::object();
    object["id"] = light.id;
    // Copied as it is: text that is not UTF-8 goes unnoticed in the tree and only matters when the
    // tree is dumped.
    object["name"] = light.name;
    // The enumerator's number is the index into the name table, so the table must keep the
    // enumeration's order. `at` throws for a number past its end.
    object["type"] = kPlacedLightTypeNames.at(static_cast<std::size_t>(light.type));
    object["visible"] = light.visible;
    object["color"] = WriteTriple(light.color);
    object["intensity"] = WriteNumber(light.intensity);
    object["position"] = WriteTriple(light.position);
    object["rotation"] = WriteTriple(light.rotation);
    object["castShadows"] = light.castShadows;
    object["radius"] = WriteNumber(light.radius);
    object["width"] = WriteNumber(light.width);
    object["height"] = WriteNumber(light.height);
    object["shape"] = kPlacedLightShapeNames.at(static_cast<std::size_t>(light.shape));
    object["twoSided"] = light.twoSided;
    object["spread"] = WriteNumber(light.spread);
    object["beamAngle"] = WriteNumber(light.beamAngle);
    object["beamSoftness"] = WriteNumber(light.beamSoftness);
    object["range"] = WriteNumber(light.range);
    return object;
}

}  // namespace

// The scene id is written as given, without a check. `night` decides only whether the time member
// appears; the lighting members are encoded the same way for both kinds.
nlohmann::json EncodeSceneEnvironment(const SceneEnvironmentProfile& profile, std::uint16_t sceneId, bool night) {
    // The default object type keeps its members sorted by name, which is the order the files promise.
    nlohmann::json document = nlohmann::json::object();
    document["schema"] = "kestrowe.scene-environment";
    document["version"] = 5;
    document["sceneId"] = static_cast<unsigned>(sceneId);
    if (night) {
        document["timeOfDay"] = "night";
    }
    document["enabled"] = profile.enabled;
    document["preserveSceneBrightness"] = profile.preserveSceneBrightness;
    document["nativeDirectStrength"] = WriteNumber(profile.nativeDirectStrength);
    document["nativeLocalStrength"] = WriteNumber(profile.nativeLocalStrength);
    document["nativeAmbientStrength"] = WriteNumber(profile.nativeAmbientStrength);
    document["ambientColor"] = WriteTriple(profile.ambientColor);
    document["ambientIntensity"] = WriteNumber(profile.ambientIntensity);
    document["fogStrength"] = WriteNumber(profile.fogStrength);
    // Created explicitly as an array because a default-constructed value is null. The loop keeps
    // the profile's order, which readers of the file need to tell the lights apart.
    nlohmann::json directional = nlohmann::json::array();
    for (const SceneDirectionalLight& light : profile.directionalLights) {
        directional.push_back(EncodeDirectionalLight(light));
    }
    // Moved rather than copied, since copying a JSON value duplicates its whole subtree.
    // `directional` must not be used afterwards.
    document["directionalLights"] = std::move(directional);
    document["keyLightDirection"] = SceneEnvironmentJson::KeyLightDirectionName(profile.keyLightDirection);
    document["keyLightAzimuthOffset"] = WriteNumber(profile.keyLightAzimuthOffset);
    document["keyLightElevationOffset"] = WriteNumber(profile.keyLightElevationOffset);
    document["shadowCasterFaces"] = SceneEnvironmentJson::ShadowCasterFacesName(profile.shadowCasterFaces);
    nlohmann::json groups = nlohmann::json::array();
    for (const PicaScenePointLightSettings& group : profile.pointLights) {
        groups.push_back(EncodePointLightGroup(group));
    }
    document["pointLights"] = std::move(groups);
    document["rimLight"] = EncodeRimLight(profile.rimLight);
    if (!profile.placedLights.empty()) {
        nlohmann::json lights = nlohmann::json::array();
        for (const PlacedLight& light : profile.placedLights) {
            lights.push_back(EncodePlacedLight(light));
        }
        document["placedLights"] = std::move(lights);
    }
    return document;
}

// Scene id 0 is only a filler, erased on the next line, and version 5 is overwritten with 6. A
// night standard for the group numbered 2 therefore keeps "timeOfDay", has no "sceneId" and takes
// its "groupId" from the third table entry.
nlohmann::json EncodeGroupEnvironment(const SceneEnvironmentProfile& profile, SceneEnvironmentGroup group, bool night) {
    nlohmann::json document = EncodeSceneEnvironment(profile, 0, night);
    document.erase("sceneId");
    document["version"] = 6;
    document["groupId"] = kEnvironmentGroupIds.at(static_cast<std::size_t>(group));
    return document;
}

// The third argument leaves non-ASCII characters unescaped. The last one replaces the library's
// default strict handler, which throws on invalid UTF-8; with it, a lone byte 0xC3 comes out as
// U+FFFD. `dump` ends without a line break, so one is appended.
std::string FormatSceneEnvironment(const nlohmann::json& document) {
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace WexorNativeGame
