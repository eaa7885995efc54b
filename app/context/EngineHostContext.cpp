/*
 * Brings the process-wide Vuri context up in a fixed order, tears it down, and keeps a marker file
 * that tells the next launch when this one ended early. InitContextForDemo writes the marker and
 * starts its timer before it creates the context, then adds logging, resources, input, window and
 * audio; a step that fails throws and leaves the partly built context for DestroyContextForDemo.
 * The other functions find the context through its global instance. A fatal error has to be logged
 * before the context is destroyed, because the log's sinks are reached through it.
 */
#include "app/context/EngineHostContext.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "frelk/engine_window/RastelWindow.h"
#include "frelk/resource/Texture.h"
#include "platform/ExecutablePath.h"
#include "vuri/Context.h"
#include "vuri/audio/AudioSettings.h"
#include "vuri/config/Config.h"
#include "vuri/controller/controldeck/LegacyControlDeck.h"
#include "vuri/cvar/ConsoleVariable.h"
#include "vuri/resource/ResourceLoader.h"
#include "vuri/resource/ResourceManager.h"

namespace {

constexpr const char* kSafePresentationVariable = "KESTROWE_SAFE_PRESENTATION";
constexpr const char* kSafePresentationReason = "the previous launch ended within its first minute";
constexpr const char* kMarkerContent = "KesTrowe launch in progress\n";
constexpr const char* kGamepadDatabase = "gamecontrollerdb.txt";
constexpr const char* kShaderTemplateArchive = "rlq.v2s";

// Held as a plain millisecond count, 60000 by default, because the atomic stores the number and
// not the duration.
std::atomic<std::chrono::milliseconds::rep> gMarkerDelayMs{std::chrono::milliseconds(std::chrono::seconds(60)).count()};

// Empty until ArmLaunchMarker runs, which ClearLaunchMarkerForDemo reads as nothing to remove. The
// timer thread works on its own copy of the path and does not touch this string.
std::string& ArmedMarker() {
    static std::string marker;
    return marker;
}

// Resource type codes are four characters read as one big-endian 32-bit value.
constexpr std::uint32_t FourCharacterCode(const char (&code)[5]) {
    // "VTEX" gives 0x56544558: V is 0x56 in the top byte and X is 0x58 in the lowest. The array's
    // fifth character is the terminating null and is not used.
    return (static_cast<std::uint32_t>(code[0]) << 24) | (static_cast<std::uint32_t>(code[1]) << 16) |
           (static_cast<std::uint32_t>(code[2]) << 8) | static_cast<std::uint32_t>(code[3]);
}

void Require(bool ok, const char* message) {
    if (!ok) {
        throw std::runtime_error(message);
    }
}

// The check for an old marker has to come before the write, which would otherwise make one exist
// on every launch.
void WriteLaunchMarker(const std::string& marker) {
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as a
    // marker. A status that cannot be read counts as no marker.
    if (std::filesystem::exists(std::filesystem::symlink_status(marker, error))) {
        // Set before any thread exists: the graphics settings read it when they are created.
        setenv(kSafePresentationVariable, kSafePresentationReason, 1);
    }
    const std::filesystem::path parent = std::filesystem::path(marker).parent_path();
    if (!parent.empty()) {
        std::filesystem::create_directories(parent, error);
    }
    // A marker that cannot be written only loses the crash-loop guard; the run goes on.
    std::ofstream(marker, std::ios::binary | std::ios::trunc) << kMarkerContent;
}

void InitBaseServices(Vuri::Context& context, const Args& args) {
    // The calls run left to right and stop at the first failure, so the configuration and console
    // variables used below exist once this passes.
    Require(context.InitLogging(spdlog::level::debug, spdlog::level::warn) && context.InitConfiguration() &&
                context.InitConsoleVariables(),
            "failed to initialize base runtime/duomar_recomp context services");
    if (args.throughputBenchmark) {
        context.GetConsoleVariables()->SetInteger(".VsyncEnabled", 0);
    }
    // The launch's window values win over the stored ones for this run.
    const std::shared_ptr<Vuri::Config> config = context.GetConfig();
    config->SetBool("Window.Fullscreen.Enabled", false);
    config->SetInt("Window.Width", static_cast<std::int32_t>(args.width));
    config->SetInt("Window.Height", static_cast<std::int32_t>(args.height));
    // A negative id means that the launch names no backend, and the stored one stays.
    if (args.windowBackendId >= 0) {
        config->SetInt("Window.Backend.Id", args.windowBackendId);
    }
}

void InitResources(Vuri::Context& context, const Args& args) {
    // The resource root comes first in the list, then the shader templates if present, then the
    // launch's archives in their given order.
    std::vector<std::string> archives{ResolveHostResourcePath(args.resourceRoot)};
    // The OpenGL backend's shader templates travel in the bundle, beside whatever title is mounted.
    const std::filesystem::path templates =
        std::filesystem::path(wexor::platform::MainBundleResourcePath()) / kShaderTemplateArchive;
    std::error_code missing;
    if (std::filesystem::is_regular_file(templates, missing)) {
        archives.push_back(templates.string());
    }
    for (const std::string& archive : args.archivePaths) {
        archives.push_back(ResolveHostResourcePath(archive));
    }
    Require(context.InitResourceManager(archives, {}, 1, false), "failed to mount native demo resources");
    // The loader belongs to the resource manager, so the factories can be registered only after
    // the mount above. Both serve the same format and type code and differ in the last argument, 0
    // or 1.
    const std::shared_ptr<Vuri::ResourceLoader> loader = context.GetResourceManager()->GetResourceLoader();
    constexpr std::uint32_t kBinaryFormat = 0;
    const std::uint32_t textureType = FourCharacterCode("VTEX");
    loader->RegisterResourceFactory(std::make_shared<Frelk::ResourceFactoryBinaryTextureV0>(), kBinaryFormat, "Texture",
                                    textureType, 0);
    loader->RegisterResourceFactory(std::make_shared<Frelk::ResourceFactoryBinaryTextureV1>(), kBinaryFormat, "Texture",
                                    textureType, 1);
}

std::string GamepadDatabasePath(const Args& args) {
    std::error_code error;
    // A resource root that is a folder decides the path even when it holds no such file. An empty
    // root, or one that is not a folder, leads to the search of the application folders.
    if (!args.resourceRoot.empty() && std::filesystem::is_directory(args.resourceRoot, error)) {
        return (std::filesystem::path(args.resourceRoot) / kGamepadDatabase).string();
    }
    return Vuri::Context::LocateFileAcrossAppDirs(kGamepadDatabase, "");
}

void InitAudioOutput(Vuri::Context& context, const Args& args) {
    // A zero rate, length or buffer target is refused before the audio output is opened.
    Require(args.audio.SampleRate != 0 && args.audio.SampleLength != 0 && args.audio.DesiredBuffered > 0,
            "native demo audio format is invalid");
    Require(context.InitAudio(args.audio), "failed to initialize native demo audio output");
}

}  // namespace

