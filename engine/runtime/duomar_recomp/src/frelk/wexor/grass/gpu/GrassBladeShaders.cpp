/*
 * Supplies the GLSL that draws grass blades and distant tufts, as text pieces that are handed out
 * singly or joined into a vertex and a fragment shader. The vertex stage finds a root, works out
 * its fade, shape, wind, lighting and motion, and passes them on through numbered locations; the
 * fragment stage stipples, cuts tufts into sub-blades, and applies rim, fog and depth. Both stages
 * read the same environment record, chosen by the push constant, and share the tuft functions, so
 * they agree on coverage. The pieces are joined in order of dependency, since GLSL needs a
 * declaration before its use.
 */
#include "frelk/wexor/grass/gpu/GrassBladeShaders.h"

#include "frelk/wexor/grass/gpu/GrassShadowGridComputeShader.h"
#include "frelk/wexor/shaders/PicaGeometryNormalCodec.h"
#include "frelk/wexor/shaders/PicaToonShaderLibrary.h"

namespace Frelk::Wexor {
namespace {

// The phase is the only random seed, so a blade keeps its shape from frame to frame. r lies in
// [-1, 1) and drives the lean angle, the curve and the twist, each scaled by the shape vector. The
// offsets grow with t squared, which pins the root in place at t 0. With shape (0.4, 0.1, 0, 0)
// the midpoint moves 0.4 * 0.25 = 0.1 along the axis at height 0.5 - 0.1 * 0.125 = 0.4875, and the
// tip 0.4 at height 0.9. root_axis must have unit length, or the lean is scaled with it.
constexpr std::string_view kBladeShape = R"GLSL(
// The blade's centre line at height fraction t, in blade heights: a per-blade lean and curve, a sideways
// wave and a droop of the tip; `twist` turns the width axis.
vec3 grass_blade_shape(float t, float phase, vec2 root_axis, vec4 shape, out float twist) {
    float random_value = fract(sin(phase * 12.9898 + 4.1414) * 43758.5453);
    float r = 2.0 * random_value - 1.0;
    float angle = r * shape.z * 3.14159265;
    float c = cos(angle);
    float s = sin(angle);
    vec2 direction = vec2(c * root_axis.x - s * root_axis.y, s * root_axis.x + c * root_axis.y);
    vec2 side = vec2(-direction.y, direction.x);
    float curve = shape.x * (1.0 + r * shape.z);
    float t2 = t * t;
    vec2 offset = direction * (curve * t2) + side * (0.35 * shape.z * sin(3.14159265 * t + phase) * t2);
    twist = shape.w * r * t2;
    return vec3(offset.x, t - shape.y * t2 * t, offset.y);
}
)GLSL";

// Density falls with the normalised distance n: 1 up to start, then a fourth-power ease down to
// far_density at n 1, then an inverse square, with both branches meeting at far_density. For start
// 0.5 and far_density 0.25, n 0.75 gives 0.25 + 0.75 * 0.0625 = 0.297 and n 2 gives 0.0625.
// grass_tuft_weight is a smoothstep that turns into a hard step when start is not below end, where
// the built-in function is undefined. The lower bound on 1 - start prevents a division by zero.
constexpr std::string_view kTuftLod = R"GLSL(
float grass_tuft_weight(float d, float start, float end) {
    float t = start < end ? clamp((d - start) / (end - start), 0.0, 1.0) : step(start, d);
    return t * t * (3.0 - 2.0 * t);
}

// The mean height a tuft's sub-blades have grown to at transition weight w (the series near 0 keeps the
// logarithm's cancellation out).
float grass_tuft_mean_growth(float w) {
    if (w <= 0.0) {
        return 0.0;
    }
    if (w >= 1.0) {
        return 1.0;
    }
    if (w < 0.01) {
        return w * w * (0.5 + w * (1.0 / 6.0 + w * (1.0 / 12.0 + 0.05 * w)));
    }
    return w + (1.0 - w) * log(1.0 - w);
}

float grass_tuft_retention_scale(float w, float blades, float density) {
    return (1.0 + (density - 1.0) * w) / (1.0 + (blades - 1.0) * grass_tuft_mean_growth(w));
}

uint grass_stable_hash(uint x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

float grass_lod_choice(float v) {
    return float(grass_stable_hash(uint(v * 16777216.0)) >> 8) / 16777216.0;
}

float grass_density_retention(float n, float start, float far_density) {
    if (n <= start) {
        return 1.0;
    }
    if (n > 1.0) {
        return far_density / (n * n);
    }
    float q = clamp((1.0 - n) / max(1.0 - start, 1e-6), 0.0, 1.0);
    float q2 = q * q;
    return far_density + (1.0 - far_density) * q2 * q2;
}

float grass_visibility_fade(float retention, float v, float softness) {
    if (retention <= 0.0 || v > retention) {
        return 0.0;
    }
    if (softness <= 0.0 || retention >= 1.0) {
        return 1.0;
    }
    return grass_tuft_weight(retention - v, 0.0, min(retention * softness, 1.0 - retention));
}

// Whether a tuft sample (width sign, height factor, coverage, phase) lies on one of its sub-blades, each a
// triangle tapering to its tip. The count is bounded so that a bad record cannot stall the fragment.
bool grass_tuft_covered(vec4 tuft_sample, float blades, float spread) {
    float coverage = tuft_sample.z;
    float weight = (coverage - 1.0) / max((blades - 1.0) * spread, 1e-6);
    float x = tuft_sample.x * coverage;
    float h = tuft_sample.y;
    int count = clamp(int(blades), 0, 64);
    for (int i = 0; i < count; ++i) {
        float seed = fract(sin(float(i) * 17.17 + tuft_sample.w * 6.2831853) * 43758.5453);
        float height = mix(1.0, 0.75 + 0.25 * seed, weight);
        float y = h / height;
        float centre = (float(i) - 0.5 * (blades - 1.0)) * 2.0 * weight * spread + (seed - 0.5) * y * y * weight;
        if (y <= 1.0 && abs(x - centre) <= 1.0 - y) {
            return true;
        }
    }
    return false;
}
)GLSL";

// A blade plane is numbered as left and right pairs going up, followed by a single tip vertex, so
// the index buffer must use this same order. With 3 segments a plane has 7 vertices: index 4 is
// the left side at height 2/3, 5 the right side at the same height, 6 the tip, and 7 starts the
// second plane. A tuft plane is a quad numbered bottom left, bottom right, top right, top left.
// segments must not be zero when tuft is false, because the height is divided by it.
constexpr std::string_view kIndexedVertex = R"GLSL(
// Which plane a vertex of the blade mesh lies on, its height fraction and its side of the centre line
// (0 at a blade's tip).
void grass_indexed_vertex(uint vertex_index, uint segments, bool tuft, out uint plane, out float h,
                          out float width_sign) {
    if (tuft) {
        plane = vertex_index / 4u;
        uint tuft_local = vertex_index % 4u;
        h = tuft_local >= 2u ? 1.0 : 0.0;
        width_sign = (tuft_local == 0u || tuft_local == 3u) ? -1.0 : 1.0;
        return;
    }
    uint per_plane = 2u * segments + 1u;
    plane = vertex_index / per_plane;
    uint local_index = vertex_index % per_plane;
    h = float(local_index / 2u) / float(segments);
    width_sign = local_index == 2u * segments ? 0.0 : ((local_index & 1u) == 0u ? -1.0 : 1.0);
}
)GLSL";

