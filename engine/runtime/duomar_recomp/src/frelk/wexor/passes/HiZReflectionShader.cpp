/*
 * Assembles the GLSL source of two Vulkan compute shaders from string constants; nothing is
 * compiled or dispatched here. The trace shader finds what each pixel shows, water or a reflective
 * solid, marches the mirrored ray through the depth pyramid and writes colour with a weight in
 * alpha. The filter shader takes such an image as raw_reflection, smooths it over 5 x 5 pixels
 * and, for water, can blend in the scene below the surface. Both embed one shared block and call
 * intersect_water alike, so equal inputs give the same water pixels in both.
 */
#include "frelk/wexor/passes/HiZReflectionShader.h"

#include <string_view>

namespace Frelk::Wexor {
namespace {

// The extension is required because hiz_at passes hiz_depth, a texture2D, to textureSize and
// texelFetch without a sampler. The 8 x 8 group size is tied to kFilterMain, which multiplies
// gl_WorkGroupID by 8, strides its loads by 64 invocations and uses arrays of (8 + 2 * 2) squared
// = 144 cells; a new size here means new numbers there. Group counts have to be rounded up to
// cover the extent: a width of 1001 needs 126 groups, and the 7 spare columns, 1001 to 1007, store
// nothing because both mains test push.extent.
constexpr std::string_view kHeader = R"(#version 450
#extension GL_EXT_samplerless_texture_functions : require
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
)";

// Bindings 1 to 3 and 5 to 9 are the same in both shaders; 0 and 4 are named by each.
constexpr std::string_view kSharedBindings = R"(
layout(set = 0, binding = 1) uniform texture2D hiz_depth;
layout(set = 0, binding = 2) uniform texture2D normal_guide;
layout(set = 0, binding = 3) uniform texture2D material_guide;
layout(set = 0, binding = 5) uniform sampler linear_sampler;
layout(set = 0, binding = 6) uniform sampler nearest_sampler;
layout(set = 0, binding = 7, std140) uniform HiZWater {
    vec4 view_to_world[3];
    vec4 footprints[8];
    vec4 heights[2];
    vec4 parameters;
    vec4 medium;
    vec4 rings[16];
    vec4 map_info;
    vec4 map_levels[4];
    vec4 map_counts;
    vec4 map_extent;
} water;
layout(set = 0, binding = 9, std430) readonly buffer HiZWaterMap {
    vec4 cells[];
} water_map;
layout(push_constant) uniform ReflectionPush {
    uvec2 extent;
    vec2 inverse_size;
    float strength;
    float max_distance;
    float thickness;
    float edge_fade;
    uint max_steps;
    uint hiz_mip_count;
    float projection_scale_x;
    float projection_scale_y;
    float projection_offset_x;
    float projection_offset_y;
    float near_plane;
    float far_plane;
    float roughness_bias;
    float normal_sigma;
    uint surface_orientation;
} push;

// Map cells without water carry a height far below any surface.
const float kNoWater = -1e29;

bool depth_valid(float depth) {
    return !isnan(depth) && !isinf(depth) && depth > push.near_plane;
}

// Read texel for texel: the samplers reach mip 0 only, and the march picks its own mip.
float hiz_at(vec2 uv, float mip) {
    int level = int(mip);
    ivec2 size = textureSize(hiz_depth, level);
    return texelFetch(hiz_depth, clamp(ivec2(uv * vec2(size)), ivec2(0), size - 1), level).r;
}

// The camera's image-plane coordinates of uv: PICA surfaces lie a quarter turn from upright (bit 0) and
// may be mirrored (bit 1).
vec2 camera_ndc(vec2 uv) {
    vec2 n = uv * 2.0 - 1.0;
    if ((push.surface_orientation & 1u) != 0u) {
        n = n.yx;
    }
    if ((push.surface_orientation & 2u) != 0u) {
        n.x = -n.x;
    }
    return n;
}

vec2 uv_of_ndc(vec2 n) {
    if ((push.surface_orientation & 2u) != 0u) {
        n.x = -n.x;
    }
    if ((push.surface_orientation & 1u) != 0u) {
        n = n.yx;
    }
    return n * 0.5 + 0.5;
}

// The view-space ray through uv, scaled to one unit of depth.
vec3 view_ray(vec2 uv) {
    vec2 n = camera_ndc(uv);
    return vec3((n.x + push.projection_offset_x) / push.projection_scale_x,
                (n.y + push.projection_offset_y) / push.projection_scale_y, -1.0);
}

vec2 project_uv(vec3 p) {
    float w = max(-p.z, 1e-6);
    return uv_of_ndc(vec2(push.projection_scale_x * p.x + push.projection_offset_x * p.z,
                          push.projection_scale_y * p.y + push.projection_offset_y * p.z) / w);
}

vec3 camera_world() {
    return vec3(water.view_to_world[0].w, water.view_to_world[1].w, water.view_to_world[2].w);
}

vec3 to_world(vec3 v) {
    return vec3(dot(water.view_to_world[0].xyz, v), dot(water.view_to_world[1].xyz, v),
                dot(water.view_to_world[2].xyz, v));
}

vec3 to_view(vec3 w) {
    return water.view_to_world[0].xyz * w.x + water.view_to_world[1].xyz * w.y + water.view_to_world[2].xyz * w.z;
}

// The world size of one pixel at a depth.
float pixel_footprint(float depth) {
    return depth * 2.0 * max(push.inverse_size.x / abs(push.projection_scale_x),
                             push.inverse_size.y / abs(push.projection_scale_y));
}

bool map_present() {
    return water.map_info.w > 0.5 && water.map_info.z > 0.0;
}

vec4 map_cell(ivec2 cell) {
    int side = int(water.map_info.w);
    if (any(lessThan(cell, ivec2(0))) || any(greaterThanEqual(cell, ivec2(side)))) {
        return vec4(kNoWater * 10.0, 0.0, 0.0, 0.0);
    }
    return water_map.cells[cell.y * side + cell.x];
}

// The surface height of the cell under xz along its slope plane (kNoWater or below: none), and the cell.
float map_height(vec2 xz, out vec4 texel) {
    vec2 grid = (xz - water.map_info.xy) / water.map_info.z;
    ivec2 cell = ivec2(floor(grid));
    texel = map_cell(cell);
    if (texel.x <= kNoWater) {
        return kNoWater * 10.0;
    }
    vec2 centre = water.map_info.xy + (vec2(cell) + 0.5) * water.map_info.z;
    return texel.x + dot(texel.zw, xz - centre);
}

// Bilinear coverage of the four nearest cells whose plane lies within 4 units of the height y.
float map_coverage(vec2 xz, float y) {
    vec2 grid = (xz - water.map_info.xy) / water.map_info.z - 0.5;
    ivec2 base = ivec2(floor(grid));
    vec2 f = grid - vec2(base);
    float coverage = 0.0;
    for (int k = 0; k < 4; ++k) {
        ivec2 offset = ivec2(k & 1, k >> 1);
        vec4 texel = map_cell(base + offset);
        if (texel.x <= kNoWater) {
            continue;
        }
        vec2 centre = water.map_info.xy + (vec2(base + offset) + 0.5) * water.map_info.z;
        float plane = texel.x + dot(texel.zw, xz - centre);
        float weight = (offset.x == 1 ? f.x : 1.0 - f.x) * (offset.y == 1 ? f.y : 1.0 - f.y);
        coverage += abs(plane - y) <= 4.0 ? weight : 0.0;
    }
    return coverage;
}

// Whether the map drew water within 24 world units (at least one cell) of xz.
bool map_water_near(vec2 xz) {
    float radius = max(24.0, water.map_info.z);
    for (int k = 0; k < 9; ++k) {
        vec4 texel;
        vec2 offset = vec2(float(k % 3) - 1.0, float(k / 3) - 1.0) * radius;
        if (map_height(xz + offset, texel) > kNoWater) {
            return true;
        }
    }
    return false;
}

struct WaterHit {
    bool found;
    float t;      // along the unit view ray
    vec3 world;
    float foam;
};

// The nearest water along the unit view-space direction dv: the listed boxes below the camera (unless the
// map knows better there) and the drawn water of the map, refined by bisection. It counts only more than
// one unit in front of the scene.
WaterHit intersect_water(vec3 dv, float scene_depth, bool scene_valid, bool guide_water) {
    WaterHit hit;
    hit.found = false;
    hit.t = 1e30;
    hit.world = vec3(0.0);
    hit.foam = 0.0;
    vec3 origin = camera_world();
    vec3 dw = to_world(dv);
    if (dw.y >= -1e-6) {
        return hit;
    }
    float view_scale = max(-dv.z, 1e-6);
    float scene_t = scene_valid ? scene_depth / view_scale : 1e30;
    float far_t = push.far_plane / view_scale;
    int boxes = int(clamp(water.parameters.x, 0.0, 8.0));
    for (int k = 0; k < boxes; ++k) {
        float height = water.heights[k / 4][k % 4];
        if (origin.y <= height) {
            continue;
        }
        float t = (height - origin.y) / dw.y;
        vec3 p = origin + dw * t;
        vec4 footprint = water.footprints[k];
        if (p.x < footprint.x || p.x > footprint.z || p.z < footprint.y || p.z > footprint.w) {
            continue;
        }
        if (map_present() && !guide_water && map_coverage(p.xz, height) < 0.5 && map_water_near(p.xz)) {
            continue;
        }
        if (t < hit.t) {
            hit.found = true;
            hit.t = t;
        }
    }
    if (map_present() && origin.y > water.map_counts.y) {
        float top = water.map_counts.z;
        float t0 = origin.y > top ? (top - origin.y) / dw.y : 0.0;
        float t1 = min((water.map_counts.y - origin.y) / dw.y, min(hit.t, min(scene_t, far_t)));
        if (t1 > t0) {
            float dt = (t1 - t0) / 64.0;
            float previous = t0;
            for (int i = 1; i <= 64; ++i) {
                float t = t0 + dt * float(i);
                vec3 p = origin + dw * t;
                vec4 texel;
                bool outside = p.x < water.map_extent.x || p.z < water.map_extent.y || p.x > water.map_extent.z ||
                               p.z > water.map_extent.w;
                float height = outside ? kNoWater * 10.0 : map_height(p.xz, texel);
                if (height > kNoWater && p.y <= height) {
                    float low = previous;
                    float high = t;
                    for (int b = 0; b < 6; ++b) {
                        float middle = 0.5 * (low + high);
                        vec3 q = origin + dw * middle;
                        vec4 probe;
                        float h = map_height(q.xz, probe);
                        if (h > kNoWater && q.y <= h) {
                            high = middle;
                        } else {
                            low = middle;
                        }
                    }
                    vec3 q = origin + dw * high;
                    map_height(q.xz, texel);
                    bool bed = scene_t > high;
                    if (((bed && map_coverage(q.xz, q.y) >= 0.999) || guide_water) && high < hit.t) {
                        hit.found = true;
                        hit.t = high;
                        hit.foam = texel.y;
                    }
                    break;
                }
                previous = t;
            }
        }
    }
    if (hit.found) {
        if (scene_valid && !(hit.t * view_scale < scene_depth - 1.0)) {
            hit.found = false;
        }
        hit.world = origin + dw * hit.t;
    }
    return hit;
}

// The rippled water normal in world space: eight directional waves faded by the pixel's footprint and the
// rings of things moving in the water.
vec3 water_normal_world(vec2 xz, float footprint) {
    const vec3 waves[8] = vec3[8](vec3(157.0, 0.0, 0.050), vec3(113.0, 37.0, 0.045), vec3(83.0, -29.0, 0.040),
                                  vec3(61.0, 71.0, 0.035), vec3(43.0, -63.0, 0.030), vec3(31.0, 113.0, 0.025),
                                  vec3(23.0, -101.0, 0.020), vec3(17.0, 151.0, 0.020));
    float time = water.parameters.y;
    vec2 slope = vec2(0.0);
    for (int i = 0; i < 8; ++i) {
        float angle = 0.38 + radians(waves[i].y);
        vec2 direction = vec2(cos(angle), sin(angle));
        float number = 6.28318531 / waves[i].x;
        float speed = 0.33 * sqrt(981.0 / number);
        float phase = number * (dot(direction, xz) - speed * time) + float(i) * 1.618;
        float fade = clamp(1.5 - 3.0 * footprint / waves[i].x, 0.0, 1.0);
        slope += direction * waves[i].z * cos(phase) * fade;
    }
    float ring_fade = clamp(1.5 - 3.0 * footprint / 12.0, 0.0, 1.0);
    for (int k = 0; k < 16; ++k) {
        vec4 ring = water.rings[k];
        float age = time - ring.z;
        vec2 offset = xz - ring.xy;
        float distance_to_centre = length(offset);
        if (ring.w <= 0.0 || age < 0.0 || age > 3.0 || distance_to_centre < 1e-4) {
            continue;
        }
        float front = distance_to_centre - (6.0 + 55.0 * age);
        float width = 6.0 + 5.0 * age;
        float envelope = ring.w * exp(-1.2 * age) * exp(-0.5 * front * front / (width * width));
        slope += (offset / distance_to_centre) * 0.9 * ring_fade * envelope * sin(0.5236 * front);
    }
    return normalize(vec3(-slope.x, 1.0, -slope.y));
}

vec3 water_normal_view(WaterHit hit, vec3 dv) {
    float depth = hit.t * max(-dv.z, 1e-6);
    return normalize(to_view(water_normal_world(hit.world.xz, pixel_footprint(depth))));
}

float water_fresnel(float cosine) {
    float f0 = water.parameters.z;
    return f0 + (1.0 - f0) * pow(1.0 - clamp(cosine, 0.0, 1.0), 5.0);
}

bool guide_marks_water(vec4 material) {
    return material.b > 0.996;
}

bool normal_valid(vec4 encoded) {
    return encoded.a > 0.1 && dot(encoded.xyz * 2.0 - 1.0, encoded.xyz * 2.0 - 1.0) > 1e-6;
}
)";

