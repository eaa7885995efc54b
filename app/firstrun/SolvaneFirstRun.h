#pragma once
// The first run of the process entry: decides whether the prepared files are present and current and, when
// they are not, runs the setup window until the user continues or quits.

#include <filesystem>

namespace WexorNativeGame {

// The first-run check and, when the prepared files are missing or outdated, the setup window. True means
// continue (with `profile` when it is not empty); false means the user closed the setup. Starts that are not
// checked (any arguments other than none or exactly "--launch-profile" and a path) return true at once.
// Without a display the window cannot open: a start that needs the setup then throws std::runtime_error
// saying what is missing.
bool SolvaneFirstRun(int argc, char** argv, std::filesystem::path& profile);

}  // namespace WexorNativeGame
