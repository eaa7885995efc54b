// The grass page driven through its controls: the preset buttons, the quality level, the live status
// and the couplings between the parameter sliders.
#include <cstdint>
#include <string>

#include <SDL_scancode.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "frelk/wexor/grass/telemetry/GrassRenderTelemetry.h"
#include "frelk/wexor/settings/grass/GrassQualityPreset.h"
#include "frelk/wexor/settings/json/GrassSettingsJson.h"
#include "frelk/wexor/settings_panel/GrassSettingsPanel.h"
#include "tests/frelk/wexor/settings_panel/support/PanelHarness.h"

namespace Frelk::Wexor {
namespace {

// Draws the whole page each frame over a working and a saved block. Tabs are opened by clicking
// their names, so a test that edits a control first selects its tab.
class GrassSettingsPanelTest : public testing::Test {
protected:
    // Telemetry is shared by the process, so a snapshot published by one test would show up in the
    // next.
    ~GrassSettingsPanelTest() override { GrassRenderTelemetry::Instance().Reset(); }

    // Ctrl+click turns a slider or drag into a text field; the typed value applies as it is typed.
    void TypeValue(const std::string& label, const std::string& text) {
        // Ctrl is held for the click and released before typing, because ImGui text fields ignore
        // characters typed while Ctrl is down.
        vuri_test::ImGuiHarness::SetKey(ImGuiCompat::Key::LeftCtrl, true);
        harness.Click(label);
        vuri_test::ImGuiHarness::SetKey(ImGuiCompat::Key::LeftCtrl, false);
        // With one character per frame, each prefix is applied on its way: typing 50 first stores
        // 5. Expected results must therefore hold after the intermediate values as well.
        for (const char c : text) {
            ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(c));
            harness.Frame();
        }
        // Return ends the text edit, and the frames after its release let the page settle, so the
        // next click meets an ordinary slider again.
        vuri_test::ImGuiHarness::SetScancode(SDL_SCANCODE_RETURN, true);
        harness.Frame();
        vuri_test::ImGuiHarness::SetScancode(SDL_SCANCODE_RETURN, false);
        harness.Frames(2);
    }

    // The preview drawn right after a combo.
    std::string Preview(const std::string& combo) {
        const auto& items = harness.Items();
        // Writing the bound as i + 1 keeps the following item in range and also handles an empty
        // list, where size() - 1 would wrap around.
        for (size_t i = 0; i + 1 < items.size(); ++i) {
            // The kind is checked too, since a text line may carry the same label as the combo. If
            // the combo is not drawn the result is an empty string.
            if (items[i].label == combo && items[i].kind == PanelWidgetKind::Control) {
                return items[i + 1].label;
            }
        }
        return "";
    }

