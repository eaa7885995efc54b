// The preset combo at the top of the Graphics page, the block that saves, overwrites and deletes the
// user's own presets, and the "Last change" block.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "frelk/wexor/settings/service/GraphicsSettingsService.h"
#include "frelk/wexor/settings/validation/GraphicsSettingsValidation.h"
#include "frelk/wexor/settings_panel/GraphicsSettingsPanel.h"
#include "vuri/window/gui/ImGuiCompat.h"

namespace Frelk::Wexor {

namespace {

// Marks a failed preset action and a rejected preset name; a successful result uses the style's
// disabled text colour instead.
const ImVec4 kFailureColour(1.0f, 0.45f, 0.35f, 1.0f);

struct BuiltInPresetEntry {
    GraphicsPreset preset;
    const char* label;
};
// The order here is the order of the combo's first entries, and the front entry doubles as the
// fallback label of PresetPreview.
constexpr std::array<BuiltInPresetEntry, 3> kBuiltInPresets{{
    {GraphicsPreset::Authentic, "Authentic"},
    {GraphicsPreset::Enhanced, "Enhanced"},
    {GraphicsPreset::Toon, "Toon"},
}};

// Start-up settings are not validated, so a stored value past the table reads as the first entry.
const char* PresetPreview(GraphicsPreset preset, const std::string& activeUserPreset) {
    // Custom covers two cases: settings loaded from a user preset show that preset's name, others
    // show "Custom". The returned pointer may point into `activeUserPreset`, so the caller's
    // string must outlive its use.
    if (preset == GraphicsPreset::Custom) {
        return activeUserPreset.empty() ? "Custom" : activeUserPreset.c_str();
    }
    for (const BuiltInPresetEntry& entry : kBuiltInPresets) {
        if (entry.preset == preset) {
            return entry.label;
        }
    }
    return kBuiltInPresets.front().label;
}

}  // namespace

// Builds a complete set of settings from the preset and the current snapshot, then applies it.
// Both page edit flags are dropped, so an edit begun under the old settings is not carried into
// the new ones.
void GraphicsSettingsPanel::ChoosePreset(GraphicsPreset preset) {
    const GraphicsSettings settings = GraphicsSettingsService::PresetForCurrent(preset, Runtime().Snapshot());
    lastChange = SettingsUi::DescribeApply(Runtime().Apply(settings, true));
    pendingRenderScaleSet = false;
    outputResolutionEditing = false;
}

void GraphicsSettingsPanel::ChooseUserPreset(const std::string& name) {
    UserPresetResult result = Runtime().LoadUserPreset(name);
    // Copied here before the next line moves the message away; swapping the two would leave
    // `lastChange` without the text.
    lastChange = result.message;
    presetStatus = std::move(result.message);
    presetStatusIsError = !result.ok;
    // Runs on failure too. Without it, a delete begun for "A" would still be waiting for
    // confirmation when "A" is chosen again after "B".
    pendingPresetDelete.clear();
    pendingRenderScaleSet = false;
    outputResolutionEditing = false;
}

void GraphicsSettingsPanel::DrawPresetSelector() {
    GraphicsSettingsRuntime& runtime = Runtime();
    // The values read here are local copies for the whole frame, so a choice made inside the loops
    // below cannot disturb the list being walked. The combo's marks and the controls under it
    // follow the choice on the next frame.
    const GraphicsSettings snapshot = runtime.Snapshot();
    const std::vector<std::string> userPresets = runtime.UserPresetNames();
    const std::string activeUserPreset = runtime.ActiveUserPreset();
    const bool custom = snapshot.Preset == GraphicsPreset::Custom;

    if (PanelWidgets::BeginCombo("Graphics preset", PresetPreview(snapshot.Preset, activeUserPreset))) {
        for (const BuiltInPresetEntry& entry : kBuiltInPresets) {
            if (PanelWidgets::Selectable(entry.label, snapshot.Preset == entry.preset)) {
                ChoosePreset(entry.preset);
            }
        }
        if (!userPresets.empty()) {
            ImGui::SeparatorText("Your presets");
            // A user preset may share its label with a built-in entry, such as "Toon"; the extra
            // ID scope keeps their ImGui IDs apart.
            ImGui::PushID("UserPresets");
            for (const std::string& name : userPresets) {
                if (PanelWidgets::Selectable(name.c_str(), custom && name == activeUserPreset)) {
                    ChooseUserPreset(name);
                }
            }
            ImGui::PopID();
        }
        ImGui::Separator();
        // A loaded user preset also has Custom as its preset value, so this entry is marked only
        // when no user preset is active.
        if (PanelWidgets::Selectable("Custom", custom && activeUserPreset.empty())) {
            ChoosePreset(GraphicsPreset::Custom);
        }
        ImGui::EndCombo();
    }

    DrawUserPresetControls(activeUserPreset);
    if (!lastChange.empty() && PanelWidgets::TreeNode("Last change")) {
        PanelWidgets::TextWrapped("%s", lastChange.c_str());
        ImGui::TreePop();
    }
}

void GraphicsSettingsPanel::DrawUserPresetControls(const std::string& activeUserPreset) {
    if (!PanelWidgets::TreeNode("Save or delete presets")) {
        return;
    }
    const std::string readOnlyReason = Runtime().UserPresetsReadOnlyReason();
    if (!readOnlyReason.empty()) {
        PanelWidgets::TextWrapped("%s Presets cannot be saved or deleted here.", readOnlyReason.c_str());
        // The tree node is already open here, so this early exit has to pop it as well.
        ImGui::TreePop();
        return;
    }
    PanelWidgets::TextWrapped(
        "Built-in presets cannot be changed. Save the current settings as a preset of your own; window, output "
        "and texture packs stay as they are when it is loaded.");
    PanelWidgets::InputTextWithHint("Preset name", "Name of a new preset", presetName.data(), presetName.size());
    DrawSaveButton();
    DrawDeleteButtons(activeUserPreset);
    // Drawn after the buttons, so the result of a click shows in the same frame.
    if (!presetStatus.empty()) {
        PanelWidgets::TextWrappedColored(
            presetStatusIsError ? kFailureColour : ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled), "%s",
            presetStatus.c_str());
    }
    ImGui::TreePop();
}

