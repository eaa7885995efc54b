#pragma once
// The five pieces of this binary's PBR surface builder, so the tests can find each piece in a variant.
// The surface values are constants the read-backs can predict: a normal facing the viewer, the combiner's
// colour as albedo, no indirect light, full ambient response, reflectivity 0.25 and roughness 0.5.
#include <string_view>

namespace wexor::test::pbr {

inline constexpr std::string_view kDeclarations =
    "\n// test PBR surface\n"
    "struct PbrTestMaterial { vec4 specular_reflection_weight; };\n"
    "const PbrTestMaterial pbr_material = PbrTestMaterial(vec4(0.0, 0.75, 0.0, 0.0));\n"
    "vec3 pbr_linear_to_srgb(vec3 c) { return pow(clamp(c, vec3(0.0), vec3(1.0)), vec3(1.0 / 2.2)); }\n";
inline constexpr std::string_view kLightingBody =
    "    vec3 pbr_normal = vec3(0.0, 0.0, 1.0);\n"
    "    vec3 pbr_geometric_normal = pbr_normal;\n";
inline constexpr std::string_view kCombinerPrelude = "        // test PBR combiner prelude\n";
inline constexpr std::string_view kCombinerCompletion =
    "\n    vec3 pbr_albedo = clamp(combiner_output.rgb, 0.0, 1.0);\n"
    "    vec3 pbr_gi_radiance = vec3(0.0);\n"
    "    vec3 pbr_ao_response = vec3(1.0);\n"
    "    float pbr_reflectivity = 0.25;\n"
    "    float pbr_roughness = 0.5;\n";
inline constexpr std::string_view kEpilogue =
    "    // test PBR epilogue\n    pica_color.rgb = max(pica_color.rgb, vec3(0.0));\n";

}  // namespace wexor::test::pbr
