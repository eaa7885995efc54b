// The reflection tab and the reflection material page: what each provider shows, and assigning,
// editing and removing the reflection material of a catalog texture.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/settings_panel/GraphicsSettingsPanel.h"
#include "frelk/wexor/settings_panel/PanelWidgetRecord.h"
#include "tests/frelk/wexor/settings_panel/support/PanelHarness.h"

namespace Frelk::Wexor {
namespace {

using Testing::PanelHarness;

// Draws the reflection tab and the reflection material page from plain settings structs, and
// checks the recorded widgets and the values the clicks leave behind. A page struct owns the
// settings, the panel and a harness whose callback draws that panel, so a test can edit the
// settings between frames and the next draw picks them up. The material page also fills the
// process-wide texture catalog with one texture and selects it, because its buttons act on the
// selected texture. Widgets are found by exact label, and a control inside a fold must be opened
// before it can be used.
struct ReflectionPage {
    GraphicsSettings settings;
    GraphicsCapabilities capabilities = AllAvailableGraphicsCapabilities();
    GraphicsSettingsPanel panel;
    // Declared last, so the members its callback uses already exist when the harness is built. The
    // callback holds this, so a copied page would still draw the original one.
    PanelHarness harness{[this] { panel.DrawReflectionSettings(settings, capabilities); }};
};

std::vector<std::string> Labels(const PanelHarness& harness) {
    std::vector<std::string> labels;
    for (const PanelWidgetItem& item : harness.Items()) {
        labels.push_back(item.label);
    }
    return labels;
}

TEST(ReflectionSettingsTest, ProviderOffShowsOnlyTheWaterSwitchAndTheClosingLines) {
    ReflectionPage page;
    // A default table has nothing available, which disables the water switch and brings up the SSR
    // line.
    page.capabilities = GraphicsCapabilities{};
    page.harness.Frame();
    // Comparing the whole list fixes the order too, and fails if a parameter of some provider
    // slips in while the provider is Off.
    EXPECT_EQ(
        Labels(page.harness),
        (std::vector<std::string>{"Reflection provider", "Off", "Water reflections",
                                  "SSR unavailable: depth, normal, material or camera metadata missing.",
                                  "Which textures reflect, and how, is set in Materials > Reflection materials."}));
    EXPECT_TRUE(page.harness.Find("Water reflections")->disabled);

    page.capabilities = AllAvailableGraphicsCapabilities();
    // The callback reads capabilities at each draw, so the new table counts without a new page.
    // Water starts on, and one click leaves it off.
    page.harness.Click("Water reflections");
    EXPECT_FALSE(page.settings.Effects.Reflections.Water);
    EXPECT_FALSE(page.harness.Shows("SSR unavailable: depth, normal, material or camera metadata missing."));
}

TEST(ReflectionSettingsTest, FidelityFxSssrFoldsTheHiZParametersAndNarrowsTheThickness) {
    ReflectionPage page;
    page.settings.Effects.Reflections.Mode = ReflectionMode::HiZ;
    page.harness.Frame();
    EXPECT_TRUE(page.harness.Shows("Reflection distance"));
    EXPECT_TRUE(page.harness.Shows("Reflection edge fade"));
    EXPECT_FALSE(page.harness.Shows("Hi-Z fallback parameters"));
    // The drag goes far past the end of the slider, so the value left is the top of its range: 100
    // for HiZ here, and 30 once FidelityFXSSSR is chosen below.
    page.harness.PressAndDrag("Reflection thickness", 3000.0f, 3);
    page.harness.Release();
    EXPECT_FLOAT_EQ(page.settings.Effects.Reflections.Thickness, 100.0f);

    page.harness.Click("Reflection provider");
    page.harness.Click("FidelityFX SSSR");
    ASSERT_EQ(page.settings.Effects.Reflections.Mode, ReflectionMode::FidelityFXSSSR);
    EXPECT_FALSE(page.harness.Shows("Reflection distance"));
    EXPECT_FALSE(page.harness.Shows("Reflection edge fade"));
    EXPECT_TRUE(page.harness.Shows("Hi-Z fallback parameters"));
    page.harness.PressAndDrag("Reflection thickness", 3000.0f, 3);
    page.harness.Release();
    EXPECT_FLOAT_EQ(page.settings.Effects.Reflections.Thickness, 30.0f);

    // The fold holds the sliders that HiZ shows directly, so they come back once it is open.
    page.harness.Click("Hi-Z fallback parameters");
    EXPECT_TRUE(page.harness.Shows("Reflection distance"));
    page.harness.Click("Reflection debug");
    page.harness.Click("Hit confidence");
    EXPECT_EQ(page.settings.Effects.Reflections.DebugView, 4);
}

// The material page over a texture the renderer observed, selected through the browser's drop-down.
struct MaterialPage {
    // The catalog is a singleton, so it is cleared first to leave this texture as the only row.
    // The frame must come before the clicks, since the harness needs a drawn drop-down to find.
    explicit MaterialPage(TextureCatalogEntry observed) : entry(observed) {
        TextureCatalogRuntime::Instance().Clear();
        TextureCatalogRuntime::Instance().Observe(entry.hash, entry.address, entry.width, entry.height, entry.format);
        harness.Frame();
        harness.Click("Texture catalog selection");
        harness.Click(RowText());
    }
    // Empties the shared catalog again, so the texture does not reach later tests in the same
    // process.
    ~MaterialPage() { TextureCatalogRuntime::Instance().Clear(); }

