#pragma once
// The process entry in two stages. The first stage runs when the program is started from its bundle: it
// picks the working folder and the launch profile, sets what the renderer's driver and the bundle's
// libraries need, and replaces itself with the bundle's native program with SOLVANE_MAC_BOOTSTRAPPED set.
// The second stage, in that program, runs the first-run check, answers the tool modes, assembles the launch
// settings from a launch profile and the command line, checks the title module, exports the renderer's
// paths and switches, and runs the window session. Exit statuses: 0 for a normal end (also when the user
// closes the first-run setup), 2 for a command line the parser rejects (after the usage text), 1 for every
// error, which the second stage reports as one "wexor_native_game: " line.

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/bootstrap/NativeGameArguments.h"
#include "app/launch/WexorNativeGameLaunch.h"

// The second stage; its result is the process exit status.
int SolvaneMacNativeMain(int argc, char** argv);

// Exports one path as an environment variable, overwriting an earlier value; an empty path leaves the
// variable as it is (an inherited value stays in force). Throws std::runtime_error "could not set <name>".
void SetRendererEnvironment(const char* name, const std::filesystem::path& value);

namespace WexorNativeGame {

// The data folder's name below the Application Support folder, and its launch profile's file name.
inline constexpr const char* kNativeGameDataFolderName = "Velloru SolVane";
inline constexpr const char* kNativeGameDataProfileName = "native-launch.json";
// The built-in test title's launch profile below the bundle's resource folder.
inline constexpr const char* kDefaultTitleProfile = "default-title/native-launch.json";
// A run without a display and without --frames or --max-seconds is bounded to this many host frames.
inline constexpr std::uint32_t kHeadlessDefaultFrames = 600;

// The first stage: what `main` runs.
int RunNativeGameFirstStage(int argc, char** argv);

// The launch arguments of a second stage that is no tool mode: a launch profile's arguments placed before
// the rest of the command line (written to standard output as "Using native game launch profile: " and the
// quoted absolute path), then "--title-plugin" and its path selected through ConfigureTitlePlugin and taken
// out. Throws std::runtime_error "--launch-profile requires a path", "--title-plugin requires exactly one
// path", and the errors of the profile and of the module selection.
NativeGameArguments AssembleNativeGameLaunchArguments(int argc, char** argv);

// Without a display (DISPLAY and WAYLAND_DISPLAY unset or empty) the launch runs headless and, when neither
// --frames nor --max-seconds bounds it, for kHeadlessDefaultFrames host frames of a fixed 1/60 s; the
// line that says so goes to standard error. Nothing changes when a display exists.
void ApplyHeadlessLaunchDefaults(WexorNativeGameLaunch& launch);

// The nine renderer paths and switches, in their order, through SetRendererEnvironment and setenv.
void ExportRendererEnvironment(const WexorNativeGameLaunch& launch);

}  // namespace WexorNativeGame
