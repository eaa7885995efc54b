// The toon tab: what the mode shows, the band count and custom profile, the neighbour-bounded
// thresholds, the look sliders and the status line.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/settings_panel/GraphicsSettingsPanel.h"
#include "frelk/wexor/settings_panel/PanelWidgetRecord.h"
#include "frelk/wexor/shaders/PicaToonTelemetry.h"
#include "tests/frelk/wexor/settings_panel/support/PanelHarness.h"

namespace Frelk::Wexor {
namespace {

using Testing::PanelHarness;

// Settings, panel and harness for one toon page. The harness comes last because its constructor
// draws two frames that use the other members. The mode is set in the constructor body, after
// those frames, so a test must draw another frame before the recorded widgets reflect it; Click()
// and PressAndDrag() do so themselves.
struct ToonPage {
    explicit ToonPage(ToonMode mode) { settings.Effects.Toon.Mode = mode; }

    GraphicsSettings settings;
    GraphicsSettingsPanel panel;
    // Called in every frame with the panel's "changed" result, while the frame is still being
    // built. The default does nothing but must be there, since calling an empty std::function
    // throws and the harness constructor already calls it.
    std::function<void(bool)> afterDraw = [](bool) {};
    PanelHarness harness{[this] { afterDraw(panel.DrawToonSettings(settings, GraphicsCapabilities{})); }};
};

// The number of controls of the frame whose label starts with `prefix` and ends with `suffix`.
std::size_t CountControls(const std::vector<PanelWidgetItem>& items, std::string_view prefix,
                          std::string_view suffix = "") {
    std::size_t count = 0;
    for (const PanelWidgetItem& item : items) {
        const std::string_view label = item.label;
        // Text items are left out, so a caption with the same wording is not counted. Empty
        // strings match every label, which makes a prefix of "" count all controls.
        count += item.kind == PanelWidgetKind::Control && label.starts_with(prefix) && label.ends_with(suffix) ? 1 : 0;
    }
    return count;
}

TEST(ToonSettingsTest, ModeOffShowsOnlyTheModeCombo) {
    ToonPage page(ToonMode::Off);
    page.harness.Frame();
    EXPECT_EQ(CountControls(page.harness.Items(), ""), 1u);
    EXPECT_TRUE(page.harness.Shows("Toon mode"));

    page.harness.Click("Toon mode");
    page.harness.Click("PICA material toon");
    EXPECT_EQ(page.settings.Effects.Toon.Mode, ToonMode::PicaMaterial);
    EXPECT_TRUE(page.harness.Shows("Light bands"));
}

TEST(ToonSettingsTest, RaisingTheBandCountShowsTheNewSlidersInTheSameFrame) {
    ToonPage page(ToonMode::PicaMaterial);
    page.settings.Effects.Toon.CustomLightBands = true;
    std::vector<std::array<std::size_t, 3>> changedFrames;  // bands, level sliders, threshold sliders
    // Reads the recorder directly, because the harness copies the widgets only after the frame has
    // ended and its Items() would still be those of the frame before.
    page.afterDraw = [&](bool changed) {
        if (changed) {
            const std::vector<PanelWidgetItem> items = RecordedPanelWidgets();
            changedFrames.push_back({page.settings.Effects.Toon.LightBands, CountControls(items, "Band ", " level"),
                                     CountControls(items, "Threshold ")});
        }
    };
    page.harness.Frame();
    EXPECT_EQ(CountControls(page.harness.Items(), "Band ", " level"), 4u);
    // A drag this long goes far past the end of the slider, so the value stops at its maximum of
    // 6, coming from 4. The three steps allow for more than one frame that reports a change.
    page.harness.PressAndDrag("Light bands", 3000.0f, 3);
    page.harness.Release();
    ASSERT_EQ(page.settings.Effects.Toon.LightBands, 6);
    ASSERT_FALSE(changedFrames.empty());
    for (const auto& frame : changedFrames) {
        // A number of bands needs as many levels and one threshold fewer, since thresholds lie
        // between bands: 6 bands give 6 and 5 sliders. Had the page counted its sliders from the
        // value before the drag, the changed frame would fail here.
        EXPECT_EQ(frame[1], frame[0]);
        EXPECT_EQ(frame[2], frame[0] - 1);
    }
    EXPECT_TRUE(page.harness.Shows("Band 6 level"));
    EXPECT_TRUE(page.harness.Shows("Threshold 5 to 6"));
}

TEST(ToonSettingsTest, ThresholdsStayBetweenTheirNeighbours) {
    struct Case {
        const char* name;
        std::uint8_t bands;
        std::array<float, 5> thresholds;
        const char* slider;
        float dx;
        std::size_t index;
        float expected;
    };
    // A threshold stops 0.001 short of its neighbours, and the outermost ones are bounded by 0 and
    // 1. Between 0.2 and 0.8 the range is therefore 0.201 to 0.799. With crossed neighbours 0.6
    // and 0.4 the lower limit 0.601 lies above the upper one 0.399, and the lower limit wins.
    const Case cases[] = {
        {"two bands, up", 2, {0.5f, 1, 1, 1, 1}, "Threshold 1 to 2", 3000.0f, 0, 0.999f},
        {"two bands, down", 2, {0.5f, 1, 1, 1, 1}, "Threshold 1 to 2", -3000.0f, 0, 0.001f},
        {"middle, up", 4, {0.2f, 0.5f, 0.8f, 1, 1}, "Threshold 2 to 3", 3000.0f, 1, 0.799f},
        {"middle, down", 4, {0.2f, 0.5f, 0.8f, 1, 1}, "Threshold 2 to 3", -3000.0f, 1, 0.201f},
        {"crossed neighbours", 4, {0.6f, 0.5f, 0.4f, 1, 1}, "Threshold 2 to 3", -3000.0f, 1, 0.601f},
    };
    for (const Case& c : cases) {
        ToonPage page(ToonMode::PostProcessPreview);
        // A reference into the page's own settings, so the assignments below reach the next frame
        // and the dragged value can be read back through it.
        ToonSettings& toon = page.settings.Effects.Toon;
        toon.CustomLightBands = true;
        toon.LightBands = c.bands;
        toon.LightBandThresholds = c.thresholds;
        page.harness.Frame();
        EXPECT_EQ(CountControls(page.harness.Items(), "Threshold "), c.bands - 1u) << c.name;
        page.harness.PressAndDrag(c.slider, c.dx, 3);
        page.harness.Release();
        EXPECT_NEAR(toon.LightBandThresholds[c.index], c.expected, 1e-6) << c.name;
    }
}

TEST(ToonSettingsTest, LookSlidersEditTheirOwnFields) {
    struct Case {
        const char* slider;
        // A pointer to a member of ToonStyleSettings also works on ToonSettings objects because
        // that type derives from it. It lets one loop check a slider against its own field and the
        // others.
        float ToonStyleSettings::*field;
        float maximum;
    };
    const Case cases[] = {
        {"Rim falloff", &ToonStyleSettings::RimWidth, 12.0f},
        {"Shadow tint strength", &ToonStyleSettings::ShadowStrength, 1.0f},
        {"Rim strength", &ToonStyleSettings::RimStrength, 2.0f},
        {"Band softness", &ToonStyleSettings::BandSoftness, 0.5f},
    };
    for (const Case& c : cases) {
        ToonPage page(ToonMode::PicaMaterial);
        // This has to be a copy: `after` below refers to the live settings, and a reference here
        // would compare them with themselves.
        const ToonSettings before = page.settings.Effects.Toon;
        page.harness.PressAndDrag(c.slider, 3000.0f, 3);
        page.harness.Release();
        const ToonSettings& after = page.settings.Effects.Toon;
        EXPECT_FLOAT_EQ(after.*(c.field), c.maximum) << c.slider;
        for (const Case& other : cases) {
            // Catches a slider that is bound to a second field as well as its own.
            if (other.field != c.field) {
                EXPECT_EQ(after.*(other.field), before.*(other.field)) << c.slider << " changed " << other.slider;
            }
        }
    }
}

TEST(ToonSettingsTest, OutlineControlsFollowTheSwitchAndStatusCountsEligibleDraws) {
    ToonPage page(ToonMode::PicaMaterial);
    // The outline controls are drawn only once their section is open. The width then still waits
    // for the switch.
    page.harness.Click("Outline");
    EXPECT_TRUE(page.harness.Shows("Enable depth outline"));
    EXPECT_FALSE(page.harness.Shows("Outline width (1080p)"));
    page.harness.Click("Enable depth outline");
    EXPECT_TRUE(page.settings.Effects.Toon.OutlineEnabled);
    EXPECT_TRUE(page.harness.Shows("Outline width (1080p)"));
    EXPECT_TRUE(page.harness.Shows("Edge detection"));

    // The telemetry is shared by the whole process and not reset here, so the status line is
    // compared with a snapshot, and the two valid records give only a lower limit for the total.
    PicaToonTelemetry::Instance().Record(PicaToonEligibility::Applied);
    PicaToonTelemetry::Instance().Record(PicaToonEligibility::NoDepth);
    PicaToonTelemetry::Instance().Record(static_cast<PicaToonEligibility>(7));  // no such class: not counted
    const PicaToonTelemetrySnapshot snapshot = PicaToonTelemetry::Instance().Snapshot();
    page.harness.Click("Toon status");
    EXPECT_EQ(page.harness.TextStartingWith("Eligible draws: "),
              "Eligible draws: " + std::to_string(snapshot.counters[0]) + " / " + std::to_string(snapshot.Total()));
    EXPECT_GE(snapshot.Total(), 2u);
}

}  // namespace
}  // namespace Frelk::Wexor
