#pragma once
// The texture-pack page of the Graphics and Advanced categories. Its controls are not built yet: it
// draws nothing and never reports a change.
#include <string>

#include "frelk/wexor/settings/records/GraphicsSettings.h"

namespace Frelk::Wexor {

// The page's memory between frames; the panel shows `status` as the result of the last apply.
struct VavareTexturePackPanelState {
    std::string status;
};

// Edits `settings` in place; true when anything changed.
bool DrawVavareTexturePackPanel(VavareTexturePackSettings& settings, VavareTexturePackPanelState& state);

}  // namespace Frelk::Wexor
