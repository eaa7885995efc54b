#pragma once
// Which extra shader work a PICA draw's shaders must carry (guide outputs, surface lighting, shadows,
// toon, motion), decided from the draw's facts and the effects settings. The shader pipeline cache asks
// for every draw's bits; the pipeline prewarm asks for the union a settings profile can produce, which
// holds every draw's bits except `PointShadowReceiver`. Pure, apart from one environment answer read
// once per process.
#include <cstdint>

#include "frelk/wexor/settings/records/EffectsSettings.h"
#include "frelk/wexor/shaders/PicaShaderPipelineRequest.h"

namespace Frelk::Wexor {

enum class PicaShaderInstrumentationFeature : std::uint32_t {
    Toon = 0x1,
    TemporalVertexMotion = 0x2,
    DirectionalShadowReceiver = 0x4,
    AmbientGuide = 0x8,
    OcclusionGuides = 0x10,
    MaterialGuide = 0x20,
    ReactiveMask = 0x40,
    RigidMotionGuide = 0x80,
    NormalGuide = 0x100,
    FogGuide = 0x200,
    OutlineGeometryGuide = 0x400,
    SurfaceLighting = 0x800,
    PbrSurface = 0x1000,
    DiffuseAlbedoGuide = 0x2000,
    MaterialBaseline = 0x4000,  // never requested; only applied by the instrumentation variant
    TextureRelief = 0x8000,
    PointShadowReceiver = 0x10000,
    FaceNormalGuide = 0x20000,
};

// The feature set of one draw; 0 outside the scene domain.
std::uint32_t ResolvePicaDrawInstrumentationFeatures(const PicaShaderPipelineRequest& request,
                                                     const EffectsSettings& settings);

// Every feature a draw can request under `settings` when temporal motion is active and the directional
// shadow lighting pass is enabled as given.
std::uint32_t ResolvePicaShaderProfileFeatures(const EffectsSettings& settings, bool temporal_motion,
                                               bool directional_shadow_lighting);

// WEXOR_GRAPHICS_FACE_NORMAL_GUIDE is set and begins with "1"; read once per process.
bool PicaFaceNormalGuideDiagnosticRequested();

}  // namespace Frelk::Wexor
