/*
 * Draws the full-window start-up screen from a few shared flags: artwork, title, three buttons, a
 * version line and the About and setup dialogs. DrawStartup runs once per frame, fetches the
 * artwork texture, opens the window and passes one StartupLayout to the drawing helpers, so they
 * all work from the same scale, size and font. The buttons only change flags or post a request for
 * the settings window. The dialogs are drawn afterwards in the same frame and read those flags, so
 * a click on Setup or About opens its dialog at once.
 */
#include "frelk/gui/StartupScreen.h"

#include <stb_image.h>

#include <algorithm>
#include <memory>

#include <imgui.h>

#include "frelk/gui/RastelGui.h"
#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"
#include "vuri/resource/ResourceInitData.h"
#include "vuri/resource/type/GuiTexture.h"
#include "vuri/window/gui/FrontendTheme.h"
#include "vuri/window/gui/ImGuiCompat.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace SolvaneFrontend {

namespace {

using ImGuiCompat::Key;

constexpr const char* kTitle = "Velloru SolVane";
// Stored in RequestedSettingsPage by the "Texture packs" button, so it has to stay in step with
// the page numbering of the settings panel.
constexpr std::int32_t kTexturePacksPage = 3;

// Lengths of one frame of the screen, all in window pixels.
struct StartupLayout {
    float d;      // menu scale
    ImVec2 size;  // window size
    float font;   // font size after the scale
};

// CalcTextSize measures with the current font and window font scale, so both must be set before
// this call or the right edge will not line up.
void DrawRightAligned(const StartupLayout& layout, const char* text, float y) {
    const float margin = 40.0f * layout.d;
    ImGui::SetCursorPos(ImVec2(layout.size.x - margin - ImGui::CalcTextSize(text).x, y));
    ImGui::TextUnformatted(text);
}

void DrawArtwork(const StartupLayout& layout) {
    if (StartupArt == nullptr) {
        return;
    }
    // The square follows the tighter window dimension. At 1280 by 720 the limits are 691.2 and
    // 561.6, so the side is 0.75 * 561.6 = 421.2. Its centre sits at 30% of the width and 55% of
    // the height, which puts the corner at about 173, 185.
    const float side = 0.75f * std::min(0.54f * layout.size.x, 0.78f * layout.size.y);
    ImGui::SetCursorPos(ImVec2(0.3f * layout.size.x - side / 2.0f, 0.55f * layout.size.y - side / 2.0f));
    ImGui::Image(StartupArt, ImVec2(side, side), ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f));
}

// The title at up to 2.2 times the bold font, right-aligned, with the subtitle below it.
void DrawTitle(const StartupLayout& layout) {
    const float margin = 40.0f * layout.d;
    const bool bold = InterfaceBoldFont != nullptr;
    if (bold) {
        ImGui::PushFont(InterfaceBoldFont);
    }
    // The title is measured at scale 1, before the new scale is set. With 1200 pixels between the
    // margins, a title 300 wide would allow 4 and is capped at 2.2, while one 800 wide gets 1.5
    // and just fits.
    const float scale = std::min((layout.size.x - 2.0f * margin) / ImGui::CalcTextSize(kTitle).x, 2.2f);
    ImGui::SetWindowFontScale(scale);
    DrawRightAligned(layout, kTitle, 30.0f * layout.d);
    ImGui::SetWindowFontScale(1.0f);
    if (bold) {
        ImGui::PopFont();
    }
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_CheckMark));
    // The offset adds the scaled title height to the title's top: with a menu scale of 1, a 20
    // pixel font and a title scale of 2.2 it is 30 + 44 + 8 = 82.
    DrawRightAligned(layout, "Velloru Saga 3D", 30.0f * layout.d + layout.font * scale + 8.0f * layout.d);
    ImGui::PopStyleColor();
}

