#pragma once

// The structure of a fragment-lighting state packed for shaders: one uvec4 of controls, one uvec4 per
// light slot and one vec4 per lookup input, with the same layout on the host and in GLSL (std140 and
// std430 alike, 256 bytes). Specialised shaders bake it in as a constant; parametric shaders read it from
// their uniform block, filled with this same packing.
//
//   control    x light count, y layer configuration, z Fresnel selector, w bits: 0 clamp highlights,
//              1 shadow primary, 2 shadow secondary, 3 shadow alpha, 4-5 bump mode, 6 bump
//              renormalisation, 7 shadow factor, 8 shadow invert, 9-10 bump unit, 11-12 shadow unit
//   lights[k]  x hardware light of slot k, y that light's flags: 0 directional, 1 two-sided diffuse,
//              2-3 geometric factors 0 and 1, 4 shadow, 5 spot (only when the configuration reads the
//              light's spotlight table), 6 distance attenuation; z, w zero
//   luts[s]    x input selector, y 1.0 for an absolute input, z scale, w 1.0 when the input is active
//              (switched on and read by the configuration; always for SP)
//
// All eight slots are filled whatever the light count; shaders stop at the count.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/pica/lighting/PicaFragmentLightingState.h"

namespace Frelk::RendererDuomar {

struct PicaLightingProgram {
    std::array<std::uint32_t, 4> control{};
    std::array<std::array<std::uint32_t, 4>, 8> lights{};
    std::array<std::array<float, 4>, 7> luts{};

    bool operator==(const PicaLightingProgram&) const = default;
};
static_assert(sizeof(PicaLightingProgram) == 256);
static_assert(offsetof(PicaLightingProgram, control) == 0);
static_assert(offsetof(PicaLightingProgram, lights) == 16);
static_assert(offsetof(PicaLightingProgram, luts) == 144);

// The GLSL declaration of struct "PicaLightingProgram" (members "control", "lights", "luts"), starting
// and ending with a newline.
std::string_view PicaLightingProgramGlslStruct();

}  // namespace Frelk::RendererDuomar

namespace Frelk::Wexor {

Frelk::RendererDuomar::PicaLightingProgram BuildPicaLightingProgram(const PicaFragmentLightingState& state);

}  // namespace Frelk::Wexor
