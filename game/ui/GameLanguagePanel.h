#pragma once

// The "Language" tab (group "Game") of the settings window: which of the game's detected languages the
// game starts in. The languages, the choice and its file belong to the game-language settings, which the
// tab shares with the session; the tab only shows them and forwards a choice. A choice applies at the
// next full game start; a failed save shows as the settings' error text on the next frame.

#include <memory>

namespace Frelk::Wexor {
class GraphicsSettingsPanelTab;
}

namespace WexorNativeGame {

class GameLanguageSettings;

// The tab over `settings` (taken over); null settings give no tab.
std::shared_ptr<Frelk::Wexor::GraphicsSettingsPanelTab> CreateGameLanguagePanel(
    std::shared_ptr<GameLanguageSettings> settings);

}  // namespace WexorNativeGame