// Each pixel inside the extent is stored once, whichever path leaves main, with vec4(0.0) where
// there is no reflection. The filter reads neighbours as well as the pixel itself, so a path that
// returned without a store would let it average whatever the image held before. The rgb is the
// scene colour at the hit, not multiplied by the weight; the filter does that multiplication, so
// premultiplying here would apply the weight twice. Alpha is clamped to 0..1, while rgb may go
// above 1, which rgba16f can hold.
constexpr std::string_view kTraceBindings = R"(
layout(set = 0, binding = 0) uniform texture2D immutable_color;
layout(set = 0, binding = 4, rgba16f) uniform writeonly image2D reflection_output;
)";

// The vector ray has z = -1, so ray * depth lands at the stored depth; dv has unit length and
// pairs with surface.t, a distance. Solids stride further at coarser mips: with max_distance 1000,
// max_steps 50 and thickness 5 the base step is 20, and at mip 3 it is 20 * 2^2 = 80 with a
// tolerance of 5 * 2.5 = 12.5. Water stays on mip 0. Once its ray passes behind the scene, six
// halvings narrow the last step to 20 / 64 = 0.31; if no close surface is found there, the last
// sky point passed is used instead.
constexpr std::string_view kTraceMain = R"(
void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (pixel.x >= push.extent.x || pixel.y >= push.extent.y) {
        return;
    }
    ivec2 texel = ivec2(pixel);
    vec2 uv = (vec2(pixel) + 0.5) * push.inverse_size;
    float depth = hiz_at(uv, 0.0);
    bool valid = depth_valid(depth);
    vec4 material = textureLod(sampler2D(material_guide, nearest_sampler), uv, 0.0);
    vec3 ray = view_ray(uv);
    vec3 dv = normalize(ray);
    WaterHit surface = intersect_water(dv, depth, valid && depth < push.far_plane, guide_marks_water(material));
    bool is_water = surface.found;
    vec3 position;
    vec3 normal;
    float roughness;
    float reflectivity = 1.0;
    float fresnel = 0.0;
    if (is_water) {
        position = dv * surface.t;
        normal = water_normal_view(surface, dv);
        roughness = 0.06;
        fresnel = water_fresnel(dot(-dv, normal));
    } else {
        vec4 encoded = textureLod(sampler2D(normal_guide, nearest_sampler), uv, 0.0);
        reflectivity = material.r;
        roughness = clamp(material.g + push.roughness_bias, 0.0, 1.0);
        if (water.parameters.w > 0.5 || reflectivity <= 0.001 || !normal_valid(encoded) || roughness >= 1.0 ||
            !valid || depth >= push.far_plane) {
            imageStore(reflection_output, texel, vec4(0.0));
            return;
        }
        normal = normalize(encoded.xyz * 2.0 - 1.0);
        position = ray * depth;
    }
    vec3 direction = reflect(dv, normal);
    if (direction.z >= -0.001) {
        imageStore(reflection_output, texel, vec4(0.0));
        return;
    }
    float max_distance = max(push.max_distance, 1e-3);
    float step_length = max(push.thickness, push.max_distance / float(max(push.max_steps, 1u)));
    uint steps = min(is_water ? 64u : push.max_steps, 64u);
    float top_mip = float(max(push.hiz_mip_count, 1u) - 1u);
    float largest_inverse = max(push.inverse_size.x, push.inverse_size.y);
    vec3 origin = position + normal * push.thickness;
    float travelled = step_length;
    float previous = 0.0;
    bool found = false;
    vec2 hit_uv = vec2(0.0);
    float confidence = 0.0;
    bool over_sky = false;
    vec2 sky_uv = vec2(0.0);
    for (uint i = 0u; i < steps && travelled <= push.max_distance; ++i) {
        vec3 q = origin + direction * travelled;
        float ray_depth = -q.z;
        if (ray_depth <= push.near_plane || ray_depth >= push.far_plane) {
            break;
        }
        vec2 q_uv = project_uv(q);
        if (any(lessThan(q_uv, vec2(0.0))) || any(greaterThan(q_uv, vec2(1.0)))) {
            break;
        }
        float mip = is_water ? 0.0 : min(floor(log2(max(travelled * largest_inverse, 1.0))), top_mip);
        float scene = hiz_at(q_uv, mip);
        float tolerance = push.thickness * (1.0 + mip * 0.5);
        bool scene_valid = depth_valid(scene);
        if (is_water && (!scene_valid || scene >= 0.98 * push.far_plane)) {
            over_sky = true;
            sky_uv = q_uv;
        } else if (scene_valid) {
            float gap = ray_depth - scene;
            if (gap >= 0.0 && gap <= tolerance) {
                found = true;
                hit_uv = q_uv;
                confidence = 1.0 - travelled / max_distance;
                break;
            }
            if (is_water && gap > tolerance) {
                float low = previous;
                float high = travelled;
                for (int b = 0; b < 6; ++b) {
                    float middle = 0.5 * (low + high);
                    vec3 m = origin + direction * middle;
                    if (-m.z - hiz_at(project_uv(m), 0.0) > 0.0) {
                        high = middle;
                    } else {
                        low = middle;
                    }
                }
                vec3 m = origin + direction * high;
                vec2 m_uv = project_uv(m);
                float m_scene = hiz_at(m_uv, 0.0);
                if (abs(-m.z - m_scene) <= max(tolerance, 25.0 + 0.05 * m_scene)) {
                    found = true;
                    hit_uv = m_uv;
                    confidence = 1.0 - 0.5 * high / max_distance;
                }
                break;
            }
        }
        previous = travelled;
        travelled += step_length * exp2(max(mip - 1.0, 0.0));
    }
    if (!found && is_water && over_sky) {
        found = true;
        hit_uv = sky_uv;
        confidence = 1.0;
    }
    if (!found) {
        imageStore(reflection_output, texel, vec4(0.0));
        return;
    }
    vec2 to_edge = min(hit_uv, 1.0 - hit_uv);
    float edge = smoothstep(0.0, max(push.edge_fade, 1e-4), min(to_edge.x, to_edge.y));
    float cosine = abs(dot(-dv, normal));
    float weight = is_water ? confidence * edge * fresnel
                            : confidence * edge * reflectivity * mix(0.35, 1.0, 1.0 - cosine) * (1.0 - roughness);
    vec3 colour = textureLod(sampler2D(immutable_color, linear_sampler), hit_uv, 0.0).rgb;
    imageStore(reflection_output, texel, vec4(colour, clamp(weight, 0.0, 1.0)));
}
)";

