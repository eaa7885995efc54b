#pragma once
// The front end's look for its full-screen menus: the blue theme, the scale that follows the screen
// height, a scope that applies both to one menu and restores the previous look, and the short
// "L < Tabs > R" legend shown after tab changes.
//
// Main thread only, inside an ImGui frame (except BlueStyle and MenuScale, which only compute).
#include <cstdint>

#include <imgui.h>

namespace SolvaneFrontend {

// Writes the front-end theme's sizes and colours into the style; every other value stays.
void BlueStyle(ImGuiStyle& style);

// The menu scale d for a work area this many pixels high: the user's menu scale times the height over
// 720, the latter clamped to 0.75 ... 1.5.
float MenuScale(float workHeight);

// Saves the current style and global font scale, applies BlueStyle, the global font scale for d and the
// interface pixel ratio, scales every style size by d and pushes the current font; the destructor
// restores all of it.
class MenuStyleScope {
public:
    explicit MenuStyleScope(float scale);
    ~MenuStyleScope();
    MenuStyleScope(const MenuStyleScope&) = delete;
    MenuStyleScope& operator=(const MenuStyleScope&) = delete;

private:
    ImGuiStyle saved_;
    float savedFontScale_ = 1.0f;
};

// The steady clock in milliseconds, the clock TabHintsUntil is measured on.
std::int64_t SteadyMilliseconds();

// Draws the tab hint legend on the foreground draw list while TabHintsUntil has not passed.
void DrawTabHints();

}  // namespace SolvaneFrontend
