#pragma once

// The "TopScreen" tab of the settings window, listed under "Display": the HUD size of the single-screen
// profile as two radio buttons (the game's own size and the size for the wide screen), the size a
// configuration file chose when it is neither, whether the choice was saved or lives for this session
// only, and the credits of the options' origin. A choice is saved through the runtime when it has a file;
// when the save fails the size still holds for the run and the tab says it could not be saved. The full
// option editor is the controls tab's; start-up installs this tab only in the single-screen profile.

#include <memory>

namespace Frelk::Wexor {
class GraphicsSettingsPanelTab;
}

namespace WexorNativeGame {

class TopScreenUiConfigRuntime;

std::shared_ptr<Frelk::Wexor::GraphicsSettingsPanelTab> CreateTopScreenSettingsPanel(
    std::shared_ptr<TopScreenUiConfigRuntime> runtime);

}  // namespace WexorNativeGame