// The marker lies beside the configuration file: "cfg/a.json" gives "cfg/a.json.launching".
std::string LaunchMarkerPath(const std::string& configPath) {
    return configPath + ".launching";
}

void SetLaunchMarkerDelayForTesting(std::chrono::milliseconds delay) {
    // The delay is read when a marker is armed, so a timer that is already running keeps its old
    // one.
    gMarkerDelayMs = delay.count();
}

// The detached thread owns copies of the path and delay and needs nothing from the caller. If the
// process ends before the delay is over, the thread ends with it and the file stays, unless
// ClearLaunchMarkerForDemo removed it. SolvaneMacNativeMain clears it only after a normal run, so
// an early error also leaves it behind.
void ArmLaunchMarker(const std::string& marker) {
    ArmedMarker() = marker;
    const std::chrono::milliseconds delay(gMarkerDelayMs.load());
    // Throws std::system_error when no thread can be started; the run then ends.
    std::thread([marker, delay] {
        std::this_thread::sleep_for(delay);
        std::error_code error;
        // The error code form does not throw when the file is already gone; an exception leaving
        // this thread would end the process.
        std::filesystem::remove(marker, error);
    }).detach();
}

void InitContextForDemo(const Args& args) {
    const std::string marker = LaunchMarkerPath(args.configPath);
    // Written before the timer thread starts, because setenv must not run while another thread
    // reads the environment.
    WriteLaunchMarker(marker);
    ArmLaunchMarker(marker);
    std::filesystem::create_directories("logs");

    Vuri::Context* context =
        Vuri::Context::CreateUninitializedInstance(args.applicationName, args.applicationId, args.configPath);
    Require(context != nullptr, "failed to create runtime/duomar_recomp context");
    InitBaseServices(*context, args);
    InitResources(*context, args);

    const auto controlDeck = std::make_shared<DuomarRecomp::Legacy::ControlDeck>();
    Require(context->InitControlDeck(controlDeck), "failed to initialize control deck");
    Require(context->InitCrashHandler() && context->InitConsole() && context->InitEventSystem() &&
                context->InitFileDropMgr(),
            "failed to initialize runtime/duomar_recomp support services");

    std::shared_ptr<Frelk::RastelWindow> window;
    // A headless run leaves the window null but still sets up the controllers and the audio output
    // below.
    if (!args.headless) {
        window = std::make_shared<Frelk::RastelWindow>(std::vector<std::shared_ptr<Vuri::GuiWindow>>{});
        // The backend is selected before InitWindow receives the window; other renderer names
        // leave the window's own choice.
        if (args.renderer == "nri" || args.renderer == "vulkan") {
            window->EnableWexorVulkanBackend();
        }
        Require(context->InitWindow(window), "failed to initialize RastelWindow");
    }

    Require(controlDeck->GetConnectedPhysicalDeviceManager()->Initialize(GamepadDatabasePath(args)),
            "failed to initialize SDL controller input");
    InitAudioOutput(*context, args);
    if (window != nullptr) {
        window->SetCursorVisibility(true);
    }
}