// The mode is a whole number kept in a float, hence the comparisons at halves. Shadow removes the
// hidden part of the directional light: raw 0.7, directional 0.5 and visibility 0.4 leave 0.7 -
// 0.5 * 0.6 = 0.4. Mode 5 clamps that result, mode 4 ignores shadow, mode 1 returns the response
// alone, and modes 2 and 3 add it to the stored colour. Only modes 1 and 2 take the absolute
// value: a response of -0.3 on a colour of 0.4 gives 0.7 in mode 2 but 0.1 in mode 3.
constexpr std::string_view kRecompose = R"GLSL(
// The native surface colour of a lighting texel under a shadow visibility; the mode in appearance.a says
// how the lighting image stored it.
vec3 pica_surface_recompose(vec4 appearance, vec3 raw, vec3 directional, float visibility) {
    float mode = appearance.a;
    if (mode > 4.5) {
        return clamp(raw - directional * (1.0 - visibility), 0.0, 1.0);
    }
    if (mode > 3.5) {
        return appearance.rgb;
    }
    vec3 response = raw - directional * (1.0 - visibility);
    if (mode < 2.5) {
        response = min(abs(response), vec3(1.0));
    }
    if (mode < 1.5) {
        return response;
    }
    return min(appearance.rgb + response, vec3(1.0));
}
)GLSL";

constexpr std::string_view kEnvironment = R"GLSL(
struct GrassEnvironmentRecord {
    vec4 color_and_mode;
    vec2 lut[128];
    vec4 wind_direction_time;
    vec4 wind_primary;
    vec4 wind_detail;
    vec4 camera_position;
    vec4 appearance_root;
    vec4 appearance_tip;
    vec4 texture_color;
    vec4 texture_brightness_flags;
    vec4 light_directions[3];
    vec4 light_diffuse[3];
    vec4 light_ambient[3];
    vec4 view_forward;
    vec4 view_side;
    vec4 view_up;
    vec4 blade_shape;
    vec4 tuft_lod;
    vec4 distance_lod;
    vec4 tuft_style;
    ToonSurfaceParameters toon;
    uvec4 native_lighting;
    vec4 rim_distance;
    mat4 previous_position_to_clip;
    vec4 previous_camera_time;
    vec4 motion_state;
};

layout(std430, set = 0, binding = 0) readonly buffer GrassEnvironmentState {
    GrassEnvironmentRecord records[];
} environment_state;

layout(push_constant) uniform GrassState {
    mat4 position_to_clip;
    vec4 jitter_ndc;
    vec4 depth_state;
    uvec4 flags;
} grass_state;

// The depth the native draw would have had: PICA's scale and offset on the (un-flipped) window depth,
// W-buffered when the draw is; the rasterised depth when PICA depth is off.
float grass_resolved_depth(vec4 depth_state, uint native_projection, float frag_z, float frag_w) {
    float resolved = frag_z;
    if (depth_state.w > 0.5) {
        float z = native_projection != 0u ? -frag_z : frag_z;
        resolved = z * depth_state.x + depth_state.y;
        if (depth_state.z > 0.5) {
            resolved /= max(frag_w, 1e-7);
        }
    }
    return resolved;
}

// The PICA fog factor (1 = no fog) of a fog depth, from the record's 128-entry table.
float grass_fog_factor(uint record, float fog_depth) {
    float index = fog_depth * 128.0;
    float i = clamp(floor(index), 0.0, 127.0);
    vec2 entry = environment_state.records[record].lut[int(i)];
    return clamp(entry.x + entry.y * (index - i), 0.0, 1.0);
}
)GLSL";

// Wind leans mainly downwind: with primary.z at 1 the factor for the along part runs from 0.25 to
// 1.30 and so does not change sign. primary.x is an angular rate, while primary.w counts cycles
// and is multiplied by two pi. The lighting takes the absolute cosine, so both faces of a blade
// are lit alike, and it reports the ambient share per channel; a channel with almost no light
// reports 1 instead of dividing by zero. Disabled lighting or a zero normal returns white, which
// leaves the material colour unscaled.
constexpr std::string_view kBladeGeometry = R"GLSL(
float grass_quantize_unorm8(float value) {
    return floor(clamp(value, 0.0, 1.0) * 255.0 + 0.5) / 255.0;
}

