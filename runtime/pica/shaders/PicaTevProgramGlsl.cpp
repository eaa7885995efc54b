// The GLSL library that evaluates a combiner program from uniforms.

#include "runtime/pica/shaders/PicaTevProgram.h"

namespace Frelk::RendererDuomar {
namespace {

// Mirrors EvaluatePicaTevProgram step for step. The three operands of a stage are fetched by three calls
// with constant indices so that no local array is indexed with a variable (some shader compilers spill
// such arrays to memory). Add signed of two byte values always lands exactly halfway between two bytes,
// where the last bit of every operand decides the rounding; so the arithmetic is precise (no
// reassociation or fusion) and bytes become floats by a multiplication, which Vulkan rounds correctly,
// where a division may be off by an ulp or two. The CPU evaluation takes the same steps.
constexpr std::string_view kPicaTevProgramGlsl = R"glsl(
struct PicaTevProgram {
    uvec4 stages[6];
    uvec4 control;
};

struct PicaTevInputs {
    vec4 primary;
    vec4 primary_fragment;
    vec4 secondary_fragment;
    vec4 textures[4];
    vec4 constants[6];
    vec4 buffer_color;
};

vec4 pica_tev_round(vec4 value) {
    precise vec4 scaled = value * 255.0 + 0.5;
    precise vec4 rounded = floor(scaled) * (1.0 / 255.0);
    return rounded;
}

vec4 pica_tev_source(uint selector, int stage, PicaTevInputs inputs, vec4 combiner_buffer, vec4 previous) {
    switch (selector) {
    case 0u: return inputs.primary;
    case 1u: return inputs.primary_fragment;
    case 2u: return inputs.secondary_fragment;
    case 3u: return inputs.textures[0];
    case 4u: return inputs.textures[1];
    case 5u: return inputs.textures[2];
    case 6u: return inputs.textures[3];
    case 13u: return combiner_buffer;
    case 14u: return inputs.constants[stage];
    case 15u: return previous;
    default: return vec4(0.0);
    }
}

vec3 pica_tev_color_operand(vec4 value, uint op) {
    vec3 picked;
    switch (op & 14u) {
    case 0u: picked = value.rgb; break;
    case 2u: picked = value.aaa; break;
    case 4u: picked = value.rrr; break;
    case 8u: picked = value.ggg; break;
    case 12u: picked = value.bbb; break;
    default: return vec3(0.0);
    }
    precise vec3 inverted = vec3(1.0) - picked;
    return (op & 1u) != 0u ? inverted : picked;
}

float pica_tev_alpha_operand(vec4 value, uint op) {
    float picked;
    switch ((op >> 1u) & 3u) {
    case 0u: picked = value.a; break;
    case 1u: picked = value.r; break;
    case 2u: picked = value.g; break;
    default: picked = value.b; break;
    }
    precise float inverted = 1.0 - picked;
    return (op & 1u) != 0u ? inverted : picked;
}

vec4 pica_tev_operation(uint op, vec4 a, vec4 b, vec4 c) {
    precise vec4 result;
    switch (op) {
    case 0u: result = a; break;
    case 1u: result = a * b; break;
    case 2u: result = a + b; break;
    case 3u: result = a + b - vec4(0.5); break;
    case 4u: result = mix(b, a, c); break;
    case 5u: result = a - b; break;
    case 6u:
    case 7u: result = vec4(dot(a.rgb - vec3(0.5), b.rgb - vec3(0.5)) * 4.0); break;
    case 8u: result = fma(a, b, c); break;
    case 9u: result = min(a + b, vec4(1.0)) * c; break;
    default: result = vec4(0.0); break;
    }
    return result;
}

void pica_tev_input(uvec4 words, int stage, uint input_index, PicaTevInputs inputs, vec4 combiner_buffer,
                    vec4 previous, out vec4 color, out vec4 alpha_value) {
    uint shift = input_index * 4u;
    uint color_source = (words.x >> shift) & 15u;
    uint alpha_source = (words.x >> (16u + shift)) & 15u;
    if (stage == 0 && input_index < 2u) {
        if (color_source == 15u) color_source = (words.x >> 8u) & 15u;
        if (alpha_source == 15u) alpha_source = (words.x >> 24u) & 15u;
    }
    vec4 color_value = pica_tev_source(color_source, stage, inputs, combiner_buffer, previous);
    vec4 alpha_source_value = pica_tev_source(alpha_source, stage, inputs, combiner_buffer, previous);
    color = vec4(pica_tev_color_operand(color_value, (words.y >> shift) & 15u), 0.0);
    alpha_value = vec4(pica_tev_alpha_operand(alpha_source_value, (words.y >> (12u + shift)) & 7u));
}

vec4 pica_evaluate_tev_resolved(PicaTevProgram program, PicaTevInputs inputs) {
    vec4 combiner_buffer = vec4(0.0);
    vec4 next_combiner_buffer = inputs.buffer_color;
    vec4 previous = vec4(0.0);
    for (int stage = 0; stage < 6; ++stage) {
        uvec4 words = program.stages[stage];
        vec4 color0;
        vec4 color1;
        vec4 color2;
        vec4 alpha0;
        vec4 alpha1;
        vec4 alpha2;
        pica_tev_input(words, stage, 0u, inputs, combiner_buffer, previous, color0, alpha0);
        pica_tev_input(words, stage, 1u, inputs, combiner_buffer, previous, color1, alpha1);
        pica_tev_input(words, stage, 2u, inputs, combiner_buffer, previous, color2, alpha2);
        uint color_op = words.z & 15u;
        uint alpha_op = (words.z >> 16u) & 15u;
        vec3 color = pica_tev_round(clamp(pica_tev_operation(color_op, color0, color1, color2), 0.0, 1.0)).rgb;
        float alpha = color_op == 7u
            ? color.r
            : pica_tev_round(clamp(pica_tev_operation(alpha_op, alpha0, alpha1, alpha2), 0.0, 1.0)).r;
        uint color_scale = words.w & 3u;
        uint alpha_scale = (words.w >> 16u) & 3u;
        float color_factor = color_scale == 3u ? 1.0 : float(1u << color_scale);
        float alpha_factor = alpha_scale == 3u ? 1.0 : float(1u << alpha_scale);
        previous = clamp(vec4(color * color_factor, alpha * alpha_factor), 0.0, 1.0);
        combiner_buffer = next_combiner_buffer;
        if (stage < 4) {
            if ((program.control.x & (256u << uint(stage))) != 0u) next_combiner_buffer.rgb = previous.rgb;
            if ((program.control.x & (4096u << uint(stage))) != 0u) next_combiner_buffer.a = previous.a;
        }
    }
    return previous;
}

vec4 pica_evaluate_tev(PicaTevProgram program, PicaTevInputs inputs) {
    inputs.primary = pica_tev_round(inputs.primary);
    return pica_evaluate_tev_resolved(program, inputs);
}
)glsl";

}  // namespace

std::string_view PicaTevProgramGlsl() {
    return kPicaTevProgramGlsl;
}

}  // namespace Frelk::RendererDuomar
