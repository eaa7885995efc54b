#pragma once

// Prints a diagnostic as its path and message in test failures, instead of the bytes of the record.

#include <ostream>

#include "game/environment/SceneEnvironmentProfile.h"

namespace WexorNativeGame {

inline void PrintTo(const SceneEnvironmentDiagnostic& diagnostic, std::ostream* out) {
    *out << '(' << '"' << diagnostic.path << "\", \"" << diagnostic.message << "\")";
}

}  // namespace WexorNativeGame
