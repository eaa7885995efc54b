#include "vuri/window/gui/SolvaneFrontend.h"

#include "vuri/window/gui/FrontendTouch.h"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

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

std::atomic<std::int32_t> RequestedSettingsPage{-1};
float MenuSize = 1.0f;
bool DialogueFontChoicesAvailable = false;
std::string ActiveDialogueFontWeight = "bold";

bool Toggle(const char* label, bool* value) {
    const float fontSize = ImGui::GetFontSize();
    const ImVec2 size(std::min(32.0f * fontSize, ImGui::GetContentRegionAvail().x), 2.4f * fontSize);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton(label, size);
    if (clicked) {
        *value = !*value;
    }

    // Label on the left, track and knob at the right end of the row.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float trackHeight = 1.2f * fontSize;
    const float trackWidth = 2.2f * fontSize;
    const ImVec2 trackMin(origin.x + size.x - trackWidth, origin.y + (size.y - trackHeight) * 0.5f);
    const ImVec2 trackMax(trackMin.x + trackWidth, trackMin.y + trackHeight);
    const ImU32 trackColour =
        ImGui::GetColorU32(*value ? style.Colors[ImGuiCol_CheckMark] : style.Colors[ImGuiCol_FrameBg]);
    draw->AddRectFilled(trackMin, trackMax, trackColour, trackHeight * 0.5f);
    const float radius = trackHeight * 0.5f - 2.0f;
    const float knobX = *value ? trackMax.x - trackHeight * 0.5f : trackMin.x + trackHeight * 0.5f;
    draw->AddCircleFilled(ImVec2(knobX, trackMin.y + trackHeight * 0.5f), radius, ImGui::GetColorU32(ImGuiCol_Text));
    const char* labelEnd = ImGui::FindRenderedTextEnd(label);
    draw->AddText(ImVec2(origin.x, origin.y + (size.y - fontSize) * 0.5f), ImGui::GetColorU32(ImGuiCol_Text), label,
                  labelEnd);
    return clicked;
}

}  // namespace SolvaneFrontend

namespace SolvaneFrontend {

TouchSample SampleTouch(bool /*consume*/) {
    return {};
}

}  // namespace SolvaneFrontend