// Stacks three equal buttons in the lower right, ending 56 scaled pixels above the bottom and
// starting no higher than 32% of the window height.
void DrawButtons(const StartupLayout& layout) {
    const float d = layout.d;
    const float H = layout.size.y;
    const float gap = 6.0f * d;
    // The first term is a third of the room left and the second the preferred height. At 720 high,
    // scale 1 and font 20 that is about 140 against 44, so 44 wins and the buttons start at 520,
    // 570 and 620. At 200 high only about 22.7 is left for each, and the stack starts right at the
    // 64 pixel limit. The inner maximum stops a tiny window from giving a negative height.
    const float height = std::min(std::max((H - 56.0f * d - 0.32f * H - 2.0f * gap) / 3.0f, 0.0f),
                                  std::max(2.2f * layout.font, 44.0f * d));
    const float width = std::min(24.0f * layout.font, 0.44f * layout.size.x);
    const float x = layout.size.x - 40.0f * d - width;
    const float top = std::max(0.32f * H, H - 56.0f * d - (2.0f * gap + 3.0f * height));
    const float pitch = gap + height;
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(1.0f, 0.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12.0f * d, 8.0f * d));
    if (InterfaceBoldFont != nullptr) {
        ImGui::PushFont(InterfaceBoldFont);
    }
    ImGui::SetCursorPos(ImVec2(x, top));
    if (ImGui::Button(GameFilesReady ? "Start game" : "Setup", ImVec2(width, height))) {
        if (GameFilesReady) {
            // Clearing this flag starts play as far as the GUI is concerned: DrawStartup returns
            // early from the next frame on, and RastelGui::DrawGame stops skipping the game image.
            StartupVisible = false;
            SetupVisible = false;
        } else {
            SetupVisible = true;
        }
    }
    // SetItemDefaultFocus applies to the item submitted last, so this must directly follow the
    // first button. Doing it only when the window appears leaves later controller navigation
    // alone.
    if (ImGui::IsWindowAppearing()) {
        ImGui::SetItemDefaultFocus();
    }
    ImGui::SetCursorPos(ImVec2(x, top + pitch));
    if (ImGui::Button("Settings", ImVec2(width, height))) {
        // Only posts a request; the settings window picks it up in its own Draw and makes itself
        // visible.
        Frelk::Wexor::RequestUnifiedSettings();
    }
    ImGui::SetCursorPos(ImVec2(x, top + 2.0f * pitch));
    if (ImGui::Button("About", ImVec2(width, height))) {
        AboutVisible = true;
    }
    if (InterfaceBoldFont != nullptr) {
        ImGui::PopFont();
    }
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
}

