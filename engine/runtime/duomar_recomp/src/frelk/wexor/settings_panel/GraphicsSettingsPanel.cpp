/*
 * Draws the settings window's contents as a category column on the left and the chosen page on the
 * right. Each frame first takes a page request from outside, then draws the column, which may
 * change the category, and only then the page, so a click or request shows without a frame's
 * delay. The current category is shared by these steps and kept at file level, while keyboard or
 * gamepad focus is handed from column to page through the shared SettingsNav state. Pages combine
 * built-in sections with installed tabs, which are looked up by label or group in a snapshot taken
 * once per page draw.
 */
#include "frelk/wexor/settings_panel/GraphicsSettingsPanel.h"

#include <algorithm>
#include <cstring>

#include <imgui.h>
#include <imgui_internal.h>

#include "FrontendSettingsBlocks.h"
#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "vuri/window/gui/ImGuiCompat.h"
#include "vuri/window/gui/SettingsNavigation.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace Frelk::Wexor {

namespace {

// The value doubles as an index into SettingsCategories when the page heading is drawn, so numbers
// and table order have to stay in step.
enum Category : int {
    kGeneral = 0,
    kControls = 1,
    kTouch = 2,
    kGraphics = 3,
    kAudio = 4,
    kHud = 5,
    kQualityOfLife = 6,
    kAbout = 7,
    kSaveStates = 8,
    kAdvanced = 9,
    kSaves = 10,
};

// Kept outside the panel so that they survive closing and reopening the window.
int currentCategory = kGeneral;
// The category whose page was drawn last, or -1 before the first draw. A difference from
// currentCategory is what resets the scroll position.
int drawnCategory = -1;

// Touch and Saves stay in the table but have no place in this build's navigation or requests.
bool CategoryShown(int category) {
    return category >= 0 && category < static_cast<int>(SolvaneFrontend::SettingsCategories.size()) &&
           category != kTouch && category != kSaves;
}

// A request is consumed once. One for a hidden or unknown page is dropped and the current page
// stays, and it is cleared as well, so it can't be tried again every frame.
void TakeRequestedPage() {
    const int requested = SolvaneFrontend::RequestedSettingsPage.load();
    if (requested < 0) {
        return;
    }
    if (CategoryShown(requested)) {
        currentCategory = requested;
    }
    SolvaneFrontend::RequestedSettingsPage.store(-1);
}

// Tabs may return a null label or group, which matches nothing here instead of reaching strcmp.
bool SameLabel(const char* label, const char* wanted) {
    return label != nullptr && std::strcmp(label, wanted) == 0;
}

}  // namespace

GraphicsSettingsPanel::GraphicsSettingsPanel(GraphicsSettingsRuntime* runtime) : runtime_(runtime) {}

// A panel built with a null runtime uses the shared instance, so methods go through this call
// rather than reading runtime_ themselves.
GraphicsSettingsRuntime& GraphicsSettingsPanel::Runtime() {
    return runtime_ != nullptr ? *runtime_ : GraphicsSettingsRuntime::Instance();
}

