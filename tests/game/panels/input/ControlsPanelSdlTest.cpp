// The controls tab with input through SDL: a key-down pushed into SDL's queue for an engine window over
// the real SDL2 backend (offscreen driver) reaches a binding capture the tab started, through the input
// poll; SDL virtual gamepads opened by the control deck's device manager reach the device list.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/input/PollNativeA32Input.h"
#include "frelk/engine_window/RastelWindow.h"
#include "frelk/interfaces/GfxWindowBackend.h"
#include "tests/frelk/support/RecordingGfxRenderingAPI.h"
#include "tests/game/panels/input/support/ControlsPanelFixture.h"
#include "tests/support/sdl/VirtualPad.h"
#include "tests/vuri/support/TestContext.h"
#include "vuri/Context.h"
#include "vuri/controller/controldeck/LegacyControlDeck.h"
#include "vuri/window/gui/Gui.h"

namespace {

using DuomarRecomp::Input::BindingCaptureState;
using DuomarRecomp::Input::KeyboardKey;
using Frelk::Wexor::PanelWidgetItem;
using Frelk::Wexor::PanelWidgetKind;

void PushKey(SDL_Scancode scancode, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

class ControlsPanelSdlTest : public testing::Test, protected controls_panel_test::ControlsPanelFixture {
protected:
    void SetUp() override {
        // SDL unloads the EGL library at SDL_Quit, taking with it the globals through which Mesa still
        // reaches its allocations; kept loaded, the leak checker sees them as reachable.
        dlopen("libEGL.so.1", RTLD_NOW | RTLD_NODELETE);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // The offscreen window never has the focus, and without it SDL drops joystick input.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        Frelk::RastelWindow::AllKeysUp();  // the window keeps pressed keys process-wide
        context_ = vuri_test::CreateTestContext(home_);
        ASSERT_TRUE(context_->InitControlDeck(deck_));
        ASSERT_TRUE(context_->InitConsole());
        // The tab draws in the harness's own ImGui context; the window has no GUI host of its own.
        window_ = std::make_shared<Frelk::RastelWindow>(std::shared_ptr<Vuri::Gui>{});
        auto api = std::make_unique<wexor::test::RecordingGfxRenderingAPI>();
        api->script.name = "OpenGL";
        window_->HandBackendsForTesting(std::move(api), std::unique_ptr<Frelk::GfxWindowBackend>{});
        ASSERT_TRUE(context_->InitWindow(window_));
        ASSERT_TRUE(deck_->GetConnectedPhysicalDeviceManager()->Initialize(""));
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        Open(WexorNativeGame::NativeControlDefaults());
    }

    void TearDown() override {
        harness_.reset();
        pads_.clear();
        Frelk::RastelWindow::AllKeysUp();
        deck_->GetConnectedPhysicalDeviceManager()->Shutdown();
        window_.reset();
        Vuri::Context::DestroyInstance();
    }

    // One host frame's poll while the settings window has the input.
    void Poll() {
        WexorA32Window::PollNativeA32Input(*window_, false, true, false, false, *controls_, {}, 1.0 / 60.0, true,
                                           polling_);
    }

    void AttachPad(const wexor::test::VirtualPadDesc& desc) {
        pads_.push_back(std::make_unique<wexor::test::VirtualPad>(desc));
        deck_->GetConnectedPhysicalDeviceManager()->RefreshConnectedSDLGamepads();
    }

    std::vector<PanelWidgetItem> ItemsWhere(bool (*match)(const PanelWidgetItem&)) const {
        std::vector<PanelWidgetItem> found;
        std::copy_if(Gui().Items().begin(), Gui().Items().end(), std::back_inserter(found), match);
        return found;
    }
    const Frelk::Wexor::Testing::PanelHarness& Gui() const { return *harness_; }
    using ControlsPanelFixture::Gui;

    Vuri::Context* context_ = nullptr;
    std::shared_ptr<DuomarRecomp::Legacy::ControlDeck> deck_ = std::make_shared<DuomarRecomp::Legacy::ControlDeck>();
    std::shared_ptr<Frelk::RastelWindow> window_;
    WexorA32Window::NativeControlPollingState polling_;
    std::vector<std::unique_ptr<wexor::test::VirtualPad>> pads_;
};

TEST_F(ControlsPanelSdlTest, AKeyFromSdlsQueueIsBoundAndSavedEscapeAndTheTimeoutLeaveTheBinding) {
    // "A" is the first row; its primary key is Space.
    Gui().Click("Space##Assign");
    ASSERT_TRUE(Gui().Shows("A: Primary key"));
    EXPECT_EQ(controls_->BindingCaptureStatus().device, DuomarRecomp::Input::BindingDevice::Keyboard);
    Poll();
    EXPECT_EQ(controls_->BindingCaptureStatus().state, BindingCaptureState::Listening);

    PushKey(SDL_SCANCODE_K, true);
    window_->HandleEvents();
    Poll();
    ASSERT_EQ(controls_->BindingCaptureStatus().state, BindingCaptureState::Captured);
    Gui().Frames(2);
    EXPECT_FALSE(Gui().Shows("A: Primary key")) << "the popup closes with the capture";
    EXPECT_EQ(ControlsField("d['bindings']['a']['keyboard_primary'], d['bindings']['a']['keyboard_secondary'], "
                            "d['profile']"),
              "k z custom");
    EXPECT_NE(controls_->BindingCaptureStatus().state, BindingCaptureState::Captured) << "the capture was ended";
    PushKey(SDL_SCANCODE_K, false);
    window_->HandleEvents();

    // Escape in the popup (not repeated) cancels.
    Gui().Click("K##Assign");
    ASSERT_TRUE(Gui().Shows("A: Primary key"));
    vuri_test::ImGuiHarness::SetKey(ImGuiCompat::Key::Escape, true);
    Gui().Frame();
    vuri_test::ImGuiHarness::SetKey(ImGuiCompat::Key::Escape, false);
    Gui().Frame();
    EXPECT_FALSE(Gui().Shows("A: Primary key"));
    EXPECT_EQ(controls_->BindingCaptureStatus().state, BindingCaptureState::Cancelled);

    // No input for more than 20 seconds of GUI time closes the popup with the binding unchanged.
    Gui().Click("Alternate: Z##Alt");
    ASSERT_TRUE(Gui().Shows("A: Alternate key"));
    ImGui::GetIO().DeltaTime = 1.0f;
    Gui().Frames(19);
    EXPECT_TRUE(Gui().Shows("A: Alternate key")) << "still within 20 seconds";
    Gui().Frames(3);
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    EXPECT_FALSE(Gui().Shows("A: Alternate key"));
    EXPECT_EQ(controls_->BindingCaptureStatus().state, BindingCaptureState::Cancelled);
    const DuomarRecomp::Input::HostBinding a =
        controls_->Snapshot().config.bindings[static_cast<std::size_t>(WexorNativeGame::NativeControlAction::A)];
    EXPECT_EQ(a.keyboard_primary, KeyboardKey::K);
    EXPECT_EQ(a.keyboard_secondary, KeyboardKey::Z);
}

TEST_F(ControlsPanelSdlTest, ASerialLessControllerConnectedTwiceIsOfferedOnceAndListedTwice) {
    const wexor::test::VirtualPadDesc desc{.name = "Twin pad", .product = 9};
    AttachPad(desc);
    AttachPad(desc);
    ASSERT_EQ(pads_[0]->guid(), pads_[1]->guid());
    Poll();
    const std::vector<DuomarRecomp::Input::DeviceDescriptor> devices = controls_->DevicesSnapshot();
    ASSERT_EQ(devices.size(), 2u);
    const std::string name = devices[0].name;

    HideBindingRows();
    Gui().Click("Devices and calibration");
    EXPECT_TRUE(Gui().Shows("Automatic")) << "no controller is configured";
    const auto lines = ItemsWhere([](const PanelWidgetItem& item) {
        return item.kind == PanelWidgetKind::Text && item.label.find(" | active") != std::string::npos;
    });
    EXPECT_EQ(lines.size(), 1u) << "one of the two is the controller in use";
    int listed = 0;
    for (const PanelWidgetItem& item : Gui().Items()) {
        listed += item.kind == PanelWidgetKind::Text && item.label.starts_with(name) ? 1 : 0;
    }
    EXPECT_EQ(listed, 2);
    EXPECT_TRUE(Gui().Find("Calibrate controller motion")->disabled) << "virtual pads have no sensors";
    EXPECT_TRUE(Gui().Shows("Sensor samples: gyro unavailable | accelerometer unavailable"));

    Gui().Click("##Active controller");
    const auto offered = ItemsWhere([](const PanelWidgetItem& item) {
        return item.kind == PanelWidgetKind::Control && item.label.find(" (model)##") != std::string::npos;
    });
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].label, name + " (model)##" + std::to_string(devices[0].id));
    Gui().Click(offered[0].label);
    EXPECT_EQ(ControlsField("d['controller_guid'], d['controller_serial'] == '', d['profile']"),
              pads_[0]->guid() + " True custom");
    EXPECT_TRUE(Gui().Shows("No serial available: preference identifies the controller model."));
}

}  // namespace
