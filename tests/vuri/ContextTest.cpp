// The engine context: creation, logging, application folders and file lookup (each in its own process).

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "tests/support/Isolated.h"
#include "tests/vuri/support/StubWindow.h"
#include "tests/vuri/support/TempDir.h"
#include "vuri/Context.h"
#include "vuri/config/Config.h"
#include "vuri/controller/controldeck/ControlDeck.h"
#include "vuri/cvar/ConsoleVariable.h"
#include "vuri/debug/Console.h"
#include "vuri/debug/CrashHandler.h"
#include "vuri/events/EventSystem.h"
#include "vuri/window/FileDropMgr.h"
#include "vuri/window/Window.h"

namespace {

using vuri_test::ReadFile;
using vuri_test::TempDir;

// Drives the engine context through creation, service start-up, repeated start-up and destruction,
// and checks where it puts its log and application files. The two recording classes append to one
// shared string, so the order of opening, saving and destruction can be compared as text. The
// context is a process-wide instance and the folders come from environment variables, so each test
// sets its variables before creating the context or asking for a path. Tests that create a context
// destroy it again, which is also when the window state and configuration are written.
class RecordingWindow : public vuri_test::StubWindow {
public:
    explicit RecordingWindow(std::string* log) : mLog(log) {}
    // Logging from the destructor shows exactly when the last owner lets go of the window.
    ~RecordingWindow() override { *mLog += "window-gone;"; }
    void Init() override { *mLog += "window-init;"; }
    // SaveWindowToConfig asks for the fullscreen state first.
    bool IsFullscreen() override {
        *mLog += "window-save;";
        return false;
    }
    // An unusual width, easy to recognise in the saved configuration file at the end of the test.
    uint32_t GetWidth() override { return 1234; }

private:
    // Borrowed, not owned: the string must outlive the window, including the reference held by the
    // context, because the destructor still writes to it.
    std::string* mLog;
};

// A control deck whose only visible effect is the log entry made on destruction, used to see when
// the context releases it.
class RecordingDeck : public Vuri::ControlDeck {
public:
    explicit RecordingDeck(std::string* log) : mLog(log) {}
    ~RecordingDeck() override { *mLog += "deck-gone;"; }
    void WriteToPad(void* /*pads*/) override {}

private:
    std::string* mLog;
};

// Follows one context through its whole life: refused null services, first start-up, a second
// start-up that must change nothing, destruction, and a new context afterwards.
TEST(ContextTest, CreatedOnceAndEveryStepIdempotent) {
    WEXOR_REQUIRE_ISOLATED("vuri_context_singleton");
    TempDir dir;
    // Both folder variables point into the temporary directory, and are set before the context
    // exists, so its files land there.
    setenv("VURI_HOME", dir.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);

    EXPECT_EQ(Vuri::Context::GetRawInstance(), nullptr);
    Vuri::Context* context = Vuri::Context::CreateUninitializedInstance("First", "first", "first.json");
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(Vuri::Context::GetRawInstance(), context);
    // While an instance exists, a second creation returns that instance and ignores the new names,
    // as the two name checks below confirm.
    EXPECT_EQ(Vuri::Context::CreateUninitializedInstance("Second", "second", "second.json"), context);
    EXPECT_EQ(context->GetName(), "First");
    EXPECT_EQ(context->GetShortName(), "first");
    // Creation alone starts no services; the configuration appears only with InitConfiguration.
    EXPECT_EQ(context->GetConfig(), nullptr);

    std::string log;
    auto deck = std::make_shared<RecordingDeck>(&log);
    // A null deck or window is refused, and the refusal does not use up the step: the same calls
    // succeed below with real objects.
    EXPECT_FALSE(context->InitControlDeck(nullptr));
    EXPECT_FALSE(context->InitWindow(nullptr));
    ASSERT_TRUE(context->InitLogging(spdlog::level::debug, spdlog::level::warn));
    ASSERT_TRUE(context->InitConfiguration());
    // The window takes the context's configuration when it is made.
    auto window = std::make_shared<RecordingWindow>(&log);
    ASSERT_TRUE(context->InitConsoleVariables());
    ASSERT_TRUE(context->InitControlDeck(deck));
    ASSERT_TRUE(context->InitCrashHandler());
    ASSERT_TRUE(context->InitConsole());
    ASSERT_TRUE(context->InitWindow(window));
    ASSERT_TRUE(context->InitEventSystem());
    ASSERT_TRUE(context->InitFileDropMgr());
    // The window was opened exactly once, and nothing has been saved or destroyed during start-up.
    EXPECT_EQ(log, "window-init;");
    EXPECT_EQ(context->GetLogger(), spdlog::default_logger());
    EXPECT_EQ(context->GetConfig()->GetPath(), (dir.Path() / "first.json").string());
    EXPECT_FALSE(context->GetFileDropMgr()->FileDropped());
    EXPECT_EQ(context->GetFileDropMgr()->GetDroppedFile(), nullptr);
    EXPECT_EQ(context->GetEventSystem()->ListenerCount(), 0u);

    // Second runs change nothing.
    const auto logger = context->GetLogger();
    const auto config = context->GetConfig();
    const auto cvars = context->GetConsoleVariables();
    const auto crash = context->GetCrashHandler();
    const auto console = context->GetConsole();
    const auto events = context->GetEventSystem();
    const auto drops = context->GetFileDropMgr();
    EXPECT_TRUE(context->InitLogging(spdlog::level::trace, spdlog::level::trace));
    EXPECT_TRUE(context->InitConfiguration());
    EXPECT_TRUE(context->InitConsoleVariables());
    // The temporary deck has no other owner. If the context does not keep it, it dies at the end
    // of this statement and logs deck-gone; the same goes for the temporary window below.
    EXPECT_TRUE(context->InitControlDeck(std::make_shared<RecordingDeck>(&log)));
    EXPECT_TRUE(context->InitCrashHandler());
    EXPECT_TRUE(context->InitConsole());
    EXPECT_TRUE(context->InitWindow(std::make_shared<RecordingWindow>(&log)));
    EXPECT_TRUE(context->InitEventSystem());
    EXPECT_TRUE(context->InitFileDropMgr());
    EXPECT_EQ(context->GetLogger(), logger);
    // The repeated call asked for trace, yet the level from the first call still stands.
    EXPECT_EQ(logger->level(), spdlog::level::warn);
    EXPECT_EQ(context->GetConfig(), config);
    EXPECT_EQ(context->GetConsoleVariables(), cvars);
    EXPECT_EQ(context->GetControlDeck(), deck);
    EXPECT_EQ(context->GetCrashHandler(), crash);
    EXPECT_EQ(context->GetConsole(), console);
    EXPECT_EQ(context->GetWindow(), window);
    EXPECT_EQ(context->GetEventSystem(), events);
    EXPECT_EQ(context->GetFileDropMgr(), drops);
    // The rejected replacements were destroyed at once; the window was opened once.
    EXPECT_EQ(log, "window-init;deck-gone;window-gone;");

    // Destruction: the window writes its state, services go, the configuration is saved last.
    log.clear();
    // The test gives up its own references first. Otherwise the window and deck would survive the
    // context and their entries would be missing from the log.
    window.reset();
    deck.reset();
    Vuri::Context::DestroyInstance();
    EXPECT_EQ(Vuri::Context::GetRawInstance(), nullptr);
    EXPECT_EQ(log, "window-save;window-gone;deck-gone;");
    // The window's width reaches the file only if the window state is written into the
    // configuration before the configuration is saved.
    EXPECT_NE(ReadFile(dir.Path() / "first.json").find("\"Width\": 1234"), std::string::npos);

    // Logging still works after the context is gone, and a new context can be made.
    spdlog::warn("after destruction");
    // Once the first instance is destroyed, the new names are accepted, unlike in the earlier
    // second creation.
    Vuri::Context* again = Vuri::Context::CreateUninitializedInstance("Second", "second", "second.json");
    EXPECT_EQ(again->GetName(), "Second");
    EXPECT_TRUE(again->InitLogging(spdlog::level::debug, spdlog::level::warn));
    Vuri::Context::DestroyInstance();
    Vuri::Context::DestroyInstance();  // nothing to destroy: no effect
}

// Runs two complete context lifetimes against one log folder and checks which message ended up in
// which file.
TEST(ContextTest, LogFileIsNamedAfterTheShortNameAndRotatedAtStart) {
    WEXOR_REQUIRE_ISOLATED("vuri_context_logging");
    TempDir dir;
    setenv("VURI_HOME", dir.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    const auto logs = dir.Path() / "logs";

    // Each pass stands for one program run. The second start moves the first run's demo.log to
    // demo.1.log and begins a new demo.log.
    for (const char* message : {"first-run-message", "second-run-message"}) {
        // The long and short names differ, so a file called demo.log can only have been named
        // after the short one.
        Vuri::Context* context = Vuri::Context::CreateUninitializedInstance("Demo Long Name", "demo", "None");
        ASSERT_TRUE(context->InitLogging(spdlog::level::debug, spdlog::level::warn));
        spdlog::info("info-is-below-the-level");
        spdlog::warn("{}", message);
        Vuri::Context::DestroyInstance();
    }
    ASSERT_TRUE(std::filesystem::exists(logs / "demo.log"));
    ASSERT_TRUE(std::filesystem::exists(logs / "demo.1.log"));
    // Two starts leave one older file; a demo.2.log would mean a rotation too many.
    EXPECT_FALSE(std::filesystem::exists(logs / "demo.2.log"));
    const std::string current = ReadFile(logs / "demo.log");
    const std::string previous = ReadFile(logs / "demo.1.log");
    // The brackets around the level belong to the search text, so the layout of the line is
    // checked together with the message.
    EXPECT_NE(current.find("] [warning] second-run-message"), std::string::npos) << current;
    EXPECT_EQ(current.find("first-run-message"), std::string::npos);
    EXPECT_NE(previous.find("first-run-message"), std::string::npos) << previous;
    // The info message was sent before the warning in both runs, but the warn level drops it.
    EXPECT_EQ(previous.find("info-is-below-the-level"), std::string::npos);
}

// Makes the log folder impossible to create, checks the report, then removes the obstacle and
// tries again on the same context.
TEST(ContextTest, LoggingFailureIsReportedAndRetryable) {
    WEXOR_REQUIRE_ISOLATED("vuri_context_logging_failure");
    TempDir dir;
    setenv("VURI_HOME", dir.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    vuri_test::WriteFile(dir.Path() / "logs", "a file where the log folder should be");
    Vuri::Context* context = Vuri::Context::CreateUninitializedInstance("Demo", "demo", "None");
    // Standard output is captured just around the failing call, so the printed text is that call's
    // report.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(context->InitLogging(spdlog::level::debug, spdlog::level::warn));
    const std::string printed = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(printed.rfind("Log initialization failed: ", 0), 0u) << printed;
    // A failed attempt leaves no logger behind, so the later call is a real retry and not a repeat
    // of a finished step.
    EXPECT_EQ(context->GetLogger(), nullptr);
    std::filesystem::remove(dir.Path() / "logs");
    EXPECT_TRUE(context->InitLogging(spdlog::level::debug, spdlog::level::warn));
    Vuri::Context::DestroyInstance();
}

// With the variable unset, the application folder is the current directory.
TEST(ContextTest, AppDirectoryWithoutHomeVariable) {
    WEXOR_REQUIRE_ISOLATED("vuri_context_home_unset");
    unsetenv("VURI_HOME");
    EXPECT_EQ(Vuri::Context::GetAppDirectoryPath(), ".");
    // The "." folder leaves no "./" in front of the result.
    EXPECT_EQ(Vuri::Context::GetPathRelativeToAppDirectory("settings.json"), "settings.json");
    // Paths are tidied as text: the "." part and the doubled slash disappear although none of
    // these folders need exist.
    EXPECT_EQ(Vuri::Context::GetPathRelativeToAppDirectory("a/./b//c.json"), "a/b/c.json");
    // An absolute path replaces the application folder instead of being appended to it, and its
    // ".." is resolved.
    EXPECT_EQ(Vuri::Context::GetPathRelativeToAppDirectory("/tmp/a/../b.log"), "/tmp/b.log");
}

// Two base folders are in play: the returned path expands the tilde from HOME, while the folder
// itself is created under XDG_DATA_HOME. The test gives them different values to tell them apart.
TEST(ContextTest, AppDirectoryWithTildeAndSlash) {
    WEXOR_REQUIRE_ISOLATED("vuri_context_home_tilde");
    TempDir dir;
    const auto support = dir.Path() / "support";
    // The parent must exist beforehand, because only the last folder, Saves, is created by the
    // lookup.
    std::filesystem::create_directory(support);
    setenv("XDG_DATA_HOME", support.c_str(), 1);
    setenv("HOME", "/Users/a", 1);
    setenv("VURI_HOME", "~/Saves", 1);
    EXPECT_EQ(Vuri::Context::GetAppDirectoryPath(), "/Users/a/Saves");
    EXPECT_TRUE(std::filesystem::is_directory(support / "Saves"));
    // An absolute path ignores the configured folder here as well.
    EXPECT_EQ(Vuri::Context::GetPathRelativeToAppDirectory("/tmp/a/../b.log"), "/tmp/b.log");
    EXPECT_EQ(Vuri::Context::GetPathRelativeToAppDirectory("logs/x.log"), "/Users/a/Saves/logs/x.log");

    // No intermediate folders are made; the failure goes to the system log and the path still comes back.
    setenv("XDG_DATA_HOME", (support / "missing" / "deeper").c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Vuri::Context::GetAppDirectoryPath(), "/Users/a/Saves");
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Error creating directory: "), std::string::npos) << printed;
    // Not even the first missing parent was made by the failed attempt.
    EXPECT_FALSE(std::filesystem::exists(support / "missing"));
}

// A value without a slash is used as it stands, relative to the current directory, and no folder
// is created for it.
TEST(ContextTest, AppDirectoryWithoutSlash) {
    WEXOR_REQUIRE_ISOLATED("vuri_context_home_plain");
    TempDir dir;
    setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    setenv("VURI_HOME", "data", 1);
    EXPECT_EQ(Vuri::Context::GetAppDirectoryPath(), "data");
    // The temporary directory is XDG_DATA_HOME here, so it would hold a data folder if one had
    // been made.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    EXPECT_EQ(Vuri::Context::GetPathRelativeToAppDirectory("cvars.cfg"), "data/cvars.cfg");
}

// Covers the three outcomes of a lookup: found in the application folder, found beside the binary,
// and found nowhere.
TEST(ContextTest, LocateFileAcrossAppDirs) {
    WEXOR_REQUIRE_ISOLATED("vuri_context_locate");
    TempDir dir;
    setenv("VURI_HOME", dir.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    vuri_test::WriteFile(dir.Path() / "present.txt", "x");
    EXPECT_EQ(Vuri::Context::LocateFileAcrossAppDirs("present.txt"), (dir.Path() / "present.txt").string());
    // A file found nowhere still yields a path, in the current directory, so a caller cannot take
    // a returned path as proof that the file exists.
    EXPECT_EQ(Vuri::Context::LocateFileAcrossAppDirs("nowhere-to-be-found.txt"), "./nowhere-to-be-found.txt");
    // This test binary is not in a bundle: its own folder serves as the resource folder.
    const std::string bundle = Vuri::Context::GetAppBundlePath();
    EXPECT_TRUE(std::filesystem::exists(bundle + "/vuri_tests")) << bundle;
    // Unlike application folder paths, bundle paths are joined without tidying, so the ".." stays
    // in the result.
    EXPECT_EQ(Vuri::Context::GetPathRelativeToAppBundle("a/../b"), bundle + "/a/../b");
    // The temporary application folder has no such file, so the search goes on to the bundle
    // folder.
    EXPECT_EQ(Vuri::Context::LocateFileAcrossAppDirs("vuri_tests"), bundle + "/vuri_tests");
}

}  // namespace
