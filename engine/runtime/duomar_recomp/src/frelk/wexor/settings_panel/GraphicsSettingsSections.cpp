// The one road by which the graphics pages change settings (a working copy of a fresh snapshot, applied
// once as Custom), and the graphics sub-pages built on it.
#include <utility>

#include <imgui.h>

#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "frelk/wexor/settings/service/GraphicsSettingsService.h"
#include "frelk/wexor/settings/validation/GraphicsSettingsValidation.h"
#include "frelk/wexor/settings_panel/GraphicsSettingsPanel.h"
#include "frelk/wexor/settings_panel/LightingSectionChoices.h"
#include "vuri/window/gui/ImGuiCompat.h"

namespace Frelk::Wexor {

// Takes the settings by value, so the caller's copy can be moved in and the runtime sees the edit
// as one whole. The result text goes into the caller's string, which lets the general sections,
// the texture panel and the grass panel each show their own status.
void GraphicsSettingsPanel::ApplyWorkingCopy(GraphicsSettings settings, bool persistNow, std::string& description) {
    settings.Preset = GraphicsPreset::Custom;
    description = SettingsUi::DescribeApply(Runtime().Apply(std::move(settings), persistNow));
}

// The sections run in the order given on one shared working copy, so a later one sees what an
// earlier one edited. However many controls changed, there is one apply at the end, and none when
// nothing changed.
void GraphicsSettingsPanel::DrawSettingsSections(std::initializer_list<Section> sections) {
    GraphicsSettingsRuntime& runtime = Runtime();
    GraphicsSettings settings = runtime.Snapshot();
    const GraphicsCapabilities capabilities = runtime.Capabilities();
    ImGui::PushItemWidth(0.48f * ImGui::GetContentRegionAvail().x);
    bool changed = false;
    for (Section section : sections) {
        // The section is called before the ||, so it is drawn even after an earlier one has
        // reported a change.
        changed = (this->*section)(settings, capabilities) || changed;
    }
    ImGui::PopItemWidth();
    if (changed) {
        // While an item is still held, as in a slider drag, the change is applied with persistNow
        // false. An edit that leaves no item active passes true.
        ApplyWorkingCopy(std::move(settings), !ImGui::IsAnyItemActive(), lastChange);
    }
}

void GraphicsSettingsPanel::DrawSettingsPage(const char* childName, std::initializer_list<Section> sections) {
    ImGui::BeginChild(childName, ImVec2(0, 0), ImGuiChildFlags_None);
    DrawSettingsSections(sections);
    ImGui::EndChild();
}

void GraphicsSettingsPanel::DrawLightingTab(const GraphicsSettingsPanelTabs& lightingTabs) {
    // EndTabBar may be called only if BeginTabBar returned true, hence the early return. Tab items
    // follow the same rule, whereas EndChild is called whatever BeginChild returned.
    if (!ImGui::BeginTabBar("##LightingSections", ImGuiTabBarFlags_FittingPolicyScroll)) {
        return;
    }
    if (PanelWidgets::BeginTabItem("Lighting & GI")) {
        DrawSettingsPage("Lighting & GI", {&GraphicsSettingsPanel::DrawLightingSettings});
        ImGui::EndTabItem();
    }
    // This tab exists only under modern surface lighting. The snapshot is tested first, so
    // otherwise the tab item isn't submitted at all.
    if (IsModernLighting(Runtime().Snapshot().Effects.SurfaceLighting) &&
        PanelWidgets::BeginTabItem("Lights & Shadows")) {
        ImGui::BeginChild("##LightsAndShadows", ImVec2(0, 0), ImGuiChildFlags_None);
        for (const auto& tab : lightingTabs) {
            // A tab without a label is skipped, since the label also serves as its ID scope.
            if (const char* label = tab->Label()) {
                ImGui::PushID(label);
                tab->Draw();
                ImGui::PopID();
            }
        }
        DrawSettingsSections({&GraphicsSettingsPanel::DrawShadowSettings});
        ImGui::EndChild();
        ImGui::EndTabItem();
    }
    if (PanelWidgets::BeginTabItem("Ambient Occlusion")) {
        DrawSettingsPage("Ambient Occlusion", {&GraphicsSettingsPanel::DrawAmbientOcclusionSettings});
        ImGui::EndTabItem();
    }
    if (PanelWidgets::BeginTabItem("Reflections")) {
        DrawSettingsPage("Reflections", {&GraphicsSettingsPanel::DrawReflectionSettings});
        ImGui::EndTabItem();
    }
    if (PanelWidgets::BeginTabItem("Toon")) {
        DrawSettingsPage("Toon", {&GraphicsSettingsPanel::DrawToonSettings});
        ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
}

// Each tab wraps its contents in a child window of its own. Only the reflection materials go
// through DrawSettingsSections; the texture tab applies its changes in DrawTextureSettings.
void GraphicsSettingsPanel::DrawMaterialsTab() {
    if (!ImGui::BeginTabBar("##MaterialSections", ImGuiTabBarFlags_FittingPolicyScroll)) {
        return;
    }
    if (PanelWidgets::BeginTabItem("Texture packs")) {
        ImGui::BeginChild("##TextureContent", ImVec2(0, 0), ImGuiChildFlags_None);
        DrawTextureSettings();
        ImGui::EndChild();
        ImGui::EndTabItem();
    }
    if (PanelWidgets::BeginTabItem("Material editor")) {
        ImGui::BeginChild("##MaterialEditorContent", ImVec2(0, 0), ImGuiChildFlags_None);
        DrawPbrMaterialEditor(materialEditor);
        ImGui::EndChild();
        ImGui::EndTabItem();
    }
    if (PanelWidgets::BeginTabItem("Reflection materials")) {
        ImGui::BeginChild("##ReflectionMaterialContent", ImVec2(0, 0), ImGuiChildFlags_None);
        DrawSettingsSections({&GraphicsSettingsPanel::DrawReflectionMaterialSettings});
        ImGui::EndChild();
        ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
}

void GraphicsSettingsPanel::DrawTextureSettings() {
    GraphicsSettings settings = Runtime().Snapshot();
    // The panel edits the pack settings inside the copy, and the copy is dropped unless it reports
    // a change. Changes here are persisted at once, whether or not an item is active.
    if (DrawVavareTexturePackPanel(settings.TexturePacks.Vavare, texturePackPanel)) {
        ApplyWorkingCopy(std::move(settings), true, texturePackPanel.status);
    }
}

void GraphicsSettingsPanel::DrawGrassSettings() {
    GraphicsSettings settings = Runtime().Snapshot();
    // Receives the grass settings and the saved preset from the same copy, so edits to both are
    // applied together. As in DrawSettingsSections, persistNow stays false while an item is held.
    if (DrawGrassSettingsPanel(settings.Grass, settings.GrassSavedPreset, grassPanel,
                               Runtime().NativePresentationOverrideActive())) {
        ApplyWorkingCopy(std::move(settings), !ImGui::IsAnyItemActive(), grassPanel.status);
    }
}

}  // namespace Frelk::Wexor
