/*
 * Yields a null tab and touches neither runtime, so every caller must handle an empty pointer.
 */
#include "game/input/NativeControlsSettingsPanel.h"

namespace WexorNativeGame {

std::shared_ptr<Frelk::Wexor::GraphicsSettingsPanelTab> CreateNativeControlsSettingsPanel(
    std::shared_ptr<NativeControlConfigRuntime>, std::shared_ptr<TopScreenUiConfigRuntime>) {
    return nullptr;
}

}  // namespace WexorNativeGame
