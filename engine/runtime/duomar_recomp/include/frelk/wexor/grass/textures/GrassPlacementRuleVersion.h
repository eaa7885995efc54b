#pragma once
// The version of what a placement rule and the generation settings make grow: cached placements, draw
// memos and overlay alpha versions key on it. The rule's name and the rule it was inherited from do not
// enter, so renaming a rule keeps its placements. Pure and thread-safe.
#include <cstdint>

#include "frelk/wexor/settings/records/GrassTextureRules.h"
#include "frelk/wexor/settings/records/InteractiveGrassSettings.h"

namespace Frelk::Wexor {

// FNV-1a-64 over 64-bit words, floats by their 32-bit patterns (so +0 and -0 differ).
std::uint64_t GrassPlacementRuleVersion(const GrassPlacementRule& rule, const GrassGenerationSettings& generation);

}  // namespace Frelk::Wexor
