/*
 * Tests the JSON form of the native control settings, from parsing and serialising text to loading
 * and saving files. Two tables drive the parsing tests: a refused row holds a document and its
 * exact error, an accepted row a document and a function that builds the expected record from a
 * preset. A shared list of records then goes through writing and reading back, and through a
 * reprint by Python. The file tests work on real files, folders, links and special files in
 * temporary folders, and check both the error and what is left on disk. One test changes a limit
 * of the whole process and so has to run isolated.
 */
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "game/input/NativeControlConfigFile.h"
#include "tests/app/support/PythonOracle.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/support/HostileFile.h"
#include "tests/vuri/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using DuomarRecomp::Input::AnalogStick;
using DuomarRecomp::Input::ControlProfile;
using DuomarRecomp::Input::GamepadButton;
using DuomarRecomp::Input::KeyboardKey;
using DuomarRecomp::Input::MotionSource;
using DuomarRecomp::Input::MouseButton;
using WexorNativeGame::LoadNativeControlConfig;
using WexorNativeGame::NativeControlAction;
using WexorNativeGame::NativeControlConfig;
using WexorNativeGame::NativeControlPreset;
using WexorNativeGame::ParseNativeControlConfigText;
using WexorNativeGame::SaveNativeControlConfig;
using WexorNativeGame::SerializeNativeControlConfigText;

// Puts the required schema in front, so a row spells out only the members it is about. An empty
// argument gives the smallest valid document: {"schema": "wexor_native_controls_v1"}.
std::string Document(const std::string& members) {
    return R"({"schema": "wexor_native_controls_v1")" + (members.empty() ? "" : ", " + members) + "}";
}

// This is the preset a document gets when it names no profile, and so the starting point of most
// expected records. It has the right signature to stand directly in the accepted table.
NativeControlConfig KeyboardMouse() {
    return NativeControlPreset(ControlProfile::KeyboardMouse);
}

