#pragma once
// The surface lighting block of a draw (the 2,992-byte std140 block `PicaSurfaceLighting`, instance
// `pica_surface`, at set 0, binding 16), built from the draw's hooked vertex program and uniforms, its light
// binding, the scene's environment lighting, the draw's surface lighting view and its point-shadow
// assignment. The block replaces the console's per-vertex lighting with per-fragment lighting that also
// sees the renderer's own lights; vectors are view space unless noted.
//
// The surface sub-layout of the hook layout keeps the vertex-program analysis's member names; here they
// mean: `tint_boolean_uniform` the native lighting bit, `tint_first_uniform` and `tint_second_uniform` the
// material diffuse and ambient registers, `inner_boolean_uniform` the vertex-colour tint bit, `inner_input`
// and `inner_scale` the tint input and its scale, `light_selector` the component each light's fourth
// direction lane is compared with, `light_rows` the first of each light's three rows (direction, diffuse,
// ambient), and `bone_comparison_x` and `bone_comparison_y` the bone 2 and bone 3 thresholds.
//
// Builders never throw: a layout out of range, a register outside the uniform span, a non-finite vec4,
// a singular view, too many lights or a missing view give no block, and the draw keeps its native lighting.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "frelk/interfaces/PicaEnvironmentLighting.h"
#include "frelk/interfaces/PicaNativeLightBinding.h"
#include "frelk/interfaces/PicaVertexShaderHookLayout.h"
#include "frelk/wexor/shadows/PicaPointShadowAssignment.h"
#include "frelk/wexor/shadows/PicaSurfaceLightingView.h"

namespace Frelk::RendererDuomar {

inline constexpr std::size_t kPicaSurfaceLightingUniformBytes = 2992;
inline constexpr std::size_t kPicaSurfaceScenePointLimit = 32;

using PicaSurfaceVec4 = std::array<float, 4>;

// GLSL `PicaSurfaceLight`.
struct PicaSurfaceLight {
    PicaSurfaceVec4 direction_enabled{};  // toward the light; w 1 when the light is active
    PicaSurfaceVec4 diffuse{};            // w: a local light's point shadow slot, or -1
    PicaSurfaceVec4 position_radius{};    // a local light's view position and radius; else zero

    bool operator==(const PicaSurfaceLight&) const = default;
};

// GLSL `PicaScenePointLight`.
struct PicaSurfaceScenePointLight {
    PicaSurfaceVec4 position_radius{};
    PicaSurfaceVec4 color{};  // w: point shadow slot or -1

    bool operator==(const PicaSurfaceScenePointLight&) const = default;
};

// GLSL `PicaPlacedLight`.
struct PicaSurfacePlacedLight {
    PicaSurfaceVec4 position_reach{};
    PicaSurfaceVec4 color{};          // w: shadow slot or -1
    PicaSurfaceVec4 axis_kind{};      // world axis, w kind code
    PicaSurfaceVec4 tangent_shape{};  // spot: cos outer, cos inner; else world tangent x width, height

    bool operator==(const PicaSurfacePlacedLight&) const = default;
};

struct PicaSurfaceLightingUniforms {
    PicaSurfaceVec4 material_diffuse{};
    PicaSurfaceVec4 material_ambient{};
    PicaSurfaceVec4 resolved_ambient{};
    // x native lighting enabled; y scene points; z scene directionals; w bits 8..15 placed lights, bit 0
    // the environment's preserveSceneBrightness.
    std::array<std::uint32_t, 4> control{};
    std::array<PicaSurfaceVec4, 3> view_to_world_linear{};
    std::array<PicaSurfaceLight, 3> lights{};
    PicaSurfaceVec4 environment_parameters{};  // local, ambient and fog strength, w 1 when enabled
    PicaSurfaceVec4 environment_ambient{};
    std::array<PicaSurfaceVec4, 2> environment_directions{};  // key, fill: w gain
    std::array<PicaSurfaceVec4, 2> environment_colors{};
    std::array<PicaSurfaceVec4, 2> scene_directions{};
    std::array<PicaSurfaceVec4, 2> scene_directional_colors{};
    std::array<PicaSurfaceScenePointLight, kPicaSurfaceScenePointLimit> scene_points{};
    PicaSurfaceVec4 gi_sources{};  // written by the draw submission
    PicaSurfaceVec4 point_shadow{};
    PicaSurfaceVec4 point_shadow_atlas{};
    std::array<PicaSurfacePlacedLight, kPicaPlacedLightLimit> placed_lights{};
    PicaSurfaceVec4 water_view_translation{};           // w: bodies 0..4, plus 8 for a whole-water draw
    std::array<PicaSurfaceVec4, 4> water_footprints{};  // world min x, min z, max x, max z
    PicaSurfaceVec4 water_heights{};
    PicaSurfaceVec4 water_optics{};
    PicaSurfaceVec4 water_ripples{};
    PicaSurfaceVec4 water_flow{};  // written by the draw submission
    std::array<PicaSurfaceVec4, 16> water_rings{};
    PicaSurfaceVec4 rim{};
    PicaSurfaceVec4 rim_color{};
    PicaSurfaceVec4 rim_direction{};
    PicaSurfaceVec4 baked_reference_up{};  // w 1 when the baked path is active
    PicaSurfaceVec4 baked_reference_key{};

