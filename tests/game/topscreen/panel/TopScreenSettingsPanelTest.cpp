// The "TopScreen" tab in headless frames over a real configuration runtime: which size is shown as
// chosen, what a choice saves or keeps for the session, and what the tab says about it.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>

#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"
#include "game/topscreen/config/TopScreenUiConfigFile.h"
#include "game/topscreen/config/TopScreenUiConfigRuntime.h"
#include "game/topscreen/panel/TopScreenSettingsPanel.h"
#include "tests/frelk/wexor/settings_panel/support/PanelHarness.h"
#include "tests/vuri/support/TempDir.h"

namespace {

using WexorNativeGame::TopScreenUiConfig;
using WexorNativeGame::TopScreenUiConfigRuntime;

constexpr const char* kNative = "Native (100%)";
constexpr const char* kOptimized = "Optimized (70%)";

// Open has to run before Chosen or Scale, because runtime_, tab_ and gui_ stay null until then.
// Members are destroyed in reverse order of declaration, so the harness, whose callback uses this
// fixture, goes first and the temporary folder last.
class TopScreenSettingsPanelTest : public testing::Test {
protected:
    // Builds the runtime from a config already in memory and does not read path itself, so a test
    // that wants the values of a file must load them first and pass the size in. The one frame at
    // the end gives Find and Shows something to look at before the first click.
    void Open(const std::filesystem::path& path, float scale) {
        TopScreenUiConfig config;
        config.hud_scale = scale;
        runtime_ = std::make_shared<TopScreenUiConfigRuntime>(path, config);
        tab_ = WexorNativeGame::CreateTopScreenSettingsPanel(runtime_);
        ASSERT_NE(tab_, nullptr);
        gui_ = std::make_unique<Frelk::Wexor::Testing::PanelHarness>([this] {
            ImGui::PushID(tab_->Label());
            tab_->Draw();
            ImGui::PopID();
        });
        gui_->Frame();
    }

    bool Chosen(const char* label) const {
        // A missing button is recorded as a failure under its label and then counts as not chosen.
        // EXPECT_FALSE(Chosen(...)) therefore cannot pass merely because the button is gone.
        const auto item = gui_->Find(label);
        EXPECT_TRUE(item.has_value()) << label;
        return item && item->selected;
    }

    float Scale() const { return runtime_->Snapshot().config.hud_scale; }