// Counts direct children only, without "." and "..". A temporary file left behind by a save shows
// up as one entry too many.
std::size_t CountEntries(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// The name becomes part of the test's name, so it must be unique in its table and use only
// letters, digits and underscores. The error is compared in full, so rewording a message means
// changing its rows too.
struct RefusedCase {
    const char* name;
    std::string text;
    std::string error;
};

// The prefix for errors thrown by the JSON library, whose own text follows it. It must stay above
// the table: globals in one source file are initialised in order of definition, and the rows build
// their strings from it.
const std::string kParse = "cannot parse native control config: ";

// Each document fails with exactly its message, and the record it was read into stays as it was.
const RefusedCase kRefused[] = {
    {"array_root", "[]", "native control config root/output is invalid"},
    {"unknown_first_in_byte_order", R"({"zoom": 1, "schema": "wexor_native_controls_v1", "Zoom": 2})",
     "unknown native control config field: Zoom"},
    {"two_foreign_members", Document(R"("zz": 1, "extra": 2)"), "unknown native control config field: extra"},
    {"capitalised_schema_beside_schema", Document(R"("Schema": "wexor_native_controls_v1")"),
     "unknown native control config field: Schema"},
    {"other_schema", R"({"schema": "wexor_native_controls_v2"})",
     "native control config schema must be wexor_native_controls_v1"},
    {"schema_missing_otherwise_valid", R"({"profile": "keyboard", "devices": {}})",
     "native control config schema must be wexor_native_controls_v1"},
    {"schema_not_a_string", R"({"schema": 1})", "native control config schema must be wexor_native_controls_v1"},
    {"profile_unknown", Document(R"("profile": "gamepad")"), "invalid native control field: profile"},
    {"profile_not_a_string", Document(R"("profile": 1)"), "invalid native control field: profile"},
    {"devices_not_object", Document(R"("devices": [])"), "native control devices must be an object"},
    {"device_flag_not_boolean", Document(R"("devices": {"keyboard": true, "mouse": 1})"),
     "native control devices.mouse must be boolean"},
    {"capture_mouse_text", Document(R"("capture_mouse": "yes")"), "capture_mouse must be boolean"},
    {"guid_number", Document(R"("controller_guid": 5)"), "controller_guid must be a string"},
    {"serial_null", Document(R"("controller_serial": null)"), "controller_serial must be a string"},
    {"touchpad_not_object", Document(R"("controller_touchpad": 3)"),
     "controller_touchpad requires boolean enabled and integer index"},
    {"touchpad_enabled_number", Document(R"("controller_touchpad": {"enabled": 1})"),
     "controller_touchpad requires boolean enabled and integer index"},
    {"touchpad_index_decimal", Document(R"("controller_touchpad": {"index": 2.0})"),
     "controller_touchpad requires boolean enabled and integer index"},
    {"touchpad_index_16", Document(R"("controller_touchpad": {"index": 16})"),
     "controller_touchpad.index must be in [0,15]"},
    {"touchpad_index_negative", Document(R"("controller_touchpad": {"index": -1})"),
     "controller_touchpad.index must be in [0,15]"},
    {"touchpad_index_huge", Document(R"("controller_touchpad": {"index": 18446744073709551615})"),
     "controller_touchpad.index must be in [0,15]"},
    {"bindings_not_object", Document(R"("bindings": [])"), "native control bindings must be an object"},
    {"binding_unknown_action", Document(R"("bindings": {"jump": {}})"), "invalid native control action binding: jump"},
    {"binding_not_object", Document(R"("bindings": {"a": "space"})"), "invalid native control action binding: a"},
    {"binding_key_unknown", Document(R"("bindings": {"a": {"keyboard_primary": "f13"}})"),
     "invalid native control field: keyboard_primary"},
    {"binding_secondary_number", Document(R"("bindings": {"b": {"keyboard_secondary": 30}})"),
     "invalid native control field: keyboard_secondary"},
    {"binding_gamepad_unknown", Document(R"("bindings": {"x": {"gamepad": "paddle"}})"),
     "invalid native control field: gamepad"},
    // Actions are visited in byte order: "a" comes before the unknown "zz".
    {"bindings_in_byte_order", Document(R"("bindings": {"zz": {}, "a": {"mouse": "wheel"}})"),
     "invalid native control field: mouse"},
    {"analog_not_object", Document(R"("analog": 3)"), "native control analog must be an object"},
    {"movement_stick_unknown", Document(R"("analog": {"movement_stick": "up"})"),
     "invalid native control field: movement_stick"},
    {"dead_zone_96", Document(R"("analog": {"movement_dead_zone_percent": 96})"),
     "native control dead zones must be in [0, 95]"},
    {"dead_zone_decimal", Document(R"("analog": {"movement_dead_zone_percent": 20.5})"),
     "native control analog.movement_dead_zone_percent must be an integer"},
    {"dead_zone_text", Document(R"("analog": {"trigger_dead_zone_percent": "20"})"),
     "native control analog.trigger_dead_zone_percent must be an integer"},
    // Wrapped to 32 bits these would read 20 and 0, both valid.
    {"dead_zone_wraps_to_20", Document(R"("analog": {"look_dead_zone_percent": 4294967316})"),
     "native control dead zones must be in [0, 95]"},
    {"dead_zone_wraps_to_0", Document(R"("analog": {"look_dead_zone_percent": -4294967296})"),
     "native control dead zones must be in [0, 95]"},
    {"aim_not_object", Document(R"("aim": [])"), "native control aim must be an object"},
    {"aim_source_unknown", Document(R"("aim": {"source": "joystick"})"), "invalid native control field: source"},
    {"aim_invert_number", Document(R"("aim": {"invert_x": 1})"),
     kParse + "[json.exception.type_error.302] type must be boolean, but is number"},
    {"aim_rate_text", Document(R"("aim": {"mouse_degrees_per_pixel": "fast"})"),
     kParse + "[json.exception.type_error.302] type must be number, but is string"},
    {"aim_rate_too_high", Document(R"("aim": {"mouse_degrees_per_pixel": 25})"),
     "native control sensitivity is outside its valid range"},
    // Beyond the float range: an infinity, not undefined behaviour, and refused.
    {"aim_sensitivity_beyond_float", Document(R"("aim": {"gyroscope_sensitivity": 1e39})"),
     "native control sensitivity is outside its valid range"},
    {"free_camera_not_object", Document(R"("free_camera": true)"), "native control free_camera must be an object"},
    {"free_camera_source_unknown", Document(R"("free_camera": {"source": "orbit"})"),
     "invalid native control field: source"},
    {"free_camera_rate_too_low", Document(R"("free_camera": {"mouse_units_per_pixel": 0.05})"),
     "native control sensitivity is outside its valid range"},
    {"calibration_not_object", Document(R"("calibration": [])"), "native control calibration must be an object"},
    {"neutral_200", Document(R"("calibration": {"accelerometer_neutral": [0, 200, 0]})"),
     "native control accelerometer calibration is invalid"},
    {"neutral_20000", Document(R"("calibration": {"accelerometer_neutral": [0, 20000, 0]})"),
     "accelerometer_neutral contains an invalid component"},
    {"neutral_two_numbers", Document(R"("calibration": {"accelerometer_neutral": [0, 1]})"),
     "accelerometer_neutral must contain three numbers"},
    {"bias_text_component", Document(R"("calibration": {"gyroscope_bias_dps": [0, "1", 0]})"),
     "gyroscope_bias_dps must contain three numbers"},
    {"bias_object", Document(R"("calibration": {"gyroscope_bias_dps": {}})"),
     "gyroscope_bias_dps must contain three numbers"},
    {"calibration_guid_number", Document(R"("calibration": {"controller_guid": 3})"),
     kParse + "[json.exception.type_error.302] type must be string, but is number"},
    // Decoding errors come before validation, whatever the members' order.
    {"decoding_before_validation",
     Document(R"("analog": {"movement_dead_zone_percent": 96}, "calibration": {"accelerometer_neutral": [0, 1]})"),
     "accelerometer_neutral must contain three numbers"},
};

// GoogleTest finds this overload by the argument's namespace, so it must stay in the same
// namespace as the struct. Without it a failing row would be printed as raw bytes.
void PrintTo(const RefusedCase& row, std::ostream* out) {
    *out << row.name;
}

class RefusedDocumentTest : public testing::TestWithParam<RefusedCase> {};

// Goes through a real file, which also shows that the loader passes the parser's message on
// without adding the path. Where several members are wrong, the one reported follows from byte
// order and not from the order in the text: "Zoom" is named before "zoom" because capitals sort
// first.
TEST_P(RefusedDocumentTest, FailsWithItsMessageAndKeepsTheRecord) {
    const RefusedCase& row = GetParam();
    vuri_test::TempDir folder;
    vuri_test::WriteFile(folder.Path() / "wexor_controls.json", row.text);
    NativeControlConfig config = WexorNativeGame::NativeControlDefaults();
    config.capture_mouse = true;
    // Copied after the edit, so the comparison at the end covers the whole record as the loader
    // received it.
    const NativeControlConfig before = config;
    std::string error;
    // The record must not be filled in as members are read: a document whose last member is bad
    // would then leave the earlier ones behind.
    EXPECT_FALSE(LoadNativeControlConfig(folder.Path() / "wexor_controls.json", &config, &error));
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(config, before);
}

// Supplies the row's name in place of a running number, so a single document can be picked with a
// test filter.
INSTANTIATE_TEST_SUITE_P(Documents, RefusedDocumentTest, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(NativeControlConfigText, SyntaxErrorsAndCommentsAreParseFailures) {
    // The elements of a braced list in a range-based for must all have one type, so the plain
    // literals are wrapped in std::string. Comments are not an extension the parser allows, and
    // text after the closing brace is an error and not ignored.
    for (const std::string text : {std::string("{\"schema\": "), "// note\n" + Document(""), Document("") + " x",
                                   std::string("{\"schema\": \"wexor_native_controls_v1\"}\0", 37)}) {
        SCOPED_TRACE(text);
        NativeControlConfig config;
        std::string error;
        EXPECT_FALSE(ParseNativeControlConfigText(text, &config, &error));
        // rfind with position 0 can match only at the very start, so this is a "starts with"
        // check. The library's error number, position and wording after the prefix are left open.
        EXPECT_EQ(error.rfind(kParse + "[json.exception.parse_error.", 0), 0u) << error;
    }
}

// The expected record is a function and not a value, so the presets are built when the test runs
// and not while globals are being initialised.
struct AcceptedCase {
    const char* name;
    std::string text;
    std::function<NativeControlConfig()> expected;
};

const AcceptedCase kAccepted[] = {
    {"schema_only", Document(""), KeyboardMouse},
    {"empty_members_keep_the_preset",
     Document(
         R"("devices": {}, "bindings": {}, "analog": {}, "aim": {}, "free_camera": {}, "controller_touchpad": {})"),
     KeyboardMouse},
    {"custom_keeps_the_mouse_preset_with_every_device", Document(R"("profile": "custom")"),
     [] {
         // A custom profile starts from the keyboard and mouse preset. Only its profile value and
         // the enabled controller are set on top.
         NativeControlConfig config = KeyboardMouse();
         config.profile = ControlProfile::Custom;
         config.controller_enabled = true;
         return config;
     }},
    {"controller_profile_with_overrides",
     Document(R"("profile": "controller", "devices": {"mouse": true}, "capture_mouse": true)"),
     [] {
         // The named profile picks the preset first and the document's members are laid over it,
         // so the mouse can be on under the controller profile.
         NativeControlConfig config = NativeControlPreset(ControlProfile::Controller);
         config.mouse_enabled = true;
         config.capture_mouse = true;
         return config;
     }},
    {"touchpad_defaults_and_index", Document(R"("controller_touchpad": {"index": 15})"),
     [] {
         NativeControlConfig config = KeyboardMouse();
         // 15 is the highest index accepted, as 16 is refused above. The enabled flag is not in
         // the document and keeps the preset's value.
         config.controller_touchpad_index = 15;
         return config;
     }},
    {"serials_normalised_guid_as_written", Document(R"("controller_guid": "03AB-cd", "controller_serial": "AB-CD:12é",
                 "calibration": {"controller_guid": "G", "controller_serial": "X:Y-Z"})"),
     [] {
         NativeControlConfig config = KeyboardMouse();
         // The GUID keeps its case and its dash, as does the one under calibration.
         config.controller_guid = "03AB-cd";
         // Serials are put in lower case and lose their colons and dashes: "AB-CD:12é" becomes
         // "abcd12é". Characters outside ASCII pass through.
         config.controller_serial = "abcd12é";
         config.calibration_controller_guid = "G";
         config.calibration_controller_serial = "xyz";
         return config;
     }},
    {"bindings_override_only_what_they_name",
     Document(R"("bindings": {"a": {"mouse": "middle"}, "look_up": {"keyboard_primary": "unbound", "gamepad": "y"}})"),
     [] {
         NativeControlConfig config = KeyboardMouse();
         // The array is indexed by the action's enum value. Only the mouse button changes here;
         // the keys and the gamepad button of this action stay as in the preset.
         config.bindings[static_cast<std::size_t>(NativeControlAction::A)].mouse = MouseButton::Middle;
         auto& look = config.bindings[static_cast<std::size_t>(NativeControlAction::LookUp)];
         // "unbound" is how a document removes a key that the preset assigns. Leaving the member
         // out would keep that key.
         look.keyboard_primary = KeyboardKey::None;
         look.gamepad = GamepadButton::Y;
         return config;
     }},
    {"analog_bounds",
     Document(
         R"("analog": {"movement_stick": "right", "movement_dead_zone_percent": 0, "look_dead_zone_percent": 95})"),
     [] {
         NativeControlConfig config = KeyboardMouse();
         config.movement_stick = AnalogStick::Right;
         // Both ends of the range 0 to 95 are valid, and the trigger's dead zone, which is not
         // named, keeps its preset value.
         config.movement_dead_zone_percent = 0;
         config.look_dead_zone_percent = 95;
         return config;
     }},
    {"aim_integers_are_numbers_and_nested_extras_ignored",
     Document(R"("aim": {"mouse_degrees_per_pixel": 1, "invert_y": true, "speed": 3, "source": "controller_motion"})"),
     [] {
         NativeControlConfig config = KeyboardMouse();
         // A JSON integer is accepted where a rate is expected. The unknown "speed" beside it is
         // ignored: unknown names are refused at the top level and among the binding actions, but
         // not inside this object.
         config.mouse_degrees_per_pixel = 1.0f;
         config.invert_y = true;
         config.aim_source = MotionSource::ControllerMotion;
         return config;
     }},
    {"free_camera_gyroscope_reads_as_right_stick",
     Document(R"("free_camera": {"source": "controller_gyroscope", "mouse_units_per_pixel": 0.1})"),
     [] {
         NativeControlConfig config = KeyboardMouse();
         // The gyroscope is a known source name, so it is not refused, but for the free camera it
         // is replaced by the right stick.
         config.free_camera_source = MotionSource::RightStick;
         // 0.1 is accepted where the refused table has 0.05 as too low.
         config.free_camera_mouse_units_per_pixel = 0.1f;
         return config;
     }},
    {"calibration_vectors",
     Document(R"("calibration": {"gyroscope_bias_dps": [1.5, -10000, 0], "accelerometer_neutral": [0, -1e0, 100]})"),
     [] {
         NativeControlConfig config = KeyboardMouse();
         // The vectors pass two checks. Decoding refuses a component such as 20000, and validation
         // then applies the limits of each vector: -10000 is a valid bias, while a neutral
         // component of 200 decodes but fails validation. 100 passes both.
         config.gyroscope_bias_dps = {1.5f, -10000.0f, 0.0f};
         config.accelerometer_neutral = {0.0f, -1.0f, 100.0f};
         return config;
     }},
};

void PrintTo(const AcceptedCase& row, std::ostream* out) {
    *out << row.name;
}

class AcceptedDocumentTest : public testing::TestWithParam<AcceptedCase> {};

// The record passed in holds the defaults, but the expected one is built from a preset, so nothing
// the record held before may show through.
TEST_P(AcceptedDocumentTest, FillsTheRecordFromTheProfilesPreset) {
    const AcceptedCase& row = GetParam();
    NativeControlConfig config = WexorNativeGame::NativeControlDefaults();
    std::string error;
    ASSERT_TRUE(ParseNativeControlConfigText(row.text, &config, &error)) << error;
    EXPECT_EQ(config, row.expected());
}

INSTANTIATE_TEST_SUITE_P(Documents, AcceptedDocumentTest, testing::ValuesIn(kAccepted),
                         [](const testing::TestParamInfo<AcceptedCase>& info) { return std::string(info.param.name); });

// Both documents are read into the same record. After the second, neither the GUID "g" nor the
// bias of 1, 2, 3 from the first may remain, although its calibration object is empty.
TEST(NativeControlConfigText, CalibrationObjectClearsTheControllerItNames) {
    NativeControlConfig config;
    std::string error;
    ASSERT_TRUE(ParseNativeControlConfigText(
        Document(R"("calibration": {"controller_guid": "g", "gyroscope_bias_dps": [1, 2, 3]})"), &config, &error))
        << error;
    ASSERT_TRUE(ParseNativeControlConfigText(Document(R"("calibration": {})"), &config, &error)) << error;
    EXPECT_EQ(config, KeyboardMouse());
}

// Records that differ from the presets in every field; serials and the free camera's source come back
// normalised.
std::vector<std::pair<NativeControlConfig, NativeControlConfig>> RoundTripRecords() {
    // Each pair holds the record to write and the record expected after reading it back. The order
    // matters to the Python test, which looks for certain text in the second record and in the
    // last one.
    std::vector<std::pair<NativeControlConfig, NativeControlConfig>> records;
    for (const ControlProfile profile : {ControlProfile::Keyboard, ControlProfile::KeyboardMouse,
                                         ControlProfile::Controller, ControlProfile::Custom}) {
        // Presets are already in normalised form, so both halves of the pair are the same.
        records.emplace_back(NativeControlPreset(profile), NativeControlPreset(profile));
    }
    records.emplace_back(WexorNativeGame::NativeControlDefaults(), WexorNativeGame::NativeControlDefaults());
    NativeControlConfig edited = NativeControlPreset(ControlProfile::Custom);
    edited.keyboard_enabled = false;
    edited.capture_mouse = false;
    // Fills all four slots of one binding: both keys, the mouse button and the gamepad button.
    edited.bindings[0] = {KeyboardKey::ArrowUp, KeyboardKey::Numpad8, MouseButton::Forward, GamepadButton::Guide};
    // An empty binding must be written out as such. If it were left out of the text, reading would
    // bring back the preset's binding.
    edited.bindings[24] = {};
    edited.movement_stick = AnalogStick::Right;
    edited.movement_dead_zone_percent = 0;
    edited.look_dead_zone_percent = 95;
    edited.trigger_dead_zone_percent = 7;
    edited.aim_source = MotionSource::ControllerAccelerometer;
    edited.free_camera_source = MotionSource::ControllerMotion;
    // Values such as 0.01, 39.9 and 3.3 have no exact float form. They come back equal only if
    // enough digits are written to recover the same float.
    edited.mouse_degrees_per_pixel = 0.01f;
    edited.free_camera_mouse_units_per_pixel = 39.9f;
    edited.right_stick_max_degrees_per_second = 1080.0f;
    edited.gyroscope_sensitivity = 3.3f;
    edited.accelerometer_sensitivity = 1e-2f;
    edited.invert_x = true;
    edited.invert_y = true;
    edited.controller_guid = "030000005e0400008e02000014010000";
    edited.controller_serial = "AA:BB-cc";
    edited.controller_touchpad_enabled = false;
    edited.controller_touchpad_index = 15;
    // Non-ASCII text checks that strings are written and read as UTF-8 without loss.
    edited.calibration_controller_guid = "Ünïcode ✓";
    edited.calibration_controller_serial = "Z-9";
    // Mixes a fraction that is exact in binary, a number small enough to be printed with an
    // exponent, and one close to the limit of 10000.
    edited.gyroscope_bias_dps = {-0.125f, 1e-7f, 9999.5f};
    edited.accelerometer_neutral = {0.1f, -0.98f, -100.0f};
    // Copied once all the edits are made, so the two records differ only in the three fields set
    // below.
    NativeControlConfig normalised = edited;
    // The source written was the controller's motion, which the free camera does not keep.
    normalised.free_camera_source = MotionSource::RightStick;
    normalised.controller_serial = "aabbcc";
    normalised.calibration_controller_serial = "z9";
    // This record must stay last, because the Python test finds it with back().
    records.emplace_back(edited, normalised);
    return records;
}

TEST(NativeControlConfigText, WriteThenReadGivesAnEqualRecord) {
    for (const auto& [record, expected] : RoundTripRecords()) {
        std::string text;
        std::string error;
        // The text is only printed on failure here; its exact form is checked by the Python test
        // and by the committed defaults.
        ASSERT_TRUE(SerializeNativeControlConfigText(record, &text, &error)) << error;
        NativeControlConfig read;
        ASSERT_TRUE(ParseNativeControlConfigText(text, &read, &error)) << error << "\n" << text;
        EXPECT_EQ(read, expected) << text;
    }
}

// Python's own JSON printing of the parsed text, with sorted keys, reproduces every written file byte
// for byte: the indentation, the member order and the shortest double form of each widened float.
TEST(NativeControlConfigText, PythonReprintsEveryWrittenText) {
    vuri_test::TempDir folder;
    std::string arguments;
    std::vector<std::string> texts;
    for (const auto& [record, expected] : RoundTripRecords()) {
        std::string text;
        // The error output may be null when the caller does not need the message.
        ASSERT_TRUE(SerializeNativeControlConfigText(record, &text, nullptr));
        // The number of texts so far serves as the index, so each record gets its own file name.
        const fs::path path = folder.Path() / ("written" + std::to_string(texts.size()) + ".json");
        vuri_test::WriteFile(path, text);
        // The quotes keep a path with spaces together as one argument.
        arguments += " '" + path.string() + "'";
        texts.push_back(text);
    }
    const auto output = wexor_test::RunPython(R"(
import json, sys
for path in sys.argv[1:]:
    text = open(path, encoding="utf-8").read()
    again = json.dumps(json.loads(text), indent=2, sort_keys=True, ensure_ascii=False) + "\n"
    print("same" if again == text else "differs: " + path)
)",
                                              arguments);
    // No output means that Python could not be run, which says nothing about the writer, so the
    // test is skipped and not failed.
    if (!output) {
        GTEST_SKIP() << "python3 is not available";
    }
    // One "same" is expected for each text, so a script that stops early fails as surely as one
    // that reports a difference.
    std::string expected;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        expected += "same\n";
    }
    EXPECT_EQ(*output, expected);
    // The second text is the keyboard and mouse preset. Its rate is the float nearest to 0.35, and
    // once widened to double the shortest form that reads back exactly is 0.3499999940395355, not
    // 0.35.
    EXPECT_NE(texts[1].find("\"mouse_degrees_per_pixel\": 0.3499999940395355,"), std::string::npos);
    // Checks that the characters themselves are in the text. Python would read escapes just as
    // well, so this looks for them directly.
    EXPECT_NE(texts.back().find("\"Ünïcode ✓\""), std::string::npos);
}

