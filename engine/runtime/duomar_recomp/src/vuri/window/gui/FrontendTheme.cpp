/*
 * Gives the interface its blue look and draws a short-lived hint for the tab buttons.
 * MenuStyleScope applies the look for its own lifetime: it saves ImGui's style and font scale,
 * installs scaled values, and puts the old ones back when it ends. The hint is drawn apart from
 * this, until a deadline on the steady clock has passed.
 */
#include "vuri/window/gui/FrontendTheme.h"

#include <algorithm>
#include <chrono>

#include "vuri/window/gui/ImGuiCompat.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace SolvaneFrontend {

namespace {

struct ThemeColour {
    ImGuiCol slot;
    ImVec4 value;
};

// Slots not listed keep the colour they had.
const ThemeColour kBlueColours[] = {
    {ImGuiCol_Text, {0.949f, 0.949f, 0.949f, 1.0f}},
    {ImGuiCol_TextDisabled, {0.60f, 0.63f, 0.69f, 1.0f}},
    {ImGuiCol_WindowBg, {0.031f, 0.027f, 0.051f, 1.0f}},
    {ImGuiCol_ChildBg, {0.051f, 0.063f, 0.09f, 1.0f}},
    {ImGuiCol_PopupBg, {0.067f, 0.082f, 0.122f, 1.0f}},
    {ImGuiCol_Border, {0.20f, 0.25f, 0.34f, 0.70f}},
    {ImGuiCol_FrameBg, {0.11f, 0.145f, 0.22f, 1.0f}},
    {ImGuiCol_FrameBgHovered, {0.12f, 0.20f, 0.32f, 1.0f}},
    {ImGuiCol_FrameBgActive, {0.08f, 0.24f, 0.41f, 1.0f}},
    {ImGuiCol_ScrollbarBg, {0.0f, 0.0f, 0.0f, 0.0f}},
    {ImGuiCol_ScrollbarGrab, {0.28f, 0.35f, 0.47f, 1.0f}},
    {ImGuiCol_ScrollbarGrabHovered, {0.34f, 0.44f, 0.59f, 1.0f}},
    {ImGuiCol_ScrollbarGrabActive, {0.40f, 0.54f, 0.72f, 1.0f}},
    {ImGuiCol_CheckMark, {0.49f, 0.67f, 0.95f, 1.0f}},
    {ImGuiCol_SliderGrab, {0.49f, 0.67f, 0.95f, 1.0f}},
    {ImGuiCol_SliderGrabActive, {0.70f, 0.82f, 1.0f, 1.0f}},
    {ImGuiCol_Button, {0.11f, 0.145f, 0.22f, 1.0f}},
    {ImGuiCol_ButtonHovered, {0.08f, 0.24f, 0.41f, 1.0f}},
    {ImGuiCol_ButtonActive, {0.10f, 0.29f, 0.49f, 1.0f}},
    {ImGuiCol_Header, {0.078f, 0.239f, 0.408f, 1.0f}},
    {ImGuiCol_HeaderHovered, {0.10f, 0.29f, 0.49f, 1.0f}},
    {ImGuiCol_HeaderActive, {0.12f, 0.33f, 0.55f, 1.0f}},
    {ImGuiCol_Separator, {0.16f, 0.20f, 0.28f, 1.0f}},
    {ImGuiCol_NavCursor, {0.49f, 0.67f, 0.95f, 1.0f}},
};

// Font size of the interface font's atlas, which the global font scale maps to 20 d window pixels.
constexpr float kAtlasFontSize = 64.0f;

}  // namespace

// Writes sizes for scale 1; MenuStyleScope multiplies them afterwards.
void BlueStyle(ImGuiStyle& style) {
    style.WindowPadding = ImVec2(18.0f, 16.0f);
    style.WindowRounding = 0.0f;
    style.WindowBorderSize = 0.0f;
    style.ChildRounding = 10.0f;
    style.ChildBorderSize = 0.0f;
    style.PopupRounding = 5.0f;
    style.FramePadding = ImVec2(12.0f, 8.0f);
    style.FrameRounding = 7.0f;
    style.FrameBorderSize = 0.0f;
    style.ItemSpacing = ImVec2(10.0f, 10.0f);
    style.ItemInnerSpacing = ImVec2(8.0f, 6.0f);
    style.ScrollbarSize = 16.0f;
    style.ScrollbarRounding = 8.0f;
    style.GrabMinSize = 18.0f;
    style.GrabRounding = 8.0f;
    for (const ThemeColour& colour : kBlueColours) {
        style.Colors[colour.slot] = colour.value;
    }
}

