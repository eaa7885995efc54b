// The engine context: logging, the services it owns and the application folders it answers for.

#include "vuri/Context.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "platform/AppSupport.h"
#include "vuri/config/Config.h"
#include "vuri/controller/controldeck/ControlDeck.h"
#include "vuri/cvar/ConsoleVariable.h"
#include "vuri/debug/Console.h"
#include "vuri/debug/CrashHandler.h"
#include "vuri/events/EventSystem.h"
#include "vuri/utils/FolderManager.h"
#include "vuri/window/FileDropMgr.h"
#include "vuri/window/Window.h"

namespace Vuri {

std::unique_ptr<Context> Context::mContext;

namespace {

// Equals 10 * 1024 * 1024 bytes. With ten rotated files kept beside the active one, the logs of
// one short name can take up about 110 MiB.
constexpr std::size_t kLogFileMaxBytes = 10485760;
constexpr std::size_t kLogFilesKept = 10;
// Counted in messages, not bytes. InitLogging picks the blocking overflow policy, so a caller that
// finds the queue full waits for the worker instead of losing its message.
constexpr std::size_t kLogQueueSize = 8192;

void DestroyAtExit() {
    Context::DestroyInstance();
}

// A context still present at exit is destroyed before spdlog's registry, which its services log to.
void DestroyContextBeforeLoggingAtExit() {
    // The static initializer runs once, however often contexts are created and destroyed. Touching
    // the registry first matters because exit handlers and static destructors run in reverse order
    // of registration: the registry is then torn down after DestroyAtExit.
    static const bool registered = [] {
        spdlog::details::registry::instance();
        return std::atexit(&DestroyAtExit) == 0;
    }();
    (void)registered;
}

}  // namespace

// Lends the pointer without ownership. It is null before creation and again as soon as
// DestroyInstance has moved the context out, so callers such as Audio::Init test it.
Context* Context::GetRawInstance() {
    return mContext.get();
}

// Builds the context without any services; the Init methods add those one by one. While a context
// exists, a second call ignores its three arguments and returns the existing one.
Context* Context::CreateUninitializedInstance(std::string name, std::string shortName, std::string configFilePath) {
    if (mContext != nullptr) {
        spdlog::debug("Trying to create an uninitialized context when it already exists. Returning existing.");
        return mContext.get();
    }
    DestroyContextBeforeLoggingAtExit();
    mContext = std::make_unique<Context>(std::move(name), std::move(shortName), std::move(configFilePath));
    return mContext.get();
}

void Context::DestroyInstance() {
    if (mContext == nullptr) {
        return;
    }
    // The window writes its state while the context is still reachable, since it finds the
    // configuration through the singleton; then the context leaves the singleton and is destroyed.
    mContext->SaveWindowState();
    // Emptying the singleton before destruction means that code running during teardown gets null
    // from GetRawInstance instead of a half-destroyed context, and a nested DestroyInstance
    // returns at once.
    std::unique_ptr<Context> context = std::move(mContext);
    context.reset();
}

// Writes the window state at most once per context. DestroyInstance calls this first and the
// destructor calls it again, and the flag turns the second call into a no-op. It is set before the
// save, so a nested call cannot start another one.
void Context::SaveWindowState() {
    if (mWindow != nullptr && !mWindowStateSaved) {
        mWindowStateSaved = true;
        mWindow->SaveWindowToConfig();
    }
}

Context::Context(std::string name, std::string shortName, std::string configFilePath)
    : mConfigFilePath(std::move(configFilePath)), mName(std::move(name)), mShortName(std::move(shortName)) {}

// Releases the services in a fixed order, with configuration and logging last because the others
// may still use them. Each reset drops just the context's own reference: a service whose
// shared_ptr was handed out by a getter lives on until that holder lets go.
Context::~Context() {
    spdlog::trace("destruct context");

    // Covers a context that is destroyed without passing through DestroyInstance.
    SaveWindowState();

    mAudio.reset();
    mWindow.reset();
    mConsole.reset();
    mCrashHandler.reset();
    mControlDeck.reset();
    mResourceManager.reset();
    mConsoleVariables.reset();
    mEventSystem.reset();

    // Saved after the services above are released, so a setting changed during their teardown
    // still reaches the file.
    if (mConfig != nullptr) {
        mConfig->Save();
        mConfig.reset();
    }

    if (mLogger != nullptr) {
        mLogger->flush();
        // The logger cannot outlive its thread pool as the process-wide default: hand that role back
        // to a plain console logger so later messages are still written.
        if (spdlog::default_logger_raw() == mLogger.get()) {
            spdlog::set_default_logger(
                std::make_shared<spdlog::logger>("", std::make_shared<spdlog::sinks::stdout_color_sink_mt>()));
        }
        // The registry holds its own reference to the logger, which would keep it alive past the
        // reset below.
        spdlog::drop(mLogger->name());
        mLogger.reset();
        // Joins the worker after it has written every queued message.
        mLoggingThreadPool.reset();
    }
}

// Builds one asynchronous logger that feeds console and file, then makes it the process-wide
// default. Once that has succeeded, later calls return true and ignore their level. After an
// spdlog failure mLogger is still null, so the call can be repeated.
bool Context::InitLogging(spdlog::level::level_enum unusedLevel, spdlog::level::level_enum loggerLevel) {
    (void)unusedLevel;
    if (mLogger != nullptr) {
        return true;
    }
    try {
        auto consoleSink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(spdlog::color_mode::automatic);
        // The sink lets everything through, which leaves the level set on the logger below as the
        // filter.
        consoleSink->set_level(spdlog::level::trace);

        const std::string logPath = GetPathRelativeToAppDirectory("logs/" + mShortName + ".log");
        // Rotation on open: the previous run's log moves to .1 before this run writes.
        auto fileSink =
            std::make_shared<spdlog::sinks::rotating_file_sink_mt>(logPath, kLogFileMaxBytes, kLogFilesKept, true);

        // The async logger refers to its pool weakly, so this member is what keeps the pool alive.
        // A single worker thread writes the messages in the order they were queued.
        mLoggingThreadPool = std::make_shared<spdlog::details::thread_pool>(kLogQueueSize, 1);
        std::vector<spdlog::sink_ptr> sinks{consoleSink, fileSink};
        auto logger = std::make_shared<spdlog::async_logger>(mName, sinks.begin(), sinks.end(), mLoggingThreadPool,
                                                             spdlog::async_overflow_policy::block);
        logger->set_level(loggerLevel);
        // Messages at info or above ask for a flush as they are logged; trace and debug lines may
        // stay in the file buffer longer.
        logger->flush_on(spdlog::level::info);
        // %@ is the source location. Plain calls such as spdlog::info carry none, so their lines
        // show empty brackets there.
        logger->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%@] [%l] %v", spdlog::pattern_time_type::local);

        // Registering a name that is already taken throws, so an earlier logger of the same name
        // is removed first.
        spdlog::drop(mName);
        spdlog::register_logger(logger);
        spdlog::set_default_logger(logger);
        // Assigned last, because a non-null mLogger is what marks logging as initialized.
        mLogger = std::move(logger);
        return true;
    } catch (const spdlog::spdlog_ex& e) {
        std::cout << "Log initialization failed: " << e.what() << std::endl;
        mLoggingThreadPool.reset();
        return false;
    }
}

