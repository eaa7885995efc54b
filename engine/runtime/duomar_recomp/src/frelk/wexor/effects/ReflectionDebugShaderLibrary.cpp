/*
 * Picks the colour shown for a reflection debug mode, once as GLSL text and once in C++.
 */
#include "frelk/wexor/effects/ReflectionDebugShaderLibrary.h"

namespace Frelk::Wexor {

std::string ReflectionDebugShaderLibrary() {
    return R"glsl(
vec3 wexor_reflection_debug_color(uint mode, vec4 material, vec4 reflection) {
    if (mode == 1u) return vec3(material.r, material.b, 0.0);
    if (mode == 2u) return vec3(material.g);
    if (mode == 3u) return reflection.rgb;
    if (mode == 4u) return vec3(reflection.a);
    return vec3(0.0);
}
)glsl";
}

// Mirrors the GLSL function above case by case, so a mode changed in one must be changed in the
// other. Material and reflection are in r, g, b, a order, and an unknown mode gives black in both.
std::array<float, 3> ResolveReflectionDebugColor(std::uint32_t mode, const std::array<float, 4>& material,
                                                 const std::array<float, 4>& reflection) {
    switch (mode) {
        case 1:
            return {material[0], material[2], 0.0f};
        case 2:
            return {material[1], material[1], material[1]};
        case 3:
            return {reflection[0], reflection[1], reflection[2]};
        case 4:
            return {reflection[3], reflection[3], reflection[3]};
        default:
            return {0.0f, 0.0f, 0.0f};
    }
}

}  // namespace Frelk::Wexor
