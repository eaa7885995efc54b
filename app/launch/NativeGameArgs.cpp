/*
 * Fills the launch record from the command line, the engine configuration file and the controls
 * file. Tables map option names to fields of the record, and one loop applies the arguments in
 * order. Rules that depend on several options run only after that loop, in a fixed order, because
 * later steps read what earlier ones derived. Failure takes two forms: a malformed value or a
 * conflict throws std::runtime_error, while an unknown option, a missing value or an absent
 * required option returns false with a text. In both cases the record may already be partly
 * filled.
 */
#include "app/launch/NativeGameArgs.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "game/input/NativeControlConfigFile.h"
#include "game/topscreen/config/TopScreenUiConfigFile.h"
#include "vuri/config/Config.h"
#include "vuri/utils/filesystemtools/CorruptFile.h"
#include "vuri/utils/filesystemtools/RegularFile.h"

namespace {

namespace fs = std::filesystem;
using Launch = WexorNativeGameLaunch;
using WexorNativeGame::GameplayTimingMode;
using WexorNativeGame::ParseDouble;
using WexorNativeGame::ParseU32;

// What the option loop saw, for the rules that run after it.
struct OptionMarks {
    // The launch fields hold a value whether or not an option was given, so these flags are what
    // tells an explicit choice from a default.
    bool simulationRate = false;
    bool gameplayTiming = false;
    bool visualInterpolationSwitch = false;
};

// Being noreturn, it lets callers go on without a return of their own after a failed check.
[[noreturn]] void Reject(const std::string& message) {
    throw std::runtime_error(message);
}

// The normalisation works on the text alone and does not follow symbolic links: "../a/./b" seen
// from "/x/y" becomes "/x/a/b".
fs::path AbsoluteNormal(const fs::path& path) {
    return fs::absolute(path).lexically_normal();
}

// A standard conversion that must consume the whole text; a text it cannot convert at all fails the same way.
template <typename Convert>
auto ParseWhole(const std::string& text, const char* what, Convert convert) {
    std::size_t consumed = 0;
    // The result type follows the converter, so one template serves both the integer and the
    // floating-point parser.
    decltype(convert(text, &consumed)) value{};
    try {
        value = convert(text, &consumed);
    } catch (const std::exception&) {
        // The standard converters throw both for text without a number and for a number out of
        // range. Setting zero sends both to the same rejection below, with the caller's wording.
        consumed = 0;
    }
    // Trailing text is refused: "12x" consumes 2 of 3 characters.
    if (consumed == 0 || consumed != text.size()) {
        Reject(std::string("invalid ") + what + ": " + text);
    }
    return value;
}

// A switch takes no argument; seeing its name stores the fixed value through the member pointer.
struct SwitchOption {
    std::string_view name;
    bool Launch::*field;
    bool value;
};

// Some rows write the same field with opposite values, such as the serial and parallel
// presentation switches. Arguments are applied in order, so the last one given wins.
constexpr SwitchOption kSwitchOptions[] = {
    {"--screenshot-sequence", &Launch::screenshotSequence, true},
    {"--throughput-benchmark", &Launch::throughputBenchmark, true},
    {"--extended-diagnostics", &Launch::extendedDiagnostics, true},
    {"--profile-a32-blocks", &Launch::profileA32Blocks, true},
    {"--profile-a32-runtime", &Launch::profileA32Runtime, true},
    {"--pica-parametric-tev", &Launch::picaParametricTev, true},
    {"--pica-aot-shader-strict", &Launch::picaAotShaderStrict, true},
    {"--pica-pipeline-prewarm", &Launch::picaPipelinePrewarm, true},
    {"--scenario-strict", &Launch::scenarioStrict, true},
    {"--scenario-auto-exit", &Launch::scenarioAutoExit, true},
    {"--disable-compiled-functions", &Launch::disableCompiledFunctions, true},
    {"--disable-typed-gameplay", &Launch::disableTypedGameplay, true},
    {"--disable-manual-compiled-functions", &Launch::disableManualCompiledFunctions, true},
    {"--disable-true-aot-blocks", &Launch::disableTrueAotBlocks, true},
    {"--disable-whole-aot", &Launch::disableWholeAot, true},
    {"--disable-opengl-pica-geometry-cache", &Launch::disableOpenGlPicaGeometryCache, true},
    {"--disable-audio", &Launch::disableAudio, true},
    {"--load-state-with-settings", &Launch::loadStateWithSettings, true},
    {"--save-state-with-settings", &Launch::saveStateWithSettings, true},
    {"--serial-presentation", &Launch::parallelPresentation, false},
    {"--parallel-presentation", &Launch::parallelPresentation, true},
    {"--disable-mass-aot", &Launch::disableMassAot, true},
    {"--enable-mass-aot", &Launch::disableMassAot, false},
};

// The text is stored unchecked. The renderer name and the top-screen paths are judged only after
// all the options have been read.
struct TextOption {
    std::string_view name;
    std::string Launch::*field;
};

constexpr TextOption kTextOptions[] = {
    {"--resource-root", &Launch::resourceRoot},
    {"--a32-process-manifest", &Launch::processManifestPath},
    {"--save-data", &Launch::saveDataDirectory},
    {"--scenario", &Launch::scenarioId},
    {"--renderer", &Launch::renderer},
    {"--topscreen-texture-overrides", &Launch::topScreenTextureOverridesPath},
    {"--topscreen-tavik-animations", &Launch::topScreenTavikAnimationsPath},
    {"--topscreen-ui-atlas-hd", &Launch::topScreenUiAtlasHdPath},
    {"--topscreen-config", &Launch::topScreenConfigPath},
};

// A path that is not made absolute here stays relative and depends on the current folder at the
// time it is used.
struct PathOption {
    std::string_view name;
    fs::path Launch::*field;
    bool absolute;  // made absolute against the current folder and lexically normalised
};

constexpr PathOption kPathOptions[] = {
    {"--output", &Launch::outputPath, false},
    {"--screenshot", &Launch::screenshotPath, false},
    {"--input-timeline", &Launch::inputTimelinePath, false},
    {"--graphics-settings-schedule", &Launch::graphicsSettingsSchedulePath, false},
    {"--audio-pcm-dump", &Launch::audioPcmDumpPath, false},
    {"--trace-a32-blocks", &Launch::a32BlockTracePath, false},
    {"--pica-semantic-trace", &Launch::picaSemanticTracePath, false},
    {"--load-state", &Launch::loadStatePath, false},
    {"--quick-state", &Launch::quickStatePath, false},
    {"--save-state", &Launch::saveStatePath, false},
    {"--convert-state", &Launch::convertStatePath, false},
    {"--controls-config", &Launch::controlsConfigPath, true},
    {"--renderer-cache-directory", &Launch::rendererCacheDirectory, true},
    {"--water-texture-catalog", &Launch::waterTextureCatalogPath, true},
    {"--scene-light-catalog", &Launch::sceneLightCatalogPath, true},
    {"--pica-aot-shader-pack", &Launch::picaAotShaderPackPath, true},
    {"--pica-effective-shader-inventory", &Launch::picaEffectiveShaderInventoryPath, true},
    {"--pica-pipeline-inventory", &Launch::picaPipelineInventoryPath, true},
    {"--pica-pipeline-manifest", &Launch::picaPipelineManifestPath, true},
    {"--scenario-catalog", &Launch::scenarioCatalogPath, true},
};

// The what text names the value in the parse error. With zeroBecomesOne a 0 is raised instead of
// refused: "--width 0" stores 1, while "--frames 0" stores 0, which the benchmark check treats as
// no frame limit.
struct CountOption {
    std::string_view name;
    uint32_t Launch::*field;
    const char* what;
    bool zeroBecomesOne;
};

constexpr CountOption kCountOptions[] = {
    {"--screenshot-start-frame", &Launch::screenshotStartFrame, "screenshot start frame", false},
    {"--screenshot-interval", &Launch::screenshotInterval, "screenshot interval", true},
    {"--frames", &Launch::frameCount, "frame count", false},
    {"--benchmark-warmup-frames", &Launch::benchmarkWarmupFrames, "benchmark warm-up frame count", false},
    {"--width", &Launch::width, "width", true},
    {"--height", &Launch::height, "height", true},
};

// The savestate action "FRAME:ACTION[:PATH]"; the path keeps any further ":".
Launch::ScriptedSavestateAction ParseSavestateAction(const std::string& value) {
    static constexpr const char* kExpected =
        "--savestate-action expects FRAME:save|save+settings|load|load+settings[:PATH]";
    const std::size_t first = value.find(':');
    Launch::ScriptedSavestateAction action;
    // Without a colon the whole value is parsed as the frame, so "save" fails as an invalid frame,
    // while "12" passes here and is refused just below for its form.
    action.frame = ParseU32(value.substr(0, first), "savestate action frame");
    if (first == std::string::npos) {
        Reject(kExpected);
    }
    // For "120:load+settings:C:/a" the first colon is at 3 and the second at 17, so the action is
    // the 13 characters from 4 on and the path is "C:/a".
    const std::size_t second = value.find(':', first + 1);
    const std::string kind =
        value.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    // Whole words are compared first, which is what allows the prefix and suffix tests below to
    // decide the two flags.
    if (kind != "save" && kind != "save+settings" && kind != "load" && kind != "load+settings") {
        Reject(kExpected);
    }
    action.load = kind.starts_with("load");
    action.withSettings = kind.ends_with("+settings");
    // Without a second colon the path keeps its default.
    if (second != std::string::npos) {
        action.path = value.substr(second + 1);
    }
    return action;
}

// Options whose value needs more than a store. False ends the parse with the usage text.
using ValueHandler = bool (*)(Launch&, OptionMarks&, const std::string&);

// The handlers capture nothing, so they convert to plain function pointers and reach the launch
// state only through their parameters.
struct HandledOption {
    std::string_view name;
    ValueHandler handle;
};

const HandledOption kHandledOptions[] = {
    {"--config",
     [](Launch& launch, OptionMarks&, const std::string& value) {
         // Fixed to the current folder at parse time; the default place of the controls file is
         // later derived from this path.
         launch.configPath = fs::absolute(value).string();
         return true;
     }},
    {"--max-seconds",
     [](Launch& launch, OptionMarks&, const std::string& value) {
         // A negative limit becomes 0, which the benchmark check treats as no time limit.
         launch.maxSeconds = std::max(ParseDouble(value, "maximum seconds"), 0.0);
         return true;
     }},
    {"--fixed-delta-seconds",
     [](Launch& launch, OptionMarks&, const std::string& value) {
         const double seconds = ParseDouble(value, "fixed delta seconds");
         // The lower end is excluded and the upper one included: 0.05 passes, 0 does not. A
         // throughput benchmark later narrows this to one simulation step.
         if (!(seconds > 0.0 && seconds <= 0.05)) {
             Reject("fixed delta seconds must be in (0, 0.05]");
         }
         launch.fixedDeltaSeconds = seconds;
         return true;
     }},
    {"--whole-aot-block-budget",
     [](Launch& launch, OptionMarks&, const std::string& value) {
         launch.wholeAotBlockBudget = ParseU32(value, "whole-AOT block budget");
         if (launch.wholeAotBlockBudget == 0) {
             Reject("whole-AOT block budget must be positive");
         }
         return true;
     }},
    {"--simulation-rate",
     [](Launch& launch, OptionMarks& marks, const std::string& value) {
         launch.simulationRate = ParseU32(value, "simulation rate");
         // Only zero is refused here. A rate such as 45 gets through and is rejected when the
         // timing mode is derived.
         if (launch.simulationRate == 0) {
             Reject("simulation rate must be positive");
         }
         marks.simulationRate = true;
         return true;
     }},
    {"--presentation-rate",
     [](Launch& launch, OptionMarks&, const std::string& value) {
         // "free" and 0 both store 0; otherwise 30 is the lowest rate accepted. A throughput
         // benchmark later resets the rate to 0 whatever was given.
         const uint32_t rate = value == "free" ? 0 : ParseU32(value, "presentation rate");
         if (rate > 0 && rate < 30) {
             Reject("presentation rates below the native 30 Hz simulation clock are not supported yet");
         }
         launch.presentationRate = rate;
         return true;
     }},
    {"--gameplay-timing",
     [](Launch& launch, OptionMarks& marks, const std::string& value) {
         if (!WexorNativeGame::ParseGameplayTimingMode(value, &launch.gameplayTiming)) {
             Reject("unknown WEXOR gameplay timing mode");
         }
         // The mark keeps a mode in the configuration file from replacing this one, and makes a
         // disagreement with the simulation rate an error.
         marks.gameplayTiming = true;
         return true;
     }},
    {"--ui-profile",
     [](Launch& launch, OptionMarks&, const std::string& value) {
         // The only handler that can return false; the caller turns that into a refusal naming the
         // option and the value, instead of an exception.
         return WexorNativeGame::ParseWexorUiProfile(value, &launch.uiProfile);
     }},
    {"--savestate-action",
     [](Launch& launch, OptionMarks&, const std::string& value) {
         // Repeats add up in command-line order, unlike options that overwrite a single field.
         launch.savestateActions.push_back(ParseSavestateAction(value));
         return true;
     }},
    {"--save-state-frame",
     [](Launch& launch, OptionMarks&, const std::string& value) {
         launch.saveStateFrame = ParseU32(value, "savestate frame");
         // Frame 0 is a usable value, so the number alone could not show that the option was
         // given.
         launch.hasSaveStateFrame = true;
         return true;
     }},
};

// The scan returns a pointer to the table's own row type, or null. Names are compared whole, so
// abbreviated options do not match.
template <typename Table>
const auto* FindOption(const Table& table, std::string_view name) {
    for (const auto& option : table) {
        if (option.name == name) {
            return &option;
        }
    }
    // Both returns must deduce the same pointer type, which a bare nullptr would prevent.
    return static_cast<decltype(&table[0])>(nullptr);
}

// One option at `index`; advances `index` past a consumed value. False: no such option, or no value, with
// what is wrong in `refusal`.
bool ApplyOption(int count, char** arguments, int& index, Launch& launch, OptionMarks& marks, std::string& refusal) {
    // The view refers to the argument's own characters, so it stays valid for the error texts
    // after the index has moved on.
    const std::string_view name = arguments[index];
    if (const auto* option = FindOption(kSwitchOptions, name)) {
        launch.*(option->field) = option->value;
        return true;
    }
    // Kept out of the switch table because it also sets a mark. The mark carries the effect: it
    // can change the timing mode, and the field itself is recomputed from that mode later.
    if (name == "--disable-visual-interpolation") {
        launch.visualInterpolationDisabled = true;
        marks.visualInterpolationSwitch = true;
        return true;
    }
    const auto* text = FindOption(kTextOptions, name);
    const auto* path = FindOption(kPathOptions, name);
    const auto* number = FindOption(kCountOptions, name);
    const auto* handled = FindOption(kHandledOptions, name);
    // Tested before the value check, so an unknown option at the end of the line is reported as
    // unknown and not as lacking a value.
    if (text == nullptr && path == nullptr && number == nullptr && handled == nullptr) {
        refusal = (name.starts_with("-") ? "unknown option: " : "unexpected argument: ") + std::string(name);
        return false;
    }
    // Only the end of the line counts as a missing value. The next argument is taken as it stands,
    // even when it begins with a dash.
    if (index + 1 >= count) {
        refusal = "option " + std::string(name) + " needs a value";
        return false;
    }
    // This steps onto the value, and the loop's own increment then moves to the next option.
    const std::string value = arguments[++index];
    if (text != nullptr) {
        launch.*(text->field) = value;
    } else if (path != nullptr) {
        launch.*(path->field) = path->absolute ? AbsoluteNormal(value) : fs::path(value);
    } else if (number != nullptr) {
        const uint32_t parsed = ParseU32(value, number->what);
        // The condition covers both tests: only a parsed 0 in a row that asks for it turns into 1.
        launch.*(number->field) = parsed == 0 && number->zeroBecomesOne ? 1 : parsed;
    } else if (!handled->handle(launch, marks, value)) {
        refusal = "unknown value for " + std::string(name) + ": " + value;
        return false;
    }
    return true;
}

void CheckScenario(const Launch& launch) {
    // The two emptiness tests differ exactly when one of the options is given without the other.
    if (launch.scenarioCatalogPath.empty() != launch.scenarioId.empty()) {
        Reject("--scenario-catalog and --scenario must be specified together");
    }
    if (launch.scenarioId.empty() && launch.scenarioStrict) {
        Reject("--scenario-strict requires a structural scenario");
    }
    if (launch.scenarioId.empty() && launch.scenarioAutoExit) {
        Reject("--scenario-auto-exit requires a structural scenario");
    }
}

// The engine configuration file may carry {"gameplay_timing": {"mode": NAME}}; the command line wins. It is
// read by the engine's own reader, so the launch and the engine judge the file alike: one the engine would
// set aside is set aside here, named in the log, and the run starts with the defaults.
void ReadConfiguredGameplayTiming(Launch& launch, const OptionMarks& marks) {
    std::error_code ignored;
    // The error-code overload keeps a file system error from throwing; such a path counts as no
    // configuration, and the timing set so far stays.
    if (!fs::is_regular_file(launch.configPath, ignored)) {
        return;
    }
    Vuri::Config config(launch.configPath);
    config.SetUnparsedFileAside();
    const nlohmann::json document = config.GetNestedJson();
    if (!document.is_object() || !document.contains("gameplay_timing")) {
        return;
    }
    const nlohmann::json& timing = document["gameplay_timing"];
    GameplayTimingMode mode{};
    // The lookup runs only on an object, and the checks below go from object to key to string, so
    // the iterator is not dereferenced at its end and get_ref does not meet another type.
    const auto name = timing.is_object() ? timing.find("mode") : timing.end();
    if (!timing.is_object() || name == timing.end() || !name->is_string() ||
        !WexorNativeGame::ParseGameplayTimingMode(name->get_ref<const std::string&>(), &mode)) {
        Reject("gameplay_timing.mode in the runtime config is invalid");
    }
    // The command line is consulted only after the file's mode has been validated, so an invalid
    // mode in the file stops the start even when "--gameplay-timing" was given.
    if (!marks.gameplayTiming) {
        launch.gameplayTiming = mode;
    }
}

// Folds the simulation rate and the interpolation switch into the timing mode, from which the
// frame rates are then derived. Rate 60 gives Enhanced60 with or without the switch; rate 30 gives
// Native30Interpolated, or Native30NoInterpolation with it.
void DeriveGameplayTiming(Launch& launch, const OptionMarks& marks) {
    if (marks.simulationRate) {
        GameplayTimingMode derived = GameplayTimingMode::Enhanced60;
        if (launch.simulationRate == 30) {
            derived = marks.visualInterpolationSwitch ? GameplayTimingMode::Native30NoInterpolation
                                                      : GameplayTimingMode::Native30Interpolated;
        } else if (launch.simulationRate != 60) {
            Reject("--simulation-rate supports only 30 or 60; use --gameplay-timing");
        }
        // Only a mode from the command line can conflict. One from the configuration file is
        // replaced by the mode derived from the rate, without an error.
        if (marks.gameplayTiming && launch.gameplayTiming != derived) {
            Reject("--simulation-rate conflicts with --gameplay-timing");
        }
        launch.gameplayTiming = derived;
    } else if (marks.visualInterpolationSwitch && launch.gameplayTiming == GameplayTimingMode::Native30Interpolated) {
        // With no explicit rate the switch alters just the interpolated mode, whether that came
        // from the command line, the file or the default; other modes stay as they are.
        launch.gameplayTiming = GameplayTimingMode::Native30NoInterpolation;
    }
}

// Needs the final timing mode, so it has to follow the derivation above. The resolved contract
// then overwrites the simulation rate, whatever was stored there before.
void DeriveFrameRates(Launch& launch) {
    if (launch.throughputBenchmark) {
        // A benchmark needs something to end it: a nonzero frame count or a positive time limit.
        if (launch.frameCount == 0 && !(launch.maxSeconds > 0.0)) {
            Reject("--throughput-benchmark requires --frames or --max-seconds");
        }
        // Set before the contract is resolved, so that the contract is worked out for this rate
        // and not for the requested one.
        launch.presentationRate = 0;
    }
    const WexorNativeGame::NativeFrameRateContract contract =
        WexorNativeGame::ResolveNativeFrameRateContract(launch.gameplayTiming, launch.presentationRate);
    if (launch.throughputBenchmark) {
        // An explicit delta may differ by rounding. For a step of 1/30, 0.0333333333 is about
        // 3e-11 off and passes, while 0.0333 is about 3e-5 off and is refused. The exact step then
        // replaces it.
        if (launch.fixedDeltaSeconds > 0.0 && std::fabs(launch.fixedDeltaSeconds - contract.step_seconds) > 1e-9) {
            Reject("--throughput-benchmark fixed delta must equal one native simulation step");
        }
        launch.fixedDeltaSeconds = contract.step_seconds;
    }
    launch.simulationRate = contract.simulation_hz;
    // Overwrites what the switch stored: the flag ends up true in every mode except
    // Native30Interpolated, Enhanced60 included.
    launch.visualInterpolationDisabled = launch.gameplayTiming != GameplayTimingMode::Native30Interpolated;
}

// Each top-screen option demands the matching UI profile, so one given under another profile is an
// error and not ignored. The record is not const because the HUD configuration is parsed into it
// here.
void CheckTopScreenFiles(Launch& launch) {
    const bool topScreen = launch.uiProfile == WexorNativeGame::WexorUiProfile::TopScreen;
    std::error_code ignored;
    if (!launch.topScreenTextureOverridesPath.empty()) {
        if (!topScreen) {
            Reject("--topscreen-texture-overrides requires --ui-profile topscreen");
        }
        // The override pack must be a regular file, whereas the animations and the HD atlas only
        // have to exist and may be folders.
        if (!fs::is_regular_file(launch.topScreenTextureOverridesPath, ignored)) {
            Reject("TopScreen texture override pack does not exist: " + launch.topScreenTextureOverridesPath);
        }
    }
    if (!launch.topScreenTavikAnimationsPath.empty()) {
        if (!topScreen) {
            Reject("--topscreen-tavik-animations requires --ui-profile topscreen");
        }
        if (!fs::exists(launch.topScreenTavikAnimationsPath, ignored)) {
            Reject("TopScreen Tavik animations do not exist: " + launch.topScreenTavikAnimationsPath);
        }
    }
    if (!launch.topScreenUiAtlasHdPath.empty()) {
        // The HD atlas depends on the override pack as well as on the profile; giving the atlas
        // alone is refused.
        if (!topScreen || launch.topScreenTextureOverridesPath.empty()) {
            Reject("--topscreen-ui-atlas-hd requires --ui-profile topscreen and --topscreen-texture-overrides");
        }
        if (!fs::exists(launch.topScreenUiAtlasHdPath, ignored)) {
            Reject("TopScreen HD UI atlas does not exist: " + launch.topScreenUiAtlasHdPath);
        }
    }
    if (!launch.topScreenConfigPath.empty()) {
        if (!topScreen) {
            Reject("--topscreen-config requires --ui-profile topscreen");
        }
        // Something there that is not read (a folder, a FIFO, a device, a file past the size bound) gives
        // one line naming it and the default HUD; a file that is read but refused stops the start.
        const Vuri::RegularFileRead file = Vuri::ReadRegularFile(launch.topScreenConfigPath, Vuri::kSmallFileMaxBytes);
        if (file.status == Vuri::RegularFileStatus::Missing) {
            Reject("TopScreen UI config does not exist: " + launch.topScreenConfigPath);
        }
        if (file.status == Vuri::RegularFileStatus::Refused) {
            spdlog::warn("TopScreen UI config {} {}; the default HUD configuration is used", launch.topScreenConfigPath,
                         file.reason);
            // Leaves the whole function, so a check added below this block would be skipped in
            // this case.
            return;
        }
        std::string message;
        if (!WexorNativeGame::ParseTopScreenUiConfigText(file.contents, &launch.topScreenUi, &message)) {
            Reject(message);
        }
    }
}

// Without "--controls-config" the controls live beside the engine configuration file; a missing file
// keeps the default controls. So does anything there that is not read (a folder, a FIFO, a device, a
// file past the size bound), with one line naming it. A file that is read but cannot be used (damaged,
// or written by a newer build) is the user's: it is moved aside byte for byte to
// "<name>.corrupt-<UTC time>", as the engine configuration is, so that no later save of the controls
// replaces it, and the run starts with the default controls.
void LoadControls(Launch& launch) {
    if (launch.controlsConfigPath.empty()) {
        const fs::path config =
            launch.configPath.empty() ? fs::path("wexor_native_game.json") : fs::path(launch.configPath);
        // Made absolute before the parent is taken, since a bare file name has an empty parent.
        // "/opt/w/game.json" gives "/opt/w/wexor_controls.json". The path stays in the record even
        // when no file is there yet.
        launch.controlsConfigPath = AbsoluteNormal(config).parent_path() / "wexor_controls.json";
    }
    const fs::path& path = launch.controlsConfigPath;
    const Vuri::RegularFileRead file = Vuri::ReadRegularFile(path, Vuri::kSmallFileMaxBytes);
    if (file.status == Vuri::RegularFileStatus::Missing) {
        return;
    }
    if (file.status == Vuri::RegularFileStatus::Refused) {
        spdlog::warn("Controls file {} {}; the default controls are used", path.string(), file.reason);
        return;
    }
    std::string message;
    if (WexorNativeGame::ParseNativeControlConfigText(file.contents, &launch.controls, &message)) {
        return;
    }
    std::error_code error;
    const fs::path aside = Vuri::MoveCorruptFileAside(path, error);
    // When the move fails, the warning carries both the parse message and the file system error,
    // and the start still goes on.
    if (error) {
        spdlog::warn(
            "Controls file {} cannot be used ({}) and could not be moved aside ({}); the default "
            "controls are used",
            path.string(), message, error.message());
        return;
    }
    spdlog::warn("Controls file {} cannot be used ({}); it was kept as {} and the default controls are used",
                 path.string(), message, aside.string());
}

void CheckSavestateOptions(const Launch& launch) {
    // Rejects when the two sides are equal: an empty path with a frame given, or a path without a
    // frame. Giving both or neither passes.
    if (launch.saveStatePath.empty() == launch.hasSaveStateFrame) {
        Reject("--save-state and --save-state-frame must be specified together");
    }
    // A conversion needs a state to read, and may not be combined with a timed save, scripted
    // actions or loading with settings.
    if (!launch.convertStatePath.empty() && (launch.loadStatePath.empty() || !launch.saveStatePath.empty() ||
                                             !launch.savestateActions.empty() || launch.loadStateWithSettings)) {
        Reject("--convert-state requires --load-state and excludes other savestate options");
    }
}

}  // namespace

