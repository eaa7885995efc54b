// The ambient occlusion tab: the program's own GTAO and CACAO controls, and the MXAO controls built
// from a module's description, including descriptions too short for the stored values.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/settings_panel/GraphicsSettingsPanel.h"
#include "frelk/wexor/settings_panel/MxaoSettings.h"
#include "tests/frelk/wexor/settings_panel/support/PanelHarness.h"

namespace Frelk::Wexor {
namespace {

using Testing::PanelHarness;

struct AoPage {
    // The page starts with every capability available, so a test only has to take away the one it
    // is about.
    explicit AoPage(AmbientOcclusionMode mode) : capabilities(AllAvailableGraphicsCapabilities()) {
        settings.Effects.AO.Mode = mode;
    }

    GraphicsSettings settings;
    GraphicsCapabilities capabilities;
    GraphicsSettingsPanel panel;
    // The callback captures this, so a page must stay where it was created; a copy would still
    // draw the original. It reads the settings and capabilities anew on each draw, which lets a
    // test change them between frames.
    PanelHarness harness{[this] { panel.DrawAmbientOcclusionSettings(settings, capabilities); }};
};

// The labels of the controls of the last frame, in drawing order.
std::vector<std::string> Controls(const PanelHarness& harness) {
    std::vector<std::string> labels;
    for (const PanelWidgetItem& item : harness.Items()) {
        // Items of other kinds are passed over, so comparing this list exactly shows that no
        // further control was drawn.
        if (item.kind == PanelWidgetKind::Control) {
            labels.push_back(item.label);
        }
    }
    return labels;
}

TEST(AmbientOcclusionSettingsTest, SwitchingGtaoToCacaoRelabelsAndSwapsTheTechniqueControls) {
    AoPage page(AmbientOcclusionMode::GTAO);
    // The technique controls are checked only after this section is opened. It is not clicked
    // again after the switch to CACAO, so it also has to stay open when the mode changes.
    page.harness.Click("Advanced AO");
    EXPECT_TRUE(page.harness.Shows("Broad radius"));
    EXPECT_TRUE(page.harness.Shows("Fine radius"));
    EXPECT_TRUE(page.harness.Shows("Broad strength"));
    EXPECT_FALSE(page.harness.Shows("Horizon angle threshold"));
    EXPECT_FALSE(page.harness.Shows("Blur passes"));

    // Choosing from a combo takes two clicks, one to open it and one on the item.
    page.harness.Click("Ambient occlusion");
    page.harness.Click("FidelityFX CACAO");
    // Without the new mode the label checks below would say nothing about CACAO, so the test stops
    // here if the click did not take effect.
    ASSERT_EQ(page.settings.Effects.AO.Mode, AmbientOcclusionMode::CACAO);
    EXPECT_TRUE(page.harness.Shows("AO radius"));
    EXPECT_FALSE(page.harness.Shows("Broad radius"));
    EXPECT_FALSE(page.harness.Shows("Fine radius"));
    EXPECT_TRUE(page.harness.Shows("AO strength"));
    EXPECT_TRUE(page.harness.Shows("Horizon angle threshold"));
    EXPECT_TRUE(page.harness.Shows("Blur passes"));
}

TEST(AmbientOcclusionSettingsTest, FineRadiusStopsAtTheBroadRadius) {
    AoPage page(AmbientOcclusionMode::GTAO);
    page.settings.Effects.AO.Radius = 2.0f;
    page.settings.Effects.AO.DetailRadius = 0.5f;
    // The drag is far longer than needed, so the value ends at its upper bound. That bound is the
    // current broad radius of 2, and the broad radius itself must not be pushed along.
    page.harness.PressAndDrag("Fine radius", 3000.0f, 4);
    page.harness.Release();
    EXPECT_FLOAT_EQ(page.settings.Effects.AO.DetailRadius, 2.0f);
    EXPECT_FLOAT_EQ(page.settings.Effects.AO.Radius, 2.0f);
}

TEST(AmbientOcclusionSettingsTest, CacaoWithoutItsCapabilityShowsDisabledControlsAndTheReason) {
    AoPage page(AmbientOcclusionMode::CACAO);
    page.capabilities.Set(GraphicsCapability::Cacao, false, "no async compute");
    // The capability was changed directly, so a new frame is needed before the items reflect it.
    page.harness.Frame();
    // The lookups below dereference the found item, so its presence is asserted first.
    ASSERT_TRUE(page.harness.Shows("AO radius"));
    EXPECT_TRUE(page.harness.Find("AO radius")->disabled);
    EXPECT_TRUE(page.harness.Find("AO quality")->disabled);
    // The texture relief does not depend on the CACAO capability and stays usable while the
    // technique's own controls are disabled.
    EXPECT_FALSE(page.harness.Find("AO texture relief")->disabled);
    EXPECT_TRUE(page.harness.Shows("CACAO unavailable: no async compute"));
    // The general message belongs to missing basic capabilities and must not appear when only
    // CACAO is lacking.
    EXPECT_FALSE(page.harness.Shows("AO unavailable: NRI, depth, normals or camera metadata missing."));
}

TEST(AmbientOcclusionSettingsTest, MxaoWithoutAModuleDrawsOnlyTheModeAndTheRelief) {
    AoPage page(AmbientOcclusionMode::MXAO);
    page.harness.Frame();
    // No module has supplied a description, so there is nothing to build the MXAO controls from.
    // What remains is the mode, which lets the user switch away, and the relief, which is still
    // editable.
    EXPECT_EQ(Controls(page.harness), (std::vector<std::string>{"Ambient occlusion", "AO texture relief"}));
    EXPECT_TRUE(page.harness.Shows("iMMERSE MXAO"));

    page.harness.Click("AO texture relief");
    page.harness.Click("Strong");
    EXPECT_EQ(page.settings.Effects.AO.TextureRelief, AoReliefLevel::Strong);
}

TEST(AmbientOcclusionSettingsTest, WithoutTheBasicCapabilitiesEveryReasonIsShown) {
    AoPage page(AmbientOcclusionMode::Off);
    // A default-constructed set reports no capability at all, which is where the reason
    // "capability not reported" comes from.
    page.capabilities = GraphicsCapabilities{};
    page.harness.Frame();
    // With the mode off only the mode combo is left, yet the reasons for all techniques are still
    // listed below.
    EXPECT_EQ(Controls(page.harness), (std::vector<std::string>{"Ambient occlusion"}));
    EXPECT_TRUE(page.harness.Shows("AO unavailable: NRI, depth, normals or camera metadata missing."));
    EXPECT_TRUE(page.harness.Shows("CACAO unavailable: capability not reported"));
    EXPECT_TRUE(page.harness.Shows("MXAO unavailable: capability not reported"));
}

// A complete description of the kind a module supplies.
struct FullDescription {
    std::array<const char*, 7> qualities{"Q0", "Q1", "Q2", "Q3", "Q4", "Q5", "Q6"};
    std::array<const char*, 3> rates{"Full", "Half", "Quarter"};
    std::array<const char*, 4> methods{"GTAO", "Solid angle", "Bitmask", "Bitmask solid angle"};
    std::array<const char*, 3> normals{"From depth", "From renderer", "From geometry"};
    std::array<const char*, 13> views{"V0", "V1", "V2", "V3", "V4", "V5", "V6", "V7", "V8", "V9", "V10", "V11", "V12"};
    // The description stores plain pointers into the arrays above, so it is valid only while this
    // object lives, and a copy would still point into the original. The counts must match the
    // array sizes, because the pointers carry no length.
    MxaoUiDescription d{
        {"Quality", qualities.data(), 7, "Quality tip"},
        {"Shading rate", rates.data(), 3, nullptr},
        {"Method", methods.data(), 4, nullptr},
        {"Normals", normals.data(), 3, nullptr},
        "Radius grows with distance",
        {"Screen radius", 0.0f, 10.0f, "%.2f", nullptr},
        {"World radius", 0.1f, 50.0f, "%.2f", "World tip"},
        {"Strength", 0.0f, 4.0f, "%.2f", nullptr},
        "Filter",
        3,
        "Temporal",
        "Temporal text",
        "Fixed text",
        "Fade",
        "Original fade",
        nullptr,
        {"Fade distance", 0.0f, 1.0f, "%.2f", nullptr},
        {"Fade from", 0.0f, 1000.0f, "%.0f", nullptr},
        {"Fade to", 0.0f, 1000.0f, "%.0f", nullptr},
        {"Debug view", views.data(), 13, nullptr},
        "Credits",
        "First line",
        "Second line",
    };
};

// The fields the MXAO controls edit, as numbers, so a test sees which one an action changed.
std::vector<double> MxaoFields(const EffectsSettings& e) {
    // The position in this list is the field number used by the cases below, so inserting an entry
    // shifts every later number. Radius, strength and the two fade distances come from the general
    // AO settings, and the debug view from the effects settings, not from the MXAO block.
    const MxaoSettings& m = e.AO.Mxao;
    return {double(m.Quality),
            double(m.ShadingRate),
            double(m.Method),
            double(m.Normals),
            double(m.IncreaseRadiusWithDistance),
            m.ScreenRadius,
            e.AO.Radius,
            e.AO.Strength,
            double(m.Filter),
            double(m.Temporal),
            double(m.OriginalFade),
            m.FadeDistance,
            e.AO.FadeOutFrom,
            e.AO.FadeOutTo,
            double(e.MxaoDebugView)};
}

TEST(AmbientOcclusionSettingsTest, EachDescribedControlEditsItsOwnField) {
    FullDescription full;
    // A negative expected value means that the field only has to change, for actions whose exact
    // result is not fixed.
    struct Case {
        const char* name;
        std::function<void(PanelHarness&)> act;
        std::size_t field;
        double expected;
    };
    // The returned action runs after this call has ended, so it must capture the labels by value.
    const auto pick = [](const char* combo, const char* item) {
        return [=](PanelHarness& h) {
            h.Click(combo);
            h.Click(item);
        };
    };
    // The drag runs well past the end of the slider, so the result is the maximum in the
    // description: 50 for the world radius, 4 for the strength and 3 for the filter.
    const auto dragRight = [](const char* label) {
        return [=](PanelHarness& h) {
            h.PressAndDrag(label, 3000.0f, 3);
            h.Release();
        };
    };
    const std::vector<Case> cases{
        {"quality", pick("Quality", "Q6"), 0, 6},
        {"shading rate", pick("Shading rate", "Quarter"), 1, 2},
        {"method", pick("Method", "GTAO"), 2, 0},
        {"normals", pick("Normals", "From depth"), 3, 0},
        {"increase radius", [](PanelHarness& h) { h.Click("Radius grows with distance"); }, 4, 1},
        {"world radius", dragRight("World radius"), 6, 50.0},
        {"strength", dragRight("Strength"), 7, 4.0},
        {"filter", dragRight("Filter"), 8, 3},
        {"temporal", [](PanelHarness& h) { h.Click("Temporal"); }, 9, 1},
        {"fade from",
         [](PanelHarness& h) {
             // The slider lies inside the Fade section, which has to be opened first. A drag of
             // 200 does not aim for the end of the range, so the case expects a change and no
             // exact number.
             h.Click("Fade");
             h.PressAndDrag("Fade from", 200.0f, 2);
             h.Release();
         },
         12, -1},
        {"debug view", pick("Debug view", "V12"), 14, 12},
    };
    for (const Case& c : cases) {
        // Each case starts from default settings and its own harness, so neither an earlier edit
        // nor an open section carries over.
        EffectsSettings effects;
        const std::vector<double> before = MxaoFields(effects);
        PanelHarness harness([&] { DrawMxaoSettings(effects, &full.d); });
        c.act(harness);
        std::vector<double> after = MxaoFields(effects);
        // All fifteen fields are compared, not just the edited one. A control wired to the wrong
        // field thus fails twice: its own field keeps the old value and another one changes.
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (i == c.field) {
                if (c.expected >= 0) {
                    EXPECT_NEAR(after[i], c.expected, 1e-4) << c.name;
                } else {
                    EXPECT_NE(after[i], before[i]) << c.name;
                }
            } else {
                EXPECT_EQ(after[i], before[i]) << c.name << ": field " << i << " changed too";
            }
        }
    }
}

TEST(AmbientOcclusionSettingsTest, TheDescriptionChoosesWhichRadiusAndFadeControlsAreShown) {
    FullDescription full;
    EffectsSettings effects;
    PanelHarness harness([&] {
        DrawMxaoSettings(effects, &full.d);
        DrawMxaoCredits(&full.d);
    });
    // The fade controls become visible only after this click. With the default flags, the world
    // radius and the start and end distances are the ones offered.
    harness.Click("Fade");
    EXPECT_TRUE(harness.Shows("World radius"));
    EXPECT_FALSE(harness.Shows("Screen radius"));
    EXPECT_TRUE(harness.Shows("Fade from"));
    EXPECT_FALSE(harness.Shows("Fade distance"));
    EXPECT_FALSE(harness.Shows("Temporal text"));
    EXPECT_TRUE(harness.Shows("Fixed text"));
    EXPECT_TRUE(harness.Shows("Second line"));

    // Each flag swaps one group: the first shows the screen radius instead of the world radius,
    // the second the fade distance instead of its start and end, and the third brings up the
    // temporal text.
    effects.AO.Mxao.IncreaseRadiusWithDistance = true;
    effects.AO.Mxao.OriginalFade = true;
    effects.AO.Mxao.Temporal = true;
    harness.Frame();
    EXPECT_TRUE(harness.Shows("Screen radius"));
    EXPECT_FALSE(harness.Shows("World radius"));
    EXPECT_TRUE(harness.Shows("Fade distance"));
    EXPECT_FALSE(harness.Shows("Fade from"));
    EXPECT_TRUE(harness.Shows("Temporal text"));

    // The tip is drawn only while the pointer rests on the control.
    harness.Hover("Quality");
    EXPECT_TRUE(harness.Shows("Quality tip"));
}

// Stored values beyond what a small description lists, null texts and a null item array: drawn
// without reading past the arrays (the address sanitizer watches the exact-size arrays).
TEST(AmbientOcclusionSettingsTest, AShortDescriptionIsNeverReadPastItsItems) {
    std::array<const char*, 2> qualities{"Low", "High"};
    std::array<const char*, 1> rates{nullptr};
    // Value-initialisation leaves everything not set below as null or zero, so missing labels,
    // texts and formats are covered as well.
    MxaoUiDescription d{};
    d.quality = {"Quality", qualities.data(), 2, nullptr};
    // A null label together with a null item name: the count of 1 is correct, but neither text can
    // be read.
    d.shadingRate = {nullptr, rates.data(), 1, nullptr};
    // A null array with a count of 4 and, on the next line, a valid array with a count of 0 are
    // the two ways to have no items. Either way the control must be left out.
    d.method = {"Method", nullptr, 4, nullptr};
    d.normals = {"Normals", qualities.data(), 0, nullptr};
    d.debugView = {"Debug view", nullptr, 13, nullptr};
    d.filterLabel = "Filter";
    d.filterMaximum = 2;
    EffectsSettings effects;
    // The stored indices lie beyond the lists: quality 6 with two names and shading rate 5 with
    // one. Looking up the current name without a range check would read outside the array.
    effects.AO.Mxao.Quality = 6;
    effects.AO.Mxao.ShadingRate = 5;
    effects.MxaoDebugView = 12;
    PanelHarness harness([&] {
        DrawMxaoSettings(effects, &d);
        DrawMxaoCredits(&d);
    });
    harness.Frame();
    EXPECT_TRUE(harness.Shows("Quality"));
    EXPECT_FALSE(harness.Shows("Method"));
    EXPECT_FALSE(harness.Shows("Normals"));
    EXPECT_FALSE(harness.Shows("Debug view"));
    // This control has a null tip, so hovering must cope with having no text to show.
    harness.Hover("Quality");
    harness.Click("Quality");
    harness.Click("High");
    // A deliberate choice replaces the stored 6 with the index of the picked item. The debug view
    // and shading rate were only drawn or left out, so their values stay as stored and are not cut
    // to the short lists.
    EXPECT_EQ(effects.AO.Mxao.Quality, 1);
    EXPECT_EQ(effects.MxaoDebugView, 12);
    EXPECT_EQ(effects.AO.Mxao.ShadingRate, 5);

    // With no description the function returns false and draws nothing. The check sits in the
    // callback, so it runs as part of drawing a frame.
    PanelHarness missing([&] { EXPECT_FALSE(DrawMxaoSettings(effects, nullptr)); });
    missing.Frame();
    EXPECT_TRUE(missing.Items().empty());
}

}  // namespace
}  // namespace Frelk::Wexor
