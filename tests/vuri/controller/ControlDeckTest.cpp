// The engine control deck: ports, routing, blockers, button names, and the GUI states that block input.

#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "tests/support/Isolated.h"
#include "tests/vuri/gui/support/GuiTestContext.h"
#include "vuri/controller/controldeck/ControlDeck.h"
#include "vuri/controller/controldevice/controller/Controller.h"
#include "vuri/controller/controldevice/controller/mapping/ControllerDefaultMappings.h"
#include "vuri/controller/physicaldevice/GlobalSDLDeviceSettings.h"
#include "vuri/window/gui/GuiWindow.h"

namespace {

using vuri_test::GuiTestContext;
using vuri_test::ImGuiHarness;

// A device that is not a controller: routing and the port lookup pass it by.
class OtherDevice : public Vuri::ControlDevice {
public:
    using Vuri::ControlDevice::ControlDevice;
};

class TestController : public Vuri::Controller {
public:
    explicit TestController(uint8_t port) : Vuri::Controller(port, {}) {}
    void ReadToPad(void* /*pad*/) override {}
};

class TestDeck : public Vuri::ControlDeck {
public:
    TestDeck() : ControlDeck({}, nullptr, {{0x8000, "A"}, {0x0001, "Up"}}) {}
    void AddPort(std::shared_ptr<Vuri::ControlDevice> device) {
        mPorts.push_back(std::make_shared<Vuri::ControlPort>(static_cast<uint8_t>(mPorts.size()), std::move(device)));
    }
    void WriteToPad(void* /*pads*/) override {}
};

TEST(ControlDeckTest, PortsRoutingBlockersAndNames) {
    TestDeck deck;
    EXPECT_FALSE(deck.ProcessKeyboardEvent(Vuri::KbEventType::KeyDown, 30));
    EXPECT_EQ(deck.GetControllerByPort(0), nullptr);

    deck.AddPort(std::make_shared<TestController>(0));
    deck.AddPort(std::make_shared<OtherDevice>(1));
    deck.AddPort(nullptr);
    EXPECT_NE(deck.GetControllerByPort(0), nullptr);
    EXPECT_EQ(deck.GetControllerByPort(1), nullptr);
    EXPECT_EQ(deck.GetControllerByPort(2), nullptr);
    EXPECT_EQ(deck.GetControllerByPort(200), nullptr);  // beyond the list
    // Controllers without mappings use nothing.
    EXPECT_FALSE(deck.ProcessKeyboardEvent(Vuri::KbEventType::AllKeysUp, 0));
    EXPECT_FALSE(deck.ProcessMouseButtonEvent(true, 0));

    uint8_t bits = 0x80;
    deck.Init(&bits);
    EXPECT_EQ(bits, 0x81);

    EXPECT_FALSE(deck.AllGameInputBlocked());
    deck.BlockGameInput(7);
    deck.BlockGameInput(7);
    EXPECT_TRUE(deck.AllGameInputBlocked());
    EXPECT_TRUE(deck.GamepadGameInputBlocked());
    EXPECT_TRUE(deck.KeyboardGameInputBlocked());
    EXPECT_TRUE(deck.MouseGameInputBlocked());
    deck.UnblockGameInput(8);  // never blocked: nothing changes
    EXPECT_TRUE(deck.AllGameInputBlocked());
    deck.UnblockGameInput(7);
    EXPECT_FALSE(deck.AllGameInputBlocked());

    EXPECT_EQ(deck.GetButtonNameForBitmask(0x8000), "A");
    EXPECT_EQ(deck.GetButtonNameForBitmask(0x0040), "64");
    EXPECT_EQ(deck.GetButtonNameForBitmask(0x8001), "32769");  // names are for exact masks only
    EXPECT_EQ(deck.GetAllButtonNames().size(), 2u);

    ASSERT_NE(deck.GetControllerDefaultMappings(), nullptr);
    EXPECT_EQ(deck.GetControllerDefaultMappings()->GetDefaultKeyboardKeyToAxisDirectionMappings().size(), 1u);
    ASSERT_NE(deck.GetGlobalSDLDeviceSettings(), nullptr);
    EXPECT_EQ(deck.GetGlobalSDLDeviceSettings()->GetStickAxisThresholdPercentage(), 25);
    EXPECT_NE(deck.GetConnectedPhysicalDeviceManager(), nullptr);
}

class PlainWindow : public Vuri::GuiWindow {
public:
    using Vuri::GuiWindow::GuiWindow;

protected:
    void InitElement() override {}
    void UpdateElement() override {}
    void DrawElement() override {}
};

// The GUI of a context with a deck: "Main Game" on the left half, "Tools" with a text field on the right.
class ControlDeckGuiTest : public GuiTestContext {
protected:
    void GameFrame(bool modal = false, bool typing = false) {
        Gui().StartDraw();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 800));
        ImGui::Begin("Main Game");
        ImGui::End();
        ImGui::SetNextWindowPos(ImVec2(700, 100));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("Tools");
        static char text[32] = {};
        if (typing) {
            ImGui::SetKeyboardFocusHere();
        }
        ImGui::InputText("field", text, sizeof(text));
        ImGui::End();
        if (modal) {
            ImGui::OpenPopup("Question");
        }
        if (ImGui::BeginPopupModal("Question", nullptr, ImGuiWindowFlags_NoMove)) {
            if (!modal) {
                ImGui::CloseCurrentPopup();
            }
            ImGui::EndPopup();
        }
        Gui().EndDraw();
    }

    TestDeck deck_;
};

