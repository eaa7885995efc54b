#pragma once
// What a frame start decides from the rendering settings alone: the anti-aliasing flags the scene and
// effect passes read, the PICA sample count, the internal resolution scale, and the eleven feature
// requests the effect graph is compiled for. Pure: the device's sample counts and the environment
// switches come in as values; nothing here fails.
#include <cstdint>

#include "frelk/wexor/settings/records/GraphicsSettings.h"

namespace Frelk::RendererDuomar {

// The effect passes a frame asks of the PICA scene, in the order the effect graph is keyed by.
struct PicaAttachmentFeatureRequests {
    bool directionalShadows = false;
    bool ambientOcclusion = false;
    bool toonOutlines = false;
    bool reflections = false;
    bool motionVectors = false;
    bool interactiveGrass = false;
    bool globalIllumination = false;
    bool pointShadows = false;
    bool normals = false;
    bool screenSpaceGlobalIllumination = false;
    bool contactShadows = false;

    bool operator==(const PicaAttachmentFeatureRequests&) const = default;
};

}  // namespace Frelk::RendererDuomar

namespace Frelk {

// What the decisions need beyond the settings.
struct FrameEffectEnvironment {
    bool taaForced = false;             // WEXOR_GRAPHICS_TAA is "1"
    bool motionForced = false;          // WEXOR_GRAPHICS_MOTION is "1"
    bool msaaSupported = false;         // the device can multisample the PICA targets
    std::uint32_t sampleCountMask = 1;  // the colour and depth sample counts the device supports (VkSampleCountFlags)
    bool nativeUiOverlayAvailable = false;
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

RendererDuomar::PicaAttachmentFeatureRequests BuildFeatureRequests(const Wexor::GraphicsSettings& settings,
                                                                   const FrameEffectDecisions& decisions);

}  // namespace Frelk
