/*
 * Checks how ParseWexorNativeGameArgs turns a command line, the engine configuration and the files
 * beside it into a launch record, or refuses them. It refuses in two ways: a false result with a
 * short refusal text for arguments it cannot read, and a thrown std::runtime_error for values or
 * combinations that do not fit. The table rows share one test body; the tests after it cover files
 * that cannot be used, where the start goes on with defaults, and missing or wrong arguments. The
 * last two check the number parsers and the exact usage text.
 */
#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/launch/NativeGameArgs.h"
#include "app/launch/NativeGameUsage.h"
#include "tests/vuri/resource/support/LogCapture.h"
#include "tests/vuri/support/CorruptAsideName.h"
#include "tests/vuri/support/HostileFile.h"
#include "tests/vuri/support/TempDir.h"
#include "vuri/config/Config.h"

namespace {

namespace fs = std::filesystem;
using WexorNativeGame::GameplayTimingMode;

// Files a case needs beside the engine configuration: the configuration itself, the controls file found
// beside it, and a single-screen HUD file. Empty text: no file.
struct CaseFiles {
    // Written as wexor_native_game.json. Its path is passed with --config even when the text is
    // empty, so a row without it runs with a configuration file that does not exist.
    std::string config;
    // Written as wexor_controls.json, the name that is looked for when no --controls-config is
    // given.
    std::string controls;
    // Written as topscreen_ui.json; a row that wants it read has to name it with
    // --topscreen-config and set the profile as well.
    std::string topScreen;
};

// One row of the table: the arguments and files going in and what comes out. The members are
// filled by position, so a row with a check has to spell out nullptr and false before it.
struct ArgsCase {
    const char* name;
    std::vector<std::string> arguments;  // after the required options; "@" stands for the case's folder
    CaseFiles files;
    // Exactly one of these: the message thrown, a false result, or a check of the record.
    const char* error = nullptr;
    // True when the parser returns false, as it does for an unknown option, an unknown renderer or
    // profile name and a missing value; no exception is expected then.
    bool usage = false;
    // Runs only when no error is expected, on the record after the parse.
    std::function<void(const WexorNativeGameLaunch&)> check;
};

// Replaces the '@' signs one after another. The search goes on behind the inserted path, so a
// folder with an '@' in its own name does not keep the loop running. With the folder /tmp/x,
// "@/none.json" becomes "/tmp/x/none.json" and the next search starts at 6.
std::string Expand(std::string text, const fs::path& folder) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        text.replace(at, 1, folder.string());
        at += folder.string().size();
    }
    return text;
}

// Has to stand before kCases, whose rows copy it when the program starts: within one file such
// objects are built in the order they are defined.
const std::string kTopScreenFile = R"({"schema": "wexor_topscreen_ui_v2"})";

// Test names, not bytes, in the test list.
void PrintTo(const ArgsCase& row, std::ostream* out) {
    *out << row.name;
}

