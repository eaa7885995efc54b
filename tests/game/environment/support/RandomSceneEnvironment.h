#pragma once

// Seeded random profiles that pass validation: every number within its range (the bounds themselves drawn
// now and then), every enumeration within its values, up to sixteen placed lights with unique ids and
// ASCII names of at most 64 bytes.

#include <random>

#include "game/environment/SceneEnvironmentProfile.h"

namespace WexorNativeGame::Testing {

SceneEnvironmentProfile RandomValidSceneEnvironment(std::mt19937& random);

}  // namespace WexorNativeGame::Testing
