#pragma once
// The effects the renderer adds to the game's native rendering, as the `Effects` member of the
// graphics settings: surface lighting, directional and point shadows, contact shadows, global
// illumination, ambient occlusion, reflections with per-texture materials, and toon shading with
// outlines. Members are named by their key paths in the "Graphics" JSON object; a default record has
// every effect off. Values are stored as given; validation brings them into range.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frelk/wexor/settings/records/ReflectionMaterials.h"

namespace Frelk::Wexor {

enum class SurfaceLightingMode : std::uint8_t {
    Native = 0,       // the game's native shading
    PerPixel = 1,     // per-pixel lighting from the native scene lights and selected local lights
    PerPixelPBR = 2,  // per-pixel lighting with PBR materials from material packs
    NativePBR = 3,    // native shading, PBR materials where a material pack supplies them
};
enum class DirectionalShadowMode : std::uint8_t { Off = 0, VirtualShadowMaps = 1 };
enum class PointShadowMode : std::uint8_t { Off = 0, CubeMaps = 1 };
enum class GlobalIlluminationMode : std::uint8_t { Off = 0, BrixelizerGI = 1, ScreenSpaceGI = 2 };
enum class GlobalIlluminationResolution : std::uint8_t { Half = 0, Quarter = 1 };
enum class AmbientOcclusionMode : std::uint8_t { Off = 0, GTAO = 1, CACAO = 2, MXAO = 3 };
enum class MxaoMethod : std::uint8_t {
    GroundTruth = 0,
    SolidAngle = 1,
    VisibilityBitmask = 2,
    VisibilityBitmaskSolidAngle = 3
};
enum class MxaoNormalSource : std::uint8_t { Depth = 0, Renderer = 1, Geometry = 2 };
enum class AoReliefLevel : std::uint8_t { Off = 0, Subtle = 1, Medium = 2, Strong = 3 };
enum class ReflectionMode : std::uint8_t { Off = 0, HiZ = 1, FidelityFXSSSR = 2 };
enum class ToonMode : std::uint8_t { Off = 0, PostProcessPreview = 1, PicaMaterial = 2 };

// Screen-space shadows marched toward the light, combined with the shadow map by their minimum.
struct ContactShadowSettings {
    bool Enabled = false;
    std::uint8_t Length = 1;
    float SurfaceThickness = 0.01f;  // fraction of the depth range
    float Opacity = 1.0f;
    float Blur = 1.0f;  // noise on the ray start; 0 is sharp
    bool HalfResolution = true;
};

struct DirectionalShadowSettings {
    DirectionalShadowMode Mode = DirectionalShadowMode::Off;
    std::uint32_t Resolution = 2048;  // atlas budget of the virtual shadow maps
    float MaximumDistance = 65536.0f;
    float DepthBiasConstant = 1.25f;
    float DepthBiasSlope = 1.75f;
    float Strength = 0.8f;
    std::uint8_t PcfRadius = 1;
    float NormalBias = 1.0f;  // in shadow texels, along the vertex normal
    ContactShadowSettings ContactShadows;
};

struct PointShadowSettings {
    PointShadowMode Mode = PointShadowMode::Off;
    std::uint32_t Resolution = 512;  // cube-map face size
    std::uint8_t MaxLights = 4;
    float Range = 1.0f;  // fraction of each light's radius
    float Strength = 1.0f;
};

struct ScreenSpaceGlobalIlluminationSettings {
    std::uint8_t Sections = 1;
    std::uint16_t RadialCandidates = 20;
    std::uint16_t Sectors = 64;
    float Radius = 150.0f;
    float Thickness = 30.0f;
    bool Temporal = true;
    std::uint8_t FilterLevels = 2;
    // Compose the bounce without the intensity gain and the highlight clamp.
    bool Validation = false;
    GlobalIlluminationResolution WorkScale = GlobalIlluminationResolution::Quarter;
    float HighlightClamp = 0.0f;  // 0 is off
};

struct GlobalIlluminationSettings {
    GlobalIlluminationMode Mode = GlobalIlluminationMode::Off;
    GlobalIlluminationResolution Resolution = GlobalIlluminationResolution::Half;
    float DiffuseIntensity = 1.0f;
    // Source weights, in the order the renderer's GI passes take them.
    float SceneLight = 1.0f;
    float KeyLight = 1.0f;
    float DynamicLights = 1.0f;
    float SkyLight = 0.25f;
    bool Specular = false;  // used while screen-space reflections are off
    float SpecularIntensity = 1.0f;
    ScreenSpaceGlobalIlluminationSettings ScreenSpace;
};

// Options handed unchanged to the optional MXAO module, which defines their effect.
struct MxaoSettings {
    MxaoMethod Method = MxaoMethod::VisibilityBitmask;
    std::uint8_t Quality = 1;
    std::uint8_t Filter = 1;
    bool Temporal = false;
    MxaoNormalSource Normals = MxaoNormalSource::Geometry;
    std::uint8_t ShadingRate = 0;
    bool IncreaseRadiusWithDistance = false;
    float ScreenRadius = 2.5f;
    bool OriginalFade = false;
    float FadeDistance = 0.25f;
};

struct AmbientOcclusionSettings {
    AmbientOcclusionMode Mode = AmbientOcclusionMode::Off;
    std::uint8_t Quality = 0;
    float Radius = 1.0f;  // broad radius, in native scene units
    float DetailRadius = 0.25f;
    float Strength = 1.0f;
    float ShadowPower = 1.5f;
    float ShadowClamp = 0.98f;
    float HorizonAngleThreshold = 0.06f;
    std::uint32_t BlurPassCount = 2;
    float FadeOutFrom = 50.0f;
    float FadeOutTo = 300.0f;
    float Sharpness = 0.98f;
    float DetailStrength = 0.5f;
    MxaoSettings Mxao;
    // Relief from each world material's colour texture, added to the normals AO, reflections and GI read.
    AoReliefLevel TextureRelief = AoReliefLevel::Off;
};

struct ReflectionSettings {
    ReflectionMode Mode = ReflectionMode::Off;
    float Strength = 0.65f;
    float MaxDistance = 1500.0f;
    float Thickness = 8.0f;
    float EdgeFade = 0.08f;
    std::uint8_t MaxSteps = 40;
    float RoughnessBias = 0.0f;
    std::uint8_t DebugView = 0;  // 0 off; 1 to 4 show material channels, reflection colour or alpha
    bool Water = true;
    std::vector<ReflectionMaterialRule> Materials;
};

inline constexpr std::size_t kMaximumToonLightBands = 6;

// The look of toon shading, apart from whether it is on. The default levels and thresholds are the
// even 4-band profile.
struct ToonStyleSettings {
    std::uint8_t LightBands = 4;  // used range 2 to 6
    // The levels and thresholds are the user's own rather than the even profile of the band count.
    bool CustomLightBands = false;
    std::array<float, kMaximumToonLightBands> LightBandLevels{0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, kMaximumToonLightBands - 1> LightBandThresholds{1.0f / 6.0f, 0.5f, 5.0f / 6.0f, 1.0f, 1.0f};
    float BandSoftness = 0.228f;
    float Saturation = 1.09f;
    std::array<float, 3> ShadowTint{0.48f, 0.56f, 0.72f};
    float ShadowStrength = 1.0f;
    float RimStrength = 0.34f;
    float RimWidth = 3.17f;
    std::array<float, 3> RimTint{1.0f, 0.93f, 0.72f};
    bool OutlineEnabled = false;
    float OutlineWidth = 1.25f;  // pixels at 1080 lines
    float OutlineSoftness = 1.0f;
    float OutlineDepthSensitivity = 1.0f;
    float OutlineNormalSensitivity = 1.0f;
    std::array<float, 3> OutlineTint{0.03f, 0.04f, 0.06f};
    float OutlineOpacity = 0.85f;
};

// `Effects.Toon`: the mode beside the style, so that the style alone can be handed to the passes.
struct ToonSettings : ToonStyleSettings {
    ToonMode Mode = ToonMode::Off;
};

struct EffectsSettings {
    SurfaceLightingMode SurfaceLighting = SurfaceLightingMode::Native;
    DirectionalShadowSettings DirectionalShadows;
    PointShadowSettings PointShadows;
    GlobalIlluminationSettings GlobalIllumination;
    AmbientOcclusionSettings AO;
    // MXAO debug view, 0 (off) to 12. Never stored in the "Graphics" block: only the environment
    // override and the MXAO module's options in the panel set it.
    std::uint8_t MxaoDebugView = 0;
    ReflectionSettings Reflections;
    ToonSettings Toon;
};

}  // namespace Frelk::Wexor
