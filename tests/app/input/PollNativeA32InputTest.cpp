// The input poll against a real engine window (over the fake window backend, keys and buttons pushed as
// window events) and SDL virtual gamepads opened by the engine context's control deck.
#include "app/input/PollNativeA32Input.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "app/input/NativeA32GuestInput.h"
#include "app/input/SdlController.h"
#include "frelk/engine_window/RastelWindow.h"
#include "tests/frelk/support/FakeGfxWindowBackend.h"
#include "tests/frelk/support/RecordingGfxRenderingAPI.h"
#include "tests/support/sdl/VirtualPad.h"
#include "tests/vuri/support/TempDir.h"
#include "tests/vuri/support/TestContext.h"
#include "vuri/Context.h"
#include "vuri/controller/controldeck/LegacyControlDeck.h"
#include "vuri/window/gui/FrontendTouch.h"
#include "vuri/window/gui/Gui.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace {

using DuomarRecomp::Input::BindingCaptureState;
using DuomarRecomp::Input::BindingDevice;
using DuomarRecomp::Input::Button;
using DuomarRecomp::Input::GamepadButton;
using DuomarRecomp::Input::KeyboardKey;
using DuomarRecomp::Input::MotionSource;
using wexor::test::VirtualPad;
using WexorNativeGame::NativeA32InputFrame;
using WexorNativeGame::NativeControlAction;
using WexorNativeGame::NativeControlConfig;

constexpr auto kA = static_cast<std::uint32_t>(Button::A);
constexpr auto kStart = static_cast<std::uint32_t>(Button::Start);

// Sets up what a poll needs: a context with control deck and console, a window over the fake
// backend, a controls runtime and a polling state. A test changes devices through Attach, Key and
// backend_, calls Poll, then looks at the frame, polling_ and controls_. polling_ lives on between
// the polls of a test, so a result can depend on the polls before it.
class PollNativeA32InputTest : public testing::Test {
protected:
    void SetUp() override {
        Frelk::RastelWindow::AllKeysUp();  // the window keeps pressed keys process-wide
        context_ = vuri_test::CreateTestContext(home_);
        ASSERT_TRUE(context_->InitControlDeck(deck_));
        ASSERT_TRUE(context_->InitConsole());
        ASSERT_TRUE(deck_->GetConnectedPhysicalDeviceManager()->Initialize(""));
        window_ = std::make_shared<Frelk::RastelWindow>(std::make_shared<Vuri::Gui>());
        auto backend = std::make_unique<wexor::test::FakeGfxWindowBackend>();
        // The plain pointer is taken before the move, since the window owns the backend
        // afterwards; it is usable only as long as window_ keeps that backend.
        backend_ = backend.get();
        window_->HandBackendsForTesting(std::make_unique<wexor::test::RecordingGfxRenderingAPI>(), std::move(backend));
        ASSERT_TRUE(context_->InitWindow(window_));
        UseConfig(Config());
    }

    // The pads go first, then the device manager shuts down, and the context ends last. The
    // manager is reached through deck_, not through the context, so this also works for a test
    // that has replaced its context.
    void TearDown() override {
        Frelk::RastelWindow::AllKeysUp();
        pads_.clear();
        deck_->GetConnectedPhysicalDeviceManager()->Shutdown();
        Vuri::Context::DestroyInstance();
    }

    // Keyboard bindings only (X for "a", Enter for "start", G for "gear"), the gamepad's A on "a", mouse
    // look off, so each test switches on what it looks at.
    static NativeControlConfig Config() {
        NativeControlConfig config;
        config.aim_source = MotionSource::Disabled;
        config.free_camera_source = MotionSource::Disabled;
        // The four values are the primary key, a second key, a mouse button and a gamepad button.
        // The two assignments below set the primary key alone, so a test that wants Start on the
        // gamepad has to add that binding.
        config.bindings[static_cast<std::size_t>(NativeControlAction::A)] = {
            KeyboardKey::X, KeyboardKey::None, DuomarRecomp::Input::MouseButton::None, GamepadButton::A};
        config.bindings[static_cast<std::size_t>(NativeControlAction::Start)].keyboard_primary = KeyboardKey::Enter;
        config.bindings[static_cast<std::size_t>(NativeControlAction::Gear)].keyboard_primary = KeyboardKey::G;
        return config;
    }
    // Replaces the whole runtime, so a capture in progress and the device list of the old one are
    // gone. polling_ is left as it was; a test that wants a first poll under the new configuration
    // resets it itself.
    void UseConfig(const NativeControlConfig& config) {
        controls_ =
            std::make_unique<WexorNativeGame::NativeControlConfigRuntime>(home_.Path() / "controls.json", config);
    }

