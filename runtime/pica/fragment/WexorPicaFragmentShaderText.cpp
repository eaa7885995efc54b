/*
 * Assembles GLSL by appending constant strings and a few generated lines to the caller's string.
 * Later pieces use names that earlier ones declare: the helpers read the samplers and
 * fragment_uniforms, the combiner fills locals of the preamble, and fog and output read pica_depth
 * from the depth piece. The parametric flag chooses between text that tests register words at run
 * time and text in which the plan has already settled the choice, so one plan must serve all the
 * calls for a shader. The lines that open and close main are left to the caller.
 */
#include "runtime/pica/fragment/WexorPicaFragmentShaderText.h"

#include <string_view>

#include "runtime/pica/lighting/PicaLightingProgram.h"
#include "runtime/pica/shaders/PicaTevProgram.h"
#include "runtime/pica/shaders/TevExpressions.h"

namespace WexorNativeGame {
namespace {

// The version directive has to lead the shader, so this piece goes first. The w of texture
// coordinate 0 is an input of its own because projective and shadow lookups divide by it.
constexpr std::string_view kInputs = R"glsl(#version 450

layout(location=0) in vec4 pica_primary_color;
layout(location=1) in vec2 pica_texcoord0;
layout(location=2) in vec2 pica_texcoord1;
layout(location=3) in vec2 pica_texcoord2;
layout(location=4) in float pica_texcoord0_w;
layout(location=5) in vec4 pica_normquat;
layout(location=6) in vec3 pica_view;
)glsl";

// The size is 2 * 16 + 224 * 16 = 3616 bytes, which must stay equal to the asserted size of
// WexorPicaProcTexProgram, as the record is copied over the block as it is.
constexpr std::string_view kProcTexProgramStruct = R"glsl(
struct PicaProcTexProgram {
    uvec4 registers[2];
    uvec4 lut[224];
};
)glsl";

// std140 puts "depth_scale", "depth_offset" and "w_buffering" in the 12 bytes after "alpha_reference",
// which is why the uniform record shifts by 12 bytes from "fog_color" to "shadow_bias_linear".
constexpr std::string_view kUniformBlockHead = R"glsl(layout(set=0,binding=4,std140) uniform PicaFragmentUniforms {
    vec4 tev_constants[6];
    vec4 combiner_buffer_color;
    int alpha_reference;
    float depth_scale;
    float depth_offset;
    int w_buffering;
    vec4 fog_color;
    vec4 fog_lut[64];
    vec4 texture_lod_bias;
    vec4 lighting_specular0[8];
    vec4 lighting_specular1[8];
    vec4 lighting_diffuse[8];
    vec4 lighting_ambient[8];
    vec4 lighting_position[8];
    vec4 lighting_spot_direction[8];
    vec4 lighting_attenuation[8];
    vec4 lighting_global_ambient;
    int shadow_texture_bias;
    int shadow_orthographic;
    float shadow_bias_constant;
    float shadow_bias_linear;
)glsl";

// These members start at block byte 2112, right after shadow_bias_linear, where record and block
// offsets agree again. fragment_control carries raw register words: fog control in x, alpha test
// in y, texture unit configuration in z and the parameters of texture 0 in w. The parametric tests
// below depend on that order.
constexpr std::string_view kUniformBlockParametric = R"glsl(    PicaTevProgram tev_program;
    PicaLightingProgram lighting_program;
    uvec4 fragment_control;
    PicaProcTexProgram proctex_program;
)glsl";

// The product and the sum are kept apart and exact so that no compiler fuses them: a value exactly
// halfway between two bytes must round the same way in every shader. Bytes become floats by the
// reciprocal multiplication the combiner library uses, so both modes give identical floats.
constexpr std::string_view kRounding = R"glsl(
vec3 byteround3(vec3 value) {
    precise vec3 scaled = value * 255.0;
    precise vec3 biased = scaled + 0.5;
    return floor(biased) * (1.0 / 255.0);
}

float byteround1(float value) {
    precise float scaled = value * 255.0;
    precise float biased = scaled + 0.5;
    return floor(biased) * (1.0 / 255.0);
}

float pica_texture_lod(vec2 coord, vec2 size) {
    vec2 scaled = coord * size;
    vec2 delta = max(abs(dFdx(scaled)), abs(dFdy(scaled)));
    float footprint = max(delta.x, delta.y);
    return footprint > 0.0 ? log2(footprint) : -128.0;
}
)glsl";

