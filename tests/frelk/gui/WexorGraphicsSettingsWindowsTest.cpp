// The graphics settings windows the renderer GUI installs on Vulkan, and the persistence port over the
// engine configuration file.

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "frelk/gui/WexorGraphicsSettingsPersistence.h"
#include "frelk/gui/WexorGraphicsSettingsWindows.h"
#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"
#include "frelk/wexor/settings_panel/HostNotice.h"
#include "tests/frelk/gui/support/RastelGuiFixture.h"
#include "vuri/config/Config.h"
#include "vuri/window/gui/GuiWindow.h"

namespace frelk_gui_test {
namespace {

// Checks the settings windows through three views that must agree: the registered GUI window, the
// window ImGui really drew, and the console variable that stores whether it is open. Requests and
// notices are posted first and take effect in the next Frame, so each is followed by one before
// its result is read. The second fixture needs no GUI: it runs the persistence port against a
// configuration file in a temporary directory, or with no context at all.
class WexorGraphicsWindows : public RastelGuiFixture {
protected:
    std::shared_ptr<Vuri::GuiWindow> Window(const char* name) { return Gui().GetGuiWindow(name); }
    static bool ImGuiWindowDrawn(const char* name) {
        // Takes the title ImGui draws, which can differ from the registered name: "WEXOR Graphics"
        // is drawn as "Velloru SolVane / Settings".
        ImGuiWindow* window = ImGui::FindWindowByName(name);
        return window != nullptr && window->Active;
    }
};

TEST_F(WexorGraphicsWindows, VulkanInstallsThreeHiddenWindowsEvenWhenTheSettingsWereLeftOpen) {
    // Set before the GUI opens, as if an earlier session had ended with the settings open.
    // Installing the windows must reset it to 0.
    Cvars().SetInteger("gOpenWindows.WexorGraphics", 1);
    OpenGui();
    for (const char* name : {"WEXOR Graphics", "Display confirmation", "Host notice"}) {
        ASSERT_NE(Window(name), nullptr) << name;
        EXPECT_FALSE(Window(name)->IsVisible()) << name;
    }
    EXPECT_EQ(Cvars().GetInteger("gOpenWindows.WexorGraphics", 0), 0);
    Frame();
    EXPECT_FALSE(ImGuiWindowDrawn("Velloru SolVane / Settings"));
}

TEST_F(WexorGraphicsWindows, RequestsOpenAndToggleTheSettingsWhichTrackTheirConsoleVariable) {
    OpenGui();
    Frelk::Wexor::RequestUnifiedSettings();
    Frame();
    EXPECT_TRUE(Window("WEXOR Graphics")->IsVisible());
    EXPECT_TRUE(ImGuiWindowDrawn("Velloru SolVane / Settings"));
    EXPECT_EQ(Cvars().GetInteger("gOpenWindows.WexorGraphics", 0), 1);
    Frelk::Wexor::RequestUnifiedSettingsToggle();
    Frame();
    EXPECT_FALSE(Window("WEXOR Graphics")->IsVisible());
    EXPECT_EQ(Cvars().GetInteger("gOpenWindows.WexorGraphics", 0), 0);
}

TEST_F(WexorGraphicsWindows, ConfirmationFollowsThePresentationStateAndNoticeItsDeadline) {
    OpenGui();
    // Forced visible by hand with no display change pending, so the next frame has to hide it
    // again.
    Window("Display confirmation")->SetVisibility(true);
    Frame();
    EXPECT_FALSE(Window("Display confirmation")->IsVisible());
    EXPECT_FALSE(Window("Host notice")->IsVisible());
    Frelk::Wexor::PostHostNotice("Texture pack reloaded", false);
    Frame();
    EXPECT_TRUE(Window("Host notice")->IsVisible());
}

TEST_F(WexorGraphicsWindows, OtherBackendsInstallNoSettingsWindows) {
    // Backend id 1 selects no ImGui backend; like OpenGL it has no settings windows.
    OpenGui(static_cast<Frelk::GuiBackendId>(1));
    EXPECT_EQ(Window("WEXOR Graphics"), nullptr);
    EXPECT_EQ(Window("Host notice"), nullptr);
}

class GraphicsSettingsPersistence : public testing::Test {
protected:
    // The context is a process-wide singleton, so it is destroyed after each test. home_ is a
    // member and still exists at this point.
    void TearDown() override { Vuri::Context::DestroyInstance(); }
    vuri_test::TempDir home_;
};

TEST_F(GraphicsSettingsPersistence, StoresBlocksInTheConfigurationFileAndReadsTheWholeDocument) {
    vuri_test::CreateTestContext(home_);
    Frelk::WexorGraphicsSettingsPersistence port;
    ASSERT_TRUE(port.StoreGraphics({{"FrameRate", {{"Mode", "uncapped"}}}}));
    ASSERT_TRUE(port.StoreGraphicsPresets({{"Active", "quality"}}));

    // Reads the file from disk rather than through the port, which proves the blocks were written
    // out and not just held in memory.
    std::ifstream file(Vuri::Context::GetPathRelativeToAppDirectory("settings.json"));
    const nlohmann::json saved = nlohmann::json::parse(file);
    EXPECT_EQ(saved.at("Graphics").at("FrameRate").at("Mode"), "uncapped");
    EXPECT_EQ(saved.at("GraphicsPresets").at("Active"), "quality");

    // The stale key shows that LoadRoot replaces the caller's document instead of merging into it.
    nlohmann::json root = {{"stale", true}};
    ASSERT_TRUE(port.LoadRoot(root));
    EXPECT_FALSE(root.contains("stale"));
    EXPECT_EQ(root.at("Graphics").at("FrameRate").at("Mode"), "uncapped");
}

TEST_F(GraphicsSettingsPersistence, WithoutAContextEveryOperationFailsAndLeavesTheRootAlone) {
    Vuri::Context::DestroyInstance();
    Frelk::WexorGraphicsSettingsPersistence port;
    nlohmann::json root = {{"kept", 1}};
    EXPECT_FALSE(port.LoadRoot(root));
    // A caller can keep using its old document after a failed load.
    EXPECT_EQ(root, (nlohmann::json{{"kept", 1}}));
    EXPECT_FALSE(port.StoreGraphics(nlohmann::json::object()));
    EXPECT_FALSE(port.StoreGraphicsPresets(nlohmann::json::object()));
}

TEST_F(GraphicsSettingsPersistence, InstallReplacesThePortInTheRuntimeSlot) {
    // Empties the slot first, so the port found below can only come from the install call.
    Frelk::Wexor::InstallGraphicsSettingsPersistencePort(nullptr);
    Frelk::InstallWexorGraphicsSettingsPersistence();
    const auto installed = Frelk::Wexor::InstalledGraphicsSettingsPersistencePort();
    // The cast yields null both for an empty slot and for a port of another type, so one check
    // covers both.
    EXPECT_NE(dynamic_cast<Frelk::WexorGraphicsSettingsPersistence*>(installed.get()), nullptr);
}

}  // namespace
}  // namespace frelk_gui_test
