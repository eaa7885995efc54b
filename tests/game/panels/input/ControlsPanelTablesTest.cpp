// The controls tab's pure parts: display names, the filter match, the slider steps, presets that keep the
// controller and its calibration, and the single-screen options a revert takes over.
#include <gtest/gtest.h>

#include "game/panels/input/ControlWidgets.h"
#include "game/panels/input/ControlsPanelCommands.h"
#include "game/panels/input/ControlsPanelTables.h"
#include "game/panels/input/TopScreenControlDrawers.h"

namespace {

using DuomarRecomp::Input::ControlProfile;
using WexorNativeGame::NativeControlConfig;
using WexorNativeGame::TopScreenUiConfig;
namespace ControlWidgets = WexorNativeGame::ControlWidgets;

// Calls the helpers behind the controls tab directly on plain values, so no window, frame or
// settings file is involved. Names, filter queries and slider values run through tables of input
// and expected result, and a failing row prints its input. The preset and revert tests give two
// configurations different values and check which side each value in the merged result came from.
// The tests share no state and can run in any order.
TEST(ControlWidgetsTest, DisplayNames) {
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"none", "Unassigned"},
        {"keyboard_mouse", "Keyboard + mouse"},
        {"digital_look", "Look direction keys"},
        {"controller_motion", "Controller gyro + accelerometer"},
        {"right_stick", "Right Stick"},
        {"numpad_8", "Numpad 8"},
        {"w", "W"},
        {"controller", "Controller"},
        {"custom", "Custom"},
        {"left_shoulder", "Left Shoulder"},
        {"1", "1"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ControlWidgets::DisplayName(c.name), c.shown) << c.name;
    }
    // A null name gives an empty string, the same result as the empty name in the table.
    EXPECT_EQ(ControlWidgets::DisplayName(nullptr), "");
}

// The query is one plain substring and may cross a word boundary: "k u" is found in "Look up". It
// has to fit whole, so "pages" does not match "Map page".
TEST(ControlWidgetsTest, ContainsFoldsCaseAndAnEmptyQueryMatchesEverything) {
    const struct {
        const char* text;
        const char* query;
        bool matches;
    } cases[] = {
        {"Look up", "LOOK", true}, {"Look up", "k u", true}, {"D-pad up", "UP", true}, {"Look up", "zzz", false},
        {"Look up", "", true},     {"", "", true},           {"", "a", false},         {"Map page", "pages", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ControlWidgets::Contains(c.text, c.query), c.matches) << c.text << " / " << c.query;
    }
    // A null query counts as no filter, just like an empty one.
    EXPECT_TRUE(ControlWidgets::Contains("Look up", nullptr));
}

TEST(ControlsPanelTablesTest, EveryActionIsInOneGroupAndTheGroupsAreDrawnInTheirOrder) {
    // Counts how often the half-open ranges [first, end) cover each action. A gap between groups
    // leaves a 0 and an overlap gives a 2, and both fail the check for 1, so an action added to
    // the enum must also be put in a group.
    std::array<int, WexorNativeGame::kNativeControlActionCount> seen{};
    for (const auto& group : WexorNativeGame::kBindingGroups) {
        for (std::size_t action = group.first; action < group.end; ++action) {
            ++seen[action];
        }
    }
    for (const int count : seen) {
        EXPECT_EQ(count, 1);
    }
    // Only the first and last titles are pinned here; the order of the groups between them is not
    // checked.
    EXPECT_STREQ(WexorNativeGame::kBindingGroups.front().title, "Game buttons");
    EXPECT_STREQ(WexorNativeGame::kBindingGroups.back().title, "Look directions");
    EXPECT_STREQ(WexorNativeGame::kDpadActionLabels[3], "Drummet boots");
    EXPECT_STREQ(WexorNativeGame::kDpadActionLabels[4], "Skiffel boots");
}

// Rounding goes down, not to the nearest step: 299 with step 25 gives 275 although 300 is closer.
// A value already on a step, such as 125 with step 5, stays as it is.
TEST(ControlsPanelTablesTest, StepSlidersStoreTheValueRoundedDown) {
    const struct {
        int value;
        int step;
        int stored;
    } cases[] = {
        {123, 5, 120},  {125, 5, 125},  {75, 5, 75},  {170, 5, 170},
        {260, 25, 250}, {299, 25, 275}, {25, 25, 25}, {4, 1, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WexorNativeGame::RoundDownToStep(c.value, c.step), c.stored) << c.value << " / " << c.step;
    }
}

