/*
 * Supplies the GLSL text of two compute passes for ambient occlusion in two radii. The first pass
 * works at half resolution and stores, per texel, the occlusion of the near band and the extra
 * occlusion of the broad band. The second reads those two channels through binding 2, smooths them
 * up to full resolution along surfaces, and writes one visibility value per pixel. Both passes
 * begin with the same shared text, so they agree on the push constants, on how depth becomes a
 * view position, and on which full-resolution pixel stands for a half-resolution texel.
 */
#include "frelk/wexor/shaders/MultiscaleGtaoShaders.h"

#include <string_view>

namespace Frelk::Renderer {
namespace {

// Binding 3 is left out because each pass declares its output there in its own format. A nonzero
// depth.w selects the linear depth formula; otherwise, with depth.x 12, depth.y 10, depth.z 8 and
// a stored depth of 0.5, the result is 12 / (10 - 4) = 2. Invalid depth maps to radius_fade.w, and
// both passes treat a depth at or beyond that value as having no surface. Field order in GtaoState
// must match the bytes the renderer pushes. View space looks along negative z, which is why
// position negates the depth.
constexpr std::string_view kShared = R"glsl(#version 450

layout(set=0,binding=0) uniform texture2D native_depth;
layout(set=0,binding=1) uniform texture2D view_normals;
layout(set=0,binding=2) uniform texture2D raw_occlusion;
layout(set=0,binding=4) uniform sampler point_sampler;

layout(push_constant) uniform GtaoState {
    uvec2 extent;
    uint padding;
    uint quality;
    vec4 view_x;
    vec4 view_y;
    vec4 depth;
    vec4 radius_fade;
    vec4 response;
    vec4 edge_filter;
} pc;

const float kPi = 3.14159265358979;

// Sky and invalid depth (at or beyond 1, negative, NaN) lie at the far limit.
float view_depth(ivec2 pixel) {
    float d = texelFetch(sampler2D(native_depth, point_sampler), pixel, 0).r;
    if (isnan(d) || d >= 1.0 || d < 0.0) return pc.radius_fade.w;
    if (pc.depth.w != 0.0) return pc.depth.x + d * pc.depth.z;
    return pc.depth.x / max(pc.depth.y - d * pc.depth.z, 1e-12);
}

vec3 position(vec2 pixel, float z) {
    vec3 uv = vec3((pixel + 0.5) / vec2(pc.extent), 1.0);
    return vec3(dot(pc.view_x.xyz, uv) * z, dot(pc.view_y.xyz, uv) * z, -z);
}

ivec2 source_pixel(ivec2 low) {
    return min(low * 2, ivec2(pc.extent) - 1);
}

vec3 unit_normal(vec3 encoded) {
    vec3 n = encoded * 2.0 - 1.0;
    return n / max(length(n), 1e-12);
}

vec4 normal_guide(ivec2 pixel) {
    return texelFetch(sampler2D(view_normals, point_sampler), pixel, 0);
}
)glsl";

// Horizons are cosines against the view vector; .x is the side of positive slice angles (along +dir),
// .y the other. Both bands integrate the same slices, so the broad band is stored as an increment.
constexpr std::string_view kEstimate = R"glsl(
layout(set=0,binding=3,rg16f) uniform writeonly image2D ao_output;
layout(local_size_x=8, local_size_y=8) in;

float arc(float h, float cos_n, float sin_n, float n) {
    return (cos_n + 2.0 * h * sin_n - cos(2.0 * h - n)) * 0.25;
}

// The part of the slice the horizons leave visible.
float visible(vec2 horizons, float cos_n, float sin_n, float n, float projected_length) {
    float h0 = n + max(-acos(clamp(horizons.y, -1.0, 1.0)) - n, -0.5 * kPi);
    float h1 = n + min(acos(clamp(horizons.x, -1.0, 1.0)) - n, 0.5 * kPi);
    return projected_length * (arc(h0, cos_n, sin_n, n) + arc(h1, cos_n, sin_n, n));
}

void main() {
    ivec2 low = ivec2(gl_GlobalInvocationID.xy);
    ivec2 half_size = (ivec2(pc.extent) + 1) / 2;
    if (any(greaterThanEqual(low, half_size))) return;
    ivec2 pixel = source_pixel(low);
    float z = view_depth(pixel);
    vec4 guide = normal_guide(pixel);
    if (z >= pc.radius_fade.w || z <= 0.0 || guide.a <= 0.0 || (pc.response.x <= 0.0 && pc.response.y <= 0.0)) {
        imageStore(ao_output, low, vec4(0.0));
        return;
    }
    vec3 center = position(vec2(pixel), z);
    vec3 view = normalize(-center);
    vec3 normal = unit_normal(guide.rgb);
    if (dot(normal, view) < 0.0) normal = -normal;

    int slices = pc.quality == 0u ? 2 : 3;
    int steps = pc.quality == 0u ? 2 : 3;
    float noise = fract(52.9829189 * fract(dot(vec2(low), vec2(0.06711056, 0.00583715))));
    float radius[2] = float[2](pc.radius_fade.x, pc.radius_fade.y);
    vec2 occlusion = vec2(0.0);
    float normalisation = 0.0;
    for (int s = 0; s < slices; ++s) {
        float phi = (float(s) + noise) * kPi / float(slices);
        vec2 dir = vec2(cos(phi), sin(phi));
        vec3 direction = vec3(dot(pc.view_x.xy, dir / vec2(pc.extent)), dot(pc.view_y.xy, dir / vec2(pc.extent)), 0.0);
        float pixel_size = length(direction) * z;
        direction = normalize(direction);
        vec3 ortho = direction - dot(direction, view) * view;
        vec3 axis = normalize(cross(ortho, view));
        vec3 projected = normal - axis * dot(normal, axis);
        float projected_length = length(projected);
        float cos_n = clamp(dot(projected, view) / max(projected_length, 1e-6), 0.0, 1.0);
        float n = sign(dot(ortho, projected)) * acos(cos_n);
        float sin_n = sin(n);
        vec2 lowest = vec2(-sin_n, sin_n);
        vec2 horizons[2] = vec2[2](lowest, lowest);
        for (int band = 0; band < 2; ++band) {
            int count = band == 0 ? 1 : steps;
            float screen_radius = radius[band] / max(pixel_size, 1e-6);
            for (int step_index = 0; step_index < count; ++step_index) {
                float t = (float(step_index) + 0.5) / float(count);
                float fraction = band == 0 ? 0.5 : t * t;
                ivec2 offset = ivec2(round(dir * max(1.0, fraction * screen_radius)));
                for (int side = 0; side < 2; ++side) {
                    ivec2 sample_pixel = side == 0 ? pixel + offset : pixel - offset;
                    if (any(lessThan(sample_pixel, ivec2(0))) || any(greaterThanEqual(sample_pixel, ivec2(pc.extent))))
                        continue;
                    float sample_z = view_depth(sample_pixel);
                    if (sample_z >= pc.radius_fade.w || sample_z <= 0.0) continue;
                    vec3 delta = position(vec2(sample_pixel), sample_z) - center;
                    float along_normal = dot(delta, normal);
                    float distance_squared = dot(delta, delta);
                    float distance = sqrt(distance_squared);
                    if (along_normal <= max(z * 1e-5, 1e-5) ||
                        along_normal * along_normal <= distance_squared * pc.edge_filter.y || distance <= 1e-6)
                        continue;
                    float horizon = dot(delta / distance, view);
                    for (int pair = 0; pair < 2; ++pair) {
                        float weight = clamp((radius[pair] - distance) / (radius[pair] * 0.75), 0.0, 1.0);
                        float blended = mix(lowest[side], horizon, weight);
                        horizons[pair][side] = max(horizons[pair][side], blended);
                    }
                }
            }
        }
        float unoccluded = projected_length * (cos_n + n * sin_n);
        for (int band = 0; band < 2; ++band) {
            float seen = horizons[band] != lowest ? visible(horizons[band], cos_n, sin_n, n, projected_length)
                                                   : unoccluded;
            occlusion[band] += max(unoccluded - seen, 0.0);
        }
        normalisation += unoccluded;
    }
    occlusion = clamp(occlusion / max(normalisation, 1e-6), 0.0, 1.0);
    imageStore(ao_output, low, vec4(occlusion.x, max(occlusion.y - occlusion.x, 0.0), 0.0, 0.0));
}
)glsl";

