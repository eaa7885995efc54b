// The front end's four tabs in headless frames over the process-wide settings, initialised from a real
// manifest and a real engine configuration in a temporary home: what each tab shows, what a choice
// saves, and how a refusal looks. The settings and the engine context are process-wide, so these cases
// run in their own CTest entry (game_frontend_panel).

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "frelk/wexor/settings_panel/PanelWidgetRecord.h"
#include "game/ui/frontend/SolvaneFrontendPanel.h"
#include "game/ui/frontend/SolvaneFrontendSettings.h"
#include "tests/frelk/wexor/settings_panel/support/PanelHarness.h"
#include "tests/game/ui/frontend/support/FrontendManifestFiles.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/support/TempDir.h"
#include "tests/vuri/support/TestContext.h"
#include "vuri/Context.h"
#include "vuri/config/Config.h"

namespace {

using Frelk::Wexor::PanelWidgetItem;
using Frelk::Wexor::PanelWidgetKind;
using Frelk::Wexor::Testing::PanelHarness;

// Compared as a whole with the first item drawn, so it has to match the panel's wording exactly.
constexpr const char* kSaveFailed = "Could not save settings. Your previous selection remains active.";

class SolvaneFrontendPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("game_frontend_panel");
        vuri_test::CreateTestContext(home_);
    }
    // The harness goes first because its draw function works on the process-wide settings and
    // context. The context is then destroyed so that the next test can create its own.
    void TearDown() override {
        gui_.reset();
        Vuri::Context::DestroyInstance();
    }

    // Saves a block with these values (the rest 0, HUD size and camera distance 2) and initialises.
    void Initialize(const nlohmann::json& values, const std::vector<std::string>& extra = {}) {
        nlohmann::json block = {{"schema", 1}};
        // Every known key gets a value, so a test names only the settings it cares about.
        for (const char* key : SolvaneFrontend::Keys) {
            block[key] = 0;
        }
        block["hud_size"] = 2;
        block["camera_distance"] = 2;
        // An empty pair of braces arrives as a JSON null. Merging a null would replace the whole
        // block with null, so only objects are merged.
        if (values.is_object()) {
            block.merge_patch(values);
        }
        // The block is stored before the settings are initialised, so that they start from these
        // values.
        ASSERT_TRUE(Vuri::Context::GetRawInstance()->GetConfig()->SetBlock("Oxbrim", block));
        WexorTestSupport::WriteFrontendManifest(manifest_, WexorTestSupport::FrontendSection(extra));
        // The settings object is shared by the whole process, so calling this again within a test
        // replaces the earlier state.
        SolvaneFrontend::Current().Initialize(manifest_);
    }

    // Makes the tab for this label and draws one frame, so that its items can be inspected at
    // once. The draw function reads tab_ through this fixture, and the label serves as an ImGui ID
    // scope around the tab's widgets.
    void Open(const char* label) {
        tab_ = SolvaneFrontend::MakePanel(label);
        // Without this the new harness would be built before the assignment released the old one,
        // and two would exist for a moment.
        gui_.reset();  // one headless context at a time
        gui_ = std::make_unique<PanelHarness>([this] {
            ImGui::PushID(tab_->Label());
            tab_->Draw();
            ImGui::PopID();
        });
        gui_->Frame();
    }

    // The block as the configuration file holds it.
    nlohmann::json Stored() const {
        Vuri::Config stored(Vuri::Context::GetRawInstance()->GetConfig()->GetPath());
        return stored.GetNestedJson()["Oxbrim"];
    }

    // Keeps text items only, in drawing order. Checkboxes are left out, which is why "Motion
    // aiming" is looked up separately.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const PanelWidgetItem& item : gui_->Items()) {
            if (item.kind == PanelWidgetKind::Text) {
                texts.push_back(item.label);
            }
        }
        return texts;
    }

    vuri_test::TempDir home_;
    std::filesystem::path manifest_ = home_.Path() / "manifest.json";
    std::shared_ptr<SolvaneFrontend::Panel> tab_;
    std::unique_ptr<PanelHarness> gui_;
};

TEST_F(SolvaneFrontendPanelTest, EachTabShowsItsRowsWithTheirHelpLines) {
    // The two values differ from the defaults so that their previews stand out: camera distance 1
    // shows " 87.5%" and movement speed 2 shows "+20%". HUD size keeps its 2 and shows " 100%".
    Initialize({{"camera_distance", 1}, {"movement_speed", 2}}, {"ManualJump_Set"});
    ASSERT_TRUE(SolvaneFrontend::Current().Initialized()) << SolvaneFrontend::Current().Error();
    struct Case {
        const char* tab;
        std::vector<std::string> texts;  // labels, combo previews and help lines in drawing order
    };
    const std::vector<Case> cases = {
        {"Camera", {"Camera distance", " 87.5%", "Exploration camera; walls still limit distance."}},
        {"Oxbrim controls",
         {"Targeting mode", "Hold", "Choose how targeting stays active.", "First-person camera", "Normal",
          "Vertical controls for looking and aiming.", "Free-camera inversion", "Normal",
          "Right-stick exploration camera."}},
        {"HUD", {"HUD size", " 100%", "Changes gameplay HUD size independently of this menu."}},
        {"Quality of life",
         {"Movement speed", "+20%", "Walking and running; other actions stay normal.", "Roll speed", "Normal",
          "Increases roll speed and distance.", "Roll recovery", "Normal",
          "Shortens the final recovery of a forward roll.", "Manual jump", "Off",
          "Jump while standing or moving on the ground. Choosing X moves its equipped item to ZR."}},
        {"Elsewhere", {}},
    };
    for (const Case& c : cases) {
        Open(c.tab);
        // No tab belongs to a group, not even the one with an unknown label, which draws no text.
        EXPECT_EQ(tab_->Group(), nullptr);
        EXPECT_EQ(Texts(), c.texts) << c.tab;
    }
    Open("Oxbrim controls");
    ASSERT_TRUE(gui_->Shows("Motion aiming"));
    const std::vector<PanelWidgetItem> help = gui_->FindAll("Choose how targeting stays active.");
    ASSERT_EQ(help.size(), 1u);
    // Ordinary help lines use the style's colour for disabled text, though the rows themselves are
    // enabled.
    EXPECT_EQ(help[0].colour, ImGui::ColorConvertFloat4ToU32(ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled)));
    Open("Quality of life");
    EXPECT_EQ(
        gui_->Find("Jump while standing or moving on the ground. Choosing X moves its equipped item to ZR.")->colour,
        0u)
        << "the manual-jump help is in the text colour";

    // Without "ManualJump_Set" the row is not there.
    Initialize({});
    Open("Quality of life");
    EXPECT_FALSE(gui_->Shows("Manual jump"));
    EXPECT_FALSE(gui_->Shows("##manual_jump"));
}

