/*
 * Draws a combo over a label table and writes the picked value straight to the caller's int.
 */
#include "SectionWidgets.h"

namespace Frelk::Wexor::SectionWidgets {

bool PlainChoiceCombo(const char* label, std::span<const ValidatedChoice> choices, int& value) {
    if (!PanelWidgets::BeginCombo(label, ValidatedChoicePreview(choices, value))) {
        return false;
    }
    bool changed = false;
    for (const ValidatedChoice& choice : choices) {
        const bool selected = choice.value == value;
        if (PanelWidgets::Selectable(choice.label, selected)) {
            // Compared before the next line overwrites value, so picking the current entry again
            // does not count as a change.
            changed = changed || choice.value != value;
            value = choice.value;
        }
        if (selected) {
            ImGui::SetItemDefaultFocus();
        }
    }
    ImGui::EndCombo();
    return changed;
}

}  // namespace Frelk::Wexor::SectionWidgets
