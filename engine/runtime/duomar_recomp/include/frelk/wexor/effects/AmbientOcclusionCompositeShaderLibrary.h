#pragma once
// GLSL functions that compose ambient occlusion into a colour, for the shaders that include them (the
// scanout and the scene composite). The normal guide's alpha carries how strongly a surface receives
// occlusion (0.5 none, 1 full):
//   - wexor_ambient_occlusion_response(alpha) = clamp(alpha * 2 - 1, 0, 1);
//   - wexor_ambient_occlusion_visibility(ao, alpha) = mix(1, clamp(ao, 0, 1), response);
//   - wexor_ambient_occlusion_visibility_rgb(ao, alpha, ambient_guide): per channel, the ambient guide's
//     clamped rgb as response where its alpha is at least 0.5, else the scalar response;
//   - wexor_scene_ambient_occlusion_visibility(ao, coverage) = mix(1, clamp(ao, 0, 1), clamp(coverage, 0, 1)).
// The text needs nothing from the including shader and defines nothing else.
#include <string>

namespace Frelk::Wexor {

std::string AmbientOcclusionCompositeShaderLibrary();

}  // namespace Frelk::Wexor
