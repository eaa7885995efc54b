#pragma once

// The "Save states" tab (group "Game") of the settings window: saves and loads through the savestate
// library's mailbox, shows and changes the state folder, lists the folder's states (read at most every
// 2 seconds) so that a row chooses the state a plain load uses, and offers a small modal browser for the
// folder or a state file. It never saves or loads by itself.

#include <memory>

namespace Frelk::Wexor {
class GraphicsSettingsPanelTab;
}

namespace WexorNativeGame {

class SavestateLibrary;

// Null for a null library.
std::shared_ptr<Frelk::Wexor::GraphicsSettingsPanelTab> CreateSavestatePanel(std::shared_ptr<SavestateLibrary> library);

}  // namespace WexorNativeGame
