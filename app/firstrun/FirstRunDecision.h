#pragma once
// Whether a start needs the first-run setup: the prepared files (launch profile, process manifest, title
// module) must exist, and the manifest must carry the front-end entries this runtime needs. Only a start
// with no arguments or with exactly "--launch-profile" and a path is checked; every other start goes on
// untouched. Reading errors never escape: they only make the files count as not prepared (profile) or not
// current (manifest). The one error thrown is a missing home directory for a start without arguments.

#include <filesystem>
#include <optional>
#include <string>

namespace WexorNativeGame {

enum class FirstRunMode {
    FirstTime,  // nothing usable is prepared yet
    Update,     // prepared, but by an older kit
};

// A regular file at `path`; an error while asking counts as none.
bool NamesRegularFile(const std::filesystem::path& path);

// The data folder's launch profile: the Application Support stand-in joined with "Velloru SolVane" and
// "native-launch.json". Throws std::runtime_error "User home directory is unavailable" without HOME.
std::filesystem::path DefaultFirstRunProfilePath();

// The profile names a regular file that loads as a launch profile whose arguments name an existing
// process manifest ("--a32-process-manifest") and title module ("--title-plugin").
bool IsPreparedProfile(const std::filesystem::path& profile);
// The prepared profile's manifest holds "oxbrim_frontend" with "presentation" and the function
// "ManualJump_Set". False for an unprepared profile.
bool IsCurrentPreparation(const std::filesystem::path& profile);

// What keeps `profile` from being a prepared and current game, in words for the user ("there is no launch
// profile at <path>", ...); empty when nothing is missing.
std::string DescribeMissingPreparation(const std::filesystem::path& profile);

// Sets `profile` for the two checked argument shapes and answers which setup the start needs, or none.
std::optional<FirstRunMode> DecideFirstRun(int argc, char** argv, std::filesystem::path& profile);

}  // namespace WexorNativeGame
