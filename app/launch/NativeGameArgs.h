#pragma once

// The command line of the runtime (the launch profile's arguments followed by the user's own): every
// option is compared exactly, a later occurrence wins (scripted savestate actions accumulate), and after
// the options the cross-option rules run in a fixed order, the gameplay timing is read from the engine
// configuration file, the single-screen HUD files are checked, the controls file is loaded and the
// frame-rate fields are derived. A false result means "show the usage text"; every validation error is
// thrown as std::runtime_error with its message. On failure the record may be partly filled and must not
// be used.

#include <cstdint>
#include <string>

#include "app/launch/WexorNativeGameLaunch.h"

// `arguments[0]` is the program name and is not read. False for an entry that is no option, a value
// option without its value, an unknown UI profile or renderer name, and a run without
// "--a32-process-manifest" or "--resource-root"; `refusal`, when given, then says which argument is wrong
// and how, in one line ("unknown option: --bogus", "option --frames needs a value").
bool ParseWexorNativeGameArgs(int count, char** arguments, WexorNativeGameLaunch& launch,
                              std::string* refusal = nullptr);

namespace WexorNativeGame {

// Base-10 unsigned text that must be consumed whole and stay below 2^32; negative text wraps and so fails.
// Throws std::runtime_error "invalid <what>: <text>".
uint32_t ParseU32(const std::string& text, const char* what);

// Decimal text that must be consumed whole and be finite. Throws std::runtime_error "invalid <what>: <text>".
double ParseDouble(const std::string& text, const char* what);

}  // namespace WexorNativeGame