// A relative config path is resolved against the application folder and a rooted one is used as
// given. Run this before InitAudio: Audio::Init fetches the config pointer once, and with null it
// neither reads nor stores the audio choices.
bool Context::InitConfiguration() {
    if (mConfig != nullptr) {
        return true;
    }
    mConfig = std::make_shared<Config>(GetPathRelativeToAppDirectory(mConfigFilePath));
    if (mConfig == nullptr) {
        spdlog::error("Failed to initialize config");
        return false;
    }
    return true;
}

bool Context::InitConsoleVariables() {
    if (mConsoleVariables != nullptr) {
        return true;
    }
    mConsoleVariables = std::make_shared<ConsoleVariable>();
    if (mConsoleVariables == nullptr) {
        spdlog::error("Failed to initialize console variables");
        return false;
    }
    return true;
}

// Takes over the caller's deck. If one is already set, the argument is ignored and the result is
// true; a null deck returns false and leaves the slot empty for another try.
bool Context::InitControlDeck(std::shared_ptr<ControlDeck> controlDeck) {
    if (mControlDeck != nullptr) {
        return true;
    }
    mControlDeck = std::move(controlDeck);
    if (mControlDeck == nullptr) {
        spdlog::error("Failed to initialize control deck");
        return false;
    }
    return true;
}

bool Context::InitCrashHandler() {
    if (mCrashHandler != nullptr) {
        return true;
    }
    mCrashHandler = std::make_shared<CrashHandler>();
    if (mCrashHandler == nullptr) {
        spdlog::error("Failed to initialize crash handler");
        return false;
    }
    return true;
}

bool Context::InitConsole() {
    if (mConsole != nullptr) {
        return true;
    }
    mConsole = std::make_shared<Console>();
    if (mConsole == nullptr) {
        spdlog::error("Failed to initialize console");
        return false;
    }
    // The console is stored before Init runs, so code called from there already finds it through
    // GetConsole. InitWindow follows the same order.
    mConsole->Init();
    return true;
}

