#pragma once

// The single-screen HUD tab of the graphics settings window, over the HUD configuration runtime. This
// build has no HUD tab yet: null, which the settings window leaves out; the HUD configuration file is
// still read and written by its runtime.

#include <memory>

namespace Frelk::Wexor {
class GraphicsSettingsPanelTab;
}

namespace WexorNativeGame {

class TopScreenUiConfigRuntime;

std::shared_ptr<Frelk::Wexor::GraphicsSettingsPanelTab> CreateTopScreenSettingsPanel(
    std::shared_ptr<TopScreenUiConfigRuntime> runtime);

}  // namespace WexorNativeGame
