#pragma once

// The room's own geometry for its shadow shell: one model of the game's format (QMD) turned into a flat
// list of world-space triangles. Only what the triangles need is read; every read is bounds-checked and
// malformed input gives no mesh rather than a partial one.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "frelk/wexor/shadows/rooms/RoomShadowShellBuilder.h"

namespace WexorNativeGame {

struct NativeRoomShadowMesh {
    std::vector<Frelk::RendererDuomar::RoomShadowTriangle> triangles;
    bool complete = true;  // false when a primitive set of an unsupported layout was passed over
};

std::optional<NativeRoomShadowMesh> ParseNativeRoomShadowQmd(std::span<const std::uint8_t> bytes);

}  // namespace WexorNativeGame
