#pragma once

// The Scene lights editor's view of the scene environment runtime: the selected scene, the selected tab's
// draft, where each slot's profile came from, the night weights and the selection generation that tells
// the editor its pending edits went stale. The runtime rebuilds it under its lock after every change.

#include <cstdint>
#include <optional>
#include <string>

#include "game/environment/SceneEnvironmentProfile.h"
#include "game/environment/ScenePlayerPlacement.h"

namespace WexorNativeGame {

enum class SceneEnvironmentPreview : std::uint8_t {
    Auto = 0,        // follow the observed night weight
    ForceDay = 1,    // night weight 0
    ForceNight = 2,  // night weight 1
};

// Where a slot's profile came from.
enum class SceneEnvironmentSource : std::uint8_t {
    SceneOwn = 0,       // the scene's own file in the root folder
    GroupStandard = 1,  // the group standard in the root folder
    Base = 2,           // no file: the base profile (day); also a fresh slot's value
    DayResult = 3,      // no file: a night slot that uses the day slot's profile
    DefaultScene = 4,   // the scene's file in the defaults folder
    DefaultGroup = 5,   // the group standard in the defaults folder
};

struct SceneEnvironmentSnapshot {
    std::optional<std::uint16_t> scene;
    SceneEnvironmentProfile profile;  // the selected tab's draft
    std::optional<SceneEnvironmentGroup> group;
    SceneEnvironmentSource daySource = SceneEnvironmentSource::Base;
    SceneEnvironmentSource nightSource = SceneEnvironmentSource::DayResult;  // also while there is no night slot
    std::string dayPath;
    std::string nightPath;    // the day path while there is no night slot
    std::string profilePath;  // the selected tab's own file in the root folder; empty without a scene
    std::string status;       // the selected draft's
    std::string nightStatus;
    bool dirty = false;
    bool ownFile = false;
    bool hasNight = false;
    bool nightTab = false;
    bool timeKnown = false;
    float observedNightWeight = 0.0f;
    float appliedNightWeight = 0.0f;
    SceneEnvironmentPreview preview = SceneEnvironmentPreview::Auto;
    bool weightOverride = false;  // a forced night weight was applied
    bool dayDirty = false;
    bool nightDirty = false;
    std::optional<ScenePlayerPlacement> playerPlacement;  // only while a scene is known
    std::uint64_t generation = 0;
};

}  // namespace WexorNativeGame
