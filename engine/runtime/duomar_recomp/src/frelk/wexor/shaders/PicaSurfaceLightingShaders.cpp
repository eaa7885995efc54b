#include "frelk/wexor/shaders/PicaSurfaceLightingShaders.h"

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

// The receiver of the directional virtual shadow map and the contact shadow, sampled once per fragment.
constexpr std::string_view kDirectionalDeclarations = R"glsl(
layout(set=0,binding=10) uniform sampler2D pica_vsm_atlas;
#ifdef PICA_VSM_LAYOUT_ATLASES
layout(set=0,binding=11) uniform sampler2D pica_vsm_older_atlas;
#endif
layout(set=0,binding=29) uniform sampler2D pica_contact_shadow;
struct PicaVirtualShadowLayout {
    mat4 input_to_light;
    vec4 camera_light;
    vec4 levels[10];
    uvec4 page_table[160];
};
layout(set=0,binding=12,std140) uniform PicaVirtualShadowReceiver {
    vec4 shadow_state;
    vec4 receiver;
    uvec4 extent;
    vec4 dissolve;
    mat4 contact_projection;
    PicaVirtualShadowLayout layouts[2];
} pica_vsm;
vec4 pica_vsm_gather(int index, vec2 uv) {
#ifdef PICA_VSM_LAYOUT_ATLASES
    return index == 0 ? textureGather(pica_vsm_atlas, uv, 0) : textureGather(pica_vsm_older_atlas, uv, 0);
#else
    return textureGather(pica_vsm_atlas, uv, 0);
#endif
}
uint pica_vsm_page(int index, int level, ivec2 cell) {
    ivec2 relative = cell - ivec2(pica_vsm.layouts[index].levels[level].xy);
    if (any(lessThan(relative, ivec2(0))) || any(greaterThan(relative, ivec2(7)))) return 0u;
    int entry = level * 64 + relative.y * 8 + relative.x;
    return pica_vsm.layouts[index].page_table[entry >> 2][entry & 3];
}
// Pages are 128 texels with a 3-texel gutter on each side (134), which holds the whole filter footprint.
vec2 pica_vsm_physical(int index, uint entry, vec2 local) {
    uint side = max(pica_vsm.extent.x / 134u, 1u);
    uint page = entry - 1u;
    float column = index == 0 ? pica_vsm.dissolve.z : pica_vsm.dissolve.w;
    return vec2(float(page % side), float(page / side)) * 134.0 + local + 3.0 + vec2(column, 0.0);
}
vec2 pica_vsm_depth_gradient(vec3 dx, vec3 dy) {
    float det = dx.x * dy.y - dx.y * dy.x;
    if (abs(det) <= 1.0e-12) return vec2(0.0);
    return vec2(dx.z * dy.y - dy.z * dx.y, dx.x * dy.z - dy.x * dx.z) / det;
}
float pica_vsm_tent(int offset, int radius, float fraction) {
    return offset == -radius ? 1.0 - fraction : (offset == radius + 1 ? fraction : 1.0);
}
float pica_vsm_depth_scale() {
    return 2.0 * max(4.0 * pica_vsm.shadow_state.z, 65536.0);
}
// Visibility 0..1 of one level, -1 where the level has no page.
float pica_vsm_filter(int index, int level, vec3 light, vec2 gradient) {
    float page_size = pica_vsm.layouts[index].levels[level].z;
    vec2 centre = floor(light.xy / page_size);
    uint entry = pica_vsm_page(index, level, ivec2(centre));
    if (entry == 0u) return -1.0;
    if (entry == 0xFFFFFFFFu) return 1.0;
    vec2 position = light.xy * (128.0 / page_size) - 0.5;
    vec2 base = floor(position);
    vec2 fraction = position - base;
    int radius = int(min(pica_vsm.extent.z, 2u));
    float texel = page_size / 128.0;
    float depth = light.z - max(2.0 * exp2(-24.0), 0.25 * texel / pica_vsm_depth_scale()) -
                  pica_vsm.shadow_state.w * exp2(float(level));
    vec2 slope = gradient * texel;
    vec2 origin = pica_vsm_physical(index, entry, base - centre * 128.0);
    vec2 scale = vec2(pica_vsm.shadow_state.y, pica_vsm.dissolve.y);
    float sum = 0.0;
    for (int y = -radius; y <= radius; y += 2) {
        for (int x = -radius; x <= radius; x += 2) {
            // Gathered in the order (x, y + 1), (x + 1, y + 1), (x + 1, y), (x, y).
            vec4 stored = pica_vsm_gather(index, (origin + vec2(float(x + 1), float(y + 1))) * scale);
            float x0 = pica_vsm_tent(x, radius, fraction.x);
            float x1 = pica_vsm_tent(x + 1, radius, fraction.x);
            float y0 = pica_vsm_tent(y, radius, fraction.y);
            float y1 = pica_vsm_tent(y + 1, radius, fraction.y);
            float d0 = depth + slope.x * (float(x) - fraction.x);
            float d1 = depth + slope.x * (float(x + 1) - fraction.x);
            float e0 = slope.y * (float(y) - fraction.y);
            float e1 = slope.y * (float(y + 1) - fraction.y);
            sum += step(d0 + e1, stored.x) * x0 * y1 + step(d1 + e1, stored.y) * x1 * y1 +
                   step(d1 + e0, stored.z) * x1 * y0 + step(d0 + e0, stored.w) * x0 * y0;
        }
    }
    float width = float(2 * radius + 1);
    return sum / (width * width);
}
int pica_vsm_first_level(int index, vec3 light) {
    vec3 delta = light - pica_vsm.layouts[index].camera_light.xyz;
    float d = max(abs(delta.x), abs(delta.y));
    int count = int(pica_vsm.layouts[index].camera_light.w);
    float level = ceil(log2(max(d / (3.0 * pica_vsm.layouts[index].levels[0].z), 1.0)));
    return clamp(int(level), 0, max(count - 1, 0));
}
// (occlusion, fade) of one layout.
vec2 pica_vsm_occlusion(int index, vec3 light, vec2 gradient) {
    if ((pica_vsm.extent.w & 1u) == 0u || light.z < 0.0 || light.z > 1.0) return vec2(0.0);
    float maximum = pica_vsm.shadow_state.z;
    vec3 delta = light - pica_vsm.layouts[index].camera_light.xyz;
    float world_distance = length(vec3(delta.xy, delta.z * pica_vsm_depth_scale()));
    if (world_distance >= maximum) return vec2(0.0);
    int count = int(pica_vsm.layouts[index].camera_light.w);
    float d = max(abs(delta.x), abs(delta.y));
    float visibility = -1.0;
    for (int level = pica_vsm_first_level(index, light); level < count; ++level) {
        visibility = pica_vsm_filter(index, level, light, gradient);
        if (visibility < 0.0) continue;
        // Near the edge of the level's reach the next mapped coarser level takes over smoothly.
        float page_size = pica_vsm.layouts[index].levels[level].z;
        float blend = smoothstep(2.75 * page_size, 3.0 * page_size, d);
        if (blend > 0.0) {
            for (int coarser = level + 1; coarser < count; ++coarser) {
                float next = pica_vsm_filter(index, coarser, light, gradient);
                if (next >= 0.0) {
                    visibility = mix(visibility, next, blend);
                    break;
                }
            }
        }
        break;
    }
    if (visibility < 0.0) return vec2(0.0);
    float fade = 1.0 - smoothstep(0.9 * maximum, maximum, world_distance);
    return vec2(1.0 - visibility, fade);
}
float pica_vsm_layout_visibility(int index, vec3 position, vec3 dx, vec3 dy, vec3 normal) {
    mat4 to_light = pica_vsm.layouts[index].input_to_light;
    vec4 light = to_light * vec4(position, 1.0);
    if (abs(light.w) <= 1.0e-7) return 1.0;
    if (pica_vsm.receiver.x > 0.0 && dot(normal, normal) > 1.0e-12) {
        vec3 n = normalize(normal);
        vec3 depth_row = vec3(to_light[0][2], to_light[1][2], to_light[2][2]);
        vec3 toward = dot(depth_row, depth_row) > 1.0e-20 ? -normalize(depth_row) : vec3(0.0);
        vec3 bias = n * (1.0 - max(0.0, dot(toward, -n)));
        bias -= toward * dot(bias, toward);
        int first = pica_vsm_first_level(index, light.xyz / light.w);
        float texel = pica_vsm.layouts[index].levels[first].z / 128.0;
        light += to_light * vec4(bias * pica_vsm.receiver.x * texel, 0.0);
    }
    mat3 linear = mat3(to_light);
    vec2 gradient = pica_vsm_depth_gradient(linear * dx, linear * dy);
    vec2 occlusion = pica_vsm_occlusion(index, light.xyz / light.w, gradient);
    return max(0.0, 1.0 - occlusion.x * clamp(pica_vsm.shadow_state.x, 0.0, 4.0) * occlusion.y);
}
float pica_vsm_visibility(vec3 position, vec3 dx, vec3 dy, vec3 normal) {
    float displayed = pica_vsm_layout_visibility(0, position, dx, dy, normal);
    if ((pica_vsm.extent.w & 2u) == 0u) return displayed;
    return mix(pica_vsm_layout_visibility(1, position, dx, dy, normal), displayed, pica_vsm.dissolve.x);
}
float wexor_contact_shadow_visibility(vec3 position) {
    if (pica_vsm.receiver.y < 0.5) return 1.0;
    vec4 clip = pica_vsm.contact_projection * vec4(position, 1.0);
    if (clip.w <= 0.0) return 1.0;
    vec2 screen = clip.xy / clip.w * 0.5 + 0.5;
    if (any(lessThan(screen, vec2(0.0))) || any(greaterThan(screen, vec2(1.0)))) return 1.0;
    float contact = textureLod(pica_contact_shadow, screen, 0.0).r;
    return max(0.0, 1.0 - (1.0 - contact) * clamp(pica_vsm.shadow_state.x, 0.0, 4.0));
}
// Every shadowed light of a fragment shares one lookup.
bool wexor_directional_shadow_ready = false;
vec3 wexor_directional_shadow_value = vec3(1.0);
vec3 wexor_directional_shadow_visibility(vec3 surface_normal) {
    if ((pica_vsm.extent.w & 1u) == 0u) return vec3(1.0);
    if (!wexor_directional_shadow_ready) {
        vec3 position = -pica_view;
        float visibility = min(pica_vsm_visibility(position, vec3(0.0), vec3(0.0), surface_normal),
                               wexor_contact_shadow_visibility(position));
        wexor_directional_shadow_value = vec3(visibility);
        wexor_directional_shadow_ready = true;
    }
    return wexor_directional_shadow_value;
}
)glsl";

