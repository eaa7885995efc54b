#pragma once

// The "Scene lights" tab of the graphics settings window: the editor of the played scene's lighting
// environment over the scene environment runtime, which validates, stores and publishes every edit.

#include <memory>

namespace Frelk::Wexor {
class GraphicsSettingsPanelTab;
}

namespace WexorNativeGame {

class SceneEnvironmentRuntime;

std::shared_ptr<Frelk::Wexor::GraphicsSettingsPanelTab> CreateSceneEnvironmentPanel(
    std::shared_ptr<SceneEnvironmentRuntime> runtime);

}  // namespace WexorNativeGame
