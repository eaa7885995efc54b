#pragma once

// Copies a room's embedded models out of guest memory (or out of a room file mapped into a memory bus),
// one byte vector per model, for the room shadow shells. The copy is taken on the caller's thread so that
// parsing can happen elsewhere without touching guest memory.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/environment/rooms/NativeLoadedRooms.h"
#include "runtime/guest/memory/MemoryBus.h"

namespace WexorNativeGame {

// Where the mesh header's entries location points: `Guest`, a room the game has loaded and relocated (an
// absolute guest address); `File`, a room file mapped unchanged (relative to the room). The model offsets
// inside the entries are relative either way.
enum class NativeRoomShadowSource : std::uint8_t { Guest = 0, File = 1 };

// The models in ascending address order, or nothing with *error (when given) naming why; a room whose first
// bytes no longer match its fingerprint is refused.
std::optional<std::vector<std::vector<std::uint8_t>>> CaptureNativeRoomShadowQmds(const NativeLoadedRoom& room,
                                                                                  wexor::recomp::a32::MemoryBus& bus,
                                                                                  NativeRoomShadowSource source,
                                                                                  std::string* error,
                                                                                  std::uint32_t setup);

}  // namespace WexorNativeGame