void ClearLaunchMarkerForDemo() {
    const std::string& marker = ArmedMarker();
    if (!marker.empty()) {
        std::error_code error;
        std::filesystem::remove(marker, error);
    }
}

// Copes with a context that was never created or has no control deck yet, as after a failed start.
// The controller devices are shut down first, while the context still gives access to them.
void DestroyContextForDemo() {
    Vuri::Context* context = Vuri::Context::GetRawInstance();
    if (context != nullptr && context->GetControlDeck() != nullptr) {
        context->GetControlDeck()->GetConnectedPhysicalDeviceManager()->Shutdown();
    }
    Vuri::Context::DestroyInstance();
}

void LogFatalErrorForDemo(const char* message) {
    try {
        Vuri::Context* context = Vuri::Context::GetRawInstance();
        if (context == nullptr || context->GetLogger() == nullptr) {
            return;
        }
        // The caller has put the message on standard error; the log's console sink would print it a
        // second time, so it goes to the log's other sinks (its file) only.
        std::vector<spdlog::sink_ptr> files;
        for (const spdlog::sink_ptr& sink : context->GetLogger()->sinks()) {
            if (std::dynamic_pointer_cast<spdlog::sinks::stdout_color_sink_mt>(sink) == nullptr) {
                files.push_back(sink);
            }
        }
        context->GetLogger()->flush();
        // A temporary logger over the remaining sinks writes to the same file without changing the
        // context's logger. It is flushed at once because the callers destroy the context next.
        spdlog::logger fatal("fatal", files.begin(), files.end());
        fatal.critical("wexor_native_game: {}", message != nullptr ? message : "unknown error");
        fatal.flush();
    } catch (...) {
        // The fatal path must reach its exit whatever the logger does.
    }
}

Frelk::RastelWindow& GetActiveRastelWindowForDemo() {
    Vuri::Context* context = Vuri::Context::GetRawInstance();
    // A missing context, a headless run without a window and a window of another type all end up
    // as null and throw below.
    auto* window = context != nullptr ? dynamic_cast<Frelk::RastelWindow*>(context->GetWindow().get()) : nullptr;
    Require(window != nullptr, "active runtime/duomar_recomp window is not RastelWindow");
    return *window;
}

Frelk::GfxRenderingAPI& GetActiveRenderingApiForDemo(Frelk::RastelWindow& window) {
    Frelk::GfxRenderingAPI* api = window.GetCurrentRenderingAPI();
    Require(api != nullptr, "RastelWindow did not expose a rendering API");
    return *api;
}

std::string ResolveHostResourcePath(const std::filesystem::path& path) {
    // A path with ":/" in it is only normalised, not tied to the working folder: "disc:/a/../b"
    // becomes "disc:/b". Other paths are made absolute: "data/x" in "/work" becomes
    // "/work/data/x".
    if (path.string().find(":/") != std::string::npos) {
        return path.lexically_normal().string();
    }
    return std::filesystem::absolute(path).string();
}
