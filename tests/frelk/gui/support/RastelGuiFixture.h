#pragma once
// A renderer GUI over a real SDL window on SDL's offscreen video driver, as the GUI of the GUI tests'
// fake engine window, in a fresh engine context. Frames run headless: with the Vulkan backend id and no
// frame host the backend hooks do nothing, and the SDL2 platform backend reads the offscreen window.
#include <SDL.h>

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "frelk/gui/RastelGui.h"
#include "frelk/interpreter/Interpreter.h"
#include "tests/vuri/gui/support/GuiTestContext.h"
#include "vuri/window/gui/GuiWindow.h"

namespace frelk_gui_test {

class RastelGuiFixture : public vuri_test::GuiTestContext {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        sdlWindow_ = SDL_CreateWindow("gui", 0, 0, 1280, 800, SDL_WINDOW_HIDDEN);
        ASSERT_NE(sdlWindow_, nullptr) << SDL_GetError();
        GuiTestContext::SetUp();
    }

    void TearDown() override {
        GuiTestContext::TearDown();
        Frelk::GfxSetInstance(nullptr);
        SDL_DestroyWindow(sdlWindow_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // The GUI with this backend id, initialised for the offscreen window.
    void OpenGui(Frelk::GuiBackendId backend = Frelk::GuiBackendId::Vulkan) {
        gui_ = std::make_shared<Frelk::RastelGui>();
        window_ = std::make_shared<vuri_test::FakeWindow>(gui_);
        ASSERT_TRUE(context_->InitWindow(window_));
        gui_->Init(Frelk::GuiWindowInitData{sdlWindow_, nullptr, static_cast<std::int32_t>(backend)});
        initialised_ = true;
        vuri_test::ImGuiHarness::Adopt();
    }

    void Send(SDL_Event event) { gui_->HandleWindowEvents(Frelk::WindowEvent{&event}); }

    static SDL_Event Key(Uint32 type, SDL_Scancode code, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.scancode = code;
        event.key.keysym.sym = SDL_GetKeyFromScancode(code);
        event.key.keysym.mod = mod;
        event.key.repeat = repeat;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        return event;
    }

    SDL_Window* sdlWindow_ = nullptr;
    std::shared_ptr<Frelk::RastelGui> gui_;
};

}  // namespace frelk_gui_test
