#pragma once
// The offline tool that pre-builds the interior-sun room data, reached through the process entry's
// "--prebuild-interior-sun" mode. This build carries no room-shadow worker to build the data with, so
// the mode reports that it is not available instead of pretending to have written anything.

namespace WexorNativeGame {

// Receives the whole argument list (its second entry is "--prebuild-interior-sun") and returns the
// process exit status: here always 1, after one line on standard error.
int InteriorSunToolMain(int argc, char** argv);

}  // namespace WexorNativeGame
