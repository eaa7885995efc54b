// Keyboard and mouse-button mappings: the deck's events, their outputs, their names, and the GUI states
// in which the game does not get them.

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>
#include <imgui.h>

#include "tests/support/Isolated.h"
#include "tests/vuri/gui/support/GuiTestContext.h"
#include "vuri/controller/controldeck/ControlDeck.h"
#include "vuri/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToAxisDirectionMapping.h"
#include "vuri/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseButtonToAxisDirectionMapping.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseButtonToButtonMapping.h"

namespace {

using Vuri::Direction;
using Vuri::KbEventType;
using Vuri::StickIndex;

// The word is taken by value, so UpdatePad changes a local copy and the result shows the bits
// passed in plus whatever the mapping added. Starting from 1 instead of 0 also shows that foreign
// bits survive.
uint32_t PadAfter(Vuri::ControllerButtonMapping& mapping, uint32_t pad) {
    mapping.UpdatePad(pad);
    return pad;
}

TEST(KeyboardMouseMappingTest, KeyEventsFollowTheKeyAndAllKeysUpReleasesWhateverTheScancode) {
    // Without an engine context nothing blocks the keyboard.
    Vuri::KeyboardKeyToButtonMapping button(0, 4, 30);
    // Both mappings listen to scancode 30, so one table of steps drives the pair and their answers
    // must agree at each step.
    Vuri::KeyboardKeyToAxisDirectionMapping stick(0, StickIndex::LeftStick, Direction::Left, 30);
    // `concerned` is the expected return value and `heldAfter` the state once the step has run.
    // The two differ: an event can be ignored while the key stays held.
    struct Step {
        const char* what;
        int event;
        int scancode;
        bool concerned;
        bool heldAfter;
    };
    // The steps share one pair of mappings, so their order matters: the second "own key down"
    // exists to give "all keys up" something to release. Kinds are plain ints so that 3, which the
    // mappings must ignore, can be cast to the enum as well.
    const Step steps[] = {
        {"another key down", 0, 31, false, false},
        {"own key down", 0, 30, true, true},
        {"unknown event kind on the own key", 3, 30, false, true},
        {"another key up", 1, 31, false, true},
        {"own key up", 1, 30, true, false},
        {"own key down again", 0, 30, true, true},
        {"all keys up", 2, 0, true, false},
        {"all keys up while released", 2, 0, true, false},
        {"unknown event kind while released", 3, 30, false, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const auto event = static_cast<KbEventType>(step.event);
        EXPECT_EQ(button.ProcessKeyboardEvent(event, step.scancode), step.concerned);
        EXPECT_EQ(stick.ProcessKeyboardEvent(event, step.scancode), step.concerned);
        // The button's bitmask is 4, so a held key turns 1 into 1 | 4 = 5, and a released one
        // leaves 1.
        EXPECT_EQ(PadAfter(button, 1), step.heldAfter ? 5u : 1u);
        EXPECT_EQ(stick.GetNormalizedAxisDirectionValue(), step.heldAfter ? 85.0f : 0.0f);
    }
    EXPECT_EQ(button.GetMappingType(), Vuri::MappingType::Keyboard);
    EXPECT_EQ(stick.GetMappingType(), Vuri::MappingType::Keyboard);
    EXPECT_EQ(button.GetPhysicalDeviceName(), "Keyboard");
    EXPECT_EQ(button.GetPhysicalDeviceType(), Vuri::PhysicalDeviceType::Keyboard);
    // No window to name the key.
    EXPECT_EQ(button.GetPhysicalInputName(), "Unknown");
}

TEST(KeyboardMouseMappingTest, MouseButtonTakesThePressedStateOfItsOwnEventsOnly) {
    Vuri::MouseButtonToButtonMapping button(1, 16, 2);
    Vuri::MouseButtonToAxisDirectionMapping stick(0, StickIndex::RightStick, Direction::Up, 2);
    for (Vuri::MouseButtonToAnyMapping* mapping :
         {static_cast<Vuri::MouseButtonToAnyMapping*>(&button), static_cast<Vuri::MouseButtonToAnyMapping*>(&stick)}) {
        // A second press without a release between is still reported as used. The release of
        // button 1 is refused, and it must not let go of button 2, which the checks after the loop
        // confirm.
        EXPECT_TRUE(mapping->ProcessMouseButtonEvent(true, 2));
        EXPECT_TRUE(mapping->ProcessMouseButtonEvent(true, 2));
        EXPECT_FALSE(mapping->ProcessMouseButtonEvent(false, 1));
    }
    EXPECT_EQ(PadAfter(button, 0), 16u);
    EXPECT_EQ(stick.GetNormalizedAxisDirectionValue(), 85.0f);
    // Pressed twice, released once: released.
    EXPECT_TRUE(button.ProcessMouseButtonEvent(false, 2));
    EXPECT_TRUE(stick.ProcessMouseButtonEvent(false, 2));
    EXPECT_EQ(PadAfter(button, 0), 0u);
    EXPECT_EQ(stick.GetNormalizedAxisDirectionValue(), 0.0f);

    EXPECT_EQ(button.GetPhysicalInputName(), "MouseRight");
    EXPECT_EQ(stick.GetPhysicalDeviceName(), "Mouse");
    EXPECT_EQ(button.GetMappingType(), Vuri::MappingType::Mouse);
    EXPECT_EQ(stick.GetPhysicalDeviceType(), Vuri::PhysicalDeviceType::Mouse);
    // Value 2 is covered above. 5 yields the name of the count itself, while values past it and
    // negative ones fall back to the unknown name.
    const std::pair<int, const char*> names[] = {
        {0, "MouseLeft"},       {1, "MouseMiddle"},       {3, "MouseBackward"},     {4, "MouseForward"},
        {5, "MOUSE_BTN_COUNT"}, {6, "MOUSE_BTN_UNKNOWN"}, {7, "MOUSE_BTN_UNKNOWN"}, {-1, "MOUSE_BTN_UNKNOWN"},
    };
    for (const auto& [value, name] : names) {
        EXPECT_EQ(Vuri::MouseButtonToButtonMapping(0, 1, value).GetPhysicalInputName(), name) << value;
    }
}

// Its pad write does nothing, so the blocking test reads the mappings directly through UpdatePad
// and the axis values.
class PlainDeck : public Vuri::ControlDeck {
public:
    void WriteToPad(void* /*pads*/) override {}
};

// A context with a deck and a GUI: "Main Game" on the left, "Tools" on the right, and a modal popup on
// demand, as the deck's blocking queries see them.
class KeyboardMouseBlockingTest : public vuri_test::GuiTestContext {
protected:
    // A failed ASSERT leaves SetUp at once, so the window is opened only when the context has
    // accepted the deck.
    void SetUp() override {
        GuiTestContext::SetUp();
        ASSERT_TRUE(context_->InitControlDeck(deck_));
        OpenWindow();
    }

    // Draws one whole GUI frame. The game window covers x 0 to 600 and "Tools" covers x 700 to
    // 1100 and y 100 to 400, which leaves a strip between them that belongs to no window.
    // Positions are set in each frame so that no stored layout can move them.
    void GameFrame(bool modal) {
        Gui().StartDraw();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 800));
        ImGui::Begin("Main Game");
        ImGui::End();
        ImGui::SetNextWindowPos(ImVec2(700, 100));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("Tools");
        ImGui::End();
        if (modal) {
            ImGui::OpenPopup("Question");
        }
        // This runs in frames without the popup too: a popup can be closed only between its Begin
        // and End, so the first frame with `modal` false still enters it once to close it.
        // EndPopup belongs only to a Begin that returned true.
        if (ImGui::BeginPopupModal("Question", nullptr, ImGuiWindowFlags_NoMove)) {
            if (!modal) {
                ImGui::CloseCurrentPopup();
            }
            ImGui::EndPopup();
        }
        Gui().EndDraw();
    }
    // One frame is not enough: ImGui picks the hovered window at the start of a frame from windows
    // that are already laid out, so the second frame works with what the first one left.
    void Frames(bool modal) {
        GameFrame(modal);
        GameFrame(modal);
    }