// A stored shadow texel holds the depth in bits 8-31 and the penumbra in bits 0-7. Texels outside the
// texture read as fully lit.
constexpr std::string_view kShadowSampling = R"glsl(
uvec2 pica_decode_shadow2d(uint pixel) {
    return uvec2(pixel >> 8u, pixel & 0xFFu);
}

float pica_compare_shadow2d(uint pixel, uint z) {
    uvec2 texel = pica_decode_shadow2d(pixel);
    return texel.x > z ? float(texel.y) / 255.0 : 0.0;
}

float pica_sample_shadow2d_texel(ivec2 coordinate, uint z) {
    ivec2 size = textureSize(pica_texture0, 0);
    if (any(lessThan(coordinate, ivec2(0))) || any(greaterThanEqual(coordinate, size))) {
        return 1.0;
    }
    return pica_compare_shadow2d(texelFetch(pica_texture0, coordinate, 0).r, z);
}

vec4 pica_sample_shadow2d(vec2 uv, float w) {
    if (fragment_uniforms.shadow_orthographic == 0) {
        uv /= w;
    }
    uint z = uint(max(0, int(min(abs(w), 1.0) * 16777215.0) - fragment_uniforms.shadow_texture_bias));
    vec2 coordinate = vec2(textureSize(pica_texture0, 0)) * uv - 0.5;
    ivec2 base = ivec2(floor(coordinate));
    vec2 weight = fract(coordinate);
    float t00 = pica_sample_shadow2d_texel(base, z);
    float t10 = pica_sample_shadow2d_texel(base + ivec2(1, 0), z);
    float t01 = pica_sample_shadow2d_texel(base + ivec2(0, 1), z);
    float t11 = pica_sample_shadow2d_texel(base + ivec2(1, 1), z);
    return vec4(mix(mix(t00, t01, weight.y), mix(t10, t11, weight.y), weight.x));
}
)glsl";

// A nearer fragment with no penumbra takes the texel's depth; one with a penumbra only darkens the
// stored penumbra, scaled down by the bias terms.
constexpr std::string_view kShadowOutput = R"glsl(
uint pica_encode_shadow2d(uvec2 value) {
    return (value.x << 8u) | value.y;
}

uint pica_update_shadow2d(uint pixel, uint depth24, uint penumbra8) {
    uvec2 stored = uvec2(pixel >> 8u, pixel & 0xFFu);
    if (depth24 < stored.x) {
        if (penumbra8 == 0u) {
            stored.x = depth24;
        } else {
            float divisor = fragment_uniforms.shadow_bias_constant +
                            fragment_uniforms.shadow_bias_linear * float(depth24) / float(stored.x);
            uint scaled = uint(float(penumbra8) / divisor);
            stored.y = min(scaled, stored.y);
        }
    }
    return pica_encode_shadow2d(stored);
}
)glsl";

// Writes the filtered lookup of one texture unit. The level is computed from the texel footprint
// and passed explicitly so that the bias can come from the uniform block: a footprint of 4 texels
// gives log2(4) = 2, plus the unit's bias.
std::string SampleTextureFunction(char unit, char lod_component) {
    std::string text =
        "\nvec4 pica_sample_textureN(vec2 coord) {\n"
        "    float lod = pica_texture_lod(coord, vec2(textureSize(pica_textureN, 0)));\n"
        "    return textureLod(pica_textureN, coord, lod + fragment_uniforms.texture_lod_bias.C);\n"
        "}\n";
    // N and C are placeholders, so neither capital may appear elsewhere in the template. Unit '1'
    // with component 'y' yields pica_sample_texture1 and texture_lod_bias.y.
    for (char& c : text) {
        if (c == 'N') c = unit;
        if (c == 'C') c = lod_component;
    }
    return text;
}

// The type sits in bits 28-30 of the parameter word. Type 3 is projective, and its vertical flip
// is done before the division: (w - t) / w equals 1 - t / w, so t = 0.5 with w = 2 gives 0.75.
// Other types that reach the last line flip with 1 - t directly.
constexpr std::string_view kParametricTexture0Plain = R"glsl(
vec4 pica_native_texture0(vec2 tc0) {
    uint type = (fragment_uniforms.fragment_control.w >> 28u) & 7u;
    if (type == 5u) {
        return vec4(0.0);
    }
    if (type == 3u) {
        return textureProj(pica_texture0, vec3(tc0.x, pica_texcoord0_w - tc0.y, pica_texcoord0_w));
    }
    return pica_sample_texture0(vec2(tc0.x, 1.0 - tc0.y));
}
)glsl";

