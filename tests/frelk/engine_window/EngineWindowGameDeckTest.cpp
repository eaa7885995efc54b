// The game's control deck behind a real engine window on SDL2's window backend (offscreen driver): keys
// pushed into SDL's queue reach the deck through the window's callbacks, a virtual joystick drives the
// gamepad defaults, and the pad write turns both into port 0's record once Init has set the defaults
// up; a modal popup keeps the keys out of the record but not the gamepad.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "frelk/engine_window/RastelWindow.h"
#include "frelk/interfaces/GfxWindowBackend.h"
#include "tests/frelk/support/RecordingGfxRenderingAPI.h"
#include "tests/support/Isolated.h"
#include "tests/support/sdl/VirtualPad.h"
#include "tests/vuri/gui/support/ImGuiHarness.h"
#include "tests/vuri/support/TempDir.h"
#include "tests/vuri/support/TestContext.h"
#include "vuri/Context.h"
#include "vuri/controller/controldeck/LegacyControlDeck.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/WheelHandler.h"
#include "vuri/window/gui/Gui.h"

namespace {

using DuomarRecomp::Legacy::OSContPad;

class EngineWindowGameDeckTest : public testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("frelk_engine_window_game_deck");
        // As the input-mapping test: keep EGL loaded so the leak checker still reaches Mesa's globals.
        dlopen("libEGL.so.1", RTLD_NOW | RTLD_NODELETE);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // The program's GUI sets this when it starts; this GUI host never does, and the offscreen
        // window never has the focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        context_ = vuri_test::CreateTestContext(home_);
        ASSERT_TRUE(context_->InitConsole());
        ASSERT_TRUE(context_->InitControlDeck(deck_));
        window_ = std::make_shared<Frelk::RastelWindow>(std::make_shared<Vuri::Gui>());
        auto api = std::make_unique<wexor::test::RecordingGfxRenderingAPI>();
        api->script.name = "OpenGL";
        window_->HandBackendsForTesting(std::move(api), std::unique_ptr<Frelk::GfxWindowBackend>{});
        ASSERT_TRUE(context_->InitWindow(window_));
        ASSERT_TRUE(deck_->GetConnectedPhysicalDeviceManager()->Initialize(""));
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        harness_ = std::make_unique<vuri_test::ImGuiHarness>();
        GameFrames(false);
    }

    void TearDown() override {
        pad_.reset();
        if (deck_ != nullptr) {
            deck_->GetConnectedPhysicalDeviceManager()->Shutdown();
        }
        harness_.reset();
        window_.reset();
        Vuri::Context::DestroyInstance();
    }

    // Two GUI frames with "Main Game" on the left half, optionally under a modal popup.
    void GameFrames(bool modal) {
        for (int frame = 0; frame < 2; ++frame) {
            harness_->Frame([modal] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(600, 800));
                ImGui::Begin("Main Game");
                ImGui::End();
                if (modal) {
                    ImGui::OpenPopup("Question");
                }
                if (ImGui::BeginPopupModal("Question")) {
                    if (!modal) {
                        ImGui::CloseCurrentPopup();
                    }
                    ImGui::EndPopup();
                }
            });
        }
    }

    void PushKey(SDL_Scancode scancode, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.type = event.type;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        window_->HandleEvents();
    }

    // Four zeroed records through the pad write.
    OSContPad Port0() {
        std::vector<OSContPad> records(4);
        deck_->WriteToPad(records.data());
        for (size_t port = 1; port < records.size(); ++port) {
            EXPECT_EQ(records[port].button, 0u) << port;  // only port 0 has defaults
        }
        return records[0];
    }

    SDL_GameController* Gamepad() {
        return deck_->GetConnectedPhysicalDeviceManager()->GetConnectedSDLGamepadsForPort(0).at(pad_->id());
    }

    nlohmann::json SavedPort1() {
        std::ifstream in(home_.Path() / "settings.json");
        nlohmann::json file = nlohmann::json::parse(in, nullptr, false);
        EXPECT_FALSE(file.is_discarded());
        return file["CVars"][""]["Controllers"]["Port1"];
    }

    vuri_test::TempDir home_;
    Vuri::Context* context_ = nullptr;
    std::shared_ptr<DuomarRecomp::Legacy::ControlDeck> deck_ = std::make_shared<DuomarRecomp::Legacy::ControlDeck>();
    std::shared_ptr<Frelk::RastelWindow> window_;
    std::unique_ptr<vuri_test::ImGuiHarness> harness_;
    std::unique_ptr<wexor::test::VirtualPad> pad_;
};

