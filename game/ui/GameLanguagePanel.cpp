#include "game/ui/GameLanguagePanel.h"

namespace WexorNativeGame {

std::shared_ptr<Frelk::Wexor::GraphicsSettingsPanelTab> CreateGameLanguagePanel(std::shared_ptr<GameLanguageSettings>) {
    return nullptr;
}

}  // namespace WexorNativeGame