constexpr std::string_view kVirtualShadowLightingSalt = "WEXOR_PICA_VIRTUAL_SHADOW_LIGHTING_V10";
constexpr std::uint64_t kFnvBasis = 0x14650FB0739D0383ull;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ull;

std::uint64_t FnvByte(std::uint64_t hash, std::uint8_t byte) {
    return (hash ^ byte) * kFnvPrime;
}

}  // namespace

std::string_view PicaDirectionalShadowLightingDeclarations() {
    return kDirectionalDeclarations;
}

PicaDirectionalShadowLightingInstrumentation BuildPicaDirectionalShadowLightingInstrumentation(
    std::uint64_t key, bool wanted, const RendererDuomar::PicaShaderHookLayout& layout) {
    using RendererDuomar::PicaShaderHookFeature;
    using F = PicaShaderHookFeature;
    PicaDirectionalShadowLightingInstrumentation result;
    result.key = key;
    if (!wanted) return result;
    // A receiver needs a lit point to shade at: fragment (material) lighting with its secondary colour, or a
    // lighting extension point whose combiner reads the rounded primary colour.
    const std::uint32_t material = F::UsesSecondaryColor | F::MaterialToonPoint;
    const std::uint32_t extension = F::UsesPrimaryColor | F::ReadsRoundedPrimaryColor | F::LightingExtensionPoint;
    const bool materialMatch = (layout.features & material) == material;
    const bool extensionMatch = (layout.features & extension) == extension;
    if (!layout.Usable() || !layout.HasHook(RendererDuomar::PicaShaderHookPoint::MainBodyBegin) ||
        (!materialMatch && !extensionMatch)) {
        result.status = 1;
        return result;
    }
    result.declarations = kDirectionalDeclarations;
    std::uint64_t hash = kFnvBasis;
    for (int i = 0; i < 8; ++i)
        hash = FnvByte(hash, static_cast<std::uint8_t>(key >> (8 * i)));
    for (const char c : kVirtualShadowLightingSalt)
        hash = FnvByte(hash, static_cast<std::uint8_t>(c));
    result.key = FnvByte(hash, materialMatch ? 1 : 0);
    result.status = materialMatch ? 3 : 2;
    return result;
}

}  // namespace Frelk::Wexor