    // Plugs in a virtual pad, then has the device manager bring its list up to date. pads_ holds
    // pointers, so the returned reference survives later calls that make the vector grow.
    VirtualPad& Attach(Uint16 product) {
        pads_.push_back(std::make_unique<VirtualPad>(product));
        deck_->GetConnectedPhysicalDeviceManager()->RefreshConnectedSDLGamepads();
        return *pads_.back();
    }
    void Refresh() { deck_->GetConnectedPhysicalDeviceManager()->RefreshConnectedSDLGamepads(); }

    // PushKey hands the event to the fake backend; HandleEvents carries it to the window, where
    // the poll can see it. A key stays down until it is pushed again with false.
    void Key(KeyboardKey key, bool down) {
        backend_->PushKey(static_cast<int>(key), down);
        window_->HandleEvents();
    }

    // One poll with 1/60 second as its time step. With refresh false it is a poll between two
    // refreshes. The polled function takes touch before gui, the reverse of the order here, and
    // the compiler would not notice two swapped bools.
    NativeA32InputFrame Poll(bool refresh = true, bool gui = false, bool touch = false) {
        return WexorA32Window::PollNativeA32Input(*window_, touch, gui, false, false, *controls_, {}, 1.0 / 60.0,
                                                  refresh, polling_);
    }

    vuri_test::TempDir home_;
    // Not owned: DestroyInstance ends the object, after which this must not be used until a new
    // context is stored here.
    Vuri::Context* context_ = nullptr;
    // Shared with the context, which lets the tests and TearDown reach the device manager after
    // the context is gone.
    std::shared_ptr<DuomarRecomp::Legacy::ControlDeck> deck_ = std::make_shared<DuomarRecomp::Legacy::ControlDeck>();
    std::shared_ptr<Frelk::RastelWindow> window_;
    wexor::test::FakeGfxWindowBackend* backend_ = nullptr;
    std::unique_ptr<WexorNativeGame::NativeControlConfigRuntime> controls_;
    WexorA32Window::NativeControlPollingState polling_;
    std::vector<std::unique_ptr<VirtualPad>> pads_;
};

// -1 stands for no controller. The whole frame is compared with a default one, so a stray touch or
// stick value fails here just as a button would.
TEST_F(PollNativeA32InputTest, WithoutGamepadsNoneIsUsed) {
    const NativeA32InputFrame frame = Poll();
    EXPECT_EQ(polling_.selected_controller_id, -1);
    EXPECT_TRUE(controls_->DevicesSnapshot().empty());
    EXPECT_EQ(frame, NativeA32InputFrame{});
    EXPECT_EQ(controls_->MotionStatus(), DuomarRecomp::Input::MotionObservation{});
}

