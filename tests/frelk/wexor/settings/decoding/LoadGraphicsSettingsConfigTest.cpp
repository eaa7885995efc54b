// The graphics settings of a whole configuration document: a "Graphics" member decides alone; without one
// the legacy "Window" and "CVars" keys are imported, flat names before the "gSettings" group.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/settings/decoding/GraphicsSettingsConfig.h"
#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "tests/frelk/wexor/settings/support/SettingsDocuments.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;

// The whole issue list expected after an import that needed no repair. ExpectImport compares full
// lists, so an extra notice from normalisation fails a row just as a missing one does.
const Lines kMigrated{"Graphics: legacy Window/CVar settings migrated"};

// FXAA in the base shows that an imported sample count of 1 switches anti-aliasing off. The two other
// values are those validation gives a Custom record, so that an import's normalisation keeps the base.
GraphicsSettings Base() {
    GraphicsSettings settings;
    settings.AA.Mode = AntiAliasingMode::FXAA;
    settings.Effects.SurfaceLighting = SurfaceLightingMode::NativePBR;
    settings.Grass.Performance.LodReferenceDistance = 1.0f;
    return settings;
}

// The same root with every flat console variable ("gName") moved into the "gSettings" group ("Name").
json Grouped(json root) {
    // When the root object has no "CVars", operator[] inserts a null, which has no items; the
    // empty root is thus rerun with an empty group.
    json& cvars = root["CVars"];
    // Collected apart because cvars refers into the tree being walked and may be replaced only
    // after the loop. {"gMSAAValue": 4} ends as {"gSettings": {"MSAAValue": 4}}. A nested object
    // such as "gAdvancedResolution" moves whole, and only its own name loses the first letter.
    json group = json::object();
    for (const auto& [name, value] : cvars.items())
        group[name.substr(1)] = value;
    cvars = {{"gSettings", group}};
    return root;
}

struct LegacyCase {
    const char* name;
    std::string root;
    std::function<void(GraphicsSettings&)> imported;  // empty: nothing imported, the base comes back untouched
    // Must be false for a root that is not an object, since Grouped cannot index it by key. Rows
    // with only "Window" keys turn it off too, having no console variable to move.
    bool bothLayouts = true;                          // also run with the console variables grouped
};

// Loads root over Base() and builds the expected record from a second Base() with the row's edits,
// then compares the two as a whole. A key that also disturbs a setting the row does not mention
// therefore fails.
void ExpectImport(const LegacyCase& row, const json& root) {
    const GraphicsSettingsLoadResult result = LoadGraphicsSettingsConfig(root, Base());
    GraphicsSettings expected = Base();
    // An empty function and a lambda with an empty body mean different things. "width without
    // height" has the lambda: its vsync value equals the base but is still imported, so the flags,
    // the Custom preset and the notice are expected.
    if (!row.imported) {
        EXPECT_EQ(Testing::IssueLines(result.Issues), Lines{});
        EXPECT_FALSE(result.Loaded || result.Changed || result.LegacyMigrated || result.NewerSchemaPreserved);
    } else {
        row.imported(expected);
        expected.Preset = GraphicsPreset::Custom;
        EXPECT_EQ(Testing::IssueLines(result.Issues), kMigrated);
        EXPECT_TRUE(result.Loaded && result.Changed && result.LegacyMigrated);
        EXPECT_FALSE(result.NewerSchemaPreserved);
    }
    const json actual = SerializeGraphicsSettings(result.Settings);
    const json wanted = SerializeGraphicsSettings(expected);
    // Keys of a json object are kept sorted, so equal records give equal text. The diff is a JSON
    // Patch from wanted to actual, built only on failure, and it names just the entries that
    // differ.
    EXPECT_EQ(actual.dump(), wanted.dump()) << json::diff(wanted, actual).dump();
}

void Output(GraphicsSettings& settings, std::uint32_t width, std::uint32_t height) {
    settings.Output.Width = width;
    settings.Output.Height = height;
}

// Sample count and mode move together in an import: 4 samples select MSAA, while 1 selects Off and
// so replaces the FXAA of Base().
void Msaa(GraphicsSettings& settings, std::uint8_t samples, AntiAliasingMode mode) {
    settings.AA.MsaaSamples = samples;
    settings.AA.Mode = mode;
}

