/*
 * Drives the GUI host through whole frames and checks window registration, fonts, saved
 * visibility, menu keys, mouse handling and navigation flags. The tests put their windows, menus
 * and console variables in place, run frames with simulated keys or clicks, then read back ImGui's
 * state, the variables or the config file. Settings that must take effect during opening, such as
 * the pixel ratio or a window's visibility variable, are set before OpenWindow. SolvaneFrontend's
 * statics outlive a test, so the tests that change them put them back before they end.
 */
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/vuri/gui/support/GuiTestContext.h"
#include "vuri/window/gui/ConsoleWindow.h"
#include "vuri/window/gui/GuiElement.h"
#include "vuri/window/gui/GuiWindow.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace {

using ImGuiCompat::Key;
using vuri_test::GuiTestContext;
using vuri_test::ImGuiHarness;

// A window that counts its hooks and draws a button filling it.
class CountingWindow : public Vuri::GuiWindow {
public:
    using Vuri::GuiWindow::GuiWindow;
    int inits = 0;
    int updates = 0;
    int clicks = 0;

protected:
    void InitElement() override { inits++; }
    void UpdateElement() override { updates++; }
    void DrawElement() override {
        // A negative size stretches the button to one pixel short of the content region's right
        // and bottom edges, so a click at the window's centre lands on it.
        if (ImGui::Button("Press", ImVec2(-1, -1))) {
            clicks++;
        }
    }
};

// The empty Draw leaves the visibility flag as the one thing a key press can change, which is all
// the menu key test reads.
class MenuBar : public Vuri::GuiMenuBar {
public:
    using Vuri::GuiMenuBar::GuiMenuBar;
    void Draw() override {}

protected:
    void DrawElement() override {}
    void InitElement() override {}
    void UpdateElement() override {}
};

using GuiHostTest = GuiTestContext;

// A file that cannot be opened yields an empty string, not an error, so a caller searching for
// missing text must first check that the file exists.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(GuiHostTest, BuiltInWindowsExistOnceAndADuplicateNameKeepsTheFirst) {
    auto mine = std::make_shared<CountingWindow>("", "Console");
    OpenWindow({mine}, false);
    // The host's own "Console" did not replace the window handed in at opening: the first holder
    // of a name keeps it.
    EXPECT_EQ(Gui().GetGuiWindow("Console"), mine);
    EXPECT_EQ(mine->inits, 1);
    auto second = std::make_shared<CountingWindow>("", "Console");
    Gui().AddGuiWindow(second);
    EXPECT_EQ(Gui().GetGuiWindow("Console"), mine);
    // The rejected window's InitElement hook never ran, so a duplicate has no side effects through
    // it.
    EXPECT_EQ(second->inits, 0);
    EXPECT_NE(Gui().GetGuiWindow("Stats"), nullptr);
    EXPECT_NE(Gui().GetGuiWindow("SDLAddRemoveDeviceEventHandler"), nullptr);
    EXPECT_EQ(Gui().GetGuiWindow("Nothing"), nullptr);
    // Init on an initialised element does not run its hook again.
    mine->Init();
    EXPECT_EQ(mine->inits, 1);
}

TEST_F(GuiHostTest, FontsAreRasterisedAtThePixelRatioAndDrawnAtTwentyPixels) {
    SolvaneFrontend::InterfacePixelRatio = 2.0f;
    OpenWindow();
    // The fonts are already built by now, so restoring the ratio does not alter what is checked
    // below, and later tests start from 1 again.
    SolvaneFrontend::InterfacePixelRatio = 1.0f;
    const ImGuiIO& io = ImGui::GetIO();
    ASSERT_EQ(io.Fonts->Fonts.Size, 2);
    EXPECT_EQ(io.Fonts->Fonts[0]->FontSize, 128.0f);
    // The global scale undoes the larger raster size: 128 * (20 / 128) = 20 pixels on screen.
    EXPECT_FLOAT_EQ(io.FontGlobalScale, 20.0f / 128.0f);
    EXPECT_EQ(SolvaneFrontend::InterfaceBoldFont, io.Fonts->Fonts[1]);
    // The icon font is merged into the interface font.
    EXPECT_NE(io.Fonts->Fonts[0]->FindGlyphNoFallback(0xF013), nullptr);
    EXPECT_EQ(io.Fonts->Fonts[1]->FindGlyphNoFallback(0xF013), nullptr);
    EXPECT_EQ(std::filesystem::path(io.IniFilename).filename(), "imgui.ini");
    EXPECT_EQ(std::filesystem::path(io.LogFilename).filename(), "imgui_log.txt");
    EXPECT_EQ(io.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad, 0);
}