vec3 grass_quantize_unorm8(vec3 value) {
    return floor(clamp(value, 0.0, 1.0) * 255.0 + 0.5) / 255.0;
}

// A material colour lit like the native surface: the product through 8-bit colour, or with the native
// material response the TEV's 8-bit lighting and scale.
vec3 grass_native_material_rgb(vec3 base, vec3 lighting, uvec4 response) {
    if (response.w == 0u) {
        return grass_quantize_unorm8(base * lighting);
    }
    return clamp(grass_quantize_unorm8(base * grass_quantize_unorm8(lighting)) * float(response.z), 0.0, 1.0);
}

vec2 grass_evaluate_wind(vec4 direction_time, vec4 primary, vec4 detail, vec3 position, float phase, float time) {
    if (detail.w <= 0.5) {
        return vec2(0.0);
    }
    vec2 d = direction_time.xy;
    vec2 lateral = vec2(-d.y, d.x);
    float spatial = dot(position.xz, d) * 0.01 * primary.y;
    float random_phase = phase * clamp(detail.y, 0.0, 1.0);
    float primary_wave = sin(time * primary.x + spatial + random_phase);
    float gust = 0.5 + 0.5 * sin(time * primary.w * 6.28318530718 + spatial * 0.21 + random_phase * 0.37);
    float turbulence =
        sin(time * (primary.x * 1.71 + 0.31) - position.x * 0.017 + position.z * 0.013 + random_phase * 2.13);
    float along = direction_time.w * (0.55 + 0.30 * primary_wave + 0.45 * gust * primary.z);
    float across = direction_time.w * detail.x * turbulence * 0.35;
    vec2 bend = d * along + lateral * across;
    float bend_length = length(bend);
    if (bend_length > detail.z && bend_length > 1e-6) {
        bend *= detail.z / bend_length;
    }
    return bend;
}

// How far a far tuft's sub-blades have spread out at this distance; 1 is a single blade.
float grass_tuft_coverage(float tuft_weight, float stable_visibility, float blades, float spread) {
    float choice = grass_lod_choice(stable_visibility);
    float growth = clamp((tuft_weight - choice) / max(1.0 - choice, 1e-6), 0.0, 1.0);
    return 1.0 + (blades - 1.0) * growth * spread;
}

// One point of the blade for a camera, a wind time and a dynamic bend.
vec3 grass_blade_position(vec3 root, float height, vec2 dynamic_bend, float half_width, float phase, vec2 root_axis,
                          vec3 eye, float wind_time, float h, float width_sign, float coverage, uint plane,
                          bool tuft, uint planes, vec4 blade_shape, vec4 wind_direction_time, vec4 wind_primary,
                          vec4 wind_detail) {
    float root_axis_length = length(root_axis);
    vec2 normalized_axis = root_axis_length > 1e-6 ? root_axis / root_axis_length : vec2(1.0, 0.0);
    vec2 axis = normalized_axis;
    if (planes == 1u) {
        vec2 delta = root.xz - eye.xz;
        float delta_length = length(delta);
        axis = delta_length > 1e-6 ? vec2(delta.y, -delta.x) / delta_length : vec2(1.0, 0.0);
    }
    if (plane == 1u) {
        axis = vec2(-axis.y, axis.x);
    }
    float bend_factor = h * (0.65 + 0.35 * h);
    float width_factor = tuft ? coverage : (h >= 1.0 ? 0.0 : 1.0 - 0.75 * h);
    vec2 bend = grass_evaluate_wind(wind_direction_time, wind_primary, wind_detail, root, phase, wind_time) +
                dynamic_bend;
    float bend_length = length(bend);
    if (bend_length > wind_detail.z && bend_length > 1e-6) {
        bend *= wind_detail.z / bend_length;
    }
    bend *= height;
    float twist = 0.0;
    vec3 shape = grass_blade_shape(h, phase, normalized_axis, blade_shape, twist);
    if (!tuft) {
        float c = cos(twist);
        float s = sin(twist);
        axis = vec2(c * axis.x - s * axis.y, s * axis.x + c * axis.y);
    }
    vec3 point = root + shape * height;
    point.xz += bend * bend_factor;
    point.xz += axis * (half_width * width_factor * width_sign);
    return point;
}

// Native projections flip z as the generated PICA vertex programs do; the renderer's own projection
// swaps x and y into the physical framebuffer's orientation.
vec4 grass_clip_position(mat4 position_to_clip, vec3 point, uint native_projection, vec2 jitter) {
    vec4 clip = position_to_clip * vec4(point, 1.0);
    clip = native_projection != 0u ? vec4(clip.x, clip.y, -clip.z, clip.w) : vec4(clip.y, clip.x, clip.z, clip.w);
    clip.xy += jitter * clip.w;
    return clip;
}

