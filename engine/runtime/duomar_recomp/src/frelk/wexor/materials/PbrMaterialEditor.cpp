/*
 * Draws one greyed-out notice and leaves the editor state unread and unchanged.
 */
#include "frelk/wexor/materials/PbrMaterialEditor.h"

#include <imgui.h>

namespace Frelk::Wexor {

void DrawPbrMaterialEditor(PbrMaterialEditorState& state) {
    (void)state;
    ImGui::TextDisabled("Material packs are not available in this build.");
}

}  // namespace Frelk::Wexor