// The coordinates go in unflipped, and the division by w is left to pica_sample_shadow2d, which
// skips it for orthographic shadows.
constexpr std::string_view kParametricTexture0Shadow = R"glsl(
vec4 pica_native_texture0(vec2 tc0) {
    return pica_sample_shadow2d(tc0, pica_texcoord0_w);
}
)glsl";

// Unit 3 is answered before the enable test, so its bit is not checked here. For units 0 to 2 the
// bit numbered like the unit must be set, else the result is zero. Bit 13 makes unit 2 reuse the
// coordinates of unit 1. pica_sample_proctex has to be declared earlier in the shader.
constexpr std::string_view kParametricTextureSelection = R"glsl(
vec4 pica_native_texture3() { return pica_sample_proctex(); }

vec4 pica_native_texture(uint unit, vec2 tc0, vec2 tc1, vec2 tc2) {
    if (unit == 3u) {
        return pica_native_texture3();
    }
    if ((fragment_uniforms.fragment_control.z & (1u << unit)) == 0u) {
        return vec4(0.0);
    }
    if (unit == 0u) {
        return pica_native_texture0(tc0);
    }
    if (unit == 1u) {
        return pica_sample_texture1(vec2(tc1.x, 1.0 - tc1.y));
    }
    vec2 tc = (fragment_uniforms.fragment_control.z & 0x2000u) != 0u ? tc1 : tc2;
    return pica_sample_texture2(vec2(tc.x, 1.0 - tc.y));
}
)glsl";

// The two fragment colours start at zero and keep that value when no lighting code assigns them.
// The buffer colour goes into next_combiner_buffer, not combiner_buffer, which starts at zero.
constexpr std::string_view kPreamble =
    R"glsl(    precise vec4 rounded_primary_color = vec4(byteround3(pica_primary_color.rgb), byteround1(pica_primary_color.a));
    vec4 primary_fragment_color = vec4(0.0);
    vec4 secondary_fragment_color = vec4(0.0);
    vec4 combiner_buffer = vec4(0.0);
    vec4 next_combiner_buffer = fragment_uniforms.combiner_buffer_color;
    vec4 combiner_output = vec4(0.0);
)glsl";

// This copies the lighting results by value, so the lighting statements must already have run.
constexpr std::string_view kParametricCombinerHead = R"glsl(    PicaTevInputs tev_inputs;
    tev_inputs.primary = rounded_primary_color;
    tev_inputs.primary_fragment = primary_fragment_color;
    tev_inputs.secondary_fragment = secondary_fragment_color;
    tev_inputs.buffer_color = fragment_uniforms.combiner_buffer_color;
    tev_inputs.constants = fragment_uniforms.tev_constants;
)glsl";

// The fog table holds (value, difference) pairs, two entries per vec4; the index is clamped to the 128
// entries so that no depth reads outside the table.
constexpr std::string_view kFogLookup = R"glsl(        float fog_i = clamp(floor(fog_index), 0.0, 127.0);
        int fog_entry = int(fog_i);
        vec4 fog_pair = fragment_uniforms.fog_lut[fog_entry >> 1];
        vec2 fog_value = (fog_entry & 1) == 0 ? fog_pair.xy : fog_pair.zw;
        fog_factor = clamp(fog_value.x + fog_value.y * (fog_index - fog_i), 0.0, 1.0);
        combiner_output.rgb = mix(fragment_uniforms.fog_color.rgb, combiner_output.rgb, fog_factor);
)glsl";

