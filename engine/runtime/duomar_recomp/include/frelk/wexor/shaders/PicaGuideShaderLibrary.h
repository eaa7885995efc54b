#pragma once
// GLSL texts of the guide outputs shared by the fragment instrumentation variant and the uber effect
// program: the normal-guide helpers, the material guide's reflection weight and the motion guide's write.
// Fixed texts; both generators place them byte for byte. The geometry guide's normal codec is in
// PicaGeometryNormalCodec.h, because the scanout decodes it too.
#include <string_view>

namespace Frelk::Wexor {

inline constexpr std::string_view kPicaViewDerivativesPrologue =
    "\n    vec3 wexor_view_dx = dFdx(pica_view), wexor_view_dy = dFdy(pica_view);\n";

inline constexpr std::string_view kPicaNormalHelpers = R"glsl(
vec3 wexor_normal_guide_rotate_z(vec4 q) {
    if (dot(q, q) < 0.000001) return vec3(0.0, 0.0, 1.0);
    vec4 n = normalize(q);
    return vec3(2.0 * (n.x * n.z + n.w * n.y), 2.0 * (n.y * n.z - n.w * n.x), 1.0 - 2.0 * (n.x * n.x + n.y * n.y));
}
)glsl";

inline constexpr std::string_view kPicaNormalGuideSurfaceFromDerivatives = R"glsl(
vec3 wexor_normal_guide_surface(vec4 q, vec3 to_eye, vec3 to_eye_dx, vec3 to_eye_dy) {
    if (dot(q, q) >= 0.000001) return wexor_normal_guide_rotate_z(q);
    vec3 face = cross(to_eye_dx, to_eye_dy);
    if (dot(face, face) <= 1.0e-20) return vec3(0.0, 0.0, 1.0);
    face = normalize(face);
    return dot(face, to_eye) < 0.0 ? -face : face;
}
)glsl";

inline constexpr std::string_view kPicaTypedNormalHelper = R"glsl(
vec3 wexor_normal_guide_typed(vec3 authored, vec3 native_normal) {
    return dot(authored, authored) > 1.0e-20 ? normalize(authored) : native_normal;
}
)glsl";

inline constexpr std::string_view kPicaMaterialGuideShaderLibrary = R"glsl(
float pica_encode_reflection_weight(float w) { return clamp(w, 0.0, 2.0) * (127.0 / 255.0); }
float pica_reflection_weight(vec4 material) { return material.b * (255.0 / 127.0); }
)glsl";

inline constexpr std::string_view kPicaMotionGuideAssignment =
    "    vec4 wexor_motion = vec4(wexor_draw.rigid_motion.xyz, 0.0);\n"
    "    if (wexor_draw.rigid_motion.a > 0.5) {\n"
    "        wexor_motion = vec4(0.0);\n"
    "        if (!any(isnan(wexor_current_clip)) && !any(isinf(wexor_current_clip)) &&\n"
    "            !any(isnan(wexor_previous_clip)) && !any(isinf(wexor_previous_clip)) &&\n"
    "            wexor_current_clip.w > 1.0e-7 && wexor_previous_clip.w > 1.0e-7) {\n"
    "            vec2 wexor_current_uv = wexor_current_clip.xy / wexor_current_clip.w * 0.5 + 0.5;\n"
    "            vec2 wexor_previous_uv = wexor_previous_clip.xy / wexor_previous_clip.w * 0.5 + 0.5;\n"
    "            vec2 wexor_delta = wexor_previous_uv - wexor_current_uv;\n"
    "            if (!any(isnan(wexor_delta)) && !any(isinf(wexor_delta)) &&\n"
    "                all(greaterThanEqual(wexor_previous_uv, vec2(0.0))) &&\n"
    "                all(lessThanEqual(wexor_previous_uv, vec2(1.0))))\n"
    "                wexor_motion = vec4(wexor_delta, 3.0, 0.0);\n"
    "        }\n"
    "    }\n"
    "    pica_rigid_motion_guide = wexor_motion;\n";

}  // namespace Frelk::Wexor
