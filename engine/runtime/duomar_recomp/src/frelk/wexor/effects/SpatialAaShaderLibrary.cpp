/*
 * Supplies the GLSL for an edge-smoothing pass over the composed picture, which blurs along an
 * edge estimated from the brightness of four diagonal neighbours.
 */
#include "frelk/wexor/effects/SpatialAaShaderLibrary.h"

namespace Frelk::Wexor {

// The text relies on scanout, wexor_linear_to_srgb and wexor_compose_at, which must be declared
// ahead of it. Low contrast returns the centre unchanged: at a brightest luma of 0.8 the threshold
// is 0.1, at 0.1 it is the floor of 0.0312. The wider four-sample blend is dropped for the inner
// pair when its luma leaves the range measured around the texel, a sign that it reached past the
// edge. Alpha is always the centre's.
std::string BuildSpatialAaShaderLibrary() {
    return R"glsl(
float wexor_aa_luma(vec3 color) {
    vec3 encoded = scanout.input_linear != 0u ? wexor_linear_to_srgb(color) : color;
    return dot(encoded, vec3(0.299, 0.587, 0.114));
}
// The composed colour is read in two loops rather than at nine call sites: every call of
// wexor_compose_at carries the whole composition (the outline's gathers among it), and shader compilers
// inline each call site.
vec4 wexor_fxaa(vec2 uv, vec4 center) {
    vec2 t = scanout.inverse_size;
    const vec2 corners[4] = vec2[4](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));
    float luma[4];
    for (int i = 0; i < 4; ++i) {
        luma[i] = wexor_aa_luma(wexor_compose_at(uv + t * corners[i]).rgb);
    }
    float luma_nw = luma[0];
    float luma_ne = luma[1];
    float luma_sw = luma[2];
    float luma_se = luma[3];
    float luma_m = wexor_aa_luma(center.rgb);
    float luma_min = min(luma_m, min(min(luma_nw, luma_ne), min(luma_sw, luma_se)));
    float luma_max = max(luma_m, max(max(luma_nw, luma_ne), max(luma_sw, luma_se)));
    if (luma_max - luma_min < max(0.0312, luma_max * 0.125)) {
        return center;
    }
    vec2 direction = vec2(-((luma_nw + luma_ne) - (luma_sw + luma_se)), (luma_nw + luma_sw) - (luma_ne + luma_se));
    float reduce = max((luma_nw + luma_ne + luma_sw + luma_se) * (0.25 * 0.125), 1.0 / 128.0);
    direction = clamp(direction / (min(abs(direction.x), abs(direction.y)) + reduce), vec2(-8.0), vec2(8.0)) * t;
    // Along the direction: the inner pair at 1/3 - 0.5 and 2/3 - 0.5, the outer pair at -0.5 and 0.5.
    const float steps[4] = float[4](1.0 / 3.0 - 0.5, 2.0 / 3.0 - 0.5, -0.5, 0.5);
    vec3 along[4];
    for (int i = 0; i < 4; ++i) {
        along[i] = wexor_compose_at(uv + direction * steps[i]).rgb;
    }
    vec3 inner = 0.5 * (along[0] + along[1]);
    vec3 outer = inner * 0.5 + 0.25 * (along[2] + along[3]);
    float luma_outer = wexor_aa_luma(outer);
    return luma_outer < luma_min || luma_outer > luma_max ? vec4(inner, center.a) : vec4(outer, center.a);
}
)glsl";
}

}  // namespace Frelk::Wexor
