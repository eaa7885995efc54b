// The motion, display and anti-aliasing sections in headless frames: what each control changes in the
// stored settings, and when it applies.
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>

#include "frelk/wexor/settings_panel/DisplaySectionChoices.h"
#include "tests/frelk/wexor/settings_panel/support/SectionsUnderTest.h"

namespace Frelk::Wexor {
namespace {

using Capability = GraphicsCapability;

// Drives the panel's display, anti-aliasing and motion sections through a headless ImGui harness
// and checks what ends up in the settings runtime. The fixture publishes a 1920 x 1080 output
// before the first draw, so the expected gameplay sizes follow from that display. Tests put a
// starting state in with Store, let frames pass so the panel picks it up, then click, drag or
// type. Results are read back through Stored and Revision, where the revision tells how many times
// something was applied, and through the texts and disabled flags recorded from the last frames.
void DrawDisplayAndAntialiasing(GraphicsSettingsPanel& panel) {
    panel.DrawSettingsSections(
        {&GraphicsSettingsPanel::DrawDisplaySettings, &GraphicsSettingsPanel::DrawAntialiasingSettings});
}

class DisplaySectionsTest : public Testing::SectionsTest {
protected:
    // The metrics go in before the sections are drawn, because scale and pixel size are converted
    // through them: a scale of 2/3 is 1280 x 720 on this output.
    DisplaySectionsTest() {
        under.runtime.PublishDisplayMetrics({.outputWidth = 1920, .outputHeight = 1080});
        Draw(DrawDisplayAndAntialiasing);
    }