TEST(LoadGraphicsSettingsConfigTest, LegacyKeysInBothLayouts) {
    // This fragment leaves the "gAdvancedResolution" object open. Each row that uses it appends
    // the pixel count and ratio members, then closes three levels with "}}}": this object, "CVars"
    // and the root.
    const std::string advanced = R"("gAdvancedResolution": {"Enabled": true, "VerticalResolutionToggle": true)";
    // Width is the line count times X / Y, rounded: 1080 * 16 / 9 = 1920, 1080 * 4 / 3 = 1440, and
    // 721 * 3 / 2 = 1081.5, which becomes 1082. A ratio member given as text is passed over for
    // its default. When the product is no usable 32-bit width, as with a zero divisor or
    // 4294967295 * 16 / 9, the "Window" size is taken instead. A sample count of 256 would be 0 in
    // eight bits; it is refused, not wrapped.
    const std::vector<LegacyCase> cases = {
        {"empty root", R"({})", {}},
        {"array root", R"([{"CVars": {"gVsyncEnabled": 0}}])", {}, false},
        {"text root", R"("CVars")", {}, false},
        {"vsync only", R"({"CVars": {"gVsyncEnabled": 0}})", [](GraphicsSettings& s) { s.Presentation.VSync = false; }},
        {"fullscreen", R"({"Window": {"Fullscreen": {"Enabled": true}}})",
         [](GraphicsSettings& s) { s.Window.Mode = WindowMode::ExclusiveFullscreen; }, false},
        {"fullscreen as an integer",
         R"({"Window": {"Fullscreen": {"Enabled": 1}}, "CVars": {"gSdlWindowedFullscreen": false}})",
         [](GraphicsSettings& s) { s.Window.Mode = WindowMode::ExclusiveFullscreen; }},
        {"windowed fullscreen",
         R"({"Window": {"Fullscreen": {"Enabled": true}}, "CVars": {"gSdlWindowedFullscreen": 1}})",
         [](GraphicsSettings& s) { s.Window.Mode = WindowMode::Borderless; }},
        {"fullscreen off still imports", R"({"Window": {"Fullscreen": {"Enabled": false}}})",
         [](GraphicsSettings& s) { s.Window.Mode = WindowMode::Windowed; }, false},
        {"fullscreen given as text", R"({"Window": {"Fullscreen": {"Enabled": "true"}}})", {}, false},
        {"1080 lines at the default 16:9", "{\"CVars\": {" + advanced + R"(, "VerticalPixelCount": 1080}}})",
         [](GraphicsSettings& s) { Output(s, 1920, 1080); }},
        {"1080 lines at 4:3",
         "{\"CVars\": {" + advanced + R"(, "VerticalPixelCount": 1080, "AspectRatioX": 4, "AspectRatioY": 3}}})",
         [](GraphicsSettings& s) { Output(s, 1440, 1080); }},
        {"721 lines at 3:2 round half away",
         "{\"CVars\": {" + advanced + R"(, "VerticalPixelCount": 721, "AspectRatioX": 3, "AspectRatioY": 2.0}}})",
         [](GraphicsSettings& s) { Output(s, 1082, 721); }},
        {"non-finite ratio falls to the default",
         "{\"CVars\": {" + advanced + R"(, "VerticalPixelCount": 1080, "AspectRatioX": "21"}}})",
         [](GraphicsSettings& s) { Output(s, 1920, 1080); }},
        {"zero ratio takes the window size",
         "{\"Window\": {\"Width\": 1600, \"Height\": 900}, \"CVars\": {" + advanced +
             R"(, "VerticalPixelCount": 1080, "AspectRatioY": 0}}})",
         [](GraphicsSettings& s) { Output(s, 1600, 900); }},
        {"toggle off takes the window size",
         R"({"Window": {"Width": 1600, "Height": 900}, "CVars": {"gAdvancedResolution": {"Enabled": true,
             "VerticalResolutionToggle": false, "VerticalPixelCount": 1080}}})",
         [](GraphicsSettings& s) { Output(s, 1600, 900); }},
        {"width too large for 32 bits takes the window size",
         "{\"Window\": {\"Width\": 1600, \"Height\": 900}, \"CVars\": {" + advanced +
             R"(, "VerticalPixelCount": 4294967295, "AspectRatioX": 16, "AspectRatioY": 9}}})",
         [](GraphicsSettings& s) { Output(s, 1600, 900); }},
        {"enormous ratio takes the window size",
         "{\"Window\": {\"Width\": 1600, \"Height\": 900}, \"CVars\": {" + advanced +
             R"(, "VerticalPixelCount": 1080, "AspectRatioX": 3e38, "AspectRatioY": 1e-30}}})",
         [](GraphicsSettings& s) { Output(s, 1600, 900); }},
        {"window size", R"({"Window": {"Width": 1600, "Height": 900}})",
         [](GraphicsSettings& s) { Output(s, 1600, 900); }, false},
        {"fullscreen size", R"({"Window": {"Width": 800, "Height": 600,
             "Fullscreen": {"Enabled": true, "Width": 2560, "Height": 1440}}})",
         [](GraphicsSettings& s) {
             s.Window.Mode = WindowMode::ExclusiveFullscreen;
             // With fullscreen enabled the size inside "Fullscreen" is used, and the outer 800 by
             // 600 is passed over.
             Output(s, 2560, 1440);
         },
         false},
        {"width without height", R"({"Window": {"Width": 1600}, "CVars": {"gVsyncEnabled": true}})",
         [](GraphicsSettings&) {}},
        {"width without height alone", R"({"Window": {"Width": 1600}})", {}, false},
        {"height out of range", R"({"Window": {"Width": 1600, "Height": 4294967296}})", {}, false},
        {"render scale", R"({"CVars": {"gInternalResolution": 1.5}})",
         [](GraphicsSettings& s) { s.RenderScale = 1.5f; }},
        {"msaa 4", R"({"CVars": {"gMSAAValue": 4}})", [](GraphicsSettings& s) { Msaa(s, 4, AntiAliasingMode::MSAA); }},
        {"msaa 1", R"({"CVars": {"gMSAAValue": 1}})", [](GraphicsSettings& s) { Msaa(s, 1, AntiAliasingMode::Off); }},
        {"msaa 256", R"({"CVars": {"gMSAAValue": 256}})", {}},
        {"msaa 2.0", R"({"CVars": {"gMSAAValue": 2.0}})", {}},
    };
    for (const LegacyCase& row : cases) {
        SCOPED_TRACE(row.name);
        const json root = json::parse(row.root);
        ExpectImport(row, root);
        if (row.bothLayouts) {
            SCOPED_TRACE("grouped");
            ExpectImport(row, Grouped(root));
        }
    }
}