// Shared arrays let a group fetch each halo texel once: 144 loads per input instead of 64 * 25 =
// 1600. A cell's index is y * 12 + x, so the group's first pixel sits at 2 * 12 + 2 = 26, and
// offsets of -2 to 2 stay within 0..143. tile_normal.w is 1 for a usable normal and 0 otherwise,
// which takes that cell out of the solid average. Shared variables start undefined, so invocation
// 0 clears tile_participates before the first barrier and it is raised only after it. scene_color
// is read only for water with water.medium.w above 0.
constexpr std::string_view kFilterBindings = R"(
layout(set = 0, binding = 0) uniform texture2D raw_reflection;
layout(set = 0, binding = 4, rgba16f) uniform writeonly image2D filtered_output;
layout(set = 0, binding = 8) uniform texture2D scene_color;

// The group's 8 x 8 pixels with a two-pixel halo.
shared vec4 tile_reflection[144];
shared vec4 tile_normal[144];
shared float tile_depth[144];
shared uint tile_participates;
)";

// Invocation n loads cells n, n + 64 and n + 128 while below 144, so 0 to 15 load three and the
// others two. The first barrier completes the cells before use, the second settles
// tile_participates. Pixels beyond the extent return only after both, because the whole group must
// reach each barrier(). Source coordinates are clamped, so the edge texel repeats at image
// borders. Dividing by the summed alpha keeps misses from darkening the colour: if half the weight
// has alpha 0.8 and the rest 0, the colour is unchanged and the resulting weight is 0.4.
constexpr std::string_view kFilterMain = R"(
float material_weight(vec4 material) {
    float roughness = clamp(material.g + push.roughness_bias, 0.0, 1.0);
    return material.r > 0.001 ? 1.0 - roughness : 0.0;
}

