#include "frelk/wexor/effects/ToonOutlineShaderLibrary.h"

namespace Frelk::Wexor {

std::string ToonOutlineShaderLibrary() {
    return R"glsl(
float wexor_outline_response(float value, float low, float high, float softness) {
    float middle = (low + high) * 0.5;
    float half_band = (high - low) * 0.5 * max(softness, 0.001);
    return smoothstep(middle - half_band, middle + half_band, value);
}
vec2 wexor_toon_outline_geometry_edge(vec2 uv, vec2 inverse_size, float width, float depth_sensitivity,
                                      float normal_sensitivity, float softness) {
    return vec2(0.0, 1.0);
}
vec2 wexor_toon_outline_native_edge(vec2 uv, vec2 inverse_size, float width, float depth_sensitivity,
                                    float normal_sensitivity, float softness) {
    return vec2(0.0, 1.0);
}
float wexor_toon_outline_edge(vec2 uv, vec2 inverse_size, float width, float depth_sensitivity,
                              float normal_sensitivity, float softness) {
    return 0.0;
}
)glsl";
}

}  // namespace Frelk::Wexor
