/*
 * Returns GLSL source that packs a direction into 32 bits by octahedral mapping, 16 bits for each
 * coordinate, and unpacks it again.
 */
#include "frelk/wexor/gi/DiffuseGiNormalCodecGlsl.h"

namespace Frelk::Renderer::DiffuseGi {

// Code 0 is kept for a zero or infinite input and decodes to the zero vector. Adding 1 moves each
// half into 1 to 65535, so no direction yields 0; (0, 0, 1) becomes 32768 in both halves and
// decodes exactly.
const char* DiffuseGiNormalCodecGlsl() {
    return R"glsl(
uint dgi_encode_normal(vec3 n) {
    float l1 = abs(n.x) + abs(n.y) + abs(n.z);
    if (!(l1 > 0.0) || isinf(l1)) {
        return 0u;
    }
    vec2 t = n.xy / l1;
    if (n.z < 0.0) {
        t = (1.0 - abs(t.yx)) * vec2(t.x >= 0.0 ? 1.0 : -1.0, t.y >= 0.0 ? 1.0 : -1.0);
    }
    uvec2 q = uvec2(floor(clamp(t * 0.5 + 0.5, 0.0, 1.0) * 65534.0 + 0.5)) + 1u;
    return q.x | (q.y << 16);
}

vec3 dgi_decode_normal(uint code) {
    if (code == 0u) {
        return vec3(0.0);
    }
    vec2 p = (vec2(float(code & 0xFFFFu), float(code >> 16)) - 1.0) / 65534.0 * 2.0 - 1.0;
    vec3 n = vec3(p, 1.0 - abs(p.x) - abs(p.y));
    if (n.z < 0.0) {
        n.xy = (1.0 - abs(n.yx)) * vec2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
    }
    return normalize(n);
}
)glsl";
}

}  // namespace Frelk::Renderer::DiffuseGi