// An existing window wins over the argument, even a null one. Otherwise null is refused before
// anything is stored, so mWindow is set just for a real window.
bool Context::InitWindow(std::shared_ptr<Window> window) {
    if (mWindow != nullptr) {
        return true;
    }
    if (window == nullptr) {
        spdlog::error("Failed to initialize window");
        return false;
    }
    mWindow = std::move(window);
    mWindow->Init();
    return true;
}

bool Context::InitEventSystem() {
    if (mEventSystem != nullptr) {
        return true;
    }
    mEventSystem = std::make_shared<EventSystem>();
    if (mEventSystem == nullptr) {
        spdlog::error("Failed to initialize event system");
        return false;
    }
    return true;
}

bool Context::InitFileDropMgr() {
    if (mFileDropMgr != nullptr) {
        return true;
    }
    mFileDropMgr = std::make_shared<FileDropMgr>();
    if (mFileDropMgr == nullptr) {
        spdlog::error("Failed to initialize file drop manager");
        return false;
    }
    return true;
}

std::shared_ptr<spdlog::logger> Context::GetLogger() const {
    return mLogger;
}
std::shared_ptr<Config> Context::GetConfig() const {
    return mConfig;
}
std::shared_ptr<ConsoleVariable> Context::GetConsoleVariables() const {
    return mConsoleVariables;
}
std::shared_ptr<ResourceManager> Context::GetResourceManager() const {
    return mResourceManager;
}
std::shared_ptr<ControlDeck> Context::GetControlDeck() const {
    return mControlDeck;
}
std::shared_ptr<CrashHandler> Context::GetCrashHandler() const {
    return mCrashHandler;
}
std::shared_ptr<Window> Context::GetWindow() const {
    return mWindow;
}
std::shared_ptr<Console> Context::GetConsole() const {
    return mConsole;
}
std::shared_ptr<Audio> Context::GetAudio() const {
    return mAudio;
}
std::shared_ptr<FileDropMgr> Context::GetFileDropMgr() const {
    return mFileDropMgr;
}
std::shared_ptr<EventSystem> Context::GetEventSystem() const {
    return mEventSystem;
}
std::string Context::GetName() const {
    return mName;
}
std::string Context::GetShortName() const {
    return mShortName;
}

// Takes the folder from VURI_HOME and ignores appName. Unset gives ".", the working directory.
// With "~/data/app", "app" goes to CreateAppSupportDirectory and the result is the home directory
// followed by "/data/app". The creation request is repeated on each call, and a value without a
// slash skips it.
std::string Context::GetAppDirectoryPath(std::string appName) {
    (void)appName;
    const char* home = std::getenv("VURI_HOME");
    if (home == nullptr) {
        return ".";
    }
    const std::string value = home;
    if (const std::size_t slash = value.rfind('/'); slash != std::string::npos) {
        FolderManager().CreateAppSupportDirectory(value.substr(slash + 1).c_str());
    }
    if (!value.empty() && value[0] == '~') {
        return wexor::platform::HomeDirectory() + value.substr(1);
    }
    return value;
}

std::string Context::GetAppBundlePath() {
    FolderManager folders;
    return folders.getMainBundlePath();
}

// Rooted paths are only normalized, so "/a/../b" becomes "/b". Others are joined to the
// application folder: with that folder at ".", "logs/x.log" stays "logs/x.log".
std::string Context::GetPathRelativeToAppDirectory(const std::string& path, std::string appName) {
    const std::filesystem::path given(path);
    if (given.has_root_directory()) {
        return given.lexically_normal().string();
    }
    return (std::filesystem::path(GetAppDirectoryPath(std::move(appName))) / given).lexically_normal().string();
}

std::string Context::GetPathRelativeToAppBundle(const std::string& path) {
    return GetAppBundlePath() + "/" + path;
}

// The application folder is searched before the bundle, so a user's file overrides the shipped one
// of the same name. The final "./" path is returned without a check, so callers must still handle
// a file that does not exist.
std::string Context::LocateFileAcrossAppDirs(const std::string& path, std::string appName) {
    std::error_code error;
    const std::string inAppDirectory = GetPathRelativeToAppDirectory(path, std::move(appName));
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // found. The error_code form reports failures without throwing.
    if (std::filesystem::exists(std::filesystem::symlink_status(inAppDirectory, error))) {
        return inAppDirectory;
    }
    const std::string inBundle = GetPathRelativeToAppBundle(path);
    if (std::filesystem::exists(std::filesystem::symlink_status(inBundle, error))) {
        return inBundle;
    }
    return "./" + path;
}

}  // namespace Vuri
