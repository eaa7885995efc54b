// Windows the backend opens for each rendering API, their start-up failures, placement, fullscreen,
// mouse capture, vertical synchronisation and display queries.
#include <SDL.h>
#include <SDL_vulkan.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/backends/gfx_sdl2/SdlWindowFixture.h"
#include "tests/vuri/resource/support/LogCapture.h"
#include "vuri/config/Config.h"
#include "vuri/cvar/ConsoleVariable.h"

namespace wexor::test {
namespace {

// Asks about the current context, so a window must already be open. The value stays -1 if the
// query fails, which matches no expected attribute.
int GlAttribute(SDL_GLattr attribute) {
    int value = -1;
    EXPECT_EQ(SDL_GL_GetAttribute(attribute, &value), 0) << SDL_GetError();
    return value;
}

TEST_F(SdlWindowTest, OpenGLWindowCarriesACurrent41CoreContext) {
    Frelk::GfxWindowBackendSDL2& backend = OpenOpenGL();
    SDL_Window* window = backend.GetNativeWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(backend.UsesVulkan());
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Velloru (OpenGL)");
    const Uint32 flags = SDL_GetWindowFlags(window);
    EXPECT_NE(flags & SDL_WINDOW_OPENGL, 0u);
    EXPECT_NE(flags & SDL_WINDOW_RESIZABLE, 0u);
    EXPECT_EQ(flags & SDL_WINDOW_VULKAN, 0u);

    ASSERT_EQ(SDL_GL_GetCurrentWindow(), window);
    ASSERT_NE(SDL_GL_GetCurrentContext(), nullptr);
    using GetString = const unsigned char* (*)(unsigned int);
    // Looked up at run time through SDL, so the test needs neither a GL header nor a loader; the
    // lookup relies on the context being current.
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    ASSERT_NE(getString, nullptr);
    const std::string version = reinterpret_cast<const char*>(getString(0x1F02 /* GL_VERSION */));
    // A text comparison: a version starting "4.5" passes and one starting "3.3" fails.
    EXPECT_GE(version, "4.1") << version;
    EXPECT_EQ(GlAttribute(SDL_GL_CONTEXT_MAJOR_VERSION), 4);
    EXPECT_EQ(GlAttribute(SDL_GL_CONTEXT_MINOR_VERSION), 1);
    EXPECT_EQ(GlAttribute(SDL_GL_CONTEXT_PROFILE_MASK), SDL_GL_CONTEXT_PROFILE_CORE);
    EXPECT_EQ(GlAttribute(SDL_GL_DEPTH_SIZE), 24);
    EXPECT_EQ(GlAttribute(SDL_GL_STENCIL_SIZE), 8);
    // The swap interval belongs to the current context; 1 means vertical synchronisation is on
    // from the start.
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 1);

    EXPECT_EQ(Dimensions(backend), (Frelk::GfxWindowRect{100, 100, 640, 480}));
}

TEST_F(SdlWindowTest, VsyncFollowsTheConsoleVariableAndATargetOfZeroDoesNotPace) {
    Frelk::GfxWindowBackendSDL2& backend = OpenOpenGL();
    backend.SetTargetFps(0);
    // The variable is changed with the window already open, and each swap has to pick up its new
    // value.
    context_->GetConsoleVariables()->SetInteger(".VsyncEnabled", 0);
    backend.SwapBuffersBegin();
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
    context_->GetConsoleVariables()->SetInteger(".VsyncEnabled", 1);
    backend.SwapBuffersBegin();
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 1);
    // Neither of the two swaps above may have slept, since the target is 0.
    EXPECT_TRUE(sleeps_.empty());

