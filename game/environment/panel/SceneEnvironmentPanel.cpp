#include "game/environment/SceneEnvironmentPanel.h"

namespace WexorNativeGame {

std::shared_ptr<Frelk::Wexor::GraphicsSettingsPanelTab> CreateSceneEnvironmentPanel(
    std::shared_ptr<SceneEnvironmentRuntime>) {
    return nullptr;
}

}  // namespace WexorNativeGame