// The name of a row becomes part of the test name, so it has to be unique and made of letters,
// digits and underscores.
const ArgsCase kCases[] = {
    {"defaults",
     {},
     {},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) {
         EXPECT_EQ(launch.applicationName, "Velloru SolVane");
         EXPECT_EQ(launch.applicationId, WexorNativeGame::kProductApplicationId);
         EXPECT_EQ(launch.windowBackendId, kWindowBackendVulkan);
         // With no option and no configuration there are 30 simulation steps a second, shown at 60
         // with interpolation.
         EXPECT_EQ(launch.gameplayTiming, GameplayTimingMode::Native30Interpolated);
         EXPECT_EQ(launch.simulationRate, 30u);
         EXPECT_EQ(launch.presentationRate, 60u);
         EXPECT_FALSE(launch.visualInterpolationDisabled);
         EXPECT_EQ(launch.width, 1280u);
         EXPECT_EQ(launch.height, 720u);
         EXPECT_TRUE(launch.parallelPresentation);
         EXPECT_TRUE(launch.disableMassAot);
         EXPECT_EQ(launch.wholeAotBlockBudget, 1'000'000u);
         EXPECT_EQ(launch.screenshotInterval, 1u);
         EXPECT_EQ(launch.controls, WexorNativeGame::NativeControlDefaults());
     }},
    {"presentation_free",
     {"--presentation-rate", "free"},
     {},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) { EXPECT_EQ(launch.presentationRate, 0u); }},
    {"presentation_zero",
     {"--presentation-rate", "0"},
     {},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) { EXPECT_EQ(launch.presentationRate, 0u); }},
    {"presentation_29",
     {"--presentation-rate", "29"},
     {},
     "presentation rates below the native 30 Hz simulation clock are not supported yet"},
    {"presentation_30",
     {"--presentation-rate", "30"},
     {},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) { EXPECT_EQ(launch.presentationRate, 30u); }},
    {"simulation_60_with_enhanced",
     {"--simulation-rate", "60", "--gameplay-timing", "enhanced60"},
     {},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) {
         // A simulation rate is accepted beside a timing mode only when the two agree, as 60 and
         // enhanced60 do; the next row pairs 60 with a 30 Hz mode and is refused.
         EXPECT_EQ(launch.gameplayTiming, GameplayTimingMode::Enhanced60);
         EXPECT_EQ(launch.simulationRate, 60u);
         // Set by the mode itself: the command line has no --disable-visual-interpolation.
         EXPECT_TRUE(launch.visualInterpolationDisabled);
     }},
    {"simulation_60_against_timing",
     {"--simulation-rate", "60", "--gameplay-timing", "native30_interpolated"},
     {},
     "--simulation-rate conflicts with --gameplay-timing"},
    {"simulation_45",
     {"--simulation-rate", "45"},
     {},
     "--simulation-rate supports only 30 or 60; use --gameplay-timing"},
    {"simulation_zero", {"--simulation-rate", "0"}, {}, "simulation rate must be positive"},
    {"simulation_30_without_interpolation",
     {"--simulation-rate", "30", "--disable-visual-interpolation"},
     {},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) {
         // 30 fits both native modes; the switch picks the one without interpolation, so mode and
         // flag agree.
         EXPECT_EQ(launch.gameplayTiming, GameplayTimingMode::Native30NoInterpolation);
         EXPECT_TRUE(launch.visualInterpolationDisabled);
     }},
    {"interpolation_switch_alone",
     {"--disable-visual-interpolation"},
     {},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) {
         // The same mode without a rate: the switch works on the default timing too.
         EXPECT_EQ(launch.gameplayTiming, GameplayTimingMode::Native30NoInterpolation);
     }},
    {"timing_dash_name",
     {"--gameplay-timing", "native30-no-interpolation"},
     {},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) {
         // Dashes are taken like the underscores of the usage text, and the simulation rate
         // follows from the mode.
         EXPECT_EQ(launch.gameplayTiming, GameplayTimingMode::Native30NoInterpolation);
         EXPECT_EQ(launch.simulationRate, 30u);
     }},
    {"timing_unknown", {"--gameplay-timing", "enhanced120"}, {}, "unknown WEXOR gameplay timing mode"},
    {"throughput_fixed_step",
     {"--throughput-benchmark", "--frames", "100"},
     {},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) {
         // A benchmark run gets the presentation rate 0, the same as "free", and a step filled in
         // from the mode: 1/30 second here, 1/60 with enhanced60. A step given by hand has to
         // equal it, so 0.02 is refused.
         EXPECT_EQ(launch.presentationRate, 0u);
         EXPECT_DOUBLE_EQ(launch.fixedDeltaSeconds, 1.0 / 30.0);
     }},
    {"throughput_enhanced_step",
     {"--throughput-benchmark", "--max-seconds", "2", "--gameplay-timing", "enhanced60"},
     {},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) { EXPECT_DOUBLE_EQ(launch.fixedDeltaSeconds, 1.0 / 60.0); }},
    {"throughput_other_delta",
     {"--throughput-benchmark", "--frames", "100", "--fixed-delta-seconds", "0.02"},
     {},
     "--throughput-benchmark fixed delta must equal one native simulation step"},
    {"throughput_without_limit",
     {"--throughput-benchmark"},
     {},
     "--throughput-benchmark requires --frames or --max-seconds"},
    {"fixed_delta_above", {"--fixed-delta-seconds", "0.06"}, {}, "fixed delta seconds must be in (0, 0.05]"},
    {"fixed_delta_zero", {"--fixed-delta-seconds", "0"}, {}, "fixed delta seconds must be in (0, 0.05]"},
    {"fixed_delta_not_finite", {"--fixed-delta-seconds", "inf"}, {}, "invalid fixed delta seconds: inf"},
    {"max_seconds_negative",
     {"--max-seconds", "-3"},
     {},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) { EXPECT_EQ(launch.maxSeconds, 0.0); }},
    {"savestate_load",
     {"--savestate-action", "120:load"},
     {},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) {
         // "120:load" splits at the colon into frame and action; the path is optional and stays
         // empty.
         ASSERT_EQ(launch.savestateActions.size(), 1u);
         EXPECT_EQ(launch.savestateActions[0].frame, 120u);
         EXPECT_TRUE(launch.savestateActions[0].load);
         EXPECT_FALSE(launch.savestateActions[0].withSettings);
         EXPECT_TRUE(launch.savestateActions[0].path.empty());
     }},
    {"savestate_actions_append",
     {"--savestate-action", "120:save+settings:/tmp/a:b.state", "--savestate-action", "240:load+settings:"},
     {},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) {
         // The option can be repeated, and the actions keep the order of the command line.
         ASSERT_EQ(launch.savestateActions.size(), 2u);
         EXPECT_FALSE(launch.savestateActions[0].load);
         EXPECT_TRUE(launch.savestateActions[0].withSettings);
         // Only the first two colons separate; the path keeps the ones after them. A colon with
         // nothing behind it, as in the second action, gives an empty path and no error.
         EXPECT_EQ(launch.savestateActions[0].path, "/tmp/a:b.state");
         EXPECT_EQ(launch.savestateActions[1].frame, 240u);
         EXPECT_TRUE(launch.savestateActions[1].load);
         EXPECT_TRUE(launch.savestateActions[1].path.empty());
     }},
    {"savestate_frame_only",
     {"--savestate-action", "120"},
     {},
     "--savestate-action expects FRAME:save|save+settings|load|load+settings[:PATH]"},
    {"savestate_bad_frame", {"--savestate-action", "12x:load"}, {}, "invalid savestate action frame: 12x"},
    {"savestate_bad_action",
     {"--savestate-action", "120:restore"},
     {},
     "--savestate-action expects FRAME:save|save+settings|load|load+settings[:PATH]"},
    {"width_zero",
     {"--width", "0", "--height", "0", "--screenshot-interval", "0"},
     {},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) {
         // Zero is raised to 1 for these three and not refused, whereas a negative width, a unit
         // or 4294967296 (2^32, one more than 32 bits hold) is an error in the rows below.
         EXPECT_EQ(launch.width, 1u);
         EXPECT_EQ(launch.height, 1u);
         EXPECT_EQ(launch.screenshotInterval, 1u);
     }},
    {"width_negative", {"--width", "-5"}, {}, "invalid width: -5"},
    {"width_unit", {"--width", "12px"}, {}, "invalid width: 12px"},
    {"width_beyond_32_bits", {"--width", "4294967296"}, {}, "invalid width: 4294967296"},
    {"block_budget_zero", {"--whole-aot-block-budget", "0"}, {}, "whole-AOT block budget must be positive"},
    {"config_enhanced",
     {},
     {R"({"gameplay_timing": {"mode": "enhanced-60"}})"},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) {
         // Taken from the configuration because no option names a mode; "enhanced-60" is another
         // accepted spelling of enhanced60.
         EXPECT_EQ(launch.gameplayTiming, GameplayTimingMode::Enhanced60);
         EXPECT_EQ(launch.simulationRate, 60u);
     }},
    {"config_loses_to_option",
     {"--gameplay-timing", "native30_interpolated"},
     {R"({"gameplay_timing": {"mode": "enhanced-60"}})"},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) {
         // The configuration asks for enhanced-60; the option on the command line goes before it.
         EXPECT_EQ(launch.gameplayTiming, GameplayTimingMode::Native30Interpolated);
     }},
    {"config_number_mode",
     {},
     {R"({"gameplay_timing": {"mode": 60}})"},
     "gameplay_timing.mode in the runtime config is invalid"},
    {"config_timing_not_object",
     {},
     {R"({"gameplay_timing": "enhanced60"})"},
     "gameplay_timing.mode in the runtime config is invalid"},
    {"config_without_timing",
     {},
     {R"({"Window": {}})"},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) {
         // A configuration without the section is fine and gives the default. A section or mode of
         // the wrong type, as in the two rows above, is an error and does not fall back.
         EXPECT_EQ(launch.gameplayTiming, GameplayTimingMode::Native30Interpolated);
     }},
    {"config_missing",
     {"--config", "@/absent.json"},
     {},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) { EXPECT_TRUE(fs::path(launch.configPath).is_absolute()); }},
    {"topscreen_config_without_profile",
     {"--topscreen-config", "@/topscreen_ui.json"},
     {"", "", kTopScreenFile},
     "--topscreen-config requires --ui-profile topscreen"},
    {"topscreen_config_loaded",
     {"--ui-profile", "topscreen", "--topscreen-config", "@/topscreen_ui.json"},
     {"", "", kTopScreenFile},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) {
         // The HUD file needs the profile: without --ui-profile topscreen the same file is refused
         // in the row above. A named file that is missing or has another schema is an error too,
         // unlike an unusable controls file.
         EXPECT_EQ(launch.uiProfile, WexorNativeGame::WexorUiProfile::TopScreen);
     }},
    {"topscreen_config_missing",
     {"--ui-profile", "topscreen", "--topscreen-config", "@/none.json"},
     {},
     "TopScreen UI config does not exist: @/none.json"},
    {"topscreen_config_invalid",
     {"--ui-profile", "topscreen", "--topscreen-config", "@/topscreen_ui.json"},
     {"", "", R"({"schema": "wexor_topscreen_ui_v9"})"},
     "TopScreen UI config schema must be wexor_topscreen_ui_v2"},
    {"texture_overrides_missing",
     {"--ui-profile", "topscreen", "--topscreen-texture-overrides", "@/textures.wxtu"},
     {},
     "TopScreen texture override pack does not exist: @/textures.wxtu"},
    {"hd_atlas_without_overrides",
     {"--ui-profile", "topscreen", "--topscreen-ui-atlas-hd", "@/atlas.png"},
     {},
     "--topscreen-ui-atlas-hd requires --ui-profile topscreen and --topscreen-texture-overrides"},
    {"later_renderer_wins",
     {"--renderer", "opengl", "--renderer", "nri"},
     {},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) { EXPECT_EQ(launch.windowBackendId, kWindowBackendVulkan); }},
    {"renderer_opengl",
     {"--renderer", "opengl", "--serial-presentation", "--enable-mass-aot"},
     {},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) {
         // Three options that turn defaults around: Vulkan, parallel presentation and mass AOT
         // switched off. The name "nri" in the row above selects the Vulkan backend.
         EXPECT_EQ(launch.windowBackendId, kWindowBackendOpenGl);
         EXPECT_FALSE(launch.parallelPresentation);
         EXPECT_FALSE(launch.disableMassAot);
     }},
    {"renderer_unknown", {"--renderer", "metal"}, {}, nullptr, true},
    {"ui_profile_unknown", {"--ui-profile", "classic"}, {}, nullptr, true},
    {"unknown_option", {"--frames=3"}, {}, nullptr, true},
    {"value_missing", {"--frames"}, {}, nullptr, true},
    {"paths_made_absolute",
     {"--scenario-catalog", "a/../catalog.json", "--scenario", "intro", "--output", "out.json"},
     {},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) {
         // The catalog path is made absolute against the working directory and tidied,
         // a/../catalog.json giving catalog.json. The output path stays as typed.
         EXPECT_EQ(launch.scenarioCatalogPath, fs::current_path() / "catalog.json");
         EXPECT_EQ(launch.outputPath, fs::path("out.json"));
     }},
    {"scenario_without_catalog",
     {"--scenario", "intro"},
     {},
     "--scenario-catalog and --scenario must be specified together"},
    {"strict_without_scenario", {"--scenario-strict"}, {}, "--scenario-strict requires a structural scenario"},
    {"auto_exit_without_scenario", {"--scenario-auto-exit"}, {}, "--scenario-auto-exit requires a structural scenario"},
    {"save_state_without_frame",
     {"--save-state", "s.wexorsav"},
     {},
     "--save-state and --save-state-frame must be specified together"},
    {"save_state_with_frame",
     {"--save-state", "s.wexorsav", "--save-state-frame", "90"},
     {},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) {
         // The flag says that a frame was given, the number says which one. A --save-state without
         // its frame is refused in the row above.
         EXPECT_TRUE(launch.hasSaveStateFrame);
         EXPECT_EQ(launch.saveStateFrame, 90u);
     }},
    {"convert_without_load",
     {"--convert-state", "new.wexorsav"},
     {},
     "--convert-state requires --load-state and excludes other savestate options"},
    {"convert_with_actions",
     {"--convert-state", "n", "--load-state", "o", "--savestate-action", "1:save"},
     {},
     "--convert-state requires --load-state and excludes other savestate options"},
    {"controls_beside_config",
     {},
     {"{}", R"({"schema": "wexor_native_controls_v1"})"},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) {
         // No --controls-config is given: the name is fixed and the folder is that of the
         // configuration file.
         EXPECT_EQ(launch.controlsConfigPath.filename(), "wexor_controls.json");
         EXPECT_EQ(launch.controlsConfigPath.parent_path(), fs::path(launch.configPath).parent_path());
     }},
    {"controls_of_another_schema_give_defaults",
     {},
     {"{}", R"({"schema": "other", "profile": "controller"})"},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) { EXPECT_EQ(launch.controls, WexorNativeGame::NativeControlDefaults()); }},
    {"controls_decode_failure_gives_defaults",
     {},
     {"{}", R"({"schema": "wexor_native_controls_v1", "analog": {"look_dead_zone_percent": 96}})"},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) { EXPECT_EQ(launch.controls, WexorNativeGame::NativeControlDefaults()); }},
    {"controls_read_into_the_launch",
     {},
     {"{}", R"({"schema": "wexor_native_controls_v1", "profile": "controller"})"},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) {
         // The profile alone is enough: what the file leaves out comes from the preset it names.
         EXPECT_EQ(launch.controls,
                   WexorNativeGame::NativeControlPreset(DuomarRecomp::Input::ControlProfile::Controller));
     }},
    {"controls_option_wins",
     {"--controls-config", "@/sub/../none.json"},
     {"{}", R"({"schema": "other"})"},
     nullptr,
     false,
     [](const WexorNativeGameLaunch& launch) {
         // The option beats the file beside the configuration. Its path is tidied, so sub/.. drops
         // out, and the file does not have to exist.
         EXPECT_EQ(launch.controlsConfigPath, fs::path(launch.configPath).parent_path() / "none.json");
     }},
};