    // The frame rectangle of a slider drawn at the sections' item width, which the combos' recorded
    // rectangles show (a slider's own record includes its label).
    float SliderX(const std::string& slider, float min, float max, float value) {
        // The width comes from the combo, the left edge from the slider's own record, so this
        // holds only while both controls share one item width.
        const PanelWidgetItem frame = Item("Gameplay resolution");
        const float grab = ImGui::GetStyle().GrabMinSize;
        const float padding = 2.0f;
        // The centre of the grab cannot reach the frame's edges: it travels the frame width less
        // the padding on both sides and one grab width. On a range of 33.33 to 200, the value 100
        // lies at 66.67 / 166.67 = 40 % of that travel and 150 at 70 %. The mapping is linear, so
        // it does not fit a logarithmic slider.
        const float usable = (frame.maxX - frame.minX) - 2.0f * padding - grab;
        return Item(slider).minX + padding + grab * 0.5f + (value - min) / (max - min) * usable;
    }
    // The record may include the label to the right of the control, which leaves the vertical
    // centre usable for the mouse.
    float CentreY(const std::string& label) {
        const PanelWidgetItem item = Item(label);
        return (item.minY + item.maxY) * 0.5f;
    }
    // ImGui works on the input state of a frame, so hovering, pressing and releasing get a frame
    // each; a press and release within one frame could be missed. The two frames at the end let
    // the panel act on the click and then draw the outcome.
    void ClickAt(float x, float y) {
        vuri_test::ImGuiHarness::MoveMouse(x, y);
        harness->Frame();
        vuri_test::ImGuiHarness::SetMouseButton(0, true);
        harness->Frame();
        vuri_test::ImGuiHarness::SetMouseButton(0, false);
        harness->Frames(2);
    }
    // The click activates the field and the characters follow one per frame. No Enter or Tab is
    // sent, so the field is still being edited on return and the caller decides how it is left.
    void TypeAt(float x, float y, const std::string& text) {
        ClickAt(x, y);
        for (const char c : text) {
            // Going through unsigned char keeps a negative char from being widened to a huge
            // character code.
            ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(c));
            harness->Frame();
        }
    }
};

TEST_F(DisplaySectionsTest, RenderScaleAppliesOnceOnReleaseNotPerDragStep) {
    harness->Frame();
    // The drag below starts from 100 %, so the stored scale has to be 1.0 before the positions
    // make sense.
    ASSERT_EQ(Stored().RenderScale, 1.0f);
    const std::string slider = "Render scale (% of display)";
    const float y = CentreY(slider);
    const std::uint64_t before = Revision();

    // The press lands on the grab where it already stands, so taking hold of it is not a jump to
    // another value.
    vuri_test::ImGuiHarness::MoveMouse(SliderX(slider, 33.333336f, 200.0f, 100.0f), y);
    harness->Frame();
    vuri_test::ImGuiHarness::SetMouseButton(0, true);
    harness->Frame();
    const float target = SliderX(slider, 33.333336f, 200.0f, 150.0f);
    // The steps go to 110, 120, 130, 140 and 150 %, each with its own frame, which gives the panel
    // five chances to apply too early.
    for (int step = 1; step <= 5; ++step) {
        vuri_test::ImGuiHarness::MoveMouse(SliderX(slider, 33.333336f, 200.0f, 100.0f + 10.0f * step), y);
        harness->Frame();
    }
    // This is the position of the fifth step again; the extra frame shows that a slider held still
    // applies nothing either.
    vuri_test::ImGuiHarness::MoveMouse(target, y);
    harness->Frame();
    EXPECT_EQ(Revision(), before) << "nothing applies while the slider is held";
    EXPECT_EQ(Stored().RenderScale, 1.0f);

    harness->Release();
    harness->Frames(2);
    // Exactly one revision more: the whole drag counts as a single change.
    EXPECT_EQ(Revision(), before + 1);
    // The mouse lands within a fraction of a pixel of 150 %, which the slider's format rounds to 0.1 %.
    EXPECT_NEAR(Stored().RenderScale, 1.5f, 0.002f);
    // The expected text is computed from the stored scale and not written as 2880 x 1620, because
    // a scale slightly off 1.5 may round to a neighbouring pixel size.
    EXPECT_TRUE(harness->Shows(PixelSizeText(ScaledSize(Stored().RenderScale, {1920, 1080}))))
        << "the preview follows the new scale";
}

TEST_F(DisplaySectionsTest, GameplayItemsSetTheRenderScale) {
    harness->Click("Gameplay resolution");
    // At scale 1.0 the gameplay size equals the display, so the 1080p preset and the match entry
    // describe the same state and both are marked.
    EXPECT_TRUE(Item("1920 x 1080 (1080p)").selected);
    EXPECT_TRUE(Item("Match display resolution").selected);
    harness->Click("1280 x 720 (720p)");
    // 1280 / 1920 and 720 / 1080 both give 2/3, so the preset is stored as a scale and not as a
    // pixel size.
    EXPECT_FLOAT_EQ(Stored().RenderScale, 2.0f / 3.0f);
    EXPECT_TRUE(harness->Shows("1280 x 720"));

    harness->Click("Gameplay resolution");
    harness->Click("Match display resolution");
    // Compared exactly: matching the display has to give 1.0 itself, not a quotient close to it.
    EXPECT_EQ(Stored().RenderScale, 1.0f);
}

TEST_F(DisplaySectionsTest, BorderlessDisablesTheResolutionBlockAndShowsTheNote) {
    // The output size is stored together with the borderless mode so that the second half can show
    // that it survives while its controls are disabled.
    Store([](GraphicsSettings& s) {
        s.Window.Mode = WindowMode::Borderless;
        s.Output = {1600, 900, 60};
    });
    harness->Frames(2);
    EXPECT_TRUE(Disabled("Requested resolution"));
    EXPECT_TRUE(Disabled("Output resolution"));
    EXPECT_TRUE(harness->Shows("Borderless uses the desktop resolution."));
    const std::uint64_t before = Revision();
    // Checks the behaviour and not just the look: the click must neither open the list nor raise
    // the revision.
    harness->Click("Requested resolution");
    EXPECT_FALSE(harness->Shows("1920 x 1080 (1080p)")) << "a disabled combo does not open";
    EXPECT_EQ(Revision(), before);

    // Only the mode changes here. The 1600 x 900 expected below is therefore the size stored
    // earlier, not one taken from the desktop.
    Store([](GraphicsSettings& s) { s.Window.Mode = WindowMode::Windowed; });
    harness->Frames(2);
    EXPECT_FALSE(Disabled("Requested resolution"));
    EXPECT_FALSE(harness->Shows("Borderless uses the desktop resolution."));
    EXPECT_TRUE(harness->Shows("1600 x 900 (900p)"));
    harness->Click("Requested resolution");
    EXPECT_TRUE(Item("1600 x 900 (900p)").selected);
    harness->Click("2560 x 1440 (1440p)");
    EXPECT_EQ(Stored().Output.Width, 2560u);
    EXPECT_EQ(Stored().Output.Height, 1440u);
}

TEST_F(DisplaySectionsTest, ACustomOutputSizeHasItsOwnPreviewAndNoMarkedPreset) {
    // 1366 x 768 must stay out of the preset table, otherwise the preview would no longer read
    // custom and one entry would be marked.
    Store([](GraphicsSettings& s) { s.Output = {1366, 768, 60}; });
    harness->Frames(2);
    EXPECT_TRUE(harness->Shows("1366 x 768 (custom)"));
    harness->Click("Requested resolution");
    // Walks the panel's own table, so presets added later are checked as well.
    for (const RequestedResolutionPreset& preset : kRequestedResolutionPresets) {
        EXPECT_FALSE(Item(preset.label).selected) << preset.label;
    }
}

TEST_F(DisplaySectionsTest, TypedSizesAreRaisedToTheMinimumWhenTheFieldIsLeft) {
    harness->Frame();
    // One record spans both number fields. The clicks at 20 % and 75 % of the item width therefore
    // fall into the width and the height part.
    const PanelWidgetItem field = Item("Output resolution");
    const PanelWidgetItem frame = Item("Gameplay resolution");
    const float width = frame.maxX - frame.minX;
    const float y = (field.minY + field.maxY) * 0.5f;
    const std::uint64_t before = Revision();
    TypeAt(field.minX + width * 0.2f, y, "100");
    // The typed 100 is below the minimum of 320, but it must not be corrected while typing: the
    // first digits of 1920 are below it too.
    EXPECT_EQ(Revision(), before) << "nothing applies while the field is being edited";
    // Moving on to the height leaves the width field: the width is stored, raised to its minimum.
    TypeAt(field.minX + width * 0.75f, y, "100");
    EXPECT_EQ(Revision(), before + 1);
    EXPECT_EQ(Stored().Output.Width, 320u);
    // The height is still the 720 from before, since its field has only just been typed into and
    // not left.
    EXPECT_EQ(Stored().Output.Height, 720u);
    // Clicking away from the fields ends the edit of the height, which raises 100 to 240 as a
    // second, separate change.
    ClickAt(frame.minX + width * 0.5f, 790.0f);
    EXPECT_EQ(Revision(), before + 2);
    EXPECT_EQ(Stored().Output.Width, 320u);
    EXPECT_EQ(Stored().Output.Height, 240u);
}

TEST_F(DisplaySectionsTest, TheUpscalerSetsTheGameplaySizeAndDisablesItsBlock) {
    // Performance quality halves both sides of the output, so 1920 x 1080 gives the 960 x 540
    // expected below, whatever render scale is stored.
    Store([](GraphicsSettings& s) {
        s.AA.Mode = AntiAliasingMode::Upscaler;
        s.AA.Upscaler.Provider = UpscalerProvider::FSR;
        s.AA.Upscaler.Quality = UpscalerQuality::Performance;
    });
    harness->Frames(2);
    EXPECT_TRUE(harness->Shows("960 x 540"));
    // Both the combo and the slider are locked, because the upscaler quality now decides the size
    // that they would set.
    EXPECT_TRUE(Disabled("Gameplay resolution"));
    EXPECT_TRUE(Disabled("Render scale (% of display)"));
    EXPECT_TRUE(harness->Shows("Gameplay resolution is set by upscaler quality."));
    EXPECT_TRUE(harness->Shows("Display: 1920 x 1080"));
    EXPECT_TRUE(harness->Shows("Sharpness")) << "FSR has a sharpness slider";
    EXPECT_FALSE(harness->Shows("DLSS model"));
}

TEST_F(DisplaySectionsTest, MsaaFromASingleSampleStoresTwo) {
    // One sample is a valid stored value while another mode is active, but it would make MSAA
    // without any multisampling; choosing the mode has to raise it to 2.
    Store([](GraphicsSettings& s) { s.AA.MsaaSamples = 1; });
    harness->Click("Mode");
    harness->Click("MSAA");
    EXPECT_EQ(Stored().AA.Mode, AntiAliasingMode::MSAA);
    EXPECT_EQ(Stored().AA.MsaaSamples, 2);
    EXPECT_TRUE(harness->Shows("2x"));
}

// Mesa's software renderer as the renderer reports it: no NRI, no XeSS or DLSS, 4x sampling only.
void ReportLavapipe(GraphicsSettingsRuntime& runtime) {
    // 4x is left alone here, so it stays the one sample count of the three that can still be
    // chosen.
    runtime.SetCapability(Capability::Nri, false, "NRI interop context is not initialized");
    runtime.SetCapability(Capability::UpscalerDlss, false, "DLSS module not found");
    runtime.SetCapability(Capability::UpscalerXess, false, "XeSS has no dispatch path");
    runtime.SetCapability(Capability::Msaa2x, false, "2x sampling is not supported");
    runtime.SetCapability(Capability::Msaa8x, false, "8x sampling is not supported");
}

TEST_F(DisplaySectionsTest, RefusedEntriesAreDisabledAndTheirTooltipsNameTheIssues) {
    ReportLavapipe(under.runtime);
    // The stored state uses the supported count, so the refusals seen below belong to the other
    // entries and not to the current settings.
    Store([](GraphicsSettings& s) {
        s.AA.Mode = AntiAliasingMode::MSAA;
        s.AA.MsaaSamples = 4;
    });
    harness->Click("Samples");
    EXPECT_FALSE(Disabled("4x"));
    EXPECT_TRUE(Disabled("2x"));
    EXPECT_TRUE(Disabled("8x"));
    harness->Hover("2x");
    // The tooltip carries the message of the settings check with the path of the setting, not the
    // reason text given to SetCapability.
    EXPECT_TRUE(
        harness->Shows("Graphics.AA.MsaaSamples: the selected color/depth MSAA resolve is unavailable on this GPU"));
    const std::uint64_t before = Revision();
    harness->Click("8x");
    EXPECT_EQ(Revision(), before) << "a refused entry cannot be chosen";
    EXPECT_EQ(Stored().AA.MsaaSamples, 4);
    Draw(DrawDisplayAndAntialiasing);  // closes the list

    // The upscaler with a refused provider stored starts on the first provider that is kept.
    Store([](GraphicsSettings& s) { s.AA.Upscaler.Provider = UpscalerProvider::DLSS; });
    // DLSS is stored but refused, so switching the mode alone would give a combination that is not
    // kept; the panel replaces the provider in the same step.
    harness->Click("Mode");
    harness->Click("NRI Upscaler");
    EXPECT_EQ(Stored().AA.Mode, AntiAliasingMode::Upscaler);
    EXPECT_EQ(Stored().AA.Upscaler.Provider, UpscalerProvider::NIS);

    harness->Click("Provider");
    // FSR and NIS remain available although NRI interop is reported missing; the reports above
    // rule out just XeSS and DLSS.
    EXPECT_FALSE(Disabled("AMD FSR"));
    EXPECT_TRUE(Disabled("Intel XeSS"));
    EXPECT_TRUE(Disabled("NVIDIA DLSS"));
    harness->Hover("NVIDIA DLSS");
    EXPECT_TRUE(
        harness->Shows("Graphics.AA.Upscaler: the selected temporal NRI upscaler or its guides are unavailable"));
}

TEST_F(DisplaySectionsTest, DlssShowsItsModelChoiceWithoutAModuleDescription) {
    Store([](GraphicsSettings& s) {
        s.AA.Mode = AntiAliasingMode::Upscaler;
        s.AA.Upscaler.Provider = UpscalerProvider::DLSS;
    });
    harness->Frames(2);
    // An assertion, because the clicks that follow need the combo to be there.
    ASSERT_TRUE(harness->Shows("DLSS model"));
    EXPECT_FALSE(harness->Shows("Sharpness"));
    harness->Click("DLSS model");
    harness->Click("Transformer (K)");
    EXPECT_EQ(Stored().AA.Upscaler.DlssModel, DlssModel::Transformer);
}

TEST_F(DisplaySectionsTest, MotionSectionEditsFrameRateAndCamera) {
    // Replaces the two sections drawn by the fixture's constructor with the motion section alone.
    Draw(
        [](GraphicsSettingsPanel& panel) { panel.DrawSettingsSections({&GraphicsSettingsPanel::DrawMotionSettings}); });
    harness->Click("Frame rate");
    harness->Click("Uncapped");
    EXPECT_EQ(Stored().FrameRate.Mode, FrameRateMode::Uncapped);
    harness->Click("Extended draw distance");
    EXPECT_TRUE(Stored().Camera.ExtendedDrawDistance);
    harness->Hover("Extended draw distance");
    // Compares the beginning of the tooltip, so its later sentences can change without touching
    // this test.
    EXPECT_NE(harness->TextStartingWith("Draws and updates actors up to 5x farther"), "");
}

}  // namespace
}  // namespace Frelk::Wexor
