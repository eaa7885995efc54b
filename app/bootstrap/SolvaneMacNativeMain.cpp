// The second stage of the process entry: from the re-executed native program to the window session.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/bootstrap/NativeGameBootstrap.h"
#include "app/context/EngineHostContext.h"
#include "app/firstrun/FirstRunDecision.h"
#include "app/firstrun/SetupKitRunner.h"
#include "app/firstrun/SolvaneFirstRun.h"
#include "game/language/GameLanguageDetection.h"
#include "game/language/GameLanguageSettings.h"
#include "app/launch/NativeGameArgs.h"
#include "app/launch/NativeGameLaunchProfile.h"
#include "app/launch/NativeGameUsage.h"
#include "app/launch/NativeGameWriteFolders.h"
#include "app/product/KesTroweProductInfo.h"
#include "app/window/NativeA32WindowSession.h"
#include "app/window/frame/ReportedRunFailure.h"
#include "game/environment/InteriorSunTool.h"
#include "platform/AppSupport.h"
#include "platform/ExecutablePath.h"
#include "runtime/guest/module/TitleModuleLoader.h"
#include "vuri/utils/DataFolderLock.h"

namespace fs = std::filesystem;

namespace WexorNativeGame {

namespace {

constexpr std::string_view kLaunchProfileOption = "--launch-profile";
constexpr std::string_view kInteriorSunMode = "--prebuild-interior-sun";
constexpr std::string_view kProductInfoMode = "--product-info";
constexpr std::string_view kGameLanguageInfoMode = "--game-language-info";
constexpr std::string_view kVerifyTitlePluginMode = "--verify-title-plugin";

bool IsToolModeName(std::string_view argument) {
    return argument == kInteriorSunMode || argument == kProductInfoMode || argument == kGameLanguageInfoMode ||
           argument == kVerifyTitlePluginMode;
}

fs::path DataFolder() {
    const std::string support = wexor::platform::ApplicationSupportDirectory();
    if (support.empty()) {
        throw std::runtime_error("User home directory is unavailable");
    }
    return fs::path(support) / kNativeGameDataFolderName;
}

// One runtime per data folder: taken before anything reads or writes the folder, held until the process
// ends. Tool modes write nothing there and run beside a running game.
std::unique_ptr<Vuri::DataFolderLock> LockDataFolder() {
    const fs::path folder = DataFolder();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        throw std::runtime_error("Unable to lock the data folder " + folder.string() + ": " + error.message());
    }
    std::string message;
    std::unique_ptr<Vuri::DataFolderLock> lock = Vuri::DataFolderLock::Acquire(folder, &message);
    if (lock == nullptr) {
        throw std::runtime_error(message);
    }
    return lock;
}

// Whether the command line names a game of the user's own: a launch profile, a process manifest or a
// title module.
bool NamesOwnGame(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == kLaunchProfileOption || argument == "--a32-process-manifest" || argument == "--title-plugin") {
            return true;
        }
    }
    return false;
}

// The bundle's built-in test title stands in where a start names no game and none is prepared: a bare
// start (exactly "--launch-profile" and the data folder's profile, as the first stage makes it) with no
// preparation kit either, for which a setup could only fail, and a start with options but no game of
// the user's own, to which every option then applies. None otherwise, or when the bundle carries no
// built-in title.
std::optional<fs::path> BuiltInTitleProfile(int argc, char** argv) {
    const fs::path dataProfile = DefaultFirstRunProfilePath();
    const bool bareStart = argc == 3 && argv[1] == kLaunchProfileOption &&
                           fs::path(argv[2]).lexically_normal() == dataProfile.lexically_normal();
    if (bareStart ? NamesRegularFile(SetupKitDescriptionPath()) : (argc < 2 || NamesOwnGame(argc, argv))) {
        return std::nullopt;
    }
    if (IsPreparedProfile(dataProfile)) {
        return std::nullopt;
    }
    const std::string resources = wexor::platform::MainBundleResourcePath();
    if (resources.empty()) {
        return std::nullopt;
    }
    const fs::path builtIn = fs::path(resources) / kDefaultTitleProfile;
    if (!NamesRegularFile(builtIn)) {
        return std::nullopt;
    }
    return builtIn;
}

// The arguments of a start on the built-in title: its profile, then every option the user gave (a bare
// start gave none but the data folder's profile).
NativeGameArguments BuiltInTitleArguments(int argc, char** argv, const fs::path& builtIn) {
    std::vector<std::string> list = {argc >= 1 && argv[0] != nullptr ? argv[0] : kProductRuntimeName,
                                     std::string(kLaunchProfileOption), builtIn.string()};
    if (argc >= 2 && argv[1] != kLaunchProfileOption) {
        list.insert(list.end(), argv + 1, argv + argc);
    }
    return NativeGameArguments(std::move(list));
}

