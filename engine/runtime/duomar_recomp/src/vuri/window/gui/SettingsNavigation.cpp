#include "vuri/window/gui/SettingsNavigation.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "vuri/window/gui/ImGuiCompat.h"

namespace SolvaneFrontend {

SettingsNavigation SettingsNav;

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