    // With a target the swap waits for the frame's due time.
    backend.SetTargetFps(60);
    // With the last frame and the clock both at 0, the next frame is due at 166,666 ticks. The
    // sleep stops 10,000 ticks short of that, so 156,666 is requested.
    Frelk::previous_time = 0;
    now_ = 0;
    backend.SwapBuffersBegin();
    ASSERT_EQ(sleeps_.size(), 1u);
    EXPECT_EQ(sleeps_[0], 10'000'000u / 60 - 10'000u);
}

TEST_F(SdlWindowTest, VulkanWindowCanCarryAVulkanSurfaceAndLeavesPresentingToVulkan) {
    Frelk::GfxWindowBackendSDL2& backend = OpenVulkan();
    SDL_Window* window = backend.GetNativeWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(backend.UsesVulkan());
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Velloru (Vulkan)");
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_VULKAN, 0u);
    // A GL context here would mean the window was set up for the wrong API.
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);

    unsigned int count = 0;
    // The first call, without an array, gives the count; the second fills an array of that size.
    ASSERT_TRUE(SDL_Vulkan_GetInstanceExtensions(window, &count, nullptr)) << SDL_GetError();
    std::vector<const char*> extensions(count);
    ASSERT_TRUE(SDL_Vulkan_GetInstanceExtensions(window, &count, extensions.data()));
    // The names are C strings, so they are compared as text, not as pointers.
    EXPECT_NE(std::find_if(extensions.begin(), extensions.end(),
                           [](const char* name) { return std::string(name) == "VK_KHR_surface"; }),
              extensions.end());

    // Vulkan presents by itself: no pacing, whatever the target.
    backend.SetTargetFps(60);
    backend.SwapBuffersBegin();
    EXPECT_TRUE(sleeps_.empty());
}

TEST_F(SdlWindowTest, StartUpFailuresThrowWithTheirMessages) {
    struct Case {
        const char* api;
        const char* driver;
        const char* gl_version_override;  // makes the driver refuse a 4.1 context
        const char* message_start;
    };
    // Each case fails at a later stage than video start-up or right at it: an unknown driver stops
    // SDL's video, an API the platform cannot serve stops the window, and a driver limited to 3.3
    // stops the context.
    const Case cases[] = {
        {"OpenGL", "no-such-driver", nullptr, "SDL video initialization failed: "},
        {"Metal", "offscreen", nullptr, "SDL window creation failed for Metal: "},
        {"OpenGL", "offscreen", "3.3", "SDL OpenGL context creation failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message_start);
        if (c.gl_version_override != nullptr) {
            // Mesa reads this from the environment, so it has to be set before Init creates the
            // context.
            setenv("MESA_GL_VERSION_OVERRIDE", c.gl_version_override, 1);
        }
        setenv("SDL_VIDEODRIVER", c.driver, 1);
        auto backend = MakeBackend();
        try {
            backend->Init("Velloru", c.api, false, 640, 480, 100, 100);
            // A non-fatal failure, so the clean-up at the end of the loop still runs.
            ADD_FAILURE() << "Init did not throw";
        } catch (const std::runtime_error& error) {
            // Finding the text at position 0 makes this a prefix check; what follows it is SDL's
            // own error text and can vary.
            EXPECT_EQ(std::string(error.what()).rfind(c.message_start, 0), 0u) << error.what();
        }
        // Destroy must also work after an Init that threw part of the way through.
        backend->Destroy();
        // Left set, it would make later OpenGL windows in this process fail as well.
        unsetenv("MESA_GL_VERSION_OVERRIDE");
    }
}

TEST_F(SdlWindowTest, LongTitlesAreCutTo511Characters) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    backend_ = MakeBackend();
    // With 600 characters the name alone fills the title, so the API suffix that other titles end
    // in is cut off too.
    const std::string name(600, 'v');
    backend_->Init(name.c_str(), "OpenGL", false, 640, 480, 100, 100);
    EXPECT_EQ(std::string(SDL_GetWindowTitle(backend_->GetNativeWindow())), name.substr(0, 511));
}

