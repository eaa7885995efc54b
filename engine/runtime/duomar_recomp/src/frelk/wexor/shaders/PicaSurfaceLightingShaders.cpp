#include "frelk/wexor/shaders/PicaSurfaceLightingShaders.h"

#include "frelk/wexor/shaders/PicaFragmentInstrumentationVariant.h"

namespace Frelk::RendererDuomar {
namespace {

constexpr std::string_view kDeclarations = R"glsl(
layout(location=9) in vec3 pica_surface_normal;
layout(location=10) in vec4 pica_surface_tint;
struct PicaSurfaceLight {
    vec4 direction_enabled;
    vec4 diffuse;
    vec4 position_radius;
};
struct PicaScenePointLight {
    vec4 position_radius;
    vec4 color;
};
struct PicaPlacedLight {
    vec4 position_reach;
    vec4 color;
    vec4 axis_kind;
    vec4 tangent_shape;
};
layout(set=0,binding=16,std140) uniform PicaSurfaceLighting {
    vec4 material_diffuse;
    vec4 material_ambient;
    vec4 resolved_ambient;
    uvec4 control;
    vec4 view_to_world_linear[3];
    PicaSurfaceLight lights[3];
    vec4 environment_parameters;
    vec4 environment_ambient;
    vec4 environment_directions[2];
    vec4 environment_colors[2];
    vec4 scene_directions[2];
    vec4 scene_directional_colors[2];
    PicaScenePointLight scene_points[32];
    vec4 gi_sources;
    vec4 point_shadow;
    vec4 point_shadow_atlas;
    PicaPlacedLight placed_lights[16];
    vec4 water_view_translation;
    vec4 water_footprints[4];
    vec4 water_heights;
    vec4 water_optics;
    vec4 water_ripples;
    vec4 water_flow;
    vec4 water_rings[16];
    vec4 rim;
    vec4 rim_color;
    vec4 rim_direction;
    vec4 baked_reference_up;
    vec4 baked_reference_key;
} pica_surface;
bool pica_surface_water_fragment = false;
vec3 pica_surface_shadow(int slot);
float pica_point_shadow(float slot, vec3 light_to_fragment, float radius);
vec3 pica_surface_unit(vec3 v) {
    float length_squared = dot(v, v);
    return length_squared > 1.0e-20 ? v * inversesqrt(length_squared) : vec3(0.0, 0.0, 1.0);
}
vec4 pica_surface_primary(vec4 native_primary) { return native_primary; }
vec3 pica_surface_native_response(vec3 native_response) { return native_response; }
vec3 pica_surface_baked_response(vec3 native_response) { return native_response; }
vec3 pica_surface_scene_point_primary(vec3 native_primary) { return native_primary; }
vec3 pica_surface_scene_directional_response(vec3 native_response) { return native_response; }
vec3 pica_surface_rim_independent(vec3 native_response) { return native_response; }
vec3 pica_surface_gi_direct(vec3 world_normal) { return vec3(1.0); }
vec3 pica_surface_water_shade(vec3 color, vec3 fog_color) { return color; }
// The per-vertex forms the surface lighting atlas calls: the appearance is kept and no light adds to it.
vec3 pica_surface_primary(vec3 color, vec3 normal) { return color; }
vec3 pica_surface_native_response(vec3 normal, uint shadow_mask, inout vec3 directional) { return vec3(0.0); }
vec3 pica_surface_baked_response(vec3 normal, uint shadow_mask, out vec3 reference, out vec3 directional) {
    reference = vec3(1.0);
    directional = vec3(0.0);
    return vec3(0.0);
}
vec3 pica_surface_scene_point_primary(vec3 normal, bool per_vertex) { return vec3(0.0); }
vec3 pica_surface_scene_directional_response(vec3 normal, uint shadow_mask, inout vec3 directional, bool per_vertex) {
    return vec3(0.0);
}
vec3 pica_surface_rim_independent(vec3 normal, vec3 view) { return vec3(0.0); }
)glsl";

// The shadow terms are taken (fully lit for slot -1) so the body names both functions, as the lit body does.
constexpr std::string_view kBody =
    "    {\n"
    "        vec3 surface_shadow_term = pica_surface_shadow(-1) * pica_point_shadow(-1.0, vec3(0.0), 0.0);\n"
    "        primary_fragment_color.rgb = pica_surface_native_response(primary_fragment_color.rgb) *\n"
    "            min(surface_shadow_term, vec3(1.0));\n"
    "    }\n";

constexpr std::string_view kWaterShading =
    "\n    if (pica_surface_water_fragment)\n"
    "        combiner_output.rgb = pica_surface_water_shade(combiner_output.rgb, fragment_uniforms.fog_color.rgb);\n";

constexpr std::string_view kWaterMarker =
    "\n    if (pica_surface_water_fragment)\n        pica_material_guide = vec4(0.0, 0.0, 1.0, "
    "pica_material_guide.a);\n";

constexpr std::string_view kPointShadow =
    "\nfloat pica_point_shadow(float slot, vec3 light_to_fragment, float radius) {\n"
    "    return 1.0;\n"
    "}\n";

}  // namespace

std::string_view PicaSurfaceLightingDeclarations() {
    return kDeclarations;
}
std::string_view PicaSurfaceLightingBody() {
    return kBody;
}
std::string_view PicaSurfaceLightingWaterShading() {
    return kWaterShading;
}
std::string_view PicaSurfaceLightingWaterMarker() {
    return kWaterMarker;
}
std::string_view PointShadowReceiverShader() {
    return kPointShadow;
}

}  // namespace Frelk::RendererDuomar

namespace Frelk::Wexor {
namespace {

constexpr std::string_view kDirectionalDeclarations = R"glsl(
layout(set=0,binding=12,std140) uniform PicaVirtualShadowReceiver {
    vec4 receiver;
    vec4 light_direction;
    vec4 cascade_scale_bias[4];
} pica_vsm;
vec3 wexor_directional_shadow_visibility(vec3 surface_normal) { return vec3(1.0); }
)glsl";

}  // namespace

std::string_view PicaDirectionalShadowLightingDeclarations() {
    return kDirectionalDeclarations;
}

PicaDirectionalShadowLightingInstrumentation BuildPicaDirectionalShadowLightingInstrumentation(
    std::uint64_t key, bool enabled, const RendererDuomar::PicaShaderHookLayout& layout) {
    using RendererDuomar::PicaShaderHookFeature;
    PicaDirectionalShadowLightingInstrumentation result;
    result.key = key;
    if (!enabled) return result;
    // The receiver reads the view vector and the interpolated normal quaternion.
    if (!layout.Usable() || !layout.Has(PicaShaderHookFeature::UsesView) ||
        !layout.Has(PicaShaderHookFeature::UsesNormalQuaternion)) {
        result.status = 1;
    } else {
        result.status = layout.Has(PicaShaderHookFeature::UsesSecondaryColor) &&
                                layout.Has(PicaShaderHookFeature::MaterialToonPoint)
                            ? 3
                            : 2;
        result.declarations = kDirectionalDeclarations;
    }
    result.key = FnvStep(SaltedVariantKey(key, "WEXOR_PICA_VIRTUAL_SHADOW_LIGHTING_V10"), result.status);
    return result;
}

}  // namespace Frelk::Wexor