TEST_F(GuiHostTest, AVisibilityChangeSavesTheConsoleVariablesOnceAtTheEndOfTheFrame) {
    // The variable is set before the window opens, so the console starts out visible.
    Cvars().SetInteger(".Console", 1);
    OpenWindow();
    auto console = Gui().GetGuiWindow("Console");
    ASSERT_TRUE(console->IsVisible());
    // A full frame lets any save left over from opening happen before the file is removed.
    // Otherwise that save could be mistaken for the one under test.
    Frame();
    std::filesystem::remove(ConfigFile());

    Gui().StartDraw();
    // Three changes in one frame leave the console hidden. The variable follows at once, while the
    // file has to wait for EndDraw.
    console->Hide();
    console->Show();
    console->Hide();
    EXPECT_EQ(Cvars().Get(".Console"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
    Gui().EndDraw();
    ASSERT_TRUE(std::filesystem::exists(ConfigFile()));
    // Hiding clears the variable instead of storing 0, so its name is absent from the saved file.
    EXPECT_EQ(ReadText(ConfigFile()).find(".Console"), std::string::npos);

    // Nothing changed since: the next frame writes nothing.
    std::filesystem::remove(ConfigFile());
    Frame();
    EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
}

TEST_F(GuiHostTest, ClosingWithTheTitleBarButtonClearsTheVariable) {
    Cvars().SetInteger(".Stats", 1);
    OpenWindow();
    Frame();
    Frame();  // the first frame sizes the window to its contents
    ImGuiWindow* stats = ImGui::FindWindowByName("Stats");
    ASSERT_NE(stats, nullptr);
    // The close button sits at the right end of the title bar.
    const ImRect title = stats->TitleBarRect();
    // The button is about one font size wide and is inset by the frame padding, so its centre is
    // half a font size further in. With a 20 pixel font and a padding of 4, that is 14 pixels left
    // of the edge.
    const ImVec2 close(title.Max.x - ImGui::GetStyle().FramePadding.x - ImGui::GetFontSize() * 0.5f,
                       (title.Min.y + title.Max.y) * 0.5f);
    Click(close);
    EXPECT_FALSE(Gui().GetGuiWindow("Stats")->IsVisible());
    EXPECT_EQ(Cvars().Get(".Stats"), nullptr);
}

TEST_F(GuiHostTest, MenuKeysToggleTheMenuAndMenuBarAndUpdateTheMouseCapture) {
    struct Case {
        const char* name;
        Key key;
        int controlNav;
        bool withMenu;
        bool withMenuBar;
        bool menuToggled;
        bool menuBarToggled;
        bool captureUpdated;
    };
    const Case cases[] = {
        {"F1 without menus", Key::F1, 0, false, false, false, false, true},
        {"Escape without menus", Key::Escape, 0, false, false, false, false, true},
        {"Escape with both", Key::Escape, 0, true, true, true, false, true},
        {"F1 with both", Key::F1, 0, true, true, false, true, true},
        {"Escape with the bar only", Key::Escape, 0, false, true, false, false, true},
        {"GamepadBack without navigation", Key::GamepadBack, 0, true, true, false, false, false},
        {"GamepadBack with navigation", Key::GamepadBack, 1, true, true, true, false, true},
        {"GamepadBack with the bar only", Key::GamepadBack, 1, false, true, false, true, true},
    };
    OpenWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cvars().SetInteger(".ControlNav", c.controlNav);
        // Each case gets new, hidden objects, or null to remove the previous case's menu. Being
        // visible afterwards therefore means exactly one thing: the key toggled it.
        auto menu = c.withMenu ? std::make_shared<CountingWindow>("", "Menu") : nullptr;
        auto bar = c.withMenuBar ? std::make_shared<MenuBar>() : nullptr;
        Gui().SetMenu(menu);
        Gui().SetMenuBar(bar);
        window_->captureCalls.clear();
        ImGuiIO& io = ImGui::GetIO();
        // Navigation is switched on beforehand so that a handler that should turn it off has
        // something to clear. With ".ControlNav" at 0, Escape must leave the flag unset.
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
        ImGuiHarness::SetKey(c.key, true);
        Frame();
        ImGuiHarness::SetKey(c.key, false);
        // This frame sees the key released, so the next case starts with a new press and not a
        // held key.
        Frame();
        EXPECT_EQ(menu != nullptr && menu->IsVisible(), c.menuToggled);
        EXPECT_EQ(bar != nullptr && bar->IsVisible(), c.menuBarToggled);
        EXPECT_EQ(!window_->captureCalls.empty(), c.captureUpdated);
        if (c.captureUpdated) {
            // Gamepad navigation follows ".ControlNav" and a visible menu.
            const bool expected = c.controlNav != 0 && (c.menuToggled || c.menuBarToggled);
            EXPECT_EQ((io.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad) != 0, expected);
        }
    }
}

TEST_F(GuiHostTest, ControlRDispatchesResetToTheConsole) {
    OpenWindow();
    auto console = std::dynamic_pointer_cast<Vuri::ConsoleWindow>(Gui().GetGuiWindow("Console"));
    ASSERT_NE(console, nullptr);
    ImGuiHarness::SetKey(Key::R, true);
    Frame();
    ImGuiHarness::SetKey(Key::R, false);
    Frame();
    // R without Ctrl must not reach the console.
    EXPECT_TRUE(console->GetHistory().empty());
    ImGuiHarness::SetKey(Key::RightCtrl, true);
    ImGuiHarness::SetKey(Key::R, true);
    Frame();
    Frame();  // held: no repeat
    ImGuiHarness::SetKey(Key::R, false);
    ImGuiHarness::SetKey(Key::RightCtrl, false);
    Frame();
    // One entry after two held frames shows that the shortcut fires on the press and not on every
    // frame.
    EXPECT_EQ(console->GetHistory(), std::vector<std::string>{"reset"});
    const auto& lines = console->GetLines("Console");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].Text, "[JOV] Command not found");
}

