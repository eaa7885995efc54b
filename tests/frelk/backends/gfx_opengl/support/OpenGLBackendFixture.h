#pragma once
// The OpenGL rendering API on llvmpipe: a hidden SDL window on the X display with a 4.1 core GLX context, the
// built template archive mounted, and a GL_KHR_debug callback that fails the test on every error message.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frelk/backends/gfx_opengl/GfxRenderingAPIOGL.h"
#include "tests/frelk/backends/gfx_opengl/support/OpenGLWindow.h"
#include "tests/frelk/backends/gfx_opengl/support/ShaderArchiveEnvironment.h"

namespace wexor::test::opengl {

class OpenGLBackendTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override;
    void TearDown() override;

    Frelk::GfxRenderingAPIOGL& Backend() { return *backend_; }
    // Errors reported so far; the test fails on them at its end anyway.
    std::vector<std::string> TakeErrors() { return window_->TakeErrors(); }

    // A framebuffer of the given size, bound as the target of the next draws.
    int Target(unsigned int width, unsigned int height, unsigned int msaa = 1, bool invert_y = true);
    // Draws two triangles covering the viewport with the current program; `extra` follows each position.
    void FullScreen(const std::vector<float>& extra, float depth = 0.0f);
    // The current framebuffer read back through ReadFramebufferToCPU.
    std::vector<std::uint16_t> ReadBack(int fb, unsigned int width, unsigned int height);
    // The RGBA8 texel of a 1x1 texture on unit 0.
    unsigned int SolidTexture(const std::array<std::uint8_t, 4>& rgba);

    std::unique_ptr<combiner::ShaderArchiveEnvironment> archive_;
    std::unique_ptr<OpenGLWindow> window_;
    std::unique_ptr<Frelk::GfxRenderingAPIOGL> backend_;
};

}  // namespace wexor::test::opengl
