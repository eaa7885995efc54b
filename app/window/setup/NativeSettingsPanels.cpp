/*
 * Collects the settings window's tabs in one local list, with the owners' profile deciding which
 * optional ones go in, and installs the finished list in a single call.
 */
#include "app/window/setup/NativeSettingsPanels.h"

#include <utility>

#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"
#include "game/environment/panel/SceneEnvironmentPanel.h"
#include "game/panels/input/NativeControlsSettingsPanel.h"
#include "game/panels/savestate/SavestatePanel.h"
#include "game/topscreen/panel/TopScreenSettingsPanel.h"
#include "game/ui/GameLanguagePanel.h"
#include "game/ui/frontend/SolvaneFrontendPanel.h"

namespace WexorA32Window {

using WexorNativeGame::WexorUiProfile;

// No owner is checked here, so a null one still adds its tab. The Oxbrim profile gets 4 + 4 = 8
// tabs, TopScreen 5 and any other profile 4.
void InstallNativeSettingsPanels(const NativeSettingsPanelOwners& owners) {
    const bool topScreen = owners.profile == WexorUiProfile::TopScreen;
    Frelk::Wexor::GraphicsSettingsPanelTabs tabs;
    // The front end's own tabs come first.
    if (owners.profile == WexorUiProfile::Oxbrim) {
        for (const char* label : {"Camera", "Oxbrim controls", "HUD", "Quality of life"}) {
            tabs.push_back(SolvaneFrontend::MakePanel(label));
        }
    }
    tabs.push_back(WexorNativeGame::CreateSceneEnvironmentPanel(owners.sceneEnvironment));
    // Outside the TopScreen profile the second argument is an empty pointer even when the owner is
    // set.
    tabs.push_back(WexorNativeGame::CreateNativeControlsSettingsPanel(
        owners.controlConfigRuntime, topScreen ? owners.topScreenConfigRuntime : nullptr));
    if (topScreen) {
        tabs.push_back(WexorNativeGame::CreateTopScreenSettingsPanel(owners.topScreenConfigRuntime));
    }
    tabs.push_back(WexorNativeGame::CreateSavestatePanel(owners.savestateLibrary));
    tabs.push_back(WexorNativeGame::CreateGameLanguagePanel(owners.languageSettings));
    // Must stay last, since the move gives the list's contents away.
    Frelk::Wexor::InstallGraphicsSettingsPanelTabs(std::move(tabs));
}

}  // namespace WexorA32Window
