#pragma once

// How the scene inventory names a room's information file, "<stem>_<room>[_dd]_info.qrm", and how many setups
// a room and its scene carry: what the environment group listing and the interior-sun prebuild both walk.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace WexorNativeGame {

// The scene commands of a room or scene file follow its 16-byte file header.
inline constexpr std::uint32_t kRoomFileCommandsBase = 16;
inline constexpr std::string_view kRoomFileSuffix = "_info.qrm";

// The parts of a room file's name.
struct RoomFileName {
    std::string stem;
    std::string room;    // decimal digits
    std::string marker;  // empty or "_dd"

    // The scene file the room belongs to: stem, marker, suffix.
    std::string SceneFile() const { return stem + marker + std::string(kRoomFileSuffix); }
};

// The whole name against ^(.+)_([0-9]+)(_dd)?_info\.qrm$; nothing when it does not match (scene files
// among others).
std::optional<RoomFileName> MatchRoomFileName(std::string_view name);

// The largest alternate-header count (command 0x18's second byte, limited to 16) among a file's first 32
// commands, up to the end command (0x14) and while a whole command fits; 0 for a file shorter than 24 bytes.
std::uint32_t HighestRoomSetup(std::span<const std::uint8_t> bytes);

}  // namespace WexorNativeGame
