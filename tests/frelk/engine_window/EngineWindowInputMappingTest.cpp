// The engine mappings over a real engine window on SDL2's window backend (offscreen driver): key names
// from SDL's own table, and mouse-wheel events pushed into SDL's queue, taken by the window and read by
// the wheel handler once per poll, with the pointer over the GUI's "Main Game" window.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>

#include "frelk/engine_window/RastelWindow.h"
#include "frelk/interfaces/GfxWindowBackend.h"
#include "tests/frelk/support/RecordingGfxRenderingAPI.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/gui/support/ImGuiHarness.h"
#include "tests/vuri/support/TempDir.h"
#include "tests/vuri/support/TestContext.h"
#include "vuri/Context.h"
#include "vuri/controller/controldeck/ControlDeck.h"
#include "vuri/controller/controldevice/controller/mapping/factories/AxisDirectionMappingFactory.h"
#include "vuri/controller/controldevice/controller/mapping/factories/ButtonMappingFactory.h"
#include "vuri/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseWheelToAxisDirectionMapping.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseWheelToButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/WheelHandler.h"
#include "vuri/window/gui/Gui.h"

namespace {

using Vuri::Direction;
using Vuri::StickIndex;
using Vuri::WheelDirection;

class PlainDeck : public Vuri::ControlDeck {
public:
    void WriteToPad(void* /*pads*/) override {}
};

void PushWheel(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.type = SDL_MOUSEWHEEL;
    event.wheel.x = x;
    event.wheel.y = y;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

class EngineWindowInputMappingTest : public testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("frelk_engine_window_input_mappings");
        // SDL unloads the EGL library at SDL_Quit, taking with it the globals through which Mesa still
        // reaches its allocations; kept loaded, the leak checker sees them as reachable.
        dlopen("libEGL.so.1", RTLD_NOW | RTLD_NODELETE);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        context_ = vuri_test::CreateTestContext(home_);
        ASSERT_TRUE(context_->InitControlDeck(deck_));
        // A GUI host that never starts: the deck only asks it for the "Main Game" window, which the
        // harness's own ImGui context draws.
        window_ = std::make_shared<Frelk::RastelWindow>(std::make_shared<Vuri::Gui>());
        auto api = std::make_unique<wexor::test::RecordingGfxRenderingAPI>();
        api->script.name = "OpenGL";
        window_->HandBackendsForTesting(std::move(api), std::unique_ptr<Frelk::GfxWindowBackend>{});
        ASSERT_TRUE(context_->InitWindow(window_));
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        harness_ = std::make_unique<vuri_test::ImGuiHarness>();
        PointerOverGame(true);
    }

    void TearDown() override {
        harness_.reset();
        window_.reset();
        Vuri::Context::DestroyInstance();
    }

    // Two GUI frames with "Main Game" on the left half and the pointer on it or beside it.
    void PointerOverGame(bool over) {
        vuri_test::ImGuiHarness::MoveMouse(over ? 300.0f : 1000.0f, 400.0f);
        for (int frame = 0; frame < 2; ++frame) {
            harness_->Frame([] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(600, 800));
                ImGui::Begin("Main Game");
                ImGui::End();
            });
        }
    }

    // One input poll: the window takes SDL's queue, then the handler reads the window's wheel.
    void Poll(int x = 0, int y = 0) {
        if (x != 0 || y != 0) {
            PushWheel(x, y);
        }
        window_->HandleEvents();
        Vuri::WheelHandler::GetInstance()->Update();
    }
    // Idle polls until the buffer is empty, so each case starts from rest.
    void Settle() {
        for (int poll = 0; poll < 4; ++poll) {
            Poll();
        }
    }

    static uint32_t PadAfter(Vuri::ControllerButtonMapping& mapping) {
        uint32_t pad = 0;
        mapping.UpdatePad(pad);
        return pad;
    }

    vuri_test::TempDir home_;
    Vuri::Context* context_ = nullptr;
    std::shared_ptr<PlainDeck> deck_ = std::make_shared<PlainDeck>();
    std::shared_ptr<Frelk::RastelWindow> window_;
    std::unique_ptr<vuri_test::ImGuiHarness> harness_;
};

TEST_F(EngineWindowInputMappingTest, KeyNamesComeFromSdlsTable) {
    // SDL's X key is the engine's scancode 45.
    EXPECT_EQ(Vuri::KeyboardKeyToButtonMapping(0, 1, 45).GetPhysicalInputName(), "X");
    EXPECT_EQ(Vuri::KeyboardKeyToButtonMapping(0, 1, 30).GetPhysicalInputName(), "A");
    EXPECT_STREQ(window_->GetKeyName(45), SDL_GetScancodeName(SDL_SCANCODE_X));
}

