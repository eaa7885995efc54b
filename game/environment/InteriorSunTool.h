#pragma once
// The offline tool that pre-builds the interior-sun room data, reached through the process entry's
// "--prebuild-interior-sun" mode: its command line over the prebuild (interior_sun/InteriorSunPrebuild.h).
//
//   --prebuild-interior-sun --romfs PATH --renderer-cache-directory PATH --manifest PATH
//                           [--mask-table PATH] [--export-mask-table PATH]
//
// Options come in option and value pairs, in any order, matched exactly; a value is taken verbatim, even
// one that starts with "--". The manifest is written only once the prebuild and its table export have
// finished, and atomically, so a failed run leaves whatever was at its path untouched.

namespace WexorNativeGame {

// Receives the whole argument list (its second entry is "--prebuild-interior-sun") and returns 0 once the
// manifest is written. Every failure is a std::runtime_error for the entry's failure path: the usage text,
// "missing interior-sun tool argument", "unknown or repeated interior-sun tool argument", "cannot write
// interior-sun manifest" or the prebuild's own.
int InteriorSunToolMain(int argc, char** argv);

}  // namespace WexorNativeGame