void GraphicsSettingsPanel::Draw() {
    TakeRequestedPage();
    // On the first draw the starting page counts as already drawn, so opening the window is not
    // mistaken for a page change.
    if (drawnCategory < 0) {
        drawnCategory = currentCategory;
    }
    DrawNavigation();

    ImGui::SameLine();
    SolvaneFrontend::SettingsNavigation& nav = SolvaneFrontend::SettingsNav;
    // Tested after the navigation is drawn, so that this frame's click is included, and before
    // drawnCategory is brought up to date.
    const bool categoryChanged = currentCategory != drawnCategory;
    drawnCategory = currentCategory;
    ImGui::BeginChild("##SettingsPage", ImVec2(0, 0), ImGuiChildFlags_Borders);
    // Pages share one child window and with it one scroll position. Without the reset, a short
    // page opened from the bottom of a long one could start out scrolled.
    if (categoryChanged) {
        ImGui::SetScrollY(0.0f);
    }
    nav.pageWindow = ImGui::GetCurrentWindow();
    // The page takes the focus here because its window now exists. The pending move is cancelled
    // first, so the key press that chose the category doesn't also move within the page, and
    // clearing the flag makes this a one-time step.
    if (nav.navigationActive && nav.focusPageRequested) {
        ImGui::NavMoveRequestCancel();
        ImGui::FocusWindow(nav.pageWindow);
        ImGui::NavInitWindow(nav.pageWindow, true);
        ImGui::SetNavCursorVisible(true);
        nav.focusSide = 1;
        nav.focusPageRequested = false;
    }

    // The index is in range because currentCategory is changed only to values that passed
    // CategoryShown.
    const SolvaneFrontend::SettingsCategory& category = SolvaneFrontend::SettingsCategories[currentCategory];
    PanelWidgets::TextColored(ImGui::GetStyleColorVec4(ImGuiCol_CheckMark), "%s", category.title);
    PanelWidgets::TextWrapped("%s", category.description);
    ImGui::Separator();
    ImGui::Spacing();
    // Controls take 18 font heights but at most 58% of the page, which leaves room for labels.
    // With a font size of 20 and 500 units of width, the limits are 360 and 290, so 290 is used.
    ImGui::PushItemWidth(std::min(18.0f * ImGui::GetFontSize(), 0.58f * ImGui::GetContentRegionAvail().x));
    DrawPageContents(currentCategory);
    ImGui::PopItemWidth();
    ImGui::EndChild();
}

void GraphicsSettingsPanel::DrawNavigation() {
    const float fontSize = ImGui::GetFontSize();
    // The column is 12 font heights wide, capped at 27% of the space. At font size 20 in 800
    // units, 216 wins over 240.
    const float width = std::min(12.0f * fontSize, 0.27f * ImGui::GetContentRegionAvail().x);
    ImGui::BeginChild("##Navigation", ImVec2(width, 0), ImGuiChildFlags_Borders);
    SolvaneFrontend::SettingsNavigation& nav = SolvaneFrontend::SettingsNav;
    const float columnTop = ImGui::GetCursorScreenPos().y - ImGui::GetScrollY();
    // The height never falls below 44 units: font size 16 would give 40 and is raised to 44, while
    // 20 gives 50.
    const ImVec2 buttonSize(ImGui::GetContentRegionAvail().x, std::max(2.5f * fontSize, 44.0f));
    float selectedPosition = 0.0f;
    for (const SolvaneFrontend::SettingsCategory& row : SolvaneFrontend::SettingsCategories) {
        if (!CategoryShown(row.id)) {
            continue;
        }
        // Kept in a local because a click changes currentCategory further down. The style push and
        // pop both use this one value and so stay balanced.
        const bool selected = row.id == currentCategory;
        if (selected) {
            ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_Header));
        }
        const float top = ImGui::GetCursorScreenPos().y;
        const bool clicked = PanelWidgets::Button(row.title, buttonSize);
        if (selected) {
            ImGui::PopStyleColor();
        }
        // Should both the old row and a clicked one be met in a frame, the clicked one wins. A
        // later one overwrites the old row's data, and after an earlier one currentCategory has
        // moved on, so the old row no longer counts as selected.
        if (selected || clicked) {
            // Reads the ID of the last item, so no other widget may come between the button and
            // this line.
            nav.selectedCategoryItem = GImGui->LastItemData.ID;
            selectedPosition = fontSize + (top - columnTop);
        }
        if (clicked) {
            currentCategory = row.id;
            // With key or pad navigation, choosing a category also moves the focus into its page.
            // Draw picks the request up later in the same frame.
            if (nav.navigationActive) {
                nav.focusCategoriesRequested = false;
                nav.focusPageRequested = true;
                ImGui::NavMoveRequestCancel();
            }
        }
    }
    nav.CategoriesDrawn(selectedPosition);
    ImGui::EndChild();
}

