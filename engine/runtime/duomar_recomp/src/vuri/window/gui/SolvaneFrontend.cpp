/*
 * Defines the front end's global state with its starting values and the table of settings
 * categories, and draws an on/off switch row with Dear ImGui. Toggle lets an invisible button take
 * the input, then paints the row over the same rectangle, so a flag it has just flipped shows its
 * new state in the same frame.
 */
#include "vuri/window/gui/SolvaneFrontend.h"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "vuri/window/gui/ImGuiCompat.h"

namespace SolvaneFrontend {

std::atomic<bool> AndroidAdaptiveTextureMemory{true};
std::atomic<bool> NativeFrontendEnabled{false};
bool StartupVisible = true;
float InterfacePixelRatio = 1.0f;
bool GameFilesReady = false;
bool SetupVisible = false;
bool AboutVisible = false;
void* StartupArt = nullptr;
std::atomic<std::int64_t> TabHintsUntil{0};
ImFont* InterfaceBoldFont = nullptr;

const std::array<SettingsCategory, 11> SettingsCategories{{
    {0, "General", "Make Velloru SolVane comfortable on your screen."},
    {1, "Controls", "Map your controller and game controls."},
    {2, "Touch", "Adjust touch controls and item icons."},
    {3, "Graphics", "Frame rate, camera, resolution and custom textures."},
    {4, "Audio", "Sound and volume."},
    {5, "HUD", "Adjust the HUD while keeping your chosen layout."},
    {6, "Quality of life", "Small changes for a more comfortable adventure."},
    {7, "About", "About Velloru SolVane and its contributors."},
    {8, "Save states", "Manage save states."},
    {9, "Advanced", "Additional rendering options."},
    {10, "Saves", "Import, export, and choose a save folder."},
}};

// -1 matches none of the category numbers 0 to 10 in the table above.
std::atomic<std::int32_t> RequestedSettingsPage{-1};
float MenuSize = 1.0f;
bool DialogueFontChoicesAvailable = false;
std::string ActiveDialogueFontWeight = "bold";

bool Toggle(const char* label, bool* value) {
    const float f = ImGui::GetFontSize();
    // Sizes follow the font: at 20 pixels the row is 48 high and at most 640 wide, less in a
    // narrower region.
    const ImVec2 size(std::min(32.0f * f, ImGui::GetContentRegionAvail().x), 2.4f * f);
    // Read before the button, which moves the cursor on to the next item.
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // Without EnableNav, keyboard and gamepad navigation would skip an invisible button.
    const bool pressed = ImGui::InvisibleButton(label, size, ImGuiButtonFlags_EnableNav);
    if (pressed) {
        *value = !*value;
    }
    const bool hovered = ImGui::IsItemHovered();
    // Keyboard or gamepad focus: a mouse click focuses the item too, but leaves the navigation highlight off.
    const bool navFocused = ImGui::IsItemFocused() && !GImGui->NavDisableHighlight;

    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 end(p.x + size.x, p.y + size.y);
    draw->AddRectFilled(p, end, ImGui::GetColorU32(hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg), 7.0f);
    // The label without any "##" identifier part.
    draw->AddText(ImVec2(p.x + 0.65f * f, p.y + 0.5f * (size.y - f)), ImGui::GetColorU32(ImGuiCol_Text), label,
                  ImGui::FindRenderedTextEnd(label));
    // At font size 20 the track is 44 wide and ends 18 short of the row's right edge. The knob's
    // centre lies 34 along it when on and 10 when off, in both cases 10 from the nearer end.
    const ImVec2 track(p.x + size.x - 3.1f * f, p.y + 0.5f * (size.y - f));
    draw->AddRectFilled(track, ImVec2(track.x + 2.2f * f, track.y + f),
                        ImGui::GetColorU32(*value ? ImGuiCol_CheckMark : ImGuiCol_Border), 0.5f * f);
    draw->AddCircleFilled(ImVec2(track.x + (*value ? 1.7f : 0.5f) * f, track.y + 0.5f * f), 0.34f * f,
                          ImGui::GetColorU32(ImGuiCol_Text));
    if (navFocused) {
        draw->AddRect(p, end, ImGui::GetColorU32(ImGuiCol_CheckMark), 7.0f, 0, 2.0f);
    }
    return pressed;
}

}  // namespace SolvaneFrontend
