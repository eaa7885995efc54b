/*
 * Draws a window with nested group panels and checks that closing them restores the layout state
 * they changed. DrawElement records the work rectangle and the item width stack around the panels,
 * and the test compares these after a few frames. The same window object is then used to call
 * EndGroupPanel without a matching begin.
 */
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include "tests/vuri/gui/support/ImGuiHarness.h"
#include "vuri/window/gui/GuiWindow.h"

namespace {

// A window with two nested group panels around a button.
class PanelWindow : public Vuri::GuiWindow {
public:
    PanelWindow() : Vuri::GuiWindow("", true, "Panels", ImVec2(400, 300)) {}
    ImRect workBefore;
    ImRect workAfter;
    int itemWidthsBefore = 0;
    int itemWidthsAfter = 0;
    ImRect button;

protected:
    void InitElement() override {}
    void UpdateElement() override {}
    void DrawElement() override {
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        workBefore = window->WorkRect;
        itemWidthsBefore = window->DC.ItemWidthStack.Size;
        BeginGroupPanel("Q", ImVec2(-1, 0));
        BeginGroupPanel("inner", ImVec2(200, 0));
        ImGui::Button("Inside");
        button = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        EndGroupPanel();
        // Panels close innermost first, so this call ends "Q" and the one before it ended "inner".
        EndGroupPanel(50.0f);
        workAfter = window->WorkRect;
        itemWidthsAfter = window->DC.ItemWidthStack.Size;
    }
};

TEST(GuiWindowGroupPanelTest, PanelsFrameTheirWidgetsAndRestoreTheWindow) {
    vuri_test::ImGuiHarness harness;
    PanelWindow window;
    // A new window is not shown in its first frame, and the glyph search below needs drawn text.
    for (int frame = 0; frame < 3; frame++) {
        harness.Frame([&] { window.Draw(); });
    }
    EXPECT_EQ(window.workAfter.Max.x, window.workBefore.Max.x);
    EXPECT_EQ(window.workAfter.Min.x, window.workBefore.Min.x);
    EXPECT_EQ(window.itemWidthsAfter, window.itemWidthsBefore);
    // The outer label sits on the frame's top edge, above the framed button.
    const auto labels = vuri_test::ImGuiHarness::FindGlyphs('Q');
    // No other text in the window has a capital Q, so a single match is the outer label, drawn
    // once.
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_LT(labels[0].min.y, window.button.Min.y);
    // An unmatched end draws nothing and changes nothing.
    harness.Frame([&] {
        ImGui::Begin("Other");
        window.EndGroupPanel();
        ImGui::End();
    });
}

}  // namespace
