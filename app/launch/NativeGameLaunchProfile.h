#pragma once

// Launch profiles: JSON files ("wexor_native_game_launch_profile_v1") that store a prepared list of
// command-line options, so that the runtime starts with one "--launch-profile" option or none. Paths in
// a profile are usually written through variables, a dollar sign and the name in braces: the built-ins
// `profile_dir` and `executable_dir` (both the profile's folder) and `runtime_dir` (the runtime's base
// folder, when the platform reports one), and the profile's own "variables", defined in ascending key
// order so that each may use the built-ins and the variables before it. Loading writes nothing and throws
// std::runtime_error with a message naming what is wrong.

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace WexorNativeGame {

// The profile beside the program: its file name with the extension replaced by ".launch.json" ("tool" and
// "tool.bin" both give "tool.launch.json"), made absolute and normalised; "wexor_native_game" when the
// program path is empty.
std::filesystem::path DefaultNativeGameLaunchProfilePath(const std::filesystem::path& program);

// The profile's arguments, each expanded, in file order; at least one.
std::vector<std::string> LoadNativeGameLaunchProfile(const std::filesystem::path& profile);
// The same with the runtime's base folder given; without one, references to `runtime_dir` stay as written.
std::vector<std::string> LoadNativeGameLaunchProfile(const std::filesystem::path& profile,
                                                     const std::optional<std::string>& runtimeDir);

// The runtime's base folder as the platform reports it, normalised and without trailing "/"; none when the
// platform cannot tell.
std::optional<std::string> RuntimeBaseFolder();

// Replaces every reference to a defined variable in one pass from the start: inserted values are never
// searched again, so a value holding a reference keeps it as written. References to undefined names, and
// every other dollar sign or brace, stay; there is no escape syntax and no error.
std::string ExpandVariables(std::string text, const std::unordered_map<std::string, std::string>& variables);

}  // namespace WexorNativeGame
