// The front end's menu theme, its scale, the scope that applies and restores them, and the tab hints.

#include "vuri/window/gui/FrontendTheme.h"

#include <gtest/gtest.h>

#include "tests/vuri/gui/support/ImGuiHarness.h"
#include "vuri/window/gui/ImGuiCompat.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace {

using vuri_test::ImGuiHarness;

// The scale is the menu size times the height over 720, held between 0.75 and 1.5. A height of 500
// gives 0.69 and is raised to 0.75; 2160 gives 3 and is cut to 1.5; size 0.5 at 1080 gives 0.5 *
// 1.5 = 0.75.
TEST(FrontendTheme, MenuScaleFollowsTheWorkHeightWithinItsClamp) {
    struct Case {
        float menuSize;
        float height;
        float scale;
    };
    const Case cases[] = {{1.0f, 500.0f, 0.75f}, {1.0f, 720.0f, 1.0f}, {1.0f, 1080.0f, 1.5f},
                          {1.0f, 2160.0f, 1.5f}, {1.2f, 720.0f, 1.2f}, {0.5f, 1080.0f, 0.75f}};
    for (const Case& c : cases) {
        SolvaneFrontend::MenuSize = c.menuSize;
        EXPECT_FLOAT_EQ(SolvaneFrontend::MenuScale(c.height), c.scale) << c.menuSize << " " << c.height;
    }
    // MenuSize is a global, so it is put back for the tests that run later.
    SolvaneFrontend::MenuSize = 1.0f;
}

TEST(FrontendTheme, BlueStyleSetsItsValuesAndLeavesTheRest) {
    ImGuiStyle style;
    // Alpha and the plot line colour get unusual values first, so the checks at the end can tell
    // that BlueStyle left them alone.
    style.Alpha = 0.25f;
    style.Colors[ImGuiCol_PlotLines] = ImVec4(0.1f, 0.2f, 0.3f, 0.4f);
    SolvaneFrontend::BlueStyle(style);
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_WindowBg].z, 0.051f);
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_NavCursor].y, 0.67f);
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_Border].w, 0.70f);
    EXPECT_FLOAT_EQ(style.FrameRounding, 7.0f);
    EXPECT_FLOAT_EQ(style.WindowPadding.x, 18.0f);
    EXPECT_FLOAT_EQ(style.Alpha, 0.25f);
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_PlotLines].w, 0.4f);
}

TEST(FrontendTheme, MenuStyleScopeScalesThenRestoresTheStyleAndFontScale) {
    ImGuiHarness harness;
    harness.Frame([] {
        const ImGuiStyle before = ImGui::GetStyle();
        {
            // The scope works through its lifetime: the constructor applies the scaled theme and
            // the closing brace restores the old one. At scale 2 the theme's rounding of 7 becomes
            // 14.
            const SolvaneFrontend::MenuStyleScope scope(2.0f);
            EXPECT_FLOAT_EQ(ImGui::GetStyle().FrameRounding, 14.0f);
            EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, 40.0f / 64.0f);
        }
        EXPECT_FLOAT_EQ(ImGui::GetStyle().FrameRounding, before.FrameRounding);
        EXPECT_FLOAT_EQ(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x, before.Colors[ImGuiCol_WindowBg].x);
        EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, 1.0f);
    });
}

TEST(FrontendTheme, TabHintsShowOnlyUntilTheirDeadline) {
    ImGuiHarness harness;
    struct Case {
        std::int64_t offset;
        bool drawn;
    };
    // The deadline is 100 ms ahead in one case, leaving time for the frame to run, and already
    // past in the other.
    for (const Case c : {Case{100, true}, Case{-1, false}}) {
        SolvaneFrontend::TabHintsUntil = SolvaneFrontend::SteadyMilliseconds() + c.offset;
        harness.Frame([&] {
            SolvaneFrontend::DrawTabHints();
            // Vertices in the foreground draw list show whether anything was drawn.
            EXPECT_EQ(ImGui::GetForegroundDrawList()->VtxBuffer.Size > 0, c.drawn) << c.offset;
        });
    }
    // Resets the global deadline so that no hints appear in later tests.
    SolvaneFrontend::TabHintsUntil = 0;
}

}  // namespace
