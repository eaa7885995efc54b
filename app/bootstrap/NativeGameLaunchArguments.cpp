// The launch arguments of the second stage, the headless defaults and the renderer exports.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/bootstrap/NativeGameBootstrap.h"
#include "app/launch/NativeGameLaunchProfile.h"
#include "platform/DisplayPresence.h"
#include "runtime/guest/module/TitleModuleLoader.h"

namespace fs = std::filesystem;

namespace WexorNativeGame {

namespace {

constexpr std::string_view kLaunchProfileOption = "--launch-profile";
constexpr std::string_view kTitlePluginOption = "--title-plugin";

// A switch that is off leaves the variable untouched, so an inherited value stays in force.
void EnableSwitch(const char* name, bool enabled, const char* failure) {
    if (enabled && ::setenv(name, "1", 1) != 0) {
        throw std::runtime_error(failure);
    }
}

}  // namespace

NativeGameArguments AssembleNativeGameLaunchArguments(int argc, char** argv) {
    const std::string program = argc >= 1 && argv[0] != nullptr ? argv[0] : kProductRuntimeName;
    std::vector<std::string> list;
    std::optional<fs::path> profile;
    int rest = argc;
    // Only the first argument position selects a profile here; a "--launch-profile" further back
    // stays in the list for the parser.
    if (argc > 1 && argv[1] == kLaunchProfileOption) {
        if (argc == 2) {
            throw std::runtime_error("--launch-profile requires a path");
        }
        profile = argv[2];
        // The tail starts behind the program, the option and the path: in "prog --launch-profile
        // p.json --frames 10", index 3 onward is "--frames 10".
        rest = 3;
    } else if (argc <= 1) {
        // A start without arguments uses the default profile; rest stays at argc, so nothing is
        // appended behind the profile's arguments.
        profile = DefaultNativeGameLaunchProfilePath(argc == 1 ? fs::path(program) : fs::path(kProductRuntimeName));
    }

    if (profile) {
        list.push_back(program);
        for (std::string& argument : LoadNativeGameLaunchProfile(*profile)) {
            list.push_back(std::move(argument));
        }
        for (int i = rest; i < argc; ++i) {
            list.emplace_back(argv[i]);
        }
        // The path printed quoted, with quotes and backslashes inside escaped.
        std::cout << "Using native game launch profile: " << fs::absolute(*profile).lexically_normal() << "\n";
    } else {
        // With options but no leading profile, the command line is taken over unchanged, program
        // name included.
        list.assign(argv, argv + argc);
    }

    // The first "--title-plugin" selects the module at once and leaves the list with its path.
    std::vector<std::string> kept;
    kept.reserve(list.size());
    bool selected = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The list is already merged, so an option that came from the profile counts as well: one
        // in the profile and another on the command line make two and throw. "prog --title-plugin
        // m --frames 5" leaves "prog --frames 5".
        if (list[i] != kTitlePluginOption) {
            kept.push_back(std::move(list[i]));
            continue;
        }
        // A second option is refused only after the first path has already gone to
        // ConfigureTitlePlugin.
        if (selected || i + 1 == list.size()) {
            throw std::runtime_error("--title-plugin requires exactly one path");
        }
        selected = true;
        ConfigureTitlePlugin(list[++i]);
    }
    return NativeGameArguments(std::move(kept));
}

void ApplyHeadlessLaunchDefaults(WexorNativeGameLaunch& launch) {
    if (wexor::platform::DisplayAvailable()) {
        return;
    }
    launch.headless = true;
    // Zero means that no bound was given. 600 frames of 1/60 s cover 10 seconds; a fixed step the
    // launch already carries is kept, so with 1/30 s they cover 20.
    if (launch.frameCount == 0 && launch.maxSeconds == 0.0) {
        launch.frameCount = kHeadlessDefaultFrames;
        if (launch.fixedDeltaSeconds == 0.0) {
            launch.fixedDeltaSeconds = 1.0 / 60.0;
        }
    }
    // With both bounds set, only the frame count is reported; the seconds line is for a launch
    // bounded by time alone.
    if (launch.frameCount != 0) {
        std::fprintf(stderr,
                     "wexor_native_game: no display; running headless (no window, rendering or input) for %u host "
                     "frames; set --frames to change\n",
                     launch.frameCount);
    } else {
        std::fprintf(stderr,
                     "wexor_native_game: no display; running headless (no window, rendering or input) for at most "
                     "%g seconds; set --frames to change\n",
                     launch.maxSeconds);
    }
}

// SolvaneMacNativeMain calls this right before the window session, so the variables are in place
// when it starts. The first failure throws, and the exports before it stay set.
void ExportRendererEnvironment(const WexorNativeGameLaunch& launch) {
    SetRendererEnvironment("KESTROWE_RENDERER_CACHE_DIR", launch.rendererCacheDirectory);
    SetRendererEnvironment("KESTROWE_WATER_TEXTURE_CATALOG", launch.waterTextureCatalogPath);
    SetRendererEnvironment("KESTROWE_SCENE_LIGHT_CATALOG", launch.sceneLightCatalogPath);
    SetRendererEnvironment("WEXOR_PICA_AOT_SHADER_PACK", launch.picaAotShaderPackPath);
    SetRendererEnvironment("WEXOR_PICA_EFFECTIVE_SHADER_INVENTORY", launch.picaEffectiveShaderInventoryPath);
    SetRendererEnvironment("WEXOR_PICA_PIPELINE_INVENTORY", launch.picaPipelineInventoryPath);
    SetRendererEnvironment("WEXOR_PICA_PIPELINE_MANIFEST", launch.picaPipelineManifestPath);
    EnableSwitch("WEXOR_PICA_AOT_SHADER_STRICT", launch.picaAotShaderStrict,
                 "could not enable strict PICA AOT shaders");
    EnableSwitch("WEXOR_PICA_PIPELINE_PREWARM", launch.picaPipelinePrewarm, "could not enable PICA pipeline prewarm");
}

}  // namespace WexorNativeGame

void SetRendererEnvironment(const char* name, const std::filesystem::path& value) {
    if (value.empty()) {
        return;
    }
    if (::setenv(name, value.c_str(), 1) != 0) {
        throw std::runtime_error(std::string("could not set ") + name);
    }
}
