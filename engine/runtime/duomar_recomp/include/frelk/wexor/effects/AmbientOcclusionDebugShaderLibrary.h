#pragma once
// The GLSL functions of the ambient-occlusion debug views, for the scene composite and the optional MXAO
// pass that include them:
//   - mxao_debug_pack_normal(vec3 n) packs a normal into one float as 0x3F800000 | q.x << 15 | q.y << 7 | q.z
//     with q = round(clamp(n * 0.5 + 0.5, 0, 1) * (255, 255, 127)), so the value stays a float in [1, 2);
//   - wexor_ambient_occlusion_debug_color(uint view, float value) unpacks such a normal as a colour for
//     views 3 to 5 and 11 to 12 and shows clamp(value, 0, 1) as grey for every other view.
// The text needs nothing from the including shader and defines nothing else.
#include <string>

namespace Frelk::Wexor {

std::string AmbientOcclusionDebugShaderLibrary();

}  // namespace Frelk::Wexor
