#pragma once

// The profile between a scene's day and night profiles at a night weight (0 full day, 1 full night). Every
// value takes an exact end at weights 0 and 1 except where a gate applies: point-light groups, the rim and
// placed lights blend their intensities as 0 on a side where they are off, and come out enabled (visible)
// only with an intensity above 0. Numbers interpolate with `std::lerp` (exact ends, monotonic), colours
// keep their ends unchanged, and angles in degrees turn the shorter way round by the IEEE remainder.
// Enumerations, flags and names come from the nearer profile (the night one from 0.5 on). Placed lights
// pair by position in the lists and are renumbered 1..n; a light on one side only fades in or out.
//
// A pure function; it allocates only the result's placed lights.

#include "game/environment/SceneEnvironmentProfile.h"

namespace WexorNativeGame {

// A weight that is NaN, infinite or negative acts as 0; one above 1 acts as 1.
SceneEnvironmentProfile BlendSceneEnvironmentProfiles(const SceneEnvironmentProfile& day,
                                                      const SceneEnvironmentProfile& night, float weight);

}  // namespace WexorNativeGame