// Each group loads its 11 x 7 half-resolution texels once; a tile without occlusion is fully visible.
constexpr std::string_view kResolve = R"glsl(
layout(set=0,binding=3,r32f) uniform writeonly image2D ao_output;
layout(local_size_x=16, local_size_y=8) in;

const int kTileWidth = 11;
const int kTileTexels = 77;
shared vec2 tile_bands[kTileTexels];
shared vec3 tile_position[kTileTexels];
shared vec3 tile_normal[kTileTexels];
shared float tile_valid[kTileTexels];
shared uint tile_occluded;

ivec2 tile_texel(ivec2 origin, int index, ivec2 half_size) {
    return clamp(origin + ivec2(index % kTileWidth, index / kTileWidth), ivec2(0), half_size - 1);
}

void main() {
    uint local = gl_LocalInvocationIndex;
    ivec2 half_size = (ivec2(pc.extent) + 1) / 2;
    ivec2 origin = ivec2(gl_WorkGroupID.xy) * ivec2(8, 4) - 1;
    if (local == 0u) tile_occluded = 0u;
    barrier();
    if (local < uint(kTileTexels)) {
        vec2 bands = texelFetch(sampler2D(raw_occlusion, point_sampler), tile_texel(origin, int(local), half_size), 0).rg;
        tile_bands[local] = bands;
        if (dot(bands, pc.response.xy) > 0.0) atomicOr(tile_occluded, 1u);
    }
    barrier();
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    bool inside = all(lessThan(pixel, ivec2(pc.extent)));
    if (tile_occluded == 0u) {
        if (inside) imageStore(ao_output, pixel, vec4(1.0));
        return;
    }
    if (local < uint(kTileTexels)) {
        ivec2 source = source_pixel(tile_texel(origin, int(local), half_size));
        vec4 guide = normal_guide(source);
        tile_position[local] = position(vec2(source), view_depth(source));
        tile_valid[local] = guide.a > 0.0 ? 1.0 : 0.0;
        tile_normal[local] = unit_normal(guide.rgb);
    }
    barrier();
    if (!inside) return;
    float z = view_depth(pixel);
    vec4 guide = normal_guide(pixel);
    if (z >= pc.radius_fade.w || z <= 0.0 || guide.a <= 0.0) {
        imageStore(ao_output, pixel, vec4(1.0));
        return;
    }
    vec3 center = position(vec2(pixel), z);
    vec3 normal = unit_normal(guide.rgb);
    vec2 low_position = vec2(pixel) * 0.5;
    ivec2 base = ivec2(round(low_position));
    vec2 extent = vec2(pc.extent);
    float pixel_size = z * max(length(pc.view_x.xy / extent), length(pc.view_y.xy / extent));
    float tolerance = max(pixel_size * mix(4.0, 0.5, pc.edge_filter.x), 1e-5);
    vec2 sum = vec2(0.0);
    float weight_sum = 0.0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            ivec2 texel = clamp(base + ivec2(dx, dy), ivec2(0), half_size - 1);
            ivec2 at = clamp(base + ivec2(dx, dy) - origin, ivec2(0), ivec2(kTileWidth - 1, 6));
            int index = at.y * kTileWidth + at.x;
            vec3 delta = tile_position[index] - center;
            vec3 sample_normal = tile_normal[index];
            float plane_error = max(abs(dot(normal, delta)), abs(dot(sample_normal, delta)));
            float agreement = pow(abs(dot(normal, sample_normal)), 8.0);
            vec2 d = vec2(texel) - low_position;
            float weight = exp2(-dot(d, d) - plane_error / tolerance) * agreement * tile_valid[index];
            sum += tile_bands[index] * weight;
            weight_sum += weight;
        }
    }
    vec2 bands = weight_sum > 1e-8 ? sum / weight_sum : vec2(0.0);
    float occlusion = dot(bands, pc.response.xy);
    float fade = clamp((pc.radius_fade.w - z) / max(pc.radius_fade.w - pc.radius_fade.z, 1e-5), 0.0, 1.0);
    float visibility = pow(1.0 - clamp(occlusion * fade, 0.0, pc.response.w), pc.response.z);
    imageStore(ao_output, pixel, vec4(visibility));
}
)glsl";

}  // namespace

