#pragma once
// A hidden SDL window on the X display with a 4.1 core GLX context (GLEW does not load through EGL), whose
// GL_KHR_debug error messages are collected once a debug callback is installed.
#include <string>
#include <vector>

#include <SDL.h>

namespace wexor::test::opengl {

class OpenGLWindow {
public:
    OpenGLWindow(int width, int height);
    ~OpenGLWindow();
    OpenGLWindow(const OpenGLWindow&) = delete;
    OpenGLWindow& operator=(const OpenGLWindow&) = delete;

    bool Ready() const { return context_ != nullptr; }
    const std::string& Failure() const { return failure_; }
    // Routes the context's error messages into this window's list; needs GLEW initialised.
    void CollectErrors();
    // Error messages the debug callback saw since the last call.
    std::vector<std::string> TakeErrors();

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::string failure_;
};

}  // namespace wexor::test::opengl
