#pragma once

// The game-language tab of the graphics settings window. This build has no language tab yet: null, which
// the settings window leaves out; the language choice is still read from and written to its file.

#include <memory>

namespace Frelk::Wexor {
class GraphicsSettingsPanelTab;
}

namespace WexorNativeGame {

class GameLanguageSettings;

std::shared_ptr<Frelk::Wexor::GraphicsSettingsPanelTab> CreateGameLanguagePanel(
    std::shared_ptr<GameLanguageSettings> settings);

}  // namespace WexorNativeGame
