#pragma once

// The wire figures the Scene lights editor shows over the world for the placed lights of the edited draft:
// an arrow bundle for a sun, a cone for a spot, three circles for point and omni lights, the outline and
// facing arrows of a surface light, and for the selected light its long axes, beam or roll axis and the
// yaw, pitch and roll rings. Handles keep roughly their size on screen by growing with the distance to the
// eye. Pure: each call builds a fresh set of world debug lines for the caller to publish.

#include <array>
#include <cstdint>
#include <vector>

#include "frelk/wexor/effects/WorldDebugLineRuntime.h"
#include "game/environment/SceneEnvironmentProfile.h"

namespace WexorNativeGame {

// Every light of `lights` in order, visible or not. A `selectedId` that no light carries selects the first
// light. The set's width is 2.0 and its hidden opacity 0.35.
Frelk::Wexor::WorldDebugLineSet BuildPlacedLightGizmo(const std::vector<PlacedLight>& lights, std::uint32_t selectedId,
                                                      const std::array<float, 3>& eye);

}  // namespace WexorNativeGame
