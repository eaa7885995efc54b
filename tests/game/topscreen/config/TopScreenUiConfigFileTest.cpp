// The single-screen HUD file: each option's rule and message, the legacy mapping, the printed form and
// the atomic save, with Python's json module as the outside reader of what is written.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "game/topscreen/WexorUiProfile.h"
#include "game/topscreen/config/TopScreenUiConfigFile.h"
#include "game/topscreen/config/TopScreenUiConfigNames.h"
#include "tests/app/support/PythonOracle.h"
#include "tests/vuri/support/HostileFile.h"
#include "tests/vuri/support/TempDir.h"

namespace {

using WexorNativeGame::TopScreenDpadAction;
using WexorNativeGame::TopScreenUiConfig;

// Wraps the members in a document of the current schema. With no members the comma is left out as
// well, so the text stays valid JSON.
std::string V2(const std::string& members) {
    return R"({"schema": "wexor_topscreen_ui_v2")" + (members.empty() ? "" : ", " + members) + "}";
}

// The same wrapper for the legacy schema, which has its own set of member names and limits.
std::string V1(const std::string& members) {
    return R"({"schema": "wexor_topscreen_ui_v1")" + (members.empty() ? "" : ", " + members) + "}";
}

// A record unlike the defaults, so a refused text that wrote anything would show.
TopScreenUiConfig Previous() {
    // The values are valid but not the defaults; the default scale, for one, is 0.7. The accepted
    // cases start from this record too, so a member left over from it would also show.
    TopScreenUiConfig previous;
    previous.hud_scale = 1.0f;
    previous.camera_zoom_percent = 150;
    previous.items_shortcut_order = {3, 2, 1, 0};
    return previous;
}

// An error that ends in a colon and a space is compared as a prefix, because the JSON parser's own
// words follow it; all others must match in full.
struct RefusedCase {
    const char* name;
    std::string text;
    std::string error;
};

const RefusedCase kRefused[] = {
    {"empty_object", "{}", "TopScreen UI config schema is missing"},
    {"schema_not_text", R"({"schema": 2})", "TopScreen UI config schema is missing"},
    {"other_schema", R"({"schema": "wexor_topscreen_ui_v3"})",
     "TopScreen UI config schema must be wexor_topscreen_ui_v2"},
    {"array_root", "[]", "TopScreen UI config root must be an object"},
    {"v1_member_in_v2", V2(R"("orbin_camera_zoom": true)"), "unknown TopScreen UI config field: orbin_camera_zoom"},
    {"first_unknown_in_byte_order", V2(R"("zeta": 1, "Zeta": 1, "alpha": 1)"),
     "unknown TopScreen UI config field: Zeta"},
    {"unknown_before_a_bad_value", V2(R"("hud_scale": "x", "extra": 1)"), "unknown TopScreen UI config field: extra"},
    {"v2_member_in_v1", V1(R"("rain_3d": true)"), "unknown TopScreen UI config field: rain_3d"},
    {"layout_unknown", V2(R"("hud_layout": "Normal")"), "TopScreen hud_layout must be normal or restoration"},
    {"scale_062", V2(R"("hud_scale": 0.62)"), "TopScreen hud_scale must be between 0.60 and 1.20 in 0.05 steps"},
    {"scale_125", V2(R"("hud_scale": 1.25)"), "TopScreen hud_scale must be between 0.60 and 1.20 in 0.05 steps"},
    {"scale_055", V2(R"("hud_scale": 0.55)"), "TopScreen hud_scale must be between 0.60 and 1.20 in 0.05 steps"},
    {"scale_text", V2(R"("hud_scale": "0.7")"), "TopScreen hud_scale must be numeric"},
    {"margin_below", V2(R"("hud_margin_x": -4)"), "TopScreen hud_margin_x must be between -3 and 16"},
    {"margin_fraction", V2(R"("hud_margin_y": 1.5)"), "TopScreen hud_margin_y must be an integer"},
    {"magic_bar_text", V2(R"("magic_bar_y": "2")"), "TopScreen magic_bar_y must be an integer"},
    {"zoom_77", V2(R"("camera_zoom_percent": 77)"), "TopScreen camera_zoom_percent must use 5 percent steps"},
    {"zoom_172", V2(R"("camera_zoom_percent": 172)"), "TopScreen camera_zoom_percent must be between 75 and 170"},
    {"zoom_100_0", V2(R"("camera_zoom_percent": 100.0)"), "TopScreen camera_zoom_percent must be an integer"},
    {"zoom_exponent", V2(R"("camera_zoom_percent": 1e2)"), "TopScreen camera_zoom_percent must be an integer"},
    {"zoom_huge", V2(R"("camera_zoom_percent": 18446744073709551615)"),
     "TopScreen camera_zoom_percent must be between 75 and 170"},
    {"fov_steps", V2(R"("camera_fov_percent": 72)"), "TopScreen camera_fov_percent must use 5 percent steps"},
    {"dpad_size", V2(R"("dpad_size_percent": 155)"), "TopScreen dpad_size_percent must be between 50 and 150"},
    {"group_size_steps", V2(R"("button_group_size_percent": 51)"),
     "TopScreen button_group_size_percent must use 5 percent steps"},
    {"dpad_offset", V2(R"("dpad_offset_y": 19)"), "TopScreen dpad_offset_y must be between -10 and 18"},
    {"group_offset", V2(R"("button_group_offset_x": -21)"),
     "TopScreen button_group_offset_x must be between -20 and 10"},
    {"select_unknown", V2(R"("select_action": 1)"), "TopScreen select_action is unknown"},
    {"smoothing_unknown", V2(R"("free_camera_smoothing": "strong")"), "TopScreen free_camera_smoothing is unknown"},
    {"speed_level", V2(R"("free_camera_speed_level": 7)"), "TopScreen free_camera_speed_level must be between 0 and 6"},
    {"aim_level", V2(R"("c_stick_aim_speed_level": 9)"), "TopScreen c_stick_aim_speed_level must be between 0 and 8"},
    {"dpad_three", V2(R"("dpad_child": ["view", "velloru", "item_zr"])"),
     "TopScreen dpad_child must contain Up, Down, Left and Right actions"},
    {"dpad_not_array", V2(R"("dpad_adult": "view")"),
     "TopScreen dpad_adult must contain Up, Down, Left and Right actions"},
    {"dpad_number", V2(R"("dpad_child": ["view", 1, "item_zr", "item_zl"])"),
     "TopScreen dpad_child contains an unknown action"},
    {"dpad_unknown_name", V2(R"("dpad_adult": ["view", "velloru", "boots", "none"])"),
     "TopScreen dpad_adult contains an unknown action"},
    {"boolean_number", V2(R"("render_hud": 1)"), "TopScreen render_hud must be boolean"},
    {"last_boolean", V2(R"("rain_3d": "yes")"), "TopScreen rain_3d must be boolean"},
    {"rain_130", V2(R"("rain_3d_density_percent": 130)"),
     "TopScreen rain_3d_density_percent must use 25 percent steps"},
    {"rain_above", V2(R"("rain_3d_density_percent": 325)"),
     "TopScreen rain_3d_density_percent must be between 25 and 300"},
    {"order_repeat", V2(R"("items_shortcut_order": [0, 1, 1, 3])"),
     "TopScreen items_shortcut_order must order the rows 0, 1, 2 and 3"},
    {"order_three", V2(R"("items_shortcut_order": [3, 2, 1])"),
     "TopScreen items_shortcut_order must order the rows 0, 1, 2 and 3"},
    {"order_negative", V2(R"("items_shortcut_order": [-0, 1, 2, 3])"),
     "TopScreen items_shortcut_order must order the rows 0, 1, 2 and 3"},
    {"order_fraction", V2(R"("items_shortcut_order": [0.0, 1, 2, 3])"),
     "TopScreen items_shortcut_order must order the rows 0, 1, 2 and 3"},
    {"order_four", V2(R"("items_shortcut_order": [0, 1, 2, 4])"),
     "TopScreen items_shortcut_order must order the rows 0, 1, 2 and 3"},
    // The reading order decides which of two bad members is named.
    {"order_of_reading", V2(R"("rain_3d": 1, "hud_margin_x": 99)"), "TopScreen hud_margin_x must be between -3 and 16"},
    {"v1_scale", V1(R"("hud_scale": 1.3)"), "legacy TopScreen hud_scale must be between 0.60 and 1.25 in 0.05 steps"},
    {"v1_zoom_number", V1(R"("orbin_camera_zoom": 1)"), "TopScreen orbin_camera_zoom must be boolean"},
    {"v1_speed_5", V1(R"("free_camera_speed": 5)"), "legacy TopScreen free_camera_speed is not a native value"},
    {"v1_speed_17", V1(R"("free_camera_speed": 17)"), "TopScreen free_camera_speed must be between 0 and 16"},
    {"v1_speed_fraction", V1(R"("free_camera_speed": 4.0)"), "TopScreen free_camera_speed must be an integer"},
    {"comment", "// hud\n" + V2(""), "cannot parse TopScreen UI config: "},
    {"syntax", R"({"schema": )", "cannot parse TopScreen UI config: "},
};

// GoogleTest finds this overload through the namespace of RefusedCase, so it has to stay beside
// the type. Without it a failure would show the row as raw bytes.
void PrintTo(const RefusedCase& row, std::ostream* out) {
    *out << row.name;
}

class TopScreenRefusedTextTest : public testing::TestWithParam<RefusedCase> {};

// Each text goes through the reader once, with a record that is not the defaults. Both the message
// and the record are checked, since a reader that stored members as it went would report the right
// fault and still leave half a configuration behind.
TEST_P(TopScreenRefusedTextTest, NamesTheFirstFaultAndKeepsTheRecord) {
    const RefusedCase& row = GetParam();
    TopScreenUiConfig config = Previous();
    std::string error;
    EXPECT_FALSE(WexorNativeGame::ParseTopScreenUiConfigText(row.text, &config, &error));
    // For a syntax fault it is enough that something follows the prefix; the exact words belong to
    // the JSON library and are not fixed here.
    if (row.error.ends_with(": ")) {
        EXPECT_TRUE(error.starts_with(row.error) && error.size() > row.error.size()) << error;
    } else {
        EXPECT_EQ(error, row.error);
    }
    EXPECT_EQ(config, Previous());
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores, or GoogleTest refuses the suite.
INSTANTIATE_TEST_SUITE_P(Texts, TopScreenRefusedTextTest, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// The expected record is written as a change to the defaults, so a row lists just the members its
// text sets and the comparison covers every other member as well.
struct AcceptedCase {
    const char* name;
    std::string text;
    std::function<void(TopScreenUiConfig&)> expect;  // edits the defaults into the expected record
};

// The scale is matched to a 0.05 step with some tolerance: the printed form 0.699999988079071 must
// read back as the default 0.7f, since a saved file contains that number. An integer 1 is accepted
// for the scale, although integer options refuse 1.0.
const AcceptedCase kAccepted[] = {
    {"schema_only", V2(""), [](TopScreenUiConfig&) {}},
    {"scale_060", V2(R"("hud_scale": 0.6)"), [](TopScreenUiConfig& c) { c.hud_scale = 0.6f; }},
    {"scale_065", V2(R"("hud_scale": 0.65)"), [](TopScreenUiConfig& c) { c.hud_scale = 0.65f; }},
    {"scale_120", V2(R"("hud_scale": 1.2)"), [](TopScreenUiConfig& c) { c.hud_scale = 1.2f; }},
    {"scale_integer", V2(R"("hud_scale": 1)"), [](TopScreenUiConfig& c) { c.hud_scale = 1.0f; }},
    {"scale_as_printed", V2(R"("hud_scale": 0.699999988079071)"), [](TopScreenUiConfig&) {}},
    {"ranges_at_their_ends",
     V2(R"("hud_margin_x": -3, "hud_margin_y": 16, "magic_bar_y": 10, "camera_zoom_percent": 170,
        "camera_fov_percent": 70, "dpad_offset_x": 80, "button_group_offset_y": 40, "rain_3d_density_percent": 300)"),
     [](TopScreenUiConfig& c) {
         // Lower and upper limits are mixed here, -3 and 70 being lower ends and the others upper
         // ones, to show that the limits themselves are accepted.
         c.hud_margin_x = -3;
         c.hud_margin_y = 16;
         c.magic_bar_y = 10;
         c.camera_zoom_percent = 170;
         c.camera_fov_percent = 70;
         c.dpad_offset_x = 80;
         c.button_group_offset_y = 40;
         c.rain_3d_density_percent = 300;
     }},
    {"names_and_arrays",
     V2(R"("hud_layout": "restoration", "select_action": "minimap_toggle", "free_camera_smoothing": "off",
        "dpad_child": ["none", "shield_toggle", "boomerang", "slingshot"], "items_shortcut_order": [2, 0, 3, 1],
        "render_items_hint": false)"),
     [](TopScreenUiConfig& c) {
         c.hud_layout = WexorNativeGame::TopScreenHudLayout::Restoration;
         c.select_action = WexorNativeGame::TopScreenSelectAction::MinimapToggle;
         c.free_camera_smoothing = WexorNativeGame::TopScreenFreeCameraSmoothing::Off;
         // The array order is Up, Down, Left and Right, so the position of a name decides its
         // button.
         c.dpad_child = {TopScreenDpadAction::None, TopScreenDpadAction::ShieldToggle, TopScreenDpadAction::Boomerang,
                         TopScreenDpadAction::Slingshot};
         c.items_shortcut_order = {2, 0, 3, 1};
         c.render_items_hint = false;
     }},
    {"v1_mapping",
     V1(R"("hud_scale": 1.25, "free_camera_speed": 12, "orbin_camera_zoom": true, "minimap_visible": false)"),
     [](TopScreenUiConfig& c) {
         // The legacy schema allowed a scale up to 1.25, while the current one ends at 1.20, so
         // the largest legacy value is lowered instead of refused.
         c.hud_scale = 1.2f;
         // Legacy files store the speed itself and the record stores a level: 12 becomes level 5
         // here, and 2 becomes level 0 in the next row.
         c.free_camera_speed_level = 5;
         // The legacy zoom was a switch. True becomes 130 percent; false, in the next row, leaves
         // the default zoom.
         c.camera_zoom_percent = 130;
         c.minimap_visible = false;
     }},
    {"v1_speeds_and_no_zoom", V1(R"("free_camera_speed": 2, "orbin_camera_zoom": false, "hud_scale": 0.85)"),
     [](TopScreenUiConfig& c) {
         c.free_camera_speed_level = 0;
         c.hud_scale = 0.85f;
     }},
};

// Prints the name for the same reason as the overload for refused rows; this type needs its own.
void PrintTo(const AcceptedCase& row, std::ostream* out) {
    *out << row.name;
}

class TopScreenAcceptedTextTest : public testing::TestWithParam<AcceptedCase> {};

// Absent members take the defaults, never the previous record's values.
TEST_P(TopScreenAcceptedTextTest, StartsFromTheDefaults) {
    const AcceptedCase& row = GetParam();
    // Starting from a record with other values is what tells a reset to the defaults from a merge
    // into the old record.
    TopScreenUiConfig config = Previous();
    std::string error;
    ASSERT_TRUE(WexorNativeGame::ParseTopScreenUiConfigText(row.text, &config, &error)) << error;
    TopScreenUiConfig expected;
    row.expect(expected);
    EXPECT_EQ(config, expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, TopScreenAcceptedTextTest, testing::ValuesIn(kAccepted),
                         [](const testing::TestParamInfo<AcceptedCase>& info) { return std::string(info.param.name); });

TEST(TopScreenUiConfigNames, EveryNameReadsBackAndNothingElseParses) {
    using namespace WexorNativeGame;
    // The enum has 14 values, 0 to 13. An added action needs this bound raised, along with the
    // value 14 used below as the first unknown one and the range drawn in the random test.
    for (int value = 0; value < 14; ++value) {
        const auto action = static_cast<TopScreenDpadAction>(value);
        TopScreenDpadAction parsed = TopScreenDpadAction::None;
        // The return value is checked as well as the result, since for None the output already
        // holds the expected value before the call.
        EXPECT_TRUE(ParseTopScreenDpadAction(TopScreenDpadActionName(action), &parsed)) << value;
        EXPECT_EQ(parsed, action);
    }
    for (int value = 0; value < 5; ++value) {
        const auto smoothing = static_cast<TopScreenFreeCameraSmoothing>(value);
        TopScreenFreeCameraSmoothing parsed = TopScreenFreeCameraSmoothing::Off;
        EXPECT_TRUE(ParseTopScreenFreeCameraSmoothing(TopScreenFreeCameraSmoothingName(smoothing), &parsed));
        EXPECT_EQ(parsed, smoothing);
    }
    // The loops would still pass if a name changed in both directions at once, so some spellings
    // are fixed here; existing files depend on them.
    EXPECT_STREQ(TopScreenHudLayoutName(TopScreenHudLayout::Restoration), "restoration");
    EXPECT_STREQ(TopScreenSelectActionName(TopScreenSelectAction::SaveScreen), "save_screen");
    EXPECT_STREQ(TopScreenDpadActionName(TopScreenDpadAction::AllBootsToggle), "all_boots_toggle");
    // One past the last value of each enum gives a placeholder name instead of reading beyond a
    // table.
    EXPECT_STREQ(TopScreenHudLayoutName(static_cast<TopScreenHudLayout>(2)), "unknown");
    EXPECT_STREQ(TopScreenSelectActionName(static_cast<TopScreenSelectAction>(2)), "unknown");
    EXPECT_STREQ(TopScreenDpadActionName(static_cast<TopScreenDpadAction>(14)), "unknown");
    EXPECT_STREQ(TopScreenFreeCameraSmoothingName(static_cast<TopScreenFreeCameraSmoothing>(5)), "unknown");

    TopScreenHudLayout layout = TopScreenHudLayout::Restoration;
    // Matching is exact in case and spacing, and numbers are not accepted as names. The
    // placeholder "unknown" is refused too, so it cannot be read back as a setting.
    for (const char* text : {"Normal", "normal ", "", "unknown", "0"}) {
        EXPECT_FALSE(ParseTopScreenHudLayout(text, &layout)) << text;
    }
    EXPECT_EQ(layout, TopScreenHudLayout::Restoration) << "a refused name leaves the output";
    // The name itself is valid, so the null output is what makes the call fail.
    EXPECT_FALSE(ParseTopScreenHudLayout("normal", nullptr));
    TopScreenSelectAction select = TopScreenSelectAction::SaveScreen;
    EXPECT_TRUE(ParseTopScreenSelectAction("minimap_toggle", &select));
    EXPECT_EQ(select, TopScreenSelectAction::MinimapToggle);
}

// The defaults as printed, checked against Python's own printing of the same document.
TEST(TopScreenUiConfigText, DefaultRecordPrintsExactly) {
    std::string text;
    std::string error;
    ASSERT_TRUE(WexorNativeGame::SerializeTopScreenUiConfigText(TopScreenUiConfig{}, &text, &error)) << error;
    // The scale is a float printed as a double, so 0.7f appears with the digits of its nearest
    // binary value and not as 0.7.
    EXPECT_NE(text.find("\n  \"hud_scale\": 0.699999988079071,\n"), std::string::npos) << text;
    // Members are printed in alphabetical order, not in the order of the record, with the schema
    // among them near the end. The text ends with a newline.
    EXPECT_TRUE(text.starts_with("{\n  \"aiming_reticle\": true,\n  \"button_group_offset_x\": 0,\n")) << text;
    EXPECT_NE(text.find("\"dpad_adult\": [\n    \"view\",\n    \"velloru\",\n    \"drummet_boots\",\n"
                        "    \"skiffel_boots\"\n  ],\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(
        text.ends_with("\"rain_3d_density_percent\": 100,\n  \"render_dpad_icons\": true,\n"
                       "  \"render_hud\": true,\n  \"render_items_hint\": true,\n  \"roll_dash\": true,\n"
                       "  \"schema\": \"wexor_topscreen_ui_v2\",\n  \"select_action\": \"save_screen\"\n}\n"))
        << text;

    vuri_test::TempDir folder;
    vuri_test::WriteFile(folder.Path() / "printed.json", text);
    // Python parses the file and prints it again with sorted keys and an indent of 2. Equal text
    // means that the layout, the escapes and the shortest float digits agree with an independent
    // writer.
    const auto reprinted = wexor_test::RunPython(R"(import json, sys
d = json.load(open(sys.argv[1]))
sys.stdout.write(json.dumps(d, indent=2, sort_keys=True) + "\n")
)",
                                                 "'" + (folder.Path() / "printed.json").string() + "'");
    // No result means Python could not be run. The checks above have already been made by then, so
    // a skip loses just the comparison with Python.
    if (!reprinted) {
        GTEST_SKIP() << "python3 is not available";
    }
    EXPECT_EQ(*reprinted, text);
}

TEST(TopScreenUiConfigText, SerialiserRefusesWhatTheReaderWouldRefuse) {
    // A marker text: a refused record must leave the output as it was, not empty or half written.
    std::string text = "kept";
    std::string error;
    EXPECT_FALSE(WexorNativeGame::SerializeTopScreenUiConfigText(TopScreenUiConfig{}, nullptr, &error));
    EXPECT_EQ(error, "TopScreen UI config text output is null");
    TopScreenUiConfig bad;
    bad.hud_margin_x = 20;
    EXPECT_FALSE(WexorNativeGame::SerializeTopScreenUiConfigText(bad, &text, &error));
    EXPECT_EQ(error, "TopScreen hud_margin_x must be between -3 and 16");
    EXPECT_EQ(text, "kept");
    // Starts again from the defaults, because the first bad member in reading order is reported
    // and the margin would hide the next fault.
    bad = TopScreenUiConfig{};
    // 40 lies outside the 14 actions. Printed without a check it would become the name "unknown",
    // which the reader refuses.
    bad.dpad_child[1] = static_cast<TopScreenDpadAction>(40);
    EXPECT_FALSE(WexorNativeGame::SerializeTopScreenUiConfigText(bad, &text, &error));
    EXPECT_EQ(error, "TopScreen dpad_child contains an unknown action");
    bad = TopScreenUiConfig{};
    // Every ordered comparison with NaN is false, so a check that merely asks whether the value is
    // below the minimum or above the maximum would let it through.
    bad.hud_scale = std::nanf("");
    EXPECT_FALSE(WexorNativeGame::SerializeTopScreenUiConfigText(bad, &text, &error));
    EXPECT_EQ(error, "TopScreen hud_scale must be between 0.60 and 1.20 in 0.05 steps") << "NaN would print as null";
}

// Any record drawn from the accepted ranges survives printing and reading unchanged.
TEST(TopScreenUiConfigText, RandomValidRecordsRoundTrip) {
    // The fixed seed makes a failure repeatable with the same standard library; the distributions
    // may draw other values in another one.
    std::mt19937 random(153);
    // Draws a step number and scales it, so both limits can come up: for 75 to 170 in steps of 5
    // the number runs from 0 to 19, and 75 + 5 * 19 = 170. The span has to be a multiple of the
    // step, or the maximum is never reached.
    const auto pick = [&](int minimum, int maximum, int step = 1) {
        return minimum + step * std::uniform_int_distribution<int>(0, (maximum - minimum) / step)(random);
    };
    const auto flag = [&] { return pick(0, 1) == 1; };
    const auto action = [&] { return static_cast<TopScreenDpadAction>(pick(0, 13)); };
    for (int round = 0; round < 300; ++round) {
        // All 36 members are drawn below. A new option has to be added here, or it keeps its
        // default and a writer that forgets it goes unnoticed.
        TopScreenUiConfig c;
        c.hud_layout = static_cast<WexorNativeGame::TopScreenHudLayout>(pick(0, 1));
        // Computed in double and then narrowed: step 12 gives 0.6 + 0.6 = 1.2. The reader must
        // arrive at exactly the same float, since the records are compared without a tolerance.
        c.hud_scale = static_cast<float>(0.6 + 0.05 * pick(0, 12));
        c.hud_margin_x = static_cast<int8_t>(pick(-3, 16));
        c.hud_margin_y = static_cast<int8_t>(pick(-3, 16));
        c.magic_bar_y = static_cast<uint8_t>(pick(0, 10));
        c.dpad_offset_x = static_cast<int8_t>(pick(-50, 80));
        c.dpad_offset_y = static_cast<int8_t>(pick(-10, 18));
        c.dpad_size_percent = static_cast<uint8_t>(pick(50, 150, 5));
        c.button_group_offset_x = static_cast<int8_t>(pick(-20, 10));
        c.button_group_offset_y = static_cast<int8_t>(pick(-10, 40));
        c.button_group_size_percent = static_cast<uint8_t>(pick(50, 150, 5));
        c.minimap_visible = flag();
        c.render_hud = flag();
        c.render_dpad_icons = flag();
        c.render_items_hint = flag();
        c.select_action = static_cast<WexorNativeGame::TopScreenSelectAction>(pick(0, 1));
        c.exit_items_to_save_screen = flag();
        c.camera_zoom_percent = static_cast<uint8_t>(pick(75, 170, 5));
        c.camera_fov_percent = static_cast<uint8_t>(pick(70, 140, 5));
        // The elements of a braced list are evaluated from left to right, so the draws keep their
        // order, which separate function arguments would not guarantee.
        c.dpad_child = {action(), action(), action(), action()};
        c.dpad_adult = {action(), action(), action(), action()};
        c.free_camera_enabled = flag();
        c.free_camera_speed_level = static_cast<uint8_t>(pick(0, 6));
        c.free_camera_smoothing = static_cast<WexorNativeGame::TopScreenFreeCameraSmoothing>(pick(0, 4));
        c.free_camera_invert_x = flag();
        c.free_camera_invert_y = flag();
        c.c_stick_aim_speed_level = static_cast<uint8_t>(pick(0, 8));
        c.c_stick_aim_invert_x = flag();
        c.c_stick_aim_invert_y = flag();
        c.quick_put_away = flag();
        c.landing_roll_fix = flag();
        c.roll_dash = flag();
        c.aiming_reticle = flag();
        c.rain_3d = flag();
        // The density goes up to 300, too much for the 8 bits that hold the other percentages.
        c.rain_3d_density_percent = static_cast<uint16_t>(pick(25, 300, 25));
        // Shuffling the default rows keeps each of 0, 1, 2 and 3 exactly once, which the reader
        // demands; independent draws would mostly be refused for repeats.
        std::shuffle(c.items_shortcut_order.begin(), c.items_shortcut_order.end(), random);

        std::string text;
        std::string error;
        ASSERT_TRUE(WexorNativeGame::SerializeTopScreenUiConfigText(c, &text, &error)) << error;
        // Absent members are read as defaults, so one that the writer dropped comes back as its
        // default and differs from the drawn value in most rounds.
        TopScreenUiConfig read = Previous();
        ASSERT_TRUE(WexorNativeGame::ParseTopScreenUiConfigText(text, &read, &error)) << error << "\n" << text;
        ASSERT_EQ(read, c) << text;
    }
}

TEST(TopScreenUiConfigFile, LoadReadsTheWholeFileAndReportsItsFaults) {
    vuri_test::TempDir folder;
    std::string error;
    TopScreenUiConfig config = Previous();
    EXPECT_FALSE(WexorNativeGame::LoadTopScreenUiConfig(folder.Path() / "none.json", &config, &error));
    EXPECT_EQ(error, "cannot open TopScreen UI config: " + (folder.Path() / "none.json").string());
    // A folder at the path is a clear error, not an escaping stream exception.
    std::filesystem::create_directory(folder.Path() / "folder.json");
    // Both things matter here: no exception may leave the loader, and the call must still return
    // false with a message that names the folder.
    EXPECT_NO_THROW(
        EXPECT_FALSE(WexorNativeGame::LoadTopScreenUiConfig(folder.Path() / "folder.json", &config, &error)));
    EXPECT_EQ(error, "cannot open TopScreen UI config: " + (folder.Path() / "folder.json").string() + " is a folder");
    vuri_test::WriteFile(folder.Path() / "fine.json", V2(R"("camera_fov_percent": 140)"));
    // The file is valid, so the null output is the sole fault and gets a message of its own.
    EXPECT_FALSE(WexorNativeGame::LoadTopScreenUiConfig(folder.Path() / "fine.json", nullptr, &error));
    EXPECT_EQ(error, "TopScreen UI config output is null");
    // Covers the calls so far: neither the missing file nor the folder may have touched the
    // record.
    EXPECT_EQ(config, Previous());
    ASSERT_TRUE(WexorNativeGame::LoadTopScreenUiConfig(folder.Path() / "fine.json", &config, &error)) << error;
    TopScreenUiConfig expected;
    // Everything but the field of view is expected at its default, so loading replaces the whole
    // record and does not merge the file into it.
    expected.camera_fov_percent = 140;
    EXPECT_EQ(config, expected);
}

// What can sit at the HUD file's path: only a regular file is read, and a save never replaces anything
// else.
TEST(TopScreenUiConfigFile, ReadsAndReplacesRegularFilesOnly) {
    for (const vuri_test::HostileKind kind : vuri_test::kHostileKinds) {
        SCOPED_TRACE(vuri_test::HostileName(kind));
        // A new folder for each kind, so what one kind leaves at the path cannot disturb the next.
        vuri_test::TempDir folder;
        const std::filesystem::path path = folder.Path() / "topscreen_ui.json";
        ASSERT_TRUE(vuri_test::MakeHostile(path, kind));
        TopScreenUiConfig config = Previous();
        std::string error;
        EXPECT_FALSE(WexorNativeGame::LoadTopScreenUiConfig(path, &config, &error));
        // The reason at the end differs by kind and comes from the same support header that
        // creates the object, so a new kind needs its text there.
        EXPECT_EQ(error, "cannot open TopScreen UI config: " + path.string() + " " + vuri_test::SmallFileRefusal(kind));
        EXPECT_EQ(config, Previous());
        // This kind is checked for loading alone; the refusal to save is expected of every other
        // kind.
        if (kind != vuri_test::HostileKind::Sparse3GiB) {
            // The path is resolved first, so if it is a link the kind compared is that of its
            // target, which a save through the link could have replaced.
            const auto before = vuri_test::KindAt(std::filesystem::canonical(path));
            EXPECT_FALSE(WexorNativeGame::SaveTopScreenUiConfig(path, config, &error));
            // A position of 0 means that the message starts with this text; what follows depends
            // on the kind. The kind on disk is then compared, as a save could report a failure
            // after the damage is done.
            EXPECT_EQ(error.rfind("cannot replace TopScreen UI config: the target is a ", 0), 0u) << error;
            EXPECT_EQ(vuri_test::KindAt(std::filesystem::canonical(path)), before);
        }
    }
}

TEST(TopScreenUiConfigFile, SaveIsReadBackByPythonAndByTheLoader) {
    vuri_test::TempDir folder;
    const std::filesystem::path path = folder.Path() / "hud.json";
    // The target already exists with text that is not JSON, so the save has to replace it and
    // cannot depend on reading it first.
    vuri_test::WriteFile(path, "old");
    TopScreenUiConfig config;
    config.hud_scale = 0.85f;
    config.dpad_offset_y = -10;
    config.items_shortcut_order = {1, 0, 3, 2};
    std::string error;
    ASSERT_TRUE(WexorNativeGame::SaveTopScreenUiConfig(path, config, &error)) << error;
    // Counts the entries of the folder: hud.json must be the single one once the save has
    // returned.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1) << "no temporary is left";
    TopScreenUiConfig read;
    // The loader's check comes before the Python part, so it still runs where Python is absent.
    ASSERT_TRUE(WexorNativeGame::LoadTopScreenUiConfig(path, &read, &error)) << error;
    EXPECT_EQ(read, config);

    const auto printed = wexor_test::RunPython(R"(import json, sys
d = json.load(open(sys.argv[1]))
print(len(d), d["hud_scale"], d["dpad_offset_y"], d["items_shortcut_order"], d["dpad_child"][2])
)",
                                               "'" + path.string() + "'");
    if (!printed) {
        GTEST_SKIP() << "python3 is not available";
    }
    // 37 is the record's 36 members plus the schema, so this number changes with each new option.
    // 0.85f shows its digits as a double, and the last value is the default third entry, Left, of
    // the child's list.
    EXPECT_EQ(*printed, "37 0.8500000238418579 -10 [1, 0, 3, 2] item_zr\n");
}

TEST(TopScreenUiConfigFile, FailedSavesLeaveNoFile) {
    vuri_test::TempDir folder;
    std::string error;
    EXPECT_FALSE(WexorNativeGame::SaveTopScreenUiConfig("", TopScreenUiConfig{}, &error));
    EXPECT_EQ(error, "TopScreen UI config path is empty");

    // A regular file where the folder should be (the tests run as root, so a read-only folder would not fail).
    vuri_test::WriteFile(folder.Path() / "blocker", "x");
    // The parent is a regular file, so nothing can be created below it, whatever rights the user
    // has.
    const std::filesystem::path path = folder.Path() / "blocker" / "hud.json";
    EXPECT_FALSE(WexorNativeGame::SaveTopScreenUiConfig(path, TopScreenUiConfig{}, &error));
    // The temporary file's name is the target's path with a suffix, so both are in the same
    // folder. The suffix is not fixed, hence the comparison of the start alone.
    EXPECT_TRUE(error.starts_with("cannot open temporary TopScreen UI config: " + path.string() + ".tmp.")) << error;

    // A missing folder is reported as an error; the save does not create it, as the count at the
    // end of the test confirms.
    const std::filesystem::path missing = folder.Path() / "missing" / "hud.json";
    EXPECT_FALSE(WexorNativeGame::SaveTopScreenUiConfig(missing, TopScreenUiConfig{}, &error));
    EXPECT_TRUE(error.starts_with("cannot open temporary TopScreen UI config: " + missing.string() + ".tmp.")) << error;

    const std::filesystem::path target = folder.Path() / "hud.json";
    TopScreenUiConfig bad;
    // Out of range by one. An invalid record must be refused without leaving the target or a
    // temporary file behind.
    bad.camera_fov_percent = 141;
    EXPECT_FALSE(WexorNativeGame::SaveTopScreenUiConfig(target, bad, &error));
    EXPECT_EQ(error, "TopScreen camera_fov_percent must be between 70 and 140");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1) << "only the blocker is there";
}

TEST(WexorUiProfile, NamesAreExact) {
    using WexorNativeGame::WexorUiProfile;
    struct Row {
        const char* text;
        bool accepted;
        WexorUiProfile profile;
    };
    // The refused rows name Oxbrim because the output starts with that value and must keep it. For
    // the accepted "oxbrim" row, the return value is therefore what shows that the name was read.
    const Row rows[] = {{"wexor", true, WexorUiProfile::Wexor},        {"topscreen", true, WexorUiProfile::TopScreen},
                        {"oxbrim", true, WexorUiProfile::Oxbrim},      {"TopScreen", false, WexorUiProfile::Oxbrim},
                        {"topscreen ", false, WexorUiProfile::Oxbrim}, {"", false, WexorUiProfile::Oxbrim}};
    for (const Row& row : rows) {
        WexorUiProfile profile = WexorUiProfile::Oxbrim;
        EXPECT_EQ(WexorNativeGame::ParseWexorUiProfile(row.text, &profile), row.accepted) << row.text;
        EXPECT_EQ(profile, row.profile) << row.text;
        if (row.accepted) {
            EXPECT_STREQ(WexorNativeGame::WexorUiProfileName(profile), row.text);
        }
    }
    EXPECT_FALSE(WexorNativeGame::ParseWexorUiProfile("wexor", nullptr));
    // A value outside the enum is named "wexor", a real profile, unlike the option names above,
    // which give "unknown".
    EXPECT_STREQ(WexorNativeGame::WexorUiProfileName(static_cast<WexorUiProfile>(9)), "wexor");
}

}  // namespace