// The stored value is inverted: 0 means that motion aiming is on, so the first click switches it
// off and stores 1.
TEST_F(SolvaneFrontendPanelTest, MotionAimingIsOnForZeroAndAClickStoresOneThenZero) {
    Initialize({{"motion_control", 0}});
    Open("Oxbrim controls");
    gui_->Click("Motion aiming");
    // Value takes a setting's position: 2 is motion_control here, and the tests below use 3 for
    // hud_size and 4 for camera_distance.
    EXPECT_EQ(SolvaneFrontend::Current().Value(2), 1);
    EXPECT_EQ(Stored()["motion_control"], 1);
    gui_->Click("Motion aiming");
    EXPECT_EQ(SolvaneFrontend::Current().Value(2), 0);
    EXPECT_EQ(Stored()["motion_control"], 0);
    // Saving a setting keeps the block's schema entry.
    EXPECT_EQ(Stored()["schema"], 1);
}

TEST_F(SolvaneFrontendPanelTest, AComboChoiceIsSavedAndTheManualJumpComboSavesItsMode) {
    Initialize({}, {"ManualJump_Set"});
    Open("HUD");
    // The first click opens the combo, since its entries exist only while it is open. The second
    // picks one.
    gui_->Click("##value");
    gui_->ClickLast(" 125%");
    // HUD size started at 2, " 100%", and the next entry, " 125%", is stored as 3.
    EXPECT_EQ(SolvaneFrontend::Current().Value(3), 3);
    EXPECT_EQ(Stored()["hud_size"], 3);
    EXPECT_TRUE(gui_->Shows(" 125%")) << "the preview follows";

    Open("Quality of life");
    gui_->Click("##manual_jump");
    gui_->ClickLast("X");
    EXPECT_EQ(SolvaneFrontend::Current().ManualJump(), 2);
    EXPECT_EQ(Stored()["manual_jump"], 2);
    // The earlier choice is still in the file, so saving the jump mode does not overwrite the
    // other settings.
    EXPECT_EQ(Stored()["hud_size"], 3);
}

TEST_F(SolvaneFrontendPanelTest, UninitialisedTabsAreGreyedOutUnderTheError) {
    // Writes broken JSON in place of a manifest. An earlier test in this process may have left the
    // settings initialised, so the failed call must also clear that state.
    std::ofstream(manifest_) << "{ not json";
    SolvaneFrontend::Current().Initialize(manifest_);
    ASSERT_FALSE(SolvaneFrontend::Current().Initialized());
    Open("Camera");
    const std::vector<PanelWidgetItem>& items = gui_->Items();
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[0].label, SolvaneFrontend::Current().Error()) << "the error comes first";
    // The error is drawn outside the greyed-out part, so it stays readable.
    EXPECT_FALSE(items[0].disabled);
    ASSERT_TRUE(gui_->Find("##value").has_value());
    EXPECT_TRUE(gui_->Find("##value")->disabled);
    gui_->Click("##value");
    EXPECT_FALSE(gui_->Shows(" 150%")) << "a disabled combo does not open";
}

TEST_F(SolvaneFrontendPanelTest, AChoiceThatCannotBeSavedSnapsBackAndSaysSo) {
    // Camera distance 2 shows as " 100%", the value that has to survive the failed save.
    Initialize({{"camera_distance", 2}});
    // From now on the configuration cannot be saved: its folder is a regular file.
    Vuri::Context::DestroyInstance();
    std::ofstream(home_.Path() / "blocker") << "not a folder";
    // Only the context is replaced. The settings are not initialised again, so they keep their
    // values and meet the unusable path when they first save.
    Vuri::Context* context = Vuri::Context::CreateUninitializedInstance("Test", "test", "blocker/settings.json");
    // Loading succeeds although the file cannot exist, so the failure appears only at the save.
    ASSERT_TRUE(context->InitConfiguration());

    Open("Camera");
    gui_->Click("##value");
    gui_->ClickLast(" 150%");
    // The value in memory stays at 2 as well, so the game does not run with a choice that was
    // never stored.
    EXPECT_EQ(SolvaneFrontend::Current().Value(4), 2);
    ASSERT_FALSE(gui_->Items().empty());
    EXPECT_EQ(gui_->Items()[0].label, kSaveFailed);
    EXPECT_TRUE(gui_->Shows(" 100%")) << "the combo shows the previous value";
    EXPECT_FALSE(gui_->Shows(" 150%"));
}

}  // namespace