    std::shared_ptr<PlainDeck> deck_ = std::make_shared<PlainDeck>();
};

TEST_F(KeyboardMouseBlockingTest, ModalPopupTakesTheKeysAndOnlyTheGameWindowGetsTheMouse) {
    WEXOR_REQUIRE_ISOLATED("vuri_keyboard_mouse_blocking");
    Vuri::KeyboardKeyToAxisDirectionMapping keyStick(0, StickIndex::LeftStick, Direction::Up, 17);
    Vuri::KeyboardKeyToButtonMapping keyButton(0, 8, 17);
    // All four inputs are pressed here and never released, so each later change in a reading comes
    // from the GUI state alone.
    keyStick.ProcessKeyboardEvent(KbEventType::KeyDown, 17);
    keyButton.ProcessKeyboardEvent(KbEventType::KeyDown, 17);
    Vuri::MouseButtonToButtonMapping mouseButton(0, 2, 0);
    Vuri::MouseButtonToAxisDirectionMapping mouseStick(0, StickIndex::RightStick, Direction::Left, 0);
    mouseButton.ProcessMouseButtonEvent(true, 0);
    mouseStick.ProcessMouseButtonEvent(true, 0);

    vuri_test::ImGuiHarness::MoveMouse(300, 400);
    // The mouse is at (300, 400), inside the game window, and no popup is open: 1 | 8 gives 9 for
    // the key and 1 | 2 gives 3 for the mouse button.
    Frames(false);
    EXPECT_EQ(keyStick.GetNormalizedAxisDirectionValue(), 85.0f);
    EXPECT_EQ(PadAfter(keyButton, 1), 9u);
    EXPECT_EQ(PadAfter(mouseButton, 1), 3u);
    EXPECT_EQ(mouseStick.GetNormalizedAxisDirectionValue(), 85.0f);

    Frames(true);
    // Focus is requested for the game window while the popup is open, so the zeros below must hold
    // in spite of that request.
    ImGui::SetWindowFocus("Main Game");
    Frames(true);
    EXPECT_EQ(keyStick.GetNormalizedAxisDirectionValue(), 0.0f);
    EXPECT_EQ(PadAfter(keyButton, 1), 1u);
    // The key stays held through the block: released only by its own events.
    Frames(false);
    EXPECT_EQ(keyStick.GetNormalizedAxisDirectionValue(), 85.0f);
    EXPECT_EQ(PadAfter(keyButton, 1), 9u);

    // Over the other window and over no window the mouse is not the game's.
    for (const ImVec2 at : {ImVec2(800, 200), ImVec2(650, 400)}) {
        // (800, 200) lies inside "Tools"; (650, 400) lies in the strip between the windows.
        vuri_test::ImGuiHarness::MoveMouse(at.x, at.y);
        Frames(false);
        EXPECT_EQ(PadAfter(mouseButton, 1), 1u) << at.x;
        EXPECT_EQ(mouseStick.GetNormalizedAxisDirectionValue(), 0.0f) << at.x;
    }
    // Back over the game window the reading returns without a new press, so the block hid the held
    // state and did not clear it.
    vuri_test::ImGuiHarness::MoveMouse(300, 400);
    Frames(false);
    EXPECT_EQ(mouseStick.GetNormalizedAxisDirectionValue(), 85.0f);
}

}  // namespace