// With both pads attached before the first poll the choice falls on the lower id. When that pad
// goes, the second takes over, and what was gathered from the first must not be credited to it.
TEST_F(PollNativeA32InputTest, TheGamepadInUseStaysUntilItGoesThenTheLowestTakesOver) {
    VirtualPad& first = Attach(1);
    VirtualPad& second = Attach(2);
    Poll();
    EXPECT_EQ(polling_.selected_controller_id, first.id());
    const auto devices = controls_->DevicesSnapshot();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_TRUE(devices[0].selected);
    EXPECT_FALSE(devices[1].selected);
    EXPECT_EQ(devices[0].guid, first.guid());
    EXPECT_FALSE(devices[0].name.empty());

    // With nothing configured the previous choice wins over a lower id.
    const auto gamepads = deck_->GetConnectedPhysicalDeviceManager()->GetConnectedSDLGamepadsForPort(0);
    EXPECT_EQ(DuomarRecomp::Input::ResolveSdlController(gamepads, "", "", second.id()).id, second.id());

    polling_.c_stick_filter.x = 3.0f;
    polling_.pending_gamepad_presses = 0x1;
    polling_.previous_gamepad_buttons = 0x2;
    polling_.virtual_motion.automatic_source = 2;
    polling_.virtual_motion.last_gamepad_buttons = 0x4;
    first.Detach();
    Refresh();
    // No refresh here: a refresh would take the pending presses by itself, and the zero below
    // would not show that the change of pad dropped them.
    Poll(false);
    EXPECT_EQ(polling_.selected_controller_id, second.id());
    EXPECT_EQ(polling_.c_stick_filter.x, 0.0f);
    EXPECT_EQ(polling_.pending_gamepad_presses, 0u);
    EXPECT_EQ(polling_.previous_gamepad_buttons, 0u);
    EXPECT_EQ(polling_.virtual_motion.automatic_source, 0u);
    EXPECT_EQ(polling_.virtual_motion.last_gamepad_buttons, 0u);

    second.Press(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(Poll().buttons, kA);
}

// A configured GUID or serial is binding: without a match the poll uses no gamepad and does not
// fall back to the attached one. The pad is still listed, so the snapshot has one entry in all
// three cases.
TEST_F(PollNativeA32InputTest, AConfiguredControllerThatIsNotAttachedMeansNoController) {
    VirtualPad& pad = Attach(1);
    pad.Press(SDL_CONTROLLER_BUTTON_A, true);
    struct Case {
        const char* name;
        std::string guid;
        std::string serial;
        bool used;
    };
    const Case cases[] = {
        {"its GUID", pad.guid(), "", true},
        {"another GUID", "00000000000000000000000000000000", "", false},
        {"a serial the pad lacks", "", "AA:BB", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeControlConfig config = Config();
        config.controller_guid = c.guid;
        config.controller_serial = c.serial;
        UseConfig(config);
        // Forgets the controller chosen in the case before; otherwise the pad picked by the first
        // row would be the previous choice of the second.
        polling_ = {};
        EXPECT_EQ(Poll().buttons, c.used ? kA : 0u);
        EXPECT_EQ(polling_.selected_controller_id, c.used ? pad.id() : -1);
        EXPECT_EQ(controls_->DevicesSnapshot().size(), 1u);
    }
}

TEST_F(PollNativeA32InputTest, TriggersAreHeldOnlyStrictlyAboveTheThreshold) {
    // 10 percent of 32767 is 3276.7, cut to 3276. 100 percent gives 31128, which is 95 percent of
    // 32767 (31128.65) cut, so a fully pressed trigger still passes the limit. A negative
    // percentage gives 0.
    EXPECT_EQ(DuomarRecomp::Input::TriggerThresholdForPercent(10), 3276);
    EXPECT_EQ(DuomarRecomp::Input::TriggerThresholdForPercent(100), 31128);
    EXPECT_EQ(DuomarRecomp::Input::TriggerThresholdForPercent(-4), 0);
    VirtualPad& pad = Attach(1);
    struct Case {
        int percent;
        Sint16 axis;
        bool held;
    };
    const Case cases[] = {{10, 3276, false}, {10, 3277, true}, {100, 31128, false}, {100, 31129, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.percent << "% axis " << c.axis);
        NativeControlConfig config = Config();
        config.trigger_dead_zone_percent = c.percent;
        config.bindings[static_cast<std::size_t>(NativeControlAction::Zr)].gamepad = GamepadButton::RightTrigger;
        UseConfig(config);
        auto gamepads = deck_->GetConnectedPhysicalDeviceManager()->GetConnectedSDLGamepadsForPort(0);
        // Asserted because the cases differ by a single unit: an axis that stopped short of the
        // value would test the wrong side of the limit.
        ASSERT_TRUE(pad.ControllerAxisTo(gamepads.at(pad.id()), SDL_CONTROLLER_AXIS_TRIGGERRIGHT, c.axis));
        EXPECT_EQ(Poll().buttons, c.held ? static_cast<std::uint32_t>(Button::ZR) : 0u);

        DuomarRecomp::Input::PhysicalInputState state;
        DuomarRecomp::Input::SampleSdlController(gamepads.at(pad.id()), state, true, -1,
                                                 DuomarRecomp::Input::TriggerThresholdForPercent(c.percent));
        EXPECT_EQ((state.gamepad_buttons & DuomarRecomp::Input::kRightTriggerBit) != 0, c.held);
        // Virtual pads carry no sensors: the motion stays neutral and invalid.
        EXPECT_EQ(state.motion, DuomarRecomp::Input::MotionObservation{});
    }
}

// SDL's Y axes grow downwards and the sampled sticks upwards, so Y changes sign and X does not:
// 100 becomes -100, while -5 stays -5. The lowest raw value, -32768, would become 32768, one more
// than the highest raw value, so it ends at 32767.
TEST_F(PollNativeA32InputTest, SticksPointUpAndTheLowestRawValueIsFullDeflection) {
    VirtualPad& pad = Attach(1);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    pad.Axis(SDL_CONTROLLER_AXIS_RIGHTY, 100);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, -5);
    DuomarRecomp::Input::PhysicalInputState state;
    auto gamepads = deck_->GetConnectedPhysicalDeviceManager()->GetConnectedSDLGamepadsForPort(0);
    DuomarRecomp::Input::SampleSdlController(gamepads.at(pad.id()), state, true, 0, 0);
    EXPECT_EQ(state.left_stick_y, 32767);
    EXPECT_EQ(state.right_stick_y, -100);
    EXPECT_EQ(state.left_stick_x, -5);
    // The axis is still deflected and state still holds 32767, so the 0 shows that this call
    // overwrites the stick instead of leaving it.
    DuomarRecomp::Input::SampleSdlController(gamepads.at(pad.id()), state, false, 0, 0);
    EXPECT_EQ(state.left_stick_y, 0);
}

TEST_F(PollNativeA32InputTest, EscapeNeverHoldsAnActionButReachesABindingCapture) {
    NativeControlConfig config = Config();
    // Binds Escape to B, so the 0 buttons below come from Escape being barred and not from a
    // missing binding.
    config.bindings[static_cast<std::size_t>(NativeControlAction::B)].keyboard_primary = KeyboardKey::Escape;
    UseConfig(config);
    Key(KeyboardKey::Escape, true);
    EXPECT_EQ(Poll().buttons, 0u);

    controls_->BeginBindingCapture(BindingDevice::Keyboard);
    // Escape is still held from above. The capture sees it although the actions do not, and it
    // ends the capture instead of becoming the binding.
    Poll(true, true);
    EXPECT_EQ(controls_->BindingCaptureStatus().state, BindingCaptureState::Cancelled);
    Key(KeyboardKey::Escape, false);

    // A capture advances while the GUI has the input, and is cancelled when it no longer has.
    controls_->BeginBindingCapture(BindingDevice::Keyboard);
    Poll(true, true);
    Key(KeyboardKey::W, true);
    Poll(true, true);
    EXPECT_EQ(controls_->BindingCaptureStatus().state, BindingCaptureState::Captured);
    EXPECT_EQ(controls_->BindingCaptureStatus().binding.keyboard_primary, KeyboardKey::W);
    controls_->BeginBindingCapture(BindingDevice::Keyboard);
    // W is still down, yet the poll without the GUI cancels the capture instead of taking W.
    Poll();
    EXPECT_EQ(controls_->BindingCaptureStatus().state, BindingCaptureState::Cancelled);
}

// X goes down and up between two refreshes. The polls without a refresh report only what is held
// at that moment, but the press is remembered: the next refresh still gives A, and the one after
// gives 0.
TEST_F(PollNativeA32InputTest, APressBetweenRefreshesReachesTheNextRefreshExceptStart) {
    Key(KeyboardKey::X, true);
    Key(KeyboardKey::Enter, true);
    EXPECT_EQ(Poll(false).buttons, kA | kStart);
    Key(KeyboardKey::X, false);
    Key(KeyboardKey::Enter, false);
    EXPECT_EQ(Poll(false).buttons, 0u);
    EXPECT_EQ(Poll(true).buttons, kA);  // Start is latched by the refresh itself
    EXPECT_EQ(Poll(true).buttons, 0u);
}

TEST_F(PollNativeA32InputTest, WhileTheGuiHasTheInputOnlyStartIsReadFromEveryDevice) {
    VirtualPad& pad = Attach(1);
    NativeControlConfig config = Config();
    // Mouse look is on, so the checks that the mouse is neither owned nor captured show that the
    // GUI keeps the poll from taking it.
    config.aim_source = MotionSource::Mouse;
    config.bindings[static_cast<std::size_t>(NativeControlAction::Start)].gamepad = GamepadButton::Start;
    UseConfig(config);
    // The flag below lives in an ImGui context. One is made only when none is current, and own
    // stays null otherwise, so the test destroys nothing that it did not create.
    ImGuiContext* own = ImGui::GetCurrentContext() == nullptr ? ImGui::CreateContext() : nullptr;
    ImGui::GetIO().WantCaptureKeyboard = true;
    Key(KeyboardKey::X, true);
    pad.Press(SDL_CONTROLLER_BUTTON_A, true);
    Key(KeyboardKey::Enter, true);
    EXPECT_EQ(Poll(true, true).buttons, kStart);
    Key(KeyboardKey::Enter, false);
    // Enter is up by now, so Start can only come from the pad.
    pad.Press(SDL_CONTROLLER_BUTTON_START, true);
    EXPECT_EQ(Poll(true, true).buttons, kStart);
    EXPECT_FALSE(polling_.gameplay_mouse_owned);
    EXPECT_FALSE(window_->IsMouseCaptured());
    // Dear ImGui wanting the keyboard blocks the game's keys even without the GUI.
    pad.Press(SDL_CONTROLLER_BUTTON_START, false);
    EXPECT_EQ(Poll().buttons, kA);  // the gamepad's A only
    ImGui::GetIO().WantCaptureKeyboard = false;
    if (own != nullptr) {
        ImGui::DestroyContext(own);
    }
}

// Motion is added up over polls without a refresh and zeroed by the refresh that takes it. Taking
// or losing the capture throws away what was gathered.
TEST_F(PollNativeA32InputTest, MouseLookGathersMotionUntilARefreshAndDropsItOnChanges) {
    NativeControlConfig config = Config();
    config.aim_source = MotionSource::Mouse;
    UseConfig(config);
    backend_->mouse_dx = 50;
    Poll(false);  // takes the capture: the warp's motion is dropped
    EXPECT_TRUE(window_->IsMouseCaptured());
    EXPECT_FALSE(backend_->cursor_visible());
    EXPECT_EQ(polling_.pending_mouse_x, 0);
    backend_->mouse_dx = 5;
    backend_->mouse_dy = -2;
    Poll(false);
    backend_->mouse_dx = 7;
    Poll(false);
    // 5 + 7 = 12. mouse_dy was set once and its -2 is counted once, although two polls have run
    // since.
    EXPECT_EQ(polling_.pending_mouse_x, 12);
    EXPECT_EQ(polling_.pending_mouse_y, -2);
    Poll(true);
    EXPECT_EQ(polling_.pending_mouse_x, 0);

    backend_->mouse_dx = 9;
    Poll(false);
    EXPECT_EQ(polling_.pending_mouse_x, 9);
    window_->ReleaseMouseCapture();  // Escape
    backend_->mouse_dx = 4;
    Poll(false);
    EXPECT_EQ(polling_.pending_mouse_x, 0);
    EXPECT_FALSE(polling_.gameplay_mouse_owned);

    const WexorA32Window::NativeMousePollingCounters& counters = polling_.mouse_polling;
    // Six polls so far had mouse look allowed, the one that lost the capture among them. Five
    // carried motion (50, 5, 7, 9 and 4; the refresh had none), so dropped motion counts too. The
    // two transitions are the capture taken in the first poll and lost in the sixth.
    EXPECT_EQ(counters.eligible, 6u);
    EXPECT_EQ(counters.released, 1u);
    EXPECT_EQ(counters.capture_transitions, 2u);
    EXPECT_EQ(counters.movement, 5u);
    EXPECT_EQ(counters.host_ui, 0u);
    // GUI and touch input together: both are counted in this one poll, and eligible stays at 6.
    Poll(true, true, true);
    EXPECT_EQ(counters.host_ui, 1u);
    EXPECT_EQ(counters.native_ui, 1u);
    EXPECT_EQ(counters.eligible, 6u);
}

// The configuration's device switches decide which bindings are live: a START bound only to a key does
// nothing while the keyboard is off, and a gamepad binding of the same action still works.
TEST_F(PollNativeA32InputTest, ADisabledKeyboardDropsAKeyboardOnlyStart) {
    NativeControlConfig config = Config();
    config.keyboard_enabled = false;
    config.bindings[static_cast<std::size_t>(NativeControlAction::Start)].gamepad = GamepadButton::Back;
    UseConfig(config);
    VirtualPad& pad = Attach(1);
    // Enter stays down through both polls, so the second result differs only by the pad's Back
    // button.
    Key(KeyboardKey::Enter, true);
    EXPECT_EQ(Poll().buttons, 0u);
    pad.Press(SDL_CONTROLLER_BUTTON_BACK, true);
    EXPECT_EQ(Poll().buttons, kStart);
    Key(KeyboardKey::Enter, false);
}

TEST_F(PollNativeA32InputTest, ThePointerTouchesTheLowerScreenAndShortcutsTouchLast) {
    NativeControlConfig config = Config();
    config.aim_source = MotionSource::Mouse;
    UseConfig(config);
    backend_->width = 1280;
    backend_->height = 720;  // the 320 x 240 area is 960 x 720 at x 160
    backend_->mouse_x = 640;
    backend_->mouse_y = 360;
    backend_->held_buttons = 1;
    NativeA32InputFrame frame = Poll(true, false, true);
    // The window height gives a scale of 720 / 240 = 3, so the pointer lands at (640 - 160) / 3 =
    // 160 and 360 / 3 = 120.
    EXPECT_EQ(frame.touch_x, 160);
    EXPECT_EQ(frame.touch_y, 120);
    EXPECT_TRUE(frame.touch_pressed);
    // Mouse look is configured, but with touch input on the pointer stays free: no capture, and
    // the cursor remains visible.
    EXPECT_FALSE(window_->IsMouseCaptured());
    EXPECT_TRUE(backend_->cursor_visible());

    backend_->mouse_x = 100;  // in the pillarbox
    frame = Poll(true, false, true);
    EXPECT_FALSE(frame.touch_pressed);
    Key(KeyboardKey::G, true);
    frame = Poll(true, false, true);
    // The mouse button is still held in the pillarbox, where the pointer touches nothing, so this
    // touch comes from the Gear shortcut and its fixed spot.
    EXPECT_EQ(frame.touch_x, 96);
    EXPECT_EQ(frame.touch_y, 221);
    EXPECT_TRUE(frame.touch_pressed);
    // Without touch input the pointer touches nothing.
    Key(KeyboardKey::G, false);
    backend_->mouse_x = 640;
    EXPECT_FALSE(Poll().touch_pressed);
}

TEST_F(PollNativeA32InputTest, WithoutAContextOrControlDeckNoGamepadIsUsed) {
    struct Case {
        const char* name;
        std::function<void()> removeDeck;
    };
    const Case cases[] = {
        {"no engine context", [] { Vuri::Context::DestroyInstance(); }},
        {"a context without a control deck", [this] { context_ = vuri_test::CreateTestContext(home_); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The round before ended with a new context that has no deck, so the deck goes in again
        // here.
        ASSERT_TRUE(context_->InitControlDeck(deck_));
        VirtualPad& pad = Attach(static_cast<Uint16>(pads_.size() + 1));
        pad.Press(SDL_CONTROLLER_BUTTON_A, true);
        polling_ = {};
        // The pad must be in use first; if it were not, the zeros after removeDeck would prove
        // nothing.
        ASSERT_EQ(Poll().buttons, kA);
        ASSERT_EQ(polling_.selected_controller_id, pad.id());
        polling_.pending_gamepad_presses = 0x1;
        polling_.c_stick_filter.x = 2.0f;

        c.removeDeck();
        // The pad is still there and pressed; the poll just has no way to it.
        const auto gamepads = deck_->GetConnectedPhysicalDeviceManager()->GetConnectedSDLGamepadsForPort(0);
        ASSERT_EQ(SDL_GameControllerGetAttached(gamepads.at(pad.id())), SDL_TRUE);
        EXPECT_EQ(Poll().buttons, 0u);
        EXPECT_EQ(polling_.selected_controller_id, -1);
        EXPECT_TRUE(controls_->DevicesSnapshot().empty());
        EXPECT_EQ(polling_.pending_gamepad_presses, 0u);
        EXPECT_EQ(polling_.c_stick_filter.x, 0.0f);
        pad.Press(SDL_CONTROLLER_BUTTON_A, false);
        pads_.clear();
        // The first case has destroyed the context that context_ pointed to. The next round's
        // InitControlDeck and TearDown both need a live one.
        context_ = vuri_test::CreateTestContext(home_);
    }
}

TEST_F(PollNativeA32InputTest, BothStickButtonsGiveStartOnlyWhileTheFrontEndRuns) {
    VirtualPad& pad = Attach(1);
    struct Case {
        const char* name;
        bool frontEnd;
        bool left;
        bool right;
        bool gui;
        bool start;
    };
    const Case cases[] = {
        {"front end, both stick buttons", true, true, true, false, true},
        {"front end, both stick buttons while the GUI has the input", true, true, true, true, true},
        {"front end, left stick button only", true, true, false, false, false},
        {"front end, right stick button only", true, false, true, false, false},
        {"no front end, both stick buttons", false, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Process-wide, so it is set in each row and cleared after the loop; left on, it could
        // change the results of later tests.
        SolvaneFrontend::NativeFrontendEnabled.store(c.frontEnd);
        pad.Press(SDL_CONTROLLER_BUTTON_LEFTSTICK, c.left);
        pad.Press(SDL_CONTROLLER_BUTTON_RIGHTSTICK, c.right);
        // The front end's touch layer holds nothing here, so Start is the only thing the front end adds.
        EXPECT_EQ(Poll(true, c.gui).buttons, c.start ? kStart : 0u);
    }
    SolvaneFrontend::NativeFrontendEnabled.store(false);
}

// The front end's touch sample numbers its buttons by on-screen control (4 ZL, 5 ZR, 6 L, 7 R, 8 Start,
// 9 Settings), the console input in its own order: each control presses its own console button, Settings
// (no console button of its own) presses SELECT. Disabled touch drops the finger.
TEST_F(PollNativeA32InputTest, AFingerOnATouchControlPressesItsConsoleButton) {
    struct Case {
        const char* label;
        std::uint32_t button;
    };
    const Case cases[] = {
        {"Start", kStart},
        {"Settings", static_cast<std::uint32_t>(Button::Select)},
        {"L", static_cast<std::uint32_t>(Button::L)},
        {"R", static_cast<std::uint32_t>(Button::R)},
        {"A", kA},
        {"Y", static_cast<std::uint32_t>(Button::Y)},
    };
    SolvaneFrontend::NativeFrontendEnabled.store(true);
    SolvaneFrontend::TouchVisibility.enabled.store(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto control = std::find_if(SolvaneFrontend::TouchLayout.begin(), SolvaneFrontend::TouchLayout.end(),
                                          [&](const SolvaneFrontend::TouchControl& t) { return t.label == c.label; });
        ASSERT_NE(control, SolvaneFrontend::TouchLayout.end());
        {
            // The fingers are shared under this mutex. The inner braces end the lock before Poll,
            // which could otherwise block on its own thread if it takes the same mutex.
            std::lock_guard<std::mutex> lock(SolvaneFrontend::TouchMutex);
            // Replaces the whole map: one finger, numbered 1, on the control's own position, so
            // the control of the row before is let go.
            SolvaneFrontend::MobileTouch.fingers = {{1, {control->id, control->x, control->y}}};
        }
        EXPECT_EQ(Poll().buttons, c.button);
    }
    // The finger of the last row is still on its control; with touch switched off the poll gives
    // no buttons and also empties fingers.
    SolvaneFrontend::TouchVisibility.enabled.store(false);
    EXPECT_EQ(Poll().buttons, 0u);
    EXPECT_TRUE(SolvaneFrontend::MobileTouch.fingers.empty());
    SolvaneFrontend::NativeFrontendEnabled.store(false);
}

TEST_F(PollNativeA32InputTest, APadWithoutATouchpadLeavesThePointerAsTheOnlyTouch) {
    VirtualPad& pad = Attach(1);
    NativeControlConfig config = Config();
    config.controller_touchpad_enabled = true;
    config.controller_touchpad_index = 0;
    UseConfig(config);
    backend_->width = 1280;
    backend_->height = 720;
    backend_->mouse_x = 100;  // in the pillarbox, so the touchpad would be asked
    backend_->mouse_y = 360;
    backend_->held_buttons = 1;
    const NativeA32InputFrame frame = Poll(true, false, true);
    EXPECT_FALSE(frame.touch_pressed);
    EXPECT_EQ(frame.touch_x, 0);
    EXPECT_EQ(frame.touch_y, 0);

    // Sampling a touchpad index the pad does not have reads no touch.
    DuomarRecomp::Input::PhysicalInputState state;
    // A touch left over from an earlier sample; it has to be overwritten, not kept.
    state.touchpad = {0.5f, 0.5f, true};
    auto gamepads = deck_->GetConnectedPhysicalDeviceManager()->GetConnectedSDLGamepadsForPort(0);
    DuomarRecomp::Input::SampleSdlController(gamepads.at(pad.id()), state, true, 0, 0);
    EXPECT_FALSE(state.touchpad.touching);
}

TEST_F(PollNativeA32InputTest, RestoringThePollingStateKeepsNothingOfTheTimeAndMotionBefore) {
    NativeControlConfig config = Config();
    config.aim_source = MotionSource::Mouse;
    UseConfig(config);
    Poll(false);  // takes the capture
    for (int poll = 0; poll < 2; ++poll) {
        backend_->mouse_dx = 30;  // each poll reads the motion since the last
        Poll(false);
    }
    // Two polls of 30 each. Asserted so that the zeros after the restore mean something.
    ASSERT_EQ(polling_.pending_mouse_x, 60);
    ASSERT_GT(polling_.input_period_accumulator, 0.0);
    polling_.virtual_motion.automatic_source = 2;
    polling_.action_latch[0] = true;
    const std::int32_t selected = polling_.selected_controller_id;
    // A copy, not a reference, since it is compared with the counters after the restore.
    const WexorA32Window::NativeMousePollingCounters counters = polling_.mouse_polling;

    // The second argument is the gravity to go on from. With all of it on the third axis the pitch
    // comes out as pi / 2.
    WexorA32Window::RestoreNativeControlPolling(polling_, {0.0f, 0.0f, 1.0f});
    EXPECT_EQ(polling_.pending_mouse_x, 0);
    EXPECT_EQ(polling_.pending_mouse_y, 0);
    EXPECT_EQ(polling_.input_period_accumulator, 0.0);
    EXPECT_TRUE(polling_.virtual_motion.synthetic);
    EXPECT_EQ(polling_.virtual_motion.automatic_source, 0u);
    EXPECT_NEAR(polling_.virtual_motion.pitch_radians, std::numbers::pi / 2.0, 1e-9);
    EXPECT_EQ(polling_.virtual_motion.composer.gravity, (std::array<float, 3>{0.0f, 0.0f, 1.0f}));
    // The gamepad in use, the latches and the run's counters carry on.
    EXPECT_EQ(polling_.selected_controller_id, selected);
    EXPECT_TRUE(polling_.action_latch[0]);
    EXPECT_EQ(polling_.mouse_polling.movement, counters.movement);
    EXPECT_EQ(polling_.mouse_polling.eligible, counters.eligible);
}

}  // namespace

namespace {

TEST(ResolveNativeA32GuestInputTest, AStartTapReachesOneRefreshAndRoutingTakesItOnTheSingleScreen) {
    using WexorNativeGame::NativeA32InputFrame;
    const auto timeline = WexorNativeGame::NativeA32InputTimeline::LoadFile("");
    NativeA32InputFrame released;
    released.buttons = kA;
    released.close_requested = true;
    struct Case {
        const char* name;
        bool singleScreen;
        std::uint32_t firstButtons;
    };
    const Case cases[] = {
        {"dual screen: the tap reaches the guest", false, kA | kStart},
        {"single screen in gameplay: the tap opens the pause page", true, kA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WexorNativeGame::NativeA32PolledButtonLatch latch;
        WexorNativeGame::TopScreenStartRoutingState routing;
        WexorNativeGame::ObserveNativeA32PolledButton(true, latch);   // a poll saw Start
        WexorNativeGame::ObserveNativeA32PolledButton(false, latch);  // released before the refresh
        // This frame has A held and Start up, so Start can only come from the latch. On the dual
        // screen the tap is added to the guest's buttons; on the single screen it is held back and
        // becomes open_requested. close_requested passes through either way.
        NativeA32InputFrame first = WexorA32Window::ResolveNativeA32GuestInput(released, timeline, 1, 1, false, true,
                                                                               c.singleScreen, latch, routing);
        EXPECT_EQ(first.buttons, c.firstButtons);
        EXPECT_TRUE(first.close_requested);
        EXPECT_EQ(routing.open_requested, c.singleScreen);
        NativeA32InputFrame second = WexorA32Window::ResolveNativeA32GuestInput(released, timeline, 2, 2, false, true,
                                                                                c.singleScreen, latch, routing);
        EXPECT_EQ(second.buttons, kA);
    }
}

}  // namespace
