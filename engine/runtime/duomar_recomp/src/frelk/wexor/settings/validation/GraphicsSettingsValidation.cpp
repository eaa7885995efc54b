// The validation pass: the order of its steps, the top-level values, the capability rules and every
// issue the user hears about. The per-field value rules live in EffectsValueRules, ToonValueRules,
// ReflectionValueRules, GrassValueRules and GrassRuleListRules.
#include "frelk/wexor/settings/validation/GraphicsSettingsValidation.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

#include "EffectsValueRules.h"
#include "GrassValueRules.h"
#include "SettingsValueRules.h"
#include "frelk/wexor/Upscalers.h"
#include "frelk/wexor/settings/service/GraphicsSettingsService.h"
#include "frelk/wexor/settings/json/SettingsNames.h"

namespace Frelk::Wexor {
namespace {

using Issues = std::vector<GraphicsSettingsIssue>;
using Capability = GraphicsCapability;

// The one way an issue is recorded: validation only ever repairs, so every issue is accepted.
void Correct(Issues& issues, std::string path, std::string message) {
    // The trailing true fills the issue's Accepted field, which
    // GraphicsSettingsValidation::Accepted() tests later, so nothing recorded through here can
    // turn a result into a rejection.
    issues.push_back({std::move(path), std::move(message), true});
}

// Quotes the renderer's reason for a missing capability, which may be empty.
void CorrectForMissing(Issues& issues, std::string path, const GraphicsCapabilities& capabilities, Capability missing) {
    // The reason belongs to the capability passed in, so a caller has to name the one it has just
    // tested, or the user reads about a different feature.
    Correct(issues, std::move(path), capabilities.Get(missing).reason);
}

// The answer is a single yes or no and does not tell which capability is absent. That is why
// callers testing a group write a fixed message naming the whole group, while tests of one
// capability go through CorrectForMissing.
bool HasAll(const GraphicsCapabilities& capabilities, std::initializer_list<Capability> needed) {
    return std::ranges::all_of(needed, [&](Capability capability) { return capabilities.Has(capability); });
}

// Runs before every capability rule and takes no issue list, so its repairs are silent. The later
// rules compare modes with known enumerators and rely on the table checks made here for the
// window, anti-aliasing, upscaler and frame rate values.
void NormalizeTopLevel(GraphicsSettings& settings) {
    static const GraphicsSettings kDefaults;
    // An unknown preset is kept as Custom: Authentic would wipe every enhancement the user has.
    KeepInTable(settings.Preset, kPresetNames, GraphicsPreset::Custom);
    KeepInTable(settings.Window.Mode, kWindowNames, kDefaults.Window.Mode);
    settings.Output.RefreshRate = std::clamp<std::uint32_t>(settings.Output.RefreshRate, 30, 1000);
    // Width and height only have a lower limit and are raised independently, so the aspect ratio
    // may change: 160 by 480 becomes 320 by 480, and 0 by 0 becomes 320 by 240.
    settings.Output.Width = std::max<std::uint32_t>(settings.Output.Width, 320);
    settings.Output.Height = std::max<std::uint32_t>(settings.Output.Height, 240);
    ClampFinite(settings.RenderScale, 0.33333334f, 2.0f, kDefaults.RenderScale);
    Clamp(settings.Camera.FovMultiplier, 1.0f, 1.5f, kDefaults.Camera.FovMultiplier);

    AntiAliasingSettings& aa = settings.AA;
    const AntiAliasingSettings& d = kDefaults.AA;
    KeepInTable(aa.Mode, kAaNames, d.Mode);
    Clamp(aa.TAA.HistoryWeight, 0.0f, 0.98f, d.TAA.HistoryWeight);
    Clamp(aa.TAA.ClampExpansion, 0.0f, 0.5f, d.TAA.ClampExpansion);
    Clamp(aa.TAA.Sharpness, 0.0f, 1.0f, d.TAA.Sharpness);
    // ApplyUpscalerRule does arithmetic on the provider's number, so the provider has to be a
    // table entry before that rule runs.
    KeepInTable(aa.Upscaler.Provider, kUpscalerProviderNames, d.Upscaler.Provider);
    KeepInTable(aa.Upscaler.Quality, kUpscalerQualityNames, d.Upscaler.Quality);
    Clamp(aa.Upscaler.Sharpness, 0.0f, 1.0f, d.Upscaler.Sharpness);
    KeepInTable(aa.Upscaler.DlssModel, kDlssModelNames, d.Upscaler.DlssModel);
    KeepInTable(settings.FrameRate.Mode, kFrameRateNames, kDefaults.FrameRate.Mode);
}

// S1: the plain modes become their PBR forms where modern lighting exists; without it only Native stays.
void ApplySurfaceLightingRule(EffectsSettings& effects, const GraphicsCapabilities& capabilities, Issues& issues) {
    // The steps build on each other. With modern lighting, PerPixel turns into PerPixelPBR and
    // Native into NativePBR, both silently. Without it, PerPixel is first promoted and then
    // dropped to Native with one issue, while a plain Native passes through unreported.
    SurfaceLightingMode& mode = effects.SurfaceLighting;
    KeepInTable(mode, kSurfaceLightingNames, SurfaceLightingMode::Native);
    const bool modern = capabilities.Has(Capability::ModernSurfaceLighting);
    if (mode == SurfaceLightingMode::PerPixel) mode = SurfaceLightingMode::PerPixelPBR;
    if (mode == SurfaceLightingMode::Native && modern) mode = SurfaceLightingMode::NativePBR;
    // Tested after the promotions, so one condition catches the plain and the PBR modes alike.
    if (mode != SurfaceLightingMode::Native && !modern) {
        mode = SurfaceLightingMode::Native;
        CorrectForMissing(issues, "Graphics.Effects.SurfaceLighting", capabilities, Capability::ModernSurfaceLighting);
    }
}

// S2.
void ApplyDirectionalShadowRule(DirectionalShadowSettings& shadows, const GraphicsCapabilities& capabilities,
                                Issues& issues) {
    // Only VirtualShadowMaps depends on the capability; any other mode is left as the value rules
    // set it.
    if (shadows.Mode != DirectionalShadowMode::VirtualShadowMaps || capabilities.Has(Capability::DirectionalShadows)) {
        return;
    }
    shadows.Mode = DirectionalShadowMode::Off;
    CorrectForMissing(issues, "Graphics.Effects.DirectionalShadows.Mode", capabilities, Capability::DirectionalShadows);
}

// S3: point shadows are drawn by the directional shadow pass as well.
void ApplyPointShadowRule(PointShadowSettings& shadows, const GraphicsCapabilities& capabilities, Issues& issues) {
    // Independent of the directional shadow mode: cube maps stay on when directional shadows are
    // switched off by choice, because the test is on the capability and not on that setting.
    if (shadows.Mode != PointShadowMode::CubeMaps || capabilities.Has(Capability::DirectionalShadows)) return;
    shadows.Mode = PointShadowMode::Off;
    CorrectForMissing(issues, "Graphics.Effects.PointShadows.Mode", capabilities, Capability::DirectionalShadows);
}

constexpr const char* kGiModePath = "Graphics.Effects.GlobalIllumination.Mode";

// G1 and G1b.
void ApplyBrixelizerRule(GlobalIlluminationSettings& gi, const GraphicsCapabilities& capabilities, Issues& issues) {
    // An unknown mode also leaves here untouched and is caught by ApplyScreenSpaceGiRules, which
    // therefore has to run afterwards.
    if (gi.Mode != GlobalIlluminationMode::BrixelizerGI) return;
    // The shared inputs are tested before the Brixelizer capability itself, and the two branches
    // exclude each other. The user gets one issue: the fixed message when an input is missing, or
    // the renderer's own reason when only Brixelizer is.
    if (!HasAll(capabilities, {Capability::Nri, Capability::SampledDepth, Capability::NormalGuide,
                               Capability::MaterialGuide, Capability::MotionVectors, Capability::ViewMetadata})) {
        gi.Mode = GlobalIlluminationMode::Off;
        Correct(issues, kGiModePath,
                "Global illumination requires NRI, sampled depth, normal/material guides, motion vectors and view "
                "metadata");
    } else if (!capabilities.Has(Capability::BrixelizerGi)) {
        gi.Mode = GlobalIlluminationMode::Off;
        CorrectForMissing(issues, kGiModePath, capabilities, Capability::BrixelizerGi);
    }
}

// G2, G3 and G3b.
void ApplyScreenSpaceGiRules(GlobalIlluminationSettings& gi, const GraphicsCapabilities& capabilities, Issues& issues) {
    // The mode's table check sits here rather than among the silent value rules, so an unknown
    // mode is reported and not just reset.
    if (!SettingsTableHolds(kGlobalIlluminationNames, static_cast<std::uint64_t>(gi.Mode))) {
        gi.Mode = GlobalIlluminationMode::Off;
        Correct(issues, kGiModePath, "unknown global illumination mode");
    }
    // A mode that was just reset to Off returns here, so an unknown value yields a single issue.
    if (gi.Mode != GlobalIlluminationMode::ScreenSpaceGI) return;
    if (!HasAll(capabilities,
                {Capability::Nri, Capability::SampledDepth, Capability::MotionVectors, Capability::ViewMetadata})) {
        gi.Mode = GlobalIlluminationMode::Off;
        Correct(issues, kGiModePath,
                "Screen-space global illumination requires NRI, sampled depth, motion vectors and view metadata");
    } else if (!capabilities.Has(Capability::ScreenSpaceGi)) {
        gi.Mode = GlobalIlluminationMode::Off;
        CorrectForMissing(issues, kGiModePath, capabilities, Capability::ScreenSpaceGi);
    }
}

// A3 and A3b: the message depends on the provider alone, not on what is missing.
void ApplyUpscalerRule(AntiAliasingSettings& aa, const GraphicsCapabilities& capabilities, Issues& issues) {
    const UpscalerProvider provider = aa.Upscaler.Provider;
    // A provider that is not temporal needs the NIS capability alone, with no motion vectors or
    // history. On failure only the anti-aliasing mode is switched off; the provider and quality
    // the user chose stay in the settings.
    if (!IsTemporalUpscaler(provider)) {
        if (capabilities.Has(Capability::UpscalerNis)) return;
        aa.Mode = AntiAliasingMode::Off;
        Correct(issues, "Graphics.AA.Upscaler", "NRI NIS is unavailable in this build or on this GPU");
        return;
    }
    // The capability is computed from the provider's number: a provider with value 2 maps to the
    // capability two places after UpscalerNis. The temporal upscaler capabilities must therefore
    // follow UpscalerNis in provider order. Inserting or reordering an entry in just one of the
    // enumerations would compile and test the wrong capability.
    const auto own = static_cast<Capability>(static_cast<std::uint8_t>(Capability::UpscalerNis) +
                                             static_cast<std::uint8_t>(provider));
    if (HasAll(capabilities, {Capability::MotionVectors, Capability::TemporalHistory, Capability::ViewMetadata, own})) {
        return;
    }
    aa.Mode = AntiAliasingMode::Off;
    Correct(issues, "Graphics.AA.Upscaler", "the selected temporal NRI upscaler or its guides are unavailable");
}

// Every count other than 2 and 4 maps to 8x, even 1. The caller has already reduced the count to
// 1, 2, 4 or 8, and tests for less than 2 before it calls this.
Capability MsaaCapability(std::uint8_t samples) {
    if (samples == 2) return Capability::Msaa2x;
    return samples == 4 ? Capability::Msaa4x : Capability::Msaa8x;
}

// A4 and A5; outside MSAA the sample count is 1 without a word.
void ApplyMsaaRules(AntiAliasingSettings& aa, const GraphicsCapabilities& capabilities, Issues& issues) {
    const std::uint8_t samples = aa.MsaaSamples;
    // Runs whichever mode is set, so a count of 3 is reported even under TAA. Under MSAA the same
    // 3 becomes 1 here and then fails the next test as well, which switches the mode off and adds
    // a second issue.
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8) {
        aa.MsaaSamples = 1;
        Correct(issues, "Graphics.AA.MsaaSamples", "unsupported sample count reset to 1");
    }
    // The short-circuit order matters: a count of 1 is settled before MsaaCapability is asked,
    // which has no answer for it.
    if (aa.Mode == AntiAliasingMode::MSAA && (aa.MsaaSamples < 2 || !capabilities.Has(Capability::MsaaDepthResolve) ||
                                              !capabilities.Has(MsaaCapability(aa.MsaaSamples)))) {
        aa.Mode = AntiAliasingMode::Off;
        aa.MsaaSamples = 1;
        Correct(issues, "Graphics.AA.MsaaSamples", "the selected color/depth MSAA resolve is unavailable on this GPU");
    }
    // Also covers modes switched off earlier in the pass. A valid 4 left over from MSAA becomes 1
    // when the mode is now TAA or Off.
    if (aa.Mode != AntiAliasingMode::MSAA) aa.MsaaSamples = 1;
}

// A1 to A5.
void ApplyAntiAliasingRules(AntiAliasingSettings& aa, const GraphicsCapabilities& capabilities, Issues& issues) {
    // A failed check sets the mode to Off, which matches none of the later mode checks, so a
    // missing capability is reported once. For example, TAA without motion vectors gives one issue
    // and ends at Off with one sample.
    if (aa.Mode == AntiAliasingMode::TAA &&
        !HasAll(capabilities, {Capability::MotionVectors, Capability::TemporalHistory, Capability::ViewMetadata})) {
        aa.Mode = AntiAliasingMode::Off;
        Correct(issues, "Graphics.AA.Mode", "TAA requires motion vectors, temporal history and valid view metadata");
    }
    if (aa.Mode == AntiAliasingMode::SMAA1x && !capabilities.Has(Capability::Smaa1x)) {
        aa.Mode = AntiAliasingMode::Off;
        Correct(issues, "Graphics.AA.Mode", "SMAA 1x requires the three-stage NRI compute pipeline");
    }
    if (aa.Mode == AntiAliasingMode::Upscaler) ApplyUpscalerRule(aa, capabilities, issues);
    // Has to come last, and runs for every mode, because the sample count depends on the mode the
    // checks above leave behind.
    ApplyMsaaRules(aa, capabilities, issues);
}

// W1 and W2.
void ApplyWindowRules(GraphicsSettings& settings, const GraphicsCapabilities& capabilities, Issues& issues) {
    if (settings.Window.Mode == WindowMode::ExclusiveFullscreen && !capabilities.Has(Capability::ExclusiveFullscreen)) {
        settings.Window.Mode = WindowMode::Borderless;
        CorrectForMissing(issues, "Graphics.Window.Mode", capabilities, Capability::ExclusiveFullscreen);
    }
    // VSync is forced on only for the combination of an uncapped frame rate, VSync off and a
    // display path that cannot turn it off. With any other frame rate mode the user's choice
    // stays, so the frame rate mode must already be in its table.
    if (settings.FrameRate.Mode == FrameRateMode::Uncapped && !settings.Presentation.VSync &&
        !capabilities.Has(Capability::VsyncOff)) {
        settings.Presentation.VSync = true;
        CorrectForMissing(issues, "Graphics.Presentation.VSync", capabilities, Capability::VsyncOff);
    }
}

// O1 to O3.
void ApplyAmbientOcclusionRules(AmbientOcclusionSettings& ao, const GraphicsCapabilities& capabilities,
                                Issues& issues) {
    constexpr const char* kPath = "Graphics.Effects.AO.Mode";
    // Off needs nothing, so it returns before any capability is looked at and produces no issue.
    if (ao.Mode == AmbientOcclusionMode::Off) return;
    if (!HasAll(capabilities,
                {Capability::Nri, Capability::SampledDepth, Capability::NormalGuide, Capability::ViewMetadata})) {
        ao.Mode = AmbientOcclusionMode::Off;
        Correct(issues, kPath, "AO requires NRI, sampled depth, normals and valid view metadata");
    } else if (ao.Mode == AmbientOcclusionMode::CACAO && !capabilities.Has(Capability::Cacao)) {
        // CACAO and MXAO have a capability of their own on top of the shared inputs; another mode
        // passes once the shared inputs are present.
        ao.Mode = AmbientOcclusionMode::Off;
        CorrectForMissing(issues, kPath, capabilities, Capability::Cacao);
    } else if (ao.Mode == AmbientOcclusionMode::MXAO && !capabilities.Has(Capability::Mxao)) {
        ao.Mode = AmbientOcclusionMode::Off;
        CorrectForMissing(issues, kPath, capabilities, Capability::Mxao);
    }
}

// R1 and R2: without its provider, FidelityFX SSSR falls back to Hi-Z rather than to nothing.
void ApplyReflectionRules(ReflectionSettings& reflections, const GraphicsCapabilities& capabilities, Issues& issues) {
    constexpr const char* kPath = "Graphics.Effects.Reflections.Mode";
    if (reflections.Mode == ReflectionMode::Off) return;
    // These inputs are needed by every reflection mode, Hi-Z included, so this test comes before
    // the fallback. FidelityFX SSSR without a normal guide goes to Off, while one lacking only
    // motion vectors goes to Hi-Z.
    if (!HasAll(capabilities, {Capability::Nri, Capability::SampledColor, Capability::SampledDepth,
                               Capability::NormalGuide, Capability::MaterialGuide, Capability::ViewMetadata})) {
        reflections.Mode = ReflectionMode::Off;
        Correct(issues, kPath, "SSR requires NRI, sampled color/depth, normal/material guides and view metadata");
    } else if (reflections.Mode == ReflectionMode::FidelityFXSSSR &&
               !HasAll(capabilities, {Capability::FidelityFxSssr, Capability::MotionVectors,
                                      Capability::TemporalHistory, Capability::LinearSceneColor})) {
        reflections.Mode = ReflectionMode::HiZ;
        Correct(issues, kPath,
                "FidelityFX SSSR requires its Vulkan provider, motion vectors, temporal history and linear HDR "
                "working color; falling back to Hi-Z SSR");
    }
}

// A truncation is one issue however many entries were cut, but each removed mask and replaced id
// gets its own identical line. Masks are cut before they are checked, so 300 masks with two
// duplicates among the first 256 give three issues: one truncation and two removals.
void ReportGrassRepairs(const GrassRuleRepairs& repairs, Issues& issues) {
    if (repairs.masksTruncated) Correct(issues, "Graphics.Grass.Masks", "mask rules truncated to 256 entries");
    for (std::size_t i = 0; i < repairs.masksRemoved; ++i)
        Correct(issues, "Graphics.Grass.Masks", "invalid or duplicate mask target removed");
    if (repairs.sourcesTruncated) {
        Correct(issues, "Graphics.Grass.Rules", "grass placement rules truncated to 256 entries");
    }
    for (std::size_t i = 0; i < repairs.sourceIdsReplaced; ++i)
        Correct(issues, "Graphics.Grass.Rules.RuleId", "missing or duplicate grass rule id regenerated");
}

// Authentic is the game as the console drew it: every enhancement goes back to its default, while the
// user's rule lists and the host's display, upscaler and texture-pack choices stay.
void ApplyAuthenticOverride(GraphicsSettings& settings) {
    // Runs as the last step of the pass, so issues already recorded for values it resets remain in
    // the list.
    if (settings.Preset != GraphicsPreset::Authentic) return;
    settings.RenderScale = 1.0f;
    settings.AA.Mode = AntiAliasingMode::Off;
    settings.AA.MsaaSamples = 1;
    settings.FrameRate.Mode = FrameRateMode::Original30;
    settings.Camera.FovMultiplier = 1.0f;
    settings.Camera.ExtendedDrawDistance = false;

    // The block is rebuilt from a default object and only the lists are moved across. A new grass
    // field therefore resets by itself, and one that should survive Authentic has to be carried
    // over here. The moves must come before the assignment that overwrites the old block.
    InteractiveGrassSettings grass;
    grass.Sources = std::move(settings.Grass.Sources);
    grass.Masks = std::move(settings.Grass.Masks);
    settings.Grass = std::move(grass);

    // No capability rule follows, so these defaults are final: SurfaceLighting ends at its default
    // and not at the mode ApplySurfaceLightingRule chose.
    EffectsSettings effects;
    effects.Reflections.Materials = std::move(settings.Effects.Reflections.Materials);
    settings.Effects = std::move(effects);
}

}  // namespace