// Two-sided diffuse lighting of the surface's vertex lights, and how much of it is ambient.
vec3 grass_vertex_lighting(vec4 brightness_flags, vec4 directions[3], vec4 diffuse[3], vec4 ambient[3], vec3 normal,
                           out vec3 ambient_response) {
    ambient_response = vec3(1.0);
    float length_squared = dot(normal, normal);
    if (brightness_flags.z <= 0.5 || brightness_flags.w < 0.5 || !(length_squared > 1e-12)) {
        return vec3(1.0);
    }
    vec3 n = normal * inversesqrt(length_squared);
    vec3 ambient_sum = vec3(0.0);
    vec3 direct = vec3(0.0);
    for (int i = 0; i < 3; ++i) {
        if (directions[i].w <= 0.5) {
            continue;
        }
        float f = abs(clamp(dot(n, directions[i].xyz), -1.0, 1.0));
        ambient_sum += ambient[i].rgb;
        direct += diffuse[i].rgb * f;
    }
    vec3 total = ambient_sum + direct;
    for (int c = 0; c < 3; ++c) {
        ambient_response[c] = total[c] > 1e-6 ? clamp(ambient_sum[c] / total[c], 0.0, 1.0) : 1.0;
    }
    return clamp(total, 0.0, 1.0);
}
)GLSL";

// In a grouped draw one instance covers several roots, and the vertex index selects the child:
// with 2 planes of 3 segments a child has 14 vertices, so vertex 30 is vertex 2 of child 2.
// Children past the group's count are sent to z 2 with w 1, beyond the clip volume, so their
// triangles vanish. A prepared root is 17 words, 4 + 4 + 2 + 4 + 1 + 2, in the order of the vertex
// attributes; both layouts must change together. root_position also indexes the visible roots and
// previous bends, so it is replaced in the grouped path.
constexpr std::string_view kVertexProgram = R"GLSL(
struct GrassShadowReference {
    uint first;
    uint second;
    float weight;
};

layout(location = 0) in vec4 attr_base_height;
layout(location = 1) in vec4 attr_bend_half_width;
layout(location = 2) in vec2 attr_width_axis;
layout(location = 3) in vec4 attr_world_normal;
layout(location = 4) in uint attr_surface_color;
layout(location = 5) in uvec2 attr_surface_reference;

layout(set = 0, binding = 1) uniform sampler2DArray native_surface_lighting;
layout(std430, set = 0, binding = 2) readonly buffer GrassPreparedRoots { uint words[]; } prepared_roots;
layout(std430, set = 0, binding = 3) readonly buffer GrassPreparedGroups { uvec2 entries[]; } prepared_groups;
layout(std430, set = 0, binding = 4) readonly buffer GrassShadowVisibilityGrid {
    GrassShadowVisibility values[];
} shadow_grid;
layout(std430, set = 0, binding = 5) readonly buffer GrassShadowReferences {
    GrassShadowReference references[];
} shadow_references;
layout(std430, set = 0, binding = 6) readonly buffer GrassVisibleRoots { uint roots[]; } visible_roots;
layout(std430, set = 0, binding = 7) readonly buffer GrassShadowPatches { GrassShadowPatch patches[]; } shadow_patches;
layout(std430, set = 0, binding = 8) readonly buffer GrassPreviousBends { vec2 bends[]; } previous_bends;

layout(location = 0) out vec4 blade_color;
layout(location = 1) out vec4 blade_normal_guide;
layout(location = 2) out vec4 blade_ambient_guide;
layout(location = 3) out vec4 tuft_sample;
layout(location = 4) flat out float lod_visibility;
layout(location = 6) out vec3 blade_view_direction;
layout(location = 7) flat out float blade_rim_weight;
layout(location = 8) out vec4 blade_current_clip;
layout(location = 9) out vec4 blade_previous_clip;
layout(location = 10) out vec3 blade_lit_ceiling;

#define GRASS_RECORD environment_state.records[grass_state.flags.w]

// The coarse visibility refined by the lattices of up to two actor shadow patches; overlapping patches
// select coverage, visibilities are never multiplied.
float grass_local_shadow(float coarse, vec3 root, vec3 normal, uint packed_patches) {
    if (packed_patches == 0u) {
        return coarse;
    }
    float result = coarse;
    float strongest = 0.0;
    for (int k = 0; k < 2; ++k) {
        uint id = k == 0 ? (packed_patches & 0xFFFFu) : (packed_patches >> 16);
        if (id == 0u) {
            continue;
        }
        GrassShadowPatch patch_record = shadow_patches.patches[id - 1u];
        vec3 position = root;
        float facing = dot(patch_record.normal.xyz, normal);
        if (abs(facing) > 1e-6) {
            position = root + normal * (dot(patch_record.normal.xyz, patch_record.a.xyz - root) / facing);
        }
        vec2 uv = grass_shadow_plane(position, floatBitsToUint(patch_record.normal.w));
        vec2 outside = max(max(patch_record.footprint.xy - uv, uv - patch_record.footprint.zw), vec2(0.0));
        float weight = 1.0 - smoothstep(0.0, patch_record.b.w, max(outside.x, outside.y));
        if (weight <= strongest) {
            continue;
        }
        uint first = patch_record.address.x;
        uint width = patch_record.address.y;
        vec2 size = vec2(float(patch_record.address.y), float(patch_record.address.z));
        vec2 coordinate = clamp((uv - patch_record.grid.xy) * patch_record.grid.z, vec2(0.0), size - 1.0);
        vec2 cell = min(floor(coordinate), size - 2.0);
        vec2 f = coordinate - cell;
        uint base = first + uint(cell.y) * width + uint(cell.x);
        float v00 = shadow_grid.values[base].visibility;
        float v10 = shadow_grid.values[base + 1u].visibility;
        float v01 = shadow_grid.values[base + width].visibility;
        float v11 = shadow_grid.values[base + width + 1u].visibility;
        float lattice = mix(mix(v00, v10, f.x), mix(v01, v11, f.x), f.y);
        result = mix(coarse, lattice, weight);
        strongest = weight;
        if (weight >= 1.0) {
            break;
        }
    }
    return result;
}

vec4 grass_lighting_texel(uint native_vertex, int layer) {
    int width = max(textureSize(native_surface_lighting, 0).x, 1);
    ivec3 texel = ivec3(int(native_vertex % uint(width)), int(native_vertex / uint(width)), layer);
    return texelFetch(native_surface_lighting, texel, 0);
}

