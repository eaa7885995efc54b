#pragma once
// The grass settings page of the Advanced category. Its controls are not built yet: it draws nothing
// and never reports a change.
#include <string>

#include "frelk/wexor/settings/records/InteractiveGrassSettings.h"

namespace Frelk::Wexor {

// The page's memory between frames; the panel shows `status` as the result of the last apply.
struct GrassSettingsPanelState {
    std::string status;
};

// Edits `settings` (and the saved preset block) in place; true when anything changed.
bool DrawGrassSettingsPanel(InteractiveGrassSettings& settings, InteractiveGrassSettings& savedPreset,
                            GrassSettingsPanelState& state);

}  // namespace Frelk::Wexor