// The estimate turns 2 slices per texel at quality 0 and 3 otherwise, rotated by a noise value
// taken from the texel position. Each slice takes one near-band sample per side, at half the near
// radius, and 2 or 3 broad-band samples. Broad steps are squared to crowd them near the centre:
// with 3 steps, t is 1/6, 1/2 and 5/6, giving 1/36, 1/4 and 25/36 of the radius. Offsets are at
// least one pixel along the slice before rounding. Samples outside the image, without a surface,
// or barely above the tangent plane are skipped.
std::string BuildMultiscaleGtaoShader() {
    // Every accepted sample may raise the horizons of both bands, weighted by each band's own
    // radius: at radius 2 and distance 1.25 the weight is (2 - 1.25) / 1.5 = 0.5, and it reaches
    // zero at the radius. A slice whose horizons were not raised reuses the unoccluded value
    // instead of integrating, so rounding cannot add false occlusion and open areas store exact
    // zeros. The resolve pass relies on such zeros to skip whole tiles. Band totals of 0.25 and
    // 0.4 are stored as 0.25 and 0.15, and the resolve weights them with response.x and
    // response.y.
    return std::string(kShared) + std::string(kEstimate);
}

// A resolve group covers 16 x 8 pixels, or 8 x 4 half-resolution texels, and its 3 x 3 filter
// reaches beyond them. The last column, 15 * 0.5 = 7.5, can round to 8, plus 1 for the filter and
// 1 for the origin shift gives index 10, hence 11 columns; rows reach 6 in the same way, hence 7.
// Changing the group size means changing the tile constants and the origin step too. The barriers
// separate clearing, filling and reading the shared arrays, so pixels outside the image may return
// only after the last one.
std::string BuildMultiscaleGtaoResolveShader() {
    // The shared text must come first, since it opens with the #version directive and declares
    // what the pass uses. In the filter, a texel loses weight with distance, with differing
    // normals and with its offset from the surface plane; an offset equal to the tolerance halves
    // the weight. If hardly any weight remains, the pixel counts as unoccluded. Occlusion then
    // fades out between radius_fade.z and radius_fade.w: with limits 30 and 50, depth 45 keeps (50
    // - 45) / 20 = 0.25 of it. The result is capped by response.w before the response.z power is
    // applied.
    return std::string(kShared) + std::string(kResolve);
}

}  // namespace Frelk::Renderer
