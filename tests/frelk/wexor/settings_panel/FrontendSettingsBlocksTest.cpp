// The General, Audio and HUD blocks with a real engine context: live values change at once, the
// configuration only on a slider's release or a click. Runs in its own process (settings_panel.cmake).
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/frelk/wexor/settings_panel/support/FakeSaveSync.h"
#include "tests/frelk/wexor/settings_panel/support/PanelUnderTest.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/support/TempDir.h"
#include "tests/vuri/support/TestContext.h"
#include "vuri/Context.h"
#include "vuri/audio/OutputControls.h"
#include "vuri/config/Config.h"

namespace Frelk::Wexor {
namespace {

// Runs the General, Audio and HUD pages against a real engine context whose home is a temporary
// directory. Live values are process globals, so SetUp gives the sound, menu size and save sync
// ones a known start. Tests operate the controls through PanelUnderTest, compare the globals at
// once, and use Stored to see what has reached the configuration file. The cloud save test goes to
// a recording fake instead.
class FrontendSettingsBlocksTest : public testing::Test {
protected:
    void SetUp() override {
        // Comes first, so that the engine context is not created in a process shared with other
        // tests.
        WEXOR_REQUIRE_ISOLATED("frelk_settings_panel_frontend_config");
        vuri_test::CreateTestContext(home);
        Solvane::OutputVolume.store(1.0f);
        Solvane::OutputMuted.store(false);
        SolvaneFrontend::MenuSize = 1.0f;
        Testing::SaveSync() = {};
    }
    // The context is a process-wide instance and has to go before the next test creates its own.
    void TearDown() override { Vuri::Context::DestroyInstance(); }

    // The configuration as written to its file.
    std::shared_ptr<Vuri::Config> Stored() {
        // Loads a new Config from the path on each call. Asking the live one would also show
        // values that were set but never saved.
        return std::make_shared<Vuri::Config>(Vuri::Context::GetRawInstance()->GetConfig()->GetPath());
    }

    // Being a member, the directory outlives TearDown, so the context is destroyed while its files
    // still exist.
    vuri_test::TempDir home;
};

TEST_F(FrontendSettingsBlocksTest, DraggingVolumeChangesTheSoundAtOnceAndStoresItOnRelease) {
    Testing::PanelUnderTest test(Testing::kAudioPage);
    // The button stays down after the drag, so the checks up to Release see the slider while it is
    // held.
    test.harness.PressAndDrag("Volume", -200.0f, 4);
    const float dragged = Solvane::OutputVolume.load();
    EXPECT_LT(dragged, 1.0f);
    // The fallback -1 lies outside the volume range; getting it back means the key is not in the
    // file yet.
    EXPECT_EQ(Stored()->GetFloat("Audio.Volume", -1.0f), -1.0f);
    test.harness.Release();
    EXPECT_FLOAT_EQ(Stored()->GetFloat("Audio.Volume", -1.0f), dragged);

    test.harness.Click("Mute audio");
    EXPECT_TRUE(Solvane::OutputMuted.load());
    EXPECT_TRUE(Stored()->GetBool("Audio.Muted", false));
}

TEST_F(FrontendSettingsBlocksTest, MenuSizeIsStoredOnReleaseAndByItsResetButton) {
    Testing::PanelUnderTest test(Testing::kGeneralPage);
    test.harness.PressAndDrag("Menu size", 150.0f, 3);
    EXPECT_GT(SolvaneFrontend::MenuSize, 1.0f);
    EXPECT_EQ(Stored()->GetFloat("Interface.Scale", -1.0f), -1.0f);
    test.harness.Release();
    EXPECT_FLOAT_EQ(Stored()->GetFloat("Interface.Scale", -1.0f), SolvaneFrontend::MenuSize);

    // The button has no drag to wait for: one click sets the live size and writes 1.0 to the file.
    test.harness.Click("Reset menu size");
    EXPECT_EQ(SolvaneFrontend::MenuSize, 1.0f);
    EXPECT_EQ(Stored()->GetFloat("Interface.Scale", -1.0f), 1.0f);
}

TEST_F(FrontendSettingsBlocksTest, TheDialogueFontIsStoredAndAsksForARestartWhenItDiffersFromTheLoadedOne) {
    SolvaneFrontend::ActiveDialogueFontWeight = "bold";
    // The inner scope ends the first panel before the availability changes, so the second one
    // starts with the choices enabled.
    SolvaneFrontend::DialogueFontChoicesAvailable = false;
    {
        Testing::PanelUnderTest test(Testing::kHudPage);
        EXPECT_TRUE(test.harness.Find("Dialogue font")->disabled);
        EXPECT_TRUE(test.harness.Shows("Update game setup to enable both dialogue fonts."));
    }
    SolvaneFrontend::DialogueFontChoicesAvailable = true;
    Testing::PanelUnderTest test(Testing::kHudPage);
    EXPECT_TRUE(test.harness.Shows("Regular and Bold use the same sharp dialogue rendering."));
    test.harness.Click("Dialogue font");
    test.harness.Click("Regular");
    // Regular is stored while bold is the loaded font; this difference is what brings up the
    // restart message.
    EXPECT_EQ(Stored()->GetString("Interface.DialogueFontWeight", ""), "regular");
    EXPECT_TRUE(test.harness.Shows("Restart the app to apply your dialogue font. Save your game first."));
}

TEST_F(FrontendSettingsBlocksTest, TheCloudSaveBlockReachesTheSaveSyncFunctions) {
    Testing::FakeSaveSync& sync = Testing::SaveSync();
    // Longer than the panel displays: of the 500 characters, 383 are expected on screen.
    sync.status = std::string(500, 's');
    SolvaneFrontend::StartupVisible = false;
    Testing::PanelUnderTest test(Testing::kGeneralPage);
    EXPECT_TRUE(test.harness.Shows(std::string(383, 's')));
    // The button appears after sync has been switched on, which is why the checkbox is clicked
    // first.
    EXPECT_FALSE(test.harness.Shows("Sync now"));

    test.harness.Click("Sync game saves with iCloud");
    test.harness.Click("Sync now");
    // The whole call list is compared, so an additional or repeated call fails as well.
    EXPECT_EQ(sync.calls, (std::vector<std::string>{"SetEnabled(1)", "Request"}));

    sync.conflict = true;
    test.harness.Frame();
    // The conflict can be resolved on the startup screen only; with StartupVisible false the
    // button is drawn but disabled.
    EXPECT_TRUE(test.harness.Find("Use iCloud saves")->disabled);
    EXPECT_TRUE(test.harness.Shows("Restart to the app startup screen to choose saves safely."));
    SolvaneFrontend::StartupVisible = true;
    test.harness.Frame();
    test.harness.Click("Use iCloud saves");
    EXPECT_EQ(sync.calls.back(), "Resolve(1)");
}

}  // namespace
}  // namespace Frelk::Wexor
