#pragma once
// The process-wide engine context: owns the logger and every engine service and answers where the
// application's files live. One instance, reached through GetRawInstance().
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

// Declared here rather than included: spdlog's headers are heavy and this one is included widely.
namespace spdlog {
class logger;
namespace details {
class thread_pool;
}
namespace level {
enum level_enum : int;
}
}  // namespace spdlog

namespace Vuri {

class Config;
class ConsoleVariable;
class ResourceManager;
class ControlDeck;
class CrashHandler;
class Window;
class Console;
class Audio;
struct AudioSettings;
class FileDropMgr;
class EventSystem;

class Context {
public:
    static Context* GetRawInstance();
    // Installs a context with no service; returns the existing one when there is one already.
    static Context* CreateUninitializedInstance(std::string name, std::string shortName, std::string configFilePath);
    static void DestroyInstance();

    Context(std::string name, std::string shortName, std::string configFilePath);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Initialisation steps. Each does nothing and returns true when its service exists already; a
    // failure is logged ("Failed to initialize ...") and returned as false.
    // The first level is accepted and not used; the second is the level of the logger.
    bool InitLogging(spdlog::level::level_enum unusedLevel, spdlog::level::level_enum loggerLevel);
    bool InitConfiguration();
    bool InitConsoleVariables();
    // Defined beside the resource manager.
    bool InitResourceManager(const std::vector<std::string>& archivePaths = {},
                             const std::unordered_set<std::uint32_t>& validGameVersions = {},
                             std::uint32_t reservedThreadCount = 1, bool allowMissing = false);
    bool InitControlDeck(std::shared_ptr<ControlDeck> controlDeck);
    bool InitCrashHandler();
    bool InitConsole();
    bool InitWindow(std::shared_ptr<Window> window);
    // Defined beside the audio service.
    bool InitAudio(AudioSettings settings);
    bool InitEventSystem();
    bool InitFileDropMgr();

    std::shared_ptr<spdlog::logger> GetLogger() const;
    std::shared_ptr<Config> GetConfig() const;
    std::shared_ptr<ConsoleVariable> GetConsoleVariables() const;
    std::shared_ptr<ResourceManager> GetResourceManager() const;
    std::shared_ptr<ControlDeck> GetControlDeck() const;
    std::shared_ptr<CrashHandler> GetCrashHandler() const;
    std::shared_ptr<Window> GetWindow() const;
    std::shared_ptr<Console> GetConsole() const;
    std::shared_ptr<Audio> GetAudio() const;
    std::shared_ptr<FileDropMgr> GetFileDropMgr() const;
    std::shared_ptr<EventSystem> GetEventSystem() const;
    std::string GetName() const;
    std::string GetShortName() const;

    // Where the application's files live. The application name is accepted for callers' sake and not
    // used: the application directory does not depend on it.
    static std::string GetAppDirectoryPath(std::string appName = "");
    static std::string GetAppBundlePath();
    static std::string GetPathRelativeToAppDirectory(const std::string& path, std::string appName = "");
    static std::string GetPathRelativeToAppBundle(const std::string& path);
    static std::string LocateFileAcrossAppDirs(const std::string& path, std::string appName = "");

private:
    void SaveWindowState();

    static std::unique_ptr<Context> mContext;

    std::shared_ptr<spdlog::logger> mLogger;
    std::shared_ptr<spdlog::details::thread_pool> mLoggingThreadPool;
    std::shared_ptr<Config> mConfig;
    std::shared_ptr<ConsoleVariable> mConsoleVariables;
    std::shared_ptr<ResourceManager> mResourceManager;
    std::shared_ptr<ControlDeck> mControlDeck;
    std::shared_ptr<CrashHandler> mCrashHandler;
    std::shared_ptr<Window> mWindow;
    std::shared_ptr<Console> mConsole;
    std::shared_ptr<Audio> mAudio;
    std::shared_ptr<FileDropMgr> mFileDropMgr;
    std::shared_ptr<EventSystem> mEventSystem;

    std::string mConfigFilePath;
    std::string mMainPath;
    std::string mPatchesPath;
    std::string mName;
    std::string mShortName;
    bool mWindowStateSaved = false;
};

}  // namespace Vuri
