#pragma once

// The environment group of every room of the game's RomFS image, for every scene, variant and setup, as
// the running game's classification would give it from the room's and the scene's sun headers, with the
// room's authored time of day: the document "kestrowe.environment-groups" version 1. Reads the image (or
// an extracted folder) without booting anything; nothing in the product calls it.
//
// Errors of the RomFS reader end the listing with their std::runtime_error; a room number that does not
// fit in 64 bits ends it with std::out_of_range.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace WexorNativeGame {

// Scene file stem -> the game's scene id.
using NativeSceneIdTable = std::map<std::string, std::uint16_t>;

// With the built-in scene id table, which is empty in this build: no entry carries "sceneId".
nlohmann::json ListNativeEnvironmentGroups(const std::filesystem::path& romfs);

// With the given rows: an entry whose stem is a row carries its "sceneId".
nlohmann::json ListNativeEnvironmentGroups(const std::filesystem::path& romfs, const NativeSceneIdTable& sceneIds);

}  // namespace WexorNativeGame