// Works on its own copy of the settings and hands back the repaired copy with the issues. For each
// group, the value rules run before the capability rules, so modes are compared only after the
// enumeration repairs. The order of calls is also the order in which the user reads the issues.
GraphicsSettingsValidation GraphicsSettingsService::Validate(GraphicsSettings settings,
                                                             const GraphicsCapabilities& capabilities) {
    Issues issues;
    EffectsSettings& effects = settings.Effects;
    NormalizeTopLevel(settings);
    ApplySurfaceLightingRule(effects, capabilities, issues);
    NormalizeAmbientOcclusionValues(effects);
    NormalizeDirectionalShadowValues(effects.DirectionalShadows);
    ApplyDirectionalShadowRule(effects.DirectionalShadows, capabilities, issues);
    NormalizePointShadowValues(effects);
    ApplyPointShadowRule(effects.PointShadows, capabilities, issues);
    // The Brixelizer checks see the mode before the screen-space values are normalised.
    NormalizeGlobalIlluminationValues(effects.GlobalIllumination);
    ApplyBrixelizerRule(effects.GlobalIllumination, capabilities, issues);
    NormalizeScreenSpaceGiValues(effects.GlobalIllumination.ScreenSpace);
    ApplyScreenSpaceGiRules(effects.GlobalIllumination, capabilities, issues);
    if (NormalizeReflectionValues(effects.Reflections)) {
        Correct(issues, "Graphics.Effects.Reflections.Materials", "reflection material rules truncated to 256 entries");
    }
    NormalizeToonValues(effects.Toon);
    NormalizeGrassValues(settings.Grass);
    // The repairs happen while the argument is evaluated; the report then only reads the counts.
    ReportGrassRepairs(NormalizeGrassRules(settings.Grass), issues);
    ApplyAntiAliasingRules(settings.AA, capabilities, issues);
    ApplyWindowRules(settings, capabilities, issues);
    ApplyAmbientOcclusionRules(effects.AO, capabilities, issues);
    ApplyReflectionRules(effects.Reflections, capabilities, issues);
    ApplyAuthenticOverride(settings);
    return {std::move(settings), std::move(issues)};
}

bool GraphicsSettingsValidation::Accepted() const {
    // An empty list counts as accepted, so settings that needed no repair pass too.
    return std::ranges::all_of(Issues, &GraphicsSettingsIssue::Accepted);
}

namespace SettingsUi {

// The line break goes before each issue, so the text never ends in one. Without issues it is just
// the first word; with one it reads like "Applied", then "Graphics.AA.Mode: " and the message. An
// empty reason leaves the path and colon standing alone.
std::string DescribeApply(const GraphicsSettingsValidation& validation) {
    std::string text = validation.Accepted() ? "Applied" : "Rejected";
    for (const GraphicsSettingsIssue& issue : validation.Issues) {
        text += '\n';
        text += issue.Path;
        text += ": ";
        text += issue.Message;
    }
    return text;
}

}  // namespace SettingsUi

}  // namespace Frelk::Wexor