TEST(NativeControlConfigText, WrittenDefaultsEqualTheCommittedFile) {
    std::string text;
    std::string error;
    ASSERT_TRUE(SerializeNativeControlConfigText(WexorNativeGame::NativeControlDefaults(), &text, &error)) << error;
    // Compared byte for byte, so a change to a default value, to the member order or to the layout
    // requires the committed defaults.json to be updated with it.
    EXPECT_EQ(text, vuri_test::ReadFile(fs::path(WEXOR_CONTROLS_FIXTURE_DIR) / "defaults.json"));
}

// Each edit spoils one field of an otherwise valid record, so the error can only come from that
// field.
TEST(NativeControlConfigText, UnwritableRecordsFailAndLeaveTheText) {
    struct Case {
        const char* what;
        std::function<void(NativeControlConfig&)> edit;
        std::string error;
    };
    const Case cases[] = {
        {"dead zone beyond 95", [](NativeControlConfig& c) { c.trigger_dead_zone_percent = 96; },
         "native control dead zones must be in [0, 95]"},
        {"profile without a name", [](NativeControlConfig& c) { c.profile = static_cast<ControlProfile>(9); },
         "invalid native control field: profile"},
        {"key without a name", [](NativeControlConfig& c) { c.bindings[3].keyboard_primary = KeyboardKey{999}; },
         "invalid native control field: keyboard_primary"},
        {"serial that is not UTF-8", [](NativeControlConfig& c) { c.controller_serial = "ab\xff"; },
         "cannot serialise native control config: [json.exception.type_error.316] invalid UTF-8 byte at index 2: "
         "0xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NativeControlConfig config = KeyboardMouse();
        c.edit(config);
        std::string text = "previous";
        std::string error;
        // The byte 0xFF makes the JSON library throw. The serialiser has to catch that and report
        // it through the error text, and EXPECT_NO_THROW would fail if the exception got out.
        EXPECT_NO_THROW(EXPECT_FALSE(SerializeNativeControlConfigText(config, &text, &error)));
        EXPECT_EQ(error, c.error);
        // The output is assigned only on success, so a caller never sees part of a text.
        EXPECT_EQ(text, "previous");
    }
    std::string error;
    // A null output is refused with a message, although the record itself could be written.
    EXPECT_FALSE(SerializeNativeControlConfigText(KeyboardMouse(), nullptr, &error));
    EXPECT_EQ(error, "native control config text output is null");
}

TEST(NativeControlConfigFile, UnreadableFilesReportThePath) {
    vuri_test::TempDir folder;
    NativeControlConfig config;
    std::string error;
    // A missing file is an error here, not a silent return to the defaults. The message carries
    // the full path.
    EXPECT_FALSE(LoadNativeControlConfig(folder.Path() / "none.json", &config, &error));
    EXPECT_EQ(error, "cannot open native control config: " + (folder.Path() / "none.json").string());

    // A folder at the path is a clear error, not an escaping stream exception.
    fs::create_directory(folder.Path() / "folder.json");
    EXPECT_NO_THROW(EXPECT_FALSE(LoadNativeControlConfig(folder.Path() / "folder.json", &config, &error)));
    EXPECT_EQ(error, "cannot open native control config: " + (folder.Path() / "folder.json").string() + " is a folder");

    vuri_test::WriteFile(folder.Path() / "fine.json", Document(""));
    // The file is valid, so this failure comes from the null output alone. It shares its message
    // with a document whose root is not an object.
    EXPECT_FALSE(LoadNativeControlConfig(folder.Path() / "fine.json", nullptr, &error));
    EXPECT_EQ(error, "native control config root/output is invalid");
}

// What can sit where the controls live: only a regular file is read (a FIFO would hold the start, a
// device or a sparse file would be read without end); a link to the user's own file is that file. A save
// never replaces what is not a regular file.
TEST(NativeControlConfigFile, ReadsAndReplacesRegularFilesOnly) {
    // Each kind gets a folder of its own, so nothing from the kind before it is in the way.
    for (const vuri_test::HostileKind kind : vuri_test::kHostileKinds) {
        SCOPED_TRACE(vuri_test::HostileName(kind));
        vuri_test::TempDir folder;
        const fs::path path = folder.Path() / "wexor_controls.json";
        ASSERT_TRUE(vuri_test::MakeHostile(path, kind));
        NativeControlConfig config = NativeControlPreset(ControlProfile::Controller);
        std::string error;
        EXPECT_FALSE(LoadNativeControlConfig(path, &config, &error));
        // The end of the message depends on what was found at the path, so the helper supplies it
        // for each kind.
        EXPECT_EQ(error,
                  "cannot open native control config: " + path.string() + " " + vuri_test::SmallFileRefusal(kind));
        EXPECT_EQ(config, NativeControlPreset(ControlProfile::Controller));
        // A sparse file of 3 GiB is refused for reading because of its size, but it is still a
        // regular file, so the rule that a save does not replace other kinds does not cover it.
        if (kind != vuri_test::HostileKind::Sparse3GiB) {
            // canonical follows links, so when the path is a link this records the kind of what it
            // leads to. The check after the save then notices if that was replaced.
            const fs::file_type before = vuri_test::KindAt(fs::canonical(path));
            EXPECT_FALSE(SaveNativeControlConfig(path, config, &error));
            EXPECT_EQ(error.rfind("cannot replace native control config: the target is a ", 0), 0u) << error;
            EXPECT_EQ(vuri_test::KindAt(fs::canonical(path)), before);
        }
    }

    vuri_test::TempDir folder;
    const fs::path user = folder.Path() / "mine.json";
    vuri_test::WriteFile(user, Document(R"("profile": "controller")"));
    // Permissions are reduced to reading by the owner, so loading through the link must not ask
    // for write access.
    fs::permissions(user, fs::perms::owner_read);
    fs::create_symlink(user, folder.Path() / "wexor_controls.json");
    NativeControlConfig config;
    std::string error;
    ASSERT_TRUE(LoadNativeControlConfig(folder.Path() / "wexor_controls.json", &config, &error)) << error;
    EXPECT_EQ(config.profile, ControlProfile::Controller);
    // An empty file is a regular file and opens normally, so it has to fail later, in the parser,
    // and with the parser's prefix.
    vuri_test::WriteFile(folder.Path() / "empty.json", "");
    EXPECT_FALSE(LoadNativeControlConfig(folder.Path() / "empty.json", &config, &error));
    EXPECT_EQ(error.rfind("cannot parse native control config: ", 0), 0u) << error;
}

TEST(NativeControlConfigFile, SavingCreatesTheFolderAndLeavesNoTemporary) {
    vuri_test::TempDir folder;
    // Two levels of folders do not exist yet, so the save has to create the whole chain and not
    // just the last folder.
    const fs::path path = folder.Path() / "new" / "deeper" / "wexor_controls.json";
    NativeControlConfig config = NativeControlPreset(ControlProfile::Controller);
    std::string error;
    ASSERT_TRUE(SaveNativeControlConfig(path, config, &error)) << error;
    config.invert_x = true;
    // The first save creates the file and this one replaces it. The changed field makes sure that
    // the text found below comes from the second save.
    ASSERT_TRUE(SaveNativeControlConfig(path, config, &error)) << error;
    std::string text;
    ASSERT_TRUE(SerializeNativeControlConfigText(config, &text, &error));
    EXPECT_EQ(vuri_test::ReadFile(path), text);
    // The only entry is the settings file itself, so neither save left its temporary file beside
    // it.
    EXPECT_EQ(CountEntries(path.parent_path()), 1u);
    NativeControlConfig read;
    ASSERT_TRUE(LoadNativeControlConfig(path, &read, &error)) << error;
    EXPECT_EQ(read, config);
}

// Failures that hold for every user, root included: each leaves the old state and no temporary.
TEST(NativeControlConfigFile, FailedSavesKeepWhatWasThere) {
    vuri_test::TempDir folder;
    const fs::path old = folder.Path() / "wexor_controls.json";
    // This text is not a valid document, so finding it again proves that no save wrote to the
    // file.
    vuri_test::WriteFile(old, "old");
    std::string error;

    // The braces make an empty path. It is refused before any folder or file is touched.
    EXPECT_FALSE(SaveNativeControlConfig({}, KeyboardMouse(), &error));
    EXPECT_EQ(error, "native control config path is empty");

    NativeControlConfig invalid = KeyboardMouse();
    invalid.gyroscope_bias_dps[1] = 20000.0f;
    // The record is checked before the existing file is replaced: a bias of 20000 is beyond the
    // accepted range, and "old" is still there afterwards.
    EXPECT_FALSE(SaveNativeControlConfig(old, invalid, &error));
    EXPECT_EQ(error, "native control gyroscope calibration is invalid");
    EXPECT_EQ(vuri_test::ReadFile(old), "old");

    // A parent that runs through a regular file.
    EXPECT_FALSE(SaveNativeControlConfig(old / "sub" / "controls.json", KeyboardMouse(), &error));
    // Only the start is compared, since what follows describes the system's own error.
    EXPECT_EQ(error.rfind("cannot create native control config directory: ", 0), 0u) << error;

    // A folder with contents where the file should be.
    const fs::path occupied = folder.Path() / "occupied.json";
    fs::create_directory(occupied);
    // The folder needs contents, because an empty folder could be removed without losing anything,
    // while here the loss would show.
    vuri_test::WriteFile(occupied / "keep", "x");
    EXPECT_FALSE(SaveNativeControlConfig(occupied, KeyboardMouse(), &error));
    EXPECT_EQ(error.rfind("cannot replace native control config: ", 0), 0u) << error;
    EXPECT_EQ(vuri_test::ReadFile(occupied / "keep"), "x");

    EXPECT_EQ(vuri_test::ReadFile(old), "old");
    // The two entries are the old file and the occupied folder. A temporary from any of the failed
    // saves would raise the count.
    EXPECT_EQ(CountEntries(folder.Path()), 2u);
}

// The write itself failing half-way, which even root cannot bypass: a file-size limit below the text.
// Process-wide, so it runs in its own process.
TEST(NativeControlConfigFile, WriteFailureKeepsTheOldFile) {
    // The signal setting and the file-size limit below apply to the whole process and would reach
    // other tests running in it.
    WEXOR_REQUIRE_ISOLATED("game_controls_write_failure");
    vuri_test::TempDir folder;
    const fs::path path = folder.Path() / "wexor_controls.json";
    vuri_test::WriteFile(path, "old");
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error that the save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be put back
    // without special rights. The text of this preset is longer than 1024 bytes, so writing it
    // runs into the limit.
    limited.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string error;
    // The result is kept for later and not checked here, so that the limit is lifted before
    // anything else writes to a file, such as a test log receiving a failure message.
    const bool saved = SaveNativeControlConfig(path, KeyboardMouse(), &error);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, "cannot write temporary native control config");
    EXPECT_EQ(vuri_test::ReadFile(path), "old");
    // The temporary file that was partly written must be removed as well, leaving only the old
    // file.
    EXPECT_EQ(CountEntries(folder.Path()), 1u);
}

