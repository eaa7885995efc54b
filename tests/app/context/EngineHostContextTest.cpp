// The engine context of a run without a display: a headless start in a temporary working folder, with
// SDL's dummy audio driver. Runs whose end matters (a normal end, a kill, the marker deleter) are forked
// children of an isolated test process that never makes a context itself. One start opens the engine
// window as the program does: Vulkan on lavapipe in an X window (Xvfb), the validation layer on.
#include "app/context/EngineHostContext.h"

#include <SDL.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/gfx_opengl/GfxRenderingAPIOGL.h"
#include "frelk/engine_window/RastelWindow.h"
#include "tests/frelk/vulkan/support/LavapipeEnvironment.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/support/TempDir.h"
#include "vuri/Context.h"
#include "vuri/config/Config.h"
#include "vuri/controller/controldeck/ControlDeck.h"
#include "vuri/cvar/ConsoleVariable.h"
#include "vuri/resource/ResourceLoader.h"
#include "vuri/resource/ResourceManager.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSafePresentation = "KESTROWE_SAFE_PRESENTATION";
constexpr const char* kSafePresentationReason = "the previous launch ended within its first minute";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class EngineHostContextTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("VURI_HOME", home_.Path().c_str(), 1);
        setenv("XDG_DATA_HOME", home_.Path().c_str(), 1);
        previous_ = fs::current_path();
        fs::current_path(home_.Path());
        fs::create_directories("resources");
        std::ofstream("resources/readme.txt") << "a folder archive\n";
        args_.headless = true;
        args_.resourceRoot = "resources";
    }
    void TearDown() override { fs::current_path(previous_); }

    // Runs `body` in a forked child and returns its wait status; the child ends with the body's exit code,
    // or 100 when the body threw.
    static int InChild(const std::function<int()>& body) {
        const pid_t child = fork();
        if (child == 0) {
            int code = 100;
            try {
                code = body();
            } catch (const std::exception& error) {
                std::fprintf(stderr, "child failed: %s\n", error.what());
            }
            std::_Exit(code);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    }
    static void Kill() { kill(getpid(), SIGKILL); }

    vuri_test::TempDir home_;
    fs::path previous_;
    Args args_;
};

TEST(ResolveHostResourcePathTest, SchemePathsAreNormalisedAndOthersMadeAbsolute) {
    EXPECT_EQ(ResolveHostResourcePath("archive:/x/./y/../z.vrs"), "archive:/x/z.vrs");
    EXPECT_EQ(ResolveHostResourcePath("res/data"), (fs::current_path() / "res/data").string());
    EXPECT_EQ(ResolveHostResourcePath("/abs/data"), "/abs/data");
}

TEST(LaunchMarkerPathTest, TheMarkerSitsBesideTheConfigurationFile) {
    EXPECT_EQ(LaunchMarkerPath("wexor_native_game.json"), "wexor_native_game.json.launching");
    EXPECT_EQ(LaunchMarkerPath("/cfg/a.json"), "/cfg/a.json.launching");
}

