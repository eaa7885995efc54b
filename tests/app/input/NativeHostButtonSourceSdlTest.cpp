// Input through SDL's own event queue: key-downs pushed into a real engine window over the SDL2 window
// backend (offscreen driver), translated by SDL's scan codes into the window layer's codes, read back
// through the input poll's host button source by the binding capture and, with the default controls,
// mapped by the input poll onto the console frame; and a virtual SDL game controller opened by the
// control deck's gamepad manager.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "app/input/NativeHostButtonSource.h"
#include "app/input/PollNativeA32Input.h"
#include "frelk/engine_window/RastelWindow.h"
#include "frelk/interfaces/GfxWindowBackend.h"
#include "game/input/model/HostBindingCapture.h"
#include "tests/frelk/support/RecordingGfxRenderingAPI.h"
#include "tests/support/sdl/VirtualPad.h"
#include "tests/vuri/support/TempDir.h"
#include "tests/vuri/support/TestContext.h"
#include "vuri/Context.h"
#include "vuri/controller/controldeck/LegacyControlDeck.h"
#include "vuri/window/gui/Gui.h"

namespace {

using DuomarRecomp::Input::BindingCaptureState;
using DuomarRecomp::Input::BindingDevice;
using DuomarRecomp::Input::HostBindingCapture;
using DuomarRecomp::Input::KeyboardKey;

void PushKey(SDL_Scancode scancode, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void PushKeyDown(SDL_Scancode scancode) {
    PushKey(scancode, true);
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
        ASSERT_TRUE(deck_->GetConnectedPhysicalDeviceManager()->Initialize(""));
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // One host poll whose frame a guest refresh reads, with the default controls.
    WexorNativeGame::NativeA32InputFrame Poll() {
        return WexorA32Window::PollNativeA32Input(*window_, false, false, false, false, controls_, {}, 1.0 / 60.0, true,
                                                  polling_);
    }

    void TearDown() override {
        Frelk::RastelWindow::AllKeysUp();
        deck_->GetConnectedPhysicalDeviceManager()->Shutdown();
        window_.reset();
        Vuri::Context::DestroyInstance();
    }

    vuri_test::TempDir home_;
    Vuri::Context* context_ = nullptr;
    std::shared_ptr<DuomarRecomp::Legacy::ControlDeck> deck_ = std::make_shared<DuomarRecomp::Legacy::ControlDeck>();
    std::shared_ptr<Frelk::RastelWindow> window_;
    WexorNativeGame::NativeControlConfigRuntime controls_{home_.Path() / "controls.json",
                                                          WexorNativeGame::NativeControlDefaults()};
    WexorA32Window::NativeControlPollingState polling_;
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

TEST_F(NativeHostButtonSourceSdlTest, DefaultKeysFromSdlsQueueReachTheConsoleFrame) {
    constexpr auto kStart = static_cast<std::uint32_t>(DuomarRecomp::Input::Button::Start);
    EXPECT_EQ(Poll().buttons, 0u);
    PushKey(SDL_SCANCODE_TAB, true);
    window_->HandleEvents();
    EXPECT_EQ(Poll().buttons, kStart);
    PushKey(SDL_SCANCODE_TAB, false);
    PushKey(SDL_SCANCODE_W, true);
    window_->HandleEvents();
    const WexorNativeGame::NativeA32InputFrame walking = Poll();
    EXPECT_EQ(walking.buttons, 0u);
    EXPECT_EQ(walking.circle_pad_y, 154);
}

TEST_F(NativeHostButtonSourceSdlTest, AVirtualControllerReachesTheConsoleFrameWithTheDefaults) {
    constexpr auto kStart = static_cast<std::uint32_t>(DuomarRecomp::Input::Button::Start);
    // The offscreen window never has the focus, and without it SDL drops joystick input.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    wexor::test::VirtualPad pad(wexor::test::VirtualPadDesc{.name = "Virtual pad", .product = 7});
    deck_->GetConnectedPhysicalDeviceManager()->RefreshConnectedSDLGamepads();
    EXPECT_EQ(Poll().buttons, 0u);
    pad.Press(SDL_CONTROLLER_BUTTON_BACK, true);
    EXPECT_EQ(Poll().buttons, kStart);  // the defaults bind console START to the controller's "back"
    pad.Press(SDL_CONTROLLER_BUTTON_BACK, false);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    const WexorNativeGame::NativeA32InputFrame pushed = Poll();
    EXPECT_EQ(pushed.buttons, 0u);
    EXPECT_EQ(pushed.circle_pad_x, 154);
}

}  // namespace
