/*
 * Decides whether keyboard or gamepad focus belongs to the category list or the settings page, and
 * turns back, left and right presses into requests. Begin clears the previous requests and raises
 * new ones, CategoriesDrawn carries out a category request while its window is being built, and
 * End records what was open or active for the next Begin. A frame therefore needs them in that
 * order.
 */
#include "vuri/window/gui/SettingsNavigation.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "vuri/window/gui/ImGuiCompat.h"

namespace SolvaneFrontend {

SettingsNavigation SettingsNav;

namespace {

using ImGuiCompat::Key;

bool WithinWindow(const ImGuiWindow* window, const ImGuiWindow* pane) {
    for (; pane != nullptr && window != nullptr; window = window->ParentWindow) {
        if (window == pane) {
            return true;
        }
    }
    return false;
}

bool AnyPopupOpen() {
    return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

bool Pressed(Key key) {
    return ImGuiCompat::IsKeyPressed(key, false);
}

void UpdateFocusSide(SettingsNavigation& navigation) {
    const ImGuiWindow* navWindow = ImGui::GetCurrentContext()->NavWindow;
    // The focused window may be a child of either pane, hence the walk through its parents. When
    // it is in neither, focusSide keeps its last value.
    if (WithinWindow(navWindow, navigation.categoriesWindow)) {
        navigation.focusSide = 0;
    } else if (WithinWindow(navWindow, navigation.pageWindow)) {
        navigation.focusSide = 1;
    }
}

}  // namespace

void SettingsNavigation::Begin(bool force) {
    focusCategoriesRequested = false;
    focusPageRequested = false;
    goBackRequested = false;
    navigationActive = force || ImGui::GetCurrentContext()->NavInputSource == ImGuiInputSource_Gamepad;
    if (!navigationActive) {
        return;
    }
    const int frame = ImGui::GetFrameCount();
    // Inactive frames do not update lastBeginFrame, so any gap restarts focus in the categories.
    // With lastBeginFrame 10 and frame 21, 10 differs from 20 and the state resets.
    if (lastBeginFrame != frame - 1) {
        focusCategoriesRequested = true;
        focusSide = 0;
        popupWasOpen = false;
        itemWasActive = false;
    }
    lastBeginFrame = frame;
    UpdateFocusSide(*this);
    // ImGui may already have used this press in NewFrame to close a popup or end an edit. The
    // flags saved by End keep that same Escape from also leaving the page.
    if (popupWasOpen || itemWasActive || ImGui::IsAnyItemActive() || AnyPopupOpen()) {
        return;
    }
    if (Pressed(Key::Escape) || Pressed(Key::GamepadFaceRight)) {
        if (focusSide == 1) {
            focusCategoriesRequested = true;
        } else {
            goBackRequested = true;
        }
        ImGui::NavMoveRequestCancel();
        return;
    }
    if (focusSide == 1 && (Pressed(Key::LeftArrow) || Pressed(Key::GamepadDpadLeft))) {
        focusCategoriesRequested = true;
        ImGui::NavMoveRequestCancel();
    } else if (focusSide == 0 && (Pressed(Key::RightArrow) || Pressed(Key::GamepadDpadRight))) {
        focusPageRequested = true;
        ImGui::NavMoveRequestCancel();
    }
}

void SettingsNavigation::End() {
    if (!navigationActive) {
        return;
    }
    UpdateFocusSide(*this);
    popupWasOpen = AnyPopupOpen();
    itemWasActive = ImGui::IsAnyItemActive();
}

void SettingsNavigation::CategoriesDrawn(float selectedPosition) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    categoriesWindow = window;
    if (!navigationActive || !focusCategoriesRequested || selectedCategoryItem == 0) {
        return;
    }
    ImGui::NavMoveRequestCancel();
    ImGui::FocusWindow(window);
    ImGui::SetFocusID(selectedCategoryItem, window);
    ImGui::SetNavCursorVisible(true);
    ImGui::SetScrollFromPosY(selectedPosition, 0.5f);
    focusSide = 0;
    focusCategoriesRequested = false;
}

}  // namespace SolvaneFrontend
