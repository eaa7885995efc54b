#pragma once
// Controller navigation between the two columns of the settings window: the category column on the left
// and the page on the right. The settings panel records both windows and the selected category button
// here each frame, and raises or serves the requests that move the navigation focus between the columns.
// The host window brackets each frame's drawing with Begin and End, which turn Escape, the gamepad's
// right face button and the left and right directions into those requests, and hold still while a popup
// is open or an item is in use.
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
    bool goBackRequested = false;  // the window should close
    bool popupWasOpen = false;     // at the end of the previous frame
    bool itemWasActive = false;    // at the end of the previous frame
    int lastBeginFrame = -2;       // ImGui frame number of the last Begin

    // Before the window is drawn. With `force` navigation is active whatever the input source, otherwise
    // only while the last navigation input came from a gamepad. A window not drawn on the previous frame
    // starts over in the category column. Keys count on the frame they go down.
    void Begin(bool force);
    // After the window is drawn: the focused column and the popup and item state for the next Begin.
    void End();

    // Called by the panel inside the category column after its buttons, with the selected button's
    // top (plus one font size) relative to the column's top. Records the column as the categories
    // window; while navigation is active and a focus-categories request is pending for a known button,
    // moves the navigation focus onto that button and scrolls it to the column's middle.
    void CategoriesDrawn(float selectedPosition);
};

extern SettingsNavigation SettingsNav;

}  // namespace SolvaneFrontend
