/*
 * Converts floats and enumeration values to the forms that are written into JSON. Triples go
 * through the single-number conversion, so both follow the same rounding. The name functions pick
 * entries of the header's tables by explicit cases instead of indexing with the value, so a value
 * outside an enumeration still gives a name and not a read past the table.
 */
#include "game/environment/SceneEnvironmentJson.h"

#include <charconv>
#include <system_error>

#include <nlohmann/json.hpp>

namespace WexorNativeGame::SceneEnvironmentJson {

nlohmann::json WriteNumber(float value) {
    // The float's shortest round-trip text, read back as a double: the double whose shortest text is that
    // same decimal, which is what the JSON library prints.
    char text[64];
    // For 0.96f the text is "0.96", which reads back as the double 0.96; a plain widening would
    // give about 0.95999998 and print those extra digits.
    const std::to_chars_result written = std::to_chars(text, text + sizeof(text), value);
    double decimal = static_cast<double>(value);
    if (written.ec == std::errc()) {
        std::from_chars(text, written.ptr, decimal);
    }
    return nlohmann::json(decimal);
}

nlohmann::json WriteTriple(const std::array<float, 3>& values) {
    nlohmann::json array = nlohmann::json::array();
    for (const float value : values) {
        array.push_back(WriteNumber(value));
    }
    return array;
}

std::string_view KeyLightDirectionName(KeyLightDirection direction) {
    switch (direction) {
        case KeyLightDirection::SceneMain:
            return kKeyLightDirectionNames[1];
        case KeyLightDirection::SceneAmbient:
            return kKeyLightDirectionNames[2];
        // Takes Authored as well as unknown values.
        default:
            return kKeyLightDirectionNames[0];
    }
}

std::string_view ShadowCasterFacesName(ShadowCasterFaces faces) {
    switch (faces) {
        case ShadowCasterFaces::Native:
            return kShadowCasterFacesNames[0];
        case ShadowCasterFaces::Both:
            return kShadowCasterFacesNames[1];
        // InteriorShells has no case of its own and arrives here together with unknown values.
        default:
            return kShadowCasterFacesNames[2];
    }
}

std::string_view RimLightSourceName(RimLightSource source) {
    return source == RimLightSource::SceneLights ? kRimSourceNames[1] : kRimSourceNames[0];
}

std::string_view RimLightScopeName(RimLightScope scope) {
    return scope == RimLightScope::ActorsAndWorld ? kRimScopeNames[1] : kRimScopeNames[0];
}

}  // namespace WexorNativeGame::SceneEnvironmentJson
