// The live single-screen configuration: a revision that grows once per real change, so readers that
// compare revisions adopt every change exactly once and never a repeat of the same configuration.

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/config/TopScreenUiConfigRuntime.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "tests/app/support/PythonOracle.h"
#include "tests/vuri/support/TempDir.h"

namespace {

using WexorNativeGame::TopScreenUiConfig;
using WexorNativeGame::TopScreenUiConfigRuntime;

// Revisions are compared with the first one read, not with fixed numbers, so this test holds
// whatever number a new runtime starts from.
TEST(TopScreenUiConfigRuntime, PreviewBumpsTheRevisionOnlyForAChange) {
    TopScreenUiConfig start;
    start.rain_3d_density_percent = 50;
    TopScreenUiConfigRuntime runtime("hud.json", start);
    const std::uint64_t first = runtime.Snapshot().revision;
    EXPECT_EQ(runtime.Snapshot().config, start);

    // Preview compares the new record with the current one by value. An equal record leaves the
    // revision alone, so a reader polling it has nothing to adopt.
    runtime.Preview(start);
    EXPECT_EQ(runtime.Snapshot().revision, first) << "the same configuration is not a change";

    TopScreenUiConfig changed = start;
    changed.minimap_visible = false;
    runtime.Preview(changed);
    EXPECT_EQ(runtime.Snapshot().revision, first + 1);
    EXPECT_EQ(runtime.Snapshot().config, changed);
    // The comparison is with the current record, not with the one the runtime was built from.
    // Returning to the start therefore gives first + 2, never first again, and a reader that last
    // saw first + 1 still notices.
    runtime.Preview(start);
    EXPECT_EQ(runtime.Snapshot().revision, first + 2) << "going back is a change too";
}

// Reload is taken through a missing file, a good file, the same file again, a file with a wrong
// type and no path at all. Only the good file's first load may move the revision, from 1 to 2.
TEST(TopScreenUiConfigRuntime, ReloadMakesTheFileCurrentAndAFailureChangesNothing) {
    vuri_test::TempDir home;
    const std::filesystem::path path = home.Path() / "hud.json";
    TopScreenUiConfig start;
    start.hud_scale = 1.0f;
    TopScreenUiConfigRuntime runtime(path, start);
    std::string error;
    // The temporary folder is still empty, so the file cannot be opened. The message carries the
    // full path, and the revision stays at 1, the number a new runtime starts with.
    EXPECT_FALSE(runtime.Reload(&error));
    EXPECT_EQ(error, "cannot open TopScreen UI config: " + path.string());
    EXPECT_EQ(runtime.Snapshot().revision, 1u);

    // Absent members are the defaults, not the current record's values.
    std::ofstream(path) << R"({"schema": "wexor_topscreen_ui_v2", "roll_dash": false})";
    ASSERT_TRUE(runtime.Reload(&error)) << error;
    // The expectation is built from a fresh record rather than from `start`. Reload must not lay
    // the file's members over the current configuration, or a value set only in memory would
    // survive a reload.
    TopScreenUiConfig expected;
    expected.roll_dash = false;
    EXPECT_EQ(runtime.Snapshot().config, expected);
    EXPECT_EQ(runtime.Snapshot().revision, 2u);
    ASSERT_TRUE(runtime.Reload(&error)) << error;
    EXPECT_EQ(runtime.Snapshot().revision, 2u) << "the same file again is no change";

    // Opening the stream truncates the old file, and the unnamed stream closes at the end of the
    // statement, so Reload reads complete text. The number 0 is not taken as false: a boolean
    // member must be a JSON boolean.
    std::ofstream(path) << R"({"schema": "wexor_topscreen_ui_v2", "roll_dash": 0})";
    EXPECT_FALSE(runtime.Reload(&error));
    EXPECT_EQ(error, "TopScreen roll_dash must be boolean");
    // After a refused file the last good configuration stays current, here the one with roll_dash
    // off, and not the record the runtime was built with.
    EXPECT_EQ(runtime.Snapshot().config, expected);
    EXPECT_EQ(runtime.Snapshot().revision, 2u);

    // An empty path means that no file is selected. Reload then fails with a message of its own
    // instead of trying to open an empty name.
    TopScreenUiConfigRuntime memoryOnly("", start);
    EXPECT_FALSE(memoryOnly.Reload(&error));
    EXPECT_EQ(error, "no external TopScreen UI config path is selected");
    EXPECT_EQ(memoryOnly.Snapshot().config, start);
}

// The camera state holds derived values beside the copied ones: speed level 1 is kept as the level
// and also becomes speed 3, and the inversion switches are packed into one number, where invert x
// alone gives 1.
TEST(TopScreenFreeCamera, ConfigurationOptionsAreCopied) {
    TopScreenUiConfig config;
    config.free_camera_enabled = true;
    config.free_camera_speed_level = 1;
    config.free_camera_invert_x = true;
    WexorNativeGame::TopScreenFreeCameraState state;
    WexorNativeGame::ApplyTopScreenFreeCameraConfig(state, config);
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(state.speedLevel, 1);
    EXPECT_EQ(state.speed, 3);
    EXPECT_EQ(state.invertBits, 1) << "invert x only";
}

// Apply fails here for three different reasons: no path, a temporary file that cannot be created,
// and a value out of range. After each, the revision must still be 1 and the defaults current,
// because the configuration may only change once it has been saved.
TEST(TopScreenUiConfigRuntime, ApplyWithoutAPathOrWithAFailingSaveChangesNothing) {
    // Roll dash off differs from the default record, so a failed Apply that adopted it anyway
    // would show up in the configuration checks below.
    TopScreenUiConfig changed;
    changed.roll_dash = false;
    std::string error;

    TopScreenUiConfigRuntime memoryOnly("", TopScreenUiConfig{});
    EXPECT_FALSE(memoryOnly.Persistent());
    EXPECT_FALSE(memoryOnly.Apply(changed, &error));
    EXPECT_EQ(error, "no external TopScreen UI config path is selected");
    EXPECT_EQ(memoryOnly.Snapshot().revision, 1u);
    EXPECT_EQ(memoryOnly.Snapshot().config, TopScreenUiConfig{});

    // A regular file where the folder should be: the temporary cannot be created.
    vuri_test::TempDir home;
    std::ofstream(home.Path() / "blocker") << "x";
    TopScreenUiConfigRuntime blocked(home.Path() / "blocker" / "hud.json", TopScreenUiConfig{});
    // Persistent only says that a path was given. It is true here although nothing can be saved
    // there, so callers still have to check what Apply returns.
    EXPECT_TRUE(blocked.Persistent());
    EXPECT_FALSE(blocked.Apply(changed, &error));
    EXPECT_TRUE(error.starts_with("cannot open temporary TopScreen UI config: ")) << error;
    EXPECT_EQ(blocked.Snapshot().revision, 1u);
    EXPECT_EQ(blocked.Snapshot().config, TopScreenUiConfig{});

    // A record the file would refuse is never written, nor made current.
    vuri_test::TempDir writable;
    TopScreenUiConfigRuntime runtime(writable.Path() / "hud.json", TopScreenUiConfig{});
    // The accepted range is 25 to 300, so 310 is refused by the range check. The folder is
    // writable this time, which leaves the value as the only reason to fail.
    TopScreenUiConfig outOfRange;
    outOfRange.rain_3d_density_percent = 310;
    EXPECT_FALSE(runtime.Apply(outOfRange, &error));
    EXPECT_EQ(error, "TopScreen rain_3d_density_percent must be between 25 and 300");
    EXPECT_EQ(runtime.Snapshot().revision, 1u);
    EXPECT_FALSE(std::filesystem::exists(writable.Path() / "hud.json"));
}

// A successful Apply saves the record and raises the revision from 1 to 2. Applying an equal
// record still succeeds but keeps 2, the same rule that Preview and Reload follow.
TEST(TopScreenUiConfigRuntime, ApplyWritesEveryFieldThenMakesTheConfigurationCurrent) {
    vuri_test::TempDir home;
    const std::filesystem::path path = home.Path() / "hud.json";
    TopScreenUiConfigRuntime runtime(path, TopScreenUiConfig{});
    TopScreenUiConfig changed;
    changed.camera_zoom_percent = 120;
    changed.dpad_adult[3] = WexorNativeGame::TopScreenDpadAction::ShieldToggle;
    changed.free_camera_smoothing = WexorNativeGame::TopScreenFreeCameraSmoothing::Heavy;
    changed.hud_margin_x = -3;
    std::string error;
    ASSERT_TRUE(runtime.Apply(changed, &error)) << error;
    EXPECT_EQ(runtime.Snapshot().config, changed);
    EXPECT_EQ(runtime.Snapshot().revision, 2u);
    ASSERT_TRUE(runtime.Apply(changed, &error)) << error;
    EXPECT_EQ(runtime.Snapshot().revision, 2u) << "the same configuration again is no change";
    // The folder starts empty, so a count of one means that only hud.json remains and the
    // temporary file used for saving is gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.Path()), {}), 1) << "no temporary is left";

    // Python's own JSON parser reads the file back instead of Reload. A mistake shared by the
    // project's writer and reader would cancel out in a round trip, but not here.
    const auto printed = wexor_test::RunPython(R"(import json, sys
d = json.load(open(sys.argv[1]))
print(d["schema"], len(d), d["camera_zoom_percent"], d["dpad_adult"][3], d["free_camera_smoothing"],
      d["hud_margin_x"], d["hud_layout"], d["items_shortcut_order"])
)",
                                               "'" + path.string() + "'");
    if (!printed) {
        GTEST_SKIP() << "python3 is not available";
    }
    // The 37 members are the 36 configuration fields plus the schema. The values 120,
    // shield_toggle, heavy and -3 were set above, while normal and [0, 1, 2, 3] are defaults,
    // which shows that untouched fields are written too and that enumerations are stored as words.
    EXPECT_EQ(*printed, "wexor_topscreen_ui_v2 37 120 shield_toggle heavy -3 normal [0, 1, 2, 3]\n");
}

