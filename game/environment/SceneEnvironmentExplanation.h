#pragma once

// The explanation document of a profile ("kestrowe.scene-environment-explain", version 1): the profile as
// its file would hold it, what the renderer receives from it (the same resolution the runtime publishes:
// unit vectors, premultiplied colours, beam half angles, placed-light identities), which settings depend
// on the running scene, and plain-language notes on pitfalls: lights without shadows, hidden lights, the
// placed-light and shadow-map limits. Numbers and member order follow the file format's rules.
//
// A pure function for a profile that passed validation, as the writer expects.

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "game/environment/SceneEnvironmentProfile.h"

namespace WexorNativeGame {

nlohmann::json ExplainSceneEnvironment(const SceneEnvironmentProfile& profile, std::uint16_t sceneId, bool night);

}  // namespace WexorNativeGame
