// The texture relief GLSL pieces.

#include "frelk/wexor/shaders/PicaTextureRelief.h"

namespace Frelk::Wexor {

namespace {

// In log2 space a doubling of brightness is nearly the same step at any level well above the
// offset. Black gives log2(0.0625) = -4 and white about 0.09.
constexpr std::string_view kHeight =
    "// Relative contrast (log2 luminance) gives a dark texture's detail the same relief as a bright one's;\n"
    "// the offset bounds the slope near black texels.\n"
    "float wexor_relief_height(vec4 texel) {\n"
    "    return log2(dot(texel.rgb, vec3(0.2126, 0.7152, 0.0722)) + 0.0625);\n"
    "}\n";

// The axes are the position's derivatives along u and v without the division by the determinant.
// Only its sign matters, because both are normalized later; it keeps the directions right on
// mirrored coordinates. The text stops after the minus sign so that the strength can be spliced
// in.
constexpr std::string_view kNormal =
    "// Bends the guide normal against the colour texture's luminance slope, per texel along the texture's\n"
    "// u and v axes, in the surface's tangent plane.\n"
    "vec3 wexor_relief_normal(vec3 n, vec2 slope, vec3 dpdx, vec3 dpdy, vec2 duvdx, vec2 duvdy) {\n"
    "    float determinant = duvdx.x * duvdy.y - duvdx.y * duvdy.x;\n"
    "    float length2 = dot(n, n);\n"
    "    if (abs(determinant) <= 1.0e-20 || length2 <= 1.0e-12)\n"
    "        return n;\n"
    "    n = n * inversesqrt(length2);\n"
    "    vec3 axis_u = (dpdx * duvdy.y - dpdy * duvdx.y) * sign(determinant);\n"
    "    vec3 axis_v = (dpdy * duvdx.x - dpdx * duvdy.x) * sign(determinant);\n"
    "    axis_u -= n * dot(n, axis_u);\n"
    "    axis_v -= n * dot(n, axis_v);\n"
    "    if (dot(axis_u, axis_u) <= 1.0e-20 || dot(axis_v, axis_v) <= 1.0e-20)\n"
    "        return n;\n"
    "    return normalize(n - ";

constexpr std::string_view kNormalEnd =
    " *\n        (slope.x * normalize(axis_u) + slope.y * normalize(axis_v)));\n}\n";

}  // namespace

// The strength is pasted as GLSL in front of a multiplication, so a sum has to come in its own
// parentheses.
std::string PicaTextureReliefDeclarations(std::string_view strength) {
    std::string text;
    text.append(kHeight).append(kNormal).append(strength).append(kNormalEnd);
    return text;
}

// Emits locals with fixed names, so the text can stand only once in a scope. The unit is used both
// in the sampler's name and as an index: "0" gives pica_texture0 and texture_lod_bias[0].
std::string PicaTextureReliefPrologue(std::string_view unit, std::string_view coordinate) {
    const std::string texture = "pica_texture" + std::string(unit);
    // All four samples use the same explicit level, so their differences come from the texture and
    // not from a change of mip.
    const auto height = [&](std::string_view offset) {
        return "wexor_relief_height(textureLod(" + texture + ", wexor_relief_uv " + std::string(offset) +
               ", wexor_relief_lod))";
    };
    std::string text;
    text.append("    vec2 wexor_relief_uv = vec2(").append(coordinate).append(".x, 1.0 - ");
    text.append(coordinate).append(".y);\n");
    text.append("    vec2 wexor_relief_size = vec2(textureSize(").append(texture).append(", 0));\n");
    text.append(
        "    float wexor_relief_lod = max(pica_texture_lod(wexor_relief_uv, wexor_relief_size) + "
        "fragment_uniforms.texture_lod_bias[");
    text.append(unit).append("], 0.0);\n");
    // One texel of the chosen level: for a 256-wide texture, level 0 steps 1/256 and level 2 steps
    // 4/256.
    text.append("    vec2 wexor_relief_step = exp2(wexor_relief_lod) / wexor_relief_size;\n");
    // Central differences, the half turning a two-texel span into a slope per texel: heights of -1
    // and -2 on either side give 0.5.
    text.append("    vec2 wexor_relief_slope = 0.5 * vec2(\n");
    text.append("        " + height("+ vec2(wexor_relief_step.x, 0.0)") + " -\n");
    text.append("        " + height("- vec2(wexor_relief_step.x, 0.0)") + ",\n");
    text.append("        " + height("+ vec2(0.0, wexor_relief_step.y)") + " -\n");
    text.append("        " + height("- vec2(0.0, wexor_relief_step.y)") + ");\n");
    // The negation reverses both tangent axes in wexor_relief_normal, and with them the direction
    // of the tilt, so the two signs must change together.
    text.append("    vec3 wexor_relief_dpdx = -dFdx(pica_view), wexor_relief_dpdy = -dFdy(pica_view);\n");
    text.append("    vec2 wexor_relief_duvdx = dFdx(wexor_relief_uv), wexor_relief_duvdy = dFdy(wexor_relief_uv);\n");
    return text;
}

}  // namespace Frelk::Wexor