TEST(LoadGraphicsSettingsConfigTest, FlatNamesComeBeforeTheGroup) {
    // A usable flat value wins even when it is false or 0; an unusable one gives way to the group.
    // The choice is made per key, not per object: the last row takes 4:3 from the flat switches
    // and 600 lines from the group, giving 600 * 4 / 3 = 800, where the group's own 16:9 would
    // give 1067.
    const std::vector<LegacyCase> cases = {
        {"msaa 256 falls to the group", R"({"CVars": {"gMSAAValue": 256, "gSettings": {"MSAAValue": 8}}})",
         [](GraphicsSettings& s) { Msaa(s, 8, AntiAliasingMode::MSAA); }},
        {"msaa 2.0 falls to the group", R"({"CVars": {"gMSAAValue": 2.0, "gSettings": {"MSAAValue": 2}}})",
         [](GraphicsSettings& s) { Msaa(s, 2, AntiAliasingMode::MSAA); }},
        {"render scale as text falls to the group",
         R"({"CVars": {"gInternalResolution": "1.5", "gSettings": {"InternalResolution": 1.5}}})",
         [](GraphicsSettings& s) { s.RenderScale = 1.5f; }},
        {"flat vsync wins", R"({"CVars": {"gVsyncEnabled": false, "gSettings": {"VsyncEnabled": true}}})",
         [](GraphicsSettings& s) { s.Presentation.VSync = false; }},
        {"flat windowed fullscreen wins", R"({"Window": {"Fullscreen": {"Enabled": true}},
             "CVars": {"gSdlWindowedFullscreen": 0, "gSettings": {"SdlWindowedFullscreen": 1}}})",
         [](GraphicsSettings& s) { s.Window.Mode = WindowMode::ExclusiveFullscreen; }},
        {"switches from both places",
         R"({"CVars": {"gAdvancedResolution": {"Enabled": true, "AspectRatioX": 4, "AspectRatioY": 3},
             "gSettings": {"AdvancedResolution": {"VerticalResolutionToggle": 1, "VerticalPixelCount": 600,
             "AspectRatioX": 16, "AspectRatioY": 9}}}})",
         [](GraphicsSettings& s) { Output(s, 800, 600); }},
    };
    for (const LegacyCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Not rerun through Grouped, which would move "gSettings" itself into the new group under
        // the name "Settings".
        ExpectImport(row, json::parse(row.root));
    }
}

