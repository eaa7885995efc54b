/*
 * Turns the graphics settings and what the device and frame offer into plain decisions for
 * rendering a frame: sample count, resolution scale, jitter, anti-aliasing stages and requested
 * attachments. DecideFrameEffects works out the decisions, and BuildFeatureRequests combines them
 * with the settings. Other functions compare old and new state to tell which history buffers can
 * no longer be used. Apart from ApplyWaterOnlyReflections, which edits the settings passed to it,
 * the functions change nothing outside their results.
 */
#include "frelk/backends/vulkan/FrameEffectDecisions.h"

#include <algorithm>
#include <cmath>

#include "frelk/wexor/Upscalers.h"

namespace Frelk {

namespace {

using Wexor::AntiAliasingMode;

constexpr float kMinimumScale = 1.0f / 3.0f;

// MSAA settings below 4 run at 2 samples, 4 to 7 at 4, from 8 at 8; a count the device lacks gives 1.
std::uint32_t DecideSampleCount(const Wexor::GraphicsSettings& settings, const FrameEffectEnvironment& env) {
    if (settings.AA.Mode != AntiAliasingMode::MSAA || !env.msaaSupported) {
        return 1;
    }
    const std::uint32_t requested = settings.AA.MsaaSamples;
    const std::uint32_t count = requested < 4 ? 2 : (requested < 8 ? 4 : 8);
    // The mask has the bit whose value equals the sample count. An unsupported count does not step
    // down: a request for 6 becomes 4, and without bit 4 the result is 1 even if 2 is available.
    return (env.sampleCountMask & count) != 0 ? count : 1;
}

float DecideResolutionScale(const Wexor::GraphicsSettings& settings) {
    if (settings.AA.Mode == AntiAliasingMode::Upscaler) {
        // The scaling factor is output size over render size, hence the reciprocal: a factor of 2
        // renders at 0.5, and a factor of 4 is held at one third. RenderScale is ignored in this
        // mode.
        return std::clamp(1.0f / Wexor::UpscalerScalingFactor(settings.AA.Upscaler.Quality), kMinimumScale, 1.0f);
    }
    // A NaN would pass through std::clamp unchanged because its comparisons are false.
    if (!std::isfinite(settings.RenderScale)) {
        return 1.0f;
    }
    return std::clamp(settings.RenderScale, kMinimumScale, 2.0f);
}

bool GlobalIlluminationRequested(const Wexor::GraphicsSettings& settings, bool nativeFidelity) {
    return settings.Effects.GlobalIllumination.Mode != Wexor::GlobalIlluminationMode::Off && !nativeFidelity;
}

// The radical inverse of the index in the base: the Halton sequence's coordinate.
float Halton(std::uint64_t index, std::uint32_t base) {
    float fraction = 1.0f;
    float result = 0.0f;
    // Takes the digits of the index from the lowest up and places them after the point in reverse.
    // Index 6 in base 2 is 110, which gives 0 + 0.25 + 0.125 = 0.375.
    while (index > 0) {
        fraction /= static_cast<float>(base);
        result += fraction * static_cast<float>(index % base);
        index /= base;
    }
    return result;
}

}  // namespace

// The order of the assignments matters, since later decisions read temporalUpscaler,
// nativeFidelity and temporal from the result.
FrameEffectDecisions DecideFrameEffects(const Wexor::GraphicsSettings& settings, const FrameEffectEnvironment& env) {
    const AntiAliasingMode mode = settings.AA.Mode;
    FrameEffectDecisions d;
    d.temporalUpscaler = mode == AntiAliasingMode::Upscaler && Wexor::IsTemporalUpscaler(settings.AA.Upscaler.Provider);
    d.jitterPhaseCount = d.temporalUpscaler ? Wexor::UpscalerJitterPhaseCount(settings.AA.Upscaler.Quality) : 8;
    d.sampleCount = DecideSampleCount(settings, env);
    d.nativeFidelity = settings.Preset == Wexor::GraphicsPreset::Authentic;
    d.temporal = d.temporalUpscaler || env.taaForced || mode == AntiAliasingMode::TAA;
    // Each temporal source counts only with its own resolve pass. Jitter without a resolve would
    // show as a shaking image, so d.temporal alone does not enable it.
    const bool temporalResolve = (d.temporalUpscaler && env.temporalUpscalerResolveAvailable) ||
                                 ((env.taaForced || mode == AntiAliasingMode::TAA) && env.taaResolveAvailable);
    d.jitterEnabled = d.temporal && !d.nativeFidelity && temporalResolve;
    // Covers the Upscaler mode with a provider that is not temporal as well, which d.temporal
    // leaves out.
    d.postProcessAntiAliasing =
        !d.nativeFidelity &&
        (d.temporal || env.motionForced || mode == AntiAliasingMode::SMAA1x || mode == AntiAliasingMode::Upscaler);
    d.beforeUiAntiAliasing =
        !d.nativeFidelity && (mode == AntiAliasingMode::TAA || env.taaForced || mode == AntiAliasingMode::SMAA1x);
    d.upscalerUiOverlay = mode == AntiAliasingMode::Upscaler && !d.nativeFidelity && env.nativeUiOverlayAvailable;
    const auto& ao = settings.Effects.AO;
    d.motionVectorsRequested =
        !d.nativeFidelity && (GlobalIlluminationRequested(settings, d.nativeFidelity) || d.temporal ||
                              env.motionForced || (ao.Mode == Wexor::AmbientOcclusionMode::MXAO && ao.Mxao.Temporal));
    d.resolutionScale = DecideResolutionScale(settings);
    d.fxaaActive = mode == AntiAliasingMode::FXAA;
    return d;
}

// The tolerance hides rounding noise: going from 0.5 to 0.5004 is no change, going to 0.501 is
// one.
bool ResolutionScaleChanged(float applied, float next) {
    return std::fabs(next - applied) > 0.0005f;
}

// Compares only the settings listed here; a new setting that alters the image enough to spoil
// accumulated frames has to be added by hand.
bool TemporalHistoryInvalidated(const Wexor::GraphicsSettings& before, const Wexor::GraphicsSettings& after) {
    const Wexor::EffectsSettings& a = before.Effects;
    const Wexor::EffectsSettings& b = after.Effects;
    return before.Grass.Quality != after.Grass.Quality || a.Toon.Mode != b.Toon.Mode ||
           a.SurfaceLighting != b.SurfaceLighting || a.Toon.OutlineEnabled != b.Toon.OutlineEnabled ||
           a.AO.Mode != b.AO.Mode || a.Reflections.Mode != b.Reflections.Mode;
}

bool ShadowHistoryInvalidated(const Wexor::GraphicsSettings& before, const Wexor::GraphicsSettings& after) {
    const Wexor::EffectsSettings& a = before.Effects;
    const Wexor::EffectsSettings& b = after.Effects;
    return a.DirectionalShadows.Mode != b.DirectionalShadows.Mode || a.PointShadows.Mode != b.PointShadows.Mode ||
           a.SurfaceLighting != b.SurfaceLighting;
}

// Not every difference causes a reset. If the identity, revision and flags agree and the revision
// is not 0, the result stays empty even though the two states differ.
EnvironmentLightingChange ClassifyEnvironmentLightingChange(const RendererDuomar::PicaEnvironmentLighting& stored,
                                                            const RendererDuomar::PicaEnvironmentLighting& next) {
    EnvironmentLightingChange change;
    if (stored == next) {
        return change;
    }
    const bool identityChanged = stored.scopeIdentity != next.scopeIdentity || stored.revision != next.revision;
    const bool flagsChanged = stored.enabled != next.enabled || stored.keyLightDirection != next.keyLightDirection ||
                              stored.shadowCasterFaces != next.shadowCasterFaces;
    change.resetTemporalHistory = stored.revision == 0 || identityChanged || flagsChanged;
    if (change.resetTemporalHistory) {
        // When only the stored revision of 0 caused the reset, shadow history survives unless the
        // first light's direction or a key light offset moved.
        change.invalidateShadowHistory =
            identityChanged || flagsChanged ||
            stored.directionalLights[0].directionTowardSource != next.directionalLights[0].directionTowardSource ||
            stored.keyLightAzimuthOffset != next.keyLightAzimuthOffset ||
            stored.keyLightElevationOffset != next.keyLightElevationOffset;
    }
    return change;
}

// Switches reflections on for water while the user's reflection mode is Off. It has to run before
// BuildFeatureRequests sees the same settings, or the reflection attachment is not requested. It
// overwrites the settings it is given, so pass the frame's own copy.
bool ApplyWaterOnlyReflections(Wexor::GraphicsSettings& frameSettings, bool nriAvailable, bool viewMetadataAvailable) {
    Wexor::ReflectionSettings& reflections = frameSettings.Effects.Reflections;
    const Wexor::SurfaceLightingMode lighting = frameSettings.Effects.SurfaceLighting;
    const bool perPixel =
        lighting == Wexor::SurfaceLightingMode::PerPixel || lighting == Wexor::SurfaceLightingMode::PerPixelPBR;
    if (reflections.Mode != Wexor::ReflectionMode::Off || !reflections.Water || !perPixel || !nriAvailable ||
        !viewMetadataAvailable) {
        return false;
    }
    reflections.Mode = Wexor::ReflectionMode::HiZ;
    reflections.Strength = 1.0f;
    // Raises a shorter distance to 3000 and keeps a longer one.
    reflections.MaxDistance = std::max(reflections.MaxDistance, 3000.0f);
    reflections.Materials.clear();
    return true;
}

RendererDuomar::PicaAttachmentFeatureRequests BuildFeatureRequests(const Wexor::GraphicsSettings& settings,
                                                                   const FrameEffectDecisions& decisions) {
    const Wexor::EffectsSettings& effects = settings.Effects;
    RendererDuomar::PicaAttachmentFeatureRequests r;
    r.directionalShadows = effects.DirectionalShadows.Mode == Wexor::DirectionalShadowMode::VirtualShadowMaps;
    r.ambientOcclusion = effects.AO.Mode != Wexor::AmbientOcclusionMode::Off;
    r.toonOutlines = effects.Toon.Mode != Wexor::ToonMode::Off && effects.Toon.OutlineEnabled;
    r.reflections = effects.Reflections.Mode != Wexor::ReflectionMode::Off;
    r.motionVectors = decisions.motionVectorsRequested;
    r.interactiveGrass = settings.Grass.Quality != Wexor::GrassQuality::Off;
    r.globalIllumination = GlobalIlluminationRequested(settings, decisions.nativeFidelity);
    r.pointShadows = effects.PointShadows.Mode == Wexor::PointShadowMode::CubeMaps;
    // Reads r.globalIllumination, so it must follow that assignment; this is how native fidelity
    // also turns the screen-space variant off.
    r.screenSpaceGlobalIllumination =
        effects.GlobalIllumination.Mode == Wexor::GlobalIlluminationMode::ScreenSpaceGI && r.globalIllumination;
    const bool mxao = effects.AO.Mode == Wexor::AmbientOcclusionMode::MXAO;
    // With MXAO, the two debug views request normals even when the normal source is not the
    // geometry.
    r.normals =
        r.screenSpaceGlobalIllumination || (mxao && (effects.AO.Mxao.Normals == Wexor::MxaoNormalSource::Geometry ||
                                                     effects.MxaoDebugView == 11 || effects.MxaoDebugView == 12));
    r.contactShadows = r.directionalShadows && effects.DirectionalShadows.ContactShadows.Enabled;
    return r;
}

}  // namespace Frelk

namespace Frelk::Wexor {

std::array<float, 2> TemporalJitterForFrame(std::uint64_t frame, std::uint32_t period) {
    // The index runs from 1 to the period, because index 0 would give the corner -0.5, -0.5. With
    // a period of 8, frames 0 and 8 both use index 1, which yields 0 and about -0.167. The clamp
    // also prevents a modulo by zero.
    const std::uint64_t index = frame % std::clamp<std::uint32_t>(period, 1, 256) + 1;
    return {Halton(index, 2) - 0.5f, Halton(index, 3) - 0.5f};
}

}  // namespace Frelk::Wexor
