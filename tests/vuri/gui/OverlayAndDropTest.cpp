#include <imgui_internal.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/vuri/gui/support/GuiTestContext.h"
#include "tests/vuri/resource/support/LogCapture.h"
#include "tests/vuri/resource/support/ResourceTestEnvironment.h"
#include "vuri/window/FileDropMgr.h"
#include "vuri/window/gui/GameOverlay.h"

namespace {

using vuri_test::GuiTestContext;
using vuri_test::ImGuiHarness;

// The overlay on its own ImGui context, drawn as the renderer GUI draws it.
class GameOverlayTest : public testing::Test {
protected:
    void DrawFrame() {
        harness_.Frame([this] { overlay_.Draw(); });
    }
    // Alpha and top-left corner of each drawn 'Q' (the test texts carry one each).
    std::vector<ImGuiHarness::DrawnText> Marks() { return ImGuiHarness::FindGlyphs('Q'); }

    ImGuiHarness harness_;
    Vuri::GameOverlay overlay_;
};

float Alpha(ImU32 colour) {
    return static_cast<float>((colour >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f;
}

TEST_F(GameOverlayTest, ANotificationFadesOverTwentyFramesAndGoesAtTheNextPost) {
    overlay_.TextDrawNotification(1.0f, true, "Q");
    std::vector<float> alphas;
    for (int frame = 0; frame < 25; frame++) {
        DrawFrame();
        const auto marks = Marks();
        // With the shadow, each notification draws its text twice; the second is the white one.
        if (!marks.empty()) {
            ASSERT_EQ(marks.size(), 2u);
            alphas.push_back(Alpha(marks[1].colour));
        }
    }
    ASSERT_EQ(alphas.size(), 20u);
    for (size_t i = 0; i < alphas.size(); i++) {
        EXPECT_NEAR(alphas[i], 1.0f - 0.05f * static_cast<float>(i), 1.0f / 255.0f) << i;
    }
    // Kept but not drawn until the next post asks for a cleanup.
    EXPECT_EQ(overlay_.GetOverlays().size(), 1u);
    overlay_.TextDrawNotification(1.0f, false, "other");
    DrawFrame();
    EXPECT_EQ(overlay_.GetOverlays().size(), 1u);
}

TEST_F(GameOverlayTest, NotificationsStackThirtyPixelsApartFromTheBottomRight) {
    overlay_.TextDrawNotification(5.0f, false, "Q1");
    overlay_.TextDrawNotification(5.0f, false, "Q2");
    DrawFrame();
    const auto marks = Marks();
    ASSERT_EQ(marks.size(), 4u);
    std::vector<float> tops;
    for (size_t i = 1; i < marks.size(); i += 2) {
        tops.push_back(marks[i].min.y);
    }
    std::sort(tops.begin(), tops.end());
    EXPECT_FLOAT_EQ(tops[1] - tops[0], 30.0f);
    // The text's right edge sits 40 pixels in from the right; its top 40 pixels above the bottom.
    const ImVec2 size = overlay_.CalculateTextSize("Q1");
    const float lowestTop = tops[1];
    const float glyphOffset = lowestTop - (vuri_test::kHarnessDisplaySize.y - 40.0f);
    EXPECT_GE(glyphOffset, 0.0f);
    EXPECT_LT(glyphOffset, size.y);
    EXPECT_NEAR(marks[1].min.x, vuri_test::kHarnessDisplaySize.x - 40.0f - size.x, 2.0f);
}

std::string ReadBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An sfnt header (version 1.0) claiming `tables` tables, followed by `records` as given.
std::string SfntHeader(std::uint16_t tables, const std::string& records) {
    std::string bytes("\x00\x01\x00\x00", 4);
    bytes += static_cast<char>(tables >> 8);
    bytes += static_cast<char>(tables & 0xFF);
    bytes += std::string(6, '\0');
    return bytes + records;
}

// Font files from archives reach the GUI's font atlas, which trusts its data (an empty one ends the
// process on an assertion). Each unreadable file is logged with its path, control bytes escaped, and
// the overlay goes on with the fonts it has.
TEST_F(GameOverlayTest, FontFilesTheAtlasCannotReadAreLoggedByPathAndLeftOut) {
    const std::string real = ReadBytes("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
    ASSERT_GT(real.size(), 10000u);
    // One table record: tag, checksum, then offset 0 and a length of 4 KiB, past a 28-byte file.
    const std::string pastEnd = SfntHeader(1, std::string("glyf\0\0\0\0\0\0\0\0\0\0\x10\0", 16));
    struct Case {
        const char* name;
        std::string bytes;
        const char* problem;  // null when the font loads
    };
    const Case cases[] = {
        {"real", real, nullptr},
        {"empty", "", "the font file is empty"},
        {"short", std::string("\x00\x01\x00\x00", 4), "the font file is too short"},
        {"text", std::string(64, 'x'), "the file is not a TrueType or OpenType font"},
        {"directory", SfntHeader(200, std::string(16, '\0')),
         "the font's table directory runs past the end of the file"},
        {"table", pastEnd, "a table of the font lies past the end of the file"},
        {"truncated", real.substr(0, real.size() / 2), "a table of the font lies past the end of the file"},
        {"no tables", SfntHeader(0, std::string(16, '\0')), "the font lacks the tables needed to draw it"},
    };
    VuriTest::ResourceTestEnvironment resources;
    for (const Case& c : cases) {
        resources.WriteFile(std::string("res/fonts/") + c.name + "\x01.ttf", c.bytes);
    }
    resources.Start({resources.PathOf("res")});
    overlay_.Init();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VuriTest::LogCapture log;
        const std::string path = std::string("fonts/") + c.name + "\x01.ttf";
        EXPECT_NO_THROW(overlay_.LoadFont(c.name, 13.0f, path));
        overlay_.SetCurrentFont(c.name);
        if (c.problem == nullptr) {
            EXPECT_FALSE(log.Contains("Failed")) << log.Text();
            continue;
        }
        EXPECT_TRUE(log.Contains(std::string("Failed to load font ") + c.name + " from fonts/" + c.name +
                                 "\\x01.ttf: " + c.problem))
            << log.Text();
        EXPECT_TRUE(log.Contains(std::string("Failed to set current font: ") + c.name)) << log.Text();
    }
    // The atlas builds with the fonts that passed.
    EXPECT_TRUE(ImGui::GetIO().Fonts->Build());
    DrawFrame();
}

TEST_F(GameOverlayTest, TextIsDrawnVerbatimAndTheColourStackIsRestored) {
    char posted[64];
    overlay_.TextDrawNotification(1.0f, false, "%s", "100% Q %d");
    harness_.Frame([&] {
        const int colours = GImGui->ColorStack.Size;
        overlay_.TextDraw(10, 10, false, ImVec4(1, 0, 0, 1), "%s", "50% Q %s");
        EXPECT_EQ(GImGui->ColorStack.Size, colours);
        EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_Text].x, ImGui::GetStyleColorVec4(ImGuiCol_Text).x);
    });
    std::snprintf(posted, sizeof(posted), "%s", overlay_.GetOverlays().begin()->second.Value.c_str());
    EXPECT_STREQ(posted, "100% Q %d");
    const auto marks = Marks();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].colour, IM_COL32(255, 0, 0, 255));
    // The width of the drawn text is the width of the text with its percent signs.
    EXPECT_EQ(overlay_.CalculateTextSize("50% Q %s").x, overlay_.GetStringWidth("50% Q %s"));
    EXPECT_EQ(overlay_.CalculateTextSize("").x, 0.0f);
    EXPECT_EQ(overlay_.CalculateTextSize("ab##hidden", nullptr, true).x, overlay_.CalculateTextSize("ab").x);
}