class ArgsTableTest : public testing::TestWithParam<ArgsCase> {};

// Runs one row: writes its files, builds the command line, then expects the outcome the row names.
// A fresh folder per row keeps files set aside by one from showing up in another.
TEST_P(ArgsTableTest, FillsTheRecordOrRefuses) {
    const ArgsCase& row = GetParam();
    vuri_test::TempDir folder;
    const fs::path config = folder.Path() / "wexor_native_game.json";
    if (!row.files.config.empty()) {
        vuri_test::WriteFile(config, row.files.config);
    }
    if (!row.files.controls.empty()) {
        vuri_test::WriteFile(folder.Path() / "wexor_controls.json", row.files.controls);
    }
    if (!row.files.topScreen.empty()) {
        vuri_test::WriteFile(folder.Path() / "topscreen_ui.json", row.files.topScreen);
    }
    std::vector<std::string> texts = {
        "wexor_native_game", "--a32-process-manifest", "manifest.json", "--resource-root", "resources",
        "--config",          config.string()};
    // Appended after the required options, so a row can give one of them again, as config_missing
    // does with --config.
    for (const std::string& argument : row.arguments) {
        texts.push_back(Expand(argument, folder.Path()));
    }
    // The pointers are collected in a second pass, once texts has its final size: adding a string
    // could move the others and leave the pointers dangling. texts has to outlive the parse.
    std::vector<char*> arguments;
    for (std::string& text : texts) {
        arguments.push_back(text.data());
    }

    WexorNativeGameLaunch launch;
    if (row.error != nullptr) {
        // Only std::runtime_error is caught: an exception of another type leaves the test body and
        // fails the row, so the type is checked along with the text.
        try {
            ParseWexorNativeGameArgs(static_cast<int>(arguments.size()), arguments.data(), launch);
            FAIL() << "no error, expected: " << row.error;
        } catch (const std::runtime_error& error) {
            // Some messages name a file, so '@' is expanded in the expected text too.
            EXPECT_EQ(error.what(), Expand(row.error, folder.Path()));
        }
        return;
    }
    const bool parsed = ParseWexorNativeGameArgs(static_cast<int>(arguments.size()), arguments.data(), launch);
    EXPECT_EQ(parsed, !row.usage);
    if (row.check) {
        row.check(launch);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ArgsTableTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ArgsCase>& info) { return std::string(info.param.name); });

