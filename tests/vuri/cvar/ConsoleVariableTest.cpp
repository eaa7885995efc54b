// Console variables: every type saved and loaded back, hand-written blocks, the legacy import, bad files.

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/Isolated.h"
#include "tests/vuri/resource/support/LogCapture.h"
#include "tests/vuri/support/TempDir.h"
#include "vuri/Context.h"
#include "vuri/config/Config.h"
#include "vuri/cvar/ConsoleVariable.h"

namespace {

using json = nlohmann::json;
using vuri_test::ReadFile;
using vuri_test::WriteFile;

// The store reaches the configuration and the legacy file through the engine context, whose
// application directory comes from VURI_HOME: these cases run in their own process.
class ConsoleVariableTest : public testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("vuri_console_variables");
        setenv("VURI_HOME", mDir.Path().c_str(), 1);
        setenv("XDG_DATA_HOME", mDir.Path().c_str(), 1);  // VURI_HOME has a slash: keep its folder here
    }
    void TearDown() override { Vuri::Context::DestroyInstance(); }

    // A fresh start: context, configuration, then the store (which loads at construction).
    Vuri::ConsoleVariable& Start() {
        Vuri::Context::DestroyInstance();
        Vuri::Context* context = Vuri::Context::CreateUninitializedInstance("Test", "test", "settings.json");
        EXPECT_TRUE(context->InitConfiguration());
        EXPECT_TRUE(context->InitConsoleVariables());
        return *context->GetConsoleVariables();
    }
    json SavedFile() const { return json::parse(ReadFile(mDir.Path() / "settings.json")); }

    vuri_test::TempDir mDir;
};

TEST_F(ConsoleVariableTest, GettersOnAnotherTypeGiveTheDefault) {
    Vuri::ConsoleVariable& cvars = Start();
    cvars.SetFloat("gF", 2.5f);
    cvars.SetInteger("gI", 3);
    cvars.SetColor24("gRgb", {1, 2, 3});
    cvars.SetColor("gRgba", {4, 5, 6, 7});

    EXPECT_EQ(cvars.GetInteger("gF", -1), -1);
    EXPECT_EQ(cvars.GetFloat("gI", -1.0f), -1.0f);
    EXPECT_STREQ(cvars.GetString("gI", "dflt"), "dflt");
    EXPECT_EQ(cvars.GetColor("gI", {9, 9, 9, 9}), (Color_RGBA8{9, 9, 9, 9}));
    EXPECT_EQ(cvars.GetColor("gRgb", {}), (Color_RGBA8{1, 2, 3, 255}));
    EXPECT_EQ(cvars.GetColor24("gRgba", {}), (Color_RGB8{4, 5, 6}));
    EXPECT_EQ(cvars.GetInteger("missing", 11), 11);
    EXPECT_EQ(cvars.Get("missing"), nullptr);

    cvars.SetString("gI", "now text");
    EXPECT_STREQ(cvars.GetString("gI", ""), "now text");
    EXPECT_EQ(cvars.GetInteger("gI", -1), -1);

    cvars.RegisterInteger("gF", 100);  // exists with another type: untouched
    cvars.RegisterInteger("gNew", 100);
    EXPECT_EQ(cvars.GetFloat("gF", 0), 2.5f);
    EXPECT_EQ(cvars.GetInteger("gNew", 0), 100);

    cvars.CopyVariable("gRgba", "gCopy");
    cvars.CopyVariable("gI", "gCopyText");
    cvars.SetString("gI", "changed");
    EXPECT_EQ(cvars.GetColor("gCopy", {}), (Color_RGBA8{4, 5, 6, 7}));
    EXPECT_STREQ(cvars.GetString("gCopyText", ""), "now text");
    cvars.CopyVariable("absent", "gNew");
    EXPECT_EQ(cvars.GetInteger("gNew", 0), 100);
}

