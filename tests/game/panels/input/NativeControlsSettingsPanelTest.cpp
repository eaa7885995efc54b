// The controls tab in headless frames over the real configuration runtime: clicks and typing aimed at
// the recorded widgets, the controls file read back by Python's json module.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "game/input/NativeControlConfigFile.h"
#include "tests/game/panels/input/support/ControlsPanelFixture.h"

namespace {

using DuomarRecomp::Input::ControlProfile;
using DuomarRecomp::Input::KeyboardKey;
using WexorNativeGame::NativeControlConfig;
using WexorNativeGame::TopScreenUiConfig;
using WexorNativeGame::TopScreenUiConfigRuntime;

// Clicks and types in the tab, then compares what it draws, what the runtime's snapshot holds and
// what was written to disk. A test first calls Open with a starting configuration, and with a
// single-screen runtime if it needs those sections. An edit is committed by the click itself. If
// the commit fails, the tab keeps the edit as unsaved while the runtime stays on its old values,
// until Save controls retries it or Revert changes drops it.
constexpr std::size_t kA = static_cast<std::size_t>(WexorNativeGame::NativeControlAction::A);

class NativeControlsSettingsPanelTest : public testing::Test, protected controls_panel_test::ControlsPanelFixture {
protected:
    // Binding rows share the label X##Clear, so counting it gives the number of rows drawn.
    int Count(const std::string& label) const { return static_cast<int>(harness_->FindAll(label).size()); }
};

TEST_F(NativeControlsSettingsPanelTest, ClearingABindingEmptiesOnlyTheSlotsOfTheView) {
    Open(WexorNativeGame::NativeControlDefaults());
    const std::string a = "d['bindings']['a']";
    // "A" is the first row drawn: the game buttons come first.
    Gui().Click("X##Clear");
    // The keyboard view owns both key slots, so one clear empties primary and secondary together.
    // The mouse and gamepad slots keep their defaults, and the edit turns the profile to custom.
    EXPECT_EQ(ControlsField(a + "['keyboard_primary'], " + a + "['keyboard_secondary'], " + a + "['mouse'], " + a +
                            "['gamepad'], d['profile']"),
              "none none left a custom");
    EXPECT_TRUE(Gui().Shows("No pending changes"));

    // Switching the view changes which slot the same clear button empties; the first row is still
    // action A.
    Gui().Click("Mouse");
    Gui().Click("X##Clear");
    EXPECT_EQ(ControlsField(a + "['mouse'], " + a + "['gamepad']"), "none a");

    Gui().Click("Controller");
    Gui().Click("X##Clear");
    // The gamepad binding of B is read as well, to show that a clear stays within its own row.
    EXPECT_EQ(ControlsField(a + "['mouse'], " + a + "['gamepad'], d['bindings']['b']['gamepad']"), "none none b");
    // After a clear in all three views nothing of the binding is left: it equals a
    // default-constructed one.
    EXPECT_EQ(controls_->Snapshot().config.bindings[kA], DuomarRecomp::Input::HostBinding{});
}

TEST_F(NativeControlsSettingsPanelTest, TheFilterShowsTheMatchingGroupsAndRowsOnly) {
    Open(WexorNativeGame::NativeControlDefaults());
    // The unfiltered count is the baseline that the filter below cuts to 4. It changes when an
    // action is added or removed.
    EXPECT_EQ(Count("X##Clear"), 25);
    // Typed in capitals to show that the tab's filter ignores case, as the rows are labelled "Look
    // up" and so on.
    Gui().Type("##ActionFilter", "LOOK");
    EXPECT_TRUE(Gui().Shows("Look directions"));
    for (const char* hidden : {"Game buttons", "D-pad", "Menu shortcuts", "Movement", "Move forward"}) {
        EXPECT_FALSE(Gui().Shows(hidden)) << hidden;
    }
    for (const char* row : {"Look up", "Look down", "Look left", "Look right"}) {
        EXPECT_TRUE(Gui().Shows(row)) << row;
    }
    EXPECT_EQ(Count("X##Clear"), 4);
    EXPECT_FALSE(Gui().Shows("No matching controls"));

    // Three more characters: "LOOKzzz" matches nothing.
    Gui().Type("##ActionFilter", "zzz");
    // The message stands in for the rows, so an empty result is not mistaken for a broken list.
    EXPECT_TRUE(Gui().Shows("No matching controls"));
    EXPECT_EQ(Count("X##Clear"), 0);
}

TEST_F(NativeControlsSettingsPanelTest, TheControllerPresetKeepsTheControllerAndItsCalibration) {
    NativeControlConfig config = WexorNativeGame::NativeControlDefaults();
    config.profile = ControlProfile::Custom;
    config.controller_guid = "0300000034120000010000000000";
    config.controller_serial = "a1b2c3";
    config.controller_touchpad_enabled = false;
    config.controller_touchpad_index = 3;
    config.calibration_controller_guid = config.controller_guid;
    config.calibration_controller_serial = "a1b2c3";
    config.gyroscope_bias_dps = {0.5f, -0.25f, 1.0f};
    config.accelerometer_neutral = {0.0f, -0.5f, -0.5f};
    // Not tied to the controller, so the preset must reset it; the last file check expects False.
    config.invert_y = true;
    Open(config);
    HideBindingRows();

    Gui().Click("Control presets");
    EXPECT_TRUE(Gui().Shows("Custom"));
    Gui().Click("Presets...");
    EXPECT_TRUE(Gui().Shows("Replace bindings and device settings?"));
    // Opens the combo, so that its entries are recorded and the next click can find one.
    Gui().Click("##Preset");
    Gui().ClickLast("Controller");  // the combo's entry, not the view button
    Gui().Click("Apply preset");
    EXPECT_FALSE(Gui().Shows("Replace bindings and device settings?"));
    EXPECT_EQ(ControlsField("d['profile'], d['controller_guid'], d['controller_serial'], "
                            "d['controller_touchpad']['enabled'], d['controller_touchpad']['index']"),
              "controller 0300000034120000010000000000 a1b2c3 False 3");
    EXPECT_EQ(ControlsField("d['calibration']['controller_guid'], d['calibration']['controller_serial'], "
                            "d['calibration']['gyroscope_bias_dps'], d['calibration']['accelerometer_neutral']"),
              "0300000034120000010000000000 a1b2c3 [0.5, -0.25, 1.0] [0.0, -0.5, -0.5]");
    // Both values changed: invert_y was true before, and the default mouse binding of A is the
    // left button.
    EXPECT_EQ(ControlsField("d['aim']['invert_y'], d['bindings']['a']['mouse']"), "False none")
        << "the rest is the controller preset's";
    EXPECT_TRUE(Gui().Shows("Controller"));
}

TEST_F(NativeControlsSettingsPanelTest, DeviceTogglesAreCommittedAsCustom) {
    Open(WexorNativeGame::NativeControlDefaults());
    HideBindingRows();
    Gui().Click("Devices and calibration");
    EXPECT_TRUE(Gui().Shows("No SDL controller connected"));
    Gui().ClickLast("Keyboard");  // the toggle, below the view button of the same name
    // Only the device that was clicked changes; the mouse stays enabled.
    EXPECT_EQ(ControlsField("d['devices']['keyboard'], d['devices']['mouse'], d['profile']"), "False True custom");
    Gui().ClickLast("Controller touchpad");
    // The index field is drawn only while the touchpad is enabled.
    EXPECT_FALSE(Gui().Shows("Touchpad index"));
    EXPECT_EQ(ControlsField("d['controller_touchpad']['enabled']"), "False");
    EXPECT_TRUE(Gui().Shows("No pending changes"));
}

TEST_F(NativeControlsSettingsPanelTest, WithoutTheSingleScreenRuntimeItsSectionsAreAbsent) {
    // No second argument, so the tab has no single-screen runtime to edit.
    Open(WexorNativeGame::NativeControlDefaults());
    HideBindingRows();
    Gui().Click("Camera and aiming");
    EXPECT_TRUE(Gui().Shows("TopScreen profile is not active"));
    EXPECT_FALSE(Gui().Shows("Enabled##freecam"));
    EXPECT_FALSE(Gui().Shows("##Free-camera source"));
    // The aim source is stored in the controls file, so it stays available without the
    // single-screen runtime.
    EXPECT_TRUE(Gui().Shows("##Aim source"));
    EXPECT_FALSE(Gui().Shows("Menu shortcuts"));
    EXPECT_FALSE(Gui().Shows("Additional gameplay controls"));
}

TEST_F(NativeControlsSettingsPanelTest, RevertWithTheControlsFileDeletedRestoresTheSavedConfiguration) {
    Open(WexorNativeGame::NativeControlDefaults());
    Gui().Click("X##Clear");
    // The click has already committed the cleared binding, so this snapshot is the saved state
    // that the revert must return to.
    const NativeControlConfig saved = controls_->Snapshot().config;
    // Makes sure that state differs from the defaults, where the key is Space. Otherwise a revert
    // that merely loaded the defaults would pass too.
    ASSERT_EQ(saved.bindings[kA].keyboard_primary, KeyboardKey::None);
    HideBindingRows();

    // A change from elsewhere (a savestate's settings), then the file goes.
    NativeControlConfig elsewhere = saved;
    elsewhere.invert_x = true;
    // Preview changes the running configuration but not the saved one behind it, which is why the
    // revert can still find its way back.
    ASSERT_TRUE(controls_->Preview(elsewhere, nullptr));
    ASSERT_TRUE(std::filesystem::remove(ControlsPath()));
    Gui().Frame();

    Gui().Click("Revert changes");
    // With no file to read, the revert uses the saved configuration kept in memory: invert_x is
    // off again and A stays without a key.
    EXPECT_EQ(controls_->Snapshot().config, saved);
    EXPECT_FALSE(std::filesystem::exists(ControlsPath())) << "a revert writes no file";
    EXPECT_TRUE(Gui().Shows("Restored saved controls"));
    EXPECT_TRUE(Gui().Shows("No pending changes"));
}

TEST_F(NativeControlsSettingsPanelTest, RevertReadsTheControlsFileAndReportsOneThatDoesNotLoad) {
    Open(WexorNativeGame::NativeControlDefaults());
    NativeControlConfig onDisk = WexorNativeGame::NativeControlPreset(ControlProfile::Keyboard);
    // Written past the runtime, which still runs the defaults. Only a revert that reads the file
    // can bring in the keyboard profile.
    ASSERT_TRUE(WexorNativeGame::SaveNativeControlConfig(ControlsPath(), onDisk, nullptr));
    HideBindingRows();
    Gui().Click("Revert changes");
    EXPECT_EQ(controls_->Snapshot().config.profile, ControlProfile::Keyboard);

    // The file exists but does not parse. Unlike a deleted file, this is reported as an error and
    // the running configuration is kept.
    std::ofstream(ControlsPath(), std::ios::trunc) << "{";
    const NativeControlConfig before = controls_->Snapshot().config;
    Gui().Click("Revert changes");
    // Only the start of the message is fixed; the rest is not compared.
    EXPECT_TRUE(Gui().TextStartingWith("cannot parse native control config: ") != "");
    EXPECT_EQ(controls_->Snapshot().config, before);
}

TEST_F(NativeControlsSettingsPanelTest, AFailedCommitKeepsTheEditUntilRevertShowsTheSavedBindingAgain) {
    // A regular file where the controls file's folder should be: every commit fails.
    std::ofstream(home_.Path() / "blocker") << "not a folder";
    // Set before Open, so that the tab works with this path. It leads through a regular file, so
    // the file below it can't be created.
    controlsPath_ = home_.Path() / "blocker" / "wexor_controls.json";
    Open(WexorNativeGame::NativeControlDefaults());
    Gui().Type("##ActionFilter", "gear");  // one row, so that the footer is on screen
    // Confirms that the row left by the filter is the one bound to G, since the clear button's
    // label does not tell rows apart.
    ASSERT_TRUE(Gui().Shows("G##Assign"));
    Gui().Click("X##Clear");
    EXPECT_TRUE(Gui().Shows("Unassigned##Assign")) << "the edit stays on screen";
    EXPECT_TRUE(Gui().Shows("Unsaved changes"));
    EXPECT_FALSE(Gui().TextStartingWith("cannot ").empty());
    const std::size_t gear = static_cast<std::size_t>(WexorNativeGame::NativeControlAction::Gear);
    // Screen and runtime now disagree: the tab shows the cleared binding while the runtime still
    // holds G.
    EXPECT_EQ(controls_->Snapshot().config.bindings[gear].keyboard_primary, KeyboardKey::G);

    Gui().Click("Save controls");
    EXPECT_TRUE(Gui().Shows("Unsaved changes")) << "the retry fails the same way";

    // The runtime never left the saved configuration, so the revert moves no revision: the tab must still
    // show the saved binding again rather than the edit it dropped.
    Gui().Click("Revert changes");
    EXPECT_TRUE(Gui().Shows("G##Assign"));
    EXPECT_FALSE(Gui().Shows("Unassigned##Assign"));
    EXPECT_TRUE(Gui().Shows("No pending changes"));
    EXPECT_TRUE(Gui().Shows("Restored saved controls"));
}

// A single-screen runtime whose file cannot be written: the folder it should be in is a regular file.
class SingleScreenPanelTest : public NativeControlsSettingsPanelTest {
protected:
    // Puts the blocking file in place before the tab opens, so the first single-screen edit
    // already fails. The controls file has its own path and is not affected.
    void SetUp() override {
        blocker_ = home_.Path() / "topscreen";
        std::ofstream(blocker_) << "not a folder";
        hudPath_ = blocker_ / "wexor_topscreen_ui.json";
        Open(WexorNativeGame::NativeControlDefaults(),
             std::make_shared<TopScreenUiConfigRuntime>(hudPath_, TopScreenUiConfig{}));
        HideBindingRows();
    }
    // Turns the blocker into a real folder. The regular file has to go first, because
    // create_directory can't replace it. Nothing is retried here; the pending edit waits for Save
    // controls.
    void LiftTheFailure() {
        std::filesystem::remove(blocker_);
        std::filesystem::create_directory(blocker_);
    }