TEST_F(GuiHostTest, WindowsIgnoreTheMouseWhileTheGameHoldsIt) {
    auto window = std::make_shared<CountingWindow>("", true, "Clicky", ImVec2(200, 200));
    OpenWindow({window});
    Frame();
    ImGuiWindow* imguiWindow = ImGui::FindWindowByName("Clicky");
    ASSERT_NE(imguiWindow, nullptr);
    // The centre lies well inside the button, which fills the window's content.
    const ImVec2 centre = imguiWindow->Rect().GetCenter();
    window_->captured = true;
    Click(centre);
    EXPECT_EQ(window->clicks, 0);
    window_->captured = false;
    Click(centre);
    // The total is 1 and not 2, so the click made during capture was dropped and not kept for
    // later.
    EXPECT_EQ(window->clicks, 1);
}

TEST_F(GuiHostTest, TheFrontEndTurnsNavigationOffWhenNothingIsShown) {
    OpenWindow();
    SolvaneFrontend::NativeFrontendEnabled = true;
    const ImGuiConfigFlags navigation = ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    struct Case {
        bool startup;
        bool stats;
        bool navigationOn;
    };
    // Either the startup screen or one visible window is enough to keep navigation on.
    for (const Case& c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
        SolvaneFrontend::StartupVisible = c.startup;
        Gui().GetGuiWindow("Stats")->SetVisibility(c.stats);
        Frame();
        EXPECT_EQ((ImGui::GetIO().ConfigFlags & navigation) == navigation, c.navigationOn) << c.startup << c.stats;
        // When navigation should be off, both flags must be clear; the check above would also pass
        // with just one of them left set. When it should be on, the mask is 0 and this line holds
        // trivially.
        EXPECT_EQ(ImGui::GetIO().ConfigFlags & navigation & (c.navigationOn ? 0 : navigation), 0);
    }
    // Both statics go back to the values other tests expect, as they are shared by the whole
    // process.
    SolvaneFrontend::NativeFrontendEnabled = false;
    SolvaneFrontend::StartupVisible = true;
}

TEST_F(GuiHostTest, MainGameWindowIdIsLookedUpUntilItExistsThenCached) {
    OpenWindow();
    Frame();
    const unsigned int before = Gui().GetMainGameWindowID();
    // The frame is run by hand so that a window of the looked-up name can be opened between its
    // start and end.
    Gui().StartDraw();
    ImGui::Begin("Main Game");
    ImGui::End();
    Gui().EndDraw();
    const unsigned int id = Gui().GetMainGameWindowID();
    // The id is cached for the process: earlier tests in this binary may have found it already.
    EXPECT_TRUE(before == 0 || before == id);
    // ImGui derives a window's id from its name, so an id cached under an earlier context still
    // matches here.
    EXPECT_EQ(id, ImGui::FindWindowByName("Main Game")->ID);
}

}  // namespace
