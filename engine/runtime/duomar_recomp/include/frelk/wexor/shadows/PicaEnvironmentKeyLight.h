#pragma once
// Where the environment's key light comes from, and how strongly the scene's main directional light casts
// its shadow. The environment may follow the scene's own main light (optionally turned by an azimuth and
// elevation offset) or the brightest other scene light, turned into the main light's hemisphere, so that
// authored profiles stay plausible whatever the game does with its lights. Pure functions.
#include <array>

#include "frelk/interfaces/PicaEnvironmentLighting.h"
#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"

namespace Frelk::RendererDuomar {

// The world direction toward the key light's source. Without scene lights, in the authored mode, or when
// the scene has no main light, the authored direction unchanged.
std::array<float, 3> ResolvePicaEnvironmentKeyDirection(const PicaEnvironmentLighting& environment,
                                                        const PicaSceneDirectionalLights* lights);

// 0..1: the set's override when it names this light; else 0 for an unlit light and a smoothstep that fades
// the shadow out as the light sinks from 8 to 1 degrees above the horizon (full strength for a degenerate
// horizon).
float PicaSceneMainShadowStrength(const PicaSceneDirectionalLights& lights, const PicaSceneDirectionalLight& light);

}  // namespace Frelk::RendererDuomar
