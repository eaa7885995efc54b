#pragma once

// The scene environment's tab of the graphics settings window. This build has no environment profiles to
// edit, so there is no tab: null, which the settings window leaves out.

#include <memory>

namespace Frelk::Wexor {
class GraphicsSettingsPanelTab;
}

namespace WexorNativeGame {

class SceneEnvironmentRuntime;

std::shared_ptr<Frelk::Wexor::GraphicsSettingsPanelTab> CreateSceneEnvironmentPanel(
    std::shared_ptr<SceneEnvironmentRuntime> runtime);

}  // namespace WexorNativeGame