// A configuration the engine's reader refuses does not stop the start: the launch reads it with that
// reader, sets it aside whole under a name the log gives, and starts with the defaults; the engine then
// finds no file and agrees.
TEST(NativeGameArgs, UnreadableConfigurationIsSetAsideAndTheDefaultsUsed) {
    struct Row {
        const char* name;
        std::string text;
    };
    // The Latin-1 and overflow rows hold a valid enhanced60 mode beside the damage, and it must
    // not be used. The nesting row opens 600 arrays, past the 512 in its name. The zero byte is
    // built with a count because a string made from a plain literal would end before it.
    const Row rows[] = {
        {"empty", ""},
        {"garbage", "not json at all"},
        {"zero byte", std::string(1, '\0')},
        {"Latin-1 byte",
         R"({"gameplay_timing": {"mode": "enhanced60"}, "Name": "caf)" + std::string(1, '\xE9') + "\"}"},
        {"number overflow", R"({"gameplay_timing": {"mode": "enhanced60"}, "Scale": 1e400})"},
        {"nesting past 512", "{\"a\": " + std::string(600, '[') + std::string(600, ']') + "}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vuri_test::TempDir folder;
        const fs::path config = folder.Path() / "wexor_native_game.json";
        vuri_test::WriteFile(config, row.text);
        std::vector<std::string> texts = {
            "wexor_native_game", "--a32-process-manifest", "manifest.json", "--resource-root", "resources",
            "--config",          config.string()};
        std::vector<char*> arguments;
        for (std::string& text : texts) {
            arguments.push_back(text.data());
        }
        WexorNativeGameLaunch launch;
        // Created before the parse, so that it sees the lines the parse writes.
        VuriTest::LogCapture log;
        ASSERT_TRUE(ParseWexorNativeGameArgs(static_cast<int>(arguments.size()), arguments.data(), launch));
        EXPECT_EQ(launch.gameplayTiming, GameplayTimingMode::Native30Interpolated);

        std::vector<fs::path> entries;
        for (const auto& entry : fs::directory_iterator(folder.Path())) {
            entries.push_back(entry.path());
        }
        // One entry means that the file was moved, not copied: the old name is gone, and nothing
        // else was written beside it.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(vuri_test::IsCorruptAsideName(entries[0].filename().string(), "wexor_native_game.json"))
            << entries[0];
        EXPECT_EQ(vuri_test::ReadFile(entries[0]), row.text);
        EXPECT_TRUE(log.Contains(entries[0].string())) << log.Text();

        // Drops the lines of the launch, which speak of the same file, so that the next check sees
        // the engine's alone.
        log.Clear();
        Vuri::Config engine(config.string());
        EXPECT_FALSE(log.Contains("Failed to parse")) << log.Text();
    }
}

