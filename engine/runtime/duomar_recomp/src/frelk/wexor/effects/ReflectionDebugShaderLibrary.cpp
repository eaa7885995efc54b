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

}  // namespace Frelk::Wexor