void main() {
    ivec2 tile_origin = ivec2(gl_WorkGroupID.xy) * 8 - 2;
    uint local = gl_LocalInvocationIndex;
    if (local == 0u) {
        tile_participates = 0u;
    }
    ivec2 last = ivec2(push.extent) - 1;
    for (uint i = local; i < 144u; i += 64u) {
        ivec2 source = clamp(tile_origin + ivec2(int(i % 12u), int(i / 12u)), ivec2(0), last);
        vec2 source_uv = (vec2(source) + 0.5) * push.inverse_size;
        tile_reflection[i] = textureLod(sampler2D(raw_reflection, nearest_sampler), source_uv, 0.0);
        vec4 encoded = textureLod(sampler2D(normal_guide, nearest_sampler), source_uv, 0.0);
        tile_normal[i] = normal_valid(encoded) ? vec4(normalize(encoded.xyz * 2.0 - 1.0), 1.0) : vec4(0.0);
        tile_depth[i] = hiz_at(source_uv, 0.0);
    }
    barrier();

    uvec2 pixel = gl_GlobalInvocationID.xy;
    bool inside = pixel.x < push.extent.x && pixel.y < push.extent.y;
    ivec2 local_pixel = ivec2(gl_LocalInvocationID.xy) + 2;
    int centre = local_pixel.y * 12 + local_pixel.x;
    vec2 uv = (vec2(pixel) + 0.5) * push.inverse_size;
    float depth = tile_depth[centre];
    bool valid = depth_valid(depth) && depth < push.far_plane;
    vec4 material = textureLod(sampler2D(material_guide, nearest_sampler), uv, 0.0);
    vec3 dv = normalize(view_ray(uv));
    WaterHit surface;
    surface.found = false;
    if (inside) {
        surface = intersect_water(dv, depth, valid, guide_marks_water(material));
    }
    bool participates = inside && (surface.found || (water.parameters.w <= 0.5 && material.r > 0.001 &&
                                                     material_weight(material) > 0.0 && tile_normal[centre].w > 0.5));
    if (participates) {
        atomicOr(tile_participates, 1u);
    }
    barrier();
    if (!inside) {
        return;
    }
    ivec2 texel = ivec2(pixel);
    if (tile_participates == 0u || !participates) {
        imageStore(filtered_output, texel, vec4(0.0));
        return;
    }

    if (surface.found) {
        vec3 sum = vec3(0.0);
        float weighted = 0.0;
        float total = 0.0;
        float deepest_neighbour = 0.0;
        for (int y = -2; y <= 2; ++y) {
            for (int x = -2; x <= 2; ++x) {
                int i = (local_pixel.y + y) * 12 + local_pixel.x + x;
                float g = exp(-0.5 * float(x * x + y * y));
                vec4 raw = tile_reflection[i];
                sum += g * raw.rgb * raw.a;
                weighted += g * raw.a;
                total += g;
                float d = tile_depth[i];
                deepest_neighbour = max(deepest_neighbour, depth_valid(d) ? d : push.far_plane);
            }
        }
        vec3 reflection = weighted > 1e-5 ? sum / weighted : vec3(0.0);
        float weight = clamp(weighted / total, 0.0, 1.0);
        if (water.medium.w <= 0.0) {
            imageStore(filtered_output, texel, vec4(reflection, weight));
            return;
        }
        // The scene through the surface: its path below the water, shifted by the ripples and absorbed.
        float view_scale = max(-dv.z, 1e-6);
        float water_depth = surface.t * view_scale;
        float column = valid ? max((depth - water_depth) / view_scale, 0.0) : 80.0;
        vec3 normal = water_normal_view(surface, dv);
        vec3 ripple = normal - normalize(to_view(vec3(0.0, 1.0, 0.0)));
        vec2 shifted = clamp(uv + ripple.xy * water.medium.y * min(column, 80.0) * push.inverse_size, vec2(0.0),
                             vec2(1.0));
        vec3 below = textureLod(sampler2D(scene_color, linear_sampler), shifted, 0.0).rgb;
        vec3 absorbed = below * exp(-water.medium.x * vec3(2.6, 1.0, 0.75) * column);
        // Foam along the shallow band, none on the brink of a drop (a neighbour far deeper than the band),
        // and where the map lands foam.
        float band = max(water.medium.z, 1e-3);
        bool brink = deepest_neighbour - depth > 4.0 * band;
        float shore = valid && !brink ? 1.0 - smoothstep(0.0, band, column) : 0.0;
        float foam = clamp(max(shore, surface.foam), 0.0, 1.0);
        vec3 composed = mix(absorbed, vec3(0.9, 0.95, 1.0), foam * 0.6);
        composed = mix(composed, reflection, weight);
        imageStore(filtered_output, texel, vec4(composed, water.medium.w / max(push.strength, 1e-3)));
        return;
    }

    vec4 centre_normal = tile_normal[centre];
    vec3 sum = vec3(0.0);
    float weighted = 0.0;
    float total = 0.0;
    for (int y = -2; y <= 2; ++y) {
        for (int x = -2; x <= 2; ++x) {
            int i = (local_pixel.y + y) * 12 + local_pixel.x + x;
            vec4 sample_normal = tile_normal[i];
            float d = tile_depth[i];
            float spatial = exp(-0.5 * float(x * x + y * y));
            float depth_weight = depth_valid(d) ? exp(-abs(d - depth) / max(push.thickness, 1e-3)) : 0.0;
            float normal_weight =
                pow(max(dot(centre_normal.xyz, sample_normal.xyz), 0.0), max(push.normal_sigma, 1.0));
            float w = spatial * depth_weight * normal_weight * sample_normal.w;
            vec4 raw = tile_reflection[i];
            sum += raw.rgb * w * raw.a;
            weighted += w * raw.a;
            total += w;
        }
    }
    vec3 colour = weighted > 1e-5 ? sum / weighted : vec3(0.0);
    float confidence = total > 1e-5 ? weighted / total : 0.0;
    confidence = confidence < 1e-5 ? 0.0 : confidence;
    imageStore(filtered_output, texel, vec4(colour, confidence * material_weight(material)));
}
)";

}  // namespace