void grass_emit_outside() {
    gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
    blade_color = vec4(0.0);
    blade_normal_guide = vec4(0.0);
    blade_ambient_guide = vec4(0.0);
    tuft_sample = vec4(0.0);
    lod_visibility = 0.0;
    blade_view_direction = vec3(0.0);
    blade_rim_weight = 0.0;
    blade_current_clip = vec4(0.0);
    blade_previous_clip = vec4(0.0);
    blade_lit_ceiling = vec3(0.0);
}

void main() {
    bool grouped = (grass_state.flags.y & 0x80000000u) != 0u;
    uint mode = grass_state.flags.y & 0x7FFFFFFFu;
    bool tuft = mode == 0u;
    uint segments = clamp(mode, 1u, 12u);
    uint planes = clamp(grass_state.flags.z, 1u, 2u);
    uint vertex_index = uint(gl_VertexIndex);
    uint root_position = uint(gl_InstanceIndex);

    vec4 base_height = attr_base_height;
    vec4 bend_half_width = attr_bend_half_width;
    vec2 width_axis = attr_width_axis;
    vec4 world_normal = attr_world_normal;
    uint surface_color = attr_surface_color;
    uvec2 surface_reference = attr_surface_reference;
    vec3 visibility_position = base_height.xyz;
    float visibility_seed = world_normal.w;

    if (grouped) {
        uint per_child = planes * (tuft ? 4u : 2u * segments + 1u);
        uint child = vertex_index / per_child;
        vertex_index %= per_child;
        uvec2 group = prepared_groups.entries[gl_InstanceIndex];
        if (child >= group.y) {
            grass_emit_outside();
            return;
        }
        root_position = group.x + child;
        uint w = root_position * 17u;
        base_height = uintBitsToFloat(uvec4(prepared_roots.words[w], prepared_roots.words[w + 1u],
                                            prepared_roots.words[w + 2u], prepared_roots.words[w + 3u]));
        bend_half_width = uintBitsToFloat(uvec4(prepared_roots.words[w + 4u], prepared_roots.words[w + 5u],
                                                prepared_roots.words[w + 6u], prepared_roots.words[w + 7u]));
        width_axis = uintBitsToFloat(uvec2(prepared_roots.words[w + 8u], prepared_roots.words[w + 9u]));
        world_normal = uintBitsToFloat(uvec4(prepared_roots.words[w + 10u], prepared_roots.words[w + 11u],
                                             prepared_roots.words[w + 12u], prepared_roots.words[w + 13u]));
        surface_color = prepared_roots.words[w + 14u];
        surface_reference = uvec2(prepared_roots.words[w + 15u], prepared_roots.words[w + 16u]);
        // A group fades as one: by its first root.
        uint g = group.x * 17u;
        visibility_position = uintBitsToFloat(
            uvec3(prepared_roots.words[g], prepared_roots.words[g + 1u], prepared_roots.words[g + 2u]));
        visibility_seed = uintBitsToFloat(prepared_roots.words[g + 13u]);
    }

    uint plane;
    float h;
    float width_sign;
    grass_indexed_vertex(vertex_index, segments, tuft, plane, h, width_sign);

    vec3 root = base_height.xyz;
    float height = base_height.w;
    vec2 dynamic_bend = bend_half_width.xy;
    float half_width = bend_half_width.z;
    float phase = bend_half_width.w;
    vec3 eye = GRASS_RECORD.camera_position.xyz;
    vec4 tuft_lod = GRASS_RECORD.tuft_lod;
    vec4 distance_lod = GRASS_RECORD.distance_lod;
    vec4 tuft_style = GRASS_RECORD.tuft_style;
    bool far_tufts = tuft_style.w > 0.5;

    float distance_to_eye = length(visibility_position - eye);
    float n = distance_to_eye / max(tuft_lod.y, 1e-6);
    float tuft_weight = grass_tuft_weight(n, tuft_lod.x, tuft_lod.x + tuft_lod.w);
    float retention = grass_density_retention(n, distance_lod.y, distance_lod.z);
    if (far_tufts) {
        retention *= grass_tuft_retention_scale(tuft_weight, tuft_lod.z, tuft_style.y);
    }
    float draw_distance = distance_lod.x;
    lod_visibility = grass_visibility_fade(clamp(retention, 0.0, 1.0), visibility_seed, distance_lod.w) *
                     (1.0 - grass_tuft_weight(distance_to_eye, draw_distance * (1.0 - tuft_style.z), draw_distance));

    float coverage = tuft ? grass_tuft_coverage(tuft_weight, world_normal.w, tuft_lod.z, tuft_style.x) : 1.0;
    tuft_sample = vec4(width_sign, h, coverage, phase);

    vec4 wind_direction_time = GRASS_RECORD.wind_direction_time;
    vec4 wind_primary = GRASS_RECORD.wind_primary;
    vec4 wind_detail = GRASS_RECORD.wind_detail;
    vec4 blade_shape = GRASS_RECORD.blade_shape;
    vec3 point = grass_blade_position(root, height, dynamic_bend, half_width, phase, width_axis, eye,
                                      wind_direction_time.z, h, width_sign, coverage, plane, tuft, planes,
                                      blade_shape, wind_direction_time, wind_primary, wind_detail);
    gl_Position = grass_clip_position(grass_state.position_to_clip, point, grass_state.flags.x,
                                      grass_state.jitter_ndc.xy);

    vec4 motion_state = GRASS_RECORD.motion_state;
    blade_current_clip = vec4(0.0);
    blade_previous_clip = vec4(0.0);
    if (motion_state.z > 0.5) {
        vec4 previous_camera_time = GRASS_RECORD.previous_camera_time;
        vec3 previous_eye = previous_camera_time.xyz;
        float previous_coverage = 1.0;
        if (tuft) {
            float previous_n = length(visibility_position - previous_eye) / max(tuft_lod.y, 1e-6);
            float previous_weight = grass_tuft_weight(previous_n, tuft_lod.x, tuft_lod.x + tuft_lod.w);
            previous_coverage = grass_tuft_coverage(previous_weight, world_normal.w, tuft_lod.z, tuft_style.x);
        }
        vec2 previous_bend = motion_state.w > 0.5 ? previous_bends.bends[root_position] : dynamic_bend;
        vec3 previous_point = grass_blade_position(root, height, previous_bend, half_width, phase, width_axis,
                                                   previous_eye, previous_camera_time.w, h, width_sign,
                                                   previous_coverage, plane, tuft, planes, blade_shape,
                                                   wind_direction_time, wind_primary, wind_detail);
        blade_current_clip = gl_Position;
        blade_previous_clip = grass_clip_position(GRASS_RECORD.previous_position_to_clip, previous_point,
                                                  grass_state.flags.x, motion_state.xy);
    }

    vec3 normal = world_normal.xyz;
    float normal_length = length(normal);
    normal = normal_length > 1e-6 ? normal / normal_length : vec3(0.0, 1.0, 0.0);
    vec3 ambient_response;
    vec3 lighting = grass_vertex_lighting(GRASS_RECORD.texture_brightness_flags, GRASS_RECORD.light_directions,
                                          GRASS_RECORD.light_diffuse, GRASS_RECORD.light_ambient, world_normal.xyz,
                                          ambient_response);

    uvec4 native_lighting = GRASS_RECORD.native_lighting;
    if (native_lighting.y != 0u) {
        uint vertices[3] = uint[3](native_lighting.x + (surface_reference.x & 0xFFFFu),
                                   native_lighting.x + (surface_reference.x >> 16),
                                   native_lighting.x + (surface_reference.y & 0xFFFFu));
        float w1 = float((surface_reference.y >> 16) & 0xFFu) / 255.0;
        float w2 = float(surface_reference.y >> 24) / 255.0;
        float weights[3] = float[3](1.0 - w1 - w2, w1, w2);
        bool coefficients = (native_lighting.y & 2u) != 0u;
        float visibility = 1.0;
        if (coefficients) {
            GrassShadowReference reference = shadow_references.references[visible_roots.roots[root_position]];
            GrassShadowVisibility first = shadow_grid.values[reference.first];
            GrassShadowVisibility second = shadow_grid.values[reference.second];
            visibility = mix(first.visibility, second.visibility, reference.weight);
            visibility = grass_local_shadow(visibility, root, normal, first.patches);
        }
        bool all_modes = true;
        vec3 shadowed = vec3(0.0);
        vec3 unshadowed = vec3(0.0);
        for (int k = 0; k < 3; ++k) {
            vec4 appearance = grass_lighting_texel(vertices[k], 0);
            all_modes = all_modes && appearance.a > 0.5;
            vec3 lit = appearance.rgb;
            vec3 open = appearance.rgb;
            if (coefficients) {
                vec3 raw = grass_lighting_texel(vertices[k], 1).rgb;
                vec3 directional = grass_lighting_texel(vertices[k], 2).rgb;
                open = pica_surface_recompose(appearance, raw, directional, 1.0);
                lit = pica_surface_recompose(appearance, raw, directional, visibility);
            }
            shadowed += lit * weights[k];
            unshadowed += open * weights[k];
        }
        if (all_modes) {
            lighting = shadowed;
            if (coefficients) {
                // Removing direct light must not darken the ambient guide a second time.
                ambient_response = clamp(ambient_response * unshadowed / max(lighting, vec3(1e-6)), 0.0, 1.0);
            }
        }
    }

    vec4 surface = unpackUnorm4x8(surface_color);
    vec4 texture_color = GRASS_RECORD.texture_color;
    vec4 brightness = GRASS_RECORD.texture_brightness_flags;
    vec3 surface_rgb = (surface_color >> 24) != 0u ? surface.rgb : texture_color.rgb;
    vec3 root_color = grass_native_material_rgb(
        mix(GRASS_RECORD.appearance_root.rgb, surface_rgb * brightness.x, texture_color.w), lighting, native_lighting);
    vec3 tip_color = grass_native_material_rgb(
        mix(GRASS_RECORD.appearance_tip.rgb, surface_rgb * brightness.y, texture_color.w), lighting, native_lighting);
    vec3 color = mix(root_color, tip_color, h);
    blade_lit_ceiling = grass_native_material_rgb(vec3(1.0), lighting, native_lighting);
    if (GRASS_RECORD.toon.flags.x > 0.5) {
        color = wexor_toon_banded_color(color, lighting, GRASS_RECORD.toon.flags.y, true, GRASS_RECORD.toon);
    }
    blade_color = vec4(color, 1.0);

    vec3 side = GRASS_RECORD.view_side.xyz;
    vec3 up = GRASS_RECORD.view_up.xyz;
    vec3 forward = GRASS_RECORD.view_forward.xyz;
    bool has_basis = dot(side, side) > 1e-8;
    vec3 guide_normal = has_basis ? vec3(dot(side, normal), dot(up, normal), -dot(forward, normal)) : vec3(0.0, 0.0, 1.0);
    blade_normal_guide = vec4(guide_normal * 0.5 + 0.5, 0.25098039215686274);
    blade_ambient_guide = vec4(ambient_response, 1.0);
    vec3 to_eye = eye - point;
    blade_view_direction = vec3(dot(side, to_eye), dot(up, to_eye), -dot(forward, to_eye));
    vec4 rim = GRASS_RECORD.rim_distance;
    blade_rim_weight = rim.z * (1.0 - smoothstep(rim.x, rim.y, length(eye - root)));
}
)GLSL";