TEST_F(ConsoleVariableTest, SaveLayoutAndRestartRoundTripForEveryType) {
    {
        Vuri::ConsoleVariable& cvars = Start();
        cvars.SetInteger("gX", -5);
        cvars.SetFloat("gFloat", 0.1f);
        cvars.SetString("gText", "h\xC3\xA9llo");
        cvars.SetColor("gTint", {255, 0, 10, 128});
        cvars.SetColor24("gRgb", {1, 2, 3});
        cvars.SetInteger(".VsyncEnabled", 1);
        cvars.SetString(".TextureFilter", "linear");
        cvars.SetInteger("Ctl.Port.A", 7);
        cvars.SetColor(".gDotColor", {1, 2, 3, 4});
        ASSERT_TRUE(cvars.Save());
    }
    const json file = SavedFile();
    EXPECT_EQ(file["CVars"]["gX"], -5);
    EXPECT_TRUE(file["CVars"]["gFloat"].is_number_float());
    EXPECT_EQ(file["CVars"]["gTint"], json::parse(R"({"R": 255, "G": 0, "B": 10, "A": 128, "Type": "RGBA"})"));
    EXPECT_EQ(file["CVars"]["gRgb"], json::parse(R"({"R": 1, "G": 2, "B": 3, "Type": "RGB"})"));
    EXPECT_EQ(file["CVars"][""]["VsyncEnabled"], 1);  // CVars..VsyncEnabled: a member with an empty name
    EXPECT_EQ(file["CVars"]["Ctl"]["Port"]["A"], 7);

    Vuri::ConsoleVariable& cvars = Start();  // restart: everything comes back under its own name
    EXPECT_EQ(cvars.GetInteger("gX", 0), -5);
    EXPECT_EQ(cvars.GetFloat("gFloat", 0), 0.1f);
    EXPECT_STREQ(cvars.GetString("gText", ""), "h\xC3\xA9llo");
    EXPECT_EQ(cvars.GetColor("gTint", {}), (Color_RGBA8{255, 0, 10, 128}));
    EXPECT_EQ(cvars.Get("gRgb")->Type, Vuri::ConsoleVariableType::Color24);
    EXPECT_EQ(cvars.GetColor24("gRgb", {}), (Color_RGB8{1, 2, 3}));
    EXPECT_EQ(cvars.GetInteger(".VsyncEnabled", 0), 1);
    EXPECT_STREQ(cvars.GetString(".TextureFilter", ""), "linear");
    EXPECT_EQ(cvars.GetColor(".gDotColor", {}), (Color_RGBA8{1, 2, 3, 4}));
    EXPECT_EQ(cvars.Get("VsyncEnabled"), nullptr);
    EXPECT_EQ(cvars.GetInteger("Ctl.Port.A", 0), 7);

    // A second save-restart cycle is stable.
    ASSERT_TRUE(cvars.Save());
    const json again = SavedFile();
    EXPECT_EQ(again, file);
}

TEST_F(ConsoleVariableTest, LoadsHandWrittenBlocks) {
    WriteFile(mDir.Path() / "settings.json", R"({"CVars": {
        "gOn": true, "gOff": false, "gBig": 4294967296, "gNull": null, "gList": [1, 2],
        "Ctl": {"Port": {"A": 1}},
        "": {"VsyncEnabled": 0, "Nested": {"Deep": "x"}},
        "gBadColor": {"Type": "RGBA", "R": 1, "G": 2, "B": 3},
        "gWideColor": {"Type": "RGB", "R": 256, "G": 2, "B": 3},
        "gOtherType": {"Type": "HSV", "H": 1},
        "gNeg": -3, "gF": 1.5
    }})");
    Vuri::ConsoleVariable& cvars = Start();
    EXPECT_EQ(cvars.GetInteger("gOn", -1), 1);
    EXPECT_EQ(cvars.GetInteger("gOff", -1), 0);
    EXPECT_EQ(cvars.Get("gBig"), nullptr);
    EXPECT_EQ(cvars.Get("gNull"), nullptr);
    EXPECT_EQ(cvars.Get("gList"), nullptr);
    EXPECT_EQ(cvars.Get("gList.0"), nullptr);
    EXPECT_EQ(cvars.GetInteger("Ctl.Port.A", 0), 1);
    EXPECT_EQ(cvars.GetInteger(".VsyncEnabled", -1), 0);
    EXPECT_STREQ(cvars.GetString(".Nested.Deep", ""), "x");
    EXPECT_EQ(cvars.Get("gBadColor"), nullptr);
    EXPECT_EQ(cvars.Get("gWideColor"), nullptr);
    EXPECT_STREQ(cvars.GetString("gOtherType.Type", ""), "HSV");  // not a colour: an ordinary block
    EXPECT_EQ(cvars.GetInteger("gOtherType.H", 0), 1);
    EXPECT_EQ(cvars.GetInteger("gNeg", 0), -3);
    EXPECT_EQ(cvars.GetFloat("gF", 0), 1.5f);
}

