// The keep-or-revert dialog of a display change and the status block of the graphics settings'
// display and save state. Both only read the runtime and hand the user's answers back to it.
#include <algorithm>
#include <cstdint>
#include <string>

#include <imgui.h>

#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "frelk/wexor/settings_panel/GraphicsSettingsPanel.h"
#include "frelk/wexor/settings_panel/HostNotice.h"

namespace Frelk::Wexor {

namespace {

// Both the title and the ImGui id of the popup: IsPopupOpen, OpenPopup and BeginPopupModal must
// all be given the same string.
constexpr const char* kConfirmationPopup = "Keep display settings?";

// Shows one line for the save state. Only a failed save offers an action, the retry; while a
// display confirmation is awaited there is no line.
void DrawSaveState(GraphicsSettingsRuntime& runtime) {
    switch (runtime.SaveState()) {
        case GraphicsSettingsSaveState::Saved:
            PanelWidgets::TextDisabled("Graphics: saved");
            break;
        case GraphicsSettingsSaveState::Unsaved:
            PanelWidgets::TextDisabled("Graphics: unsaved");
            break;
        case GraphicsSettingsSaveState::SessionOnly:
            PanelWidgets::TextDisabled("Graphics: session only");
            break;
        case GraphicsSettingsSaveState::Failed:
            PanelWidgets::TextWrapped("Settings applied, but could not be saved.");
            if (PanelWidgets::Button("Retry saving graphics")) {
                runtime.RetrySave();
            }
            break;
        case GraphicsSettingsSaveState::AwaitingDisplayConfirmation:
            break;
    }
}

}  // namespace

// Rounds up, so the prompt shows 0 only when no time is left: 1 ms gives 1 second, 10000 ms give
// 10 and 10001 ms give 11.
unsigned DisplayConfirmationSecondsLeft(unsigned millisecondsLeft) {
    // In 64 bits, so that the rounding cannot wrap near the top of the range.
    return static_cast<unsigned>((static_cast<std::uint64_t>(millisecondsLeft) + 999) / 1000);
}

void DrawDisplayConfirmation() {
    DrawDisplayConfirmation(GraphicsSettingsRuntime::Instance());
}

// To be called every frame: it opens the popup when a change starts to wait for its answer, and
// closes it when the wait has ended.
void DrawDisplayConfirmation(GraphicsSettingsRuntime& runtime) {
    const PresentationTransactionStatus status = runtime.PresentationStatus();
    const bool awaiting = status.state == PresentationTransactionState::AwaitingConfirmation;
    // OpenPopup is called only while the popup is closed. An open popup goes on even when nothing
    // is awaited any more, because it must still be closed below.
    if (!ImGui::IsPopupOpen(kConfirmationPopup)) {
        if (!awaiting) {
            return;
        }
        ImGui::OpenPopup(kConfirmationPopup);
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Placed anew every frame with its middle as the pivot, so the dialog stays centred when the
    // display change alters the viewport.
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSizeConstraints(
        ImVec2(0, 0), ImVec2(std::max(viewport->WorkSize.x - 16.0f, 240.0f), viewport->WorkSize.y - 16.0f));
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
    // ImGui wants EndPopup only after a BeginPopupModal that returned true.
    if (!ImGui::BeginPopupModal(kConfirmationPopup, nullptr, flags)) {
        return;
    }
    // The wait ended without a button of this dialog. CloseCurrentPopup works only between begin
    // and end, hence the close here and not before.
    if (!awaiting) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    // Called only once the popup is really being drawn, so no time runs off before the user can
    // answer.
    runtime.PresentationConfirmationVisible();
    // The count-down starts with the prompt, so the time left is read again after it.
    const PresentationTransactionStatus shown = runtime.PresentationStatus();
    const GraphicsDisplayMetrics metrics = runtime.DisplayMetrics();
    // A width of 0 means that the output size is not known yet, and the line is left out.
    if (metrics.outputWidth != 0) {
        PanelWidgets::Text("Output: %u x %u", metrics.outputWidth, metrics.outputHeight);
    }
    PanelWidgets::Text("Reverting in %u seconds", DisplayConfirmationSecondsLeft(shown.millisecondsLeft));
    if (PanelWidgets::Button("Keep display settings")) {
        runtime.ConfirmPresentation();
        ImGui::CloseCurrentPopup();
    }
    if (PanelWidgets::Button("Revert display settings")) {
        runtime.RollbackPresentation();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Advances the display change first, so that the state printed below is the one after this frame's
// tick.
void GraphicsSettingsPanel::DrawPresentationStatus() {
    GraphicsSettingsRuntime& runtime = Runtime();
    runtime.TickPresentation();
    // While a control is held, for example a slider being dragged, saving waits, so that
    // intermediate values are not written.
    if (!ImGui::IsAnyItemActive()) {
        runtime.SavePending();
    }
    const std::string rejection = runtime.LastPresentationRejection();
    if (!rejection.empty()) {
        PanelWidgets::TextWrapped("Display change reverted: %s", rejection.c_str());
    }
    switch (runtime.PresentationStatus().state) {
        case PresentationTransactionState::Applying:
            PanelWidgets::TextWrapped("Applying display settings...");
            break;
        case PresentationTransactionState::AwaitingConfirmation:
            PanelWidgets::TextWrapped("Waiting for display confirmation...");
            break;
        case PresentationTransactionState::RollingBack:
            PanelWidgets::TextWrapped("Restoring previous display settings...");
            break;
        case PresentationTransactionState::Idle:
            break;
    }
    DrawSaveState(runtime);
}

}  // namespace Frelk::Wexor