// Parses the required options with the configuration in the folder and the extra arguments; the
// launch record, or the message thrown.
std::string ParseIn(const fs::path& folder, std::vector<std::string> extra, WexorNativeGameLaunch& launch) {
    std::vector<std::string> texts = {"wexor_native_game",
                                      "--a32-process-manifest",
                                      "manifest.json",
                                      "--resource-root",
                                      "resources",
                                      "--config",
                                      (folder / "wexor_native_game.json").string()};
    texts.insert(texts.end(), extra.begin(), extra.end());
    std::vector<char*> arguments;
    for (std::string& text : texts) {
        arguments.push_back(text.data());
    }
    try {
        EXPECT_TRUE(ParseWexorNativeGameArgs(static_cast<int>(arguments.size()), arguments.data(), launch));
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// A controls file that is read but cannot be used (damaged, of a newer schema, with a member this build
// does not know, a value out of range) no longer stops every start: it is moved aside byte for byte, one
// line names it and the copy, and the start goes on with the default controls, so no later save of the
// controls replaces the user's file.
TEST(NativeGameArgs, UnusableControlsAreSetAsideAndTheDefaultsUsed) {
    const std::string texts[] = {
        "",
        "{\"schema\": ",
        R"({"schema": "wexor_native_controls_v2", "profile": "controller"})",
        R"({"schema": "wexor_native_controls_v1", "haptics": {"strength": 3}})",
        R"({"schema": "wexor_native_controls_v1", "analog": {"look_dead_zone_percent": 96}})",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        vuri_test::TempDir folder;
        const fs::path controls = folder.Path() / "wexor_controls.json";
        // The empty text is written as a file of zero bytes here. In the table above an empty text
        // means no file at all, and there is then nothing to set aside.
        vuri_test::WriteFile(controls, text);
        WexorNativeGameLaunch launch;
        VuriTest::LogCapture log;
        EXPECT_EQ(ParseIn(folder.Path(), {}, launch), "");
        EXPECT_EQ(launch.controls, WexorNativeGame::NativeControlDefaults());
        std::vector<fs::path> entries;
        for (const auto& entry : fs::directory_iterator(folder.Path())) {
            entries.push_back(entry.path());
        }
        // The configuration was not written in this test, so the one entry is the kept copy, and
        // wexor_controls.json itself is gone. A later start therefore finds no controls file
        // instead of the damaged one.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(vuri_test::IsCorruptAsideName(entries[0].filename().string(), "wexor_controls.json")) << entries[0];
        EXPECT_EQ(vuri_test::ReadFile(entries[0]), text);
        // The text stops at the bracket: the reason that follows it is not checked.
        EXPECT_TRUE(log.Contains("Controls file " + controls.string() + " cannot be used (")) << log.Text();
        EXPECT_TRUE(log.Contains("it was kept as " + entries[0].string())) << log.Text();
    }
}

// What is not a regular file where the controls or the HUD file live is named in one line and left
// alone; the start goes on with the defaults (before, a FIFO held every start, a link to a device grew it
// without end).
TEST(NativeGameArgs, ControlsAndHudPathsThatAreNoRegularFileGiveTheDefaults) {
    for (const vuri_test::HostileKind kind : vuri_test::kHostileKinds) {
        SCOPED_TRACE(vuri_test::HostileName(kind));
        vuri_test::TempDir folder;
        const fs::path controls = folder.Path() / "wexor_controls.json";
        const fs::path hud = folder.Path() / "topscreen_ui.json";
        // Asserted, since a kind that could not be made would leave only an ordinary start to
        // check.
        ASSERT_TRUE(vuri_test::MakeHostile(controls, kind));
        ASSERT_TRUE(vuri_test::MakeHostile(hud, kind));
        // Taken before the parse and compared at the end: a type that is still the same shows that
        // the controls path was not moved aside or replaced by a regular file.
        const fs::file_type before = vuri_test::KindAt(controls);
        WexorNativeGameLaunch launch;
        VuriTest::LogCapture log;
        // A HUD path named on the command line does not throw here, while the table expects an
        // error for a missing file or a wrong schema.
        EXPECT_EQ(ParseIn(folder.Path(), {"--ui-profile", "topscreen", "--topscreen-config", hud.string()}, launch),
                  "");
        EXPECT_EQ(launch.controls, WexorNativeGame::NativeControlDefaults());
        EXPECT_EQ(launch.topScreenUi, WexorNativeGame::TopScreenUiConfig());
        // What the path turned out to be follows "is" and is left out of the check.
        EXPECT_TRUE(log.Contains("Controls file " + controls.string() + " is ")) << log.Text();
        EXPECT_TRUE(log.Contains("TopScreen UI config " + hud.string() + " is ")) << log.Text();
        EXPECT_EQ(vuri_test::KindAt(controls), before);
    }
}

TEST(NativeGameArgs, RequiredOptionsDecideTheResult) {
    std::vector<std::string> texts = {"wexor_native_game", "--config", "/nonexistent/wexor_native_game.json",
                                      "--resource-root", "resources"};
    std::vector<char*> arguments;
    for (std::string& text : texts) {
        arguments.push_back(text.data());
    }
    WexorNativeGameLaunch launch;
    // --a32-process-manifest is missing, so the parser returns false, but an option it had read is
    // in the record: after false the record can be partly filled and is not fit for a start.
    EXPECT_FALSE(ParseWexorNativeGameArgs(static_cast<int>(arguments.size()), arguments.data(), launch));
    EXPECT_EQ(launch.resourceRoot, "resources");
}

// The one line the user reads above the usage text names the argument and what is wrong with it.
TEST(NativeGameArgs, ARefusalSaysWhichArgumentIsWrongAndHow) {
    struct Case {
        std::vector<std::string> arguments;
        std::string refusal;
    };
    // Only the last two rows get as far as the required options, and the manifest is asked for
    // first. The others lack a manifest too, yet are refused for the bad argument, so wrong
    // arguments are reported before missing ones.
    const Case cases[] = {
        {{"--bogus"}, "unknown option: --bogus"},
        {{"game.json"}, "unexpected argument: game.json"},
        {{"--width", "800", "--frames"}, "option --frames needs a value"},
        {{"--ui-profile", "classic"}, "unknown value for --ui-profile: classic"},
        {{"--renderer", "metal"}, "unknown value for --renderer: metal"},
        {{}, "no process manifest: --a32-process-manifest is required"},
        {{"--a32-process-manifest", "manifest.json"}, "no resource root: --resource-root is required"},
    };
    for (const Case& test : cases) {
        std::vector<std::string> texts = {"wexor_native_game", "--config", "/nonexistent/wexor_native_game.json"};
        texts.insert(texts.end(), test.arguments.begin(), test.arguments.end());
        std::vector<char*> arguments;
        for (std::string& text : texts) {
            arguments.push_back(text.data());
        }
        WexorNativeGameLaunch launch;
        std::string refusal;
        // The refusal text comes out through the optional last argument; the other tests leave it
        // off.
        EXPECT_FALSE(ParseWexorNativeGameArgs(static_cast<int>(arguments.size()), arguments.data(), launch, &refusal))
            << test.refusal;
        EXPECT_EQ(refusal, test.refusal);
    }
}

TEST(NativeGameArgs, NumberTextsWithoutDigitsAreRefused) {
    // The first two accept any standard exception, while the nan check insists on
    // std::runtime_error. The second argument names the number for the message, as in "invalid
    // width: 12px".
    EXPECT_THROW(WexorNativeGame::ParseU32("", "frame count"), std::exception);
    EXPECT_THROW(WexorNativeGame::ParseU32("x", "frame count"), std::exception);
    // C's number conversion accepts "nan" and "inf", so being readable is not enough: the value
    // has to be finite as well.
    EXPECT_THROW(WexorNativeGame::ParseDouble("nan", "maximum seconds"), std::runtime_error);
    // 2^32 - 1 is the largest value accepted; one more is refused in the row width_beyond_32_bits.
    EXPECT_EQ(WexorNativeGame::ParseU32("4294967295", "frame count"), 4294967295u);
    EXPECT_EQ(WexorNativeGame::ParseDouble("1e-3", "maximum seconds"), 1e-3);
}

TEST(NativeGameUsage, TextIsExact) {
    // The whole text is compared, so an option added to the usage, or even a changed space, has to
    // be changed here as well.
    const std::string expected =
        "usage: wexor_native_game [--launch-profile <profile.json>] [overrides]\n"
        "       wexor_native_game --a32-process-manifest <manifest.json> --resource-root <directory> "
        "[--ui-profile <wexor|topscreen>] [--topscreen-texture-overrides <textures.wxtu>] "
        "[--topscreen-tavik-animations <vantri_tavik_ext.qar>] [--topscreen-ui-atlas-hd <ui_atlas_hd.png>] "
        "[--topscreen-config <topscreen_ui.json>] [--controls-config <wexor_controls.json>] "
        "[--save-data <directory>] [--output <summary.json>] [--screenshot <capture.bmp>] "
        "[--screenshot-sequence] [--screenshot-interval <frames>] [--screenshot-start-frame <frame>] "
        "[--extended-diagnostics] [--serial-presentation] "
        "[--gameplay-timing <native30_interpolated|native30_no_interpolation|enhanced60>] "
        "[--simulation-rate <hz>] [--presentation-rate <hz|free>] [--disable-visual-interpolation] "
        "[--profile-a32-blocks] [--trace-a32-blocks <trace.jsonl>] [--pica-semantic-trace <trace.jsonl>] "
        "[--pica-parametric-tev] [--pica-aot-shader-pack <pack.wxps>] "
        "[--renderer-cache-directory <directory>] [--water-texture-catalog <water_textures.txt>] "
        "[--scene-light-catalog <scene_lights.json>] [--pica-aot-shader-strict] "
        "[--pica-effective-shader-inventory <inventory.json>] [--pica-pipeline-inventory <inventory.json>] "
        "[--pica-pipeline-manifest <manifest.json>] [--pica-pipeline-prewarm] "
        "[--scenario-catalog <catalog.json> --scenario <id>] [--scenario-strict] [--scenario-auto-exit] "
        "[--profile-a32-runtime] [--disable-compiled-functions] [--disable-typed-gameplay] "
        "[--disable-manual-compiled-functions] [--disable-true-aot-blocks] [--disable-whole-aot] "
        "[--whole-aot-block-budget <blocks>] [--disable-opengl-pica-geometry-cache] "
        "[--enable-mass-aot|--disable-mass-aot] [--disable-audio] [--audio-pcm-dump <capture.wav>] "
        "[--load-state <checkpoint.wexorsav> [--load-state-with-settings]] "
        "[--quick-state <checkpoint.wexorsav>] "
        "[--save-state <checkpoint.wexorsav> [--save-state-with-settings] --save-state-frame <frame>] "
        "[--convert-state <new.wexorsav>] [--renderer <nri|opengl>] [--config <wexor_native_game.json>] "
        "[--frames <count>] [--benchmark-warmup-frames <count>] [--throughput-benchmark] "
        "[--max-seconds <seconds>] [--fixed-delta-seconds <seconds>] [--input-timeline <timeline.json>] "
        "[--graphics-settings-schedule <schedule.json>] [--width <pixels>] [--height <pixels>]\n";
    EXPECT_EQ(WexorNativeGame::WexorNativeGameUsageText(), expected);

    // The capture has to start before the call. The printed text must be the same one, with
    // nothing before or after it.
    testing::internal::CaptureStderr();
    PrintWexorNativeGameUsage();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}

}  // namespace