    // The drop-down's row of the texture, untagged and seen once.
    std::string RowText() const {
        char text[160];
        // Must equal the drawn label character for character, padding included. "seen 1" holds
        // because the constructor observes the texture once after clearing. ImGui takes the
        // widget's ID from the part after ###, whatever text stands before it.
        std::snprintf(text, sizeof(text), "[UNASSIGNED          ] %016llX | %ux%u | fmt %u | seen 1###catalog_entry",
                      static_cast<unsigned long long>(entry.hash), unsigned{entry.width}, unsigned{entry.height},
                      unsigned{entry.format});
        return text;
    }

    // The browser's line under the drop-down, with the texture's tags.
    std::string SelectedLine(const char* tags) const {
        char text[160];
        std::snprintf(text, sizeof(text), "Selected %016llX | %ux%u | %s", static_cast<unsigned long long>(entry.hash),
                      unsigned{entry.width}, unsigned{entry.height}, tags);
        return text;
    }

    ReflectionMaterialRule& OnlyRule() {
        // EXPECT rather than ASSERT, because gtest's fatal macros return without a value and
        // cannot stand in a function that returns a reference.
        EXPECT_EQ(settings.Effects.Reflections.Materials.size(), 1u);
        // Gives the stored rule itself, so tests can write to it. Fetch it again after a click,
        // which may change the list.
        return settings.Effects.Reflections.Materials.at(0);
    }

