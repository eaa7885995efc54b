/*
 * Supplies GLSL functions that pack a normal into one uint, unpack it, and build a face normal
 * from two derivatives turned towards the eye. A zero vector or degenerate face yields the empty
 * value, and the encoder raises a packed 0 to 1 so that a real normal is not read as missing.
 */
#include "frelk/wexor/shaders/PicaGeometryNormalCodec.h"

namespace Frelk::Wexor {
namespace {

// Octahedral normal in 2 x 16 bits; 0 is kept for "no normal".
constexpr std::string_view kGeometryFunctions = R"glsl(
uint pica_geometry_encode_normal(vec3 n) {
    float l1 = abs(n.x) + abs(n.y) + abs(n.z);
    if (!(l1 > 0.0)) return 0u;
    vec2 p = n.xy / l1;
    if (n.z < 0.0) {
        vec2 s = vec2(p.x >= 0.0 ? 1.0 : -1.0, p.y >= 0.0 ? 1.0 : -1.0);
        p = (1.0 - abs(p.yx)) * s;
    }
    return max(packUnorm2x16(p * 0.5 + 0.5), 1u);
}
vec3 pica_geometry_decode_normal(uint encoded) {
    if (encoded == 0u) return vec3(0.0);
    vec2 p = unpackUnorm2x16(encoded) * 2.0 - 1.0;
    vec3 n = vec3(p, 1.0 - abs(p.x) - abs(p.y));
    if (n.z < 0.0) {
        vec2 s = vec2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
        n.xy = (1.0 - abs(n.yx)) * s;
    }
    return normalize(n);
}
vec3 pica_geometry_face_normal(vec3 to_eye, vec3 dx, vec3 dy) {
    vec3 face = cross(dx, dy);
    if (!(dot(face, face) > 1.0e-20)) return vec3(0.0);
    face = normalize(face);
    return dot(face, to_eye) < 0.0 ? -face : face;
}
)glsl";

}  // namespace

// The view refers to a string literal, so it stays valid for the whole run.
std::string_view PicaGeometryNormalCodecShaderText() {
    return kGeometryFunctions;
}

}  // namespace Frelk::Wexor