namespace WexorNativeGame {

// Base 10 is fixed: "010" is 10, and "0x10" is refused because the conversion stops after the
// first 0.
uint32_t ParseU32(const std::string& text, const char* what) {
    const unsigned long value = ParseWhole(
        text, what, [](const std::string& whole, std::size_t* consumed) { return std::stoul(whole, consumed, 10); });
    // Where unsigned long has 64 bits, 4294967296 converts without error and the cast would turn
    // it into 0. Where it has 32 bits, the conversion itself throws.
    if (value > std::numeric_limits<uint32_t>::max()) {
        Reject(std::string("invalid ") + what + ": " + text);
    }
    return static_cast<uint32_t>(value);
}

double ParseDouble(const std::string& text, const char* what) {
    const double value = ParseWhole(
        text, what, [](const std::string& whole, std::size_t* consumed) { return std::stod(whole, consumed); });
    // The standard conversion accepts "inf" and "nan" as whole texts, and later range checks rely
    // on finite numbers.
    if (!std::isfinite(value)) {
        Reject(std::string("invalid ") + what + ": " + text);
    }
    return value;
}

}  // namespace WexorNativeGame

// Callers must handle both a false result and std::runtime_error, and should use the record only
// after true. The refusal text is written for false results alone; an exception carries its own
// message.
bool ParseWexorNativeGameArgs(int count, char** arguments, WexorNativeGameLaunch& launch, std::string* refusal) {
    std::string reason;
    // The refusal pointer may be null, in which case the text is dropped and only the false result
    // remains.
    const auto refuse = [&](std::string text) {
        if (refusal != nullptr) {
            *refusal = std::move(text);
        }
        return false;
    };
    // Defaults go in before the options are applied, so that "--config" can replace the
    // configuration path.
    launch.applicationName = WexorNativeGame::kProductApplicationName;
    launch.applicationId = WexorNativeGame::kProductApplicationId;
    launch.configPath = "wexor_native_game.json";
    launch.windowBackendId = kWindowBackendOpenGl;
    OptionMarks marks;
    // Index 0 is skipped as the program name.
    for (int index = 1; index < count; ++index) {
        if (!ApplyOption(count, arguments, index, launch, marks, reason)) {
            return refuse(std::move(reason));
        }
    }
    // From here on the order matters: the file's timing mode has to be read before the mode is
    // derived, and the mode has to be final before the frame rates are. The controls step needs
    // the final configuration path.
    CheckScenario(launch);
    ReadConfiguredGameplayTiming(launch, marks);
    DeriveGameplayTiming(launch, marks);
    DeriveFrameRates(launch);
    CheckTopScreenFiles(launch);
    LoadControls(launch);
    // The window backend follows the renderer name: "nri" and "vulkan" share the Vulkan window,
    // and the name itself stays in the record as given.
    if (launch.renderer == "opengl") {
        launch.windowBackendId = kWindowBackendOpenGl;
    } else if (launch.renderer == "nri" || launch.renderer == "vulkan") {
        launch.windowBackendId = kWindowBackendVulkan;
    } else {
        return refuse("unknown value for --renderer: " + launch.renderer);
    }
    CheckSavestateOptions(launch);
    // The manifest and the resource root have no fallback here, so leaving either empty ends the
    // parse with a text that names the option.
    if (launch.processManifestPath.empty()) {
        return refuse("no process manifest: --a32-process-manifest is required");
    }
    if (launch.resourceRoot.empty()) {
        return refuse("no resource root: --resource-root is required");
    }
    return true;
}
