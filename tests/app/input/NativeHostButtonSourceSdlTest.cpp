// The binding capture through SDL's own event queue: key-downs pushed into a real engine window over the
// SDL2 window backend (offscreen driver), translated by SDL's scan codes into the window layer's codes,
// and read back through the input poll's host button source.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "app/input/NativeHostButtonSource.h"
#include "frelk/engine_window/RastelWindow.h"
#include "frelk/interfaces/GfxWindowBackend.h"
#include "game/input/model/HostBindingCapture.h"
#include "tests/frelk/support/RecordingGfxRenderingAPI.h"
#include "tests/vuri/support/TempDir.h"
#include "tests/vuri/support/TestContext.h"
#include "vuri/Context.h"
#include "vuri/controller/LegacyControlDeck.h"
#include "vuri/window/gui/Gui.h"

namespace {

using DuomarRecomp::Input::BindingCaptureState;
using DuomarRecomp::Input::BindingDevice;
using DuomarRecomp::Input::HostBindingCapture;
using DuomarRecomp::Input::KeyboardKey;

void PushKeyDown(SDL_Scancode scancode) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = scancode;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

class NativeHostButtonSourceSdlTest : public testing::Test {
protected:
    void SetUp() override {
        // SDL unloads the EGL library at SDL_Quit, taking with it the globals through which Mesa still
        // reaches its allocations; kept loaded, the leak checker sees them as reachable.
        dlopen("libEGL.so.1", RTLD_NOW | RTLD_NODELETE);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        Frelk::RastelWindow::AllKeysUp();  // the window keeps pressed keys process-wide
        context_ = vuri_test::CreateTestContext(home_);
        ASSERT_TRUE(context_->InitControlDeck(deck_));
        ASSERT_TRUE(context_->InitConsole());
        // Without a GUI host: nothing but the window's own key state stands between SDL and the source.
        window_ = std::make_shared<Frelk::RastelWindow>(std::shared_ptr<Vuri::Gui>{});
        // No window backend handed in: the window opens the real SDL2 one, as an OpenGL window.
        auto api = std::make_unique<wexor::test::RecordingGfxRenderingAPI>();
        api->script.name = "OpenGL";
        window_->HandBackendsForTesting(std::move(api), std::unique_ptr<Frelk::GfxWindowBackend>{});
        ASSERT_TRUE(context_->InitWindow(window_));
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    void TearDown() override {
        Frelk::RastelWindow::AllKeysUp();
        window_.reset();
        Vuri::Context::DestroyInstance();
    }

    vuri_test::TempDir home_;
    Vuri::Context* context_ = nullptr;
    std::shared_ptr<DuomarRecomp::Legacy::ControlDeck> deck_ = std::make_shared<DuomarRecomp::Legacy::ControlDeck>();
    std::shared_ptr<Frelk::RastelWindow> window_;
};

TEST_F(NativeHostButtonSourceSdlTest, KeysFromSdlsQueueCaptureTheFirstKeyOfTheTable) {
    const WexorA32Window::NativeHostButtonSource source(*window_, false, false, nullptr, 0);
    HostBindingCapture capture;
    capture.Begin(BindingDevice::Keyboard);
    capture.Observe(source, false);
    ASSERT_EQ(capture.state, BindingCaptureState::Listening);

    PushKeyDown(SDL_SCANCODE_Z);
    PushKeyDown(SDL_SCANCODE_A);
    window_->HandleEvents();
    EXPECT_TRUE(source.IsKeyboardKeyHeld(KeyboardKey::Z));
    EXPECT_TRUE(source.IsKeyboardKeyHeld(KeyboardKey::A));
    capture.Observe(source, false);
    EXPECT_EQ(capture.state, BindingCaptureState::Captured);
    EXPECT_EQ(capture.binding.keyboard_primary, KeyboardKey::A);  // "a" (30) comes before "z" (44)
    EXPECT_EQ(capture.binding.keyboard_secondary, KeyboardKey::None);
}

}  // namespace