// AboutVisible is the master state and the ImGui popup follows it. The popup is opened only if it
// is not open yet, and ImGui clears the flag itself through the pointer when the title bar's close
// button is used.
void DrawAboutDialog(const StartupLayout& layout) {
    if (!AboutVisible) {
        return;
    }
    constexpr const char* kAbout = "About Velloru SolVane";
    ImGui::SetNextWindowSize(ImVec2(std::min(28.0f * layout.font, 0.8f * layout.size.x), 0.0f));
    if (!ImGui::IsPopupOpen(kAbout)) {
        ImGui::OpenPopup(kAbout);
    }
    if (ImGui::BeginPopupModal(kAbout, &AboutVisible, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted(kTitle);
        ImGui::TextDisabled("0.5.0 Preview");
        ImGui::Spacing();
        ImGui::TextWrapped("Velloru Saga 3D with the Oxbrim single-screen HUD.");
        ImGui::Spacing();
        // The button stands first because the rest of the condition is skipped once it is true;
        // placed after the key tests, it would not be drawn in the frame a key is pressed. The
        // false arguments ignore key repeat.
        const bool close = ImGui::Button("Close") || ImGuiCompat::IsKeyPressed(Key::Escape, false) ||
                           ImGuiCompat::IsKeyPressed(Key::GamepadFaceRight, false);
        if (close) {
            AboutVisible = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

// Follows SetupVisible in the way the About dialog follows its flag. Each button clears the flag
// as well as closing the popup; otherwise the next frame would open it again.
void DrawSetupDialog(const StartupLayout& layout) {
    if (!SetupVisible) {
        return;
    }
    constexpr const char* kSetup = "Game setup";
    ImGui::SetNextWindowSize(ImVec2(std::min(31.0f * layout.font, 0.84f * layout.size.x), 0.0f));
    if (!ImGui::IsPopupOpen(kSetup)) {
        ImGui::OpenPopup(kSetup);
    }
    if (ImGui::BeginPopupModal(kSetup, &SetupVisible, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextWrapped(
            "This preview uses your prepared native game files. Saves and settings are kept in this "
            "app's own storage.");
        ImGui::Spacing();
        ImGui::TextUnformatted("Game files: ready");
        ImGui::TextWrapped(
            "Choose and manage your texture pack under Settings > Graphics > Custom textures. "
            "Controller mappings and game options use the same settings before and during gameplay.");
        if (ImGui::Button("Texture packs")) {
            // The page is stored before the request is posted, so it is already in place when the
            // settings window answers.
            RequestedSettingsPage.store(kTexturePacksPage);
            Frelk::Wexor::RequestUnifiedSettings();
            SetupVisible = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Done")) {
            SetupVisible = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

}  // namespace

// Called on every frame of the start-up screen. Once the name is in the GUI's texture table it
// only refreshes the handle; until then each call decodes the embedded image and tries the upload
// again.
void LoadStartupArt(Frelk::RastelGui& gui) {
    if (gui.HasTextureByName(kStartupArtName)) {
        StartupArt = gui.GetTextureByName(kStartupArtName);
        return;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(VelloruArtwork, static_cast<int>(VelloruArtworkSize), &width, &height, &channels, 4);
    if (pixels == nullptr) {
        return;
    }
    auto texture = std::make_shared<Vuri::GuiTexture>(std::make_shared<Vuri::ResourceInitData>());
    texture->Data = pixels;
    texture->DataSize = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    texture->Metadata.Width = width;
    texture->Metadata.Height = height;
    gui.LoadTextureFromResource(kStartupArtName, texture);
    // The upload reports nothing back, so the table is asked whether it worked. If it did not,
    // StartupArt keeps its value, and DrawArtwork skips a null one.
    if (gui.HasTextureByName(kStartupArtName)) {
        StartupArt = gui.GetTextureByName(kStartupArtName);
    }
}

// Shows nothing while another GUI window is open, so the settings take the place of this screen
// and it returns when they close.
void DrawStartup(Frelk::RastelGui& gui, bool anyGuiWindowVisible) {
    if (anyGuiWindowVisible || !NativeFrontendEnabled.load() || !StartupVisible) {
        return;
    }
    LoadStartupArt(gui);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float d = MenuScale(viewport->WorkSize.y);
    // The style must be in force before Begin, and this local restores the former one when the
    // function returns, after End.
    const MenuStyleScope style(d);
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                        ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoDocking;
    ImGui::Begin("Velloru SolVane / Startup", nullptr, kFlags);
    // Taken after Begin because the window size and font size are those of the current window.
    const StartupLayout layout{d, ImGui::GetWindowSize(), ImGui::GetFontSize()};
    DrawArtwork(layout);
    DrawTitle(layout);
    DrawButtons(layout);
    ImGui::SetCursorPos(ImVec2(28.0f * d, layout.size.y - 44.0f * d));
    ImGui::SetWindowFontScale(0.7f);
    ImGui::TextDisabled("VELLORU SOLVANE  -  v0.5.0 Preview");
    ImGui::SetWindowFontScale(1.0f);
    // Both dialogs are drawn inside this window: ImGui derives popup ids from the current window,
    // and opening and drawing each popup in the same place keeps the ids equal.
    DrawAboutDialog(layout);
    DrawSetupDialog(layout);
    ImGui::End();
}

void UpdateMenuGamepads() {
    // The control deck cannot list the gamepads of a port yet; "missing device manager" leaves the
    // gamepad mode unchanged.
}

}  // namespace SolvaneFrontend
