#include "frelk/wexor/effects/SpatialAaShaderLibrary.h"

namespace Frelk::Wexor {

std::string BuildSpatialAaShaderLibrary() {
    return R"glsl(
float wexor_aa_luma(vec3 color) {
    vec3 encoded = scanout.input_linear != 0u ? wexor_linear_to_srgb(color) : color;
    return dot(encoded, vec3(0.299, 0.587, 0.114));
}
vec4 wexor_fxaa(vec2 uv, vec4 center) {
    vec2 t = scanout.inverse_size;
    vec3 nw = wexor_compose_at(uv + t * vec2(-1.0, -1.0)).rgb;
    vec3 ne = wexor_compose_at(uv + t * vec2(1.0, -1.0)).rgb;
    vec3 sw = wexor_compose_at(uv + t * vec2(-1.0, 1.0)).rgb;
    vec3 se = wexor_compose_at(uv + t * vec2(1.0, 1.0)).rgb;
    float luma_nw = wexor_aa_luma(nw);
    float luma_ne = wexor_aa_luma(ne);
    float luma_sw = wexor_aa_luma(sw);
    float luma_se = wexor_aa_luma(se);
    float luma_m = wexor_aa_luma(center.rgb);
    float luma_min = min(luma_m, min(min(luma_nw, luma_ne), min(luma_sw, luma_se)));
    float luma_max = max(luma_m, max(max(luma_nw, luma_ne), max(luma_sw, luma_se)));
    if (luma_max - luma_min < max(0.0312, luma_max * 0.125)) {
        return center;
    }
    vec2 direction = vec2(-((luma_nw + luma_ne) - (luma_sw + luma_se)), (luma_nw + luma_sw) - (luma_ne + luma_se));
    float reduce = max((luma_nw + luma_ne + luma_sw + luma_se) * (0.25 * 0.125), 1.0 / 128.0);
    direction = clamp(direction / (min(abs(direction.x), abs(direction.y)) + reduce), vec2(-8.0), vec2(8.0)) * t;
    vec3 inner = 0.5 * (wexor_compose_at(uv + direction * (1.0 / 3.0 - 0.5)).rgb +
                        wexor_compose_at(uv + direction * (2.0 / 3.0 - 0.5)).rgb);
    vec3 outer = inner * 0.5 + 0.25 * (wexor_compose_at(uv - direction * 0.5).rgb +
                                       wexor_compose_at(uv + direction * 0.5).rgb);
    float luma_outer = wexor_aa_luma(outer);
    return luma_outer < luma_min || luma_outer > luma_max ? vec4(inner, center.a) : vec4(outer, center.a);
}
)glsl";
}

}  // namespace Frelk::Wexor
