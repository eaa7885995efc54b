#pragma once
// Controller navigation between the two columns of the settings window: the category column on the left
// and the page on the right. The settings panel records both windows and the selected category button
// here each frame, and raises or serves the requests that move the navigation focus between the columns.
// Only what the panel reads and writes is here; the host window's per-frame input handling around the
// settings window is not.
//
// Main thread only, like ImGui.
#include <cstdint>

struct ImGuiWindow;

namespace SolvaneFrontend {

struct SettingsNavigation {
    ImGuiWindow* categoriesWindow = nullptr;
    ImGuiWindow* pageWindow = nullptr;
    std::uint32_t selectedCategoryItem = 0;  // ImGui item id of the selected category button, 0 when unknown
    int focusSide = 0;                       // 0 the category column, 1 the page column
    bool navigationActive = false;           // the last input came from a gamepad
    bool focusCategoriesRequested = false;
    bool focusPageRequested = false;

    // Called by the panel inside the category column after its buttons, with the selected button's
    // top (plus one font size) relative to the column's top. Records the column as the categories
    // window; while navigation is active and a focus-categories request is pending for a known button,
    // moves the navigation focus onto that button and scrolls it to the column's middle.
    void CategoriesDrawn(float selectedPosition);
};

extern SettingsNavigation SettingsNav;

}  // namespace SolvaneFrontend
