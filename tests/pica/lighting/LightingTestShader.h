#pragma once

// A fragment shader around the generated lighting text, declaring the names the text uses: the uniform
// values under "fragment_uniforms" ("lighting_specular0" .. "lighting_global_ambient" and, in parametric
// mode, "lighting_program", whose struct it then declares), "pica_normquat", "pica_view" and the two
// colour locals.
//
// Interpolated: the fragment shader generator's shape (a std140 uniform block, interpolated inputs, a
// texture for the bump and shadow samples), for compiling. Per case: for drawing; pixel x takes case x of
// the storage buffer (an array of LightingCase: its uniform values, lighting program, normal quaternion,
// view, bump and shadow samples), so that one draw can hold many states and views; row 0 shows the
// primary colour and row 1 the secondary one.

#include <string>
#include <string_view>

#include "runtime/pica/lighting/PicaLightingProgram.h"
#include "runtime/pica/lighting/WexorPicaFragmentLighting.h"

namespace wexor::test {

struct LightingCase {
    WexorNativeGame::WexorPicaFragmentLightingUniformState uniforms;
    Frelk::RendererDuomar::PicaLightingProgram program;  // read in parametric mode only
    WexorNativeGame::WexorPicaVec4 normquat{};
    WexorNativeGame::WexorPicaVec4 view{};  // w unused
    WexorNativeGame::WexorPicaVec4 bump{};
    WexorNativeGame::WexorPicaVec4 shadow{};
};
static_assert(sizeof(LightingCase) == (57 + 16 + 4) * 16);

enum class LightingShaderShape { Interpolated, PerCase };

// Sample expressions: the texture of the interpolated shape, the case's own samples of the other.
inline constexpr std::string_view kInterpolatedBumpSample = "texture(pica_texture0, pica_texcoord0.xy)";
inline constexpr std::string_view kInterpolatedShadowSample = "texture(pica_texture0, pica_texcoord0.zw)";
inline constexpr std::string_view kCaseBumpSample = "pica_cases[pica_case].bump";
inline constexpr std::string_view kCaseShadowSample = "pica_cases[pica_case].shadow";

inline constexpr std::string_view kLightingUniformMembers = R"glsl(    vec4 lighting_specular0[8];
    vec4 lighting_specular1[8];
    vec4 lighting_diffuse[8];
    vec4 lighting_ambient[8];
    vec4 lighting_position[8];
    vec4 lighting_spot_direction[8];
    vec4 lighting_attenuation[8];
    vec4 lighting_global_ambient;
)glsl";

inline std::string LightingTestShader(std::string_view declarations, std::string_view body, bool parametric,
                                      LightingShaderShape shape) {
    std::string text = "#version 450\n";
    if (parametric) text += Frelk::RendererDuomar::PicaLightingProgramGlslStruct();
    if (shape == LightingShaderShape::Interpolated) {
        text += "layout(set = 0, binding = 0, std140) uniform PicaFragmentUniforms {\n";
        text += kLightingUniformMembers;
        if (parametric) text += "    PicaLightingProgram lighting_program;\n";
        text += R"glsl(} fragment_uniforms;
layout(location = 0) in vec4 pica_texcoord0;
layout(location = 5) in vec4 pica_normquat;
layout(location = 6) in vec3 pica_view;
layout(set = 0, binding = 2) uniform sampler2D pica_texture0;
layout(location = 0) out vec4 pica_color;
)glsl";
        text += declarations;
        text += "void main() {\n";
    } else {
        // After the declarations, which declare the program struct in specialised mode.
        text += declarations;
        text += "struct PicaFragmentUniforms {\n";
        text += kLightingUniformMembers;
        text += R"glsl(    PicaLightingProgram lighting_program;
};
struct PicaLightingCase {
    PicaFragmentUniforms uniforms;
    vec4 normquat;
    vec4 view;
    vec4 bump;
    vec4 shadow;
};
layout(std430, set = 0, binding = 1) readonly buffer PicaLightingCases {
    PicaLightingCase pica_cases[];
};
PicaFragmentUniforms fragment_uniforms;
vec4 pica_normquat;
vec3 pica_view;
layout(location = 0) out vec4 pica_color;
void main() {
    int pica_case = int(gl_FragCoord.x);
    fragment_uniforms = pica_cases[pica_case].uniforms;
    pica_normquat = pica_cases[pica_case].normquat;
    pica_view = pica_cases[pica_case].view.xyz;
)glsl";
    }
    text += "    vec4 primary_fragment_color = vec4(0.0);\n    vec4 secondary_fragment_color = vec4(0.0);\n";
    text += body;
    text += shape == LightingShaderShape::PerCase
                ? "    pica_color = int(gl_FragCoord.y) == 0 ? primary_fragment_color : secondary_fragment_color;\n"
                : "    pica_color = primary_fragment_color + secondary_fragment_color;\n";
    return text + "}\n";
}

}  // namespace wexor::test