// A float beyond the float range stays readable: kept as the largest float of its sign, saved as that
// number and not as the null an infinity would become, so the next start still has it.
TEST_F(ConsoleVariableTest, FloatsBeyondTheFloatRangeAreClampedNotLost) {
    constexpr float kMax = std::numeric_limits<float>::max();
    WriteFile(mDir.Path() / "settings.json", R"({"CVars": {"gBig": 1e300, "gSmall": -1e300}})");
    {
        Vuri::ConsoleVariable& cvars = Start();
        EXPECT_EQ(cvars.GetFloat("gBig", 0), kMax);
        EXPECT_EQ(cvars.GetFloat("gSmall", 0), -kMax);
        cvars.SetFloat("gSet", std::numeric_limits<float>::infinity());
        ASSERT_TRUE(cvars.Save());
    }
    const json file = SavedFile();
    for (const char* name : {"gBig", "gSmall", "gSet"}) {
        EXPECT_TRUE(file["CVars"][name].is_number_float()) << name << ": " << file["CVars"][name];
    }
    Vuri::ConsoleVariable& cvars = Start();
    EXPECT_EQ(cvars.GetFloat("gSet", 0), kMax);
    EXPECT_EQ(cvars.GetFloat("gSmall", 0), -kMax);
}

TEST_F(ConsoleVariableTest, LegacyFileIsImportedOnceAndWins) {
    WriteFile(mDir.Path() / "settings.json", R"({"CVars": {"gInt": 1}})");
    WriteFile(mDir.Path() / "cvars.cfg",
              "gInt = 5\n"
              "gFloat = 5.5\n"
              "gString = \"abc\"\n"
              "gStringCr = \"abc\"\r\n"
              "gRgba = #FF000080\n"
              "gSix = #FF0000\r\n"
              "gBare = abc\n"
              "gBool = true\n"
              "gNoHex = #zz\n"
              "no equals sign here\n"
              "\n"
              "gExtra = 3 = 4\n"
              "gSpaced = 12 \r\n"
              ".Dotted = 2\n");
    Vuri::ConsoleVariable& cvars = Start();
    EXPECT_EQ(cvars.GetInteger("gInt", 0), 5);
    EXPECT_EQ(cvars.GetFloat("gFloat", 0), 5.5f);
    EXPECT_STREQ(cvars.GetString("gString", ""), "abc");
    EXPECT_STREQ(cvars.GetString("gStringCr", ""), "abc\r");
    EXPECT_EQ(cvars.GetColor("gRgba", {}), (Color_RGBA8{255, 0, 0, 128}));
    EXPECT_EQ(cvars.GetColor("gSix", {}), (Color_RGBA8{0, 255, 0, 0}));
    EXPECT_EQ(cvars.Get("gBare"), nullptr);
    EXPECT_EQ(cvars.Get("gBool"), nullptr);
    EXPECT_EQ(cvars.Get("gNoHex"), nullptr);
    EXPECT_EQ(cvars.Get("no equals sign here"), nullptr);
    EXPECT_EQ(cvars.GetInteger("gExtra", 0), 3);
    EXPECT_EQ(cvars.GetInteger("gSpaced", 0), 12);
    EXPECT_EQ(cvars.GetInteger(".Dotted", 0), 2);
    EXPECT_FALSE(std::filesystem::exists(mDir.Path() / "cvars.cfg"));

    ASSERT_TRUE(cvars.Save());
    Vuri::ConsoleVariable& restarted = Start();  // nothing left to import; the values came through the file
    EXPECT_EQ(restarted.GetInteger("gInt", 0), 5);
    EXPECT_EQ(restarted.GetColor("gRgba", {}), (Color_RGBA8{255, 0, 0, 128}));
    EXPECT_EQ(restarted.GetInteger(".Dotted", 0), 2);
}

