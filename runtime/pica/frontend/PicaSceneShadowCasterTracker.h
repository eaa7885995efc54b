#pragma once

// Which of the scene's directional lights casts the scene shadow, and how strongly. A shadow that always
// followed the brightest light would jump whenever two lights trade places, so the caster is kept until a
// challenger is more than 10% stronger for as long as a 0.2 s cross-fade takes, and a new caster's shadow
// fades in. Beside it, the pure questions the shadow and surface-lighting passes ask of a snapshot: its
// main light, a light's worth as a shadow caster and how far a sky light has sunk below the horizon.
//
// A set with three or more lights is invalid: it has no main light and resets the tracker.

#include <array>
#include <cstdint>

#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"

namespace Frelk::RendererDuomar {

struct PicaSceneShadowCasterTracker {
    std::uint64_t caster = 0;     // id of the light casting the shadow, 0 = none
    std::uint64_t candidate = 0;  // a stronger light taking over while the blend falls
    float blend = 1.0f;

    // Writes the shadow caster and strength of `lights` for an update `elapsedSeconds` after the last.
    // Without continuity the caster is chosen afresh at full strength.
    void Update(PicaSceneDirectionalLights& lights, float elapsedSeconds, bool continuous);
};

// The set's main light: its lit shadow caster, else its most energetic lit light (the lower id on a tie),
// else the lit light most aligned with the up vector; null when no light is lit or the set is invalid.
const PicaSceneDirectionalLight* FindPicaSceneMainDirectional(const PicaSceneDirectionalLights& lights);

// The light's luminance times its horizon factor; 0 for an unlit light or one at or below the horizon.
float PicaSceneShadowCandidateEnergy(const PicaSceneDirectionalLight& light, const std::array<float, 3>& up);

// 1 for a light that is not a lit sky light; a sky light fades from 1 at the horizon to 0 at 4 degrees
// below it.
float PicaSceneDirectHorizon(const PicaSceneDirectionalLight& light, const std::array<float, 3>& up);

}  // namespace Frelk::RendererDuomar