TEST_F(EngineHostContextTest, TheLaunchMarkerSurvivesOnlyAnEarlyAbnormalEnd) {
    WEXOR_REQUIRE_ISOLATED("app_engine_context_marker");
    const fs::path marker = "wexor_native_game.json.launching";

    // A normal end removes it.
    int status = InChild([&] {
        InitContextForDemo(args_);
        const bool armed = fs::exists(marker);
        ClearLaunchMarkerForDemo();
        DestroyContextForDemo();
        return armed ? 0 : 3;
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(fs::exists(marker));

    // A start with no marker leaves the inherited request alone.
    setenv(kSafePresentation, "inherited", 1);
    status = InChild([&] {
        InitContextForDemo(args_);
        return std::string(std::getenv(kSafePresentation)) == "inherited" ? 0 : 4;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    unsetenv(kSafePresentation);

    // A killed run leaves it, and the next start asks for safe presentation.
    status = InChild([&] {
        InitContextForDemo(args_);
        Kill();
        return 5;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    ASSERT_TRUE(fs::exists(marker));
    EXPECT_EQ(ReadFile(marker), "KesTrowe launch in progress\n");
    status = InChild([&] {
        InitContextForDemo(args_);
        const char* reason = std::getenv(kSafePresentation);
        return reason != nullptr && std::string(reason) == kSafePresentationReason ? 0 : 6;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // The deleter removes it from a run that outlives the delay, even one killed afterwards.
    fs::remove(marker);
    status = InChild([&] {
        SetLaunchMarkerDelayForTesting(std::chrono::milliseconds(50));
        InitContextForDemo(args_);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        Kill();
        return 7;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_FALSE(fs::exists(marker));

    // A configuration in another folder gets the marker beside it, the folder made when missing.
    args_.configPath = (home_.Path() / "elsewhere" / "a.json").string();
    status = InChild([&] {
        InitContextForDemo(args_);
        Kill();
        return 8;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_TRUE(fs::exists(home_.Path() / "elsewhere" / "a.json.launching"));
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(EngineHostContextTest, AHeadlessStartHasEveryServiceButTheWindow) {
    WEXOR_REQUIRE_ISOLATED("app_engine_context_headless");
    // Before a context exists a fatal error has nowhere to go.
    LogFatalErrorForDemo("too early");
    LogFatalErrorForDemo(nullptr);
    EXPECT_EQ(Vuri::Context::GetRawInstance(), nullptr);

    std::ofstream("resources/gamecontrollerdb.txt") << "# no mappings\n";
    args_.throughputBenchmark = true;
    args_.width = 1024;
    args_.height = 576;
    args_.windowBackendId = 4;
    InitContextForDemo(args_);

    Vuri::Context* context = Vuri::Context::GetRawInstance();
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(fs::is_directory("logs"));
    EXPECT_EQ(context->GetWindow(), nullptr);
    EXPECT_NE(context->GetAudio(), nullptr);
    EXPECT_NE(context->GetCrashHandler(), nullptr);
    EXPECT_NE(context->GetConsole(), nullptr);
    EXPECT_NE(context->GetEventSystem(), nullptr);
    EXPECT_NE(context->GetFileDropMgr(), nullptr);
    EXPECT_EQ(context->GetConsoleVariables()->GetInteger(".VsyncEnabled", 1), 0);
    const auto config = context->GetConfig();
    EXPECT_EQ(config->GetInt("Window.Width"), 1024);
    EXPECT_EQ(config->GetInt("Window.Height"), 576);
    EXPECT_EQ(config->GetInt("Window.Backend.Id"), 4);
    EXPECT_FALSE(config->GetBool("Window.Fullscreen.Enabled", true));
    EXPECT_EQ(context->GetControlDeck()->GetConnectedPhysicalDeviceManager()->GetDatabasePath(),
              (fs::path("resources") / "gamecontrollerdb.txt").string());
    const auto loader = context->GetResourceManager()->GetResourceLoader();
    for (std::uint32_t version : {0u, 1u}) {
        EXPECT_NE(loader->GetFactory(0, "Texture", version), nullptr) << version;
    }
    EXPECT_EQ(Vuri::ResourceLoader::DecodeASCII(loader->GetResourceType("Texture")), "VTEX");

    try {
        GetActiveRastelWindowForDemo();
        ADD_FAILURE() << "a headless context has no window";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "active runtime/duomar_recomp window is not RastelWindow");
    }
    // Steps already done stay done; an invalid audio format fails the start at its own step.
    args_.audio.DesiredBuffered = 0;
    try {
        InitContextForDemo(args_);
        ADD_FAILURE() << "an invalid audio format was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "native demo audio format is invalid");
    }
    LogFatalErrorForDemo("fatal");
    DestroyContextForDemo();
    EXPECT_EQ(Vuri::Context::GetRawInstance(), nullptr);
    DestroyContextForDemo();
    ClearLaunchMarkerForDemo();
    EXPECT_FALSE(fs::exists("wexor_native_game.json.launching"));
}

TEST_F(EngineHostContextTest, AWindowedStartOpensTheVulkanOrTheOpenGLWindow) {
    WEXOR_REQUIRE_ISOLATED("app_engine_context_window");
    std::optional<wexor::test::vulkan::LavapipeEnvironment> lavapipe(std::in_place);
    args_.headless = false;
    args_.width = 640;
    args_.height = 480;

    // The OpenGL renderer opens its window with the OpenGL backend on the X display's GLX context, also when
    // the launch names the Vulkan backend without opting into it: the window falls back to the backend it
    // offers.
    for (const std::int32_t windowBackendId : {Frelk::kWindowBackendOpenGl, Frelk::kWindowBackendWexorVulkan}) {
        SCOPED_TRACE(windowBackendId);
        args_.renderer = "opengl";
        args_.windowBackendId = windowBackendId;
        const int status = InChild([&] {
            InitContextForDemo(args_);
            Frelk::RastelWindow& window = GetActiveRastelWindowForDemo();
            Frelk::GfxRenderingAPI& api = GetActiveRenderingApiForDemo(window);
            const bool openGl = window.GetWindowBackend() == Frelk::kWindowBackendOpenGl &&
                                dynamic_cast<Frelk::GfxRenderingAPIOGL*>(&api) != nullptr &&
                                std::string(api.GetName()) == "OpenGL" && window.GetWidth() == 640u;
            DestroyContextForDemo();
            return openGl ? 0 : 1;
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // The failed starts' markers would make this one a start after a crash.
    fs::remove("wexor_native_game.json.launching");

    // The launch's default renderer opts into the Vulkan backend, which the parsed options select.
    std::optional<wexor::test::vulkan::ValidationGuard> guard(std::in_place);
    args_.renderer = "nri";
    args_.windowBackendId = Frelk::kWindowBackendWexorVulkan;
    InitContextForDemo(args_);
    Frelk::RastelWindow& window = GetActiveRastelWindowForDemo();
    EXPECT_EQ(window.GetWindowBackend(), Frelk::kWindowBackendWexorVulkan);
    EXPECT_THAT(*window.GetAvailableWindowBackends(), testing::Contains(Frelk::kWindowBackendWexorVulkan));
    EXPECT_NE(dynamic_cast<Frelk::GfxRenderingAPIVulkan*>(&GetActiveRenderingApiForDemo(window)), nullptr);
    EXPECT_TRUE(window.IsRunning());
    EXPECT_EQ(window.GetWidth(), 640u);
    EXPECT_EQ(window.GetHeight(), 480u);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_NE(Vuri::Context::GetRawInstance()->GetAudio(), nullptr);
    window.HandleEvents();
    ClearLaunchMarkerForDemo();
    DestroyContextForDemo();
    EXPECT_EQ(Vuri::Context::GetRawInstance(), nullptr);
    EXPECT_THAT(guard->Check(), testing::IsEmpty());
}

}  // namespace