    vuri_test::TempDir home_;
    std::shared_ptr<TopScreenUiConfigRuntime> runtime_;
    std::shared_ptr<Frelk::Wexor::GraphicsSettingsPanelTab> tab_;
    std::unique_ptr<Frelk::Wexor::Testing::PanelHarness> gui_;
};

TEST_F(TopScreenSettingsPanelTest, AFileSizeOfNeitherChoiceSelectsNoButtonAndShowsTheSize) {
    const std::filesystem::path path = home_.Path() / "hud.json";
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // load below. 0.85 lies between the two choices, 0.7 and 1.0, and must not be rounded to
    // either.
    std::ofstream(path) << R"({"schema": "wexor_topscreen_ui_v2", "hud_scale": 0.85})";
    TopScreenUiConfig loaded;
    std::string error;
    ASSERT_TRUE(WexorNativeGame::LoadTopScreenUiConfig(path, &loaded, &error)) << error;
    Open(path, loaded.hud_scale);
    EXPECT_STREQ(tab_->Label(), "TopScreen");
    EXPECT_STREQ(tab_->Group(), "Display");
    EXPECT_FALSE(Chosen(kNative));
    EXPECT_FALSE(Chosen(kOptimized));
    EXPECT_TRUE(gui_->Shows("Configuration file size: 0.85x"));
    EXPECT_TRUE(gui_->Find("Configuration file size: 0.85x")->colour != 0) << "the size line is greyed";
    EXPECT_FALSE(gui_->Shows("TopScreen: session only"));
    EXPECT_TRUE(gui_->Shows("TopScreen HUD"));
    EXPECT_TRUE(gui_->Shows("Credits"));
    EXPECT_NE(gui_->TextStartingWith("The single-screen HUD, layout and gameplay options come from the community "
                                     "modification \"SingleScreen (TopScreen)\""),
              "");
}

TEST_F(TopScreenSettingsPanelTest, AChoiceIsSavedAndAChosenButtonChangesNothing) {
    const std::filesystem::path path = home_.Path() / "hud.json";
    Open(path, 0.7f);
    EXPECT_TRUE(Chosen(kOptimized));
    EXPECT_FALSE(Chosen(kNative));
    EXPECT_FALSE(gui_->Shows("Configuration file size: 0.70x"));

    gui_->Click(kOptimized);
    // The revision starts at 1 and counts applied changes: clicking the size already in use leaves
    // it at 1, and the switch from 0.7 to 1.0 below makes it 2.
    EXPECT_EQ(runtime_->Snapshot().revision, 1u);
    EXPECT_FALSE(std::filesystem::exists(path)) << "choosing the current size saves nothing";

    gui_->Click(kNative);
    EXPECT_EQ(Scale(), 1.0f);
    EXPECT_EQ(runtime_->Snapshot().revision, 2u);
    EXPECT_TRUE(gui_->Shows("TopScreen: saved"));
    EXPECT_TRUE(Chosen(kNative));
    // Reading the file back through the loader checks what reached the disk; the snapshot above
    // only shows what the runtime holds in memory.
    TopScreenUiConfig saved;
    std::string error;
    ASSERT_TRUE(WexorNativeGame::LoadTopScreenUiConfig(path, &saved, &error)) << error;
    EXPECT_EQ(saved.hud_scale, 1.0f);

    gui_->Hover(kNative);
    EXPECT_TRUE(gui_->Shows("The game's own HUD size."));
    gui_->Hover(kOptimized);
    EXPECT_TRUE(gui_->Shows("The HUD sized for the single wide screen."));
}

TEST_F(TopScreenSettingsPanelTest, AFailedSaveKeepsTheSizeForTheSessionAndSaysSo) {
    // A regular file where the folder should be: the temporary cannot be created.
    std::ofstream(home_.Path() / "blocker") << "x";
    const std::filesystem::path path = home_.Path() / "blocker" / "hud.json";
    Open(path, 0.7f);
    gui_->Click(kNative);
    EXPECT_EQ(Scale(), 1.0f) << "the new size holds for the run";
    // The revision moves from 1 to 2 just as it does after a good save, so users of the snapshot
    // see the new size whether or not the write worked.
    EXPECT_EQ(runtime_->Snapshot().revision, 2u);
    EXPECT_TRUE(Chosen(kNative));
    const std::string status = gui_->TextStartingWith("HUD size applied for this session, but could not be saved: ");
    // Only the start of the text is compared, up to ".tmp."; whatever follows in the temporary's
    // name is left open.
    EXPECT_TRUE(
        status.starts_with("HUD size applied for this session, but could not be saved: cannot open "
                           "temporary TopScreen UI config: " +
                           path.string() + ".tmp."))
        << status;
    EXPECT_FALSE(gui_->Shows("TopScreen: saved"));
}

TEST_F(TopScreenSettingsPanelTest, WithoutAFileTheChoiceLivesForTheSession) {
    Open("", 1.0f);
    EXPECT_TRUE(gui_->Shows("TopScreen: session only"));
    gui_->Click(kOptimized);
    // Exact float equality holds because the button must store the same 0.7f value, not one
    // computed from a percentage with another rounding.
    EXPECT_EQ(Scale(), 0.7f);
    EXPECT_EQ(runtime_->Snapshot().revision, 2u);
    EXPECT_TRUE(Chosen(kOptimized));
    EXPECT_TRUE(gui_->Shows("TopScreen: session only"));
    EXPECT_EQ(gui_->TextStartingWith("HUD size applied"), "");
    EXPECT_FALSE(gui_->Shows("TopScreen: saved"));
}

// Stands outside the fixture because Open asserts that a tab was created, while here the expected
// result is null.
TEST(TopScreenSettingsPanel, NoRuntimeGivesNoTab) {
    EXPECT_EQ(WexorNativeGame::CreateTopScreenSettingsPanel(nullptr), nullptr);
}

}  // namespace
