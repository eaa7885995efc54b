// The switch widget in headless frames: its size, when it reports a click, keyboard activation while it
// has the navigation focus, and the shapes it draws for on, off and focused.

#include <algorithm>
#include <cmath>

#include <SDL_scancode.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "tests/vuri/gui/support/ImGuiHarness.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace {

using vuri_test::ImGuiHarness;

class SolvaneFrontendToggleTest : public testing::Test {
protected:
    // One frame with the switch alone in a host window; returns what the switch returned.
    bool Frame() {
        bool clicked = false;
        harness_.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(800, 400));
            ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            origin_ = ImGui::GetCursorScreenPos();
            fontSize_ = ImGui::GetFontSize();
            available_ = ImGui::GetContentRegionAvail().x;
            clicked = SolvaneFrontend::Toggle("Motion aiming##switch", &value_);
            id_ = ImGui::GetItemID();
            min_ = ImGui::GetItemRectMin();
            max_ = ImGui::GetItemRectMax();
            window_ = ImGui::GetCurrentWindow();
            drawList_ = ImGui::GetWindowDrawList();
            if (focusNext_) {
                ImGui::SetFocusID(id_, window_);
                GImGui->NavDisableHighlight = false;
                focusNext_ = false;
            }
            ImGui::End();
        });
        return clicked;
    }

    // The vertex count the host window drew: a focused switch adds its outline.
    int Vertices() const {
        const ImDrawData* data = ImGui::GetDrawData();
        int vertices = 0;
        for (int list = 0; list < data->CmdListsCount; ++list) {
            vertices += data->CmdLists[list]->VtxBuffer.Size;
        }
        return vertices;
    }

    ImGuiHarness harness_;
    bool value_ = false;
    bool focusNext_ = false;
    ImGuiID id_ = 0;
    ImVec2 origin_, min_, max_;
    float available_ = 0;
    float fontSize_ = 0;
    ImGuiWindow* window_ = nullptr;
    ImDrawList* drawList_ = nullptr;
};

TEST_F(SolvaneFrontendToggleTest, IsAsWideAs32FontSizesAnd2Point4High) {
    Frame();
    const float f = fontSize_;
    EXPECT_FLOAT_EQ(max_.x - min_.x, std::min(32.0f * f, available_));
    EXPECT_FLOAT_EQ(max_.y - min_.y, 2.4f * f);
    EXPECT_FLOAT_EQ(min_.x, origin_.x);
}

TEST_F(SolvaneFrontendToggleTest, AClickFlipsTheValueAndIsReportedOnItsFrameOnly) {
    Frame();
    ImGuiHarness::MoveMouse((min_.x + max_.x) * 0.5f, (min_.y + max_.y) * 0.5f);
    EXPECT_FALSE(Frame());
    ImGuiHarness::SetMouseButton(0, true);
    EXPECT_FALSE(Frame());
    EXPECT_FALSE(value_);
    ImGuiHarness::SetMouseButton(0, false);
    EXPECT_TRUE(Frame());
    EXPECT_TRUE(value_);
    EXPECT_FALSE(Frame());
    EXPECT_FALSE(Frame());
    EXPECT_TRUE(value_);
    // A click focuses the switch without the keyboard outline.
    const int afterClick = Vertices();
    ImGuiHarness::SetMouseButton(0, true);
    Frame();
    ImGuiHarness::SetMouseButton(0, false);
    EXPECT_TRUE(Frame());
    EXPECT_FALSE(value_);
    EXPECT_EQ(Vertices(), afterClick);
}

TEST_F(SolvaneFrontendToggleTest, TheKeyboardActivatesItWhileItHasTheNavigationFocus) {
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    Frame();
    const int unfocused = Vertices();
    focusNext_ = true;
    Frame();
    Frame();
    EXPECT_EQ(GImGui->NavId, id_);
    EXPECT_GT(Vertices(), unfocused) << "the focus outline";

    bool reported = false;
    ImGuiHarness::SetScancode(SDL_SCANCODE_SPACE, true);
    for (int frame = 0; frame < 3; ++frame) {
        reported |= Frame();
    }
    ImGuiHarness::SetScancode(SDL_SCANCODE_SPACE, false);
    for (int frame = 0; frame < 3; ++frame) {
        reported |= Frame();
    }
    EXPECT_TRUE(reported);
    EXPECT_TRUE(value_) << "flipped once";
}

TEST_F(SolvaneFrontendToggleTest, TheTrackAndKnobShowTheValue) {
    // What was drawn at the right end of the switch in one colour: its horizontal extent, or nothing.
    const auto extent = [&](ImU32 colour) {
        const float f = fontSize_;
        const ImDrawList* list = ImGui::GetDrawData()->CmdLists[0];
        float minX = 1e9f;
        float maxX = -1e9f;
        for (int v = 0; v < list->VtxBuffer.Size; ++v) {
            const ImDrawVert& vertex = list->VtxBuffer[v];
            if (vertex.col == colour && vertex.pos.x > max_.x - 3.2f * f && vertex.pos.x <= max_.x &&
                vertex.pos.y >= min_.y && vertex.pos.y <= max_.y) {
                minX = std::min(minX, vertex.pos.x);
                maxX = std::max(maxX, vertex.pos.x);
            }
        }
        return std::pair<float, float>(minX, maxX);
    };
    Frame();
    const float f = fontSize_;
    const float trackX = max_.x - 3.1f * f;
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 checkMark = ImGui::GetColorU32(ImGuiCol_CheckMark);
    const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
    // Off: a border-coloured track, the knob 0.5 F into it.
    EXPECT_NEAR(extent(border).first, trackX, 1.0f);
    EXPECT_NEAR(extent(border).second, trackX + 2.2f * f, 1.0f);
    EXPECT_GT(extent(checkMark).first, extent(checkMark).second) << "no check-mark colour while off";
    EXPECT_NEAR((extent(text).first + extent(text).second) * 0.5f, trackX + 0.5f * f, 1.0f);
    EXPECT_NEAR(extent(text).second - extent(text).first, 0.68f * f, 1.5f);
    // On: the track in the check-mark colour, the knob at 1.7 F.
    value_ = true;
    Frame();
    EXPECT_NEAR(extent(checkMark).first, trackX, 1.0f);
    EXPECT_NEAR(extent(checkMark).second, trackX + 2.2f * f, 1.0f);
    EXPECT_NEAR((extent(text).first + extent(text).second) * 0.5f, trackX + 1.7f * f, 1.0f);
}

}  // namespace
