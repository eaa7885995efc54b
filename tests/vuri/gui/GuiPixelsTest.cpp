// The GUI host drawing through Debian's ImGui OpenGL 3 renderer into a real SDL window (SDL's offscreen
// driver: EGL on Mesa, no display needed), with the pixels read back: what the user sees of the overlay's
// notifications. It runs in a process of its own without the leak check: drawing through Mesa's GL
// driver leaves two small allocations of an unloaded driver module at exit.
#include <SDL.h>
#include <dlfcn.h>
#include <imgui_impl_opengl3.h>

#include <array>
#include <vector>

#include "tests/support/Isolated.h"
#include "tests/vuri/gui/support/GuiTestContext.h"
#include "vuri/window/FileDropMgr.h"
#include "vuri/window/gui/GameOverlay.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr unsigned kBackground = 64;  // the clear colour's grey level

// The renderer hooks a renderer GUI fills, over ImGui's OpenGL 3 backend; the game image is the overlay.
class GlGui : public Vuri::Gui {
protected:
    void ImGuiBackendInit() override { ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 150")); }
    void ImGuiBackendShutdown() override { ImGui_ImplOpenGL3_Shutdown(); }
    void ImGuiBackendNewFrame() override {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::GetIO().DisplaySize = ImVec2(kWidth, kHeight);
    }
    void DrawGame() override { GetGameOverlay()->Draw(); }
    void ImGuiRenderDrawData(ImDrawData* data) override {
        using ClearColor = void (*)(float, float, float, float);
        using Clear = void (*)(unsigned);
        reinterpret_cast<ClearColor>(SDL_GL_GetProcAddress("glClearColor"))(kBackground / 255.0f, kBackground / 255.0f,
                                                                            kBackground / 255.0f, 1.0f);
        reinterpret_cast<Clear>(SDL_GL_GetProcAddress("glClear"))(0x4000);  // GL_COLOR_BUFFER_BIT
        ImGui_ImplOpenGL3_RenderDrawData(data);
    }
};

class GuiPixelsTest : public vuri_test::GuiTestContext {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("vuri_gui_pixels");
        GuiTestContext::SetUp();
        // SDL unloads EGL at SDL_Quit and ImGui's GL loader unloads libGL at shutdown; kept loaded, the
        // allocations Mesa still reaches through their globals stay reachable for the leak checker.
        dlopen("libEGL.so.1", RTLD_NOW | RTLD_NODELETE);
        dlopen("libGL.so.1", RTLD_NOW | RTLD_NODELETE);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
        sdlWindow_ = SDL_CreateWindow("GUI", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
        ASSERT_NE(sdlWindow_, nullptr) << SDL_GetError();
        glContext_ = SDL_GL_CreateContext(sdlWindow_);
        ASSERT_NE(glContext_, nullptr) << SDL_GetError();
        window_ = std::make_shared<vuri_test::FakeWindow>(std::make_shared<GlGui>());
        ASSERT_TRUE(context_->InitWindow(window_));
        Gui().Init();
        initialised_ = true;
    }

    void TearDown() override {
        GuiTestContext::TearDown();
        if (glContext_ != nullptr) {
            SDL_GL_DeleteContext(glContext_);
        }
        if (sdlWindow_ != nullptr) {
            SDL_DestroyWindow(sdlWindow_);
        }
        // The video subsystem stays up for the rest of the process: quitting it unloads Mesa's driver
        // while allocations it made are still held by the libraries that stay.
    }

    // The brightest grey level in the rectangle [x0, x1) x [y0, y1), y counted from the top.
    unsigned Brightest(int x0, int y0, int x1, int y1) {
        using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
        std::vector<std::array<unsigned char, 4>> pixels(static_cast<size_t>(kWidth) * kHeight);
        reinterpret_cast<ReadPixels>(SDL_GL_GetProcAddress("glReadPixels"))(0, 0, kWidth, kHeight, 0x1908, 0x1401,
                                                                            pixels.data());  // RGBA, bytes
        unsigned brightest = 0;
        for (int y = y0; y < y1; y++) {
            for (int x = x0; x < x1; x++) {
                const auto& p = pixels[static_cast<size_t>(kHeight - 1 - y) * kWidth + x];
                brightest = std::max<unsigned>(brightest, std::min({p[0], p[1], p[2]}));
            }
        }
        return brightest;
    }

    SDL_Window* sdlWindow_ = nullptr;
    SDL_GLContext glContext_ = nullptr;
};

TEST_F(GuiPixelsTest, AnUnhandledDropShowsAFadingNoticeInTheBottomRightCorner) {
    context_->GetFileDropMgr()->SetDroppedFile("/saves/unknown.bin");
    Frame();
    const int textWidth =
        static_cast<int>(Gui().GetGameOverlay()->CalculateTextSize("Unsupported file dropped, ignoring").x);
    // The text runs from 40 + its width to 40 pixels in from the right, from 40 pixels above the bottom.
    const int left = kWidth - 40 - textWidth;
    const int top = kHeight - 40;
    ASSERT_GT(left, 2);
    EXPECT_GT(Brightest(left, top, kWidth - 40, kHeight), 240u);
    EXPECT_GT(Brightest(kWidth - 60, top, kWidth - 40, kHeight), 240u);  // the text reaches the margin
    EXPECT_EQ(Brightest(kWidth - 38, 0, kWidth, kHeight), kBackground);
    EXPECT_EQ(Brightest(0, 0, kWidth, top - 2), kBackground);
    EXPECT_EQ(Brightest(0, 0, left - 2, kHeight), kBackground);

    // Half way through its 600 frames the white is half blended into the background.
    const int halfway = static_cast<int>(30.0f / 0.05f / 2.0f);
    for (int frame = 1; frame < halfway; frame++) {
        Frame();
    }
    const unsigned half = Brightest(left, top, kWidth - 40, kHeight);
    EXPECT_NEAR(half, (255 + kBackground) / 2, 12u);
    for (int frame = halfway; frame < 600; frame++) {
        Frame();
    }
    EXPECT_LT(Brightest(left, top, kWidth - 40, kHeight), kBackground + 4);
    Frame();
    EXPECT_EQ(Brightest(0, 0, kWidth, kHeight), kBackground);
}

}  // namespace