TEST(LoadGraphicsSettingsConfigTest, GeneratedConfigurationsImportEveryKey) {
    for (const char* name : {"config/legacy-flat.json", "config/legacy-grouped.json"}) {
        SCOPED_TRACE(name);
        const LegacyCase row{name, "", [](GraphicsSettings& s) {
                                 s.Window.Mode = WindowMode::Borderless;
                                 // 1080 * 21 / 9 = 2520, whereas the default 16:9 would give 1920,
                                 // so a ratio left at its default fails here.
                                 Output(s, 2520, 1080);
                                 s.RenderScale = 1.5f;
                                 Msaa(s, 4, AntiAliasingMode::MSAA);
                                 s.Presentation.VSync = false;
                             }};
        ExpectImport(row, Testing::ReadSettingsFixture(name));
    }
}

// A "Graphics" member of any type is decoded as the stored block, and the legacy keys are never looked at.
TEST(LoadGraphicsSettingsConfigTest, GraphicsMemberDecidesAlone) {
    // If these keys were read, vsync would be off and the size 1600 by 900. Vsync still on and a
    // width of 1280 show below that they were not.
    const json legacy = json::parse(R"({"CVars": {"gVsyncEnabled": 0}, "Window": {"Width": 1600, "Height": 900}})");

    GraphicsSettings base = Base();
    base.Preset = GraphicsPreset::Custom;  // not Authentic, whose look normalisation would enforce
    json root = legacy;
    root["Graphics"] = 3;
    GraphicsSettingsLoadResult result = LoadGraphicsSettingsConfig(root, base);
    EXPECT_EQ(Testing::IssueLines(result.Issues), Lines{"Graphics: graphics settings block is not an object"});
    EXPECT_TRUE(result.Loaded && result.Changed);
    EXPECT_FALSE(result.LegacyMigrated);
    EXPECT_TRUE(result.Settings.Presentation.VSync);
    EXPECT_EQ(result.Settings.Output.Width, 1280u);

    // A complete block now replaces the number in the same root. It must survive decoding and
    // serialising unchanged and without issues, even with legacy keys beside it.
    root["Graphics"] = Testing::CurrentGraphicsDocument();
    result = LoadGraphicsSettingsConfig(root, base);
    EXPECT_EQ(Testing::IssueLines(result.Issues), Lines{});
    EXPECT_EQ(SerializeGraphicsSettings(result.Settings), Testing::CurrentGraphicsDocument());

    // A null member is present too; treating it as absent would import the legacy keys and switch
    // vsync off.
    root["Graphics"] = nullptr;
    result = LoadGraphicsSettingsConfig(root, base);
    EXPECT_FALSE(result.LegacyMigrated);
    EXPECT_TRUE(result.Settings.Presentation.VSync);
}

// An import is normalised like a decoded block: a value out of range is repaired after the notice.
TEST(LoadGraphicsSettingsConfigTest, ImportIsNormalised) {
    // 1e300 is a finite double but far beyond the float range. The import accepts it, as the
    // migration notice shows with no other key present, and normalisation repairs it afterwards.
    const GraphicsSettingsLoadResult result =
        LoadGraphicsSettingsConfig(json::parse(R"({"CVars": {"gInternalResolution": 1e300}})"), Base());
    // Fatal, because the next two checks index the issue list.
    ASSERT_GE(result.Issues.size(), 2u);
    EXPECT_EQ(Testing::IssueLines(result.Issues)[0], kMigrated[0]);
    EXPECT_EQ(Testing::IssueLines(result.Issues)[1], "Graphics: out-of-range settings normalized");
    // A loose bound: it leaves the exact repaired value open, but infinity or NaN would fail.
    EXPECT_LT(result.Settings.RenderScale, 1e30f);
}

TEST(LoadGraphicsSettingsConfigTest, ShouldPersistOnlyWithoutAnyReason) {
    // Of the four combinations this is the one that allows writing; either argument alone is
    // enough to hold the settings back.
    EXPECT_TRUE(ShouldPersistGraphicsSettings(false, false));
    EXPECT_FALSE(ShouldPersistGraphicsSettings(true, false));
    EXPECT_FALSE(ShouldPersistGraphicsSettings(false, true));
    EXPECT_FALSE(ShouldPersistGraphicsSettings(true, true));
}

}  // namespace
}  // namespace Frelk::Wexor