// A work area 720 high gives MenuSize itself, 1080 or more gives 1.5 times that, and 480 is held
// at 0.75 instead of 0.67.
float MenuScale(float workHeight) {
    return MenuSize * std::clamp(workHeight / 720.0f, 0.75f, 1.5f);
}

// The old style and scale are saved in the initialisers, before anything is changed.
MenuStyleScope::MenuStyleScope(float scale)
    : saved_(ImGui::GetStyle()), savedFontScale_(ImGui::GetIO().FontGlobalScale) {
    ImGuiStyle& style = ImGui::GetStyle();
    BlueStyle(style);
    // At scale 1 and a pixel ratio of 2 this is 20 / 128 = 0.15625.
    ImGui::GetIO().FontGlobalScale = 20.0f * scale / (kAtlasFontSize * InterfacePixelRatio);
    // Multiplies the sizes in place, so it must run once, after BlueStyle has set them.
    style.ScaleAllSizes(scale);
    // Pushing the current font again makes ImGui work out the font size with the new global scale.
    ImGui::PushFont(ImGui::GetFont());
}

MenuStyleScope::~MenuStyleScope() {
    ImGui::GetStyle() = saved_;
    // Restored before PopFont, which works out the font size again from this value.
    ImGui::GetIO().FontGlobalScale = savedFontScale_;
    ImGui::PopFont();
}

// Unaffected by changes to the wall clock. TabHintsUntil is compared with this, so it must be set
// on the same clock.
std::int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void DrawTabHints() {
    if (SteadyMilliseconds() > TabHintsUntil.load()) {
        return;
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Every measure below is a multiple of u: a work area 720 high gives 18.72, and the result
    // stays within 16 to 24.
    const float u = std::clamp(0.026f * viewport->WorkSize.y, 16.0f, 24.0f);
    const float b = 1.5f * u;
    // The hint is 10 u wide and 1.5 u high, so taking off half of each centres it 80% across and
    // 92% down.
    const ImVec2 origin(viewport->WorkPos.x + viewport->WorkSize.x * 0.8f - 5.0f * u,
                        viewport->WorkPos.y + viewport->WorkSize.y * 0.92f - 0.75f * u);
    const auto at = [&](float x, float y) { return ImVec2(origin.x + x, origin.y + y); };
    const ImU32 fill = IM_COL32(22, 30, 44, 235);
    const ImU32 outline = IM_COL32(155, 177, 206, 255);
    const ImU32 ink = IM_COL32(240, 243, 250, 255);
    ImDrawList* drawList = ImGui::GetForegroundDrawList();
    ImFont* font = ImGui::GetFont();
    const char* letters[] = {"L", "R"};
    for (int box = 0; box < 2; ++box) {
        // Boxes are 2 u wide and start at 0 and 8 u, leaving the middle for the arrows and the
        // word.
        const float left = 8.0f * u * static_cast<float>(box);
        drawList->AddRectFilled(at(left, 0.0f), at(left + 2.0f * u, b), fill, 0.3f * u);
        drawList->AddRect(at(left, 0.0f), at(left + 2.0f * u, b), outline, 0.3f * u, 0, 1.5f);
        drawList->AddText(font, u, at(left + 0.65f * u, 0.25f * u), ink, letters[box]);
    }
    drawList->AddTriangleFilled(at(2.7f * u, b / 2.0f), at(3.2f * u, 0.2f * b), at(3.2f * u, 0.8f * b), ink);
    drawList->AddText(font, u, at(3.8f * u, 0.25f * u), ink, "Tabs");
    // Mirror of the first arrow, with the last two corners swapped to keep the clockwise order
    // ImGui expects of filled shapes.
    drawList->AddTriangleFilled(at(7.3f * u, b / 2.0f), at(6.8f * u, 0.8f * b), at(6.8f * u, 0.2f * b), ink);
}

}  // namespace SolvaneFrontend
