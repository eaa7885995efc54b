#pragma once
// The effect graph's named resources: every image or semantic object its passes exchange. The values are
// stored in plans, masks and bindings, so they never change; 39 (`None`) stands for no resource.
#include <cstddef>
#include <cstdint>

namespace Frelk::Wexor {

enum class EffectResource : std::uint8_t {
    SceneFrame = 0,
    SceneView = 1,
    DisplaySource = 2,
    SceneDepth = 3,
    AuxiliaryDepth = 4,
    NormalGuide = 5,
    MaterialGuide = 6,
    RigidMotionGuide = 7,
    AmbientGuide = 8,
    ExtensionGeometry = 9,
    DirectionalShadowMapHistory = 10,
    DirectionalShadowMap = 11,
    HiZPyramid = 12,
    AmbientOcclusion = 13,
    Reflections = 14,
    ReservedImage = 15,
    MotionVectors = 16,
    ReactiveMask = 17,
    LinearSceneColor = 18,
    CompositeColor = 19,
    TaaColor = 20,
    UpscaledColor = 21,
    SmaaColor = 22,
    PresentationTarget = 23,
    FogGuide = 24,
    OutlineGeometryGuide = 25,
    ComposedScene = 26,
    ReservedSemantic = 27,
    DiffuseAlbedoGuide = 28,
    GlobalIlluminationDiffuse = 29,
    GlobalIlluminationSpecular = 30,
    DirectionalShadowDepth = 31,
    DirectionalShadowDepthHistory = 32,
    UpscalerSource = 33,
    ShadowCasters = 34,
    PointShadowMapHistory = 35,
    PointShadowMap = 36,
    DirectionalShadowAuxiliaryHistory = 37,
    DirectionalShadowAuxiliary = 38,
    None = 39,
};

inline constexpr std::size_t kEffectResourceCount = 39;

}  // namespace Frelk::Wexor