TEST(NativeControlConfigFile, ALinkAtThePathStaysAndItsTargetIsReplaced) {
    vuri_test::TempDir folder;
    fs::create_directory(folder.Path() / "real");
    const fs::path target = folder.Path() / "real" / "controls.json";
    vuri_test::WriteFile(target, "old");
    const fs::path link = folder.Path() / "wexor_controls.json";
    // A relative target is resolved from the folder that holds the link, not from the working
    // directory, so the save has to resolve it in the same way.
    fs::create_symlink("real/controls.json", link);
    std::string error;
    ASSERT_TRUE(SaveNativeControlConfig(link, KeyboardMouse(), &error)) << error;
    std::string text;
    ASSERT_TRUE(SerializeNativeControlConfigText(KeyboardMouse(), &text, &error));
    // Renaming a new file onto the link's own path would put a regular file in its place and leave
    // the target with its old text. The save has to work on the resolved path.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(vuri_test::ReadFile(target), text);
    // The link and the folder "real" are the two entries here. Together with the count below, this
    // shows that no temporary remains beside the link or beside its target.
    EXPECT_EQ(CountEntries(folder.Path()), 2u);
    EXPECT_EQ(CountEntries(folder.Path() / "real"), 1u);
}

TEST(NativeControlConfigFile, StaleTemporariesOfEndedProcessesAreRemoved) {
    // A child that exits at once provides a process ID that did exist and has now ended, which is
    // surer than making up a number.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit leaves without running exit handlers or flushing buffers copied from the parent,
        // so the child does not repeat the test program's output.
        _exit(0);
    }
    // Waiting is necessary: until it is reaped, an ended child still occupies its process ID and
    // would look like a running process.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    vuri_test::TempDir folder;
    const fs::path path = folder.Path() / "wexor_controls.json";
    const std::string ended = std::to_string(child);
    const std::string own = std::to_string(getpid());
    const std::vector<std::string> kept = {"wexor_controls.json", "wexor_controls.json.tmp." + own + ".3",
                                           "wexor_controls.json.tmp.x.1", "wexor_controls.json.tmp." + ended,
                                           "other.json.tmp." + ended + ".0"};
    for (const std::string& name : kept) {
        vuri_test::WriteFile(folder.Path() / name, "k");
    }
    vuri_test::WriteFile(folder.Path() / ("wexor_controls.json.tmp." + ended + ".0"), "stale");
    // A second number for the same process shows that the cleanup goes through all matching names
    // and does not stop at ".0".
    vuri_test::WriteFile(folder.Path() / ("wexor_controls.json.tmp." + ended + ".17"), "stale");
    WexorNativeGame::RemoveStaleNativeControlConfigTemporaries(path);
    for (const std::string& name : kept) {
        EXPECT_TRUE(fs::exists(folder.Path() / name)) << name;
    }
    // Seven files were written and five must remain, so both stale ones are gone and nothing was
    // added.
    EXPECT_EQ(CountEntries(folder.Path()), kept.size());
}

}  // namespace
