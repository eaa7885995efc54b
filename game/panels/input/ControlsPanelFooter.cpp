// The lower part of the controls tab: the single-screen shortcut sections, the presets and the footer
// with save, revert and the state of the edits.
#include <array>
#include <string>

#include <imgui.h>

#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "game/input/NativeControlConfigRuntime.h"
#include "game/input/NativeControlNames.h"
#include "game/panels/input/ControlWidgets.h"
#include "game/panels/input/ControlsPanelCommands.h"
#include "game/panels/input/ControlsPanelDraw.h"
#include "game/panels/input/TopScreenControlDrawers.h"

namespace WexorNativeGame {

namespace Widgets = Frelk::Wexor::PanelWidgets;

namespace {

using DuomarRecomp::Input::ControlProfile;

// These are the choices of the preset popup in display order. Custom is left out, as it marks an
// edited configuration and not one to load.
constexpr std::array kPresetProfiles{ControlProfile::Keyboard, ControlProfile::KeyboardMouse,
                                     ControlProfile::Controller};

std::string ProfileName(ControlProfile profile) {
    return ControlWidgets::DisplayName(NativeControlProfileName(profile));
}

// Called each frame; it draws nothing until the popup has been opened. The choice lives in the
// panel state, so it survives between frames, and picking another preset loads nothing until
// "Apply preset" is pressed.
void DrawPresetPopup(NativeControlsPanelState& state) {
    if (!ImGui::BeginPopupModal("Load control preset", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        return;
    }
    ImGui::SetNextItemWidth(300.0f);
    if (Widgets::BeginCombo("##Preset", ProfileName(state.preset_choice).c_str())) {
        for (const ControlProfile profile : kPresetProfiles) {
            if (Widgets::Selectable(ProfileName(profile).c_str(), profile == state.preset_choice)) {
                state.preset_choice = profile;
            }
        }
        ImGui::EndCombo();
    }
    Widgets::Text("Replace bindings and device settings?");
    if (Widgets::Button("Apply preset")) {
        // The profile is the preset's own, so MarkControlsCustom must not be called here: it would
        // relabel the freshly loaded preset as custom. The dirty flag is therefore set directly,
        // and the commit applies the result.
        state.working = PresetKeepingController(state.working, state.preset_choice);
        state.dirty = true;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (Widgets::Button("Cancel")) {
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace

// The drawers edit the single-screen working copy and report nothing back; CommitControlsPanel
// finds the edits by comparing it with the frame-start copy.
void DrawTopScreenShortcutSections(NativeControlsPanelState& state) {
    if (!state.top_screen) {
        return;
    }
    if (Widgets::CollapsingHeader("Menu shortcuts")) {
        DrawTopScreenActionBindings(state.top_screen_working);
    }
    if (Widgets::CollapsingHeader("Additional gameplay controls")) {
        DrawTopScreenGameplay(state.top_screen_working);
    }
}

void DrawControlPresets(NativeControlsPanelState& state) {
    if (Widgets::CollapsingHeader("Control presets")) {
        if (Widgets::Button("Presets...")) {
            // Opens the popup on the preset in use. Custom is not among the choices, so with an
            // edited configuration the earlier choice stays selected.
            if (state.working.profile != ControlProfile::Custom) {
                state.preset_choice = state.working.profile;
            }
            ImGui::OpenPopup("Load control preset");
        }
        ImGui::SameLine();
        Widgets::Text("%s", ProfileName(state.working.profile).c_str());
    }
    // Stands outside the header's branch, so an open popup goes on being drawn even when the
    // section is collapsed.
    DrawPresetPopup(state);
}

void DrawControlsFooter(NativeControlsPanelState& state) {
    ImGui::Separator();
    const std::string path = state.controls->Path().string();
    // Only saving depends on a persistent runtime. "Revert changes" stays usable, because it can
    // fall back on the copies kept in the panel.
    ImGui::BeginDisabled(!state.controls->Persistent());
    if (Widgets::Button("Save controls")) {
        SaveControlsPanel(state);
    }
    ImGui::EndDisabled();
    Widgets::ItemTooltip(path.c_str());
    ImGui::SameLine();
    if (Widgets::Button("Revert changes")) {
        RevertControlsPanel(state);
    }
    Widgets::ItemTooltip("Restore saved bindings, camera and shortcuts. HUD layout is unchanged.");
    // Evaluated after both buttons, so a save or revert pressed in this frame already shows its
    // outcome here and in the message below.
    Widgets::Text("%s", state.dirty || state.top_screen_pending ? "Unsaved changes" : "No pending changes");
    if (!state.status.empty()) {
        Widgets::Text("%s", state.status.c_str());
        Widgets::ItemTooltip(state.status.c_str());
    }
}

}  // namespace WexorNativeGame
