#pragma once

// Loads one scene environment file: its status, its size (at most 64 KiB, checked before reading), its
// bytes, the bounded JSON parse and the document decode. Every problem is a diagnostic (the file's own at
// the empty path, shown as "document"); nothing throws and nothing is written. The text is kept also when
// the file cannot be used, so the caller can show what it holds.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/environment/SceneEnvironmentProfile.h"

namespace WexorNativeGame {

inline constexpr std::size_t kSceneEnvironmentFileLimit = 64 * 1024;  // bytes; a file of exactly this size is read

struct SceneEnvironmentFile {
    bool exists = false;  // false only when nothing is at the path
    std::string text;     // the bytes as read
    std::optional<SceneEnvironmentProfile> profile;
    std::optional<std::uint16_t> sceneId;
    bool night = false;
    std::optional<SceneEnvironmentGroup> group;
    std::vector<SceneEnvironmentDiagnostic> diagnostics;
};

// A scene file is loaded with its scene id, its night flag and no group; a group standard with no scene
// id, its night flag and its group.
SceneEnvironmentFile LoadSceneEnvironmentFile(const std::filesystem::path& path,
                                              std::optional<std::uint16_t> expectedSceneId,
                                              std::optional<bool> expectedNight,
                                              std::optional<SceneEnvironmentGroup> expectedGroup);

}  // namespace WexorNativeGame
