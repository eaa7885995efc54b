// The settings records: copies, moves, the presentation value, reflection profiles and name tables.

#include "frelk/wexor/settings/records/GraphicsSettings.h"

#include <string>

#include <gtest/gtest.h>

#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "frelk/wexor/settings/records/PresentationSettingsValue.h"
#include "frelk/wexor/settings/records/ReflectionMaterials.h"
#include "frelk/wexor/settings/json/SettingsNames.h"
#include "tests/frelk/wexor/settings/support/BusyGraphicsSettings.h"

namespace Frelk::Wexor {
namespace {

// Copies are edited in nested lists and strings, and the source is then compared as a whole
// document. That catches a shared buffer at any depth that the document covers.
TEST(GraphicsSettingsTest, CopiesShareNothing) {
    GraphicsSettings source = Testing::BusyGraphicsSettings();
    source.RenderScale = 1.5f;  // a NaN never compares equal, so keep the documents comparable
    source.Effects.Reflections.MaxDistance = 1500.0f;
    const nlohmann::json before = SerializeGraphicsSettings(source);

    GraphicsSettings copy = source;
    // These sizes are asserted, not just expected, because Sources[0] is indexed further down.
    ASSERT_EQ(copy.Grass.Sources.size(), 256u);
    ASSERT_EQ(copy.Grass.Masks.size(), 256u);
    for (GrassPlacementRule& rule : copy.Grass.Sources) {
        rule.Target.AssetName += " (copy)";
        // The extra rectangle makes the inner vector grow as well, so rules that shared their
        // rectangle lists would show up in the source.
        rule.ActiveRects.push_back({0.0f, 0.0f, 1.0f, 1.0f});
    }
    for (GrassMaskRule& mask : copy.Grass.Masks) {
        mask.Rule.Target.AssetName = "changed";
        mask.Rule.ActiveRects.clear();
    }
    copy.GrassSavedPreset.Sources.clear();
    copy.Effects.Reflections.Materials[0].Target.ContentHash = 5;
    // 300 characters are too many for a string's inline buffer, so this one has to own heap
    // memory, while the next line empties its neighbour.
    copy.TexturePacks.Vavare.LoadDirectory.assign(300, 'x');
    copy.TexturePacks.Vavare.DumpDirectory.clear();

    EXPECT_EQ(SerializeGraphicsSettings(source), before);

    GraphicsSettings assigned;
    assigned = copy;
    assigned.Grass.Sources[0].ActiveRects.clear();
    // The single rectangle is the one pushed onto copy above. Clearing the list in assigned must
    // not reach back into the object it was assigned from.
    EXPECT_EQ(copy.Grass.Sources[0].ActiveRects.size(), 1u);

    GraphicsSettings& alias = assigned;
    // Self-assignment through a reference. An assignment that released its own lists before
    // reading the other side would end with 0 sources here instead of 256.
    assigned = alias;
    EXPECT_EQ(assigned.Grass.Sources.size(), 256u);
}

TEST(GraphicsSettingsTest, MovingAGrassBlockEmptiesTheSourceLists) {
    InteractiveGrassSettings source = Testing::BusyGraphicsSettings().Grass;
    InteractiveGrassSettings target;
    target = std::move(source);
    EXPECT_EQ(target.Sources.size(), 256u);
    EXPECT_EQ(target.Masks.size(), 256u);
    // The standard leaves a moved-from container valid but, in general, with unspecified contents.
    // This test asks for more: both lists must really be empty afterwards.
    EXPECT_TRUE(source.Sources.empty());  // NOLINT(bugprone-use-after-move): the move is the point
    EXPECT_TRUE(source.Masks.empty());
    // Plain numbers are copied by a move and not reset, so source and target still agree on the
    // seed.
    EXPECT_EQ(source.Generation.Seed, target.Generation.Seed);
}

TEST(GraphicsSettingsTest, MoveConstructionTakesEveryFieldAndEmptiesTheSourceTexts) {
    GraphicsSettings source = Testing::BusyGraphicsSettings();
    source.RenderScale = 1.5f;  // a NaN never compares equal, so keep the documents comparable
    source.Effects.Reflections.MaxDistance = 1500.0f;
    source.TexturePacks.Vavare.LoadDirectory = "packs";  // short enough to live inside the string
    // Together with the short text above this covers both storage forms of a string: one held
    // inline, whose characters are copied on a move, and one on the heap, whose buffer can be
    // handed over.
    source.TexturePacks.Vavare.DumpDirectory.assign(300, 'd');
    ASSERT_FALSE(source.GrassSavedPreset.Sources.empty());
    ASSERT_FALSE(source.Effects.Reflections.Materials.empty());
    // Taken before the move, since the source can no longer describe the full settings afterwards.
    const nlohmann::json before = SerializeGraphicsSettings(source);

    const GraphicsSettings moved(std::move(source));
    EXPECT_EQ(SerializeGraphicsSettings(moved), before);
    // NOLINTBEGIN(bugprone-use-after-move): the moved-from state is the point
    EXPECT_TRUE(source.TexturePacks.Vavare.LoadDirectory.empty());
    EXPECT_TRUE(source.TexturePacks.Vavare.DumpDirectory.empty());
    EXPECT_TRUE(source.Grass.Sources.empty());
    EXPECT_TRUE(source.Grass.Masks.empty());
    EXPECT_TRUE(source.GrassSavedPreset.Sources.empty());
    EXPECT_TRUE(source.GrassSavedPreset.Masks.empty());
    EXPECT_TRUE(source.Effects.Reflections.Materials.empty());
    // NOLINTEND(bugprone-use-after-move)
}

TEST(GraphicsSettingsTest, PresentationValueRoundTripsAndTouchesNothingElse) {
    GraphicsSettings settings = Testing::BusyGraphicsSettings();
    settings.RenderScale = 1.5f;
    settings.Effects.Reflections.MaxDistance = 1500.0f;
    const GraphicsSettings before = settings;

    // Extreme inputs on purpose: a window mode without a name, a zero width and the largest 32-bit
    // height. The setter and getter have to pass them through raw, so any clamping or repair would
    // break the round trip.
    const PresentationSettingsValue value{static_cast<WindowMode>(7), 0, 4294967295u, true};
    SetPresentationSettings(settings, value);
    EXPECT_EQ(GetPresentationSettings(settings), value);
    // Refresh rate and display sit beside the fields being written but are not part of the value,
    // so they keep what the busy settings gave them.
    EXPECT_EQ(settings.Output.RefreshRate, 144u);
    EXPECT_EQ(settings.Window.Display, 2u);

    // Built from the untouched copy by changing just the four fields of the value. Any further
    // field the setter wrote would make the two documents differ.
    GraphicsSettings expected = before;
    expected.Window.Mode = value.mode;
    expected.Output.Width = value.width;
    expected.Output.Height = value.height;
    expected.Presentation.VSync = value.vsync;
    EXPECT_EQ(SerializeGraphicsSettings(settings), SerializeGraphicsSettings(expected));

    const GraphicsSettings copied = settings;
    EXPECT_EQ(static_cast<int>(GetPresentationSettings(copied).mode), 7);
}

TEST(GraphicsSettingsTest, ReflectionProfilesBringTheirDefaults) {
    struct Case {
        std::uint8_t profile;
        float reflectivity, roughness;
    };
    // Profiles 0, 1 and 2 have their own pairs, while 3, 7 and 255 all get 0.65 and 0.35. A number
    // outside the known profiles therefore still yields usable defaults.
    const Case cases[] = {{0, 0.78f, 0.10f}, {1, 0.88f, 0.22f}, {2, 0.58f, 0.32f},
                          {3, 0.65f, 0.35f}, {7, 0.65f, 0.35f}, {255, 0.65f, 0.35f}};
    for (const Case& c : cases) {
        // Reflectivity and roughness start at 0, which no row expects, so a value that was not
        // written cannot pass by accident.
        ReflectionMaterialRule rule{9, {0x1a, 64, 64, 7}, ReflectionMaterialProfile::Water, 0.0f, 0.0f};
        ApplyReflectionMaterialProfileDefaults(rule, static_cast<ReflectionMaterialProfile>(c.profile));
        // The profile is stored as given, even 255. Only the two numbers fall back.
        EXPECT_EQ(static_cast<int>(rule.Profile), c.profile);
        EXPECT_EQ(rule.Reflectivity, c.reflectivity) << int(c.profile);
        EXPECT_EQ(rule.Roughness, c.roughness) << int(c.profile);
        EXPECT_EQ(rule.RuleId, 9u);
        EXPECT_EQ(rule.Target.ContentHash, 0x1au);
    }
}

TEST(GraphicsSettingsTest, NameTablesAnswerBothWays) {
    EXPECT_EQ(SettingsNameOf(kFrameRateNames, 1), "Interpolated2x");
    // Two names may lead to one value: "Fixed60" and "Interpolated2x" both read as 1. Going back
    // from 1 gives "Interpolated2x", so a document that used the other name is written with this
    // one.
    EXPECT_EQ(SettingsValueOf(kFrameRateNames, "Fixed60"), 1u);
    EXPECT_EQ(SettingsValueOf(kFrameRateNames, "Interpolated2x"), 1u);
    // The two directions fail differently. An unknown number still gets a name, here 7 becomes
    // "Windowed", whereas an unknown, empty or wrongly cased name gives no value and leaves the
    // choice to the caller.
    EXPECT_EQ(SettingsNameOf(kWindowNames, 7), "Windowed");
    EXPECT_EQ(SettingsNameOf(kGrassWrapNames, 200), "Material");
    EXPECT_EQ(SettingsValueOf(kAaNames, "fxaa"), std::nullopt);
    EXPECT_EQ(SettingsValueOf(kAaNames, "FXAA"), 1u);
    EXPECT_EQ(SettingsValueOf(kGrassMaskModeNames, ""), std::nullopt);
}

}  // namespace
}  // namespace Frelk::Wexor