// Fragments that cover the same texel can race, so the update is a compare-and-swap loop. If
// another one changed the texel after it was read, the swap returns the newer value and the update
// is computed again from that; a plain store would lose the other result. The depth is scaled to
// 24 bits with truncation, so 0.5 becomes 8388607, and the penumbra comes from the green channel.
constexpr std::string_view kShadowMapWrite =
    R"glsl(    uint pica_shadow_depth = uint(clamp(pica_depth, 0.0, 1.0) * 16777215.0);
    uint pica_shadow_penumbra = uint(combiner_output.g * 255.0);
    ivec2 pica_shadow_coord = ivec2(gl_FragCoord.xy);
    uint pica_shadow_old = imageLoad(pica_shadow_buffer, pica_shadow_coord).r;
    while (true) {
        uint pica_shadow_new = pica_update_shadow2d(pica_shadow_old, pica_shadow_depth, pica_shadow_penumbra);
        uint pica_shadow_observed = imageAtomicCompSwap(pica_shadow_buffer, pica_shadow_coord, pica_shadow_old, pica_shadow_new);
        if (pica_shadow_observed == pica_shadow_old) {
            break;
        }
        pica_shadow_old = pica_shadow_observed;
    }
    pica_color = vec4(0.0);
)glsl";

}  // namespace

void AppendWexorPicaFragmentInterface(std::string& text, const WexorPicaFragmentTextPlan& plan) {
    text += kInputs;
    // Only the parametric members of the uniform block use the structs, so specialised text ends
    // here. They must precede the block that names them.
    if (!plan.parametric) return;
    text += Frelk::RendererDuomar::PicaTevProgramGlsl();
    text += Frelk::RendererDuomar::PicaLightingProgramGlslStruct();
    text += kProcTexProgramStruct;
}

void AppendWexorPicaFragmentResources(std::string& text, const WexorPicaFragmentTextPlan& plan) {
    text += '\n';
    // Shadow lookups take raw 32-bit texels apart by shifting, which needs an unsigned sampler; a
    // float sampler would not deliver those bits.
    text += plan.usampler_texture0 ? "layout(set=0,binding=1) uniform usampler2D pica_texture0;\n"
                                   : "layout(set=0,binding=1) uniform sampler2D pica_texture0;\n";
    text += "layout(set=0,binding=2) uniform sampler2D pica_texture1;\n";
    text += "layout(set=0,binding=3) uniform sampler2D pica_texture2;\n";
    // The head leaves the block open so that the parametric members can follow before the closing
    // line names the instance.
    text += kUniformBlockHead;
    if (plan.parametric) text += kUniformBlockParametric;
    text += "} fragment_uniforms;\n";
    if (plan.shadow_output) text += "layout(set=0,binding=5,r32ui) uniform uimage2D pica_shadow_buffer;\n";
    text += "layout(location=0) out vec4 pica_color;\n";
}

void AppendWexorPicaFragmentHelpers(std::string& text, const WexorPicaFragmentTextPlan& plan) {
    text += kRounding;
    // With an unsigned texture 0 and no shadow sampling, no texture 0 function is written at all,
    // because the filtered one expects float texels.
    if (plan.shadow_sampling) {
        text += kShadowSampling;
    } else if (!plan.usampler_texture0) {
        text += SampleTextureFunction('0', 'x');
    }
    text += SampleTextureFunction('1', 'y');
    text += SampleTextureFunction('2', 'z');
    if (plan.shadow_output) text += kShadowOutput;
}

void AppendWexorPicaParametricTextureFunctions(std::string& text, const WexorPicaFragmentTextPlan& plan) {
    // The shadow variant calls pica_sample_shadow2d, which the helpers contain only when
    // shadow_sampling is set, so a parametric plan with usampler_texture0 needs both flags.
    text += plan.usampler_texture0 ? kParametricTexture0Shadow : kParametricTexture0Plain;
    text += kParametricTextureSelection;
}

void AppendWexorPicaFragmentPreamble(std::string& text) {
    text += kPreamble;
}

void AppendWexorPicaParametricCombiner(std::string& text) {
    text += kParametricCombinerHead;
    // Samples up front each unit whose bit is set in control.y and gives zero to the rest. The
    // condition reads uniforms only, so neighbouring fragments take the same branch, as the
    // derivatives behind the level of detail require.
    for (char unit = '0'; unit <= '3'; ++unit) {
        // The digit is 1 << unit written as text: unit '3' gives '8', hence "& 8u" beside
        // "pica_native_texture(3u".
        const char mask = "1248"[unit - '0'];
        std::string line =
            "    tev_inputs.textures[K] = (fragment_uniforms.tev_program.control.y & Mu) != 0u "
            "? pica_native_texture(Ku, pica_texcoord0, pica_texcoord1, pica_texcoord2) : vec4(0.0);\n";
        for (char& c : line) {
            if (c == 'K') c = unit;
            if (c == 'M') c = mask;
        }
        text += line;
    }
    text += "    combiner_output = pica_evaluate_tev_resolved(fragment_uniforms.tev_program, tev_inputs);\n";
}

