#pragma once

// The controls tab of the graphics settings window, over the control configuration and, in the single-screen
// profile, the HUD configuration. This build has no controls tab yet: null, which the settings window
// leaves out; the controls file is still read and written by the configuration runtime.

#include <memory>

namespace Frelk::Wexor {
class GraphicsSettingsPanelTab;
}

namespace WexorNativeGame {

class NativeControlConfigRuntime;
class TopScreenUiConfigRuntime;

std::shared_ptr<Frelk::Wexor::GraphicsSettingsPanelTab> CreateNativeControlsSettingsPanel(
    std::shared_ptr<NativeControlConfigRuntime> controls, std::shared_ptr<TopScreenUiConfigRuntime> topScreen);

}  // namespace WexorNativeGame
