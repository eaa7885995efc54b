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

// The cube faces of the atlas in the order of `PointShadowFaces()`; the dominant axis of the light-to-fragment
// vector picks the face, x winning ties with y and z, y with z. The tent filter takes four gathers over the
// 4 x 4 texels around the receiver (each axis weighs 1 - f, 1, 1, f, so the weights sum to 9); the reference
// depth sits one and a half texels toward the light so that a surface does not shadow itself.
constexpr std::string_view kPointShadow = R"glsl(
layout(set=0,binding=27) uniform sampler2D pica_point_shadow_atlas;
const vec3 pica_point_shadow_forward[6] = vec3[6](vec3(1.0, 0.0, 0.0), vec3(-1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0),
    vec3(0.0, -1.0, 0.0), vec3(0.0, 0.0, 1.0), vec3(0.0, 0.0, -1.0));
const vec3 pica_point_shadow_right[6] = vec3[6](vec3(0.0, 0.0, -1.0), vec3(0.0, 0.0, 1.0), vec3(1.0, 0.0, 0.0),
    vec3(1.0, 0.0, 0.0), vec3(1.0, 0.0, 0.0), vec3(-1.0, 0.0, 0.0));
const vec3 pica_point_shadow_up[6] = vec3[6](vec3(0.0, 1.0, 0.0), vec3(0.0, 1.0, 0.0), vec3(0.0, 0.0, -1.0),
    vec3(0.0, 0.0, 1.0), vec3(0.0, 1.0, 0.0), vec3(0.0, 1.0, 0.0));
float pica_point_shadow_tent(int offset, float fraction) {
    return offset == -1 ? 1.0 - fraction : (offset == 2 ? fraction : 1.0);
}
float pica_point_shadow(float slot, vec3 light_to_fragment, float radius) {
    vec4 shadow = pica_surface.point_shadow;
    vec4 atlas = pica_surface.point_shadow_atlas;
    if (slot < 0.0 || atlas.w == 0.0 || radius <= 0.0) return 1.0;
    vec3 magnitude = abs(light_to_fragment);
    int face = 4;
    float axis = light_to_fragment.z;
    if (magnitude.x >= magnitude.y && magnitude.x >= magnitude.z) {
        face = 0;
        axis = light_to_fragment.x;
    } else if (magnitude.y >= magnitude.z) {
        face = 2;
        axis = light_to_fragment.y;
    }
    if (axis < 0.0) face += 1;
    float far_distance = radius * shadow.x;
    float near_distance = far_distance * atlas.z;
    float m = dot(light_to_fragment, pica_point_shadow_forward[face]);
    if (m <= near_distance || m >= far_distance) return 1.0;
    float tile = shadow.z + 2.0 * shadow.w;
    float extent = tile / shadow.z;
    vec2 tangent = vec2(dot(light_to_fragment, pica_point_shadow_right[face]),
                        dot(light_to_fragment, pica_point_shadow_up[face])) / m;
    vec2 position = (tangent / extent * 0.5 + 0.5) * tile + vec2(float(face), slot) * tile - 0.5;
    vec2 base = floor(position);
    vec2 fraction = position - base;
    float k = far_distance * near_distance / (far_distance - near_distance);
    float texel = 2.0 * extent * m / tile;
    float reference = far_distance / (far_distance - near_distance) - k / m - k / (m * m) * 1.5 * texel;
    float visibility = 0.0;
    for (int y = -1; y <= 1; y += 2) {
        for (int x = -1; x <= 1; x += 2) {
            vec2 uv = (base + vec2(float(x + 1), float(y + 1))) * atlas.xy;
            // Gathered in the order (x, y + 1), (x + 1, y + 1), (x + 1, y), (x, y).
            vec4 depth = textureGather(pica_point_shadow_atlas, uv);
            float x0 = pica_point_shadow_tent(x, fraction.x);
            float x1 = pica_point_shadow_tent(x + 1, fraction.x);
            float y0 = pica_point_shadow_tent(y, fraction.y);
            float y1 = pica_point_shadow_tent(y + 1, fraction.y);
            visibility += step(reference, depth.x) * x0 * y1 + step(reference, depth.y) * x1 * y1 +
                          step(reference, depth.z) * x1 * y0 + step(reference, depth.w) * x0 * y0;
        }
    }
    visibility /= 9.0;
    float fade = smoothstep(0.9 * far_distance, far_distance, m);
    return 1.0 - (1.0 - visibility) * clamp(shadow.y, 0.0, 1.0) * (1.0 - fade);
}
)glsl";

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
