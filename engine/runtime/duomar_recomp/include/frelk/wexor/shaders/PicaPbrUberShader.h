#pragma once
// The PBR pieces of the uber effect program: physically based shading of a draw with a PBR material, the
// combiner result as albedo, every scene light through a GGX microfacet model. One program serves every
// draw of a PICA shader, so each feature is switched at run time by a GLSL expression on the program's
// own uniforms; the builder pastes the expressions unchanged. Pure text building.
#include <string>
#include <string_view>

namespace Frelk::RendererDuomar {

// Six GLSL expressions, in this order.
struct PicaPbrUberControls {
    std::string enabled;             // bool: PBR shading is on for this draw
    std::string coordinate;          // uint: the texture coordinate (0, 1 or 2) the material's maps follow
    std::string projective;          // bool: coordinate 0 projected by `pica_texcoord0_w`
    std::string native_lighting;     // bool: the draw uses native fragment lighting
    std::string native_attenuation;  // bool: the native spot and distance tables apply
    std::string seams;               // bool: UV seam softening is bound
};

// Preview view 1 shows the shading normal, 2 the roughness; for after the epilogue, where `pica_color`
// is written.
inline constexpr std::string_view kPbrDiagnostic =
    "    if (pbr_material.control.z == 1u) pica_color.rgb = pbr_normal * 0.5 + 0.5;\n"
    "    else if (pbr_material.control.z == 2u) pica_color.rgb = vec3(pbr_roughness);\n";

struct PicaPbrUberShader {
    std::string declarations;          // file scope, after the surface lighting library
    std::string hoisted_declarations;  // function scope, neutral values, before both code pieces
    std::string prologue;              // after native lighting, before the combiners read its colours
    std::string epilogue;              // once `combiner_output` is final
    std::string_view diagnostic;       // `kPbrDiagnostic`, not placed by the builder
};

// `include_native_lighting`: the host shader declares `pica_lighting_lut_unsigned` and
// `pica_shadow_factor`, so the native-light path can be emitted; `include_seams`: the seam path. With both
// false the native_lighting, native_attenuation and seams expressions appear in no piece. After the pieces
// run, `pbr_geometric_normal`, `pbr_normal`, `pbr_albedo`, `pbr_gi_radiance`, `pbr_ao_response`,
// `pbr_reflectivity` and `pbr_roughness` exist at function scope, neutral when `enabled` is false.
// Throws only the hoisting's std::logic_error, which the fixed pieces never trigger.
PicaPbrUberShader BuildPicaPbrUberShader(const PicaPbrUberControls& controls, bool include_native_lighting,
                                         bool include_seams);

}  // namespace Frelk::RendererDuomar
