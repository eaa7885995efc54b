/*
 * Brings up a window, an OpenGL backend and a shader archive for each test, and gives tests short
 * ways to make a target, draw and read back. SetUp leaves framebuffer 0 bound with viewport and
 * scissor set, so a test can draw at once. Target moves all of that to a new framebuffer, and
 * later draws go there.
 */
#include "tests/frelk/backends/gfx_opengl/support/OpenGLBackendFixture.h"

#include <GL/glew.h>

#include <cstdlib>
#include <utility>

#include "vuri/Context.h"

namespace wexor::test::opengl {

void OpenGLBackendTest::SetUp() {
    archive_ = std::make_unique<combiner::ShaderArchiveEnvironment>();
    Vuri::Context::GetRawInstance()->InitConsoleVariables();
    window_ = std::make_unique<OpenGLWindow>(kWidth, kHeight);
    // A failed assertion leaves SetUp with backend_ still null; TearDown still runs and copes with
    // that.
    ASSERT_TRUE(window_->Ready()) << window_->Failure();
    backend_ = std::make_unique<Frelk::GfxRenderingAPIOGL>();
    backend_->Init();
    // GLEW fills in its extension flags when it is initialised, so this check has to follow Init.
    ASSERT_TRUE(GLEW_KHR_debug) << "llvmpipe offers GL_KHR_debug";
    window_->CollectErrors();
    backend_->UpdateFramebufferParameters(0, kWidth, kHeight, 1, false, true, true, true);
    backend_->StartDrawToFramebuffer(0, 1.0f);
    backend_->SetViewport(0, 0, kWidth, kHeight);
    backend_->SetScissor(0, 0, kWidth, kHeight);
}

void OpenGLBackendTest::TearDown() {
    if (window_ != nullptr && window_->Ready()) {
        // Waits for the queued work, so errors it raises are reported before they are collected.
        glFinish();
        for (const std::string& error : TakeErrors()) {
            ADD_FAILURE() << "GL error: " << error;
        }
    }
    // The backend goes first, while the window and its context still exist.
    backend_.reset();
    window_.reset();
    archive_.reset();
}

int OpenGLBackendTest::Target(unsigned int width, unsigned int height, unsigned int msaa, bool invert_y) {
    const int fb = backend_->CreateFramebuffer();
    backend_->UpdateFramebufferParameters(fb, width, height, msaa, invert_y, true, true, true);
    backend_->StartDrawToFramebuffer(fb, 1.0f);
    backend_->SetViewport(0, 0, static_cast<int>(width), static_cast<int>(height));
    backend_->SetScissor(0, 0, static_cast<int>(width), static_cast<int>(height));
    return fb;
}

void OpenGLBackendTest::FullScreen(const std::vector<float>& extra, float depth) {
    static constexpr float kCorners[6][2] = {{-1, -1}, {1, -1}, {-1, 1}, {-1, 1}, {1, -1}, {1, 1}};
    std::vector<float> vertices;
    for (const auto& corner : kCorners) {
        // Each vertex is four position floats and then extra, which must match the current
        // program's remaining attributes. Three extra floats make 6 * 7 = 42 in all.
        vertices.insert(vertices.end(), {corner[0], corner[1], depth, 1.0f});
        vertices.insert(vertices.end(), extra.begin(), extra.end());
    }
    backend_->DrawTriangles(vertices.data(), vertices.size(), 2);
}

std::vector<std::uint16_t> OpenGLBackendTest::ReadBack(int fb, unsigned int width, unsigned int height) {
    // The cast makes the product 64 bits wide on 64-bit platforms; each pixel takes one 16-bit
    // value.
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width) * height, 0);
    backend_->ReadFramebufferToCPU(fb, width, height, pixels.data());
    return pixels;
}

unsigned int OpenGLBackendTest::SolidTexture(const std::array<std::uint8_t, 4>& rgba) {
    const unsigned int texture = backend_->NewTexture();
    // The upload and sampler settings act on the selected texture, so selecting comes first.
    backend_->SelectTexture(0, texture);
    backend_->UploadTexture(rgba.data(), 1, 1);
    backend_->SetSamplerParameters(0, false, 0, 0);
    return texture;
}

}  // namespace wexor::test::opengl
