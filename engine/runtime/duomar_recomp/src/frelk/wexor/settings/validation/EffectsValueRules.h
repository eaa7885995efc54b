#pragma once
// The silent value rules of the effects settings, one function per step of the validation pass;
// private to the validation code. Each brings its fields into range and resets its group's
// enumerations that lie outside their tables; the capability rules of the modes are the pass's own.
#include "frelk/wexor/settings/records/EffectsSettings.h"

namespace Frelk::Wexor {

// Ambient occlusion with its MXAO options, the MXAO debug view and the texture relief.
void NormalizeAmbientOcclusionValues(EffectsSettings& effects);
void NormalizeDirectionalShadowValues(DirectionalShadowSettings& shadows);
// The directional shadows' filter radius and the point shadows.
void NormalizePointShadowValues(EffectsSettings& effects);
// The intensities, source weights and resolution; the mode is left to the capability rules.
void NormalizeGlobalIlluminationValues(GlobalIlluminationSettings& gi);
void NormalizeScreenSpaceGiValues(ScreenSpaceGlobalIlluminationSettings& screenSpace);

// The reflection values and the material list: cut to kMaximumReflectionMaterialRules, ids made
// unique (silently), every rule brought into range. True when the list was cut.
bool NormalizeReflectionValues(ReflectionSettings& reflections);

// Band count, levels, thresholds (sorted and spaced) and the remaining style values.
void NormalizeToonValues(ToonSettings& toon);

}  // namespace Frelk::Wexor