    std::filesystem::path blocker_;
    // Lies below blocker_, so it can be written only after LiftTheFailure.
    std::filesystem::path hudPath_;
};

TEST_F(SingleScreenPanelTest, AFailedCommitKeepsTheEditAndSaveAppliesItOnceTheFileCanBeWritten) {
    EXPECT_TRUE(Gui().Shows("Menu shortcuts"));
    Gui().Click("Additional gameplay controls");
    Gui().Click("Quick put away");
    // The option starts out on, so the click asked for off; still reading true means that the
    // runtime refused the edit.
    EXPECT_TRUE(topScreen_->Snapshot().config.quick_put_away) << "the failed commit changed nothing";
    EXPECT_TRUE(Gui().Shows("Unsaved changes"));
    EXPECT_FALSE(Gui().TextStartingWith("cannot ").empty());
    Gui().Frames(3);
    EXPECT_TRUE(Gui().Shows("Unsaved changes")) << "the edit stays across frames";

    LiftTheFailure();
    Gui().Click("Save controls");
    EXPECT_FALSE(topScreen_->Snapshot().config.quick_put_away) << "Save applies the edit that failed";
    EXPECT_TRUE(Gui().Shows("No pending changes"));
    // A file that can't be read becomes an empty string here, so the test fails on the comparison
    // instead of throwing.
    EXPECT_EQ(controls_panel_test::JsonField(hudPath_, "d['schema'], d['quick_put_away']").value_or(""),
              "wexor_topscreen_ui_v2 False");
}

TEST_F(SingleScreenPanelTest, RevertAfterAFailedCommitRestoresTheControlOptionsOnly) {
    TopScreenUiConfig hud = topScreen_->Snapshot().config;
    hud.hud_scale = 1.0f;  // the HUD tab's change, which the revert leaves alone
    // Preview works although the file can't be written, so the new scale is running without ever
    // having been saved.
    topScreen_->Preview(hud);
    Gui().Frame();
    Gui().Click("Additional gameplay controls");
    // Roll dash starts out on, so this click asks for off and the commit fails.
    Gui().Click("Roll dash");
    ASSERT_TRUE(Gui().Shows("Unsaved changes"));
    Gui().Click("Revert changes");
    EXPECT_TRUE(Gui().Shows("Restored saved controls"));
    EXPECT_TRUE(Gui().Shows("No pending changes"));
    EXPECT_TRUE(topScreen_->Snapshot().config.roll_dash);
    // Had the revert restored the whole saved record, the previewed scale would be lost here.
    EXPECT_EQ(topScreen_->Snapshot().config.hud_scale, 1.0f);
    Gui().Frame();
    EXPECT_TRUE(topScreen_->Snapshot().config.roll_dash) << "the reverted edit is not committed again";
}

TEST_F(NativeControlsSettingsPanelTest, CameraAndAimingEditBothConfigurationsAndShowTheSourcesSliders) {
    const std::filesystem::path hudPath = home_.Path() / "wexor_topscreen_ui.json";
    // This path has an ordinary folder above it, so single-screen commits succeed, unlike in
    // SingleScreenPanelTest.
    Open(WexorNativeGame::NativeControlDefaults(),
         std::make_shared<TopScreenUiConfigRuntime>(hudPath, TopScreenUiConfig{}));
    HideBindingRows();
    Gui().Click("Camera and aiming");
    EXPECT_TRUE(Gui().Shows("Free camera disabled"));
    // Automatic aiming shows every sensitivity; the mouse shows its own only.
    for (const char* slider : {"##Mouse aim sensitivity", "##Right-stick aim speed", "##Gyroscope sensitivity",
                               "##Accelerometer sensitivity", "##Free-camera mouse sensitivity"}) {
        EXPECT_TRUE(Gui().Shows(slider)) << slider;
    }
    // The switch belongs to the single-screen configuration, so this click writes hudPath.
    Gui().Click("Enabled##freecam");
    EXPECT_FALSE(Gui().Shows("Free camera disabled"));
    EXPECT_TRUE(topScreen_->Snapshot().config.free_camera_enabled);
    EXPECT_EQ(controls_panel_test::JsonField(hudPath, "d['free_camera_enabled']").value_or(""), "True");
    // Opening the tab creates no controls file either; the aim source edit below is the first to
    // write one.
    EXPECT_FALSE(std::filesystem::exists(ControlsPath())) << "a single-screen edit leaves the controls alone";

    Gui().Click("##Aim source");
    Gui().ClickLast("Mouse");  // the combo's entry
    EXPECT_TRUE(Gui().Shows("##Mouse aim sensitivity"));
    for (const char* hidden : {"##Right-stick aim speed", "##Gyroscope sensitivity", "##Accelerometer sensitivity"}) {
        EXPECT_FALSE(Gui().Shows(hidden)) << hidden;
    }
    // The aim source belongs to the control configuration, so this edit goes to the controls file
    // and turns its profile to custom.
    EXPECT_EQ(ControlsField("d['aim']['source'], d['profile']"), "mouse custom");
}

}  // namespace