TEST_F(EngineWindowGameDeckTest, KeysAndGamepadReachPortZerosRecord) {
    pad_ = std::make_unique<wexor::test::VirtualPad>(wexor::test::VirtualPadDesc{});
    // The window takes the device events of the new pad first, so the gamepad handle stays the same.
    window_->HandleEvents();
    deck_->GetConnectedPhysicalDeviceManager()->RefreshConnectedSDLGamepads();

    // Before Init no controller has a mapping: the window's keys reach the deck but press nothing.
    PushKey(SDL_SCANCODE_X, true);
    EXPECT_EQ(Port0().button, 0u);
    PushKey(SDL_SCANCODE_X, false);

    uint8_t bits = 0;
    deck_->Init(&bits);
    EXPECT_EQ(bits, 1);

    PushKey(SDL_SCANCODE_X, true);
    EXPECT_EQ(Port0().button, 0x8000u);
    PushKey(SDL_SCANCODE_X, false);
    EXPECT_EQ(Port0().button, 0u);
    PushKey(SDL_SCANCODE_W, true);
    EXPECT_EQ(Port0().stick_y, 85);
    PushKey(SDL_SCANCODE_W, false);
    EXPECT_EQ(Port0().stick_y, 0);

    pad_->Press(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(Port0().button, 0x8000u);
    pad_->Press(SDL_CONTROLLER_BUTTON_A, false);
    ASSERT_TRUE(pad_->ControllerAxisTo(Gamepad(), SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767 * 30 / 100));
    EXPECT_EQ(Port0().button, 0x0010u);
    ASSERT_TRUE(pad_->ControllerAxisTo(Gamepad(), SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0));
    ASSERT_TRUE(pad_->ControllerAxisTo(Gamepad(), SDL_CONTROLLER_AXIS_RIGHTX, -32767));
    EXPECT_EQ(Port0().button, 0x0002u);
    ASSERT_TRUE(pad_->ControllerAxisTo(Gamepad(), SDL_CONTROLLER_AXIS_RIGHTX, 0));
    ASSERT_TRUE(pad_->ControllerAxisTo(Gamepad(), SDL_CONTROLLER_AXIS_LEFTX, 32767));
    EXPECT_EQ(Port0().stick_x, 85);
    ASSERT_TRUE(pad_->ControllerAxisTo(Gamepad(), SDL_CONTROLLER_AXIS_LEFTX, 0));

    // A modal popup takes the keys, not the gamepad.
    GameFrames(true);
    PushKey(SDL_SCANCODE_X, true);
    pad_->Press(SDL_CONTROLLER_BUTTON_B, true);
    EXPECT_EQ(Port0().button, 0x4000u);
    pad_->Press(SDL_CONTROLLER_BUTTON_B, false);
    GameFrames(false);
    EXPECT_EQ(Port0().button, 0x8000u);
    PushKey(SDL_SCANCODE_X, false);

    // Blocked, the write still advances the wheel but touches no record.
    PushKey(SDL_SCANCODE_X, true);
    OSContPad* remembered = deck_->GetPads();
    deck_->BlockGameInput(5);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    ASSERT_EQ(SDL_PushEvent(&wheel), 1) << SDL_GetError();
    window_->HandleEvents();
    std::vector<OSContPad> blocked(4);
    deck_->WriteToPad(blocked.data());
    EXPECT_EQ(blocked[0].button, 0u);
    EXPECT_EQ(deck_->GetPads(), remembered);
    EXPECT_EQ(Vuri::WheelHandler::GetInstance()->GetDirections().y, Vuri::WheelDirection::Up);
    deck_->UnblockGameInput(5);
    EXPECT_EQ(Port0().button, 0x8000u);
    PushKey(SDL_SCANCODE_X, false);

    // What Init stored for port 0, read back from the configuration file.
    const nlohmann::json port1 = SavedPort1();
    EXPECT_EQ(port1["HasConfig"], 1);
    const std::string aIds = port1["Buttons"]["AButtonMappingIds"];
    EXPECT_NE(aIds.find("P0-B32768-KB45,"), std::string::npos) << aIds;
    EXPECT_NE(aIds.find("SDLB0,"), std::string::npos) << aIds;
    EXPECT_TRUE(port1.contains("LeftStick")) << port1.dump();
}

}  // namespace
