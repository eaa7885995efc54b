#pragma once
// The two rule tabs of the grass page: Sources edits the placement rules (`Sources`) starting from the
// texture catalog, Masks the overlay mask rules (`Masks`) starting from the overlays the grass scene
// bridge measured. Both rebuild their lists every frame, keep their memory in the page state, never let
// `Masks` grow past 256 rules and return whether `working` changed. The page draws them inside its tab
// bar; they draw into the current window.
//
// Main thread only, inside an ImGui window.
#include <vector>

#include "frelk/wexor/grass/scene/GrassSceneBridge.h"
#include "frelk/wexor/settings/records/InteractiveGrassSettings.h"
#include "frelk/wexor/settings_panel/GrassSettingsPanel.h"
#include "frelk/wexor/texture_packs/TextureCatalog.h"

namespace Frelk::Wexor {

// Appends one mask tag per footprint (its overlay, labelled by the mask state of that overlay), then one
// per mask rule (its target, labelled by its own mode).
void AppendMaskTags(std::vector<TextureCatalogTag>& tags, const InteractiveGrassSettings& working,
                    const std::vector<GrassOverlayFootprint>& footprints);
// The same over the footprints the bridge observed in the latest frame.
void AppendMaskTags(std::vector<TextureCatalogTag>& tags, const InteractiveGrassSettings& working);

bool DrawGrassSourcesTab(InteractiveGrassSettings& working, GrassSettingsPanelState& state);
// While `nativeOverride` is on, no highlight is asked for.
bool DrawGrassMasksTab(InteractiveGrassSettings& working, GrassSettingsPanelState& state, bool nativeOverride);

}  // namespace Frelk::Wexor
