#pragma once
// Controls the graphics sections share on top of the recorded widgets: plain combos over a label table
// (not validated), combos over lookup lists, and integer sliders on narrow integer fields. Each returns
// true when the user changed the field. Private to the panel target; GUI thread only.
#include <cstddef>
#include <cstdint>
#include <span>

#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "frelk/wexor/settings_panel/LightingSectionChoices.h"
#include "frelk/wexor/settings_panel/ValidatedChoiceList.h"

namespace Frelk::Wexor::SectionWidgets {

// A combo over `choices` on `value`; a value past the table previews as the last label.
bool PlainChoiceCombo(const char* label, std::span<const ValidatedChoice> choices, int& value);

template <typename Enum>
bool EnumCombo(const char* label, std::span<const ValidatedChoice> choices, Enum& field) {
    int value = static_cast<int>(field);
    if (!PlainChoiceCombo(label, choices, value)) {
        return false;
    }
    field = static_cast<Enum>(value);
    return true;
}

// A combo over a lookup list showing entry `shown`; choosing an entry writes its value.
template <typename Field>
bool LookupCombo(const char* label, std::span<const LookupChoice> choices, std::size_t shown, Field& field) {
    bool changed = false;
    if (!PanelWidgets::BeginCombo(label, choices[shown].label)) {
        return false;
    }
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (PanelWidgets::Selectable(choices[i].label, i == shown) &&
            static_cast<std::uint32_t>(field) != choices[i].value) {
            field = static_cast<Field>(choices[i].value);
            changed = true;
        }
        if (i == shown) {
            ImGui::SetItemDefaultFocus();
        }
    }
    ImGui::EndCombo();
    return changed;
}

template <typename Field>
bool IntegerSlider(const char* label, Field& field, int min, int max, const char* format) {
    int value = static_cast<int>(field);
    if (!PanelWidgets::SliderInt(label, &value, min, max, format)) {
        return false;
    }
    field = static_cast<Field>(value);
    return true;
}

}  // namespace Frelk::Wexor::SectionWidgets
