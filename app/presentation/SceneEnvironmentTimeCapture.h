#pragma once

// Reads the scene environment time from the game's play state and two game globals. Refuses (no value) a
// play state of 0, one so high that its fields would lie past the end of the 32-bit address space, and
// any read that fails; never throws.

#include <cstdint>
#include <optional>

#include "game/environment/SceneEnvironmentTime.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

std::optional<SceneEnvironmentTime> CaptureSceneEnvironmentTime(std::uint32_t context, NativeA32Memory& memory);

}  // namespace WexorNativeGame