// Discards come before shading, and depth is written only by the fragments that survive. A stipple
// threshold is never negative, so visibility 0 removes each fragment, while 1 skips the test. The
// colour is capped by blade_lit_ceiling, what a white material would show under the same light, so
// rim light cannot outshine the surface; fog follows, since its colour must not be capped. Motion
// is previous minus current position in texture coordinates and needs both clip w values positive;
// otherwise it stays zero and the material guide's alpha is 1.
constexpr std::string_view kFragmentProgram = R"GLSL(
layout(location = 0) in vec4 blade_color;
layout(location = 1) in vec4 blade_normal_guide;
layout(location = 2) in vec4 blade_ambient_guide;
layout(location = 3) in vec4 tuft_sample;
layout(location = 4) flat in float lod_visibility;
layout(location = 6) in vec3 blade_view_direction;
layout(location = 7) flat in float blade_rim_weight;
layout(location = 8) in vec4 blade_current_clip;
layout(location = 9) in vec4 blade_previous_clip;
layout(location = 10) in vec3 blade_lit_ceiling;

layout(location = 0) out vec4 out_color;
#if GRASS_AUXILIARY_OUTPUTS
layout(location = 1) out vec4 out_normal_guide;
layout(location = 2) out vec4 out_material_guide;
layout(location = 3) out vec4 out_rigid_motion;
layout(location = 4) out vec4 out_ambient_guide;
layout(location = 6) out uvec4 out_geometry_guide;
#endif