TEST_F(ControlDeckGuiTest, GuiStatesThatBlockGameInput) {
    WEXOR_REQUIRE_ISOLATED("vuri_control_deck_gui");
    OpenWindow();
    auto menu = std::make_shared<PlainWindow>("gOpenWindows.TestMenu", false, "Test menu");
    Gui().SetMenu(menu);

    // Menu hidden: the gamepad is never blocked, whatever ".ControlNav" holds.
    for (const int nav : {0, 1}) {
        Cvars().SetInteger(".ControlNav", nav);
        EXPECT_FALSE(deck_.GamepadGameInputBlocked()) << nav;
    }
    menu->SetVisibility(true);
    EXPECT_TRUE(deck_.GamepadGameInputBlocked());
    Cvars().SetInteger(".ControlNav", 0);
    EXPECT_FALSE(deck_.GamepadGameInputBlocked());
    menu->SetVisibility(false);

    // The pointer over the game window, then over no window, then over another window.
    ImGuiHarness::MoveMouse(300, 400);
    GameFrame();
    GameFrame();
    EXPECT_FALSE(deck_.MouseGameInputBlocked());
    EXPECT_FALSE(deck_.KeyboardGameInputBlocked());
    ImGuiHarness::MoveMouse(650, 400);
    GameFrame();
    GameFrame();
    EXPECT_TRUE(deck_.MouseGameInputBlocked());
    ImGuiHarness::MoveMouse(800, 200);
    GameFrame();
    GameFrame();
    EXPECT_TRUE(deck_.MouseGameInputBlocked());

    // Typing into the other window's field takes the keyboard.
    GameFrame(false, true);
    GameFrame(false, true);
    EXPECT_TRUE(deck_.KeyboardGameInputBlocked());
    ImGui::ClearActiveID();
    EXPECT_FALSE(deck_.KeyboardGameInputBlocked());

    // A modal popup takes it even with the game window focused.
    ImGuiHarness::MoveMouse(300, 400);
    GameFrame(true);
    ImGui::SetWindowFocus("Main Game");
    GameFrame(true);
    EXPECT_TRUE(deck_.KeyboardGameInputBlocked());
    GameFrame(false);
    GameFrame(false);
    EXPECT_FALSE(deck_.KeyboardGameInputBlocked());
}

}  // namespace
