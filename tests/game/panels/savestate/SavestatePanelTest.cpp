// The "Save states" tab in headless frames over a real library in a temporary folder: what its buttons
// post, what they offer without a last state or in fixed mode, the state table and its highlight, and the
// browser's folder and state-file choices.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>

#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"
#include "game/savestate/SavestateLibrary.h"
#include "game/panels/savestate/SavestatePanel.h"
#include "tests/frelk/wexor/settings_panel/support/PanelHarness.h"
#include "tests/vuri/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace WexorNativeGame;

// Drives the panel the way a user would and checks both what is drawn and what reaches the
// library. Each test puts files in a temporary folder, opens the tab over a real library, then
// clicks or types through the headless harness. Effects are read back from the next drawn items,
// from the library's last state and folder, or from the request it holds. A change made directly
// on the library shows only once another frame is drawn.
class SavestatePanelTest : public testing::Test {
protected:
    // A non-empty `quickState` puts the library in fixed mode. Files a test wants in the first
    // listing must exist before this call, as it draws a frame at the end.
    void Open(const fs::path& quickState = {}) {
        library_ = std::make_shared<SavestateLibrary>(Prefs(), home_.Path() / "states", quickState);
        tab_ = CreateSavestatePanel(library_);
        ASSERT_NE(tab_, nullptr);
        gui_ = std::make_unique<Frelk::Wexor::Testing::PanelHarness>([this] {
            // The label is pushed as an identifier scope around the draw, so the harness sees the
            // tab's items under it.
            ImGui::PushID(tab_->Label());
            tab_->Draw();
            ImGui::PopID();
        });
        gui_->Frame();
    }

    fs::path Prefs() const { return home_.Path() / "savestates.json"; }

    // A missing item fails the test here and also returns false, so `EXPECT_FALSE(Disabled(...))`
    // cannot pass silently on a mistyped label.
    bool Disabled(const std::string& label) const {
        const auto item = gui_->Find(label);
        EXPECT_TRUE(item.has_value()) << label;
        return item && item->disabled;
    }

    bool Selected(const std::string& label) const {
        const auto item = gui_->Find(label);
        EXPECT_TRUE(item.has_value()) << label;
        return item && item->selected;
    }

    // The size matters because the table's summary adds up bytes. The stream is a temporary, so
    // the file is closed and complete when this returns.
    void State(const std::string& name, std::size_t bytes) {
        fs::create_directories(home_.Path() / "states");
        std::ofstream(home_.Path() / "states" / name, std::ios::binary) << std::string(bytes, 'x');
    }

    // Members are destroyed in reverse order: the harness goes first, as its callback uses `tab_`,
    // and the folder goes last, after the library working in it.
    vuri_test::TempDir home_;
    std::shared_ptr<SavestateLibrary> library_;
    std::shared_ptr<Frelk::Wexor::GraphicsSettingsPanelTab> tab_;
    std::unique_ptr<Frelk::Wexor::Testing::PanelHarness> gui_;
};

TEST_F(SavestatePanelTest, WithoutALastStateTheLoadButtonsAreDisabledAndSavesArePosted) {
    Open();
    EXPECT_STREQ(tab_->Label(), "Save states");
    EXPECT_STREQ(tab_->Group(), "Game");
    EXPECT_TRUE(gui_->Shows("Last state: none yet"));
    EXPECT_TRUE(Disabled("Load last state (F8)"));
    EXPECT_TRUE(Disabled("Load last state + settings (Shift+F8)"));
    EXPECT_FALSE(Disabled("Choose a state file..."));
    EXPECT_TRUE(gui_->Shows("Folder: " + (home_.Path() / "states").string() + " (default)"));
    EXPECT_TRUE(Disabled("Use default folder"));
    // The state folder was never created, and a missing folder counts as an empty one.
    EXPECT_TRUE(gui_->Shows("0 states, 0.0 MB"));
    EXPECT_FALSE(gui_->Shows("Status"));

    gui_->Click("Save state + settings (Shift+F5)");
    auto request = library_->TakeRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->kind, SavestateRequestKind::Save);
    EXPECT_TRUE(request->withSettings);
    // The panel names no file for a save; the path stays empty.
    EXPECT_TRUE(request->path.empty());
    // Clicking a disabled load button posts nothing.
    gui_->Click("Load last state (F8)");
    // The save request was consumed by the first take, so anything found here would come from the
    // disabled button.
    EXPECT_FALSE(library_->TakeRequest());

    library_->Report(false, "Save state failed: disk full");
    gui_->Frame();
    EXPECT_TRUE(gui_->Shows("Status"));
    const auto failed = gui_->Find("Save state failed: disk full");
    ASSERT_TRUE(failed);
    // Only a nonzero colour is required, so the shade can change without breaking this test.
    EXPECT_NE(failed->colour, 0u);
}

TEST_F(SavestatePanelTest, FixedModeOffersNeitherFolderControlsNorTheList) {
    const fs::path quick = home_.Path() / "quick" / "run.wexorsav";
    Open(quick);
    EXPECT_TRUE(gui_->Shows("Fixed file (--quick-state): " + quick.string()));
    EXPECT_FALSE(gui_->Shows("Browse...##SavestateFolder"));
    EXPECT_FALSE(gui_->Shows("Use default folder"));
    EXPECT_FALSE(gui_->Shows("States in this folder"));
    EXPECT_TRUE(Disabled("Choose a state file..."));
    // Neither the quick file nor its folder exists here: in fixed mode the path alone makes it the
    // last state and enables loading.
    EXPECT_TRUE(gui_->Shows("Last state: run.wexorsav"));
    EXPECT_FALSE(Disabled("Load last state (F8)"));
    gui_->Click("Load last state (F8)");
    const auto request = library_->TakeRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->kind, SavestateRequestKind::Load);
    EXPECT_FALSE(request->withSettings);
}

