// Headless frames of the renderer GUI over a frame host with a recording rendering API: the render
// dimensions taken from "Main Game", the GUI texture table, the draw-data copy of routed rendering and
// the start-up screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frelk/gui/RastelGui.h"
#include "frelk/gui/StartupScreen.h"
#include "frelk/resource/Texture.h"
#include "tests/frelk/gui/support/RastelGuiFixture.h"
#include "tests/frelk/support/FakeGfxWindowBackend.h"
#include "tests/frelk/support/RecordingGfxRenderingAPI.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace frelk_gui_test {
namespace {

// Draws GUI frames around an interpreter whose rendering API writes each call down as text, then
// checks render sizes, texture calls, copied draw data and the start-up screen's windows. SetUp
// publishes the interpreter as the global instance before a test calls OpenGui, so the GUI can
// find it. Tests then set console variables or front-end flags, draw frames and look at the
// interpreter, the call list or ImGui's internal window state. The front-end flags are global, so
// TearDown puts back those that would change a later test's screen.
class RastelGuiFrames : public RastelGuiFixture {
protected:
    void SetUp() override {
        RastelGuiFixture::SetUp();
        interpreter_ = std::make_shared<Frelk::Interpreter>();
        interpreter_->Init(&windowBackend_, &api_, "Velloru", false, 640, 480, 0, 0);
        Frelk::GfxSetInstance(interpreter_);
        // The texture test reads the calls by index from 0, so anything recorded during Init must
        // be gone.
        api_.calls.clear();
    }
    void TearDown() override {
        SolvaneFrontend::NativeFrontendEnabled = false;
        SolvaneFrontend::StartupVisible = true;
        SolvaneFrontend::SetupVisible = false;
        SolvaneFrontend::AboutVisible = false;
        SolvaneFrontend::StartupArt = nullptr;
        // The fixture's own teardown runs while this class still holds the interpreter, which is
        // let go only afterwards.
        RastelGuiFixture::TearDown();
        interpreter_.reset();
    }
    ImVec2 MainGameRegion() {
        // The window is not checked for null, so at least one frame must have been drawn before
        // this is called.
        ImGuiWindow* window = ImGui::FindWindowByName("Main Game");
        return ImVec2(window->ContentRegionRect.GetWidth(), window->ContentRegionRect.GetHeight());
    }
    static bool WindowDrawn(const char* name) {
        ImGuiWindow* window = ImGui::FindWindowByName(name);
        // ImGui keeps windows it has seen in earlier frames, so finding one is not enough; Active
        // tells whether it is still being submitted.
        return window != nullptr && window->Active;
    }
    // ImGui recognises a press by the change between frames. The first frame sees the key go down,
    // the second sees it up, so a following PressKey counts as a new press.
    void PressKey(SDL_Scancode code) {
        vuri_test::ImGuiHarness::SetScancode(code, true);
        Frame();
        vuri_test::ImGuiHarness::SetScancode(code, false);
        Frame();
    }

