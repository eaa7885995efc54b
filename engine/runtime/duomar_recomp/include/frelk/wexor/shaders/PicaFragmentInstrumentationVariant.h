#pragma once
// The instrumented form of one generated PICA fragment shader: besides the PICA colour it writes the guide
// outputs the screen-space effects read (normal 1, material 2, transparent depth or rigid motion 3,
// ambient 4, fog 5, geometry 6, diffuse albedo 7) and carries the surface lighting, shadow, toon and water
// edits. The edit is textual: declarations before `main`, statements at the end of `main` and at the hook
// points of the layout made for the text, every edit salting the key so one key names one text. Each
// block runs only when its preconditions hold; a composition that would edit outside `main` gives no
// variant at all, and the cache keeps the canonical shader. Pure; never throws.
#include <cstdint>
#include <string>
#include <string_view>

#include "frelk/interfaces/PicaShaderHookLayout.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"
#include "frelk/wexor/settings/records/ReflectionMaterials.h"
#include "frelk/wexor/shaders/PicaShaderPipelineRequest.h"
#include "frelk/wexor/shaders/PicaShaderPipelineResult.h"

namespace Frelk::Wexor {

// Bits of PicaEffectDecisions::flags.
namespace PicaEffectDecisionFlag {
inline constexpr std::uint32_t SurfaceLighting = 0x1;
inline constexpr std::uint32_t PbrSurface = 0x2;
inline constexpr std::uint32_t SurfaceGiAlbedo = 0x4;
inline constexpr std::uint32_t FogGuide = 0x8;
inline constexpr std::uint32_t NativeFogGuide = 0x10;
inline constexpr std::uint32_t NormalGuide = 0x20;
inline constexpr std::uint32_t TextureRelief = 0x40;
inline constexpr std::uint32_t OutlineGeometryGuide = 0x80;
inline constexpr std::uint32_t OutlineCanvasClear = 0x100;
inline constexpr std::uint32_t DiffuseAlbedoGuide = 0x200;
inline constexpr std::uint32_t DirectionalShadow = 0x400;
inline constexpr std::uint32_t PointShadow = 0x800;
inline constexpr std::uint32_t Toon = 0x1000;
inline constexpr std::uint32_t ToonMaterial = 0x2000;
inline constexpr std::uint32_t ToonReadsRoundedPrimary = 0x4000;
inline constexpr std::uint32_t AmbientGuide = 0x8000;
inline constexpr std::uint32_t TransparentDepthReset = 0x10000;
inline constexpr std::uint32_t SceneDomainOverlays = 0x20000;
inline constexpr std::uint32_t TransparentDepthOverlay = 0x40000;
inline constexpr std::uint32_t TransparentDepthInRigidMotion = 0x80000;
inline constexpr std::uint32_t SceneDomainBlendedOverlay = 0x100000;
inline constexpr std::uint32_t SceneDomainNormalOverlay = 0x200000;
inline constexpr std::uint32_t SceneDomainAmbientOverlay = 0x400000;
inline constexpr std::uint32_t SceneDomainAlbedoOverlay = 0x800000;
inline constexpr std::uint32_t MaterialGuide = 0x1000000;
inline constexpr std::uint32_t ExplicitMaterial = 0x2000000;
inline constexpr std::uint32_t PbrMaterial = 0x4000000;
inline constexpr std::uint32_t ReactiveMask = 0x8000000;
inline constexpr std::uint32_t RigidMotionGuide = 0x10000000;
inline constexpr std::uint32_t WaterNativeFog = 0x20000000;
inline constexpr std::uint32_t SourceWritesDepth = 0x40000000;
inline constexpr std::uint32_t FaceNormalGuide = 0x80000000;
}  // namespace PicaEffectDecisionFlag

// The scene-domain guides the effects settings turn on: `AO.Mode` not Off; toon mode not Off with the
// outline on; `GlobalIllumination.Mode` not Off.
struct PicaSceneDomainGuideFeatures {
    std::uint8_t ambient = 0;
    std::uint8_t normal = 0;
    std::uint8_t albedo = 0;
};

// Filled by the shader pipeline cache; the views and pointers outlive the build.
struct PicaFragmentInstrumentationRequest {
    std::string_view source;
    std::uint64_t key = 0;
    std::uint32_t features = 0;  // requested PicaShaderInstrumentationFeature bits
    std::uint16_t framebuffer_width = 0;
    std::uint16_t framebuffer_height = 0;
    std::uint8_t fragment_mode = 0;
    std::uint8_t depth_test = 0;
    std::uint8_t depth_write = 0;
    PicaShaderBlendState blend;  // equation 0 add; factor 0 zero, 1 one
    std::uint8_t color_mask = 0;
    std::uint8_t domain = 0;         // 1 scene
    std::uint8_t depth_compare = 0;  // 1 "always"
    std::uint8_t perspective = 0;
    std::uint8_t isolated_lighting = 0;
    PicaSceneDomainGuideFeatures scene_domain;
    const ReflectionMaterialParameters* reflection = nullptr;
    const RendererDuomar::PicaShaderHookLayout* hook_layout = nullptr;
    ToonMode toon_mode = ToonMode::Off;
    const ToonStyleSettings* toon_style = nullptr;
    std::uint8_t toon_uniform_parameters = 1;
    PicaPbrShaderOptions pbr;
    std::uint8_t vertex_surface_ready = 0;   // the vertex shader writes `pica_surface_normal` at location 9
    std::uint8_t relief_unit = 0;            // 0 to 2 valid
    float relief_strength = 0.0f;            // 1.0, 2.0, 3.0 or 0.0
    std::uint8_t vertex_motion_outputs = 0;  // the vertex shader writes the clip positions at 7 and 8
};

struct PicaFragmentInstrumentationVariant {
    std::string source;  // empty when nothing was applied
    std::uint64_t key = 0;
    std::uint32_t applied_features = 0;
    RendererDuomar::PicaShaderHookLayout hook_layout;
    std::uint8_t directional_shadow_status = 0;
    std::uint8_t ambient_guide_kind = 2;  // 0 real, 1 white fallback, 2 none, 3 impossible
    std::uint8_t occlusion_kind = 2;  // 0 blended, 1 unblended, 2 off, 3 reset, 4 not scene, 5 mode/RGB, 6 impossible
    std::uint8_t reflection_eligibility = 1;
    std::uint8_t toon_eligibility = 1;
    std::uint8_t toon_style = 0;
    std::uint8_t reactive_coverage = 0;
    std::uint8_t reactive_mask_written = 0;
    std::uint8_t rigid_motion_guide_written = 0;
    std::uint8_t typed_hooks = 0;
    std::uint8_t typed_normal_guide = 0;
    PicaFragmentInstrumentationOutputLayout output_layout;
    PicaEffectDecisions effect_decisions;
};

PicaFragmentInstrumentationVariant BuildPicaFragmentInstrumentationVariant(
    const PicaFragmentInstrumentationRequest& request);

// One step of the shader hash: h ^= value; h *= 0x100000001b3.
std::uint64_t FnvStep(std::uint64_t hash, std::uint64_t value);
// The shader hash from `key` over the key's eight bytes (least significant first), then the salt's bytes.
std::uint64_t SaltedVariantKey(std::uint64_t key, std::string_view salt);
std::uint64_t SceneDomainVariantKey(std::uint64_t key, const PicaSceneDomainGuideFeatures& features,
                                    std::uint32_t blended);
// `value` printed in fixed notation with six decimals (classic locale) and read back: what shader text
// holds for it.
float LiteralValue(float value);
// `value` in fixed notation with six decimals, classic locale.
std::string FixedLiteral(float value);

}  // namespace Frelk::Wexor
