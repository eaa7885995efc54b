// The "Graphics" writer against the generated documents, key order, float widening and excluded fields.

#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/settings/grass/GrassQualityPreset.h"
#include "frelk/wexor/settings/json/GrassSettingsJson.h"
#include "tests/frelk/wexor/settings/support/BusyGraphicsSettings.h"
#include "tests/frelk/wexor/settings/support/SettingsDocuments.h"

namespace Frelk::Wexor {
namespace {

// Documents run to 200 KB: report where they part instead of printing both.
void ExpectSameText(const std::string& actual, const std::string& expected) {
    if (actual == expected) return;
    std::size_t at = 0;
    // Stops at the first differing byte, or at the end of the shorter text when one is a prefix of
    // the other.
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    // Shows up to 120 bytes of context before the difference. The test for small offsets keeps the
    // unsigned subtraction from wrapping: 50 gives 0, 300 gives 180. The start never exceeds
    // either size, so substr cannot throw.
    const std::size_t from = at < 120 ? 0 : at - 120;
    ADD_FAILURE() << "documents differ at byte " << at << " (sizes " << actual.size() << " and " << expected.size()
                  << ")\n  written:  " << actual.substr(from, 200) << "\n  expected: " << expected.substr(from, 200);
}

std::vector<std::string> Keys(const nlohmann::json& object) {
    std::vector<std::string> keys;
    // The default nlohmann object is a sorted map, so the keys come out in the order in which dump
    // prints them.
    for (const auto& item : object.items())
        keys.push_back(item.key());
    return keys;
}

TEST(GraphicsSettingsJsonTest, DefaultRecordWritesTheDefaultDocument) {
    // Comparing text instead of parsed values makes key order and number formatting part of the
    // check.
    ExpectSameText(SerializeGraphicsSettings(GraphicsSettings{}).dump(),
                   Testing::ReadSettingsFixtureText("default.json"));
}

TEST(GraphicsSettingsJsonTest, BusyRecordWritesTheBusyDocument) {
    ExpectSameText(SerializeGraphicsSettings(Testing::BusyGraphicsSettings()).dump(),
                   Testing::ReadSettingsFixtureText("busy.json"));
}

TEST(GraphicsSettingsJsonTest, PrintedMembersFollowKeyOrder) {
    const nlohmann::json document = SerializeGraphicsSettings(GraphicsSettings{});
    const std::vector<std::string> top = Keys(document);
    // Must be fatal, since front and back on an empty vector are undefined.
    ASSERT_FALSE(top.empty());
    EXPECT_EQ(top.front(), "AA");
    EXPECT_EQ(top.back(), "Window");
    const std::string text = document.dump();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test that does not scan the whole text.
    EXPECT_EQ(text.rfind("{\"AA\":", 0), 0u);
    // The document is const, so indexing an absent key is undefined instead of inserting null;
    // "Grass" has to be present.
    const std::string grass = document["Grass"].dump();
    EXPECT_LT(grass.find("\"Appearance\":"), grass.find("\"Budget\":"));
    EXPECT_LT(grass.find("\"Masks\":"), grass.find("\"Sources\":"));
    EXPECT_EQ(document["SchemaVersion"], 15u);
}

TEST(GraphicsSettingsJsonTest, FloatsPrintAsTheirWidening) {
    GraphicsSettings settings;
    ApplyGrassQualityPreset(settings.Grass, GrassQuality::Low);
    const std::string text = SerializeGraphicsSettings(settings).dump();
    // 0.35f is not exactly 0.35. Widened to double, it prints the digits of the nearest float, and
    // documents that must match byte for byte depend on that.
    EXPECT_NE(text.find("\"Sharpness\":0.3499999940395355"), std::string::npos);
    // Whole floats keep their ".0" while integers such as the instance count print without it. The
    // closing brace in the next check also pins that count as the last key of its object.
    EXPECT_NE(text.find("\"DrawDistance\":600.0"), std::string::npos);
    EXPECT_NE(text.find("\"MaxInstancesPerRoom\":25000}"), std::string::npos);
}

TEST(GraphicsSettingsJsonTest, KeylessAndRuntimeOnlyFieldsNeverReachTheDocument) {
    GraphicsSettings plain;
    GraphicsSettings debugView = plain;
    // Equal documents despite different values prove that the field is not written, so it cannot
    // survive a save and load.
    debugView.Effects.MxaoDebugView = 12;
    EXPECT_EQ(SerializeGraphicsSettings(plain), SerializeGraphicsSettings(debugView));

    GrassPlacementRule own;
    GrassPlacementRule twin = own;
    twin.TwinSampleScale = 0.5f;
    twin.TwinSampleOffset = 0.25f;
    twin.TwinSourceRuleId = 9;
    EXPECT_EQ(SerializeGrassRule(own), SerializeGrassRule(twin));

    GraphicsSettings interpolated;
    interpolated.FrameRate.Mode = FrameRateMode::Interpolated2x;
    // The enum is written as its name, not its number, so renaming it would change the stored
    // format.
    EXPECT_EQ(SerializeGraphicsSettings(interpolated)["FrameRate"]["Mode"], "Interpolated2x");
}

TEST(GraphicsSettingsJsonTest, MaskObjectIsTheRuleObjectWithModeAndStrength) {
    InteractiveGrassSettings grass;
    GrassMaskRule mask;
    mask.Mode = GrassMaskMode::Custom;
    mask.Strength = 0.5f;
    mask.Rule.ActiveRects = {{0.25f, 0.5f, 0.75f, 1.0f}};
    grass.Masks.push_back(mask);
    // Copies the mask out before the temporary document is destroyed at the end of the statement;
    // at(0) throws if no mask was written.
    const nlohmann::json written = SerializeInteractiveGrassSettings(grass)["Masks"].at(0);

    nlohmann::json expected = SerializeGrassRule(mask.Rule);
    expected["Mode"] = "Custom";
    // 0.5 is exact in binary, so the widened float equals this double; a value such as 0.35f would
    // not compare equal to 0.35.
    expected["Strength"] = 0.5;
    EXPECT_EQ(written, expected);
    // Pins the number of keys, so a key added to the rule object has to be counted here too.
    EXPECT_EQ(written.size(), 15u);
    EXPECT_EQ(written["ActiveRects"].dump(), "[[0.25,0.5,0.75,1.0]]");
}

}  // namespace
}  // namespace Frelk::Wexor