    // The interpreter is given raw pointers to these two objects. They are declared before it, so
    // the member pointer to it is destroyed first.
    wexor::test::RecordingGfxRenderingAPI api_;
    wexor::test::FakeGfxWindowBackend windowBackend_;
    std::shared_ptr<Frelk::Interpreter> interpreter_;
};

TEST_F(RastelGuiFrames, RenderDimensionsFollowMainGameAndTheLowResMode) {
    OpenGui();
    Frame();
    Frame();
    const ImVec2 region = MainGameRegion();
    ASSERT_GT(region.y, 0.0f);
    // The cast cuts off any fraction, as the render size is in whole pixels.
    EXPECT_EQ(interpreter_->CurrentDimensions().width, static_cast<std::uint32_t>(region.x));
    EXPECT_EQ(interpreter_->CurrentDimensions().height, static_cast<std::uint32_t>(region.y));
    EXPECT_EQ(interpreter_->GameWindowViewport().width, static_cast<std::uint32_t>(region.x));

    Cvars().SetInteger(".LowResMode", 2);
    Frame();
    EXPECT_EQ(interpreter_->CurrentDimensions().height, 240u);
    // The height is fixed at 240 and the width keeps the region's shape: a region of 640 by 400
    // would give 640 * 240 / 400 = 384.
    EXPECT_EQ(interpreter_->CurrentDimensions().width, static_cast<std::uint32_t>(region.x * 240.0f / region.y));

    Cvars().SetInteger(".LowResMode", 0);
    Cvars().SetInteger(".AdvancedResolution.Enabled", 1);
    Cvars().SetInteger(".AdvancedResolution.VerticalResolutionToggle", 1);
    Frame();
    // The test sets no size of its own here, so these are the defaults: 480 * 16 / 9 = 853.3, cut
    // to 853.
    EXPECT_EQ(interpreter_->CurrentDimensions().width, 853u);
    EXPECT_EQ(interpreter_->CurrentDimensions().height, 480u);
}

TEST_F(RastelGuiFrames, GuiTexturesAreUploadedRecordedAndDeleted) {
    OpenGui();
    // Two pixels of four bytes each, matching the 2 by 1 size set below.
    std::vector<std::uint8_t> pixels = {10, 20, 30, 200, 40, 50, 60, 100};
    Frelk::Texture texture(nullptr);
    texture.Type = 1;
    texture.Width = 2;
    texture.Height = 1;
    texture.ImageData = pixels.data();
    texture.ImageDataSize = static_cast<std::uint32_t>(pixels.size());
    gui_->LoadGuiTexture("icon", texture, ImVec4(1.0f, 1.0f, 1.0f, 0.5f));
    // Only the type changes between the two loads, so the type alone decides that the second
    // registers nothing.
    texture.Type = 3;
    gui_->LoadGuiTexture("palette", texture, ImVec4(1.0f, 1.0f, 1.0f, 1.0f));
    // The vector owns these bytes, so the pointer is taken out before the texture is destroyed.
    texture.ImageData = nullptr;

    // An assertion, not an expectation, because the lines below index the first four calls.
    ASSERT_GE(api_.calls.size(), 4u);
    EXPECT_EQ(api_.calls[0], "NewTexture()");
    EXPECT_EQ(api_.calls[1], "SelectTexture(0,1)");
    EXPECT_EQ(api_.calls[2], "SetSamplerParameters(0,false,0,0)");
    // rfind from position 0 is a prefix test. The pixel argument is a varying value, so only the
    // start of the call and its closing size are compared.
    EXPECT_EQ(api_.calls[3].rfind("UploadTexture(", 0), 0u);
    EXPECT_NE(api_.calls[3].find(",2,1)"), std::string::npos);
    EXPECT_EQ(api_.calls.size(), 4u) << "the palette texture registers nothing";
    EXPECT_TRUE(gui_->HasTextureByName("icon"));
    EXPECT_FALSE(gui_->HasTextureByName("palette"));
    EXPECT_EQ(gui_->GetTextureSize("icon").x, 2.0f);
    EXPECT_EQ(gui_->GetTextureSize("palette").x, 0.0f);
    EXPECT_EQ(gui_->GetTextureByName("palette"), nullptr);

    // Unloading a name that was never registered must be tolerated.
    gui_->UnloadTexture("palette");
    gui_->UnloadTexture("icon");
    EXPECT_EQ(api_.calls.back(), "DeleteTexture(1)");
    EXPECT_FALSE(gui_->HasTextureByName("icon"));
}

TEST_F(RastelGuiFrames, ClonedDrawDataOutlivesTheNextFrame) {
    OpenGui();
    // A new auto-sized window is hidden on its first frame; the second draws it.
    for (int frame = 0; frame < 2; ++frame) {
        // StartDraw and EndDraw are called directly instead of Frame so that a window can be
        // submitted between them.
        Gui().StartDraw();
        ImGui::Begin("Clone source");
        ImGui::TextUnformatted("kept after the next frame");
        ImGui::End();
        Gui().EndDraw();
    }
    const ImDrawData* live = ImGui::GetDrawData();
    ASSERT_GT(live->TotalVtxCount, 0);
    // The vertices are copied by value, since the live lists are overwritten by the next frame.
    std::vector<ImDrawVert> before;
    for (int list = 0; list < live->CmdListsCount; ++list) {
        before.insert(before.end(), live->CmdLists[list]->VtxBuffer.begin(), live->CmdLists[list]->VtxBuffer.end());
    }
    const std::shared_ptr<ImDrawData> copy = Frelk::CloneImGuiDrawData(live);
    Frame();  // ImGui reuses its own lists for a frame without "Clone source".

    ASSERT_EQ(copy->TotalVtxCount, static_cast<int>(before.size()));
    std::vector<ImDrawVert> after;
    for (int list = 0; list < copy->CmdListsCount; ++list) {
        after.insert(after.end(), copy->CmdLists[list]->VtxBuffer.begin(), copy->CmdLists[list]->VtxBuffer.end());
    }
    // std::equal below takes no end for the second range, so unequal sizes would read past it.
    ASSERT_EQ(after.size(), before.size());
    // Compares position and colour; texture coordinates are left out.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin(), [](const ImDrawVert& a, const ImDrawVert& b) {
        return a.pos.x == b.pos.x && a.pos.y == b.pos.y && a.col == b.col;
    }));
    EXPECT_EQ(Frelk::CloneImGuiDrawData(nullptr), nullptr);
}

