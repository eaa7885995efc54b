#pragma once

// Writes profiles as "kestrowe.scene-environment" documents: version 5 for a scene's own day or night
// file, version 6 for a group standard. Every member is written, also those the profile leaves at their
// defaults, with enumerations by name, floats in the shared number form (SceneEnvironmentJson.h) and the
// members of every object in ascending byte order of their names. "shadowCasterCulling" and the rim's
// "ambient", which the reader still accepts from old files, are never written.
//
// Writing expects a profile that passed `ValidateSceneEnvironment`: a placed-light type or shape outside
// its table throws `std::out_of_range` (never an unchecked index), as does a group above 3.

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "game/environment/SceneEnvironmentProfile.h"

namespace WexorNativeGame {

// A night document carries "timeOfDay": "night"; a day document has no "timeOfDay". "placedLights" is
// written only when there are lights, each with all eighteen members whatever its type.
nlohmann::json EncodeSceneEnvironment(const SceneEnvironmentProfile& profile, std::uint16_t sceneId, bool night);

// The scene document without "sceneId", with version 6 and the group's "groupId".
nlohmann::json EncodeGroupEnvironment(const SceneEnvironmentProfile& profile, SceneEnvironmentGroup group, bool night);

// The text to store: two spaces of indentation per level, non-ASCII characters as plain UTF-8 and one
// trailing "\n". A string that is not UTF-8 is written with replacement characters instead of throwing,
// so a save can never fail here.
std::string FormatSceneEnvironment(const nlohmann::json& document);

}  // namespace WexorNativeGame
