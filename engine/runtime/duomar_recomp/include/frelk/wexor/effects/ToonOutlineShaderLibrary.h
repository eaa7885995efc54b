#pragma once
// The GLSL of the toon outline detector, for the shaders that include it (the scanout and the scene
// composite). The including shader defines first what it samples through:
//   float wexor_outline_sample_scene_depth(vec2 uv); vec4 wexor_outline_sample_normal(vec2 uv);
//   vec4 wexor_outline_sample_geometry(vec2 uv) (decoded normal, depth); float wexor_outline_sample_occlusion(vec2 uv).
// It defines:
//   float wexor_outline_response(value, low, high, softness): smoothstep around the middle of [low, high],
//     the band narrowed by softness (at least 0.001);
//   vec2 wexor_toon_outline_geometry_edge(uv, inverse_size, width, depth_sensitivity, normal_sensitivity,
//     softness) and vec2 wexor_toon_outline_native_edge(...): edge strength and the depth of the contour's
//     nearer surface;
//   bool wexor_outline_excluded(alpha): the normal guide alpha 64/255 that extension geometry writes;
//   float wexor_outline_world_depth(uv, guide_alpha), float wexor_outline_coverage(uv, coverage, depth);
//   vec2 wexor_toon_outline_scene_edge(..., out bool extension_in_footprint): the contour of the normal
//     guide, telling whether extension texels lay in the gather;
//   float wexor_toon_outline_edge(...): the strength the including shader mixes its outline colour in by
//     (the geometry contour where extension texels lie in the footprint, zero behind a transparent surface).
// Both detectors gather eight neighbours at `width` output pixels.
#include <string>

namespace Frelk::Wexor {

std::string ToonOutlineShaderLibrary();

}  // namespace Frelk::Wexor