TEST_F(SdlWindowTest, APositionOnNoDisplayIsCentredOnDisplayZero) {
    Frelk::GfxWindowBackendSDL2& backend = OpenVulkan(5000, 5000);
    SDL_Rect area;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &area), 0);
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(backend.GetNativeWindow(), &x, &y);
    // Centred in the usable area, not the full display. With a usable area of 1280 by 1024 at the
    // origin, a 640 by 480 window lands at (320, 272).
    EXPECT_EQ(x, area.x + (area.w - 640) / 2);
    EXPECT_EQ(y, area.y + (area.h - 480) / 2);
}

TEST_F(SdlWindowTest, LeavingFullscreenRestoresTheConfiguredWindow) {
    auto config = context_->GetConfig();
    // These values differ from the 640 by 480 at (100, 100) that the window opens with, so the
    // checks at the end can tell a restore from the configuration apart from a return to the
    // opening placement.
    config->SetInt("Window.Width", 800);
    config->SetInt("Window.Height", 600);
    config->SetInt("Window.PositionX", 10);
    config->SetInt("Window.PositionY", 20);
    Frelk::GfxWindowBackendSDL2& backend = OpenVulkan();

    backend.SetFullscreen(true);
    EXPECT_TRUE(backend.IsFullscreen());
    EXPECT_TRUE(native_fullscreen_);
    backend.SetFullscreen(true);  // already there: nothing happens
    // Changes the size while fullscreen, to show that leaving does not simply keep the current
    // one.
    SDL_SetWindowSize(backend.GetNativeWindow(), 1000, 700);

    backend.SetFullscreen(false);
    EXPECT_FALSE(backend.IsFullscreen());
    EXPECT_FALSE(native_fullscreen_);
    // Three calls but two toggles: the repeated request never reaches the window system.
    EXPECT_EQ(native_toggles_, 2);
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    SDL_GetWindowSize(backend.GetNativeWindow(), &width, &height);
    SDL_GetWindowPosition(backend.GetNativeWindow(), &x, &y);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(g_reported, (std::vector<std::string>{"fullscreen 1", "fullscreen 0"}));
}

// The fullscreen reports among everything reported. Windows of tests running beside this one share the
// X display and take its focus as they open, so a focus loss ("all-up") may come in between at any time.
std::vector<std::string> FullscreenReports() {
    std::vector<std::string> reports;
    // Keeps the reports that start with "fullscreen ", in their order.
    std::copy_if(g_reported.begin(), g_reported.end(), std::back_inserter(reports),
                 [](const std::string& report) { return report.rfind("fullscreen ", 0) == 0; });
    return reports;
}

TEST_F(SdlWindowTest, FullscreenFollowsTheWindowSystemAndAFullscreenStartIsSilent) {
    Frelk::GfxWindowBackendSDL2& backend = Open("Vulkan", "x11", 100, 100, /*fullscreen=*/true);
    EXPECT_TRUE(backend.IsFullscreen());
    // Starting in fullscreen is no change, so the callback stays quiet.
    EXPECT_TRUE(FullscreenReports().empty());

    // The user leaves fullscreen with the window system's own controls.
    native_fullscreen_ = false;
    backend.HandleEvents();
    EXPECT_FALSE(backend.IsFullscreen());
    // A second pass finds nothing new, so the change is reported once.
    backend.HandleEvents();
    EXPECT_EQ(FullscreenReports(), (std::vector<std::string>{"fullscreen 0"}));
}

TEST_F(SdlWindowTest, TheDefaultNativeFullscreenIsTheDesktopFullscreenOfTheWindow) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Built without hooks, unlike the fixture's other backends, so the built-in fullscreen
    // functions run on a real window.
    backend_ = std::make_unique<Frelk::GfxWindowBackendSDL2>();
    backend_->Init("Velloru", "OpenGL", false, 640, 480, 100, 100);
    backend_->SetFullscreen(true);
    EXPECT_TRUE(backend_->IsWindowedFullscreen());
    backend_->HandleEvents();  // the query reports the state it made: no flip back
    EXPECT_TRUE(backend_->IsFullscreen());
    backend_->SetFullscreen(false);
    EXPECT_FALSE(backend_->IsWindowedFullscreen());
    // SDL's desktop fullscreen flag includes this bit, so a zero result rules out both kinds of
    // fullscreen.
    EXPECT_EQ(SDL_GetWindowFlags(backend_->GetNativeWindow()) & SDL_WINDOW_FULLSCREEN, 0u);
}

