#pragma once
// The physically based material editor of the settings window. The material packs it edits are not
// built yet, so the editor keeps its state and says that there is nothing to edit.
//
// Main thread only, like ImGui.
#include <cstdint>
#include <string>

namespace Frelk::Wexor {

// The editor's memory between frames: the selected material and whether it has unsaved edits.
struct PbrMaterialEditorState {
    std::uint64_t selectedTexture = 0;
    std::string selectedName;
    bool unsavedEdits = false;
};

// Draws the editor into the current ImGui window.
void DrawPbrMaterialEditor(PbrMaterialEditorState& state);

}  // namespace Frelk::Wexor