// Water takes precedence over the material guides. intersect_water accepts only descending rays,
// takes the nearest listed box, then marches the height map in 64 steps no further than that box,
// the scene or the far plane, and halves the crossing step six times: a span of 640 gives steps of
// 10 and a final bracket of 10 / 64 = 0.16. The surface must lie more than one unit in front of a
// valid depth, so with the scene at 100, water at 99.5 is rejected and the pixel is treated as
// solid. When water.parameters.w exceeds 0.5, solids get no reflection but water still does.
std::string BuildHiZReflectionComputeShader() {
    std::string text;
    // The #version line has to lead, and GLSL needs names declared before use, so the shared
    // helpers must precede kTraceMain. The two binding pieces refer to nothing in each other.
    // kSharedBindings also fixes the memory layouts the host has to fill: the std140 block takes
    // 608 bytes, with the height of box 5 in heights[1].y, and the push constants take 76, below
    // the 128 that Vulkan guarantees. A field added or moved there shifts whatever follows it in
    // both shaders, so the data supplied to them must change in step.
    text.append(kHeader).append(kTraceBindings).append(kSharedBindings).append(kTraceMain);
    // The caller owns the string, which is built anew on each call. A pipeline made from it has to
    // match bindings 0 to 7 and 9; binding 8 isn't declared in this shader. Reads of
    // water_map.cells happen only behind map_present(), so a water.map_info.w of 0 switches the
    // map off and leaves the listed boxes to decide alone where water is.
    return text;
}