// Equality decides whether a record is a change, so each field on its own must make two records differ.
TEST(TopScreenUiConfigEquality, EveryFieldTakesPart) {
    using Edit = std::function<void(TopScreenUiConfig&)>;
    // The name in a row is only for the failure message. The edit must set a value that differs
    // from the field's default: if a default is changed to the value used here, the row fails
    // although equality still works, and it needs another value.
    const std::vector<std::pair<const char*, Edit>> edits = {
        {"hud_layout", [](TopScreenUiConfig& c) { c.hud_layout = WexorNativeGame::TopScreenHudLayout::Restoration; }},
        {"hud_scale", [](TopScreenUiConfig& c) { c.hud_scale = 0.75f; }},
        {"hud_margin_x", [](TopScreenUiConfig& c) { c.hud_margin_x = 5; }},
        {"hud_margin_y", [](TopScreenUiConfig& c) { c.hud_margin_y = 2; }},
        {"magic_bar_y", [](TopScreenUiConfig& c) { c.magic_bar_y = 3; }},
        {"dpad_offset_x", [](TopScreenUiConfig& c) { c.dpad_offset_x = 1; }},
        {"dpad_offset_y", [](TopScreenUiConfig& c) { c.dpad_offset_y = 1; }},
        {"dpad_size_percent", [](TopScreenUiConfig& c) { c.dpad_size_percent = 105; }},
        {"button_group_offset_x", [](TopScreenUiConfig& c) { c.button_group_offset_x = 1; }},
        {"button_group_offset_y", [](TopScreenUiConfig& c) { c.button_group_offset_y = 1; }},
        {"button_group_size_percent", [](TopScreenUiConfig& c) { c.button_group_size_percent = 105; }},
        {"minimap_visible", [](TopScreenUiConfig& c) { c.minimap_visible = false; }},
        {"render_hud", [](TopScreenUiConfig& c) { c.render_hud = false; }},
        {"render_dpad_icons", [](TopScreenUiConfig& c) { c.render_dpad_icons = false; }},
        {"render_items_hint", [](TopScreenUiConfig& c) { c.render_items_hint = false; }},
        {"select_action",
         [](TopScreenUiConfig& c) { c.select_action = WexorNativeGame::TopScreenSelectAction::MinimapToggle; }},
        {"exit_items_to_save_screen", [](TopScreenUiConfig& c) { c.exit_items_to_save_screen = false; }},
        {"camera_zoom_percent", [](TopScreenUiConfig& c) { c.camera_zoom_percent = 105; }},
        {"camera_fov_percent", [](TopScreenUiConfig& c) { c.camera_fov_percent = 105; }},
        {"dpad_child", [](TopScreenUiConfig& c) { c.dpad_child[2] = WexorNativeGame::TopScreenDpadAction::None; }},
        {"dpad_adult", [](TopScreenUiConfig& c) { c.dpad_adult[3] = WexorNativeGame::TopScreenDpadAction::None; }},
        {"free_camera_enabled", [](TopScreenUiConfig& c) { c.free_camera_enabled = true; }},
        {"free_camera_speed_level", [](TopScreenUiConfig& c) { c.free_camera_speed_level = 4; }},
        {"free_camera_smoothing",
         [](TopScreenUiConfig& c) { c.free_camera_smoothing = WexorNativeGame::TopScreenFreeCameraSmoothing::Off; }},
        {"free_camera_invert_x", [](TopScreenUiConfig& c) { c.free_camera_invert_x = true; }},
        {"free_camera_invert_y", [](TopScreenUiConfig& c) { c.free_camera_invert_y = true; }},
        {"c_stick_aim_speed_level", [](TopScreenUiConfig& c) { c.c_stick_aim_speed_level = 4; }},
        {"c_stick_aim_invert_x", [](TopScreenUiConfig& c) { c.c_stick_aim_invert_x = true; }},
        {"c_stick_aim_invert_y", [](TopScreenUiConfig& c) { c.c_stick_aim_invert_y = true; }},
        {"quick_put_away", [](TopScreenUiConfig& c) { c.quick_put_away = false; }},
        {"landing_roll_fix", [](TopScreenUiConfig& c) { c.landing_roll_fix = false; }},
        {"roll_dash", [](TopScreenUiConfig& c) { c.roll_dash = false; }},
        {"aiming_reticle", [](TopScreenUiConfig& c) { c.aiming_reticle = false; }},
        {"rain_3d", [](TopScreenUiConfig& c) { c.rain_3d = false; }},
        {"rain_3d_density_percent", [](TopScreenUiConfig& c) { c.rain_3d_density_percent = 125; }},
        {"items_shortcut_order",
         [](TopScreenUiConfig& c) {
             // This is the default order [0, 1, 2, 3] reversed. The same numbers in another order
             // must count as a change.
             c.items_shortcut_order = {3, 2, 1, 0};
         }},
    };
    // A field added to the record needs its own row and a higher count here. The member count
    // expected from the saved file, 37, goes up with it.
    ASSERT_EQ(edits.size(), 36u);
    for (const auto& [field, edit] : edits) {
        TopScreenUiConfig edited;
        edit(edited);
        EXPECT_FALSE(edited == TopScreenUiConfig{}) << field;
        // The second record gets the same edit and must compare equal. Without this half, an
        // equality that always answered false would pass, and every repeat would then count as a
        // change.
        TopScreenUiConfig same;
        edit(same);
        EXPECT_TRUE(edited == same) << field;
    }
}

}  // namespace
