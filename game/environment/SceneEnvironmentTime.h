#pragma once

// The game's time of day as the scene environment sees it for one scene: whether it applies to the scene,
// the time value (a full day is 65,536 units, 32,768 is noon), the play state it was read from and the
// environment group the scene was classified into. The window session reads it from guest memory once per
// host frame and passes it by value.

#include <cstdint>
#include <optional>

#include "game/environment/SceneEnvironmentProfile.h"

namespace WexorNativeGame {

struct SceneEnvironmentTime {
    bool known = false;  // the game's time of day applies to this scene
    std::uint16_t timeOfDay = 0x8000;
    bool stateWordSet = false;                   // the game's scene state word was non-zero; carried, not interpreted
    std::uint32_t playState = 0;                 // guest address of the play state read; 0 when unknown
    std::optional<SceneEnvironmentGroup> group;  // the scene's environment group, once classified
    std::uint64_t groupKey = 0;                  // what the group was read from; 0 when unknown
};

}  // namespace WexorNativeGame
