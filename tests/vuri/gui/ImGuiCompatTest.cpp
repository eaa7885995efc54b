/*
 * Checks the ImGuiCompat layer, which offers named keys, input events, a gamepad feed and newer
 * widgets on top of an older ImGui. Most tests push input through the layer and read the result
 * straight from ImGuiIO. The key test first fixes how names map to indices, and the gamepad test
 * relies on the same indices to look into KeysDown. The widget test draws a window and inspects
 * its flags and glyphs.
 */
#include <SDL_scancode.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include "tests/vuri/gui/support/ImGuiHarness.h"

namespace {

using ImGuiCompat::Key;
using vuri_test::ImGuiHarness;

// Keyboard keys use their SDL scancode as index, while gamepad buttons are placed from
// kGamepadKeyBase upwards by their SDL button number.
TEST(ImGuiCompatTest, NamedKeysAreScancodesAndGamepadSlots) {
    struct Case {
        Key key;
        int index;
        const char* name;
    };
    const Case cases[] = {
        {Key::F1, SDL_SCANCODE_F1, "F1"},
        {Key::Escape, SDL_SCANCODE_ESCAPE, "Escape"},
        {Key::Comma, SDL_SCANCODE_COMMA, "Comma"},
        {Key::RightSuper, SDL_SCANCODE_RGUI, "RightSuper"},
        {Key::GamepadBack, ImGuiCompat::kGamepadKeyBase + SDL_CONTROLLER_BUTTON_BACK, "GamepadBack"},
        {Key::GamepadFaceDown, ImGuiCompat::kGamepadKeyBase + SDL_CONTROLLER_BUTTON_A, "GamepadFaceDown"},
        {Key::GamepadDpadRight, ImGuiCompat::kGamepadKeyBase + SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "GamepadDpadRight"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImGuiCompat::KeyIndex(c.key), c.index) << c.name;
        EXPECT_STREQ(ImGuiCompat::KeyName(c.key), c.name);
    }
}

TEST(ImGuiCompatTest, KeyEventsKeepTheModifiersAndPressesCountOnce) {
    ImGuiHarness harness;
    ImGuiIO& io = ImGui::GetIO();
    ImGuiCompat::AddKeyEvent(io, Key::LeftShift, true);
    ImGuiCompat::AddKeyEvent(io, Key::RightShift, true);
    ImGuiCompat::AddKeyEvent(io, Key::LeftShift, false);
    EXPECT_TRUE(io.KeyShift);  // the right key still holds it
    ImGuiCompat::AddKeyEvent(io, Key::RightShift, false);
    EXPECT_FALSE(io.KeyShift);

    ImGuiCompat::AddKeyEvent(io, Key::F5, true);
    int pressed = 0;
    for (int frame = 0; frame < 3; frame++) {
        // F5 stays down for all three frames, and with repeat off only the first of them counts as
        // a press.
        harness.Frame([&] { pressed += ImGuiCompat::IsKeyPressed(Key::F5, false) ? 1 : 0; });
    }
    EXPECT_EQ(pressed, 1);
    // The horizontal amount comes first: 1 goes to MouseWheelH and -2 to MouseWheel.
    ImGuiCompat::AddMouseWheelEvent(io, 1.0f, -2.0f);
    ImGuiCompat::AddMouseButtonEvent(io, 7, true);  // no such button: ignored
    EXPECT_EQ(io.MouseWheelH, 1.0f);
    EXPECT_EQ(io.MouseWheel, -2.0f);
}

TEST(ImGuiCompatTest, TheGamepadFeedWritesNavigationOnlyWhileGamepadNavigationIsOn) {
    ImGuiHarness harness;
    ImGuiIO& io = ImGui::GetIO();
    ImGuiCompat::GamepadSample sample;
    sample.connected = true;
    sample.buttons[SDL_CONTROLLER_BUTTON_A] = true;
    sample.buttons[SDL_CONTROLLER_BUTTON_BACK] = true;
    // This is full deflection, so it must arrive as exactly 1.0.
    sample.axes[SDL_CONTROLLER_AXIS_LEFTX] = 32767;
    sample.axes[SDL_CONTROLLER_AXIS_LEFTY] = -4000;  // inside the dead zone

    // The feed is first run with navigation off, while the inputs are still at zero, so any write
    // it made would show.
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
    ImGuiCompat::FeedGamepad(sample);
    EXPECT_EQ(io.NavInputs[ImGuiNavInput_Activate], 0.0f);
    EXPECT_FALSE(io.KeysDown[ImGuiCompat::KeyIndex(Key::GamepadBack)]);

    io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    ImGuiCompat::FeedGamepad(sample);
    EXPECT_EQ(io.NavInputs[ImGuiNavInput_Activate], 1.0f);
    // Back is held too, yet it reaches KeysDown without counting as a cancel.
    EXPECT_EQ(io.NavInputs[ImGuiNavInput_Cancel], 0.0f);
    EXPECT_EQ(io.NavInputs[ImGuiNavInput_LStickRight], 1.0f);
    EXPECT_EQ(io.NavInputs[ImGuiNavInput_LStickUp], 0.0f);
    EXPECT_TRUE(io.KeysDown[ImGuiCompat::KeyIndex(Key::GamepadBack)]);
    EXPECT_NE(io.BackendFlags & ImGuiBackendFlags_HasGamepad, 0);

    // A default sample is not connected, so feeding it must release the held inputs and withdraw
    // the gamepad flag.
    ImGuiCompat::FeedGamepad(ImGuiCompat::GamepadSample{});
    EXPECT_EQ(io.NavInputs[ImGuiNavInput_Activate], 0.0f);
    EXPECT_EQ(io.BackendFlags & ImGuiBackendFlags_HasGamepad, 0);

    SDL_GameController* none = nullptr;
    // A manual list may hold a null controller; sampling it reports no connection.
    ImGuiCompat::SetGamepadMode(ImGuiCompat::GamepadMode::Manual, &none, 1);
    EXPECT_EQ(ImGuiCompat::GetGamepadMode(), ImGuiCompat::GamepadMode::Manual);
    EXPECT_FALSE(ImGuiCompat::SampleGamepads().connected);
    // The reset also brings the mode back to AutoFirst, so the manual list does not carry over
    // into later tests.
    ImGuiCompat::ResetGamepadFeed();
    EXPECT_EQ(ImGuiCompat::GetGamepadMode(), ImGuiCompat::GamepadMode::AutoFirst);
}

TEST(ImGuiCompatTest, NewerWidgetsOverTheOlderLibrary) {
    ImGuiHarness harness;
    ImGuiWindowFlags childFlags = 0;
    const auto frame = [&] {
        ImGui::SetNextWindowSize(ImVec2(300, 300));
        ImGui::Begin("Host");
        ImGui::SeparatorText("Q");
        ImGui::BeginChild("child", ImVec2(100, 100), ImGuiChildFlags_Borders | ImGuiChildFlags_NavFlattened);
        // The flags must be read between BeginChild and EndChild, while the child is the current
        // window.
        childFlags = ImGui::GetCurrentWindow()->Flags;
        ImGui::EndChild();
        ImGui::End();
    };
    harness.Frame(frame);
    harness.Frame(frame);  // a new window shows from its second frame
    EXPECT_NE(childFlags & ImGuiWindowFlags_NavFlattened, 0);
    // The label sits 20 pixels in from the window's content edge.
    const auto marks = ImGuiHarness::FindGlyphs('Q');
    ASSERT_EQ(marks.size(), 1u);
    ImGuiWindow* host = ImGui::FindWindowByName("Host");
    // The one pixel tolerance allows for the gap between the text's start and the visible edge of
    // its first glyph.
    EXPECT_NEAR(marks[0].min.x - host->ContentRegionRect.Min.x, 20.0f, 1.0f);
}

}  // namespace
