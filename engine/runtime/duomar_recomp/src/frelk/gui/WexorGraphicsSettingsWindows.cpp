/*
 * Hosts the graphics settings panel, the display confirmation and the host notice as GUI windows.
 * The settings window is driven by requests posted elsewhere, such as by the start-up screen; its
 * Draw takes them, shows or hides itself and saves pending edits. The other two hold no state of
 * their own and copy their visibility from the settings runtime or the notice on every frame.
 */
#include "frelk/gui/WexorGraphicsSettingsWindows.h"

#include <algorithm>

#include <imgui.h>

#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "frelk/wexor/settings_panel/GraphicsSettingsPanel.h"
#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"
#include "frelk/wexor/settings_panel/HostNotice.h"
#include "vuri/window/gui/FrontendTheme.h"
#include "vuri/window/gui/ImGuiCompat.h"
#include "vuri/window/gui/SettingsNavigation.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace Frelk {

namespace {

Wexor::GraphicsSettingsRuntime& Runtime() {
    return Wexor::GraphicsSettingsRuntime::Instance();
}

}  // namespace

WexorGraphicsSettingsWindow::WexorGraphicsSettingsWindow()
    : Vuri::GuiWindow("gOpenWindows.WexorGraphics", false, kWexorGraphicsWindowName, ImVec2(560.0f, 760.0f), 0),
      mPanel(std::make_unique<Wexor::GraphicsSettingsPanel>()) {}

// Defined here, where the panel's full type is included, because destroying the unique_ptr needs
// it.
WexorGraphicsSettingsWindow::~WexorGraphicsSettingsWindow() = default;

void WexorGraphicsSettingsWindow::InitElement() {
    // Whatever the console variable remembers, the settings never cover the screen at start-up.
    SetVisibility(false);
}

void WexorGraphicsSettingsWindow::DrawElement() {
    mPanel->Draw();
}

// Must be called while hidden too, since this is where open and toggle requests are taken and
// where edits left over at closing are saved. An open request is handled before a toggle, so both
// in one frame open a hidden window and then hide it again.
void WexorGraphicsSettingsWindow::Draw() {
    if (Wexor::TakeUnifiedSettingsRequest()) {
        SetVisibility(true);
    }
    if (Wexor::TakeUnifiedSettingsToggleRequest()) {
        ToggleVisibility();
    }
    if (!IsVisible()) {
        // Hidden means no control can still be in use, so pending edits are saved without the
        // active-item test below, and running previews are ended.
        Runtime().SavePending();
        Wexor::EndGraphicsSettingsPreviews();
        return;
    }
    SolvaneFrontend::SettingsNav.Begin(false);
    // A combo or slider in use holds its edits until it is released.
    if (!ImGui::IsAnyItemActive()) {
        Runtime().SavePending();
    }
    {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        // The extra braces bound this object's life: the style covers Begin to End and is restored
        // before the navigation state is closed below.
        const SolvaneFrontend::MenuStyleScope style(SolvaneFrontend::MenuScale(viewport->WorkSize.y));
        ImGui::SetNextWindowPos(viewport->WorkPos);
        ImGui::SetNextWindowSize(viewport->WorkSize);
        constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                            ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                            ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                            ImGuiWindowFlags_NoDocking;
        if (ImGui::Begin("Velloru SolVane / Settings", nullptr, kFlags)) {
            DrawContents();
        }
        ImGui::End();
    }
    SolvaneFrontend::SettingsNav.End();
    // Read after End, so a back request from this frame's input hides the window in the same
    // frame.
    if (SolvaneFrontend::SettingsNav.goBackRequested) {
        SetVisibility(false);
    }
    // Asked again because the Back button in DrawContents or the back request may have hidden the
    // window since the test above; previews then stop now and not a frame later.
    if (!IsVisible()) {
        Wexor::EndGraphicsSettingsPreviews();
    }
}

// Lays out a header, the scrolling panel and a footer inside the window Draw has opened.
void WexorGraphicsSettingsWindow::DrawContents() {
    ImGui::SetWindowFontScale(1.0f);
    ImGui::TextColored(ImGui::GetStyleColorVec4(ImGuiCol_CheckMark), "Velloru SolVane");
    ImGui::SameLine();
    ImGui::TextUnformatted(" / Settings");
    const float font = ImGui::GetFontSize();
    ImGui::SameLine();
    // Puts the button's left edge eight font sizes from the right: at 1280 wide with a 20 pixel
    // font, 1280 - 160 = 1120, and the 120 pixel button ends 40 short of the edge. The maximum
    // keeps it from sliding over the title in a narrow window.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowWidth() - 8.0f * font));
    if (ImGui::Button(SolvaneFrontend::StartupVisible ? "Back" : "Resume", ImVec2(6.0f * font, 0.0f))) {
        SetVisibility(false);
    }
    ImGui::TextDisabled("Select / View / Minus or L3 + R3: settings");
    ImGui::Separator();
    // A negative height means all the remaining space less that amount, here 44 pixels at a 20
    // pixel font, kept for the footer line. EndChild is outside the condition because ImGui
    // requires it even when BeginChild returns false.
    if (ImGui::BeginChild("##UnifiedContents", ImVec2(0.0f, -2.2f * font))) {
        mPanel->Draw();
    }
    ImGui::EndChild();
    ImGui::Spacing();
    ImGui::TextDisabled("Settings save automatically. Tap an option or use your controller.");
}

WexorDisplayConfirmationWindow::WexorDisplayConfirmationWindow() : Vuri::GuiWindow("", false, "Display confirmation") {}

// Visibility is derived anew on each call from the presentation transaction, so a SetVisibility
// from elsewhere lasts only until the next Draw. The dialog function is called in every state, not
// just while an answer is awaited.
void WexorDisplayConfirmationWindow::Draw() {
    const bool awaiting =
        Runtime().PresentationStatus().state == Wexor::PresentationTransactionState::AwaitingConfirmation;
    SetVisibility(awaiting);
    Wexor::DrawDisplayConfirmation();
}

WexorHostNoticeWindow::WexorHostNoticeWindow() : Vuri::GuiWindow("", false, "Host notice") {}

// Works like the display confirmation: the flag is copied first, so it is current before the
// notice is drawn, and the drawing call is made whether or not a notice is active.
void WexorHostNoticeWindow::Draw() {
    SetVisibility(Wexor::HostNoticeActive());
    Wexor::DrawHostNotice();
}

}  // namespace Frelk
