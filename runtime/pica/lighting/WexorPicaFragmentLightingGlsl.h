#pragma once

// The per-fragment lighting code of a generated fragment shader: declarations to place before main and
// statements to place at the start of its body, which evaluate the PICA lighting equation and leave the
// results in the locals "primary_fragment_color" and "secondary_fragment_color".
//
// The surrounding shader provides the inputs "pica_normquat" (vec4) and "pica_view" (vec3), the uniform
// block "fragment_uniforms" with "lighting_specular0", "lighting_specular1", "lighting_diffuse",
// "lighting_ambient", "lighting_position", "lighting_spot_direction", "lighting_attenuation" (vec4[8]),
// "lighting_global_ambient" (vec4) and, in parametric mode, "lighting_program" (PicaLightingProgram, whose
// struct it then declares itself), and declares the two colour locals before the statements. The code
// defines the locals "normal", "tangent", "pica_lighting_normal", "pica_lighting_tangent",
// "pica_normalized_view", "pica_shadow_factor", "pica_diffuse_sum" and "pica_specular_sum" for code after
// it. When the lighting reads lookup tables it declares "pica_lighting_lut", a usampler2D at set 0,
// binding 13: 256 x 24 texels of R32_UINT, texel (e, t) holding entry e of table t.
//
// Specialised code bakes the lighting program in as the constant "pica_lighting_constant_program";
// parametric code reads "fragment_uniforms.lighting_program". Equal inputs give byte-identical text.

#include <string>
#include <string_view>

#include "runtime/pica/decoding/WexorPicaShaderBuildPurpose.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"

namespace WexorNativeGame {

// Both strings are cleared first. Disabled lighting gives true with both empty. Fails with the
// configuration check's message (WexorPicaFragmentLightingConfigurationSupported), or with "PICA
// fragment-lighting bump texture sample is unavailable" (bump mapping without `bump_sample`) or "PICA
// fragment-lighting shadow texture sample is unavailable" (a shadow factor without `shadow_sample`); the
// strings are then not to be used. The sample expressions are GLSL vec4 expressions; empty means none.
bool GenerateWexorPicaFragmentLightingSource(const WexorPicaDrawPacket& packet, std::string_view bump_sample,
                                             std::string_view shadow_sample, std::string& declarations,
                                             std::string& body, std::string* error, WexorPicaShaderBuildPurpose purpose,
                                             bool parametric);

}  // namespace WexorNativeGame
