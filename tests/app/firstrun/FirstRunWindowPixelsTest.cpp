// The setup window opened for real on SDL's offscreen driver (OpenGL 3.2 core through EGL on Mesa), a few
// frames drawn and the pixels read back: what the user sees first.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "app/firstrun/FirstRunWindow.h"
#include "tests/app/firstrun/SetupFixture.h"
#include "tests/support/Isolated.h"

namespace {

using WexorNativeGame::FirstRunMode;
using WexorNativeGame::FirstRunSetup;
using WexorNativeGame::FirstRunWindow;

class FirstRunWindowPixels : public app_test::SetupFixture {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("app_first_run_window");
        SetupFixture::SetUp();
    }
};

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::array<unsigned char, 4>> rgba;

    // The brightest channel minimum (a grey level: text is near white) and the brightest blue in the
    // rectangle [x0, x1) x [y0, y1), y counted from the top.
    std::pair<unsigned, unsigned> Brightest(int x0, int y0, int x1, int y1) const {
        unsigned grey = 0;
        unsigned blue = 0;
        for (int y = y0; y < y1; y++) {
            for (int x = x0; x < x1; x++) {
                const auto& p = rgba[static_cast<size_t>(height - 1 - y) * width + x];
                grey = std::max<unsigned>(grey, std::min({p[0], p[1], p[2]}));
                blue = std::max<unsigned>(blue, p[2]);
            }
        }
        return {grey, blue};
    }
};

Pixels ReadBack() {
    Pixels pixels;
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_GL_GetDrawableSize(window, &pixels.width, &pixels.height);
    pixels.rgba.resize(static_cast<size_t>(pixels.width) * pixels.height);
    using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
    reinterpret_cast<ReadPixels>(SDL_GL_GetProcAddress("glReadPixels"))(0, 0, pixels.width, pixels.height, 0x1908,
                                                                        0x1401, pixels.rgba.data());  // RGBA, bytes
    return pixels;
}

TEST_F(FirstRunWindowPixels, ShowsTheTitleAndArtworkOnBlack) {
    FirstRunSetup setup(FirstRunMode::FirstTime, root_ / "data" / "native-launch.json", root_ / "kit" / "kit.json");
    FirstRunWindow window(setup);
    for (int frame = 0; frame < 3; frame++) {
        window.Draw();
        window.Present();
    }
    window.Draw();
    const Pixels pixels = ReadBack();
    ASSERT_EQ(pixels.width, 960);
    ASSERT_EQ(pixels.height, 600);
    // Black around the content, inside the window's one-pixel border.
    EXPECT_EQ(pixels.Brightest(2, 2, 30, 598).first, 0u);
    EXPECT_EQ(pixels.Brightest(2, 2, 958, 30), std::make_pair(0u, 0u));
    // The bold title at (40, 50), about 40 pixels high, in the near-white text colour; the heading below it.
    EXPECT_GT(pixels.Brightest(40, 50, 400, 95).first, 230u);
    EXPECT_GT(pixels.Brightest(40, 120, 300, 145).first, 230u);
    // The artwork's blue disc at (W - 180, 35), 140 pixels square.
    EXPECT_GT(pixels.Brightest(780, 35, 920, 175).second, 200u);
    EXPECT_TRUE(window.Open());
    setup.Close();
    EXPECT_FALSE(window.Open());
}

}  // namespace
