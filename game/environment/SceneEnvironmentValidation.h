#pragma once

// Checks a profile held in memory: every number against its range, every enumeration against its values,
// the number of placed lights, their ids and names. It runs on every decoded file and on every profile the
// editor asks to apply; a profile with any finding is not used. Later code looks enumerations up in tables
// by value, so this check is what keeps those lookups in bounds.
//
// Findings come in the order the checks run and carry the file members' paths, so a finding points at the
// member of the file that holds the value. Validation never throws and never changes the profile.

#include <string>
#include <vector>

#include "game/environment/SceneEnvironmentProfile.h"

namespace WexorNativeGame {

// The text that names an inclusive range, "a number within <low>..<high>" with the bounds printed as %g;
// the file reader's range findings use the same words.
std::string SceneEnvironmentRangeText(float low, float high);

std::vector<SceneEnvironmentDiagnostic> ValidateSceneEnvironment(const SceneEnvironmentProfile& profile);

// The one line shown to the user: the first finding ("document" for the empty path), then " (and N more)"
// when there are others; empty for no findings.
std::string DescribeSceneEnvironmentErrors(const std::vector<SceneEnvironmentDiagnostic>& findings);

}  // namespace WexorNativeGame
