// The renderer GUI drawing the start-up screen through the SDL2 window backend's OpenGL window (SDL's
// offscreen driver: EGL on Mesa) with Debian's ImGui OpenGL 3 renderer, read back with glReadPixels. Its
// own process without the leak check, like the GUI host's pixel test: Mesa's driver leaves allocations
// of a module it has unloaded at exit.
#include <SDL.h>
#include <dlfcn.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/gfx_sdl2/GfxWindowBackendSDL2.h"
#include "frelk/gui/RastelGui.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/gui/support/GuiTestContext.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

class RastelGuiPixelsTest : public vuri_test::GuiTestContext {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("frelk_gui_pixels");
        GuiTestContext::SetUp();
        dlopen("libEGL.so.1", RTLD_NOW | RTLD_NODELETE);
        dlopen("libGL.so.1", RTLD_NOW | RTLD_NODELETE);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        gui_ = std::make_shared<Frelk::RastelGui>();
        window_ = std::make_shared<vuri_test::FakeWindow>(gui_);
        ASSERT_TRUE(context_->InitWindow(window_));
        backend_ = std::make_unique<Frelk::GfxWindowBackendSDL2>(Frelk::GfxSdl2SystemHooks::Default());
        backend_->Init("Velloru", "OpenGL", false, kWidth, kHeight, 100, 100);
        initialised_ = gui_->BackendId() == static_cast<std::int32_t>(Frelk::GuiBackendId::OpenGl);
        ASSERT_TRUE(initialised_) << "the window backend did not hand its OpenGL window to the GUI";
    }

    void TearDown() override {
        SolvaneFrontend::NativeFrontendEnabled = false;
        if (initialised_) {
            Gui().ShutDownImGui(window_.get());
            initialised_ = false;
        }
        if (backend_ != nullptr) {
            backend_->Destroy();
        }
        GuiTestContext::TearDown();
    }

    // The pixel at (x, y) from the top-left of the frame just drawn.
    std::array<unsigned char, 4> Pixel(int x, int y) {
        using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
        std::array<unsigned char, 4> pixel{};
        reinterpret_cast<ReadPixels>(SDL_GL_GetProcAddress("glReadPixels"))(x, kHeight - 1 - y, 1, 1, 0x1908, 0x1401,
                                                                            pixel.data());  // RGBA, bytes
        return pixel;
    }

    std::shared_ptr<Frelk::RastelGui> gui_;
    std::unique_ptr<Frelk::GfxWindowBackendSDL2> backend_;
};

TEST_F(RastelGuiPixelsTest, StartupScreenFillsTheWindowWithTheBlueThemeBackground) {
    SolvaneFrontend::NativeFrontendEnabled = true;
    Frame();
    Frame();
    // WindowBg of the theme, (0.031, 0.027, 0.051), away from the title, buttons and artwork.
    for (const auto& [x, y] : {std::pair{4, 4}, std::pair{4, kHeight / 2}, std::pair{kWidth / 2, 4}}) {
        const auto pixel = Pixel(x, y);
        EXPECT_NEAR(pixel[0], 8, 1) << x << "," << y;
        EXPECT_NEAR(pixel[1], 7, 1) << x << "," << y;
        EXPECT_NEAR(pixel[2], 13, 1) << x << "," << y;
    }
}

}  // namespace
