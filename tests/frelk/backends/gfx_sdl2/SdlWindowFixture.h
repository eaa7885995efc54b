#pragma once
// Real SDL windows for the window backend's tests. "OpenGL" windows open on SDL's offscreen driver (EGL
// on Mesa's llvmpipe, no display needed); "Vulkan" windows on the X display (Xvfb, which scripts/test
// starts). Each test gets a fresh engine context with configuration, console variables and file-drop
// manager in a temporary folder, a backend whose native fullscreen and pacing clock are stand-ins the test
// controls, and the engine callbacks recorded.

#include <SDL.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/gfx_sdl2/GfxWindowBackendSDL2.h"
#include "tests/vuri/support/TempDir.h"
#include "tests/vuri/support/TestContext.h"
#include "vuri/Context.h"

namespace wexor::test {

// What the backend reported through the engine's callbacks, in order ("down 30", "button-up 5", ...).
inline std::vector<std::string> g_reported;

class SdlWindowTest : public testing::Test {
protected:
    void SetUp() override {
        // SDL unloads the EGL library at SDL_Quit, taking with it the globals through which Mesa still
        // reaches its allocations; kept loaded, the leak checker sees them as reachable.
        dlopen("libEGL.so.1", RTLD_NOW | RTLD_NODELETE);
        g_reported.clear();
        context_ = vuri_test::CreateTestContext(home_);
        ASSERT_TRUE(context_->InitFileDropMgr());
    }

    void TearDown() override {
        if (backend_ != nullptr) {
            backend_->Destroy();
        }
        Vuri::Context::DestroyInstance();
    }

    // A backend with stand-ins for the native fullscreen (toggles native_fullscreen_) and the clock.
    std::unique_ptr<Frelk::GfxWindowBackendSDL2> MakeBackend() {
        Frelk::GfxSdl2SystemHooks hooks;
        hooks.now = [this] { return now_; };
        hooks.sleep = [this](std::uint64_t ticks) {
            sleeps_.push_back(ticks);
            now_ += ticks + oversleep_;
        };
        hooks.is_native_fullscreen = [this](SDL_Window*) { return native_fullscreen_; };
        hooks.toggle_native_fullscreen = [this](SDL_Window*) {
            ++native_toggles_;
            native_fullscreen_ = !native_fullscreen_;
        };
        return std::make_unique<Frelk::GfxWindowBackendSDL2>(std::move(hooks));
    }

    // Opens a window for the API on the video driver, with the callbacks installed.
    Frelk::GfxWindowBackendSDL2& Open(const char* api, const char* driver, std::int32_t x = 100, std::int32_t y = 100,
                                      bool fullscreen = false) {
        setenv("SDL_VIDEODRIVER", driver, 1);
        backend_ = MakeBackend();
        InstallCallbacks(*backend_);
        backend_->Init("Velloru", api, fullscreen, 640, 480, x, y);
        return *backend_;
    }
    Frelk::GfxWindowBackendSDL2& OpenOpenGL() { return Open("OpenGL", "offscreen"); }
    Frelk::GfxWindowBackendSDL2& OpenVulkan(std::int32_t x = 100, std::int32_t y = 100) {
        if (std::getenv("DISPLAY") == nullptr) {
            ADD_FAILURE() << "Vulkan windows need an X display (scripts/test starts Xvfb)";
        }
        return Open("Vulkan", "x11", x, y);
    }

    // The window's size and position as the backend reports them.
    static Frelk::GfxWindowRect Dimensions(Frelk::GfxWindowBackendSDL2& backend) {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
        backend.GetDimensions(&width, &height, &x, &y);
        return {x, y, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
    }

    static void InstallCallbacks(Frelk::GfxWindowBackendSDL2& backend) {
        backend.SetKeyboardCallbacks([](int code) { return Report("down", code); },
                                     [](int code) { return Report("up", code); }, [] { Report("all-up", 0); });
        backend.SetMouseCallbacks([](int button) { return Report("button-down", button); },
                                  [](int button) { return Report("button-up", button); });
        backend.SetFullscreenChangedCallback([](bool on) { Report("fullscreen", on ? 1 : 0); });
    }

    static bool Report(const char* what, int value) {
        g_reported.push_back(std::string(what) + " " + std::to_string(value));
        return true;
    }

    vuri_test::TempDir home_;
    Vuri::Context* context_ = nullptr;
    std::unique_ptr<Frelk::GfxWindowBackendSDL2> backend_;
    bool native_fullscreen_ = false;
    int native_toggles_ = 0;
    std::uint64_t now_ = 0;
    std::uint64_t oversleep_ = 0;
    std::vector<std::uint64_t> sleeps_;
};

}  // namespace wexor::test
