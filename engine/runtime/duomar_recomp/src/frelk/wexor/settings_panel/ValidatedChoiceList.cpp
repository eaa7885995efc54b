/*
 * Draws a combo in which each choice is tried out before it is offered. While the list is open,
 * every choice is written to a copy of the settings and validated against the capabilities;
 * refused ones are disabled and explain themselves in a tooltip. The caller's reader and writer
 * decide which field is edited, so one function serves many settings.
 */
#include "frelk/wexor/settings_panel/ValidatedChoiceList.h"

#include <algorithm>

#include <imgui.h>

#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "frelk/wexor/settings/service/GraphicsSettingsService.h"
#include "frelk/wexor/settings/validation/GraphicsSettingsValidation.h"

namespace Frelk::Wexor {

namespace {

// Refused rows are disabled, and ImGui reports those as not hovered unless AllowWhenDisabled is
// given.
void DrawRefusalTooltip(const GraphicsSettingsValidation& validation) {
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        return;
    }
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(28.0f * ImGui::GetFontSize());
    for (const GraphicsSettingsIssue& issue : validation.Issues) {
        PanelWidgets::Text("%s: %s", issue.Path.c_str(), issue.Message.c_str());
    }
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

}  // namespace

const char* ValidatedChoicePreview(std::span<const ValidatedChoice> choices, int value) {
    if (choices.empty()) {
        return "";
    }
    for (const ValidatedChoice& choice : choices) {
        if (choice.value == value) {
            return choice.label;
        }
    }
    // With values 0, 1 and 2, a value of 7 previews the label of 2, while -1 falls back to the
    // first listed label.
    const auto last = std::max_element(choices.begin(), choices.end(),
                                       [](const auto& a, const auto& b) { return a.value < b.value; });
    return value > last->value ? last->label : choices.front().label;
}

bool DrawValidatedChoiceList(const char* label, GraphicsSettings& settings, const GraphicsCapabilities& capabilities,
                             std::span<const ValidatedChoice> choices, const ChoiceReader& read,
                             const ChoiceWriter& write) {
    const int current = read(settings);
    if (!PanelWidgets::BeginCombo(label, ValidatedChoicePreview(choices, current))) {
        return false;
    }
    bool changed = false;
    for (const ValidatedChoice& choice : choices) {
        GraphicsSettings candidate = settings;
        candidate.Preset = GraphicsPreset::Custom;
        write(candidate, choice.value);
        const GraphicsSettingsValidation validation = GraphicsSettingsService::Validate(candidate, capabilities);
        // Validation may accept the settings and still adjust them, so the choice is offered only
        // if its value survives.
        const bool offered = validation.Accepted() && read(validation.Settings) == choice.value;
        const bool selected = choice.value == current;
        // Wraps the row alone, so the tooltip is not dimmed and can still query the row as the
        // last item.
        ImGui::BeginDisabled(!offered);
        const bool chosen = PanelWidgets::Selectable(choice.label, selected);
        ImGui::EndDisabled();
        if (!offered) {
            DrawRefusalTooltip(validation);
        }
        if (selected) {
            ImGui::SetItemDefaultFocus();
        }
        if (chosen && offered) {
            write(settings, choice.value);
            changed = true;
        }
    }
    ImGui::EndCombo();
    return changed;
}

}  // namespace Frelk::Wexor
