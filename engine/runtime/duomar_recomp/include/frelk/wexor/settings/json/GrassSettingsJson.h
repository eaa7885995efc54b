#pragma once
// The writer of a grass settings block ("Grass", "GrassSavedPreset") and of one grass rule object,
// under the same rules as the "Graphics" writer. The settings JSON code uses them: the "Graphics"
// writer, and the reader when it swaps in the title's default rules and when it builds mask rules.
// The twin fields of a rule are never written.
#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/records/InteractiveGrassSettings.h"

namespace Frelk::Wexor {

nlohmann::json SerializeInteractiveGrassSettings(const InteractiveGrassSettings& settings);

// The 13 members of a rule object; a mask object adds "Mode" and "Strength" to it.
nlohmann::json SerializeGrassRule(const GrassPlacementRule& rule);

}  // namespace Frelk::Wexor
