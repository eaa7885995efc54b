#pragma once
// The interactive-grass page of the Advanced category: saving and restoring the user's grass preset,
// the quality level, the grass pass's live status and a tab bar with the generation, appearance,
// performance, wind and interaction values, and the source and mask rule tabs that start from the
// textures and overlays the renderer has seen. Every edit is live: the page changes the per-frame copy
// it is given and reports it; the settings window applies. Main thread only, inside an ImGui window.
#include <cstdint>
#include <string>

#include "frelk/wexor/settings/records/GrassTextureSelector.h"
#include "frelk/wexor/settings/records/InteractiveGrassSettings.h"
#include "frelk/wexor/settings_panel/TextureCatalogViewer.h"

namespace Frelk::Wexor {

// The page's memory between frames, owned by the settings window for the page's lifetime.
struct GrassSettingsPanelState {
    std::uint32_t selectedSourceId = 0;          // rule id of the source shown in the Sources tab; 0: none
    GrassTextureSelector selectedMaskTexture;    // overlay texture edited in the Masks tab; hash 0: none
    TextureCatalogSelectionState sourceCatalog;  // the Sources tab's texture browser
    TextureCatalogSelectionState maskCatalog;    // the Masks tab's texture browser
    bool highlightMask = false;
    std::string status;  // the last status message, written by the page and by the settings window
};

// Edits `working` and, through the preset buttons only, `saved`; true when either changed in this frame.
// A false result may still come with `working`'s segment end distance raised to its start distance.
// While `nativePresentationOverride` is on the Masks tab asks for no highlight in the scene.
bool DrawGrassSettingsPanel(InteractiveGrassSettings& working, InteractiveGrassSettings& saved,
                            GrassSettingsPanelState& state, bool nativePresentationOverride = false);

}  // namespace Frelk::Wexor
