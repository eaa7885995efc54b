#pragma once

// The "Controls" tab of the settings window: it edits the run's control configuration and, in the
// single-screen profile, the control options of the HUD configuration, committing every edit in the frame
// it is made. Start-up creates it once, passing the single-screen runtime only in that profile (else
// null); the tab holds both references until it goes. A null controls runtime gives no tab (null).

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
