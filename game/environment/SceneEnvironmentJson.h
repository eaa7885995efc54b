#pragma once

// What the scene environment file and the explanation document share: the number form every float is
// written in, and the names enumerations are written and read by.
//
// A float is written as the shortest decimal that reads back as the same single-precision value, stored as
// a JSON floating-point number: 0.96 is written as 0.96 (not as the longer decimal of its float), and an
// integral value as 45.0, so a file reads the same to people and to every JSON reader.

#include <array>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "game/environment/SceneEnvironmentProfile.h"

namespace WexorNativeGame {

// Indexed by the enumerations' values.
inline constexpr std::array<std::string_view, 5> kPlacedLightTypeNames{"sun", "spot", "point", "surface", "omni"};
inline constexpr std::array<std::string_view, 2> kPlacedLightShapeNames{"rectangle", "disc"};
inline constexpr std::array<std::string_view, 2> kRimSourceNames{"independent", "sceneLights"};
inline constexpr std::array<std::string_view, 2> kRimScopeNames{"actors", "actorsAndWorld"};
inline constexpr std::array<std::string_view, 3> kKeyLightDirectionNames{"authored", "scene_main", "scene_ambient"};
inline constexpr std::array<std::string_view, 3> kShadowCasterFacesNames{"native", "both", "interiorShells"};

namespace SceneEnvironmentJson {

nlohmann::json WriteNumber(float value);
// A colour, tint, position or rotation as an array of three numbers.
nlohmann::json WriteTriple(const std::array<float, 3>& values);

// Names of values outside the tables: an unknown key-light mode reads as authored, an unknown face mode as
// interior shells, an unknown rim source as independent and an unknown scope as actors.
std::string_view KeyLightDirectionName(KeyLightDirection direction);
std::string_view ShadowCasterFacesName(ShadowCasterFaces faces);
std::string_view RimLightSourceName(RimLightSource source);
std::string_view RimLightScopeName(RimLightScope scope);

}  // namespace SceneEnvironmentJson
}  // namespace WexorNativeGame