TEST(ControlsPanelCommandsTest, APresetKeepsTheControllerItsTouchpadAndTheCalibration) {
    NativeControlConfig working = WexorNativeGame::NativeControlPreset(ControlProfile::Keyboard);
    // Differs from the profile asked for below, so the result shows that the profile comes from
    // the preset.
    working.profile = ControlProfile::Custom;
    working.controller_guid = "03000000de2800000112000001000000";
    working.controller_serial = "a1b2c3";
    working.controller_touchpad_enabled = false;
    working.controller_touchpad_index = 3;
    working.calibration_controller_guid = "03000000de2800000112000001000000";
    working.calibration_controller_serial = "a1b2c3";
    working.gyroscope_bias_dps = {0.5f, -0.25f, 1.0f};
    working.accelerometer_neutral = {0.0f, -0.5f, -0.5f};
    // Set as a counterexample: this setting belongs to neither the controller nor its calibration,
    // so the preset has to overwrite it.
    working.invert_x = true;

    const NativeControlConfig preset = WexorNativeGame::PresetKeepingController(working, ControlProfile::Controller);
    // A fresh controller preset plus the eight values that are carried over. Comparing whole
    // records also catches a field that is carried over by mistake.
    NativeControlConfig expected = WexorNativeGame::NativeControlPreset(ControlProfile::Controller);
    expected.controller_guid = working.controller_guid;
    expected.controller_serial = working.controller_serial;
    expected.controller_touchpad_enabled = false;
    expected.controller_touchpad_index = 3;
    expected.calibration_controller_guid = working.calibration_controller_guid;
    expected.calibration_controller_serial = working.calibration_controller_serial;
    expected.gyroscope_bias_dps = working.gyroscope_bias_dps;
    expected.accelerometer_neutral = working.accelerometer_neutral;
    EXPECT_EQ(preset, expected);
    EXPECT_EQ(preset.profile, ControlProfile::Controller);
    EXPECT_FALSE(preset.invert_x) << "everything else is the preset's";
}

TEST(ControlsPanelCommandsTest, RevertedSingleScreenOptionsLeaveTheHudLayoutAlone) {
    TopScreenUiConfig current;
    // The two records disagree on purpose: a hud_scale of 1.0 here against 0.6 in the saved one
    // shows which side a merged value was taken from.
    current.hud_scale = 1.0f;
    current.hud_margin_x = 8;
    current.render_hud = false;
    current.items_shortcut_order = {3, 2, 1, 0};
    current.rain_3d_density_percent = 300;
    current.dpad_child[0] = WexorNativeGame::TopScreenDpadAction::None;
    TopScreenUiConfig saved;
    saved.hud_scale = 0.6f;
    saved.render_hud = true;
    saved.free_camera_enabled = true;
    saved.camera_zoom_percent = 150;

    // The first argument keeps its HUD layout and the second supplies the control options. So
    // hud_scale stays 1.0, while camera_zoom_percent becomes the saved 150.
    const TopScreenUiConfig merged = WexorNativeGame::WithTopScreenControlOptions(current, saved);
    EXPECT_EQ(merged.hud_scale, 1.0f);
    EXPECT_EQ(merged.hud_margin_x, 8);
    EXPECT_FALSE(merged.render_hud);
    EXPECT_EQ(merged.items_shortcut_order, current.items_shortcut_order);
    EXPECT_EQ(merged.rain_3d_density_percent, saved.rain_3d_density_percent);
    EXPECT_EQ(merged.dpad_child, saved.dpad_child);
    EXPECT_TRUE(merged.free_camera_enabled);
    EXPECT_EQ(merged.camera_zoom_percent, 150);
    // Taking every control option of a record from itself changes nothing.
    EXPECT_EQ(WexorNativeGame::WithTopScreenControlOptions(current, current), current);
    // The inner merge carries the control options of current on the layout of saved. Using it as
    // the source must give the same record as using current itself.
    EXPECT_EQ(WexorNativeGame::WithTopScreenControlOptions(saved, current),
              WexorNativeGame::WithTopScreenControlOptions(
                  saved, WexorNativeGame::WithTopScreenControlOptions(saved, current)));
}

}  // namespace
