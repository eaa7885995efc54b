// The window and every event reach the engine window's GUI when it takes window hand-offs.
#include <SDL.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/interfaces/WindowGui.h"
#include "tests/frelk/backends/gfx_sdl2/SdlWindowFixture.h"
#include "tests/vuri/support/StubWindow.h"
#include "vuri/window/Window.h"
#include "vuri/window/gui/Gui.h"

namespace wexor::test {
namespace {

// One object that is both the engine's GUI and a receiver of window hand-offs; the backend can
// reach the second role only through the GUI the engine window holds.
class HandOffGui : public Vuri::Gui, public Frelk::WindowGui {
public:
    void Init(Frelk::GuiWindowInitData data) override { inits.push_back(data); }
    // Only the type is copied, as the event pointer need not stay valid after the call.
    void HandleWindowEvents(Frelk::WindowEvent event) override { eventTypes.push_back(event.event->type); }

    std::vector<Frelk::GuiWindowInitData> inits;
    std::vector<Uint32> eventTypes;
};

class HandOffWindow final : public vuri_test::StubWindow {
public:
    using vuri_test::StubWindow::StubWindow;
};

TEST_F(SdlWindowTest, TheGuiGetsTheOpenGlWindowWithItsContextThenEveryEventBeforeTheEngine) {
    ASSERT_TRUE(context_->InitConsole());
    auto gui = std::make_shared<HandOffGui>();
    // The engine window must hold the GUI before the backend opens its window, because the
    // hand-off checked below happens during opening.
    ASSERT_TRUE(context_->InitWindow(std::make_shared<HandOffWindow>(gui)));
    Frelk::GfxWindowBackendSDL2& backend = OpenOpenGL();

    ASSERT_EQ(gui->inits.size(), 1u);
    EXPECT_NE(gui->inits[0].window, nullptr);
    EXPECT_NE(gui->inits[0].graphicsContext, nullptr);
    EXPECT_EQ(gui->inits[0].backendId, static_cast<std::int32_t>(Frelk::GuiBackendId::OpenGl));

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_A;
    ASSERT_EQ(SDL_PushEvent(&key), 1) << SDL_GetError();
    // Leaves only what the next pass delivers.
    gui->eventTypes.clear();
    backend.HandleEvents();
    // Searched for instead of compared as a whole list, since events the driver queued at opening
    // are handled in the same pass.
    EXPECT_NE(std::find(gui->eventTypes.begin(), gui->eventTypes.end(), Uint32{SDL_KEYDOWN}), gui->eventTypes.end());
    EXPECT_NE(std::find(g_reported.begin(), g_reported.end(), "down 30"), g_reported.end());
}

}  // namespace
}  // namespace wexor::test
