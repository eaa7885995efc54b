// The texture-pack page driven through its controls: what reaches the settings, when, and what stays
// typed in the folder fields.
#include <cstdint>
#include <string>

#include <SDL_scancode.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "frelk/wexor/settings_panel/VavareTexturePackPanel.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"
#include "tests/frelk/wexor/settings_panel/support/PanelHarness.h"

namespace Frelk::Wexor {
namespace {

class VavareTexturePackPanelTest : public testing::Test {
protected:
    void PressEnter() {
        vuri_test::ImGuiHarness::SetScancode(SDL_SCANCODE_RETURN, true);
        harness.Frame();
        vuri_test::ImGuiHarness::SetScancode(SDL_SCANCODE_RETURN, false);
        harness.Frames(2);
    }

    VavareTexturePackSettings settings;
    VavareTexturePackPanelState state;
    int changes = 0;
    Testing::PanelHarness harness{[this] { changes += DrawVavareTexturePackPanel(settings, state) ? 1 : 0; }};
};

TEST_F(VavareTexturePackPanelTest, ASwitchAppliesAloneAndKeepsUnappliedTyping) {
    harness.Type("Custom texture folder", "packs");
    EXPECT_EQ(changes, 0);
    harness.Click("Dump native textures");
    EXPECT_TRUE(settings.DumpTextures);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(settings.LoadDirectory, "");
    EXPECT_EQ(state.loadFolderText, "packs");
}

TEST_F(VavareTexturePackPanelTest, EnterInEitherFieldAppliesBothFolders) {
    for (const std::string field : {"Custom texture folder", "Texture dump folder"}) {
        SCOPED_TRACE(field);
        settings = {};
        state = {};
        changes = 0;
        harness.Type("Custom texture folder", "in");
        harness.Type("Texture dump folder", "out");
        harness.Click(field);
        PressEnter();
        EXPECT_EQ(settings.LoadDirectory, "in");
        EXPECT_EQ(settings.DumpDirectory, "out");
        EXPECT_EQ(changes, 1);
    }
}

TEST_F(VavareTexturePackPanelTest, DefaultsStoreTwoEmptyFoldersAtOnce) {
    settings.LoadDirectory = "mods/load";
    settings.DumpDirectory = "mods/dump";
    harness.Click("Use Vavare defaults");
    EXPECT_EQ(settings.LoadDirectory, "");
    EXPECT_EQ(settings.DumpDirectory, "");
    EXPECT_EQ(state.loadFolderText, "");
    EXPECT_EQ(state.dumpFolderText, "");
    EXPECT_EQ(changes, 1);
}

TEST_F(VavareTexturePackPanelTest, ReloadAsksTheRuntimeWithoutChangingTheSettings) {
    auto& runtime = ::Wexor::Renderer::VavareTexturePackRuntime::Instance();
    const std::uint64_t before = runtime.ReloadRequests();
    harness.Click("Reload custom textures");
    EXPECT_EQ(runtime.ReloadRequests(), before + 1);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(harness.Shows("Custom texture and material reload requested"));
    // The runtime reports nothing waiting for a compressed upload, so that line stays away.
    EXPECT_EQ(harness.TextStartingWith("DDS/KTX"), "");
    EXPECT_EQ(harness.TextStartingWith("Indexed: "), "Indexed: 0  Loaded: 0  Loading: 0  Failed: 0");
}

TEST_F(VavareTexturePackPanelTest, AFolderChangedElsewhereReplacesTheTypedText) {
    harness.Type("Texture dump folder", "typed");
    // The user moves on (a click beside the fields) and the folder then changes on another page.
    harness.Click("Load: ");
    EXPECT_EQ(state.dumpFolderText, "typed");
    settings.DumpDirectory = "from a preset";
    harness.Frame();
    EXPECT_EQ(state.dumpFolderText, "from a preset");
    EXPECT_EQ(changes, 0);
}

TEST_F(VavareTexturePackPanelTest, ALongFolderIsStoredWhole) {
    // Longer than the field's first buffer, so the field has to grow the string as it is typed.
    std::string folder;
    for (int i = 0; folder.size() < 300; ++i) {
        folder += static_cast<char>('a' + i % 26);
    }
    harness.Type("Custom texture folder", folder);
    harness.Click("Apply folders");
    EXPECT_EQ(settings.LoadDirectory, folder);
    EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace Frelk::Wexor