    bool operator==(const PicaSurfaceLightingUniforms&) const = default;
};

static_assert(sizeof(PicaSurfaceLight) == 48);
static_assert(sizeof(PicaSurfaceScenePointLight) == 32);
static_assert(sizeof(PicaSurfacePlacedLight) == 64);
static_assert(sizeof(PicaSurfaceLightingUniforms) == kPicaSurfaceLightingUniformBytes);
static_assert(offsetof(PicaSurfaceLightingUniforms, material_diffuse) == 0);
static_assert(offsetof(PicaSurfaceLightingUniforms, material_ambient) == 16);
static_assert(offsetof(PicaSurfaceLightingUniforms, resolved_ambient) == 32);
static_assert(offsetof(PicaSurfaceLightingUniforms, control) == 48);
static_assert(offsetof(PicaSurfaceLightingUniforms, view_to_world_linear) == 64);
static_assert(offsetof(PicaSurfaceLightingUniforms, lights) == 112);
static_assert(offsetof(PicaSurfaceLightingUniforms, environment_parameters) == 256);
static_assert(offsetof(PicaSurfaceLightingUniforms, environment_ambient) == 272);
static_assert(offsetof(PicaSurfaceLightingUniforms, environment_directions) == 288);
static_assert(offsetof(PicaSurfaceLightingUniforms, environment_colors) == 320);
static_assert(offsetof(PicaSurfaceLightingUniforms, scene_directions) == 352);
static_assert(offsetof(PicaSurfaceLightingUniforms, scene_directional_colors) == 384);
static_assert(offsetof(PicaSurfaceLightingUniforms, scene_points) == 416);
static_assert(offsetof(PicaSurfaceLightingUniforms, gi_sources) == 1440);
static_assert(offsetof(PicaSurfaceLightingUniforms, point_shadow) == 1456);
static_assert(offsetof(PicaSurfaceLightingUniforms, point_shadow_atlas) == 1472);
static_assert(offsetof(PicaSurfaceLightingUniforms, placed_lights) == 1488);
static_assert(offsetof(PicaSurfaceLightingUniforms, water_view_translation) == 2512);
static_assert(offsetof(PicaSurfaceLightingUniforms, water_footprints) == 2528);
static_assert(offsetof(PicaSurfaceLightingUniforms, water_heights) == 2592);
static_assert(offsetof(PicaSurfaceLightingUniforms, water_optics) == 2608);
static_assert(offsetof(PicaSurfaceLightingUniforms, water_ripples) == 2624);
static_assert(offsetof(PicaSurfaceLightingUniforms, water_flow) == 2640);
static_assert(offsetof(PicaSurfaceLightingUniforms, water_rings) == 2656);
static_assert(offsetof(PicaSurfaceLightingUniforms, rim) == 2912);
static_assert(offsetof(PicaSurfaceLightingUniforms, rim_color) == 2928);
static_assert(offsetof(PicaSurfaceLightingUniforms, rim_direction) == 2944);
static_assert(offsetof(PicaSurfaceLightingUniforms, baked_reference_up) == 2960);
static_assert(offsetof(PicaSurfaceLightingUniforms, baked_reference_key) == 2976);

// The native lighting state the draw's vertex program would light with.
struct PicaNativeSurfaceLighting {
    PicaSurfaceVec4 materialDiffuse{};
    PicaSurfaceVec4 materialAmbient{};
    PicaSurfaceVec4 resolvedAmbient{};  // over active lights: material ambient x light ambient; w 0
    std::array<PicaSurfaceLight, 3> lights{};
    std::uint32_t enabled = 0;     // the lighting bit
    std::uint32_t directMask = 0;  // bit i: light i is active and its diffuse meets the material's
    std::uint8_t mode = 0;         // 0 unlit, 1 ambient only, 2 direct lit
};

// `floats` are the draw's float uniforms as 16-byte vec4 registers.
std::optional<PicaNativeSurfaceLighting> ReadPicaNativeSurfaceLighting(const PicaVertexShaderHookLayout& hooks,
                                                                       std::uint32_t booleans,
                                                                       std::span<const std::uint8_t> floats);

struct PicaSurfaceLightingRequest {
    const PicaVertexShaderHookLayout* hooks = nullptr;  // never null
    std::uint32_t boolUniforms = 0;
    std::span<const std::uint8_t> floatUniforms;
    const PicaNativeLightBinding* lightBinding = nullptr;     // never null
    const PicaEnvironmentLighting* environment = nullptr;     // never null
    const PicaSurfaceLightingView* view = nullptr;            // none without a usable camera matrix
    const PicaPointShadowAssignment* pointShadows = nullptr;  // none without a receiver
};

std::optional<PicaSurfaceLightingUniforms> BuildPicaSurfaceLightingUniforms(const PicaSurfaceLightingRequest& request);

// Replaces the builder until it is reset with an empty function, so draw-path tests can hand the draw a
// block of their choosing (tests only; not thread-safe).
using PicaSurfaceLightingUniformsBuilder =
    std::function<std::optional<PicaSurfaceLightingUniforms>(const PicaSurfaceLightingRequest&)>;
void SetPicaSurfaceLightingUniformsBuilderForTesting(PicaSurfaceLightingUniformsBuilder builder);

}  // namespace Frelk::RendererDuomar
