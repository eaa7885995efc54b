/*
 * Holds the list of installed panel tabs and two one-shot requests concerning the settings window.
 * Installing swaps in a whole new list under a mutex, and readers work on a copied snapshot, so
 * tab code such as EndPreview is called without the lock held. The requests are atomic flags that
 * one side sets and the other takes.
 */
#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>

#include "frelk/wexor/grass/scene/GrassSceneBridge.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"

namespace Frelk::Wexor {

namespace {

GraphicsSettingsPanelTabs& InstalledTabs() {
    static GraphicsSettingsPanelTabs tabs;
    return tabs;
}

std::atomic<bool> UnifiedSettingsRequested{false};
std::atomic<bool> UnifiedSettingsToggleRequested{false};

}  // namespace

std::mutex& PanelTabMutex() {
    static std::mutex mutex;
    return mutex;
}

void InstallGraphicsSettingsPanelTabs(GraphicsSettingsPanelTabs tabs) {
    // Null entries are removed here, which is why the loops over a snapshot can call tabs without
    // a check.
    std::erase(tabs, nullptr);
    std::lock_guard lock(PanelTabMutex());
    // The old list goes when `tabs` does, after the lock: no tab destructor runs under it.
    InstalledTabs().swap(tabs);
}

// Replaces the whole list with this one tab. A null pointer leaves the list empty.
void InstallGraphicsSettingsPanelTab(std::shared_ptr<GraphicsSettingsPanelTab> tab) {
    GraphicsSettingsPanelTabs tabs;
    if (tab) {
        tabs.push_back(std::move(tab));
    }
    InstallGraphicsSettingsPanelTabs(std::move(tabs));
}

GraphicsSettingsPanelTabs SnapshotPanelTabs() {
    std::lock_guard lock(PanelTabMutex());
    return InstalledTabs();
}

void RequestUnifiedSettings() {
    UnifiedSettingsRequested.store(true);
}

// Reading and clearing are one atomic step, so several requests made before a take count as one.
bool TakeUnifiedSettingsRequest() {
    return UnifiedSettingsRequested.exchange(false);
}

void RequestUnifiedSettingsToggle() {
    UnifiedSettingsToggleRequested.store(true);
}

bool TakeUnifiedSettingsToggleRequest() {
    return UnifiedSettingsToggleRequested.exchange(false);
}

void EndGraphicsSettingsPreviews() {
    GrassSceneBridge::Instance().HighlightMask(std::nullopt);
    // Works on a snapshot because EndPreview runs tab code, which could deadlock if it installed
    // tabs under the lock.
    for (const auto& tab : SnapshotPanelTabs()) {
        tab->EndPreview();
    }
}

void ToggleGraphicsNativePresentation() {
    ToggleGraphicsNativePresentation(GraphicsSettingsRuntime::Instance());
}

void ToggleGraphicsNativePresentation(GraphicsSettingsRuntime& runtime) {
    runtime.ToggleNativePresentationOverride();
    EndGraphicsSettingsPreviews();
}

}  // namespace Frelk::Wexor
