/*
 * Builds a JSON report that puts a profile as authored next to the lighting that
 * ResolveSceneEnvironment makes of it. The authored part is encoded first, because the renderer
 * part copies its rim light from there. The renderer part otherwise shows resolved values, with
 * only the key light's offsets taken from the profile. Two lists of sentences, drawn from the
 * profile, then tell what is settled only at run time and what a reader should bear in mind.
 */
#include "game/environment/SceneEnvironmentExplanation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "game/environment/SceneEnvironmentJson.h"
#include "game/environment/SceneEnvironmentResolution.h"
#include "game/environment/SceneEnvironmentWriter.h"

namespace WexorNativeGame {
namespace {

using Frelk::RendererDuomar::PicaEnvironmentDirectionalLight;
using Frelk::RendererDuomar::PicaEnvironmentLighting;
using Frelk::RendererDuomar::PicaPlacedLight;
using Frelk::RendererDuomar::PicaPlacedLightKind;
using SceneEnvironmentJson::WriteNumber;
using SceneEnvironmentJson::WriteTriple;

// Indexed by `PicaPlacedLightKind`.
constexpr std::array<std::string_view, 6> kPlacedLightKindNames{"omni", "point", "spot", "rectangle", "disc", "sun"};
// The labels of the first three point-light groups; the fourth (architecture) has none of its own.
constexpr std::array<std::string_view, 3> kPointLightGroupLabels{"lumo", "fairies", "flames"};
constexpr std::string_view kUnlabelledPointLightGroup = "group";

// Point-shadow cube maps the placed lights share with Lumo and the fairies.
constexpr int kPointShadowMaps = 8;

float HalfAngleDegrees(float cosine) {
    // Rounding can leave a cosine slightly above 1, for which acos gives NaN; the clamp turns that
    // into an angle of 0. A cosine of 0.5 comes out as 60 degrees.
    return std::acos(std::clamp(cosine, -1.0f, 1.0f)) / kSceneEnvironmentRadiansPerDegree;
}

nlohmann::json ExplainDirectional(const PicaEnvironmentDirectionalLight& light, std::string_view directionName) {
    nlohmann::json object = nlohmann::json::object();
    // The caller picks this key, so that the key light can say whether its direction is in force
    // or only a fallback.
    object[std::string(directionName)] = WriteTriple(light.directionTowardSource);
    object["color"] = WriteTriple(light.color);
    object["intensity"] = WriteNumber(light.intensity);
    return object;
}

nlohmann::json ExplainPlacedLight(const PicaPlacedLight& light) {
    nlohmann::json object = nlohmann::json::object();
    // The low 32 bits of the identity are shown as the light's id: 0x0000000500000007 gives id 7.
    object["id"] = static_cast<std::uint32_t>(light.identity & 0xFFFFFFFFu);
    char identity[32];
    // The full 64 bits go out as text, since many JSON readers hold numbers as doubles and lose
    // digits above 2^53. The prefix, 16 digits and terminator take 19 of the 32 bytes.
    std::snprintf(identity, sizeof(identity), "0x%016llX", static_cast<unsigned long long>(light.identity));
    object["identity"] = identity;
    // A kind beyond the table makes at() throw rather than read past its end, so a new kind needs
    // its name added there in enumerator order.
    object["kind"] = kPlacedLightKindNames.at(static_cast<std::size_t>(light.kind));
    object["positionWorld"] = WriteTriple(light.positionWorld);
    object["emissionAxisWorld"] = WriteTriple(light.emissionAxisWorld);
    object["linearColorTimesIntensity"] = WriteTriple(light.linearColorTimesIntensity);
    object["reach"] = WriteNumber(light.reach);
    object["castShadows"] = light.castShadows;
    // The two cone angles are written for spots alone; for other kinds the members are absent, not
    // zero.
    if (light.kind == PicaPlacedLightKind::Spot) {
        object["beamHalfAngleDegrees"] = WriteNumber(HalfAngleDegrees(light.cosBeamHalfAngle));
        object["coreHalfAngleDegrees"] = WriteNumber(HalfAngleDegrees(light.cosCoreHalfAngle));
    }
    // Only the two surface kinds have a width axis and extents. The extents are halves, so a width
    // of 200 shows as 100.
    if (light.kind == PicaPlacedLightKind::Rectangle || light.kind == PicaPlacedLightKind::Disc) {
        object["widthAxisWorld"] = WriteTriple(light.widthAxisWorld);
        object["halfExtents"] =
            nlohmann::json::array({WriteNumber(light.halfExtents[0]), WriteNumber(light.halfExtents[1])});
        object["twoSided"] = light.twoSided;
        object["spreadDegrees"] = WriteNumber(light.spreadDegrees);
    }
    return object;
}

nlohmann::json ExplainRenderer(const SceneEnvironmentProfile& profile, const PicaEnvironmentLighting& resolved,
                               const nlohmann::json& authored) {
    nlohmann::json renderer = nlohmann::json::object();
    renderer["enabled"] = resolved.enabled;
    // Copied from the encoded profile, not from the resolved lighting. The at() call throws if
    // that member is missing, so the argument must be an encoded profile.
    renderer["rimLight"] = authored.at("rimLight");
    // Written as text so that a large identity keeps all its digits in readers that parse numbers
    // as doubles.
    renderer["scopeIdentity"] = std::to_string(resolved.scopeIdentity);
    nlohmann::json groups = nlohmann::json::array();
    for (std::size_t index = 0; index < resolved.pointLights.size(); ++index) {
        const auto& group = resolved.pointLights[index];
        nlohmann::json object = nlohmann::json::object();
        // The index test keeps the lookup inside the shorter label table: indices 0 to 2 have
        // labels and index 3 gets the general one.
        object["group"] =
            index < kPointLightGroupLabels.size() ? kPointLightGroupLabels[index] : kUnlabelledPointLightGroup;
        object["enabled"] = group.enabled;
        object["intensity"] = WriteNumber(group.intensity);
        object["radiusScale"] = WriteNumber(group.radiusScale);
        object["colorTint"] = WriteTriple(group.colorTint);
        groups.push_back(std::move(object));
    }
    renderer["scenePointLightGroups"] = std::move(groups);
    renderer["preserveSceneBrightness"] = resolved.preserveSceneBrightness;
    // The JSON library turns a braced list whose items are all pairs starting with a string into
    // an object, so this gives three named members, not an array of pairs.
    renderer["nativeStrengths"] = {{"direct", WriteNumber(resolved.nativeDirectStrength)},
                                   {"local", WriteNumber(resolved.nativeLocalStrength)},
                                   {"ambient", WriteNumber(resolved.nativeAmbientStrength)}};
    renderer["ambient"] = {{"color", WriteTriple(resolved.ambientColor)},
                           {"intensity", WriteNumber(resolved.ambientIntensity)}};
    renderer["fogStrength"] = WriteNumber(resolved.fogStrength);
    renderer["shadowCasterFaces"] = SceneEnvironmentJson::ShadowCasterFacesName(resolved.shadowCasterFaces);

    // Where the key light follows the scene, its authored direction applies only while there is nothing
    // to follow, and the member's name says so.
    const bool authoredKey = resolved.keyLightDirection != KeyLightDirection::SceneMain &&
                             resolved.keyLightDirection != KeyLightDirection::SceneAmbient;
    nlohmann::json key = ExplainDirectional(resolved.directionalLights[0],
                                            authoredKey ? "directionTowardSource" : "fallbackDirectionTowardSource");
    key["follows"] = SceneEnvironmentJson::KeyLightDirectionName(resolved.keyLightDirection);
    // The authored offsets in degrees, azimuth first and elevation second. They are shown beside
    // the direction so that a reader can see what was asked for.
    key["offsetDegrees"] = nlohmann::json::array(
        {WriteNumber(profile.keyLightAzimuthOffset), WriteNumber(profile.keyLightElevationOffset)});
    renderer["keyLight"] = std::move(key);
    renderer["fillLight"] = ExplainDirectional(resolved.directionalLights[1], "directionTowardSource");

    nlohmann::json lights = nlohmann::json::array();
    // Runs to the resolved count, not to the size of the storage, whose later entries hold no
    // light of this scene.
    for (std::size_t index = 0; index < resolved.placedLightCount; ++index) {
        lights.push_back(ExplainPlacedLight(resolved.placedLights[index]));
    }
    renderer["placedLights"] = std::move(lights);
    return renderer;
}

// The two key light notes exclude each other, while the brightness note can join either. A profile
// that depends on nothing in the scene gives an empty array, so the member is present in every
// report.
nlohmann::json DependsOnScene(const SceneEnvironmentProfile& profile) {
    nlohmann::json notes = nlohmann::json::array();
    if (profile.keyLightDirection == KeyLightDirection::SceneMain) {
        notes.push_back(
            "keyLight: direction, colour and brightness follow the scene's main directional light at run time "
            "(turned by the offsets; the authored colour tints it); the authored direction applies only while the "
            "scene has none");
    }
    if (profile.keyLightDirection == KeyLightDirection::SceneAmbient) {
        notes.push_back(
            "keyLight: direction follows the axis of the scene's other directional light at run time; colour and "
            "brightness follow the scene's main light");
    }
    if (profile.preserveSceneBrightness) {
        notes.push_back(
            "preserveSceneBrightness: the native low-frequency brightness of each draw is kept as a reference "
            "independently of the gains above");
    }
    return notes;
}

nlohmann::json Notes(const SceneEnvironmentProfile& profile) {
    nlohmann::json notes = nlohmann::json::array();
    // The disabled note does not end the list: the notes on single lights and the general ones
    // still follow.
    if (!profile.enabled) {
        notes.push_back(
            "environment disabled: no key, fill, ambient or placed light applies; the scene point-light groups "
            "still apply in the per-pixel lighting modes");
    }
    // Every light of the profile, also those beyond the ones that reach the renderer.
    std::size_t hidden = 0;
    std::size_t casters = 0;
    for (const PlacedLight& light : profile.placedLights) {
        const bool sun = light.type == PlacedLightType::Sun;
        // The order of the branches matters. Hidden lights are counted first and so get no shadow
        // note, and by the last branch only visible lights that cast shadows and are no suns
        // remain. One hidden light, one sun set to cast, one spot without shadows and two casting
        // points give hidden 1, casters 2 and two notes on single lights. A visible sun that casts
        // none adds nothing.
        if (!light.visible) {
            ++hidden;
        } else if (!sun && !light.castShadows) {
            notes.push_back("placed light " + std::to_string(light.id) + " (" + light.name +
                            ") casts no shadows: it lights through walls within its reach");
        } else if (sun && light.castShadows) {
            notes.push_back("placed light " + std::to_string(light.id) + " is a sun: suns never cast shadows");
        } else if (!sun) {
            ++casters;
        }
    }
    if (hidden > 0) {
        notes.push_back(std::to_string(hidden) + " placed light(s) hidden: not sent to the renderer");
    }
    // The number of maps only goes into the text; the count of casters is not capped by it, so 12
    // casters are reported as 12 competing for 8.
    if (casters > 0) {
        notes.push_back(std::to_string(casters) + " placed light(s) compete for " + std::to_string(kPointShadowMaps) +
                        " point-shadow cube maps shared with Lumo and the fairies; a large surface's shadow is "
                        "approximated from its centre");
    }
    // This note and the two after it don't depend on the profile, so the list is never empty.
    notes.push_back(
        "not resolved offline: the graphics mode and the device's capabilities decide which of these apply (the "
        "Native surface lighting mode uses none of them)");
    notes.push_back("placed lights apply to the whole scene (all rooms), " +
                    std::to_string(Frelk::RendererDuomar::kPicaPlacedLightLimit) + " at most");
    notes.push_back(
        "units: world units (Tavik is about 50 tall), linear RGB 0..1, angles in degrees; yaw 0 faces +Z, 90 faces "
        "+X; pitch positive up; directional lights give the direction toward their source");
    return notes;
}

}  // namespace

nlohmann::json ExplainSceneEnvironment(const SceneEnvironmentProfile& profile, std::uint16_t sceneId, bool night) {
    const PicaEnvironmentLighting resolved = ResolveSceneEnvironment(profile, sceneId, night);
    nlohmann::json document = nlohmann::json::object();
    document["schema"] = "kestrowe.scene-environment-explain";
    document["version"] = 1;
    document["sceneId"] = static_cast<unsigned>(sceneId);
    document["timeOfDay"] = night ? "night" : "day";
    // Must be set before the renderer part. Otherwise the lookup on the next line would add a null
    // member, and reading the rim light from it would throw.
    document["authored"] = EncodeSceneEnvironment(profile, sceneId, night);
    document["renderer"] = ExplainRenderer(profile, resolved, document["authored"]);
    document["dependsOnScene"] = DependsOnScene(profile);
    document["notes"] = Notes(profile);
    return document;
}

}  // namespace WexorNativeGame
