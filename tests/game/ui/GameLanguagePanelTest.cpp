// The "Language" tab in headless frames over real game-language settings and their file: what the combo
// previews and marks, what a choice saves, when a restart is asked for, and how a failed save shows.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"
#include "game/language/GameLanguageSettings.h"
#include "game/ui/GameLanguagePanel.h"
#include "tests/frelk/wexor/settings_panel/support/PanelHarness.h"
#include "tests/vuri/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using WexorNativeGame::GameLanguage;
using WexorNativeGame::GameLanguageSettings;

// Expected in both states, with and without the restart request. The match is on the text, so a
// change of wording in the panel has to be made here too.
constexpr const char* kNote = "Language changes apply on the next full game start, not when loading a save state.";
constexpr const char* kRestart = "Restart required.";

// Runs the panel over settings stored in a temporary folder. The members depend on their order:
// path_ is built from folder_, and gui_ comes last, so it is destroyed before the tab its callback
// draws.
class GameLanguagePanelTest : public testing::Test {
protected:
    // Call it first in each test. The callback draws the tab under its label as ImGui ID, and the
    // first frame has to run before there are items to inspect.
    void Open(std::vector<GameLanguage> languages) {
        settings_ = std::make_shared<GameLanguageSettings>(path_, std::move(languages));
        tab_ = WexorNativeGame::CreateGameLanguagePanel(settings_);
        ASSERT_NE(tab_, nullptr);
        gui_ = std::make_unique<Frelk::Wexor::Testing::PanelHarness>([this] {
            ImGui::PushID(tab_->Label());
            tab_->Draw();
            ImGui::PopID();
        });
        gui_->Frame();
    }

    // Finds the preview by position, as the item recorded right after the combo. The bound i + 1 <
    // size also covers an empty list and a combo that is the last item.
    std::string Preview() const {
        const auto& items = gui_->Items();
        for (std::size_t i = 0; i + 1 < items.size(); ++i) {
            if (items[i].label == "Game language") {
                return items[i + 1].label;  // the combo's preview follows it
            }
        }
        return "<no combo>";
    }

    // Parses the file on each call, so it shows what was really saved. A missing "selected" gives
    // an empty string, but a missing file makes the parser throw.
    std::string StoredSelection() const {
        std::ifstream file(path_);
        return nlohmann::json::parse(file).value("selected", "");
    }

    vuri_test::TempDir folder_;
    fs::path path_ = folder_.Path() / "config" / "game_language.json";
    std::shared_ptr<GameLanguageSettings> settings_;
    std::shared_ptr<Frelk::Wexor::GraphicsSettingsPanelTab> tab_;
    std::unique_ptr<Frelk::Wexor::Testing::PanelHarness> gui_;
};

TEST_F(GameLanguagePanelTest, ChoosingALanguageSavesItAndAsksForARestartUntilTheRunningOneIsChosenAgain) {
    // With no file saved yet, the first entry is the selected one here.
    Open({{"en", "English", 1}, {"de", "Deutsch", 3}, {"fr", "Francais", 2}});
    EXPECT_STREQ(tab_->Label(), "Language");
    EXPECT_STREQ(tab_->Group(), "Game");
    EXPECT_EQ(Preview(), "English");
    EXPECT_TRUE(gui_->Shows(kNote));
    EXPECT_FALSE(gui_->Shows(kRestart));

    gui_->Click("Game language");
    ASSERT_TRUE(gui_->Shows("Deutsch"));
    EXPECT_TRUE(gui_->Find("English")->selected);
    EXPECT_FALSE(gui_->Find("Deutsch")->selected);
    // An open combo can show a label both as preview and as list entry; taking the last match
    // picks the list entry.
    gui_->ClickLast("Deutsch");
    EXPECT_EQ(settings_->Selected(), "de");
    EXPECT_EQ(StoredSelection(), "de");
    EXPECT_EQ(Preview(), "Deutsch");
    EXPECT_TRUE(gui_->Shows(kRestart));

    gui_->Click("Game language");
    gui_->ClickLast("English");  // the language the game runs in
    EXPECT_EQ(StoredSelection(), "en");
    EXPECT_FALSE(gui_->Shows(kRestart));
    EXPECT_TRUE(gui_->Shows(kNote));
}

// Selection is stored by id, not by list position, so entries sharing an id are marked together.
TEST_F(GameLanguagePanelTest, ThePreviewNamesTheLastLanguageWithTheSelectedId) {
    // Two folders of one language id, as US and EU English are; the later label names it.
    Open({{"en", "English (US)", 1}, {"en", "English (EU)", 1}, {"de", "Deutsch", 3}});
    EXPECT_EQ(Preview(), "English (EU)");
    gui_->Click("Game language");
    EXPECT_TRUE(gui_->Find("English (US)")->selected);
    EXPECT_TRUE(gui_->Find("English (EU)")->selected);
    EXPECT_FALSE(gui_->Find("Deutsch")->selected);
}

TEST_F(GameLanguagePanelTest, AFailedSaveShowsItsErrorOnTheNextFrame) {
    Open({{"en", "English", 1}, {"de", "Deutsch", 3}});
    ASSERT_EQ(settings_->LastError(), "");
    // The file's folder becomes a regular file, so the save fails even as root.
    fs::remove_all(path_.parent_path());
    std::ofstream(path_.parent_path()) << "not a folder";
    gui_->Click("Game language");
    gui_->ClickLast("Deutsch");
    ASSERT_NE(settings_->LastError(), "");
    // The error stays visible next to the unchanged selection: a choice that could not be saved is
    // not kept, so no restart is asked for.
    EXPECT_EQ(gui_->TextStartingWith("Could not save language: "),
              "Could not save language: " + settings_->LastError());
    EXPECT_EQ(settings_->Selected(), "en");
    EXPECT_EQ(Preview(), "English");
    EXPECT_FALSE(gui_->Shows(kRestart));
}

// The factory returns null instead of a tab that would have nothing to show.
TEST(GameLanguagePanel, NullSettingsGiveNoTab) {
    EXPECT_EQ(WexorNativeGame::CreateGameLanguagePanel(nullptr), nullptr);
}

}  // namespace
