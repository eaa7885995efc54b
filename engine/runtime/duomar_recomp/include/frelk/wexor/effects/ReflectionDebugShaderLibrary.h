#pragma once
// The GLSL function that shows the reflection inputs instead of the composed colour, for the shaders that
// include it (the scanout and the scene composite): wexor_reflection_debug_color(uint mode, vec4 material,
// vec4 reflection) answers (material.r, material.b, 0) for mode 1, material.g as grey for 2, reflection.rgb
// for 3, reflection.a as grey for 4 and black for every other mode. ResolveReflectionDebugColor is the same
// function on the CPU.
#include <array>
#include <cstdint>
#include <string>

namespace Frelk::Wexor {

std::string ReflectionDebugShaderLibrary();
std::array<float, 3> ResolveReflectionDebugColor(std::uint32_t mode, const std::array<float, 4>& material,
                                                 const std::array<float, 4>& reflection);

}  // namespace Frelk::Wexor
