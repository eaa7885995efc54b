#include "frelk/wexor/settings_panel/GrassSettingsPanel.h"

namespace Frelk::Wexor {

bool DrawGrassSettingsPanel(InteractiveGrassSettings&, InteractiveGrassSettings&, GrassSettingsPanelState&) {
    return false;
}

}  // namespace Frelk::Wexor
