#pragma once
// The grass quality levels as presets: picking Low, Medium or High sets the budget, draw distance and
// level-of-detail values of that level and derives the distances that depend on them. Off and Custom
// only record the level. Generation, appearance, wind, interaction, the rule lists and the tuft,
// midrange and fade values are never touched.
#include "frelk/wexor/settings/records/InteractiveGrassSettings.h"

namespace Frelk::Wexor {

void ApplyGrassQualityPreset(InteractiveGrassSettings& settings, GrassQuality level);

}  // namespace Frelk::Wexor
