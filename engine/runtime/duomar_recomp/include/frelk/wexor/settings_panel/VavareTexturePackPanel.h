#pragma once
// The texture-pack page of the Graphics and Advanced categories: the switches for loading custom
// textures and dumping the game's own, the two pack folders, a reload request and the texture-pack
// runtime's live status. Folder edits are typed into buffers of the page's state and reach the settings
// only together, when applied; typing survives frames as long as the stored folders stay the same.
// Main thread only, inside an ImGui window.
#include <string>

#include "frelk/wexor/settings/records/GraphicsSettings.h"

namespace Frelk::Wexor {

// The page's memory between frames, owned by the settings window; a new state is empty and not synced.
struct VavareTexturePackPanelState {
    std::string status;             // the last status message
    std::string loadFolderText;     // edit buffer of "Custom texture folder"
    std::string dumpFolderText;     // edit buffer of "Texture dump folder"
    std::string lastLoadDirectory;  // the stored load folder as last copied into its buffer
    std::string lastDumpDirectory;  // the stored dump folder as last copied into its buffer
    bool synced = false;            // the buffers were filled from the settings at least once
};

// Edits `settings` in place; true when a switch changed or the folders were applied in this frame.
// "Reload custom textures" asks the runtime to reload and is not a change of the settings.
bool DrawVavareTexturePackPanel(VavareTexturePackSettings& settings, VavareTexturePackPanelState& state);

}  // namespace Frelk::Wexor