// Checks the typed name on every frame; the library is asked whether the name exists only once it
// is valid. An existing name turns the button into an overwrite, with no second confirmation.
void GraphicsSettingsPanel::DrawSaveButton() {
    const std::string name(presetName.data());
    const GraphicsPresetNameError error = GraphicsPresetLibrary::ValidateName(name);
    const bool valid = error == GraphicsPresetNameError::None;
    const bool exists = valid && Runtime().HasUserPreset(name);
    ImGui::BeginDisabled(!valid);
    const bool pressed = PanelWidgets::Button(exists ? "Overwrite preset" : "Save preset");
    ImGui::EndDisabled();
    if (pressed) {
        UserPresetResult result = Runtime().SaveUserPreset(name);
        presetStatus = std::move(result.message);
        presetStatusIsError = !result.ok;
        pendingPresetDelete.clear();
        if (result.ok) {
            // Only a successful save empties the field; after a failure the name stays for another
            // try.
            presetName.fill('\0');
        }
    }
    // Depends on the order of the enum: errors below TooLong only disable the button, while
    // TooLong and those after it also show their reason. None must stay below TooLong.
    if (static_cast<int>(error) >= static_cast<int>(GraphicsPresetNameError::TooLong)) {
        ImGui::SameLine();
        PanelWidgets::TextColored(kFailureColour, "%s", GraphicsPresetLibrary::DescribeNameError(error));
    } else if (exists) {
        ImGui::SameLine();
        PanelWidgets::TextDisabled("Replaces your preset of this name.");
    }
}

// Deleting takes two clicks. `pendingPresetDelete` holds a name, not a flag: if "A" is pending and
// "B" becomes active, the names differ and the first step is shown again. The empty case comes
// first, since an empty active name would equal an empty pending one.
void GraphicsSettingsPanel::DrawDeleteButtons(const std::string& activeUserPreset) {
    if (activeUserPreset.empty()) {
        ImGui::BeginDisabled();
        PanelWidgets::Button("Delete preset");
        ImGui::EndDisabled();
        ImGui::SameLine();
        PanelWidgets::TextDisabled("Choose one of your presets above to delete it.");
    } else if (activeUserPreset != pendingPresetDelete) {
        if (PanelWidgets::Button("Delete preset")) {
            pendingPresetDelete = activeUserPreset;
        }
        ImGui::SameLine();
        PanelWidgets::TextDisabled("\"%s\"", activeUserPreset.c_str());
    } else {
        if (PanelWidgets::Button("Confirm delete")) {
            UserPresetResult result = Runtime().DeleteUserPreset(activeUserPreset);
            presetStatus = std::move(result.message);
            presetStatusIsError = !result.ok;
            // Cleared whether or not the delete worked, so a retry starts from the first click.
            // The name drawn below is still valid, because it refers to the copy held by
            // DrawPresetSelector.
            pendingPresetDelete.clear();
        }
        ImGui::SameLine();
        if (PanelWidgets::Button("Cancel")) {
            pendingPresetDelete.clear();
        }
        ImGui::SameLine();
        PanelWidgets::TextWrapped("Delete \"%s\"? The current settings stay as they are.", activeUserPreset.c_str());
    }
}

}  // namespace Frelk::Wexor
