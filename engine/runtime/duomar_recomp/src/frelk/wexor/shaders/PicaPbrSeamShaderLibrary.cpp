/*
 * Supplies the GLSL that hides differences between material maps where neighbouring triangles meet
 * at a UV seam. The entry point is pbr_seam_blend: for each nearby seam edge it samples the maps
 * on both triangles at matching points, averages them half and half, and moves towards the fan's
 * average near a corner. It returns the blended values with a weight, and the caller mixes them
 * into its own. The text uses pbr_material, the map samplers and pbr_srgb_to_linear without
 * declaring them, so the main PBR library must come before it in the shader.
 */
#include "frelk/wexor/shaders/PicaPbrSeamShaderLibrary.h"

namespace Frelk::RendererDuomar {
namespace {

// Seven words per triangle (corner UVs, corner positions with their fan counts, neighbour codes, fan
// starts), then the fans' corner codes four to a word; unsigned values are stored as float bits.
constexpr const char* kLibrary = R"GLSL(
// UV seam softening
layout(set = 0, binding = 26, std430) readonly buffer PicaPbrSeams {
    vec4 words[];
} pbr_seams;

struct PbrSeamValues {
    vec3 normal;
    vec3 orm;
    vec3 emission;
    float height;
};

struct PbrSeamBlend {
    PbrSeamValues value;
    float weight;
};

uint pbr_seam_triangle_count() {
    return floatBitsToUint(pbr_material.seam_settings.w);
}

vec2 pbr_seam_uv(uint tri, uint corner) {
    if (corner == 0u) return pbr_seams.words[7u * tri].xy;
    if (corner == 1u) return pbr_seams.words[7u * tri].zw;
    return pbr_seams.words[7u * tri + 1u].xy;
}

vec3 pbr_seam_position(uint tri, uint corner) {
    return pbr_seams.words[7u * tri + 2u + corner].xyz;
}

PbrSeamValues pbr_seam_zero() {
    return PbrSeamValues(vec3(0.0), vec3(0.0), vec3(0.0), 0.0);
}

PbrSeamValues pbr_seam_add(PbrSeamValues a, PbrSeamValues b, float weight) {
    a.normal += b.normal * weight;
    a.orm += b.orm * weight;
    a.emission += b.emission * weight;
    a.height += b.height * weight;
    return a;
}

PbrSeamValues pbr_seam_scale(PbrSeamValues a, float weight) {
    a.normal *= weight;
    a.orm *= weight;
    a.emission *= weight;
    a.height *= weight;
    return a;
}

// The maps of triangle `tri` at `uv`, as the fragment would see them if it lay on that triangle: the UV
// gradients come from the triangle's own position and UV frame.
PbrSeamValues pbr_seam_sample(uint tri, vec2 uv, vec3 geometric, vec3 dpdx, vec3 dpdy) {
    vec3 p0 = pbr_seam_position(tri, 0u);
    vec3 e1 = pbr_seam_position(tri, 1u) - p0;
    vec3 e2 = pbr_seam_position(tri, 2u) - p0;
    vec2 uv0 = pbr_seam_uv(tri, 0u);
    vec2 u1 = pbr_seam_uv(tri, 1u) - uv0;
    vec2 u2 = pbr_seam_uv(tri, 2u) - uv0;
    float p = dot(e1, e1);
    float q = dot(e1, e2);
    float r = dot(e2, e2);
    float det = p * r - q * q;
    vec2 gx = vec2(0.0);
    vec2 gy = vec2(0.0);
    if (det > 1e-20) {
        vec2 x = vec2(r * dot(dpdx, e1) - q * dot(dpdx, e2), p * dot(dpdx, e2) - q * dot(dpdx, e1)) / det;
        vec2 y = vec2(r * dot(dpdy, e1) - q * dot(dpdy, e2), p * dot(dpdy, e2) - q * dot(dpdy, e1)) / det;
        gx = u1 * x.x + u2 * x.y;
        gy = u1 * y.x + u2 * y.y;
    }
    PbrSeamValues values = PbrSeamValues(geometric, vec3(1.0), vec3(1.0), 1.0);
    uint channels = floatBitsToUint(pbr_material.seam_settings.z);
    uint maps = pbr_material.control.x;
    float uvdet = u1.x * u2.y - u1.y * u2.x;
    float w = pbr_material.emissive_normal_scale.w;
    if ((channels & 1u) != 0u && (maps & 1u) != 0u && abs(uvdet) > 1e-12 && w != 0.0) {
        float orientation = sign(uvdet);
        vec3 t = (e1 * u2.y - e2 * u1.y) * orientation;
        vec3 b_reference = (e2 * u1.x - e1 * u2.x) * orientation;
        t -= geometric * dot(geometric, t);
        if (dot(t, t) > 1e-20 && dot(b_reference, b_reference) > 1e-20) {
            t = normalize(t);
            vec3 b = cross(geometric, t);
            if (dot(b, b_reference) < 0.0) b = -b;
            vec3 m = textureGrad(pbr_normal_map, uv, gx, gy).rgb * 2.0 - 1.0;
            m.x *= abs(w);
            m.y *= w;
            vec3 n = t * m.x + b * m.y + geometric * m.z;
            if (dot(n, n) > 1e-20) values.normal = n;
        }
    }
    if ((channels & 14u) != 0u && (maps & 2u) != 0u) {
        values.orm = textureGrad(pbr_orm_map, uv, gx, gy).rgb;
    }
    if ((channels & 16u) != 0u && (maps & 4u) != 0u) {
        values.emission = pbr_srgb_to_linear(textureGrad(pbr_emissive_map, uv, gx, gy).rgb);
    }
    if ((channels & 32u) != 0u && (maps & 8u) != 0u) {
        values.height = textureGrad(pbr_height_map, uv, gx, gy).r;
    }
    return values;
}

// The average of the fan that meets at a corner: every triangle corner joined to it across smooth edges.
PbrSeamValues pbr_seam_corner(uint tri, uint corner, vec3 geometric, vec3 dpdx, vec3 dpdy) {
    uint count = uint(pbr_seams.words[7u * tri + 2u + corner].w);
    uint start = floatBitsToUint(pbr_seams.words[7u * tri + 6u][corner]);
    uint fans = 7u * pbr_seam_triangle_count();
    PbrSeamValues sum = pbr_seam_zero();
    for (uint i = 0u; i < count; ++i) {
        uint entry = start + i;
        uint code = floatBitsToUint(pbr_seams.words[fans + entry / 4u][entry % 4u]);
        uint other = code / 3u;
        sum = pbr_seam_add(sum, pbr_seam_sample(other, pbr_seam_uv(other, code % 3u), geometric, dpdx, dpdy), 1.0);
    }
    return pbr_seam_scale(sum, 1.0 / max(float(count), 1.0));
}

// The maps averaged across the seam edges of `tri` near `position`, and how much of them to take. The
// edge weights are interpolatory ((1 - d)^2 / d^2 over the distance d in band widths), so on an edge its
// common value wins even where another seam's band overlaps; near a corner the fan's average takes over,
// so that every triangle meeting there agrees on one value.
PbrSeamBlend pbr_seam_blend(uint tri, vec3 position, vec3 geometric, vec3 dpdx, vec3 dpdy) {
    PbrSeamBlend result = PbrSeamBlend(pbr_seam_zero(), 0.0);
    float strength = pbr_material.seam_settings.x;
    float width = pbr_material.seam_settings.y;
    if (tri >= pbr_seam_triangle_count() || strength <= 0.0 || width <= 0.0) return result;
    uvec3 neighbours = floatBitsToUint(pbr_seams.words[7u * tri + 5u].xyz);
    PbrSeamValues value = pbr_seam_zero();
    float total = 0.0;
    for (uint e = 0u; e < 3u; ++e) {
        uint neighbour = neighbours[e];
        if (neighbour == 0u) continue;
        uint a = (e + 1u) % 3u;
        uint b = (e + 2u) % 3u;
        vec3 origin = pbr_seam_position(tri, a);
        vec3 edge = pbr_seam_position(tri, b) - origin;
        float l2 = dot(edge, edge);
        if (l2 <= 1e-20) continue;
        float s = clamp(dot(position - origin, edge) / l2, 0.0, 1.0);
        float d = length(position - origin - edge * s) / (width * sqrt(l2));
        if (d >= 1.0) continue;
        float weight = (1.0 - d) * (1.0 - d) / max(d * d, 1e-12);
        uint code = neighbour - 1u;
        uint other = code / 3u;
        uint opposite = code % 3u;
        vec2 uv = mix(pbr_seam_uv(tri, a), pbr_seam_uv(tri, b), s);
        vec2 other_uv = mix(pbr_seam_uv(other, (opposite + 2u) % 3u), pbr_seam_uv(other, (opposite + 1u) % 3u), s);
        PbrSeamValues across = pbr_seam_add(pbr_seam_scale(pbr_seam_sample(tri, uv, geometric, dpdx, dpdy), 0.5),
                                            pbr_seam_sample(other, other_uv, geometric, dpdx, dpdy), 0.5);
        float corner_distance = min(s, 1.0 - s) / width;
        if (corner_distance < 1.0) {
            float corner_weight = 1.0 - smoothstep(0.0, 1.0, corner_distance);
            across = pbr_seam_add(pbr_seam_scale(across, 1.0 - corner_weight),
                                  pbr_seam_corner(tri, s < 0.5 ? a : b, geometric, dpdx, dpdy), corner_weight);
        }
        value = pbr_seam_add(value, across, weight);
        total += weight;
    }
    if (total > 0.0) {
        result.value = pbr_seam_scale(value, 1.0 / total);
        result.weight = strength * total / (1.0 + total);
    }
    return result;
}
)GLSL";

}  // namespace

// Returns a fresh copy of the text. A neighbour word is 0 for no seam, otherwise 3 * triangle +
// opposite corner + 1: word 17 gives code 16, so triangle 5, corner 1. Its edge is then read from
// corner 0 to corner 2, the reverse of the local order, so that both sides meet at the same point.
// Halfway into the band, d = 0.5 gives an edge weight of 0.25 / 0.25 = 1 and, for a single edge, a
// blend of half the strength; on the edge itself the weight is so large that the blend nearly
// reaches the full strength.
std::string PicaPbrSeamShaderLibrary() {
    return kLibrary;
}

}  // namespace Frelk::RendererDuomar
