#pragma once

// The settings window's tabs the setup installs: the front end's own four first (the Oxbrim profile only),
// then the scene environments, the controls (with the single-screen options in that profile), the
// "TopScreen" tab (the single-screen profile only), the savestates and the game language. A missing owner
// gives its tab an empty page.

#include <memory>

#include "game/topscreen/WexorUiProfile.h"

namespace WexorNativeGame {
class GameLanguageSettings;
class NativeControlConfigRuntime;
class SavestateLibrary;
class SceneEnvironmentRuntime;
class TopScreenUiConfigRuntime;
}  // namespace WexorNativeGame

namespace WexorA32Window {

// What the tabs edit; any of it may be null.
struct NativeSettingsPanelOwners {
    WexorNativeGame::WexorUiProfile profile{};
    std::shared_ptr<WexorNativeGame::SceneEnvironmentRuntime> sceneEnvironment;
    std::shared_ptr<WexorNativeGame::NativeControlConfigRuntime> controlConfigRuntime;
    std::shared_ptr<WexorNativeGame::TopScreenUiConfigRuntime> topScreenConfigRuntime;
    std::shared_ptr<WexorNativeGame::SavestateLibrary> savestateLibrary;
    std::shared_ptr<WexorNativeGame::GameLanguageSettings> languageSettings;
};

// Replaces the settings window's tabs with the profile's.
void InstallNativeSettingsPanels(const NativeSettingsPanelOwners& owners);

}  // namespace WexorA32Window
