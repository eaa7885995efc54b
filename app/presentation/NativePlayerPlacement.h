#pragma once

// Where the player actor stands and which way it faces, read from the actor in guest memory for the scene
// environment. A read that fails, a position that is not finite, or an actor whose fields would wrap past
// the end of the address space gives no placement, so the environment never sees a half-read or
// meaningless position.

#include <cstdint>
#include <optional>

#include "game/environment/ScenePlayerPlacement.h"
#include "runtime/guest/memory/MemoryBus.h"

namespace WexorNativeGame {

// The position is three floats at actor + 40, + 44 and + 48; the yaw a signed 16-bit angle at actor + 190,
// a full turn being 65,536 units.
std::optional<ScenePlayerPlacement> ReadNativePlayerPlacement(wexor::recomp::a32::MemoryBus& memory,
                                                              std::uint32_t actor);

}  // namespace WexorNativeGame
