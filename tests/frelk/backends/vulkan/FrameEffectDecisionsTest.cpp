/*
 * Checks how graphics settings and environment flags turn into per-frame rendering choices: sample
 * count, resolution scale, anti-aliasing flags, jitter, attachment requests and history resets.
 * Most tests walk a table of cases, build settings from the Enhanced helper, apply the row's
 * change and compare the result with the row's expected values. DecideFrameEffects is the centre:
 * its result is checked directly and is also passed on to BuildFeatureRequests. The history tests
 * compare a before and an after state instead, and the last test checks the jitter offsets by
 * frame number. Each case starts from fresh objects, so rows do not depend on their order.
 */
#include "frelk/backends/vulkan/FrameEffectDecisions.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Frelk {
namespace {

using Wexor::AntiAliasingMode;
using Wexor::GraphicsPreset;
using Wexor::GraphicsSettings;
using Wexor::UpscalerProvider;
using Wexor::UpscalerQuality;

// Default settings with just the preset and the anti-aliasing mode set. The preset matters: under
// Authentic the jitter, post-process and motion flags stay off, so tests start from Enhanced and
// change the preset where they want that effect.
GraphicsSettings Enhanced(AntiAliasingMode mode) {
    GraphicsSettings settings;
    settings.Preset = GraphicsPreset::Enhanced;
    settings.AA.Mode = mode;
    return settings;
}

// A request is rounded down to a power of two and capped at 8, then looked up in the device mask.
// A count the device lacks falls back to 1, not to the next lower one: 16 becomes 8, and mask 0x7
// offers 1, 2 and 4, so the result is 1 although 4x is there.
TEST(FrameEffectDecisionsTest, MsaaSampleCountFollowsTheSettingAndTheDevice) {
    struct Case {
        AntiAliasingMode mode;
        std::uint8_t samples;
        bool msaaSupported;
        // Bits as in Vulkan's sample count flags, where the bit's value is the count itself: 0x3
        // is 1x and 2x, 0xF is 1x to 8x.
        std::uint32_t mask;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {AntiAliasingMode::MSAA, 1, true, 0x3, 2},   // 1 runs at 2
        {AntiAliasingMode::MSAA, 3, true, 0xF, 2},   //
        {AntiAliasingMode::MSAA, 4, true, 0xF, 4},   //
        {AntiAliasingMode::MSAA, 7, true, 0xF, 4},   //
        {AntiAliasingMode::MSAA, 8, true, 0xF, 8},   //
        {AntiAliasingMode::MSAA, 16, true, 0x7, 1},  // 16 without 8x
        {AntiAliasingMode::MSAA, 4, true, 0x3, 1},   // 4 without 4x
        {AntiAliasingMode::MSAA, 8, false, 0xF, 1},  // no multisampling at all
        {AntiAliasingMode::TAA, 8, true, 0xF, 1},    // not MSAA mode
    };
    for (const Case& c : cases) {
        GraphicsSettings settings = Enhanced(c.mode);
        settings.AA.MsaaSamples = c.samples;
        // The environment is filled by position: the third value is multisampling support, the
        // fourth the sample mask. The two resolve flags at the end keep their defaults, which the
        // sample count does not depend on.
        const FrameEffectDecisions d = DecideFrameEffects(settings, {false, false, c.msaaSupported, c.mask, false});
        // The unary plus promotes the 8-bit count to int, so a failure prints a number and not a
        // character.
        EXPECT_EQ(d.sampleCount, c.expected) << +c.samples << " mask " << c.mask;
    }
}

// Outside upscaler mode the render scale is clamped to the range 1/3 to 2. In upscaler mode the
// quality alone decides and the render scale is ignored: 2.0 with UltraPerformance still gives
// 1/3.
TEST(FrameEffectDecisionsTest, ResolutionScaleIsClampedAndFollowsTheUpscalerQuality) {
    struct Case {
        AntiAliasingMode mode;
        float renderScale;
        UpscalerQuality quality;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Infinity has to give 1.0, not the upper limit of 2.0 that a finite 5.0 gets, so non-finite
    // values must be caught before the clamp. A NaN ends at 1.0 too.
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {AntiAliasingMode::Off, 5.0f, UpscalerQuality::Native, 2.0f},
        {AntiAliasingMode::Off, nan, UpscalerQuality::Native, 1.0f},
        {AntiAliasingMode::Off, inf, UpscalerQuality::Native, 1.0f},
        {AntiAliasingMode::Off, 0.1f, UpscalerQuality::Native, 1.0f / 3.0f},
        {AntiAliasingMode::FXAA, 0.75f, UpscalerQuality::Native, 0.75f},
        {AntiAliasingMode::Upscaler, 2.0f, UpscalerQuality::UltraPerformance, 1.0f / 3.0f},
        {AntiAliasingMode::Upscaler, 2.0f, UpscalerQuality::Native, 1.0f},
        {AntiAliasingMode::Upscaler, 0.5f, UpscalerQuality::Performance, 0.5f},
        {AntiAliasingMode::Upscaler, 0.5f, static_cast<UpscalerQuality>(9), 1.0f},
    };
    for (const Case& c : cases) {
        GraphicsSettings settings = Enhanced(c.mode);
        settings.RenderScale = c.renderScale;
        settings.AA.Upscaler.Quality = c.quality;
        // The expected thirds are not exact in binary, so the comparison allows a few units in the
        // last place. The last row casts 9, which has to fall back to full resolution instead of
        // reading past the known qualities.
        EXPECT_FLOAT_EQ(DecideFrameEffects(settings, {}).resolutionScale, c.expected)
            << c.renderScale << " quality " << static_cast<int>(c.quality);
    }
    // Small differences count as no change in both directions. The limit lies above 0.0004, and a
    // step of 0.001 already counts as a change.
    EXPECT_FALSE(ResolutionScaleChanged(1.0f, 1.0004f));
    EXPECT_FALSE(ResolutionScaleChanged(1.0f, 0.9996f));
    EXPECT_TRUE(ResolutionScaleChanged(1.0f, 1.001f));
    EXPECT_TRUE(ResolutionScaleChanged(1.0f, 0.5f));
}

// The anti-aliasing flags per mode, with the preset and the environment switches.
TEST(FrameEffectDecisionsTest, AntiAliasingFlagsPerModeAndPreset) {
    // The rows are filled by position, and the seven flags in a row are all bool, so two swapped
    // values would still compile. Keep the order of the rows and of these members in step.
    struct Case {
        const char* name;
        GraphicsPreset preset;
        AntiAliasingMode mode;
        FrameEffectEnvironment env;
        bool temporal, jitter, postProcess, beforeUi, uiOverlay, motion, fxaa;
        // The default is 8 phases. The upscaler rows run at 1/3 scale and expect 72, which is 8
        // times 3 squared: the period grows with the number of output pixels per rendered pixel.
        std::uint32_t phases;
    };
    // A build with both temporal resolves: jitter follows the mode and the preset alone.
    const FrameEffectEnvironment none{false, false, false, 1, false, true, true};
    // Differs from the environment above in the fifth flag alone, the one that lets the temporal
    // upscaler draw the UI as an overlay. Under the Authentic preset the overlay stays off even
    // with this flag set.
    const FrameEffectEnvironment overlay{false, false, false, 1, true, true, true};
    const Case cases[] = {
        {"off", GraphicsPreset::Enhanced, AntiAliasingMode::Off, none, false, false, false, false, false, false, false,
         8},
        {"fxaa", GraphicsPreset::Enhanced, AntiAliasingMode::FXAA, none, false, false, false, false, false, false, true,
         8},
        {"smaa", GraphicsPreset::Enhanced, AntiAliasingMode::SMAA1x, none, false, false, true, true, false, false,
         false, 8},
        {"taa", GraphicsPreset::Enhanced, AntiAliasingMode::TAA, none, true, true, true, true, false, true, false, 8},
        {"authentic taa", GraphicsPreset::Authentic, AntiAliasingMode::TAA, none, true, false, false, false, false,
         false, false, 8},
        {"taa by environment",
         GraphicsPreset::Enhanced,
         AntiAliasingMode::Off,
         {true, false, false, 1, false, true, true},
         true,
         true,
         true,
         true,
         false,
         true,
         false,
         8},
        {"motion by environment",
         GraphicsPreset::Toon,
         AntiAliasingMode::Off,
         {false, true, false, 1, false, true, true},
         false,
         false,
         true,
         false,
         false,
         true,
         false,
         8},
        {"temporal upscaler", GraphicsPreset::Custom, AntiAliasingMode::Upscaler, overlay, true, true, true, false,
         true, true, false, 72},
        {"authentic upscaler", GraphicsPreset::Authentic, AntiAliasingMode::Upscaler, overlay, true, false, false,
         false, false, false, false, 72},
    };
    // Some rows show flags that do not move together. Authentic TAA is still temporal but gets no
    // jitter, post-process or motion vectors, FXAA raises its own flag but not the post-process
    // one, and a motion request from the environment turns on post-processing with anti-aliasing
    // off.
    for (const Case& c : cases) {
        GraphicsSettings settings = Enhanced(c.mode);
        settings.Preset = c.preset;
        // Provider and quality are set for every row, also those in other modes. The rows outside
        // upscaler mode therefore also check that leftover upscaler settings do not change the
        // phase count: they still expect 8.
        settings.AA.Upscaler.Provider = UpscalerProvider::FSR;
        settings.AA.Upscaler.Quality = UpscalerQuality::UltraPerformance;
        const FrameEffectDecisions d = DecideFrameEffects(settings, c.env);
        EXPECT_EQ(d.temporal, c.temporal) << c.name;
        EXPECT_EQ(d.jitterEnabled, c.jitter) << c.name;
        EXPECT_EQ(d.postProcessAntiAliasing, c.postProcess) << c.name;
        EXPECT_EQ(d.beforeUiAntiAliasing, c.beforeUi) << c.name;
        EXPECT_EQ(d.upscalerUiOverlay, c.uiOverlay) << c.name;
        EXPECT_EQ(d.motionVectorsRequested, c.motion) << c.name;
        EXPECT_EQ(d.fxaaActive, c.fxaa) << c.name;
        EXPECT_EQ(d.jitterPhaseCount, c.phases) << c.name;
        // Native fidelity comes from the preset alone, so it is derived here and has no column in
        // the table.
        EXPECT_EQ(d.nativeFidelity, c.preset == GraphicsPreset::Authentic) << c.name;
    }
    // The spatial upscaler is not temporal: no jitter, the default phase count.
    GraphicsSettings spatial = Enhanced(AntiAliasingMode::Upscaler);
    // Upscaler mode by itself is not enough to be temporal; the provider decides. NIS still uses
    // the post-process path.
    spatial.AA.Upscaler.Provider = UpscalerProvider::NIS;
    const FrameEffectDecisions d = DecideFrameEffects(spatial, {});
    EXPECT_FALSE(d.temporal);
    EXPECT_FALSE(d.jitterEnabled);
    EXPECT_TRUE(d.postProcessAntiAliasing);
    EXPECT_EQ(d.jitterPhaseCount, 8u);
}

// Jitter only where a temporal resolve can run to take it out again: the TAA pass for TAA or the forced
// TAA, the temporal upscaler's pass for the upscaler. Without one the scene is drawn unjittered (and the
// TAA history reset each frame), and every other decision is the one the build with the resolves makes.
TEST(FrameEffectDecisionsTest, JitterOnlyWhereATemporalResolveCanRun) {
    struct Case {
        const char* name;
        GraphicsPreset preset;
        AntiAliasingMode mode;
        UpscalerProvider provider;
        // The first flag forces TAA whatever the mode is. The other two say which resolve passes
        // can run, and jitter needs a pass that matches a resolve in use: TAA with just the
        // upscaler's pass stays unjittered.
        bool taaForced, taaResolve, upscalerResolve;
        bool jitter;
    };
    const Case cases[] = {
        {"taa with its pass", GraphicsPreset::Enhanced, AntiAliasingMode::TAA, UpscalerProvider::FSR, false, true,
         false, true},
        {"taa without its pass", GraphicsPreset::Enhanced, AntiAliasingMode::TAA, UpscalerProvider::FSR, false, false,
         false, false},
        {"taa beside an upscaler's pass", GraphicsPreset::Enhanced, AntiAliasingMode::TAA, UpscalerProvider::FSR, false,
         false, true, false},
        {"forced taa with its pass", GraphicsPreset::Enhanced, AntiAliasingMode::Off, UpscalerProvider::FSR, true, true,
         false, true},
        {"forced taa without its pass", GraphicsPreset::Enhanced, AntiAliasingMode::Off, UpscalerProvider::FSR, true,
         false, false, false},
        {"forced taa without its pass beside an upscaler's pass", GraphicsPreset::Enhanced, AntiAliasingMode::Off,
         UpscalerProvider::FSR, true, false, true, false},
        {"forced taa over smaa without its pass", GraphicsPreset::Enhanced, AntiAliasingMode::SMAA1x,
         UpscalerProvider::FSR, true, false, false, false},
        {"fsr with its pass", GraphicsPreset::Enhanced, AntiAliasingMode::Upscaler, UpscalerProvider::FSR, false, false,
         true, true},
        {"dlss with its pass", GraphicsPreset::Enhanced, AntiAliasingMode::Upscaler, UpscalerProvider::DLSS, false,
         false, true, true},
        {"fsr without its pass", GraphicsPreset::Enhanced, AntiAliasingMode::Upscaler, UpscalerProvider::FSR, false,
         false, false, false},
        {"fsr without its pass beside the taa pass", GraphicsPreset::Enhanced, AntiAliasingMode::Upscaler,
         UpscalerProvider::FSR, false, true, false, false},
        {"fsr without its pass with forced taa", GraphicsPreset::Enhanced, AntiAliasingMode::Upscaler,
         UpscalerProvider::FSR, true, true, false, true},
        {"fsr with forced taa without its pass", GraphicsPreset::Enhanced, AntiAliasingMode::Upscaler,
         UpscalerProvider::FSR, true, false, true, true},
        {"nis with both passes", GraphicsPreset::Enhanced, AntiAliasingMode::Upscaler, UpscalerProvider::NIS, false,
         true, true, false},
        {"native fidelity taa with its pass", GraphicsPreset::Authentic, AntiAliasingMode::TAA, UpscalerProvider::FSR,
         false, true, true, false},
        {"native fidelity forced taa with its pass", GraphicsPreset::Authentic, AntiAliasingMode::Off,
         UpscalerProvider::FSR, true, true, true, false},
        {"native fidelity fsr with its pass", GraphicsPreset::Authentic, AntiAliasingMode::Upscaler,
         UpscalerProvider::FSR, false, true, true, false},
    };
    // With FSR and forced TAA together, either pass is enough for jitter, as the two mixed rows
    // show. NIS gets none even with both passes present, since it is not temporal, and Authentic
    // gets none in any of its rows.
    for (const Case& c : cases) {
        GraphicsSettings settings = Enhanced(c.mode);
        settings.Preset = c.preset;
        settings.AA.Upscaler.Provider = c.provider;
        settings.AA.Upscaler.Quality = UpscalerQuality::UltraPerformance;
        // Filled by position: forced TAA first, the two resolve flags last. The variable is not
        // const because the same environment is changed and used a second time below.
        FrameEffectEnvironment env{c.taaForced, false, false, 1, true, c.taaResolve, c.upscalerResolve};
        const FrameEffectDecisions d = DecideFrameEffects(settings, env);
        EXPECT_EQ(d.jitterEnabled, c.jitter) << c.name;
        // The second decision differs in the resolve flags alone, so each field compared below
        // must not depend on them. The jitter flag is left out of that comparison because it is
        // the one that may change.
        env.taaResolveAvailable = env.temporalUpscalerResolveAvailable = true;
        const FrameEffectDecisions both = DecideFrameEffects(settings, env);
        EXPECT_EQ(d.temporal, both.temporal) << c.name;
        EXPECT_EQ(d.temporalUpscaler, both.temporalUpscaler) << c.name;
        EXPECT_EQ(d.nativeFidelity, both.nativeFidelity) << c.name;
        EXPECT_EQ(d.postProcessAntiAliasing, both.postProcessAntiAliasing) << c.name;
        EXPECT_EQ(d.beforeUiAntiAliasing, both.beforeUiAntiAliasing) << c.name;
        EXPECT_EQ(d.upscalerUiOverlay, both.upscalerUiOverlay) << c.name;
        EXPECT_EQ(d.motionVectorsRequested, both.motionVectorsRequested) << c.name;
        EXPECT_EQ(d.jitterPhaseCount, both.jitterPhaseCount) << c.name;
        EXPECT_EQ(d.sampleCount, both.sampleCount) << c.name;
        EXPECT_FLOAT_EQ(d.resolutionScale, both.resolutionScale) << c.name;
    }
}

// Each row edits default settings and compares the whole request set, so a flag raised by mistake
// fails as surely as one that is not raised.
TEST(FrameEffectDecisionsTest, TheElevenFeatureRequests) {
    using Requests = RendererDuomar::PicaAttachmentFeatureRequests;
    struct Case {
        const char* name;
        // A plain function pointer, which a lambda converts to as long as it captures nothing. An
        // edit that needs outside data would need another type here.
        void (*edit)(GraphicsSettings&);
        // Members not named in a row keep their defaults. Designated initialisers must follow the
        // order in which the struct declares its members, so new ones cannot be added in any
        // order.
        Requests expected;
    };
    const Case cases[] = {
        {"defaults", [](GraphicsSettings&) {}, {}},
        {"directional with contact shadows",
         [](GraphicsSettings& s) {
             // Contact shadows depend on directional shadows. Both are requested here, while the
             // next row turns on contact shadows alone and expects nothing.
             s.Effects.DirectionalShadows.Mode = Wexor::DirectionalShadowMode::VirtualShadowMaps;
             s.Effects.DirectionalShadows.ContactShadows.Enabled = true;
         },
         {.directionalShadows = true, .contactShadows = true}},
        {"contact shadows alone",
         [](GraphicsSettings& s) { s.Effects.DirectionalShadows.ContactShadows.Enabled = true; },
         {}},
        {"toon without outline", [](GraphicsSettings& s) { s.Effects.Toon.Mode = Wexor::ToonMode::PicaMaterial; }, {}},
        {"toon outline",
         [](GraphicsSettings& s) {
             s.Effects.Toon.Mode = Wexor::ToonMode::PostProcessPreview;
             s.Effects.Toon.OutlineEnabled = true;
         },
         {.toonOutlines = true}},
        {"reflections and point shadows",
         [](GraphicsSettings& s) {
             s.Effects.Reflections.Mode = Wexor::ReflectionMode::HiZ;
             s.Effects.PointShadows.Mode = Wexor::PointShadowMode::CubeMaps;
         },
         {.reflections = true, .pointShadows = true}},
        {"grass",
         [](GraphicsSettings& s) { s.Grass.Quality = static_cast<Wexor::GrassQuality>(1); },
         {.interactiveGrass = true}},
        {"screen-space GI",
         [](GraphicsSettings& s) { s.Effects.GlobalIllumination.Mode = Wexor::GlobalIlluminationMode::ScreenSpaceGI; },
         {.motionVectors = true, .globalIllumination = true, .normals = true, .screenSpaceGlobalIllumination = true}},
        {"screen-space GI at native fidelity",
         [](GraphicsSettings& s) {
             // The same mode as in the row above, which requests motion vectors, normals and two
             // GI flags. Native fidelity drops the effect together with the attachments it would
             // have pulled in.
             s.Preset = GraphicsPreset::Authentic;
             s.Effects.GlobalIllumination.Mode = Wexor::GlobalIlluminationMode::ScreenSpaceGI;
         },
         {}},
        {"MXAO depth normals",
         [](GraphicsSettings& s) {
             // With normals taken from depth, MXAO needs no normals attachment, so the request is
             // ambient occlusion alone.
             s.Effects.AO.Mode = Wexor::AmbientOcclusionMode::MXAO;
             s.Effects.AO.Mxao.Normals = Wexor::MxaoNormalSource::Depth;
         },
         {.ambientOcclusion = true}},
        {"MXAO depth normals, debug view 12",
         [](GraphicsSettings& s) {
             s.Effects.AO.Mode = Wexor::AmbientOcclusionMode::MXAO;
             s.Effects.AO.Mxao.Normals = Wexor::MxaoNormalSource::Depth;
             // This debug view needs the normals attachment even though the effect itself still
             // takes its normals from depth.
             s.Effects.MxaoDebugView = 12;
         },
         {.ambientOcclusion = true, .normals = true}},
        {"MXAO geometry normals, temporal",
         [](GraphicsSettings& s) {
             // Two settings each add one attachment: geometry normals bring the normals, and the
             // temporal option brings the motion vectors.
             s.Effects.AO.Mode = Wexor::AmbientOcclusionMode::MXAO;
             s.Effects.AO.Mxao.Normals = Wexor::MxaoNormalSource::Geometry;
             s.Effects.AO.Mxao.Temporal = true;
         },
         {.ambientOcclusion = true, .motionVectors = true, .normals = true}},
        {"GTAO with geometry normals",
         [](GraphicsSettings& s) {
             // The normal source belongs to MXAO. With GTAO it is ignored, so the geometry setting
             // left here must not request normals.
             s.Effects.AO.Mode = Wexor::AmbientOcclusionMode::GTAO;
             s.Effects.AO.Mxao.Normals = Wexor::MxaoNormalSource::Geometry;
         },
         {.ambientOcclusion = true}},
    };
    for (const Case& c : cases) {
        GraphicsSettings settings = Enhanced(AntiAliasingMode::Off);
        c.edit(settings);
        // The decisions must come from the edited settings, since the requests are built from both
        // together. Deciding before the edit would miss the preset change in the native fidelity
        // row.
        const FrameEffectDecisions d = DecideFrameEffects(settings, {});
        EXPECT_EQ(BuildFeatureRequests(settings, d), c.expected) << c.name;
    }
}

using RendererDuomar::PicaEnvironmentLighting;

// A published environment of a scene: its identity and publication both set.
PicaEnvironmentLighting PublishedEnvironment() {
    PicaEnvironmentLighting lighting;
    // The rows for another scene and a new publication use values different from these two,
    // 0x5CE4F and 4. If a value here changes, it must stay different from its row or that row
    // tests no change at all.
    lighting.scopeIdentity = 0x5CE4E;
    lighting.revision = 3;
    lighting.enabled = true;
    return lighting;
}

// Between two published states, colours and intensity keep both histories, while a new identity,
// revision or enabled state resets both. With nothing published the rule is stricter: any of the
// tested changes resets the temporal history.
TEST(FrameEffectDecisionsTest, EnvironmentLightingChangesResetOnlyWhatTheyVoid) {
    struct Case {
        const char* name;
        // The two edits run on separate copies of the same published environment. What differs
        // between them is exactly what the two lambdas do differently.
        std::function<void(PicaEnvironmentLighting&)> stored;  // applied to the published environment
        std::function<void(PicaEnvironmentLighting&)> next;
        bool resetTemporal;
        bool invalidateShadows;
    };
    const auto none = [](PicaEnvironmentLighting&) {};
    const Case cases[] = {
        {"unchanged", none, none, false, false},
        {"key light colour", none,
         [](auto& l) {
             l.directionalLights[0].color = {1.0f, 0.5f, 0.2f};
         },
         false, false},
        {"ambient colour and intensity", none,
         [](auto& l) {
             l.ambientColor = {0.2f, 0.3f, 0.4f};
             l.ambientIntensity = 1.5f;
         },
         false, false},
        {"rim colour", none,
         [](auto& l) {
             l.rimLight.color = {0.0f, 0.0f, 1.0f};
         },
         false, false},
        // Without a key-light mode change the direction alone keeps both histories.
        {"key direction alone", none,
         [](auto& l) {
             l.directionalLights[0].directionTowardSource = {1, 0, 0};
         },
         false, false},
        {"other scene", none, [](auto& l) { l.scopeIdentity = 0x5CE4F; }, true, true},
        {"new publication", none, [](auto& l) { l.revision = 4; }, true, true},
        {"switched off", none, [](auto& l) { l.enabled = false; }, true, true},
        {"key light follows the scene", none,
         [](auto& l) { l.keyLightDirection = RendererDuomar::KeyLightDirection::SceneMain; }, true, true},
        {"shadow-caster faces", none, [](auto& l) { l.shadowCasterFaces = RendererDuomar::ShadowCasterFaces::Both; },
         true, true},
        // Nothing published before: any change restarts the temporal history, the shadows only when
        // what they depend on changed.
        {"first colour after none published", [](auto& l) { l.revision = 0; },
         [](auto& l) {
             // The revision is 0 on both sides, so the fog strength is the sole difference. It
             // restarts the temporal history but leaves the shadows, which do not depend on fog.
             l.revision = 0;
             l.fogStrength = 0.5f;
         },
         true, false},
        {"first offset after none published", [](auto& l) { l.revision = 0; },
         [](auto& l) {
             l.revision = 0;
             // The offset turns the key light, so the shadows drawn with the old direction are
             // void as well.
             l.keyLightAzimuthOffset = 0.5f;
         },
         true, true},
        {"first key direction after none published", [](auto& l) { l.revision = 0; },
         [](auto& l) {
             l.revision = 0;
             // The same kind of change as in the row for the key direction alone, which keeps both
             // histories. Here nothing was published before, so both are reset.
             l.directionalLights[0].directionTowardSource = {0, 0, 1};
         },
         true, true},
    };
    for (const Case& c : cases) {
        PicaEnvironmentLighting stored = PublishedEnvironment();
        c.stored(stored);
        PicaEnvironmentLighting next = PublishedEnvironment();
        c.next(next);
        // The order of the arguments is the stored state first, then the incoming one.
        const EnvironmentLightingChange change = ClassifyEnvironmentLightingChange(stored, next);
        EXPECT_EQ(change.resetTemporalHistory, c.resetTemporal) << c.name;
        EXPECT_EQ(change.invalidateShadowHistory, c.invalidateShadows) << c.name;
    }
}

// The two histories are judged separately. Shadow modes void the shadow history alone, surface
// lighting voids both, the other mode, quality and outline changes void the temporal one, and a
// mere strength change voids neither.
TEST(FrameEffectDecisionsTest, ShadowAndTemporalHistoriesFollowTheirSettings) {
    struct Case {
        const char* name;
        std::function<void(GraphicsSettings&)> change;
        bool shadows;
        bool temporal;
    };
    const Case cases[] = {
        {"nothing", [](GraphicsSettings&) {}, false, false},
        {"directional shadows",
         [](auto& s) { s.Effects.DirectionalShadows.Mode = Wexor::DirectionalShadowMode::VirtualShadowMaps; }, true,
         false},
        {"point shadows", [](auto& s) { s.Effects.PointShadows.Mode = Wexor::PointShadowMode::CubeMaps; }, true, false},
        {"surface lighting", [](auto& s) { s.Effects.SurfaceLighting = Wexor::SurfaceLightingMode::PerPixel; }, true,
         true},
        {"grass quality", [](auto& s) { s.Grass.Quality = Wexor::GrassQuality::High; }, false, true},
        {"toon outline", [](auto& s) { s.Effects.Toon.OutlineEnabled = !s.Effects.Toon.OutlineEnabled; }, false, true},
        {"ambient occlusion", [](auto& s) { s.Effects.AO.Mode = Wexor::AmbientOcclusionMode::MXAO; }, false, true},
        {"reflections", [](auto& s) { s.Effects.Reflections.Mode = Wexor::ReflectionMode::HiZ; }, false, true},
        {"reflection strength", [](auto& s) { s.Effects.Reflections.Strength = 0.1f; }, false, false},
    };
    for (const Case& c : cases) {
        const GraphicsSettings before = Enhanced(AntiAliasingMode::TAA);
        // The copy keeps everything equal except the row's edit. An edit has to differ from the
        // default value to test anything, which is why the toon outline row flips its flag instead
        // of setting it.
        GraphicsSettings after = before;
        c.change(after);
        EXPECT_EQ(ShadowHistoryInvalidated(before, after), c.shadows) << c.name;
        EXPECT_EQ(TemporalHistoryInvalidated(before, after), c.temporal) << c.name;
    }
}

// The call edits the settings in place and returns whether it did. It needs reflections off, the
// water option on, one of the two per-pixel lighting modes, NRI and view metadata; each refused
// row breaks one of these.
TEST(FrameEffectDecisionsTest, WaterOnlyReflectionsNeedPerPixelLightingNriAndViewMetadata) {
    struct Case {
        const char* name;
        Wexor::ReflectionMode mode;
        bool water;
        Wexor::SurfaceLightingMode lighting;
        bool nri;
        bool viewMetadata;
        bool expected;
    };
    using Wexor::ReflectionMode;
    using Wexor::SurfaceLightingMode;
    const Case cases[] = {
        {"per pixel", ReflectionMode::Off, true, SurfaceLightingMode::PerPixel, true, true, true},
        {"per pixel PBR", ReflectionMode::Off, true, SurfaceLightingMode::PerPixelPBR, true, true, true},
        {"no view metadata", ReflectionMode::Off, true, SurfaceLightingMode::PerPixel, true, false, false},
        {"no NRI", ReflectionMode::Off, true, SurfaceLightingMode::PerPixel, false, true, false},
        {"native lighting", ReflectionMode::Off, true, SurfaceLightingMode::Native, true, true, false},
        {"native PBR", ReflectionMode::Off, true, SurfaceLightingMode::NativePBR, true, true, false},
        {"water switched off", ReflectionMode::Off, false, SurfaceLightingMode::PerPixel, true, true, false},
        {"reflections on", ReflectionMode::FidelityFXSSSR, true, SurfaceLightingMode::PerPixel, true, true, false},
    };
    for (const Case& c : cases) {
        GraphicsSettings settings = Enhanced(AntiAliasingMode::Off);
        settings.Effects.Reflections.Mode = c.mode;
        settings.Effects.Reflections.Water = c.water;
        // Below the minimum of 3000 that the call enforces, so an accepted row must show the
        // distance raised from 1200 to 3000.
        settings.Effects.Reflections.MaxDistance = 1200.0f;
        // Two entries make the effect on the list visible: it must be empty after an accepted call
        // and still hold both after a refused one.
        settings.Effects.Reflections.Materials.resize(2);
        settings.Effects.SurfaceLighting = c.lighting;
        // Taken before the call, which changes the settings, so that refused rows have the old
        // values to compare with.
        const GraphicsSettings before = settings;
        EXPECT_EQ(ApplyWaterOnlyReflections(settings, c.nri, c.viewMetadata), c.expected) << c.name;
        const Wexor::ReflectionSettings& r = settings.Effects.Reflections;
        if (c.expected) {
            EXPECT_EQ(r.Mode, ReflectionMode::HiZ) << c.name;
            EXPECT_EQ(r.Strength, 1.0f) << c.name;
            EXPECT_EQ(r.MaxDistance, 3000.0f) << c.name;
            EXPECT_TRUE(r.Materials.empty()) << c.name;
        } else {
            // A refusal must leave the mode, strength and materials as they were. For the row with
            // reflections already on, this keeps the user's own mode from being replaced by HiZ.
            EXPECT_EQ(r.Mode, before.Effects.Reflections.Mode) << c.name;
            EXPECT_EQ(r.Strength, before.Effects.Reflections.Strength) << c.name;
            EXPECT_EQ(r.Materials.size(), 2u) << c.name;
        }
    }
    // A longer distance is kept.
    GraphicsSettings far = Enhanced(AntiAliasingMode::Off);
    far.Effects.SurfaceLighting = Wexor::SurfaceLightingMode::PerPixel;
    far.Effects.Reflections.MaxDistance = 5000.0f;
    // Stops the test on a refusal. A refused call would leave 5000 in place too, and the check
    // below would then pass without proving anything. Mode and water option keep their defaults
    // here, so those must qualify.
    ASSERT_TRUE(ApplyWaterOnlyReflections(far, true, true));
    EXPECT_EQ(far.Effects.Reflections.MaxDistance, 5000.0f);
}

// The offset repeats after the period. Starting at index 1 skips index 0, where both sequence
// values are 0 and the centred offset would be the pixel corner.
TEST(FrameEffectDecisionsTest, JitterWalksTheHaltonSequenceWithinItsPeriod) {
    using testing::ElementsAre;
    using testing::FloatNear;
    // Matches exactly two components, x before y, each within one millionth to absorb float
    // rounding.
    const auto near = [](float x, float y) { return ElementsAre(FloatNear(x, 1e-6f), FloatNear(y, 1e-6f)); };
    // Index (frame mod period) + 1 of the (2, 3) sequence, centred on the pixel.
    EXPECT_THAT(Wexor::TemporalJitterForFrame(0, 8), near(0.0f, 1.0f / 3.0f - 0.5f));
    // Frame 1 is index 2: binary 10 mirrors to 1/4 and ternary 2 to 2/3. Subtracting one half
    // gives -0.25 and about 0.167.
    EXPECT_THAT(Wexor::TemporalJitterForFrame(1, 8), near(-0.25f, 2.0f / 3.0f - 0.5f));
    // Index 3 is binary 11, which mirrors to 3/4, and ternary 10, which mirrors to 1/9.
    EXPECT_THAT(Wexor::TemporalJitterForFrame(2, 8), near(0.25f, 1.0f / 9.0f - 0.5f));
    // 8 mod 8 is 0, so the sequence is back at index 1 and gives the same offset as frame 0.
    EXPECT_THAT(Wexor::TemporalJitterForFrame(8, 8), near(0.0f, 1.0f / 3.0f - 0.5f));
    // A period of 0 would divide by zero in the modulo. Raised to 1, it gives 5 mod 1 = 0, so each
    // frame gets the offset of index 1.
    EXPECT_THAT(Wexor::TemporalJitterForFrame(5, 0), near(0.0f, 1.0f / 3.0f - 0.5f));  // period at least 1
    // The period stops at 256: frame 256 starts over, frame 255 is index 256.
    EXPECT_THAT(Wexor::TemporalJitterForFrame(256, 1000), near(0.0f, 1.0f / 3.0f - 0.5f));
    // Index 256 is 2 to the 8th, which mirrors to 1/512. In base 3 it is 100111, which mirrors to
    // 1/3 + 1/9 + 1/27 + 1/729 = 352/729.
    EXPECT_THAT(Wexor::TemporalJitterForFrame(255, 1000), near(1.0f / 512.0f - 0.5f, 352.0f / 729.0f - 0.5f));
}

}  // namespace
}  // namespace Frelk