    TextureCatalogEntry entry;
    GraphicsSettings settings;
    GraphicsSettingsPanel panel;
    // Does nothing by default, so the callback can call it without a test. It runs in the same
    // frame, right after the page is drawn.
    std::function<void()> afterDraw = [] {};
    PanelHarness harness{[this] {
        // The page is drawn with no capability available, and assigning, editing and removing work
        // all the same.
        panel.DrawReflectionMaterialSettings(settings, GraphicsCapabilities{});
        afterDraw();
    }};
};

TEST(ReflectionSettingsTest, AssigningWaterTwiceKeepsOneRuleAndResetsItsValues) {
    MaterialPage page({.hash = 0x1111222233334444ull, .width = 256, .height = 128, .format = 5});
    EXPECT_TRUE(page.harness.Shows("Selected 1111222233334444 (256x128, format 5)"));
    EXPECT_TRUE(page.harness.Shows("Screen-space reflections are off (Lighting > Reflections); assignments are kept."));
    EXPECT_FALSE(page.harness.Shows("Remove selected reflection profile"));

    page.harness.Click("Assign selected as water");
    ReflectionMaterialRule& rule = page.OnlyRule();
    // Values set by hand, so that the second assignment visibly puts the water defaults back
    // instead of adding a rule or keeping these.
    rule.Reflectivity = 0.123f;
    rule.Roughness = 0.456f;
    page.harness.Click("Assign selected as water");
    const ReflectionMaterialParameters water = DefaultReflectionMaterialParameters(ReflectionMaterialProfile::Water);
    EXPECT_EQ(page.OnlyRule().Reflectivity, water.reflectivity);
    EXPECT_EQ(page.OnlyRule().Roughness, water.roughness);
    EXPECT_TRUE(page.harness.Shows("Active reflection assignments: 1"));
    EXPECT_TRUE(page.harness.Shows(page.SelectedLine("WATER")));
}

TEST(ReflectionSettingsTest, AProfileChoiceResetsTheValuesAndTheLastMapperSlotStaysOn) {
    MaterialPage page({.hash = 0x5555666677778888ull, .width = 64, .height = 64, .format = 2});
    page.harness.Click("Assign selected as polished");
    // Bit n stands for mapper slot n, so 0b010 leaves slot 1 as the only one on.
    page.OnlyRule().Target.MapperSlotMask = 0b010;
    page.harness.Click("Selected reflection material parameters");

    page.harness.Click("Reflection material profile");
    page.harness.Click("Metal");
    const ReflectionMaterialParameters metal = DefaultReflectionMaterialParameters(ReflectionMaterialProfile::Metal);
    EXPECT_EQ(page.OnlyRule().Profile, ReflectionMaterialProfile::Metal);
    EXPECT_EQ(page.OnlyRule().Reflectivity, metal.reflectivity);
    EXPECT_EQ(page.OnlyRule().Roughness, metal.roughness);

    page.harness.Click("Reflection texture mapper slots");
    page.harness.Click("Reflection mapper 1");
    // Switching off the only slot is refused and the mask stays 0b010. With slot 2 added it is
    // 0b110, and now slot 1 can go, which leaves 0b100.
    EXPECT_EQ(page.OnlyRule().Target.MapperSlotMask, 0b010);
    page.harness.Click("Reflection mapper 2");
    EXPECT_EQ(page.OnlyRule().Target.MapperSlotMask, 0b110);
    page.harness.Click("Reflection mapper 1");
    EXPECT_EQ(page.OnlyRule().Target.MapperSlotMask, 0b100);
}

TEST(ReflectionSettingsTest, RemovingTheSelectedProfileHidesItsParametersInTheSameFrame) {
    MaterialPage page({.hash = 0x9999AAAABBBBCCCCull, .width = 32, .height = 32, .format = 1});
    page.harness.Click("Assign selected as metal");
    page.harness.Click("Selected reflection material parameters");
    ASSERT_TRUE(page.harness.Shows("Material roughness"));

    int framesWithStaleParameters = 0;
    // One click can draw several frames, and looking afterwards would show only the last. This
    // checks each frame as it is drawn and counts those where the rule is already gone but its
    // parameters still appear.
    page.afterDraw = [&] {
        bool drawn = false;
        for (const PanelWidgetItem& item : RecordedPanelWidgets()) {
            // Looks for the heading of the fold, which is drawn whether the fold is open or
            // closed.
            drawn = drawn || item.label == "Selected reflection material parameters";
        }
        if (page.settings.Effects.Reflections.Materials.empty() && drawn) {
            ++framesWithStaleParameters;
        }
    };
    page.harness.Click("Remove selected reflection profile");
    EXPECT_TRUE(page.settings.Effects.Reflections.Materials.empty());
    EXPECT_EQ(framesWithStaleParameters, 0);
    EXPECT_FALSE(page.harness.Shows("Remove selected reflection profile"));
    EXPECT_TRUE(page.harness.Shows("Active reflection assignments: 0"));
}

}  // namespace
}  // namespace Frelk::Wexor
