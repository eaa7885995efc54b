// The computations behind the display, anti-aliasing, lighting and shadow sections, apart from widgets.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/Upscalers.h"
#include "frelk/wexor/settings_panel/DisplaySectionChoices.h"
#include "frelk/wexor/settings_panel/LightingSectionChoices.h"

namespace Frelk::Wexor {
namespace {

using Capability = GraphicsCapability;

// Calls the functions behind the settings sections directly, without panel or harness, and
// compares their results with tables of inputs. The display part covers sizes and scales, the
// upscaler provider and the MSAA samples; the lighting part covers how stored numbers map to list
// entries and which lighting mode permits directional shadows. Many rows sit at or just past a
// limit, since clamping, rounding and fallback are what these functions decide. Capability tables
// are built by withdrawing entries from a full one and passed in, so no graphics device is needed.
std::vector<std::string> GameplayLabels(PixelSize display) {
    std::vector<std::string> labels;
    for (const GameplayResolutionItem& item : GameplayResolutionItems(display)) {
        labels.push_back(item.label);
    }
    return labels;
}

TEST(DisplaySectionChoicesTest, GameplayCandidatesFollowTheDisplayHeight) {
    struct Case {
        PixelSize display;
        std::vector<std::string> labels;
    };
    // Each candidate's factor is its height over the display's, offered from 1/3 up to 2, and the
    // width is scaled by the same factor. On 800 x 600, 720 gives 1.2 and a width of 960, and 1080
    // gives 1.8 and 1440. On 1920 x 1080, 2160 is exactly 2 and still in.
    const Case cases[] = {
        {{1920, 1080}, {"1280 x 720 (720p)", "1920 x 1080 (1080p)", "2560 x 1440 (1440p)", "3840 x 2160 (2160p)"}},
        // 720 / 2160 is 1/3 in single precision: still offered.
        {{3840, 2160}, {"1280 x 720 (720p)", "1920 x 1080 (1080p)", "2560 x 1440 (1440p)", "3840 x 2160 (2160p)"}},
        // 1440 / 600 and 2160 / 600 are past twice the display.
        {{800, 600}, {"960 x 720 (720p)", "1440 x 1080 (1080p)"}},
        // 1440 / 4321 lies just under 1/3, within the tolerance: offered at 1/3 (2560.67 rounds to 2561).
        {{7682, 4321}, {"2561 x 1440 (1440p)", "3840 x 2160 (2160p)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PixelSizeText(c.display));
        EXPECT_EQ(GameplayLabels(c.display), c.labels);
    }
    // Exact equality, because a candidate at the lower limit carries the limit itself. 1440 / 4321
    // is about 0.33326 and is raised to it.
    EXPECT_EQ(GameplayResolutionItems({3840, 2160}).front().factor, kMinimumRenderScale);
    EXPECT_EQ(GameplayResolutionItems({7682, 4321}).front().factor, kMinimumRenderScale);
    // Index 2 is the 1440 entry. The same single-precision division is done here, so the two can
    // be compared exactly.
    EXPECT_EQ(GameplayResolutionItems({1920, 1080})[2].factor, 1440.0f / 1080.0f);
}

TEST(DisplaySectionChoicesTest, GameplayScaleFollowsTheUpscalerQualityOrTheClampedRenderScale) {
    struct Case {
        const char* name;
        AntiAliasingMode mode;
        UpscalerQuality quality;
        float renderScale;
        PixelSize expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Only one of the two inputs counts in each row. With the upscaler on, the stored render scale
    // is ignored: 1.5 is set, yet Performance gives 960 x 540. In the other modes the quality is
    // ignored and the render scale is held between 1/3 and 2, so 5 gives twice the display and 0.1
    // gives 640 x 360.
    const Case cases[] = {
        {"upscaler at Performance halves each axis",
         AntiAliasingMode::Upscaler,
         UpscalerQuality::Performance,
         1.5f,
         {960, 540}},
        {"upscaler at Native is the display", AntiAliasingMode::Upscaler, UpscalerQuality::Native, 0.5f, {1920, 1080}},
        {"upscaler quality past the table counts as 1",
         AntiAliasingMode::Upscaler,
         static_cast<UpscalerQuality>(9),
         0.5f,
         {1920, 1080}},
        {"render scale 1.5", AntiAliasingMode::TAA, UpscalerQuality::Quality, 1.5f, {2880, 1620}},
        {"render scale above 2 is clamped", AntiAliasingMode::Off, UpscalerQuality::Quality, 5.0f, {3840, 2160}},
        {"render scale below 1/3 is clamped", AntiAliasingMode::Off, UpscalerQuality::Quality, 0.1f, {640, 360}},
        {"a render scale that is not finite is 1", AntiAliasingMode::Off, UpscalerQuality::Quality, nan, {1920, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicsSettings settings;
        settings.AA.Mode = c.mode;
        settings.AA.Upscaler.Quality = c.quality;
        settings.RenderScale = c.renderScale;
        // Compared as whole pixels, so a tiny rounding difference in the scale does not matter.
        EXPECT_EQ(ScaledSize(CurrentGameplayScale(settings), {1920, 1080}), c.expected);
    }
    // Halves round away from zero, and nothing is smaller than one pixel.
    EXPECT_EQ(ScaledSize(0.5f, {3, 1}), (PixelSize{2, 1}));
    EXPECT_EQ(ScaledSize(0.0f, {1920, 1080}), (PixelSize{1, 1}));
}

TEST(DisplaySectionChoicesTest, RequestedResolutionPreviewAndTypedSizes) {
    EXPECT_EQ(RequestedResolutionPreview(1920, 1080), "1920 x 1080 (1080p)");
    EXPECT_EQ(RequestedResolutionPreview(3840, 2160), "3840 x 2160 (4K)");
    EXPECT_EQ(RequestedResolutionPreview(1366, 768), "1366 x 768 (custom)");
    // Width and height must both match in their own places, so 1280 x 720 turned on its side
    // counts as custom.
    EXPECT_EQ(RequestedResolutionPreview(720, 1280), "720 x 1280 (custom)");
    EXPECT_FALSE(MatchingResolutionPreset(1366, 768).has_value());

    struct Case {
        int width, height;
        PixelSize stored;
    };
    // Each axis has its own floor, 320 for the width and 240 for the height, and the other axis is
    // left as typed. So 319 x 241 becomes 320 x 241, and the proportions are not kept.
    const Case cases[] = {
        {100, 100, {320, 240}}, {-5, 0, {320, 240}},          {319, 241, {320, 241}},
        {640, 100, {640, 240}}, {10000, 9000, {10000, 9000}},  // no upper bound
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TypedOutputSize(c.width, c.height), c.stored) << c.width << " x " << c.height;
    }
}

TEST(DisplaySectionChoicesTest, DisplaySizeFallsBackPerAxisToTheGuiSize) {
    GraphicsDisplayMetrics metrics;
    // The metrics hold no output size yet, so both axes come from the GUI size times its scale:
    // 1280 x 2 and 800 x 2.
    EXPECT_EQ(DisplaySizeFor(metrics, 1280.0f, 800.0f, 2.0f, 2.0f), (PixelSize{2560, 1600}));
    metrics.outputWidth = 1920;
    // Only the output width is known. The height still comes from the GUI, where 800.4 becomes
    // 800.
    EXPECT_EQ(DisplaySizeFor(metrics, 1280.0f, 800.4f, 1.0f, 1.0f), (PixelSize{1920, 800}));
    metrics.outputHeight = 1080;
    // With both output sizes known, the GUI size of 1 x 1 has no influence.
    EXPECT_EQ(DisplaySizeFor(metrics, 1.0f, 1.0f, 1.0f, 1.0f), (PixelSize{1920, 1080}));
    // A GUI that is not sized yet still gives a usable display.
    EXPECT_EQ(DisplaySizeFor({}, 0.0f, -3.0f, 1.0f, 1.0f), (PixelSize{1, 1}));
}

TEST(DisplaySectionChoicesTest, RenderScaleSliderPositions) {
    EXPECT_EQ(RenderScaleFromPercent(150.0f), 1.5f);
    // Dividing the percentage by 100 can miss 1/3 by a last digit, so this one is compared with a
    // tolerance.
    EXPECT_FLOAT_EQ(RenderScaleFromPercent(33.333336f), kMinimumRenderScale);
    EXPECT_EQ(RenderScaleFromPercent(10.0f), kMinimumRenderScale);
    EXPECT_EQ(RenderScaleFromPercent(500.0f), 2.0f);
    // Infinity gives 1 and not the upper limit of 2, so the check for a finite value has to come
    // before the clamp.
    EXPECT_EQ(RenderScaleFromPercent(std::numeric_limits<float>::infinity()), 1.0f);
}

TEST(DisplaySectionChoicesTest, UpscalerScalingFactors) {
    // Indexed by the numeric value of the quality, so reordering the enum breaks this table.
    // Values 6 and 7 give 1, as the value 9 does in the gameplay scale test.
    const float factors[] = {1.0f, 1.3f, 1.5f, 1.7f, 2.0f, 3.0f, 1.0f, 1.0f};
    for (int quality = 0; quality < 8; ++quality) {
        EXPECT_EQ(UpscalerScalingFactor(static_cast<UpscalerQuality>(quality)), factors[quality]) << quality;
    }
}

// Starts from a full table and withdraws the listed entries, so an empty list means that
// everything is allowed.
GraphicsCapabilities EverythingBut(std::initializer_list<Capability> missing) {
    GraphicsCapabilities capabilities = AllAvailableGraphicsCapabilities();
    for (const Capability capability : missing) {
        capabilities.Set(capability, false, "withdrawn");
    }
    return capabilities;
}

TEST(DisplaySectionChoicesTest, TheUpscalerModeFallsBackToTheFirstProviderValidationKeeps) {
    struct Case {
        const char* name;
        UpscalerProvider stored;
        GraphicsCapabilities capabilities;
        UpscalerProvider expected;
    };
    // The stored provider wins while it is allowed. Otherwise the first allowed one is taken, with
    // NIS ahead of FSR and FSR ahead of XeSS: with DLSS and NIS refused, FSR is chosen although
    // XeSS is allowed too.
    const Case cases[] = {
        {"DLSS refused, NIS refused, FSR allowed", UpscalerProvider::DLSS,
         EverythingBut({Capability::UpscalerDlss, Capability::UpscalerNis}), UpscalerProvider::FSR},
        {"the stored provider is kept when allowed", UpscalerProvider::XeSS, EverythingBut({}), UpscalerProvider::XeSS},
        {"DLSS refused, NIS first", UpscalerProvider::DLSS, EverythingBut({Capability::UpscalerDlss}),
         UpscalerProvider::NIS},
        {"only DLSS left", UpscalerProvider::FSR,
         EverythingBut({Capability::UpscalerNis, Capability::UpscalerFsr, Capability::UpscalerXess}),
         UpscalerProvider::DLSS},
        {"none allowed: the provider stays", UpscalerProvider::XeSS,
         EverythingBut(
             {Capability::UpscalerNis, Capability::UpscalerFsr, Capability::UpscalerXess, Capability::UpscalerDlss}),
         UpscalerProvider::XeSS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicsSettings settings;
        settings.AA.Upscaler.Provider = c.stored;
        SetAntialiasingMode(settings, AntiAliasingMode::Upscaler, c.capabilities);
        // The mode is set even in the last row, where no provider is allowed and the stored one
        // stays.
        EXPECT_EQ(settings.AA.Mode, AntiAliasingMode::Upscaler);
        EXPECT_EQ(settings.AA.Upscaler.Provider, c.expected);
    }
}

TEST(DisplaySectionChoicesTest, MsaaTakesAtLeastTwoSamplesAndShowsOnlyItsEntries) {
    for (const std::uint8_t stored : {0, 1, 2, 4, 8}) {
        GraphicsSettings settings;
        settings.AA.MsaaSamples = stored;
        SetAntialiasingMode(settings, AntiAliasingMode::MSAA, AllAvailableGraphicsCapabilities());
        // Choosing MSAA raises 0 and 1 to 2 and leaves higher counts as they are. The braces
        // around stored turn it into an int, since a uint8_t would print as a character.
        EXPECT_EQ(settings.AA.MsaaSamples, stored < 2 ? 2 : stored) << int{stored};
    }
    GraphicsSettings fxaa;
    SetAntialiasingMode(fxaa, AntiAliasingMode::FXAA, AllAvailableGraphicsCapabilities());
    // Choosing FXAA does not raise the count, which stays at 1.
    EXPECT_EQ(fxaa.AA.MsaaSamples, 1);

    // Only 2, 4 and 8 have entries, and other counts show as 2. There is no rounding to a
    // neighbour: 6 shows as 2, not as 4 or 8, and so does 16.
    const std::pair<std::uint8_t, int> entries[] = {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 4}, {6, 2}, {8, 8}, {16, 2}};
    for (const auto& [stored, entry] : entries) {
        EXPECT_EQ(MsaaSamplesEntry(stored), entry) << int{stored};
    }
}

TEST(LightingSectionChoicesTest, StoredValuesShowAsTheirNeighbouringEntry) {
    struct Case {
        std::size_t (*entry)(std::uint32_t);
        std::span<const LookupChoice> choices;
        std::uint32_t stored;
        const char* shown;
    };
    // Two rules are at work. Candidates and sectors go up to the next entry and stop at the last:
    // 9 shows as 16, 17 as 20, 60000 as 32. Atlas budget and shadow face need an exact match and
    // otherwise show a fixed entry: 8192 shows as 2048, and both 300 and 2048 show as 512. A
    // contact shadow length past the end shows as "Long".
    const Case cases[] = {
        {RadialCandidatesEntry, kRadialCandidateChoices, 0, "8"},
        {RadialCandidatesEntry, kRadialCandidateChoices, 8, "8"},
        {RadialCandidatesEntry, kRadialCandidateChoices, 9, "16"},
        {RadialCandidatesEntry, kRadialCandidateChoices, 12, "16"},
        {RadialCandidatesEntry, kRadialCandidateChoices, 17, "20"},
        {RadialCandidatesEntry, kRadialCandidateChoices, 21, "24"},
        {RadialCandidatesEntry, kRadialCandidateChoices, 25, "32"},
        {RadialCandidatesEntry, kRadialCandidateChoices, 60000, "32"},
        {SectorsEntry, kSectorChoices, 1, "32"},
        {SectorsEntry, kSectorChoices, 33, "64"},
        {SectorsEntry, kSectorChoices, 64, "64"},
        {SectorsEntry, kSectorChoices, 65, "128"},
        {SectorsEntry, kSectorChoices, 9999, "128"},
        {ShadowAtlasBudgetEntry, kShadowAtlasBudgetChoices, 4096, "4096 (128 MiB)"},
        {ShadowAtlasBudgetEntry, kShadowAtlasBudgetChoices, 8192, "2048 (32 MiB)"},
        {ShadowAtlasBudgetEntry, kShadowAtlasBudgetChoices, 0, "2048 (32 MiB)"},
        {PointShadowFaceEntry, kPointShadowFaceChoices, 256, "256 (1.5 MiB per light)"},
        {PointShadowFaceEntry, kPointShadowFaceChoices, 1024, "1024 (24 MiB per light)"},
        {PointShadowFaceEntry, kPointShadowFaceChoices, 300, "512 (6.1 MiB per light)"},
        {PointShadowFaceEntry, kPointShadowFaceChoices, 2048, "512 (6.1 MiB per light)"},
        {ContactShadowLengthEntry, kContactShadowLengthChoices, 0, "Short"},
        {ContactShadowLengthEntry, kContactShadowLengthChoices, 2, "Long"},
        {ContactShadowLengthEntry, kContactShadowLengthChoices, 200, "Long"},
    };
    for (const Case& c : cases) {
        const std::size_t index = c.entry(c.stored);
        // Fatal, because indexing a span past its end is undefined; the label may be read only
        // after this holds.
        ASSERT_LT(index, c.choices.size()) << c.stored;
        // Compares the characters, as EXPECT_EQ on two const char pointers would compare
        // addresses.
        EXPECT_STREQ(c.choices[index].label, c.shown) << c.stored;
    }
}

TEST(LightingSectionChoicesTest, LightingSidesAndTheShadowCapabilityCopy) {
    EXPECT_TRUE(IsModernLighting(SurfaceLightingMode::PerPixel));
    EXPECT_TRUE(IsModernLighting(SurfaceLightingMode::PerPixelPBR));
    EXPECT_FALSE(IsModernLighting(SurfaceLightingMode::Native));
    EXPECT_FALSE(IsModernLighting(SurfaceLightingMode::NativePBR));
    EXPECT_EQ(NativeLightingChoice(AllAvailableGraphicsCapabilities()), SurfaceLightingMode::NativePBR);
    // The native side takes the PBR variant only while ModernSurfaceLighting is available, and
    // falls back to plain Native without it.
    EXPECT_EQ(NativeLightingChoice(EverythingBut({Capability::ModernSurfaceLighting})), SurfaceLightingMode::Native);

    const GraphicsCapabilities given = AllAvailableGraphicsCapabilities();
    GraphicsSettings settings;
    settings.Effects.SurfaceLighting = SurfaceLightingMode::NativePBR;
    // Native lighting withdraws directional shadows in the returned table and gives a reason that
    // names the setting to change. The table passed in must stay as it was, which is checked
    // below.
    const GraphicsCapabilities native = ShadowCapabilities(settings, given);
    EXPECT_FALSE(native.Has(Capability::DirectionalShadows));
    EXPECT_EQ(native.Get(Capability::DirectionalShadows).reason, "Choose the Modern lighting model in Lighting & GI.");
    EXPECT_TRUE(given.Has(Capability::DirectionalShadows)) << "the caller's table is left alone";

    settings.Effects.SurfaceLighting = SurfaceLightingMode::PerPixel;
    // With per-pixel lighting the capability comes through as given.
    EXPECT_TRUE(ShadowCapabilities(settings, given).Has(Capability::DirectionalShadows));
}

}  // namespace
}  // namespace Frelk::Wexor