#define GRASS_RECORD environment_state.records[grass_state.flags.w]

void main() {
#if GRASS_AUXILIARY_OUTPUTS
    // Derivatives are undefined once a neighbour of the quad has been discarded.
    vec3 view_dx = dFdx(blade_view_direction);
    vec3 view_dy = dFdy(blade_view_direction);
#endif
    // A blade whose motion or guide inputs went non-finite draws nothing rather than poisoning the guides
    // (this also keeps every vertex output consumed in the canonical variants).
    if (any(isnan(blade_current_clip)) || any(isnan(blade_previous_clip)) || isnan(blade_ambient_guide.w)) {
        discard;
    }
    // The stipple is fixed to the blade, so a fading blade does not crawl across the screen.
    if (lod_visibility < 1.0) {
        vec2 cell = floor(vec2(tuft_sample.x * tuft_sample.z, tuft_sample.y) * 32.0);
        float threshold = fract(sin(dot(cell, vec2(12.9898, 78.233)) + tuft_sample.w * 37.719) * 43758.5453);
        if (lod_visibility <= threshold) {
            discard;
        }
    }
    if ((grass_state.flags.y & 0x7FFFFFFFu) == 0u &&
        !grass_tuft_covered(tuft_sample, GRASS_RECORD.tuft_lod.z, GRASS_RECORD.tuft_style.x)) {
        discard;
    }

    vec3 color = blade_color.rgb;
    if (GRASS_RECORD.toon.flags.x > 0.5) {
        color = clamp(color, 0.0, 1.0);
        if (blade_rim_weight > 0.0) {
            color = clamp(color + blade_lit_ceiling * blade_rim_weight *
                                      wexor_toon_rim(blade_normal_guide.xyz * 2.0 - 1.0, blade_view_direction,
                                                     GRASS_RECORD.toon),
                          0.0, 1.0);
        }
    }
    color = min(color, blade_lit_ceiling);

    float resolved = grass_resolved_depth(grass_state.depth_state, grass_state.flags.x, gl_FragCoord.z, gl_FragCoord.w);
    vec4 color_and_mode = GRASS_RECORD.color_and_mode;
    if (color_and_mode.w > 0.5) {
        float fog_depth = color_and_mode.w > 1.5 ? 1.0 - resolved : resolved;
        color = mix(color_and_mode.rgb, color, grass_fog_factor(grass_state.flags.w, fog_depth));
    }
    out_color = vec4(color, blade_color.a);

#ifdef GRASS_RASTER_DEPTH
    float written_depth = gl_FragCoord.z;
#else
    float written_depth = clamp(resolved, 0.0, 1.0);
    gl_FragDepth = written_depth;
#endif

#if GRASS_AUXILIARY_OUTPUTS
    out_normal_guide = blade_normal_guide;
    out_geometry_guide =
        uvec4(0u, pica_geometry_encode_normal(pica_geometry_face_normal(blade_view_direction, view_dx, view_dy)), 2u, 0u);
    bool exact = GRASS_RECORD.motion_state.z > 0.5 && blade_current_clip.w > 1e-7 && blade_previous_clip.w > 1e-7;
    out_material_guide = vec4(0.0, 1.0, 0.0, exact ? 0.0 : 1.0);
    out_ambient_guide = blade_ambient_guide;
    vec3 rigid = vec3(0.0);
    if (exact) {
        vec2 current_uv = blade_current_clip.xy / blade_current_clip.w * 0.5 + 0.5;
        vec2 previous_uv = blade_previous_clip.xy / blade_previous_clip.w * 0.5 + 0.5;
        rigid = vec3(previous_uv - current_uv, 3.0);
    }
    out_rigid_motion = vec4(rigid, 1.0 - written_depth);
#endif
}
)GLSL";

}  // namespace

// The view refers to a constant that lives as long as the program, so there is nothing to free.
// Like the other pieces it has no version line and must be placed inside a complete shader.
std::string_view GrassBladeShapeShaderText() {
    return kBladeShape;
}

