#pragma once
// The contents of the one settings window of the overlay: a column of categories on the left and the
// selected category's page on the right. Graphics pages are drawn from the sections below; the other
// categories come from tabs other subsystems install (GraphicsSettingsPanelTab.h), found by label.
//
// The panel never holds the authoritative settings: each group of sections edits a working copy of a
// fresh runtime snapshot and, when anything changed, hands it back through the runtime's Apply, as
// Custom. Configuration keys of the front end are written on a slider's release or on a click, never on
// every drag step. The category shown survives closing and reopening the window.
//
// Main (GUI) thread only; the runtime is reached only through its own locked operations.
#include <array>
#include <initializer_list>
#include <string>

#include "frelk/wexor/settings/records/GraphicsCapabilities.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/settings/presets/GraphicsPresetLibrary.h"
#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"
#include "frelk/wexor/settings_panel/GrassSettingsPanel.h"
#include "frelk/wexor/settings_panel/PbrMaterialEditor.h"
#include "frelk/wexor/settings_panel/TextureCatalogViewer.h"
#include "frelk/wexor/settings_panel/VavareTexturePackPanel.h"

namespace Frelk::Wexor {

class GraphicsSettingsRuntime;

class GraphicsSettingsPanel {
public:
    // A section edits the working copy and returns true when it changed it.
    using Section = bool (GraphicsSettingsPanel::*)(GraphicsSettings&, const GraphicsCapabilities&);

    // Works on `runtime`, or on the process-wide runtime when null (looked up at each use, so the panel
    // may be made before the runtime is first built).
    explicit GraphicsSettingsPanel(GraphicsSettingsRuntime* runtime = nullptr);

    // Draws navigation and page into the current ImGui window's content region.
    void Draw();
    // The display and save state of the graphics settings, drawn at the end of the Graphics and
    // Advanced pages: ticks the display change, stores pending settings while no item is active, and
    // offers a retry when the last store failed.
    void DrawPresentationStatus();

    // Sections of the graphics pages.
    bool DrawMotionSettings(GraphicsSettings& settings, const GraphicsCapabilities& capabilities);
    bool DrawDisplaySettings(GraphicsSettings& settings, const GraphicsCapabilities& capabilities);
    bool DrawAntialiasingSettings(GraphicsSettings& settings, const GraphicsCapabilities& capabilities);
    bool DrawLightingSettings(GraphicsSettings& settings, const GraphicsCapabilities& capabilities);
    bool DrawShadowSettings(GraphicsSettings& settings, const GraphicsCapabilities& capabilities);
    bool DrawAmbientOcclusionSettings(GraphicsSettings& settings, const GraphicsCapabilities& capabilities);
    bool DrawReflectionSettings(GraphicsSettings& settings, const GraphicsCapabilities& capabilities);
    bool DrawReflectionMaterialSettings(GraphicsSettings& settings, const GraphicsCapabilities& capabilities);
    bool DrawToonSettings(GraphicsSettings& settings, const GraphicsCapabilities& capabilities);

    // Runs the sections on one working copy and applies it once when any of them changed it.
    void DrawSettingsSections(std::initializer_list<Section> sections);
    // The same inside a borderless child region of that name filling the available space.
    void DrawSettingsPage(const char* childName, std::initializer_list<Section> sections);

    // The preset combo with the user preset block and the "Last change" block.
    void DrawPresetSelector();
    // The "Save or delete presets" block, deleting only `activeUserPreset`.
    void DrawUserPresetControls(const std::string& activeUserPreset);

    // The graphics sub-pages.
    void DrawLightingTab(const GraphicsSettingsPanelTabs& lightingTabs);
    void DrawMaterialsTab();
    void DrawTextureSettings();
    void DrawGrassSettings();

    // The text of the last apply, as the "Last change" block shows it.
    const std::string& LastChange() const { return lastChange; }

private:
    GraphicsSettingsRuntime& Runtime();
    void DrawNavigation();
    void DrawPageContents(int category);
    void DrawTabsNamed(const GraphicsSettingsPanelTabs& tabs, const char* label);
    void DrawGeneralPage(const GraphicsSettingsPanelTabs& tabs);
    void DrawGraphicsPage(const GraphicsSettingsPanelTabs& tabs);
    void DrawAboutPage();
    void ApplyWorkingCopy(GraphicsSettings settings, bool persistNow, std::string& description);
    void ChoosePreset(GraphicsPreset preset);
    void ChooseUserPreset(const std::string& name);
    void DrawSaveButton();
    void DrawDeleteButtons(const std::string& activeUserPreset);

    GraphicsSettingsRuntime* runtime_ = nullptr;

    float pendingRenderScale = 0.0f;
    bool pendingRenderScaleSet = false;
    std::array<int, 2> outputResolutionInput{};
    bool outputResolutionEditing = false;
    GrassSettingsPanelState grassPanel;
    VavareTexturePackPanelState texturePackPanel;
    PbrMaterialEditorState materialEditor;
    // The reflection material page's texture browser and the line describing its selected texture.
    TextureCatalogSelectionState reflectionCatalog;
    std::string reflectionSelection;
    std::string lastChange;
    std::array<char, kMaximumGraphicsPresetNameBytes + 1> presetName{};
    std::string pendingPresetDelete;
    std::string presetStatus;
    bool presetStatusIsError = false;
};

}  // namespace Frelk::Wexor
