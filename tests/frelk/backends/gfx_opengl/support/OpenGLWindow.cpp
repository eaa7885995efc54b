/*
 * Opens a hidden window with a 4.1 core debug context on SDL's X11 driver and gathers the error
 * messages OpenGL reports on it. The constructor stops at the first step that fails and leaves a
 * reason instead of throwing, so a caller checks for a context before using one. Once collection
 * is switched on, the driver calls a free function that appends to one list shared by the whole
 * process; taking the errors empties that list. A mutex covers both the list and the pointer that
 * turns recording on and off.
 */
#include "tests/frelk/backends/gfx_opengl/support/OpenGLWindow.h"

#include <GL/glew.h>

#include <cstdlib>
#include <mutex>
#include <utility>

namespace wexor::test::opengl {

namespace {

std::mutex errors_mutex;
// Null while nothing collects; messages that arrive then are dropped.
std::vector<std::string>* errors_sink = nullptr;

void GLAPIENTRY OnDebugMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message,
                               const void*) {
    // Errors pass at any severity, and high-severity messages pass whatever their type; the rest
    // is noise for a test.
    if (type != GL_DEBUG_TYPE_ERROR && severity != GL_DEBUG_SEVERITY_HIGH) {
        return;
    }
    std::lock_guard<std::mutex> lock(errors_mutex);
    if (errors_sink != nullptr) {
        errors_sink->push_back(message);
    }
}

std::vector<std::string> collected_errors;

}  // namespace

OpenGLWindow::OpenGLWindow(int width, int height) {
    if (std::getenv("DISPLAY") == nullptr) {
        failure_ = "the OpenGL backend tests need an X display (GLEW loads through GLX)";
        return;
    }
    // GLEW needs GLX: SDL's X11 driver, whatever driver the environment names.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        failure_ = std::string("SDL video: ") + SDL_GetError();
        return;
    }
    // SDL keeps GL attributes globally, so values from an earlier window would otherwise carry
    // over. They must be set before the window is created.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG | SDL_GL_CONTEXT_DEBUG_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    window_ = SDL_CreateWindow("gl-backend-test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) {
        failure_ = std::string("SDL window: ") + SDL_GetError();
        return;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (context_ == nullptr) {
        failure_ = std::string("GL context: ") + SDL_GetError();
        return;
    }
    SDL_GL_MakeCurrent(window_, context_);
}

OpenGLWindow::~OpenGLWindow() {
    {
        std::lock_guard<std::mutex> lock(errors_mutex);
        // Recording stops before the context goes, so a message sent during teardown is not
        // stored.
        errors_sink = nullptr;
    }
    if (context_ != nullptr) {
        SDL_GL_DeleteContext(context_);
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::vector<std::string> OpenGLWindow::TakeErrors() {
    std::lock_guard<std::mutex> lock(errors_mutex);
    // Swapping in an empty list makes the next call return only newer messages.
    return std::exchange(collected_errors, {});
}

void OpenGLWindow::CollectErrors() {
    {
        std::lock_guard<std::mutex> lock(errors_mutex);
        collected_errors.clear();
        errors_sink = &collected_errors;
    }
    // Synchronous output runs the callback inside the GL call that caused it, so the error is
    // already listed when that call returns.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(OnDebugMessage, nullptr);
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
}

}  // namespace wexor::test::opengl
