/*
 * Ignores the runtime it is handed and answers an empty pointer every time.
 */
#include "game/topscreen/config/TopScreenSettingsPanel.h"

namespace WexorNativeGame {

std::shared_ptr<Frelk::Wexor::GraphicsSettingsPanelTab> CreateTopScreenSettingsPanel(
    std::shared_ptr<TopScreenUiConfigRuntime>) {
    return nullptr;
}

}  // namespace WexorNativeGame
