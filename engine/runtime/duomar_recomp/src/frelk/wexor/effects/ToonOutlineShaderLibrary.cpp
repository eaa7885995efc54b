/*
 * Supplies the GLSL that finds outlines by comparing a texel's depth and normal with those of
 * eight neighbours at a distance of width texels. The entry point, wexor_toon_outline_edge, runs
 * the scene test first and adds the geometry test only when extension geometry lies among the
 * sampled points. Both tests return the edge strength with the depth of the surface that owns it,
 * and that depth then decides whether a transparent surface hides the contour. The including
 * shader must declare the four samplers, wexor_outline_sample_geometry, _normal, _scene_depth and
 * _occlusion, ahead of this text.
 */
#include "frelk/wexor/effects/ToonOutlineShaderLibrary.h"

namespace Frelk::Wexor {

// Depth and normal differences are scaled by their sensitivities, passed through a smooth
// threshold, and the stronger response wins. At softness 1 the depth response rises from 0.0015 to
// 0.0090 and is 0.5 at 0.00525; at softness 0.5 it rises from 0.003375 to 0.007125. The floor of
// 0.001 on softness keeps the two ends apart, because smoothstep is undefined when they are equal.
// The normal difference is one minus the cosine: 0 for parallel normals, 1 at a right angle. A
// sensitivity of 0 therefore silences its term, and with both at 0 or below sampling is skipped.
std::string ToonOutlineShaderLibrary() {
    // Smaller depth is nearer, and vec2(0.0, 1.0) means no edge, owned by the far end. A geometry
    // neighbour with a zero normal still counts for depth but not for the turn, since a zero
    // vector cannot be normalised. Occlusion holds one minus the depth of a transparent surface,
    // with 0 for none: 0.6 means depth 0.4, which hides a contour owned at 0.5 but not one at 0.3.
    // The margin of 0.00001 absorbs rounding when both depths are equal. The guide alpha is
    // matched within half an 8-bit step, so 64 / 255 is recognised after conversion to float.
    return R"glsl(
const vec2 wexor_outline_directions[8] = vec2[8](
    vec2(1.0, 0.0), vec2(-1.0, 0.0), vec2(0.0, 1.0), vec2(0.0, -1.0),
    vec2(0.70710678, 0.70710678), vec2(-0.70710678, 0.70710678),
    vec2(0.70710678, -0.70710678), vec2(-0.70710678, -0.70710678));
float wexor_outline_response(float value, float low, float high, float softness) {
    float middle = (low + high) * 0.5;
    float half_band = (high - low) * 0.5 * max(softness, 0.001);
    return smoothstep(middle - half_band, middle + half_band, value);
}
// The owner is the depth of the contour's nearer surface; on a tie the nearer of the two owners is kept,
// so the visibility test never hides a contour behind the farther side.
void wexor_outline_keep(float difference, float owner, inout float best, inout float kept) {
    if (difference > best) {
        best = difference;
        kept = owner;
    } else if (difference == best) {
        kept = min(kept, owner);
    }
}
vec2 wexor_outline_result(float depth_delta, float depth_owner, float normal_delta, float normal_owner,
                          float depth_sensitivity, float normal_sensitivity, float softness) {
    float depth_edge = wexor_outline_response(depth_delta * depth_sensitivity, 0.0015, 0.0090, softness);
    float normal_edge = wexor_outline_response(normal_delta * normal_sensitivity, 0.015, 0.18, softness);
    float owner = depth_edge > normal_edge ? depth_owner
                : normal_edge > depth_edge ? normal_owner : min(depth_owner, normal_owner);
    return vec2(max(depth_edge, normal_edge), owner);
}
vec2 wexor_toon_outline_geometry_edge(vec2 uv, vec2 inverse_size, float width, float depth_sensitivity,
                                      float normal_sensitivity, float softness) {
    if (depth_sensitivity <= 0.0 && normal_sensitivity <= 0.0) {
        return vec2(0.0, 1.0);
    }
    vec4 centre = wexor_outline_sample_geometry(uv);
    if (dot(centre.xyz, centre.xyz) < 0.000001) {
        return vec2(0.0, 1.0);
    }
    float centre_depth = centre.w;
    vec3 centre_normal = normalize(centre.xyz);
    float depth_delta = 0.0;
    float normal_delta = 0.0;
    float depth_owner = centre_depth;
    float normal_owner = centre_depth;
    for (int i = 0; i < 8; ++i) {
        vec4 neighbour = wexor_outline_sample_geometry(uv + wexor_outline_directions[i] * inverse_size * width);
        bool geometry = dot(neighbour.xyz, neighbour.xyz) >= 0.000001;
        float owner = geometry ? min(centre_depth, neighbour.w) : centre_depth;
        wexor_outline_keep(abs(neighbour.w - centre_depth), owner, depth_delta, depth_owner);
        if (geometry) {
            float turn = 1.0 - clamp(dot(centre_normal, normalize(neighbour.xyz)), -1.0, 1.0);
            wexor_outline_keep(turn, owner, normal_delta, normal_owner);
        }
    }
    return wexor_outline_result(depth_delta, depth_owner, normal_delta, normal_owner, depth_sensitivity,
                                normal_sensitivity, softness);
}
float wexor_toon_outline_native_edge(vec2 uv, vec2 inverse_size, float width, float depth_sensitivity,
                                     float normal_sensitivity, float softness) {
    return wexor_toon_outline_geometry_edge(uv, inverse_size, width, depth_sensitivity, normal_sensitivity,
                                            softness).x;
}
// Extension geometry writes the 8-bit guide alpha 64.
bool wexor_outline_excluded(float alpha) {
    return alpha >= 63.5 / 255.0 && alpha < 64.5 / 255.0;
}
// The scene depth also holds interface and secondary-camera canvases, so it serves only extension texels,
// which the geometry guide does not hold.
float wexor_outline_world_depth(vec2 uv, float guide_alpha) {
    return wexor_outline_excluded(guide_alpha) ? wexor_outline_sample_scene_depth(uv)
                                               : wexor_outline_sample_geometry(uv).w;
}
// A transparent surface over the point covers it whatever the guide says.
float wexor_outline_coverage(vec2 uv, float coverage, float depth) {
    float occlusion = wexor_outline_sample_occlusion(uv);
    return occlusion > 0.0 && 1.0 - occlusion >= depth - 0.00001 ? 1.0 : coverage;
}
vec2 wexor_toon_outline_scene_edge(vec2 uv, vec2 inverse_size, float width, float depth_sensitivity,
                                   float normal_sensitivity, float softness, out bool extension_in_footprint) {
    vec4 centre = wexor_outline_sample_normal(uv);
    bool centre_extension = wexor_outline_excluded(centre.a);
    float centre_depth = wexor_outline_world_depth(uv, centre.a);
    extension_in_footprint = centre_extension;
    if (centre_extension || wexor_outline_coverage(uv, centre.a, centre_depth) < 0.5) {
        return vec2(0.0, 1.0);
    }
    vec3 centre_normal = normalize(centre.rgb * 2.0 - 1.0);
    float depth_delta = 0.0;
    float normal_delta = 0.0;
    float depth_owner = centre_depth;
    float normal_owner = centre_depth;
    for (int i = 0; i < 8; ++i) {
        vec2 at = uv + wexor_outline_directions[i] * inverse_size * width;
        vec4 guide = wexor_outline_sample_normal(at);
        float depth = wexor_outline_world_depth(at, guide.a);
        bool extension = wexor_outline_excluded(guide.a);
        extension_in_footprint = extension_in_footprint || extension;
        float owner = extension ? centre_depth : min(centre_depth, depth);
        // Added geometry in front of the game's must not draw a contour of its own over it.
        if (!extension || centre_depth + 0.0000001 < depth) {
            wexor_outline_keep(abs(depth - centre_depth), owner, depth_delta, depth_owner);
        }
        if (!extension && wexor_outline_coverage(at, guide.a, depth) >= 0.5) {
            float turn = 1.0 - clamp(dot(centre_normal, normalize(guide.rgb * 2.0 - 1.0)), -1.0, 1.0);
            wexor_outline_keep(turn, owner, normal_delta, normal_owner);
        }
    }
    return wexor_outline_result(depth_delta, depth_owner, normal_delta, normal_owner, depth_sensitivity,
                                normal_sensitivity, softness);
}
float wexor_toon_outline_edge(vec2 uv, vec2 inverse_size, float width, float depth_sensitivity,
                              float normal_sensitivity, float softness) {
    if (depth_sensitivity <= 0.0 && normal_sensitivity <= 0.0) {
        return 0.0;
    }
    bool extension_in_footprint = false;
    vec2 contour = wexor_toon_outline_scene_edge(uv, inverse_size, width, depth_sensitivity, normal_sensitivity,
                                                 softness, extension_in_footprint);
    // Where added geometry lies in the footprint, the game geometry's own contour keeps its outline whole.
    if (extension_in_footprint) {
        vec2 geometry = wexor_toon_outline_geometry_edge(uv, inverse_size, width, depth_sensitivity,
                                                         normal_sensitivity, softness);
        if (geometry.x > 0.0) {
            contour = geometry;
        }
    }
    if (contour.x <= 0.0) {
        return 0.0;
    }
    float occlusion = wexor_outline_sample_occlusion(uv);
    if (occlusion > 0.0 && 1.0 - occlusion < contour.y - 0.00001) {
        return 0.0;  // a transparent surface lies in front of the contour's nearer side
    }
    return contour.x;
}
)glsl";
}

}  // namespace Frelk::Wexor
