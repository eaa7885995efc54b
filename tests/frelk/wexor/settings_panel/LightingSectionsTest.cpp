// The lighting, global illumination and shadow sections in headless frames: what each control changes
// in the stored settings, which controls a mode shows, and the lines that explain refused entries.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/wexor/settings_panel/support/SectionsUnderTest.h"

namespace Frelk::Wexor {
namespace {

using Capability = GraphicsCapability;

// Puts a single section of the panel in the frame, in the form of a plain function that the
// fixture can pass to Draw.
void DrawLighting(GraphicsSettingsPanel& panel) {
    panel.DrawSettingsSections({&GraphicsSettingsPanel::DrawLightingSettings});
}
void DrawShadows(GraphicsSettingsPanel& panel) {
    panel.DrawSettingsSections({&GraphicsSettingsPanel::DrawShadowSettings});
}

class LightingSectionsTest : public Testing::SectionsTest {
protected:
    LightingSectionsTest() { Draw(DrawLighting); }
};

// "Modern" stands for two stored modes. A stored PerPixel is already shown under that name, and
// choosing the entry again writes PerPixelPBR.
TEST_F(LightingSectionsTest, ModernStoresPerPixelPbrAndNativeFollowsTheCapabilities) {
    Store([](GraphicsSettings& s) { s.Effects.SurfaceLighting = SurfaceLightingMode::PerPixel; });
    harness->Frames(2);
    ASSERT_TRUE(harness->Shows("Modern"));
    // Choosing takes two clicks throughout these tests: the first on the control's label opens its
    // list, the second picks the entry.
    harness->Click("Lighting model");
    harness->Click("Modern");
    EXPECT_EQ(Stored().Effects.SurfaceLighting, SurfaceLightingMode::PerPixelPBR);
    EXPECT_TRUE(harness->Shows("Edit individual materials, maps and PBR response in Materials > Material editor."));

    harness->Click("Lighting model");
    harness->Click("Native");
    EXPECT_EQ(Stored().Effects.SurfaceLighting, SurfaceLightingMode::NativePBR);
}

// Walks from off to screen-space to Brixelizer GI. Each step checks the chosen mode's own controls
// and the absence of the other's, so a control left over from the previous mode is caught too.
TEST_F(LightingSectionsTest, EachGlobalIlluminationModeShowsOnlyItsControls) {
    const std::vector<std::string> brixelizerOnly = {"GI resolution", "GI sky light", "GI specular reflections"};
    const std::vector<std::string> screenSpaceOnly = {"SSGI work scale", "SSGI sections", "SSGI radial candidates",
                                                      "SSGI highlight clamp", "SSGI validation"};
    const auto shown = [&](const std::vector<std::string>& labels) {
        for (const std::string& label : labels) {
            if (!harness->Shows(label)) {
                return false;
            }
        }
        return true;
    };
    // Not the negation of `shown`: that would already hold when a single label was missing, while
    // this one requires every label to be absent.
    const auto none = [&](const std::vector<std::string>& labels) {
        for (const std::string& label : labels) {
            if (harness->Shows(label)) {
                return false;
            }
        }
        return true;
    };
    EXPECT_FALSE(harness->Shows("GI diffuse intensity")) << "GI is off by default";

    harness->Click("Global illumination");
    harness->Click("Screen-space GI");
    EXPECT_EQ(Stored().Effects.GlobalIllumination.Mode, GlobalIlluminationMode::ScreenSpaceGI);
    EXPECT_TRUE(shown(screenSpaceOnly));
    EXPECT_TRUE(none(brixelizerOnly));
    EXPECT_TRUE(harness->Shows("GI diffuse intensity"));

    harness->Click("Global illumination");
    harness->Click("Brixelizer GI");
    EXPECT_EQ(Stored().Effects.GlobalIllumination.Mode, GlobalIlluminationMode::BrixelizerGI);
    EXPECT_TRUE(shown(brixelizerOnly));
    EXPECT_TRUE(none(screenSpaceOnly));
    // The specular intensity depends on two choices, Brixelizer GI and its reflections switch.
    // With the mode alone it stays hidden; the click below brings it up in the same step that
    // stores the flag.
    EXPECT_FALSE(harness->Shows("GI specular intensity"));
    harness->Click("GI specular reflections");
    EXPECT_TRUE(Stored().Effects.GlobalIllumination.Specular);
    EXPECT_TRUE(harness->Shows("GI specular intensity"));
}

// Stored counts between the entries (validation snaps them to an entry) are covered by the mapping table.
TEST_F(LightingSectionsTest, RadialCandidatesShowTheStoredEntryAndStoreTheChoice) {
    Store([](GraphicsSettings& s) {
        s.Effects.SurfaceLighting = SurfaceLightingMode::PerPixel;
        s.Effects.GlobalIllumination.Mode = GlobalIlluminationMode::ScreenSpaceGI;
        s.Effects.GlobalIllumination.ScreenSpace.RadialCandidates = 24;
    });
    harness->Frames(2);
    // The list is still closed here, so the number comes from the control itself, which shows the
    // stored count of 24. Opening the list then has to mark that entry and not its neighbour 16.
    EXPECT_TRUE(harness->Shows("24"));
    harness->Click("SSGI radial candidates");
    EXPECT_TRUE(Item("24").selected);
    EXPECT_FALSE(Item("16").selected);
    harness->Click("16");
    EXPECT_EQ(Stored().Effects.GlobalIllumination.ScreenSpace.RadialCandidates, 16);
}

TEST_F(LightingSectionsTest, UnavailableProvidersAndNativeLightingAreExplained) {
    // The reason given with the capability appears word for word after "Brixelizer GI unavailable:
    // ", so its wording is what the user reads.
    under.runtime.SetCapability(Capability::BrixelizerGi, false, "Brixelizer GI provider is unavailable");
    under.runtime.SetCapability(Capability::ScreenSpaceGi, false, "screen-space GI provider is unavailable");
    harness->Frames(2);
    EXPECT_TRUE(harness->Shows("Brixelizer GI unavailable: Brixelizer GI provider is unavailable"));
    EXPECT_TRUE(harness->Shows("Screen-space GI unavailable: screen-space GI provider is unavailable"));
    harness->Click("Global illumination");
    EXPECT_TRUE(Disabled("Brixelizer GI"));
    EXPECT_TRUE(Disabled("Screen-space GI"));
    // "Off" stays available with both providers gone, so a user can still leave a mode that cannot
    // run.
    EXPECT_FALSE(Disabled("Off"));
}

TEST_F(LightingSectionsTest, ASelectedProviderThatIsNotRunningShowsTheRuntimeReason) {
    // Two separate obstacles are stored at once, a provider that is not ready and the native
    // lighting model. Each has its own line, and neither hides the other.
    Store([](GraphicsSettings& s) {
        s.Effects.SurfaceLighting = SurfaceLightingMode::NativePBR;
        s.Effects.GlobalIllumination.Mode = GlobalIlluminationMode::ScreenSpaceGI;
    });
    under.runtime.PublishGlobalIlluminationStatus(
        {.mode = GlobalIlluminationMode::ScreenSpaceGI, .ready = false, .reason = "waiting for depth"});
    harness->Frames(2);
    EXPECT_TRUE(harness->Shows("GI not available yet: waiting for depth"));
    EXPECT_TRUE(harness->Shows("Active only with the Modern lighting model."));

    // The same reason is now published for Brixelizer GI while screen-space GI is the stored
    // choice. The section has to compare the status's mode with the stored one, or it would blame
    // the selected provider for another's delay.
    under.runtime.PublishGlobalIlluminationStatus(
        {.mode = GlobalIlluminationMode::BrixelizerGI, .ready = false, .reason = "waiting for depth"});
    harness->Frames(2);
    EXPECT_FALSE(harness->Shows("GI not available yet: waiting for depth")) << "another provider's status";
}

class ShadowSectionsTest : public Testing::SectionsTest {
protected:
    ShadowSectionsTest() { Draw(DrawShadows); }
};

TEST_F(ShadowSectionsTest, NativeLightingRefusesShadowsWithTheWayToGetThem) {
    Store([](GraphicsSettings& s) { s.Effects.SurfaceLighting = SurfaceLightingMode::NativePBR; });
    harness->Frames(2);
    const std::string line = "Unavailable: Choose the Modern lighting model in Lighting & GI.";
    // Directional and point shadows each carry the line, hence exactly two.
    EXPECT_EQ(harness->FindAll(line).size(), 2u) << "one line under each kind of shadow";
    harness->Click("Shadow mode");
    EXPECT_TRUE(Disabled("Virtual Shadow Maps"));
    harness->Hover("Virtual Shadow Maps");
    // Hovering the disabled entry puts the validation's issues in a tooltip. The loop looks for a
    // text that begins with the settings path of the directional shadows and has a ": " before its
    // message, so the message's wording can change without breaking the test.
    bool named = false;
    for (const PanelWidgetItem& item : harness->Items()) {
        named = named || (item.kind == PanelWidgetKind::Text && item.label.find(": ") != std::string::npos &&
                          item.label.starts_with("Graphics.Effects.DirectionalShadows"));
    }
    EXPECT_TRUE(named) << "the tooltip lists the validation's issues";
    // Opening the list and hovering an entry must not store anything.
    EXPECT_EQ(Stored().Effects.DirectionalShadows.Mode, DirectionalShadowMode::Off);
}

// Follows the controls as they unlock one after another: the lighting model allows a shadow mode,
// the mode enables the atlas budget, and the contact shadow switch enables the length.
TEST_F(ShadowSectionsTest, ModernLightingOffersShadowsAndTheirControls) {
    Store([](GraphicsSettings& s) { s.Effects.SurfaceLighting = SurfaceLightingMode::PerPixelPBR; });
    harness->Frames(2);
    EXPECT_FALSE(harness->Shows("Unavailable: Choose the Modern lighting model in Lighting & GI."));
    harness->Click("Shadow mode");
    harness->Click("Virtual Shadow Maps");
    EXPECT_EQ(Stored().Effects.DirectionalShadows.Mode, DirectionalShadowMode::VirtualShadowMaps);
    EXPECT_FALSE(Disabled("Shadow atlas budget"));
    // The length needs both a shadow mode and the contact shadow switch. It is drawn disabled
    // until then, not hidden, so the label is found in both states.
    EXPECT_TRUE(Disabled("Contact shadow length")) << "contact shadows are off";
    harness->Click("Contact shadows");
    EXPECT_TRUE(Stored().Effects.DirectionalShadows.ContactShadows.Enabled);
    EXPECT_FALSE(Disabled("Contact shadow length"));

    harness->Click("Shadow atlas budget");
    harness->Click("4096 (128 MiB)");
    EXPECT_EQ(Stored().Effects.DirectionalShadows.Resolution, 4096u);

    // Point shadows have a mode of their own, and choosing it brings up the face resolution.
    harness->Click("Point shadow mode");
    harness->Click("Cube maps");
    EXPECT_EQ(Stored().Effects.PointShadows.Mode, PointShadowMode::CubeMaps);
    EXPECT_TRUE(harness->Shows("Point shadow face resolution"));
}

TEST_F(ShadowSectionsTest, WithoutTheCapabilityTheControlsStayVisibleButDisabled) {
    // Both modes are stored while the capability is still there and it is withdrawn afterwards. In
    // the other order the apply itself would correct the modes, and the section would never meet a
    // stored mode it cannot offer.
    Store([](GraphicsSettings& s) {
        s.Effects.SurfaceLighting = SurfaceLightingMode::PerPixelPBR;
        s.Effects.DirectionalShadows.Mode = DirectionalShadowMode::VirtualShadowMaps;
        s.Effects.PointShadows.Mode = PointShadowMode::CubeMaps;
    });
    under.runtime.SetCapability(Capability::DirectionalShadows, false, "no shadow atlas");
    harness->Frames(2);
    ASSERT_EQ(Stored().Effects.DirectionalShadows.Mode, DirectionalShadowMode::VirtualShadowMaps)
        << "a withdrawn capability is corrected by the next apply, not by the section";
    // The list mixes controls of both kinds: "Shadowed point lights" belongs to the point shadows.
    // One capability, DirectionalShadows, governs them all, which is why its reason is expected
    // twice below.
    for (const char* label : {"Shadow atlas budget", "Shadow distance", "Contact shadows", "Shadowed point lights"}) {
        EXPECT_TRUE(Disabled(label)) << label;
    }
    EXPECT_EQ(harness->FindAll("Unavailable: no shadow atlas").size(), 2u);
}

}  // namespace
}  // namespace Frelk::Wexor
