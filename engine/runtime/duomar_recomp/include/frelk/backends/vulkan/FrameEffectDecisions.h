#pragma once
// What a frame start decides from the rendering settings alone: the anti-aliasing flags the scene and
// effect passes read, the PICA sample count, the internal resolution scale, and the eleven feature
// requests the effect graph is compiled for; which setting and lighting changes void the temporal and
// shadow histories; the water-only reflections and the jitter sequence. Pure: the device's sample
// counts, the capabilities and the environment switches come in as values; nothing here fails.
#include <array>
#include <cstdint>

#include "frelk/interfaces/PicaEnvironmentLighting.h"
#include "frelk/wexor/effects/PicaExtensionGraph.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"

namespace Frelk::Wexor {

// The sub-pixel offset of a frame: the Halton (2, 3) point of index (frame mod period) + 1, minus 0.5 per
// axis, with the period clamped to 1..256.
std::array<float, 2> TemporalJitterForFrame(std::uint64_t frame, std::uint32_t period);

}  // namespace Frelk::Wexor

namespace Frelk {

// What the decisions need beyond the settings.
struct FrameEffectEnvironment {
    bool taaForced = false;             // WEXOR_GRAPHICS_TAA is "1"
    bool motionForced = false;          // WEXOR_GRAPHICS_MOTION is "1"
    bool msaaSupported = false;         // the device can multisample the PICA targets
    std::uint32_t sampleCountMask = 1;  // the colour and depth sample counts the device supports (VkSampleCountFlags)
    bool nativeUiOverlayAvailable = false;
    // The temporal resolves the display graph can run: the TAA pass, the chosen temporal upscaler, each
    // with the motion vectors it reads. Jitter that no resolve takes out again makes the picture shimmer.
    bool taaResolveAvailable = false;
    bool temporalUpscalerResolveAvailable = false;
};

struct FrameEffectDecisions {
    bool temporalUpscaler = false;
    bool temporal = false;
    bool nativeFidelity = false;
    bool jitterEnabled = false;
    bool postProcessAntiAliasing = false;
    bool beforeUiAntiAliasing = false;
    bool upscalerUiOverlay = false;
    bool motionVectorsRequested = false;
    bool fxaaActive = false;
    std::uint32_t jitterPhaseCount = 8;
    std::uint32_t sampleCount = 1;
    float resolutionScale = 1.0f;
};

FrameEffectDecisions DecideFrameEffects(const Wexor::GraphicsSettings& settings, const FrameEffectEnvironment& env);

// The internal resolution is re-applied only for a change above half a thousandth, so rounding noise in
// the stored scale does not reallocate the render targets.
bool ResolutionScaleChanged(float applied, float next);

// Changes of the grass quality, toon mode, surface lighting, outline switch, AO or reflection mode make
// the temporal history show what the frame no longer draws.
bool TemporalHistoryInvalidated(const Wexor::GraphicsSettings& before, const Wexor::GraphicsSettings& after);

// Changes of the shadow modes or the surface lighting make the shadow history stale.
bool ShadowHistoryInvalidated(const Wexor::GraphicsSettings& before, const Wexor::GraphicsSettings& after);

// What a new scene lighting environment voids. A change of scene, of publication, of the enable switch,
// of the key-light mode or of the shadow-caster faces restarts the temporal history (a light's colour or
// strength alone does not); such a change also voids the shadow history when the shadows can differ:
// the identity, those three fields, the key-light direction or its two offsets changed.
struct EnvironmentLightingChange {
    bool resetTemporalHistory = false;
    bool invalidateShadowHistory = false;
};
EnvironmentLightingChange ClassifyEnvironmentLightingChange(const RendererDuomar::PicaEnvironmentLighting& stored,
                                                            const RendererDuomar::PicaEnvironmentLighting& next);

// Reflections forced on for water alone: with reflections off, the water switch on, per-pixel surface
// lighting and NRI available, the frame reflects water whenever view metadata is available (the answer);
// it then draws screen-space reflections at full strength to at least 3000 units with no material rules.
// Every other case answers false and leaves the settings as they are.
bool ApplyWaterOnlyReflections(Wexor::GraphicsSettings& frameSettings, bool nriAvailable, bool viewMetadataAvailable);

RendererDuomar::PicaAttachmentFeatureRequests BuildFeatureRequests(const Wexor::GraphicsSettings& settings,
                                                                   const FrameEffectDecisions& decisions);

}  // namespace Frelk
