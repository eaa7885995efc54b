// The settings window's two-column controller navigation: which keys move the focus between the
// category column and the page, which close the window, and when nothing is handled.

#include "vuri/window/gui/SettingsNavigation.h"

#include <SDL_scancode.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include "tests/vuri/gui/support/ImGuiHarness.h"

namespace {

using vuri_test::ImGuiHarness;

// One nav_ lives through the whole test, so whether a column keeps the focus depends on the frames
// run before. The request flags are read after Frame() returns, once End has run.
class SettingsNavigationTest : public testing::Test {
protected:
    // One frame of a host window with the two columns, bracketed by Begin and End.
    void Frame(bool begin = true) {
        harness_.Frame([&] {
            // With begin false the host window is still drawn and ImGui's frame count still
            // advances, but nav_ sees neither Begin nor End. To the navigation that is a frame
            // without the settings window.
            if (begin) {
                nav_.Begin(force_);
            }
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImVec2(600.0f, 400.0f));
            ImGui::Begin("Settings host");
            ImGui::BeginChild("categories", ImVec2(200.0f, 0.0f));
            // GetCurrentWindow returns the child just between BeginChild and EndChild, so each
            // pointer is taken inside its own column, and again in every frame.
            nav_.categoriesWindow = ImGui::GetCurrentWindow();
            ImGui::Button("General");
            ImGui::EndChild();
            ImGui::SameLine();
            ImGui::BeginChild("page");
            nav_.pageWindow = ImGui::GetCurrentWindow();
            ImGui::Button("Option");
            // The popup id depends on the window it is opened in, so OpenPopup and BeginPopup both
            // run inside the page. The IsPopupOpen check keeps it from being reopened in every
            // frame.
            if (openPopup_ && !ImGui::IsPopupOpen("choices")) {
                ImGui::OpenPopup("choices");
            }
            if (ImGui::BeginPopup("choices")) {
                ImGui::Selectable("one");
                ImGui::EndPopup();
            }
            ImGui::EndChild();
            ImGui::End();
            if (begin) {
                nav_.End();
            }
        });
    }
    // Frames with the key going down, checked on that frame, then up.
    void Press(SDL_Scancode key) {
        // The key state has to change before Frame, because NewFrame works out from it which keys
        // have just gone down.
        ImGuiHarness::SetScancode(key, true);
        Frame();
    }
    void Release(SDL_Scancode key) {
        ImGuiHarness::SetScancode(key, false);
        Frame();
    }

    ImGuiHarness harness_;
    SolvaneFrontend::SettingsNavigation nav_;
    bool force_ = true;
    bool openPopup_ = false;
};

TEST_F(SettingsNavigationTest, KeysPerColumn) {
    struct Case {
        const char* name;
        int side;
        SDL_Scancode key;
        bool focusCategories;
        bool focusPage;
        bool goBack;
    };
    const Case cases[] = {
        {"Escape in the categories closes", 0, SDL_SCANCODE_ESCAPE, false, false, true},
        {"Escape in the page returns to the categories", 1, SDL_SCANCODE_ESCAPE, true, false, false},
        {"Left in the page", 1, SDL_SCANCODE_LEFT, true, false, false},
        {"Right in the categories", 0, SDL_SCANCODE_RIGHT, false, true, false},
        {"Left in the categories does nothing", 0, SDL_SCANCODE_LEFT, false, false, false},
        {"Right in the page does nothing", 1, SDL_SCANCODE_RIGHT, false, false, false},
    };
    for (const Case& c : cases) {
        Frame();
        Frame();
        // Side 0 is the categories and 1 the page. Setting it by hand after the two settling
        // frames keeps a case independent of the column the previous one ended in.
        nav_.focusSide = c.side;
        Press(c.key);
        EXPECT_EQ(nav_.focusCategoriesRequested, c.focusCategories) << c.name;
        EXPECT_EQ(nav_.focusPageRequested, c.focusPage) << c.name;
        EXPECT_EQ(nav_.goBackRequested, c.goBack) << c.name;
        Release(c.key);
        EXPECT_FALSE(nav_.goBackRequested || nav_.focusPageRequested) << c.name << ": requests last one frame";
    }
}

TEST_F(SettingsNavigationTest, NothingIsHandledWhileAPopupIsOpen) {
    openPopup_ = true;
    // The first frame opens the popup, so in the second it is already open when Begin runs. Escape
    // on side 0 would otherwise request closing, as the first case of KeysPerColumn shows.
    Frame();
    Frame();
    nav_.focusSide = 0;
    Press(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(nav_.goBackRequested);
    EXPECT_FALSE(nav_.focusCategoriesRequested);
}

TEST_F(SettingsNavigationTest, AWindowNotDrawnLastFrameStartsOverInTheCategories) {
    Frame();
    Frame();
    nav_.focusSide = 1;
    // Begin ran in the frame before as well, so side 1 is kept and nothing is requested.
    Frame();
    EXPECT_FALSE(nav_.focusCategoriesRequested);
    EXPECT_EQ(nav_.focusSide, 1);
    Frame(false);
    Frame();
    EXPECT_TRUE(nav_.focusCategoriesRequested);
    EXPECT_EQ(nav_.focusSide, 0);
}

TEST_F(SettingsNavigationTest, WithoutForceOnlyGamepadInputActivates) {
    force_ = false;
    Frame();
    Frame();
    EXPECT_FALSE(nav_.navigationActive);
    Press(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(nav_.goBackRequested);
}

}  // namespace
