#pragma once
// A hand-written fragment host for the PBR pieces: it declares what the generated PICA fragment shader
// and the surface lighting library give them (inputs, the fragment uniform block at binding 0 with the
// native light arrays, stub lookup tables, `byteround3`, the lighting locals) and defines the shadow
// functions the library leaves to its host. A block at binding 2, `pbr_host`, carries the run-time
// controls the uber pieces' expressions read (`control`) and the combiner colour (`albedo`).
#include <string>
#include <string_view>

#include "frelk/wexor/shaders/PicaSurfaceLightingShaders.h"

namespace wexor::test::pbr_host {

inline constexpr std::string_view kVertexShader = R"glsl(#version 450
layout(location=0) in vec2 position;
layout(location=1) in vec3 view;
layout(location=2) in vec2 uv;
layout(location=3) in vec3 normal;
layout(location=0) out vec3 pica_view;
layout(location=1) out vec2 pica_texcoord0;
layout(location=2) out vec2 pica_texcoord1;
layout(location=3) out vec2 pica_texcoord2;
layout(location=4) out float pica_texcoord0_w;
layout(location=9) out vec3 pica_surface_normal;
layout(location=10) out vec4 pica_surface_tint;
void main() {
    gl_Position = vec4(position, 0.5, 1.0);
    pica_view = view;
    pica_texcoord0 = uv;
    pica_texcoord1 = uv;
    pica_texcoord2 = uv;
    pica_texcoord0_w = 1.0;
    pica_surface_normal = normal;
    pica_surface_tint = vec4(1.0);
}
)glsl";

inline constexpr std::string_view kHead = R"glsl(#version 450
layout(location=0) in vec3 pica_view;
layout(location=1) in vec2 pica_texcoord0;
layout(location=2) in vec2 pica_texcoord1;
layout(location=3) in vec2 pica_texcoord2;
layout(location=4) in float pica_texcoord0_w;
layout(location=0) out vec4 pica_color;
layout(set=0,binding=0,std140) uniform PicaFragmentUniforms {
    vec4 lighting_position[8];
    vec4 lighting_spot_direction[8];
    vec4 lighting_attenuation[8];
    vec4 lighting_diffuse[8];
    vec4 lighting_ambient[8];
    vec4 lighting_global_ambient;
    vec4 fog_color;
} fragment_uniforms;
layout(set=0,binding=2,std140) uniform PbrHost {
    uvec4 control;
    vec4 albedo;
} pbr_host;
float pica_lighting_lut_unsigned(int table_index, float position) { return 1.0; }
float pica_lighting_lut_signed(int table_index, float position) { return 1.0; }
vec3 byteround3(vec3 x) { return round(clamp(x, 0.0, 1.0) * 255.0) / 255.0; }
)glsl";

inline constexpr std::string_view kShadows = R"glsl(
vec3 pica_surface_shadow(int slot) { return vec3(1.0); }
float pica_point_shadow(float slot, vec3 light_to_fragment, float radius) { return 1.0; }
)glsl";

// `body` runs where the combiners end (the combiner colour is `pbr_host.albedo`), then `pica_color` takes
// the combiner output, then `after` runs.
inline std::string Shader(std::string_view declarations, std::string_view body, std::string_view after = {}) {
    std::string text(kHead);
    text += Frelk::RendererDuomar::PicaSurfaceLightingDeclarations();
    text += kShadows;
    text += declarations;
    text +=
        "\nvoid main() {\n"
        "    vec4 rounded_primary_color = vec4(0.5);\n"
        "    vec4 primary_fragment_color = vec4(0.5);\n"
        "    vec4 secondary_fragment_color = vec4(0.0);\n"
        "    vec4 pica_shadow_factor = vec4(1.0);\n"
        "    vec4 combiner_output = pbr_host.albedo;\n";
    text += body;
    text += "    pica_color = combiner_output;\n";
    text += after;
    text += "}\n";
    return text;
}

}  // namespace wexor::test::pbr_host