// Drop handlers record what they were offered; the two "take" ones accept it.
std::vector<std::string> gOffered;
bool Refuse(char* path) {
    gOffered.push_back(std::string("refuse ") + path);
    return false;
}
bool Take(char* path) {
    gOffered.push_back(std::string("take ") + path);
    return true;
}
bool TakeToo(char* path) {
    gOffered.push_back(std::string("take-too ") + path);
    return true;
}

using FileDropTest = GuiTestContext;

TEST_F(FileDropTest, HandlersAreOfferedTheDropInOrderUntilOneTakesIt) {
    OpenWindow({}, false);
    Vuri::FileDropMgr& drops = *context_->GetFileDropMgr();
    EXPECT_TRUE(drops.RegisterDropHandler(Refuse));
    EXPECT_FALSE(drops.RegisterDropHandler(Refuse));
    EXPECT_TRUE(drops.RegisterDropHandler(Take));
    EXPECT_TRUE(drops.RegisterDropHandler(TakeToo));
    gOffered.clear();
    drops.SetDroppedFile("/a/save.bin");
    EXPECT_EQ(gOffered, (std::vector<std::string>{"refuse /a/save.bin", "take /a/save.bin"}));
    EXPECT_TRUE(Gui().GetGameOverlay()->GetOverlays().empty());

    EXPECT_TRUE(drops.UnregisterDropHandler(Take));
    EXPECT_FALSE(drops.UnregisterDropHandler(Take));
    gOffered.clear();
    EXPECT_TRUE(drops.CallHandlers());
    EXPECT_EQ(gOffered, (std::vector<std::string>{"refuse /a/save.bin", "take-too /a/save.bin"}));
}

TEST_F(FileDropTest, AnUnhandledDropIsKeptAndTheUserIsToldOnce) {
    OpenWindow({}, false);
    Vuri::FileDropMgr& drops = *context_->GetFileDropMgr();
    ASSERT_TRUE(drops.RegisterDropHandler(Refuse));
    drops.SetDroppedFile("/first");
    drops.SetDroppedFile("/second");
    EXPECT_TRUE(drops.FileDropped());
    EXPECT_STREQ(drops.GetDroppedFile(), "/second");
    const auto& overlays = Gui().GetGameOverlay()->GetOverlays();
    ASSERT_EQ(overlays.size(), 2u);
    for (const auto& [key, overlay] : overlays) {
        EXPECT_EQ(overlay.Value, "Unsupported file dropped, ignoring");
        EXPECT_EQ(overlay.Duration, 30.0f);
        EXPECT_EQ(key.rfind("NotificationID:", 0), 0u);
    }
    drops.ClearDroppedFile();
    EXPECT_FALSE(drops.FileDropped());
    EXPECT_EQ(drops.GetDroppedFile(), nullptr);
    ASSERT_TRUE(drops.UnregisterDropHandler(Refuse));
}

}  // namespace