TEST_F(RastelGuiFrames, StartupScreenRegistersItsArtAndOffersSetupWithoutGameFiles) {
    OpenGui();
    SolvaneFrontend::NativeFrontendEnabled = true;
    SolvaneFrontend::GameFilesReady = false;
    Frame();
    Frame();
    EXPECT_TRUE(gui_->HasTextureByName(SolvaneFrontend::kStartupArtName));
    EXPECT_EQ(gui_->GetTextureSize(SolvaneFrontend::kStartupArtName).x,
              gui_->GetTextureSize(SolvaneFrontend::kStartupArtName).y);
    ImGuiWindow* startup = ImGui::FindWindowByName("Velloru SolVane / Startup");
    ASSERT_NE(startup, nullptr);
    EXPECT_TRUE(startup->Active);
    // The first button takes the default focus; without the game files it is "Setup".
    const ImGuiID focused = ImGui::GetCurrentContext()->NavId;
    // GetID hashes the label with the window's own id, giving the id a button submitted directly
    // in that window has.
    EXPECT_EQ(focused, startup->GetID("Setup"));
}

TEST_F(RastelGuiFrames, StartupScreenOffersStartGameOnceFilesAreReadyAndSetupOpensItsDialog) {
    OpenGui();
    SolvaneFrontend::NativeFrontendEnabled = true;
    SolvaneFrontend::GameFilesReady = true;
    Frame();
    Frame();
    ImGuiWindow* startup = ImGui::FindWindowByName("Velloru SolVane / Startup");
    ASSERT_NE(startup, nullptr);
    EXPECT_EQ(ImGui::GetCurrentContext()->NavId, startup->GetID("Start game"));
    SolvaneFrontend::GameFilesReady = false;
    SolvaneFrontend::SetupVisible = true;
    Frame();
    Frame();
    EXPECT_TRUE(WindowDrawn("Game setup"));
}

TEST_F(RastelGuiFrames, EscapeClosesTheAboutDialogButNotTheStartupScreen) {
    OpenGui();
    SolvaneFrontend::NativeFrontendEnabled = true;
    SolvaneFrontend::AboutVisible = true;
    Frame();
    Frame();
    EXPECT_TRUE(WindowDrawn("About Velloru SolVane"));
    PressKey(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(SolvaneFrontend::AboutVisible);
    // No dialog is left to close, so this second press is the one that could wrongly dismiss the
    // start-up screen.
    PressKey(SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(SolvaneFrontend::StartupVisible);
}

TEST_F(RastelGuiFrames, AnOpenGuiWindowHidesTheStartupScreenWhichReturnsAfterwards) {
    OpenGui();
    SolvaneFrontend::NativeFrontendEnabled = true;
    Gui().GetGuiWindow("Stats")->SetVisibility(true);
    Frame();
    ImGuiWindow* startup = ImGui::FindWindowByName("Velloru SolVane / Startup");
    // Null counts as hidden too: ImGui has no such window until it is first submitted.
    EXPECT_TRUE(startup == nullptr || !startup->Active);
    Gui().GetGuiWindow("Stats")->SetVisibility(false);
    Frame();
    startup = ImGui::FindWindowByName("Velloru SolVane / Startup");
    ASSERT_NE(startup, nullptr);
    EXPECT_TRUE(startup->Active);
    // The screen was held back by the open window, not dismissed: its own flag stayed set
    // throughout.
    EXPECT_TRUE(SolvaneFrontend::StartupVisible);
}

}  // namespace
}  // namespace frelk_gui_test