TEST_F(ConsoleVariableTest, ClearVariableAndClearBlock) {
    Vuri::ConsoleVariable& cvars = Start();
    cvars.SetColor("gTint", {1, 2, 3, 4});
    cvars.SetInteger("gX", 1);
    cvars.SetInteger("Block.A", 1);
    cvars.SetInteger("Block.B", 2);
    cvars.SetInteger("Keep", 3);
    ASSERT_TRUE(cvars.Save());

    EXPECT_TRUE(cvars.ClearVariable("gX"));
    EXPECT_FALSE(cvars.ClearVariable("gTint"));  // a colour has no leaf of its own; its parts go
    EXPECT_EQ(cvars.Get("gTint"), nullptr);
    // Erased from the configuration in memory (Contains would walk past a missing last piece).
    const json stored = Vuri::Context::GetRawInstance()->GetConfig()->GetNestedJson();
    EXPECT_FALSE(stored["CVars"].contains("gX"));
    EXPECT_FALSE(stored["CVars"].contains("gTint"));
    EXPECT_EQ(stored["CVars"]["Keep"], 3);
    EXPECT_FALSE(cvars.ClearVariable("never-there"));

    cvars.ClearBlock("Block");  // saves the file, then reloads every variable from it
    EXPECT_EQ(cvars.Get("Block.A"), nullptr);
    EXPECT_EQ(cvars.GetInteger("Keep", 0), 3);
    EXPECT_EQ(cvars.Get("gX"), nullptr);
    EXPECT_FALSE(SavedFile()["CVars"].contains("Block"));
}

TEST_F(ConsoleVariableTest, TypeChangeOfASavedVariableLeavesOneValue) {
    Vuri::ConsoleVariable& cvars = Start();
    cvars.SetInteger("gSwap", 1);
    ASSERT_TRUE(cvars.Save());
    cvars.SetColor("gSwap", {1, 2, 3, 4});
    ASSERT_TRUE(cvars.Save());
    EXPECT_EQ(SavedFile()["CVars"]["gSwap"]["Type"], "RGBA");
    EXPECT_EQ(Start().GetColor("gSwap", {}), (Color_RGBA8{1, 2, 3, 4}));
}

// A folder named like the legacy file, or a legacy file that cannot be read, is skipped with a
// warning and left where it is; the store still loads.
TEST_F(ConsoleVariableTest, UnreadableLegacyFileIsSkippedWithAWarning) {
    WriteFile(mDir.Path() / "settings.json", R"({"CVars": {"gKept": 4}})");
    std::filesystem::create_directories(mDir.Path() / "cvars.cfg" / "inside");
    VuriTest::LogCapture log;
    Vuri::ConsoleVariable& cvars = Start();
    EXPECT_EQ(cvars.GetInteger("gKept", 0), 4);
    EXPECT_TRUE(log.Contains("Skipping the legacy console variables " + (mDir.Path() / "cvars.cfg").string()))
        << log.Text();
    EXPECT_TRUE(std::filesystem::is_directory(mDir.Path() / "cvars.cfg" / "inside"));
}

// The imported values are on disk as soon as the import is done, before the legacy file goes; a
// process that ends without an orderly exit keeps them. When they cannot be saved, the legacy file
// stays for the next start.
TEST_F(ConsoleVariableTest, LegacyValuesAreSavedBeforeTheLegacyFileIsDeleted) {
    WriteFile(mDir.Path() / "cvars.cfg", "gImported = 7\n");
    Start();
    EXPECT_FALSE(std::filesystem::exists(mDir.Path() / "cvars.cfg"));
    EXPECT_EQ(SavedFile()["CVars"]["gImported"], 7);  // read before any Save or exit of ours

    Vuri::Context::DestroyInstance();
    std::filesystem::remove(mDir.Path() / "settings.json");
    std::filesystem::create_directories(mDir.Path() / "settings.json" / "blocked");
    WriteFile(mDir.Path() / "cvars.cfg", "gImported = 8\n");
    VuriTest::LogCapture log;
    EXPECT_EQ(Start().GetInteger("gImported", 0), 8);
    EXPECT_EQ(ReadFile(mDir.Path() / "cvars.cfg"), "gImported = 8\n");
    EXPECT_TRUE(log.Contains("could not save them; the file is kept")) << log.Text();
}

// The variables' file is the configuration file: when it fails to parse, saving the variables
// moves it aside first instead of writing over it.
TEST_F(ConsoleVariableTest, UnparsableFileIsMovedAsideWhenTheVariablesAreSaved) {
    const std::string broken = R"({"CVars": {"gOld": 1,}})";
    WriteFile(mDir.Path() / "settings.json", broken);
    Vuri::ConsoleVariable& cvars = Start();
    EXPECT_EQ(cvars.Get("gOld"), nullptr);
    cvars.SetInteger("gNew", 2);
    ASSERT_TRUE(cvars.Save());

    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(mDir.Path())) {
        if (entry.path().filename().string().starts_with("settings.json.corrupt-")) {
            aside.push_back(entry.path());
        }
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFile(aside[0]), broken);
    EXPECT_EQ(SavedFile()["CVars"]["gNew"], 2);
}

}  // namespace
