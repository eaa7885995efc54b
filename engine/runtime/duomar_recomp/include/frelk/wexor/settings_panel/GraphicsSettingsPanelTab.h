#pragma once
// The pages other subsystems add to the settings window (controls, language, HUD, savestates, scene
// lights...), and the small process-wide services around the window: the open and toggle requests, the
// registry of installed tabs and the ending of their in-game previews.
//
// The registry holds no null tab and is replaced whole by each install; readers work on a snapshot of
// shared pointers, so a tab stays alive while it is drawn even when the list is replaced meanwhile.
// Requests may be made from any thread; everything else runs on the GUI thread.
#include <memory>
#include <mutex>
#include <vector>

namespace Frelk::Wexor {

class GraphicsSettingsRuntime;

class GraphicsSettingsPanelTab {
public:
    virtual ~GraphicsSettingsPanelTab() = default;
    // The tab's name: the frame finds tabs by exact comparison of it, and it is the tab's ImGui ID
    // scope. A tab whose label is null is never drawn.
    virtual const char* Label() const = 0;
    // The tab's group, or null; the frame uses only "Lighting".
    virtual const char* Group() const = 0;
    // Draws the tab's controls at the current cursor; the frame has pushed the label as ID.
    virtual void Draw() = 0;
    // Ends any preview the tab shows in the game (a highlighted object, a temporary light).
    virtual void EndPreview() {}
};

using GraphicsSettingsPanelTabs = std::vector<std::shared_ptr<GraphicsSettingsPanelTab>>;

// Guards the installed tab list.
std::mutex& PanelTabMutex();
// Replaces the whole list with `tabs`, null entries removed (the order of the rest kept).
void InstallGraphicsSettingsPanelTabs(GraphicsSettingsPanelTabs tabs);
// Replaces the whole list with a list of this one tab (an empty list for null).
void InstallGraphicsSettingsPanelTab(std::shared_ptr<GraphicsSettingsPanelTab> tab);
// A copy of the installed list.
GraphicsSettingsPanelTabs SnapshotPanelTabs();

// One-shot requests to show or to flip the settings window; several before a take count as one.
void RequestUnifiedSettings();
bool TakeUnifiedSettingsRequest();
void RequestUnifiedSettingsToggle();
bool TakeUnifiedSettingsToggleRequest();

// Clears the grass mask highlight, then ends the preview of every installed tab, in list order. The
// host calls it in every frame in which the settings window is hidden.
void EndGraphicsSettingsPreviews();
// Flips the runtime's native presentation override, then ends the previews.
void ToggleGraphicsNativePresentation();
void ToggleGraphicsNativePresentation(GraphicsSettingsRuntime& runtime);

}  // namespace Frelk::Wexor
