// The controls tab as the settings window shows it: installed among the extra tabs, drawn by the real
// settings panel in its "Controls" category, editing the running control configuration.
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"
#include "game/input/NativeControlConfigRuntime.h"
#include "game/panels/input/NativeControlsSettingsPanel.h"
#include "tests/frelk/wexor/settings_panel/support/PanelUnderTest.h"
#include "tests/game/panels/input/support/ControlsPanelFixture.h"
#include "tests/vuri/support/TempDir.h"

namespace {

// Clears a binding through the settings window and checks that the edit reaches both the runtime
// passed to the tab and its file. The order matters: the tab is installed before the window is
// built, and the inner block ends the window's life before the list of tabs is emptied. The
// constant is the page the window opens on.
constexpr std::int32_t kControlsPage = 1;

TEST(SettingsWindowControlsTest, TheControlsCategoryEditsTheRunningControls) {
    vuri_test::TempDir home;
    const std::filesystem::path path = home.Path() / "wexor_controls.json";
    auto controls =
        std::make_shared<WexorNativeGame::NativeControlConfigRuntime>(path, WexorNativeGame::NativeControlDefaults());
    Frelk::Wexor::InstallGraphicsSettingsPanelTabs(
        {WexorNativeGame::CreateNativeControlsSettingsPanel(controls, nullptr)});
    {
        Frelk::Wexor::Testing::PanelUnderTest window(kControlsPage);
        EXPECT_TRUE(window.harness.Shows("Select a binding, then press the button or key to use."));
        window.harness.Click("X##Clear");
        // Index 4 is the action saved as "a", the first row drawn.
        const DuomarRecomp::Input::HostBinding a = controls->Snapshot().config.bindings[4];
        EXPECT_EQ(a.keyboard_primary, DuomarRecomp::Input::KeyboardKey::None);
        EXPECT_EQ(a.keyboard_secondary, DuomarRecomp::Input::KeyboardKey::None);
        EXPECT_EQ(a.mouse, DuomarRecomp::Input::MouseButton::Left);
        EXPECT_EQ(
            controls_panel_test::JsonField(path, "d['bindings']['a']['keyboard_primary'], d['profile']").value_or(""),
            "none custom");
    }
    // The installed tabs outlive the window, so they are cleared to keep this one out of later
    // tests.
    Frelk::Wexor::InstallGraphicsSettingsPanelTabs({});
}

}  // namespace