TEST_F(SdlWindowTest, ExclusiveDisplayModesMustExist) {
    VuriTest::LogCapture log;
    Frelk::GfxWindowBackendSDL2& backend = OpenVulkan();
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    // A zero size is refused even though the other dimension is plausible.
    EXPECT_FALSE(backend.SetExclusiveFullscreenDisplayMode(0, 480));
    EXPECT_FALSE(backend.SetExclusiveFullscreenDisplayMode(static_cast<std::uint32_t>(desktop.w) + 1000,
                                                           static_cast<std::uint32_t>(desktop.h) + 1000));
    EXPECT_TRUE(log.Contains("No SDL exclusive fullscreen mode matches")) << log.Text();
    // The desktop's own mode is one the display offers, so it has to be accepted.
    EXPECT_TRUE(backend.SetExclusiveFullscreenDisplayMode(static_cast<std::uint32_t>(desktop.w),
                                                          static_cast<std::uint32_t>(desktop.h)));

    backend.SetWindowedFullscreen(true);
    // The fallback of -1 tells a variable that was never set from one set to 0.
    EXPECT_EQ(context_->GetConsoleVariables()->GetInteger(".SdlWindowedFullscreen", -1), 1);
}

TEST_F(SdlWindowTest, CaptureConfinesTheMouseToTheWindowCentre) {
    Frelk::GfxWindowBackendSDL2& backend = OpenVulkan();
    SDL_Window* window = backend.GetNativeWindow();
    // Odd sizes pin down the rounding: 641 / 2 = 320 and 481 / 2 = 240, and the 2 by 2 area starts
    // one pixel before that, at (319, 239).
    SDL_SetWindowSize(window, 641, 481);
    backend.SetMouseCapture(true);
    EXPECT_TRUE(backend.IsMouseCaptured());
    const SDL_Rect* rect = SDL_GetWindowMouseRect(window);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->x, 319);
    EXPECT_EQ(rect->y, 239);
    EXPECT_EQ(rect->w, 2);
    EXPECT_EQ(rect->h, 2);

    backend.SetMouseCapture(false);
    EXPECT_FALSE(backend.IsMouseCaptured());
    // SDL returns null when no confinement is set, so release removes the area instead of widening
    // it.
    EXPECT_EQ(SDL_GetWindowMouseRect(window), nullptr);
}

TEST_F(SdlWindowTest, DisplayQueriesAnswerForTheWindowsDisplay) {
    Frelk::GfxWindowBackendSDL2& backend = OpenOpenGL();
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    EXPECT_EQ(backend.GetPrimaryMonitorRect(), (Frelk::GfxWindowRect{0, 0, desktop.w, desktop.h}));

    std::uint32_t rate = 0;
    backend.GetActiveWindowRefreshRate(&rate);
    // SDL gives a refresh rate of 0 when it is unspecified; the backend is expected to answer 60
    // then.
    EXPECT_EQ(rate, desktop.refresh_rate == 0 ? 60u : static_cast<std::uint32_t>(desktop.refresh_rate));

    EXPECT_STREQ(backend.GetKeyName(0x1E), "A");
    EXPECT_STREQ(backend.GetKeyName(Frelk::GfxExtendedKeyCode(0x4D)), "Right");
    // A code without a key gives an empty string, not null.
    EXPECT_STREQ(backend.GetKeyName(0x200), "");
}

}  // namespace
}  // namespace wexor::test