TEST_F(EngineWindowInputMappingTest, WheelHoldsTheStickForAFewPollsAndTheButtonForOne) {
    const auto handler = Vuri::WheelHandler::GetInstance();
    Vuri::MouseWheelToAxisDirectionMapping up(0, StickIndex::RightStick, Direction::Up, WheelDirection::Up);
    Vuri::MouseWheelToAxisDirectionMapping down(0, StickIndex::RightStick, Direction::Down, WheelDirection::Down);
    Vuri::MouseWheelToButtonMapping upButton(0, 0x1, WheelDirection::Up);
    Vuri::MouseWheelToButtonMapping downButton(0, 0x2, WheelDirection::Down);
    Vuri::MouseWheelToButtonMapping leftButton(0, 0x4, WheelDirection::Left);
    Vuri::MouseWheelToButtonMapping idleButton(0, 0x8, WheelDirection::None);
    Settle();

    // One notch up: one poll.
    Poll(0, 1);
    EXPECT_EQ(handler->GetBufferedDirectionValue(WheelDirection::Up), 1.0f);
    EXPECT_EQ(up.GetNormalizedAxisDirectionValue(), 85.0f);
    EXPECT_EQ(PadAfter(upButton), 0x1u);
    Poll();
    EXPECT_EQ(handler->GetBufferedDirectionValue(WheelDirection::Up), 0.0f);
    EXPECT_EQ(up.GetNormalizedAxisDirectionValue(), 0.0f);
    EXPECT_EQ(PadAfter(upButton), 0u);

    // Continuous scrolling saturates at 3, then the buffer decays 2, 1, 0.
    for (int poll = 0; poll < 5; ++poll) {
        Poll(0, 1);
    }
    EXPECT_EQ(handler->GetBufferedDirectionValue(WheelDirection::Up), 3.0f);
    const float decay[] = {2.0f, 1.0f, 0.0f};
    for (const float expected : decay) {
        Poll();
        EXPECT_EQ(handler->GetBufferedDirectionValue(WheelDirection::Up), expected);
        EXPECT_EQ(up.GetNormalizedAxisDirectionValue(), expected > 0.0f ? 85.0f : 0.0f);
        EXPECT_EQ(PadAfter(upButton), 0u);  // the button never looks at the buffer
    }

    // A large report clamps at once, either way.
    Poll(0, 5);
    EXPECT_EQ(handler->GetBufferedDirectionValue(WheelDirection::Up), 3.0f);
    Settle();
    Poll(0, -5);
    EXPECT_EQ(handler->GetBufferedDirectionValue(WheelDirection::Down), 3.0f);
    EXPECT_EQ(down.GetNormalizedAxisDirectionValue(), 85.0f);
    Settle();

    // Reversal: +2, then -1 leaves +1 with the down button pressed in that poll.
    Poll(0, 2);
    Poll(0, -1);
    EXPECT_EQ(handler->GetBufferedDirectionValue(WheelDirection::Up), 1.0f);
    EXPECT_EQ(up.GetNormalizedAxisDirectionValue(), 85.0f);
    EXPECT_EQ(down.GetNormalizedAxisDirectionValue(), 0.0f);
    EXPECT_EQ(PadAfter(downButton), 0x2u);
    EXPECT_EQ(PadAfter(upButton), 0u);
    Poll();
    EXPECT_EQ(up.GetNormalizedAxisDirectionValue(), 0.0f);

    // Both axes in one event.
    Poll(-1, -1);
    EXPECT_EQ(handler->GetDirections().x, WheelDirection::Left);
    EXPECT_EQ(handler->GetDirections().y, WheelDirection::Down);
    EXPECT_EQ(handler->GetCoords().x, -1.0f);
    EXPECT_EQ(PadAfter(leftButton), 0x4u);
    EXPECT_EQ(PadAfter(downButton), 0x2u);
    EXPECT_EQ(PadAfter(idleButton), 0u);

    // A mapping of direction none matches the idle wheel in every poll without motion.
    Poll();
    EXPECT_EQ(PadAfter(idleButton), 0x8u);
    Poll();
    EXPECT_EQ(PadAfter(idleButton), 0x8u);
}

TEST_F(EngineWindowInputMappingTest, WheelAwayFromTheGameWindowStillAdvancesButGivesTheGameNothing) {
    const auto handler = Vuri::WheelHandler::GetInstance();
    Vuri::MouseWheelToAxisDirectionMapping up(0, StickIndex::LeftStick, Direction::Up, WheelDirection::Up);
    Vuri::MouseWheelToButtonMapping upButton(0, 0x1, WheelDirection::Up);
    Settle();
    PointerOverGame(false);
    Poll(0, 3);
    EXPECT_EQ(handler->GetDirections().y, WheelDirection::Up);
    EXPECT_EQ(up.GetNormalizedAxisDirectionValue(), 0.0f);
    EXPECT_EQ(PadAfter(upButton), 0u);
    Poll();
    EXPECT_EQ(handler->GetBufferedDirectionValue(WheelDirection::Up), 2.0f);
    PointerOverGame(true);
    EXPECT_EQ(up.GetNormalizedAxisDirectionValue(), 85.0f);
}

TEST_F(EngineWindowInputMappingTest, WheelCaptureTakesTheHorizontalDirectionBeforeTheVertical) {
    const auto buttonId = [] {
        const auto mapping = Vuri::ButtonMappingFactory::CreateButtonMappingFromMouseWheelInput(0, 1);
        return mapping == nullptr ? std::string() : mapping->GetButtonMappingId();
    };
    const auto stickId = [] {
        const auto mapping = Vuri::AxisDirectionMappingFactory::CreateAxisDirectionMappingFromMouseWheelInput(
            0, StickIndex::LeftStick, Direction::Up);
        return mapping == nullptr ? std::string() : mapping->GetAxisDirectionMappingId();
    };
    Settle();
    EXPECT_EQ(buttonId(), "");
    EXPECT_EQ(stickId(), "");
    // Right and up in one event: right.
    Poll(1, 1);
    EXPECT_EQ(buttonId(), "P0-B1-WHEEL2");
    EXPECT_EQ(stickId(), "P0-S0-D2-WHEEL2");
    Poll(0, -1);
    EXPECT_EQ(buttonId(), "P0-B1-WHEEL4");
    Poll(-2, 3);
    EXPECT_EQ(stickId(), "P0-S0-D2-WHEEL1");
    Poll(0, 2);
    EXPECT_EQ(buttonId(), "P0-B1-WHEEL3");
    // The buffer still holds the stick, but a capture needs motion in this poll.
    Poll();
    EXPECT_EQ(buttonId(), "");
}

}  // namespace
