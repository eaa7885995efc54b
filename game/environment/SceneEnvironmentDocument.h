#pragma once

// Reads a "kestrowe.scene-environment" document (versions 1 to 6) into a profile. Every problem becomes a
// diagnostic naming the member's path, in the order found; reading goes on after each, so one pass
// reports everything a file has wrong. Older versions are upgraded in memory with the defaults of the
// members they lack. A document with any diagnostic, of the reader or of `ValidateSceneEnvironment`,
// yields no profile: there are no warnings.
//
// The expectations are what the caller knows from the file's name: the scene of a scene file, the day or
// night slot, the group of a group standard. A document that contradicts them is reported.
//
// A pure function; it never throws for any JSON value.

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "game/environment/SceneEnvironmentProfile.h"

namespace WexorNativeGame {

struct SceneEnvironmentDocument {
    std::optional<SceneEnvironmentProfile> profile;  // only when `diagnostics` is empty
    std::optional<std::uint16_t> sceneId;            // absent in a group standard
    bool night = false;                              // "timeOfDay" is "night"
    std::optional<SceneEnvironmentGroup> group;      // present in a group standard
    std::vector<SceneEnvironmentDiagnostic> diagnostics;
};

SceneEnvironmentDocument DecodeSceneEnvironment(const nlohmann::json& document,
                                                std::optional<std::uint16_t> expectedSceneId,
                                                std::optional<bool> expectedNight,
                                                std::optional<SceneEnvironmentGroup> expectedGroup);

}  // namespace WexorNativeGame