void AppendWexorPicaFragmentAlphaTest(std::string& text, const WexorPicaFragmentTextPlan& plan) {
    // Specialised text holds the one comparison the plan names, or nothing when the test is off.
    if (!plan.parametric) {
        if (!plan.alpha_test) return;
        text += "    int alpha_byte = int(combiner_output.a * 255.0);\n";
        text += "    if (" + AlphaDiscardCondition(plan.alpha_function) + ") discard;\n";
        return;
    }
    text += "    if ((fragment_uniforms.fragment_control.y & 1u) != 0u) {\n";
    text += "        int alpha_byte = int(combiner_output.a * 255.0);\n";
    text += "        switch ((fragment_uniforms.fragment_control.y >> 4u) & 7u) {\n";
    // The selector has three bits, so these eight cases cover every value and no default is
    // needed. A register word of 0x41 has the enable bit set and selects case 4.
    for (std::uint32_t function = 0; function < 8; ++function) {
        text += "        case " + std::to_string(function) + "u: if (" + AlphaDiscardCondition(function) +
                ") discard; break;\n";
    }
    text += "        }\n    }\n";
}

void AppendWexorPicaFragmentDepth(std::string& text, const WexorPicaFragmentTextPlan& plan) {
    text += "    float pica_z_over_w = -gl_FragCoord.z;\n";
    // The general formula with scale -1 and offset 0 gives this same value, since the negated
    // window depth is negated back.
    if (plan.raster_depth) {
        text += "    float pica_depth = gl_FragCoord.z;\n";
        return;
    }
    text += "    float pica_depth = pica_z_over_w * fragment_uniforms.depth_scale + fragment_uniforms.depth_offset;\n";
    // gl_FragCoord.w holds the reciprocal of the clip-space w, so this division multiplies by w:
    // with w = 4 it is 0.25 and the depth grows fourfold.
    text += "    if (fragment_uniforms.w_buffering != 0) {\n        pica_depth /= gl_FragCoord.w;\n    }\n";
}

// Both branches leave one brace open, which the shared tail closes after the lookup. A parametric
// plan always reports true, even though the shader may find another fog mode at run time;
// fog_factor is then still declared and stays 1.
bool AppendWexorPicaFragmentFog(std::string& text, const WexorPicaFragmentTextPlan& plan) {
    if (plan.parametric) {
        text += "    float fog_factor = 1.0;\n";
        text += "    if ((fragment_uniforms.fragment_control.x & 7u) == 5u) {\n";
        text +=
            "        float fog_index = ((fragment_uniforms.fragment_control.x & 0x10000u) != 0u ? 1.0 - pica_depth "
            ": pica_depth) * 128.0;\n";
    } else {
        if (!plan.fog) return false;
        text += "    float fog_factor = 1.0;\n    {\n";
        text += plan.fog_flip ? "        float fog_index = (1.0 - pica_depth) * 128.0;\n"
                              : "        float fog_index = pica_depth * 128.0;\n";
    }
    // A depth of 0.51171875 gives index 65.5, so entry 65 is read from fog_lut[32].zw and half its
    // difference is added. At depth 1 the index is 128 but the entry stays 127, which yields the
    // end of the last segment.
    text += kFogLookup;
    text += "    }\n";
    return true;
}

void AppendWexorPicaFragmentOutput(std::string& text, const WexorPicaFragmentTextPlan& plan) {
    // A shadow draw leaves its result in the storage image, so it writes neither gl_FragDepth nor
    // a meaningful colour.
    if (plan.shadow_output) {
        text += kShadowMapWrite;
        return;
    }
    // Without this write the rasterizer's own depth is used, which is the value pica_depth holds
    // under raster_depth.
    if (!plan.raster_depth) text += "    gl_FragDepth = pica_depth;\n";
    // Rounds to the nearest byte, halves upward: 0.5 becomes 128 / 255.
    text += "    pica_color = vec4(byteround3(combiner_output.rgb), byteround1(combiner_output.a));\n";
}

}  // namespace WexorNativeGame