// Solids weigh neighbours by distance, depth and normal, which limits bleeding across edges. Water
// uses distance alone, then composes the surface if water.medium.w is above 0. Its column is
// measured along the ray, or set to 80 without a valid depth. With water.medium.x = 0.01 and a
// column of 50, red keeps exp(-1.3) = 0.27, green 0.61 and blue 0.69. With a band of 10, a column
// of 5 gives shore 0.5 and a foam mix of 0.3, unless a neighbour lies over 40 deeper. The stored
// alpha, water.medium.w over the strength, can exceed 1: 1 / 0.5 = 2.
std::string BuildHiZReflectionBilateralFilterShader() {
    std::string text;
    // kFilterMain opens with material_weight, which reads push, so the shared block has to come
    // before it. Using the same block as the trace keeps the two views of a pixel consistent,
    // including its orientation. camera_ndc swaps the axes and then mirrors, and uv_of_ndc must
    // undo that in reverse order. With both bits set, uv (0.5, 0.75) becomes n = (0, 0.5), then
    // (0.5, 0), then (-0.5, 0); mirroring first and swapping second leads back to (0.5, 0.75),
    // whereas swapping first would end at (0.5, 0.25).
    text.append(kHeader).append(kFilterBindings).append(kSharedBindings).append(kFilterMain);
    // This shader adds binding 8 to the set the trace uses and gives 0 and 4 other roles. The
    // image at 0 must be fully written before the dispatch, and the one at 4 must be a different
    // image: groups read two pixels into their neighbours' area, so filtering in place would mix
    // filtered texels with raw ones. The uniform block and push constants should hold the same
    // values as for the trace, because the water hit is computed again and not passed along. With
    // another camera or another map, the weights in raw_reflection would belong to a different
    // surface.
    return text;
}

}  // namespace Frelk::Wexor
