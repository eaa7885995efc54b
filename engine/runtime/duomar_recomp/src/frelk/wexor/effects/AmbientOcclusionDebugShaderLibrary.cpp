/*
 * Returns GLSL source text that packs a normal into one float and turns debug values back into a
 * colour.
 */
#include "frelk/wexor/effects/AmbientOcclusionDebugShaderLibrary.h"

namespace Frelk::Wexor {

// The 8, 8 and 7 packed bits fill the 23 mantissa bits under 0x3F800000, so the float stays
// finite, in [1, 2).
std::string AmbientOcclusionDebugShaderLibrary() {
    return R"glsl(
float mxao_debug_pack_normal(vec3 n) {
    uvec3 q = uvec3(round(clamp(n * 0.5 + 0.5, vec3(0.0), vec3(1.0)) * vec3(255.0, 255.0, 127.0)));
    return uintBitsToFloat(0x3F800000u | (q.x << 15) | (q.y << 7) | q.z);
}
vec3 wexor_ambient_occlusion_debug_color(uint view, float value) {
    if ((view >= 3u && view <= 5u) || (view >= 11u && view <= 12u)) {
        uint bits = floatBitsToUint(value);
        return vec3(float((bits >> 15) & 255u) / 255.0, float((bits >> 7) & 255u) / 255.0,
                    float(bits & 127u) / 127.0);
    }
    return vec3(clamp(value, 0.0, 1.0));
}
)glsl";
}

}  // namespace Frelk::Wexor