// The text also turns retention into a fade. A blade whose stable value v lies above the retention
// is gone; those just below fade over a window. With retention 0.5 and softness 0.4 the window is
// 0.2, so v 0.4 is half visible and v 0.3 or less fully visible. The window is also limited to 1 -
// retention, which shrinks it to nothing as retention nears 1 and joins smoothly with the early
// return there.
std::string_view GrassTuftLodShaderText() {
    return kTuftLod;
}

// Works on the index within a single blade or tuft. When an instance holds several, the index must
// first be reduced to the child's own range, as the vertex program does.
std::string_view GrassIndexedVertexShaderText() {
    return kIndexedVertex;
}

// The vertex program calls this twice per surface vertex when lighting coefficients exist, once
// with the real visibility and once with 1, because the ratio of the two results corrects the
// ambient guide.
std::string_view PicaSurfaceRecomposeShaderText() {
    return kRecompose;
}

// A fog table entry is a value and a slope: depth 0.50390625 gives index 64.5, so the factor is
// entry 64's value plus half its slope. Depth 1 uses entry 127 with a fraction of 1, the far end
// of the last interval, rather than reading past the table.
std::string_view GrassEnvironmentShaderText() {
    return kEnvironment;
}

// A single plane is turned to face the eye horizontally; with two planes the root's own axis is
// used and the second stands at right angles to it. The lean always follows the root's axis, so it
// does not swing as the camera moves. The bend is limited to wind_detail.z again after the dynamic
// bend is added, because the wind was limited alone, and is then scaled by height. Its factor is 0
// at the root, 0.4125 halfway and 1 at the tip. Blades narrow to zero width at the tip; tufts are
// widened by their coverage instead and are not twisted.
std::string_view GrassBladeGeometryShaderText() {
    return kBladeGeometry;
}

// Returns a new string owned by the caller. The join order is a rule, not a preference: the
// geometry piece calls the shape and tuft functions, and the program at the end uses the rest.
std::string BuildGrassVertexShader() {
    // GLSL allows nothing but comments and white space before the version directive, so this has
    // to stay first.
    std::string text = "#version 450\n";
    // The environment record has a member of type ToonSurfaceParameters, so the toon library must
    // come before it.
    text += PicaToon::LibraryText();
    text += kBladeShape;
    // Tufts grow at different distances: a hashed choice c, spread evenly over [0, 1), starts
    // growing when the weight w passes it, by (w - c) / (1 - c). Averaged over c this gives w + (1
    // - w) * log(1 - w), about 0.153 at w 0.5. The retention scale divides by the resulting mean
    // number of sub-blades, so growing tufts are thinned out to match: 4 blades with density 2
    // keep half the tufts at w 1.
    text += kTuftLod;
    text += kIndexedVertex;
    text += kRecompose;
    // The vertex program's patch lookup relies on these shadow types and grass_shadow_plane. Patch
    // ids are packed as two 16-bit numbers counted from 1, with 0 meaning none. The root is moved
    // along its normal onto the patch plane, then four lattice values are blended. The cell is
    // held at size - 2 so that its right and lower neighbours stay inside the patch, which
    // requires at least two values each way. Of two overlapping patches the one with the greater
    // weight wins.
    text += kGrassShadowRefinementShader;
    text += kEnvironment;
    // The geometry piece multiplies the jitter by clip w, so that after the perspective divide it
    // is the same screen shift at any depth. Its tuft coverage is 1 plus the growth of the extra
    // blades: 5 blades, spread 0.5 and growth 0.5 give 1 + 4 * 0.5 * 0.5 = 2.
    text += kBladeGeometry;
    // Native lighting is blended from three surface vertices, whose 16-bit offsets and two 8-bit
    // weights are packed in the surface reference; the first weight is what the others leave of 1.
    // It replaces the vertex lighting only when all three texels have a mode above 0.5. The
    // ambient share is then raised by unshadowed over shadowed light: 0.4 with light falling from
    // 0.8 to 0.4 becomes 0.8, the same ambient amount as before.
    text += kVertexProgram;
    return text;
}

// With rasterDepth the shader leaves gl_FragDepth alone and the rasterised depth stands; otherwise
// it writes the resolved PICA depth, which generally rules out early depth testing. Colour and fog
// are the same either way, since fog uses the resolved depth in both.
std::string BuildGrassFragmentShader(bool rasterDepth) {
    std::string text = "#version 450\n";
    if (rasterDepth) {
        // The program tests this name with ifdef, so the other variant must leave it undefined;
        // defining it as 0 would still select raster depth.
        text += "#define GRASS_RASTER_DEPTH 1\n";
    }
    // The instrumented variants are compiled with the define; without it the text stays canonical.
    text += "#ifndef GRASS_AUXILIARY_OUTPUTS\n#define GRASS_AUXILIARY_OUTPUTS 0\n#endif\n";
    // Provides the face normal and its encoding for the geometry guide, which is written only when
    // auxiliary outputs are on.
    text += PicaGeometryNormalCodecShaderText();
    text += PicaToon::LibraryText();
    // grass_tuft_covered undoes the vertex stage's coverage formula to recover the growth:
    // coverage 2 with 5 blades and spread 0.5 gives (2 - 1) / (4 * 0.5) = 0.5. At growth 0 the
    // sub-blades coincide as one full-height triangle; as it rises they move apart and take on
    // their own heights. Blade count and spread must therefore come from the same record in both
    // stages.
    text += kTuftLod;
    text += kEnvironment;
    // Its input locations and types must match the vertex program's outputs. The fade and rim
    // weight are flat in both, so a triangle takes them from a single vertex rather than blending
    // them.
    text += kFragmentProgram;
    return text;
}

}  // namespace Frelk::Wexor
