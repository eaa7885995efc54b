/*
 * Joins a GLSL fragment shader from string pieces and notes the byte offset of each hook as the
 * text reaches it, so source and layout describe the same bytes. The caller's options decide which
 * optional pieces go in and which feature bits and depth output are recorded to match. Order
 * matters: an offset is right only if nothing is inserted ahead of it later, and the source length
 * is taken after the last piece. The two constants are written into the shader text and also serve
 * as expected values in the drawing tests.
 */
#pragma once

// A hand-written hooked fragment shader for the uber effect program's tests: the names the builder
// touches, written the way the generator writes them, with its typed hook layout counted from the pieces
// it is joined from. Each capability of the program can be switched on by what the source holds.

#include <cstdint>
#include <string>

#include "frelk/interfaces/PicaShaderHookLayout.h"

namespace wexor::test {

// Tests fill this by position as well as by name, so the field order is part of its contract. For
// example {true, true, true, true, true} switches on the five capabilities and leaves fog at its
// default of true.
struct UberFixtureOptions {
    bool normal = false;         // capability 0: the lighting normal `normal`
    bool lut_shadow = false;     // capability 8: unsigned lighting tables and the shadow factor
    bool integer_unit0 = false;  // capability 16: "usampler2D pica_texture0"
    bool ao_response = false;    // capability 24: `wexor_ao_response_rgb`
    bool shader_depth = false;   // capability 32: "gl_FragDepth = pica_depth;"
    bool fog = true;             // the source computes `fog_factor`
};

// Owns the text that a request built from it only views, so it must outlive that request. The
// layout holds offsets, not pointers, and stays right when the fixture is moved or copied.
struct UberFixture {
    std::string source;
    Frelk::RendererDuomar::PicaShaderHookLayout layout;
};

// The colours the combiner sees: the primary from the vertex stage, the secondary below.
inline constexpr float kUberFixtureSecondary[3] = {0.1f, 0.05f, 0.02f};
// Goes through std::to_string, which keeps six decimals: 0.25 becomes "0.250000" and loses
// nothing.
inline constexpr float kUberFixtureFogFactor = 0.25f;

inline UberFixture MakeUberFixture(const UberFixtureOptions& o) {
    using Frelk::RendererDuomar::PicaFragmentDepthOutput;
    using Frelk::RendererDuomar::PicaShaderHookFeature;
    using Frelk::RendererDuomar::PicaShaderHookPoint;
    UberFixture f;
    std::string& s = f.source;
    // A hook is the length of the text so far, so code inserted there lands between the piece just
    // appended and the next one.
    auto mark = [&](PicaShaderHookPoint point) { f.layout.hooks[static_cast<std::size_t>(point)] = s.size(); };
    s = "#version 450\n"
        "layout(location=0) in vec4 pica_primary_color;\n"
        "layout(location=1) in vec2 pica_texcoord0;\n"
        "layout(location=2) in vec2 pica_texcoord1;\n"
        "layout(location=3) in vec2 pica_texcoord2;\n"
        "layout(location=4) in float pica_texcoord0_w;\n"
        "layout(location=5) in vec4 pica_normquat;\n"
        "layout(location=6) in vec3 pica_view;\n";
    // The body never samples unit 0, so the sampler type can change here without touching any
    // other piece.
    s += o.integer_unit0 ? "layout(set=0,binding=1) uniform usampler2D pica_texture0;\n"
                         : "layout(set=0,binding=1) uniform sampler2D pica_texture0;\n";
    // In std140 the three vec4 take 48 bytes. The light arrays of lut_shadow add five arrays of
    // 128 bytes and one vec4, which makes 704, so a buffer sized for the short block does not
    // cover the long one.
    s += "layout(set=0,binding=2) uniform sampler2D pica_texture1;\n"
         "layout(set=0,binding=3) uniform sampler2D pica_texture2;\n"
         "layout(set=0,binding=4,std140) uniform PicaFragmentUniforms {\n"
         "    vec4 combiner_buffer_color;\n"
         "    vec4 fog_color;\n"
         "    vec4 texture_lod_bias;\n";
    // The native light arrays the generator declares with fragment lighting.
    if (o.lut_shadow)
        s += "    vec4 lighting_position[8];\n"
             "    vec4 lighting_spot_direction[8];\n"
             "    vec4 lighting_attenuation[8];\n"
             "    vec4 lighting_diffuse[8];\n"
             "    vec4 lighting_ambient[8];\n"
             "    vec4 lighting_global_ambient;\n";
    s += "} fragment_uniforms;\n"
         "layout(location=0) out vec4 pica_color;\n"
         "float pica_texture_lod(vec2 coord, vec2 size) {\n"
         "    vec2 scaled = coord * size;\n"
         "    vec2 delta = max(abs(dFdx(scaled)), abs(dFdy(scaled)));\n"
         "    return log2(max(max(delta.x, delta.y), 1.0e-8));\n"
         "}\n"
         // The generator's 8-bit rounding, which the surface lighting body applies to the lit colour.
         "vec3 byteround3(vec3 value) { return floor(value * 255.0 + 0.5) * (1.0 / 255.0); }\n";
    // Stand in for table lookups by returning x clamped to the table's range, so an input of 1.0
    // gives a shadow factor of 1.
    if (o.lut_shadow)
        s += "float pica_lighting_lut_unsigned(int table_index, float x) { return clamp(x, 0.0, 1.0); }\n"
             "float pica_lighting_lut_signed(int table_index, float x) { return clamp(x, -1.0, 1.0); }\n";
    if (o.ao_response) s += "vec3 wexor_ao_response_rgb = vec3(0.25, 0.5, 2.0);\n";
    s += "\n";
    mark(PicaShaderHookPoint::MainDeclaration);
    s += "void main() {";
    mark(PicaShaderHookPoint::MainBodyBegin);
    s += "\n    precise vec4 rounded_primary_color = pica_primary_color;\n"
         "    vec4 primary_fragment_color = vec4(0.0);\n"
         "    vec4 secondary_fragment_color = vec4(0.0);\n"
         "    vec4 combiner_buffer = vec4(0.0);\n"
         "    vec4 next_combiner_buffer = fragment_uniforms.combiner_buffer_color;\n"
         "    vec4 combiner_output = vec4(0.0);\n";
    if (o.normal) s += "    vec3 normal = normalize(vec3(0.0, 0.0, 1.0) + 0.0 * pica_view);\n";
    if (o.lut_shadow) s += "    vec4 pica_shadow_factor = vec4(pica_lighting_lut_unsigned(0, 1.0));\n";
    s += "    primary_fragment_color = vec4(0.5, 0.5, 0.5, 1.0);\n"
         "    secondary_fragment_color = vec4(" +
         std::to_string(kUberFixtureSecondary[0]) + ", " + std::to_string(kUberFixtureSecondary[1]) + ", " +
         std::to_string(kUberFixtureSecondary[2]) + ", 1.0);\n";
    mark(PicaShaderHookPoint::LightingExtension);
    // The terms multiplied by 0.0 keep the secondary colour and texture unit 1 in use without
    // changing the result. With a white primary the output is 0.5 grey with alpha 1, which the
    // discard below lets through.
    s += "    combiner_output = rounded_primary_color * primary_fragment_color + secondary_fragment_color * 0.0;\n"
         "    combiner_output += 0.0 * texture(pica_texture1, pica_texcoord1);\n"
         "    combiner_buffer = next_combiner_buffer;\n";
    mark(PicaShaderHookPoint::CombinerEnd);
    s += "    if (combiner_output.a < 0.0) discard;\n";
    mark(PicaShaderHookPoint::DepthEpilogue);
    // fog_factor comes into being after the DepthEpilogue hook, so only text inserted further down
    // can read it. The mix weights the combiner colour by 0.25 and the fog colour by 0.75.
    if (o.fog) {
        s += "    float fog_factor = " + std::to_string(kUberFixtureFogFactor) +
             ";\n"
             "    combiner_output.rgb = mix(fragment_uniforms.fog_color.rgb, combiner_output.rgb, fog_factor);\n";
    }
    s += "    float pica_depth = gl_FragCoord.z;\n";
    if (o.shader_depth) s += "    gl_FragDepth = pica_depth;\n";
    mark(PicaShaderHookPoint::ColorWrite);
    s += "    pica_color = combiner_output;\n";
    mark(PicaShaderHookPoint::MainBodyEnd);
    s += "}\n";
    f.layout.source_length = s.size();
    // lut_shadow and integer_unit0 set no feature bit, so the text is the only place where they
    // can be detected.
    f.layout.features = PicaShaderHookFeature::UsesView | PicaShaderHookFeature::UsesNormalQuaternion |
                        PicaShaderHookFeature::WritesColorAtLocation0 | PicaShaderHookFeature::UsesSecondaryColor;
    if (o.normal) f.layout.features |= static_cast<std::uint32_t>(PicaShaderHookFeature::UsesNormal);
    if (o.ao_response)
        f.layout.features |= static_cast<std::uint32_t>(PicaShaderHookFeature::AmbientOcclusionGuideReady);
    if (o.fog) f.layout.features |= static_cast<std::uint32_t>(PicaShaderHookFeature::HasFog);
    f.layout.outputs.valid = true;
    // Bit 0 of the mask stands for location 0. The primary location must be one of the mask's bits
    // or the request is rejected.
    f.layout.outputs.output_mask = 1;
    f.layout.outputs.primary_location = 0;
    f.layout.outputs.depth_output =
        o.shader_depth ? PicaFragmentDepthOutput::ShaderWritten : PicaFragmentDepthOutput::FixedFunction;
    return f;
}

}  // namespace wexor::test
