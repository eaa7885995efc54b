#include "frelk/wexor/effects/SpatialAaShaderLibrary.h"

namespace Frelk::Wexor {

std::string BuildSpatialAaShaderLibrary() {
    return R"glsl(
float wexor_aa_luma(vec3 color) {
    vec3 encoded = scanout.input_linear != 0u ? wexor_linear_to_srgb(color) : color;
    return dot(encoded, vec3(0.299, 0.587, 0.114));
}
vec4 wexor_fxaa(vec2 uv, vec4 center) {
    return center;
}
)glsl";
}

}  // namespace Frelk::Wexor
