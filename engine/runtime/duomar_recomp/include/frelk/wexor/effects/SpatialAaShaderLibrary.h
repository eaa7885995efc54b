#pragma once
// The GLSL of the spatial anti-aliasing filter over the scanout's composed colour. The including shader
// provides first: a uniform block named `scanout` with `inverse_size` (vec2) and `input_linear` (uint),
// vec4 wexor_compose_at(vec2 uv) (the composed colour at any uv) and vec3 wexor_linear_to_srgb(vec3).
// It defines:
//   float wexor_aa_luma(vec3 color): the luma of the sRGB-encoded colour (a linear input is encoded first);
//   vec4 wexor_fxaa(vec2 uv, vec4 center): the filtered colour at uv given the composed centre; the centre
//     unchanged where the luma range of it and its diagonal neighbours is below max(0.0312, 0.125 x max).
#include <string>

namespace Frelk::Wexor {

std::string BuildSpatialAaShaderLibrary();

}  // namespace Frelk::Wexor