// A launch profile the command line names must exist: the first-run setup is for the data folder's own
// profile, and for any other would only say that the preparation tools are missing.
void RequireNamedLaunchProfile(int argc, char** argv) {
    if (argc < 3 || argv[1] != kLaunchProfileOption) {
        return;
    }
    const fs::path named = argv[2];
    if (named.lexically_normal() == DefaultFirstRunProfilePath().lexically_normal() || NamesRegularFile(named)) {
        return;
    }
    throw std::runtime_error("launch profile not found: " + named.string());
}

// The tool mode the arguments select, run to its exit status; none for a normal launch.
std::optional<int> RunToolMode(NativeGameArguments& arguments) {
    const std::vector<std::string>& list = arguments.Strings();
    if (list.size() < 2) {
        return std::nullopt;
    }
    const std::string_view mode = list[1];
    if (mode == kInteriorSunMode) {
        return InteriorSunToolMain(arguments.Count(), arguments.Data());
    }
    if (mode == kProductInfoMode && list.size() == 2) {
        WriteKesTroweProductInfo(std::cout);
        return 0;
    }
    if (mode == kGameLanguageInfoMode && list.size() == 3) {
        const std::vector<GameLanguage> languages = DetectGameLanguages(list[2], 0, 0);
        std::cout << GameLanguageDocument(languages, "en").dump(-1, ' ', false) << "\n";
        return 0;
    }
    if (mode == kVerifyTitlePluginMode && list.size() == 3) {
        ConfigureTitlePlugin(list[2]);
        if (!WexorWholeAotPluginV2Available()) {
            throw std::runtime_error("Selected title plugin does not expose a valid whole-AOT ABI v2");
        }
        WriteKesTroweProductInfo(std::cout);
        return 0;
    }
    return std::nullopt;
}

}  // namespace

}  // namespace WexorNativeGame

int SolvaneMacNativeMain(int argc, char** argv) {
    using namespace WexorNativeGame;
    // Outside the handler, so that the folder stays locked until the error is reported.
    std::unique_ptr<Vuri::DataFolderLock> lock;
    std::vector<std::unique_ptr<Vuri::DataFolderLock>> writeLocks;
    try {
        const bool toolMode = argc >= 2 && IsToolModeName(argv[1]);
        // A refused profile ends the start before the data folder is made or locked: it leaves the file
        // system as it was.
        if (!toolMode) {
            RequireNamedLaunchProfile(argc, argv);
            lock = LockDataFolder();
        }
        const std::optional<fs::path> builtIn = toolMode ? std::nullopt : BuiltInTitleProfile(argc, argv);
        fs::path profile;
        if (!builtIn && !SolvaneFirstRun(argc, argv, profile)) {
            return 0;
        }
        NativeGameArguments effective = builtIn ? BuiltInTitleArguments(argc, argv, *builtIn)
                                        : profile.empty()
                                            ? NativeGameArguments(argc, argv)
                                            : NativeGameArguments(std::vector<std::string>{
                                                  argc >= 1 && argv[0] != nullptr ? argv[0] : kProductRuntimeName,
                                                  std::string(kLaunchProfileOption), profile.string()});
        if (const std::optional<int> status = RunToolMode(effective)) {
            return *status;
        }

        WexorNativeGameLaunch launch;
        NativeGameArguments arguments = AssembleNativeGameLaunchArguments(effective.Count(), effective.Data());
        std::string refusal;
        if (!ParseWexorNativeGameArgs(arguments.Count(), arguments.Data(), launch, &refusal)) {
            std::fprintf(stderr, "wexor_native_game: %s\n", refusal.c_str());
            PrintWexorNativeGameUsage();
            return 2;
        }
        if (builtIn) {
            std::fprintf(stderr,
                         "wexor_native_game: no prepared game in %s; starting the built-in test title (give "
                         "--launch-profile to run your own)\n",
                         DefaultFirstRunProfilePath().parent_path().c_str());
        }
        // A refused title module ends the start before the folders the run writes are made.
        if (!WexorWholeAotPluginV2Available()) {
            throw std::runtime_error(
                "the packaged whole-AOT ABI-v2 title module is missing or incompatible (memory visibility ABI 2 "
                "required); install a matching runtime/title package");
        }
        writeLocks = LockNativeGameWriteFolders(launch, lock != nullptr ? lock->Folder() : fs::path());
        ApplyHeadlessLaunchDefaults(launch);
        ExportRendererEnvironment(launch);
        WexorA32Window::RunWexorNativeA32Window(launch);
        ClearLaunchMarkerForDemo();
        DestroyContextForDemo();
        return 0;
    } catch (const WexorA32Window::ReportedRunFailure& failure) {
        LogFatalErrorForDemo(failure.what());
        DestroyContextForDemo();
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "wexor_native_game: %s\n", error.what());
        LogFatalErrorForDemo(error.what());
        DestroyContextForDemo();
        return 1;
    }
}