TEST_F(SavestatePanelTest, TheTableHighlightsTheLastStateAndARowChoosesIt) {
    State("one.wexorsav", 1048576);
    State("two+settings.wexorsav", 2097152);
    State("three.wexorsav", 2097152);
    State("other.txt", 5);
    Open();
    // 1048576 + 2097152 + 2097152 = 5242880 bytes, which is 5.0 MB. The count of 3 shows that
    // other.txt is left out.
    EXPECT_TRUE(gui_->Shows("3 states, 5.0 MB"));
    EXPECT_TRUE(gui_->Shows("Select a state to use with Load last state."));
    EXPECT_FALSE(Selected("one.wexorsav"));
    library_->SetLastState(home_.Path() / "states" / "one.wexorsav");
    gui_->Frame();
    EXPECT_TRUE(Selected("one.wexorsav"));
    EXPECT_FALSE(Selected("three.wexorsav"));
    EXPECT_TRUE(gui_->Shows("Last state: one.wexorsav"));
    // The file name has no "+settings", yet loading with settings is offered: the name does not
    // decide it.
    EXPECT_FALSE(Disabled("Load last state + settings (Shift+F8)"));

    gui_->Click("three.wexorsav");
    EXPECT_TRUE(Selected("three.wexorsav"));
    EXPECT_FALSE(Selected("one.wexorsav"));
    // The choice reaches the preferences file on the click itself, with no separate save step.
    EXPECT_NE(vuri_test::ReadFile(Prefs()).find("three.wexorsav"), std::string::npos);

    // A new state shows within the 2 s of the listing, at once with "Refresh".
    State("four.wexorsav", 10);
    gui_->Frame();
    // This relies on the steps since the last listing taking less than 2 s.
    EXPECT_FALSE(gui_->Shows("four.wexorsav"));
    gui_->Click("Refresh");
    EXPECT_TRUE(gui_->Shows("four.wexorsav"));
    // Ten more bytes raise the count but vanish in the rounding to one decimal.
    EXPECT_TRUE(gui_->Shows("4 states, 5.0 MB"));
}

TEST_F(SavestatePanelTest, TheFolderBrowserOpensAtTheNearestParentAndChoosesAFolder) {
    fs::create_directories(home_.Path() / "picked");
    Open();  // the state folder does not exist yet
    // "states" is missing, so the browser starts in its parent, where "picked" lies.
    gui_->Click("Browse...##SavestateFolder");
    EXPECT_TRUE(gui_->Shows("Use this folder"));
    EXPECT_TRUE(gui_->Shows("[folder] picked"));
    EXPECT_FALSE(gui_->Shows("savestates.json"));
    // A typed path that does not exist: the system's message and nothing listed; "Up" goes to its parent.
    gui_->Type("##SavestateBrowsePath", "/missing");
    gui_->Click("Go");
    EXPECT_FALSE(gui_->Shows("[folder] picked"));
    const auto error = gui_->Find("No such file or directory");
    ASSERT_TRUE(error);
    EXPECT_NE(error->colour, 0u);
    gui_->Click("Up");
    EXPECT_TRUE(gui_->Shows("[folder] picked"));
    EXPECT_FALSE(gui_->Shows("No such file or directory"));
    gui_->ClickLast("[folder] picked");
    // The click enters "picked", which is empty, so its own entry disappears. The library's folder
    // changes only with "Use this folder".
    EXPECT_FALSE(gui_->Shows("[folder] picked"));
    gui_->Click("Use this folder");
    EXPECT_FALSE(gui_->Shows("Use this folder"));
    EXPECT_EQ(library_->Directory(), home_.Path() / "picked");
    EXPECT_TRUE(gui_->Shows("Folder: " + (home_.Path() / "picked").string()));
    EXPECT_FALSE(Disabled("Use default folder"));

    gui_->Click("Use default folder");
    EXPECT_TRUE(library_->UsingDefaultDirectory());
    EXPECT_TRUE(Disabled("Use default folder"));
}

TEST_F(SavestatePanelTest, TheStateFileBrowserOnlyChoosesTheLastState) {
    State("b.wexorsav", 1);
    State("a.wexorsav", 1);
    State("notes.txt", 1);
    fs::create_directories(home_.Path() / "states" / "sub");
    Open();
    gui_->Click("Choose a state file...");
    // "Cancel" serves as the sign that the browser is open, since "Use this folder" is absent when
    // choosing a file.
    ASSERT_TRUE(gui_->Shows("Cancel"));
    EXPECT_FALSE(gui_->Shows("Use this folder"));
    EXPECT_TRUE(gui_->Shows("[folder] sub"));
    EXPECT_FALSE(gui_->Shows("notes.txt"));
    // The same name is also a row of the state table, so the last match is clicked to hit the
    // browser's entry.
    gui_->ClickLast("b.wexorsav");
    EXPECT_FALSE(gui_->Shows("Cancel"));
    ASSERT_TRUE(library_->LastState());
    EXPECT_EQ(*library_->LastState(), home_.Path() / "states" / "b.wexorsav");
    EXPECT_FALSE(library_->TakeRequest()) << "choosing is not loading";

    gui_->Click("Choose a state file...");
    gui_->Click("Cancel");
    EXPECT_FALSE(gui_->Shows("Cancel"));
}

// Callers must check for null before using the tab. The fixture is not needed, as nothing is
// drawn.
TEST(SavestatePanel, NoLibraryGivesNoTab) {
    EXPECT_EQ(CreateSavestatePanel(nullptr), nullptr);
}

}  // namespace