    // The page edits this block. Saving copies it to the saved block below, and resetting copies
    // it back.
    InteractiveGrassSettings working;
    InteractiveGrassSettings saved;
    GrassSettingsPanelState state;
    int changes = 0;
    // Comes last so that the callback finds the other members built and is gone before they are.
    // It counts frames that report a change, not single edits.
    Testing::PanelHarness harness{[this] { changes += DrawGrassSettingsPanel(working, saved, state) ? 1 : 0; }};
};

TEST_F(GrassSettingsPanelTest, SavingThenRestoringKeepsTheWholeBlockIncludingRules) {
    working.Generation.Seed = 77;
    working.Wind.Strength = 2.5f;
    GrassPlacementRule source;
    // The rules carry recognisable values because a preset covers the source and mask lists as
    // well as the sliders.
    source.RuleId = 9;
    source.Target.Rgba8Hash = 0x1234;
    source.InputBlack = 0.1f;
    working.Sources.push_back(source);
    GrassMaskRule mask;
    mask.Strength = 0.4f;
    mask.Rule.Target.Rgba8Hash = 0x5678;
    working.Masks.push_back(mask);
    // Taken before the click, and as JSON, so that one comparison covers all serialized fields,
    // lists included.
    const nlohmann::json before = SerializeInteractiveGrassSettings(working);

    harness.Click("Save current preset");
    EXPECT_EQ(SerializeInteractiveGrassSettings(saved), before);
    // Saving counts as a change even though the working block stays the same, because the saved
    // block has a new content.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(harness.Shows("Grass preset saved"));

    harness.Click("Reset to saved preset");
    EXPECT_EQ(SerializeInteractiveGrassSettings(working), before);
    // The reset is reported as well, although it brings back values equal to the current ones.
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(harness.Shows("Saved grass preset restored"));
}

TEST_F(GrassSettingsPanelTest, OnlyPerformanceEditsSwitchTheQualityToCustom) {
    const struct {
        const char* tab;
        const char* control;
        GrassQuality expected;
        // A plain function pointer is enough, as lambdas without captures convert to it. It reads
        // back the one field that the control should have written.
        float (*value)(const InteractiveGrassSettings&);
    } cases[] = {
        {"Performance", "Final fade range", GrassQuality::Custom,
         [](const InteractiveGrassSettings& s) { return s.Performance.DrawFadeFraction; }},
        {"Generation", "Position randomness", GrassQuality::Medium,
         [](const InteractiveGrassSettings& s) { return s.Generation.IndividualRandomness; }},
        {"Appearance", "Curvature", GrassQuality::Medium,
         [](const InteractiveGrassSettings& s) { return s.Appearance.BladeCurvature; }},
        {"Wind", "Maximum bend", GrassQuality::Medium,
         [](const InteractiveGrassSettings& s) { return s.TavikInteraction.MaximumBend; }},
        {"Interaction", "Damping", GrassQuality::Medium,
         [](const InteractiveGrassSettings& s) { return s.TavikInteraction.Damping; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        // All cases share one fixture, so each starts from fresh settings at Medium. A Custom
        // quality left by the first case would spoil the rest.
        working = {};
        ApplyGrassQualityPreset(working, GrassQuality::Medium);
        changes = 0;
        harness.Click(c.tab);
        // The control has to belong to the open tab, otherwise it is not drawn and cannot be
        // clicked.
        TypeValue(c.control, "0.5");
        EXPECT_FLOAT_EQ(c.value(working), 0.5f);
        EXPECT_EQ(working.Quality, c.expected);
        // Typing 0.5 takes several frames, and more than one of them may report a change, so the
        // exact count is left open.
        EXPECT_GT(changes, 0);
    }
}

TEST_F(GrassSettingsPanelTest, ClusterSlidersAreDisabledWithoutClusteringAndKeepTheirValues) {
    working.Generation.ClusterStrength = 0.0f;
    working.Generation.ClusterScale = 250.0f;
    harness.Click("Generation");
    ASSERT_TRUE(harness.Find("Cluster scale")->disabled);
    ASSERT_TRUE(harness.Find("Cluster coverage")->disabled);
    // Goes through the same clicks and keys as a real edit, and the disabled slider must let none
    // of them reach the value.
    TypeValue("Cluster scale", "900");
    EXPECT_EQ(working.Generation.ClusterScale, 250.0f);
    EXPECT_EQ(changes, 0);

    // Any strength above zero brings clustering into play, so the dependent sliders open up. The
    // scale kept its 250 until then.
    TypeValue("Cluster strength", "0.5");
    EXPECT_FALSE(harness.Find("Cluster scale")->disabled);
    TypeValue("Cluster scale", "900");
    EXPECT_EQ(working.Generation.ClusterScale, 900.0f);
}

TEST_F(GrassSettingsPanelTest, TheBladeHeightRangeKeepsItsUpperValueAtLeastTheLower) {
    working.Generation.BladeHeightMin = 18.0f;
    working.Generation.BladeHeightMax = 42.0f;
    harness.Click("Generation");
    // The suffix #0 picks the first field of the pair. Typing 5 gives the range 5 to 42, then 50
    // passes the upper value and raises it to 50.
    TypeValue("Blade height range#0", "50");
    EXPECT_EQ(working.Generation.BladeHeightMin, 50.0f);
    EXPECT_EQ(working.Generation.BladeHeightMax, 50.0f);

    // An upper value of 9 lies below the lower one, so it is held at 50. The lower value is not
    // pulled down to meet it.
    TypeValue("Blade height range#1", "9");
    EXPECT_EQ(working.Generation.BladeHeightMin, 50.0f);
    EXPECT_EQ(working.Generation.BladeHeightMax, 50.0f);

    // The brightness pair has no order to keep.
    harness.Click("Appearance");
    working.Appearance.TextureRootBrightness = 2.0f;
    // Root 2 and tip 1 may stand in this order, so neither value pushes the other.
    TypeValue("Texture brightness range#1", "1");
    EXPECT_EQ(working.Appearance.TextureRootBrightness, 2.0f);
    EXPECT_EQ(working.Appearance.TextureTipBrightness, 1.0f);
}

TEST_F(GrassSettingsPanelTest, LoweringNearSegmentsLowersFarSegmentsAndRaisingLeavesThem) {
    working.Appearance.BladeSegments = 8;
    working.Performance.FarBladeSegments = 5;
    harness.Click("Performance");
    // Far blades may not have more segments than near ones: 3 is below the far count of 5, so that
    // drops to 3 too.
    TypeValue("Near blade segments", "3");
    EXPECT_EQ(working.Appearance.BladeSegments, 3);
    EXPECT_EQ(working.Performance.FarBladeSegments, 3);
    // Raising the near count to 9 keeps the rule satisfied, so the far count stays at 3 and does
    // not return to its earlier 5.
    TypeValue("Near blade segments", "9");
    EXPECT_EQ(working.Appearance.BladeSegments, 9);
    EXPECT_EQ(working.Performance.FarBladeSegments, 3);
}

TEST_F(GrassSettingsPanelTest, TheSegmentEndIsRaisedToTheStartWithoutReportingAChange) {
    working.Performance.SegmentLodStartDistance = 600.0f;
    working.Performance.SegmentLodEndDistance = 100.0f;
    // These frames draw another tab, so the pair stays out of order for now. The correction
    // belongs to drawing the Performance tab.
    harness.Frames(2);
    EXPECT_EQ(working.Performance.SegmentLodEndDistance, 100.0f) << "raised while its tab is closed";
    harness.Click("Performance");
    EXPECT_EQ(working.Performance.SegmentLodEndDistance, 600.0f);
    // The repair is silent. A caller that relies on the reported change will not hear of the new
    // end distance.
    EXPECT_EQ(changes, 0);
}

TEST_F(GrassSettingsPanelTest, TheRimFadeIsEditedInMetresAndTheEndFollowsTheStart) {
    working.Appearance.ToonRimEnabled = true;
    working.Appearance.ToonRimFadeStart = 200.0f;
    working.Appearance.ToonRimFadeEnd = 300.0f;
    harness.Click("Appearance");
    // Metres are shown and hundredths of a metre stored, so 5 becomes 500. The end of 300 would
    // then lie before the start, so it moves to 501, one unit beyond it.
    TypeValue("Rim fade start (m)", "5");
    EXPECT_EQ(working.Appearance.ToonRimFadeStart, 500.0f);
    EXPECT_EQ(working.Appearance.ToonRimFadeEnd, 501.0f);

    harness.Click("Enable nearby rim");
    EXPECT_FALSE(working.Appearance.ToonRimEnabled);
    // The fade sliders are still drawn when the rim is off, just disabled, which is why they can
    // be looked up here.
    EXPECT_TRUE(harness.Find("Rim fade start (m)")->disabled);
    EXPECT_TRUE(harness.Find("Rim fade end (m)")->disabled);
}

TEST_F(GrassSettingsPanelTest, AnUnlistedFieldResolutionShowsTheFirstItemAndChoosingStoresTheValue) {
    // 100 is not among the offered sizes, so the combo has no entry of its own for it.
    working.TavikInteraction.FieldResolution = 100;
    harness.Click("Interaction");
    EXPECT_EQ(Preview("Field resolution"), "32 x 32");
    EXPECT_EQ(harness.TextStartingWith("Active actor colliders"), "Active actor colliders: 0");
    harness.Click("Field resolution");
    harness.Click("256 x 256");
    EXPECT_EQ(working.TavikInteraction.FieldResolution, 256);
    EXPECT_EQ(Preview("Field resolution"), "256 x 256");
    // One change in total: showing 32 x 32 for the unlisted value was not reported as an edit.
    EXPECT_EQ(changes, 1);
}

TEST_F(GrassSettingsPanelTest, ChoosingAQualityAppliesItsPreset) {
    harness.Click("Quality");
    harness.Click("High");
    // Starts from defaults like the working block, so applying the same preset must give equal
    // JSON in all serialized fields.
    InteractiveGrassSettings expected;
    ApplyGrassQualityPreset(expected, GrassQuality::High);
    EXPECT_EQ(SerializeInteractiveGrassSettings(working), SerializeInteractiveGrassSettings(expected));
    EXPECT_EQ(Preview("Quality"), "High");
    EXPECT_EQ(changes, 1);
}

TEST_F(GrassSettingsPanelTest, AnEmptyStatusDrawsNoLine) {
    harness.Frame();
    for (const PanelWidgetItem& item : harness.Items()) {
        // An empty text item would still take up a line of its own in the layout.
        EXPECT_FALSE(item.kind == PanelWidgetKind::Text && item.label.empty());
    }
    state.status = "Applied";
    harness.Frame();
    EXPECT_TRUE(harness.Shows("Applied"));
}

TEST_F(GrassSettingsPanelTest, TheStatusNodeShowsThePublishedSnapshot) {
    GrassRenderTelemetrySnapshot snapshot;
    // The numbers differ from field to field, so two counters swapped in the output would be
    // noticed.
    snapshot.rules = 1;
    snapshot.masks = 2;
    snapshot.scoped = 3;
    snapshot.matches = 4;
    snapshot.placements = 5;
    snapshot.ready_placements = 6;
    snapshot.pending_placements = 7;
    snapshot.builder_pending = 8;
    snapshot.evaluated = 9;
    snapshot.anchors = 10;
    snapshot.draw_calls = 11;
    snapshot.workers = 12;
    // 13 * 1024 + 512 = 13824 bytes, which the line shows as 13.5 KiB. The half shows that the
    // fraction survives the division.
    snapshot.upload_bytes = 13 * 1024 + 512;
    snapshot.cpu_ms = 14.25;
    snapshot.placement_ms = 15.5;
    snapshot.selection_ms = 16.75;
    snapshot.upload_ms = 17.1;
    snapshot.visible_blades = 18;
    snapshot.status = GrassRenderStatus::Drawing;
    GrassRenderTelemetry::Instance().Publish(snapshot);

    // The lookup returns an empty string when no text starts that way, so this proves that the
    // line is not drawn.
    EXPECT_EQ(harness.TextStartingWith("Runtime:"), "") << "the node starts closed";
    harness.Click("Grass status");
    EXPECT_EQ(harness.TextStartingWith("Runtime:"), "Runtime: drawing | visible blades: 18");
    EXPECT_EQ(harness.TextStartingWith("rules "),
              "rules 1 | masks 2 | surfaces 3/4 | placements 5 (cache 6/7 hit/miss) | pending 8 | anchors 9/10 "
              "evaluated/total | draws 11 | workers 12 | upload 13.5 KiB | CPU 14.25 ms (place 15.50, select 16.75, "
              "copy 17.10)");

    // 13 is the last status with a name of its own. 14, just past it, and 255 must give "unknown"
    // rather than read beyond the names.
    const struct {
        std::uint8_t value;
        const char* line;
    } statuses[] = {
        {0, "Runtime: disabled | visible blades: 18"},
        {13, "Runtime: renderer error | visible blades: 18"},
        {14, "Runtime: unknown | visible blades: 18"},
        {255, "Runtime: unknown | visible blades: 18"},
    };
    for (const auto& s : statuses) {
        snapshot.status = static_cast<GrassRenderStatus>(s.value);
        // The page shows what was last published, so each status needs a publish and a new frame
        // before the text is read.
        GrassRenderTelemetry::Instance().Publish(snapshot);
        harness.Frame();
        EXPECT_EQ(harness.TextStartingWith("Runtime:"), s.line);
    }
}

}  // namespace
}  // namespace Frelk::Wexor