void GraphicsSettingsPanel::DrawTabsNamed(const GraphicsSettingsPanelTabs& tabs, const char* label) {
    // Tabs sharing a label are told apart by their position among them, so that their controls do
    // not share IDs; the first keeps the bare label scope.
    int occurrence = 0;
    // Draws the tabs with this label in their installed order, or nothing if none has it. For
    // three tabs named "HUD" the ID scopes are "HUD", "HUD" with 1, and "HUD" with 2.
    for (const auto& tab : tabs) {
        if (!SameLabel(tab->Label(), label)) {
            continue;
        }
        ImGui::PushID(label);
        if (occurrence > 0) {
            ImGui::PushID(occurrence);
        }
        tab->Draw();
        if (occurrence > 0) {
            ImGui::PopID();
        }
        ImGui::PopID();
        ++occurrence;
    }
}

void GraphicsSettingsPanel::DrawPageContents(int category) {
    // The copy holds shared ownership, so a tab stays alive through this draw even if the
    // installed list is replaced meanwhile.
    const GraphicsSettingsPanelTabs tabs = SnapshotPanelTabs();
    switch (category) {
        case kGeneral:
            DrawGeneralPage(tabs);
            break;
        case kControls:
            if (PanelWidgets::CollapsingHeader("Game control options")) {
                DrawTabsNamed(tabs, "Oxbrim controls");
                ImGui::Separator();
            }
            DrawTabsNamed(tabs, "Controls");
            break;
        case kTouch:
            PanelWidgets::TextWrapped("Touch controls are available on iPhone, iPad and Android.");
            break;
        case kGraphics:
            DrawGraphicsPage(tabs);
            break;
        case kAudio:
            DrawAudioBlock();
            break;
        case kHud:
            ImGui::SeparatorText("Dialogue");
            DrawDialogueFontBlock();
            ImGui::Separator();
            DrawTabsNamed(tabs, "HUD");
            break;
        case kQualityOfLife:
            ImGui::SeparatorText("Tavik movement");
            DrawTabsNamed(tabs, "Quality of life");
            break;
        case kAbout:
            DrawAboutPage();
            break;
        case kSaveStates:
            DrawTabsNamed(tabs, "Save states");
            break;
        case kAdvanced:
            DrawGrassSettings();
            ImGui::Separator();
            DrawMaterialsTab();
            DrawPresentationStatus();
            break;
        default:
            break;
    }
}

void GraphicsSettingsPanel::DrawGeneralPage(const GraphicsSettingsPanelTabs& tabs) {
    DrawTabsNamed(tabs, "Language");
    ImGui::Spacing();
    ImGui::SeparatorText("iCloud saves");
    DrawCloudSaveBlock();
    ImGui::SeparatorText("Menu");
    DrawMenuSizeBlock();
}

void GraphicsSettingsPanel::DrawGraphicsPage(const GraphicsSettingsPanelTabs& tabs) {
    DrawPresetSelector();
    // The sections are drawn in two separate calls so that the "Camera" tabs can sit between them.
    // Each call takes its own snapshot and applies its own changes.
    DrawSettingsSections({&GraphicsSettingsPanel::DrawMotionSettings});
    DrawTabsNamed(tabs, "Camera");
    DrawSettingsSections(
        {&GraphicsSettingsPanel::DrawDisplaySettings, &GraphicsSettingsPanel::DrawAntialiasingSettings});
    ImGui::SeparatorText("Custom textures");
    DrawTextureSettings();
    if (PanelWidgets::CollapsingHeader("Lighting")) {
        GraphicsSettingsPanelTabs lighting;
        for (const auto& tab : tabs) {
            // Lighting tabs are gathered by group, not by label, so several with different names
            // can share the section.
            if (SameLabel(tab->Group(), "Lighting")) {
                lighting.push_back(tab);
            }
        }
        DrawLightingTab(lighting);
    }
    DrawPresentationStatus();
}

void GraphicsSettingsPanel::DrawAboutPage() {
    PanelWidgets::Text("Velloru SolVane");
    PanelWidgets::TextDisabled("0.5.0 Preview");
    ImGui::Spacing();
    PanelWidgets::TextWrapped("A native desktop runtime for Velloru Saga, played from your own copy of the game.");
    ImGui::SeparatorText("Contributors");
    PanelWidgets::TextWrapped(
        "Uses SDL for windows, input and sound, Dear ImGui for this interface and Vulkan for rendering. The interface "
        "font is Liberation Sans, under the SIL Open Font License.");
}

}  // namespace Frelk::Wexor
