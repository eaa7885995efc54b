// The parametric procedural-texture library: the specialised sampler's steps over the raw registers and
// tables of "fragment_uniforms.proctex_program".

#include <string>

#include "runtime/pica/proctex/ProcTexNoiseGlsl.h"
#include "runtime/pica/proctex/WexorPicaProcTex.h"

namespace WexorNativeGame {
namespace {

// Register words: registers[0] = (0x080, 0x0A8, 0x0A9, 0x0AA), registers[1] = (0x0AB, 0x0AC, 0x0AD, 0).
// Table word i is component i & 3 of lut[i >> 2]: 0-127 noise, 128-255 colour map, 256-383 alpha map,
// 384-639 colour, 640-895 colour difference.
//
// pt_unorm decodes table values with the correctly rounded n / (2^bits - 1) that the specialised sampler
// writes as literals, not with a reciprocal multiply: the binary fraction of n / (2^bits - 1) repeats n,
// so the repeating pattern is built and rounded at the 24th bit (never a tie: the pattern never ends).
//
// Where the specialised sampler differs: a clamp mode above 4 yields 0 here (such states are refused
// before a shader is used), the entry point tests the enable bit, and non-finite 16-bit floats become
// the largest float of their sign (NaN positive), as the specialised literals do.
//
// As in the specialised sampler, no register state reads outside the tables: value indices are kept to
// 0..127, levels to 0..7, and colour indices (an 8-bit level offset plus a position up to width - 1,
// which can pass 255) wrap to 8 bits as the table upload wraps its entry index. The second level of the
// linear-between-levels filters is sampled only between levels, so the missing level 8 is never read.
// The level-of-detail clamp is written as min(max()), GLSL's definition of clamp(), which stays defined
// when the minimum level is above the maximum one.
constexpr std::string_view kLibraryHead = R"glsl(
#define PT fragment_uniforms.proctex_program

uint pt_word(int i) {
    return PT.lut[i >> 2][i & 3];
}

float pt_unorm(uint n, uint bits) {
    if (n == 0u) return 0.0;
    int leading = findMSB(n);
    uint pattern = n << uint(31 - leading);
    pattern |= pattern >> bits;
    pattern |= pattern >> (2u * bits);
    uint significand = (pattern >> 8u) + ((pattern >> 7u) & 1u);
    return uintBitsToFloat(((uint(leading + 127) - bits) << 23u) + (significand - 8388608u));
}

float pt_float16(uint raw) {
    raw &= 0xFFFFu;
    uint sign = (raw & 0x8000u) << 16u;
    if ((raw & 0x7FFFu) == 0u) return uintBitsToFloat(sign);
    uint exponent = (raw >> 10u) & 0x1Fu;
    if (exponent == 31u) {
        bool negative = sign != 0u && (raw & 0x3FFu) == 0u;
        return negative ? -3.402823466e+38 : 3.402823466e+38;
    }
    return uintBitsToFloat(sign | ((exponent + 112u) << 23u) | ((raw & 0x3FFu) << 13u));
}

float pt_value(int offset, float coord) {
    coord *= 128.0;
    float index = clamp(floor(coord), 0.0, 127.0);
    uint raw = pt_word(offset + (int(index) & 127));
    int delta = bitfieldExtract(int(raw), 12, 12);
    float value = pt_unorm(raw & 0xFFFu, 12u) + pt_unorm(uint(abs(delta)), 12u) * sign(float(delta)) * (coord - index);
    return clamp(value, 0.0, 1.0);
}

vec4 pt_color(uint raw) {
    return vec4(pt_unorm(raw & 0xFFu, 8u), pt_unorm((raw >> 8u) & 0xFFu, 8u), pt_unorm((raw >> 16u) & 0xFFu, 8u),
                pt_unorm(raw >> 24u, 8u));
}

vec4 pt_difference(uint raw) {
    int value = int(raw);
    return vec4(bitfieldExtract(value, 0, 8), bitfieldExtract(value, 8, 8), bitfieldExtract(value, 16, 8),
                bitfieldExtract(value, 24, 8)) * (2.0 / 255.0);
}

float pt_shift(float coord, uint mode, uint clamp_mode) {
    if (mode == 0u) return 0.0;
    float factor = clamp_mode == 3u ? 1.0 : 0.5;
    int offset = mode == 2u ? 1 : 0;
    return factor * float(((int(coord) + offset) / 2) % 2);
}

float pt_clamp(float v, uint mode) {
    switch (mode) {
    case 0u: return (v > 1.0) ? 0.0 : v;
    case 1u: return min(v, 1.0);
    case 2u: return fract(v);
    case 3u: return (int(v) % 2 == 0) ? fract(v) : 1.0 - fract(v);
    case 4u: return (v > 0.5) ? 1.0 : 0.0;
    default: return 0.0;
    }
}

float pt_combine(float u, float v, uint mode) {
    switch (mode) {
    case 0u: return u;
    case 1u: return u * u;
    case 2u: return v;
    case 3u: return v * v;
    case 4u: return (u + v) * 0.5;
    case 5u: return (u * u + v * v) * 0.5;
    case 6u: return min(sqrt(u * u + v * v), 1.0);
    case 7u: return min(u, v);
    case 8u: return max(u, v);
    case 9u: return min(((u + v) * 0.5 + sqrt(u * u + v * v)) * 0.5, 1.0);
    default: return 0.0;
    }
}

)glsl";

// pt_rand1, pt_rand2 and pt_noise come between the two halves.
constexpr std::string_view kLibraryTail = R"glsl(
vec4 pt_sample_color(float coord, int level) {
    const int high_level_offsets[4] = int[4](240, 248, 252, 254);
    level = clamp(level, 0, 7);
    int width = int(bitfieldExtract(PT.registers[1].y, 11, 8)) >> level;
    int offset = level < 4 ? int(bitfieldExtract(PT.registers[1].z, level * 8, 8)) : high_level_offsets[level - 4];
    coord *= float(width - 1);
    if ((PT.registers[1].y & 1u) != 0u) {
        int i = (int(coord) + offset) & 255;
        return pt_color(pt_word(384 + i)) + fract(coord) * pt_difference(pt_word(640 + i));
    }
    return pt_color(pt_word(384 + (int(round(coord + float(offset))) & 255)));
}

vec4 pica_proctex_evaluate(vec2 coordinates, vec2 duv) {
    uint control = PT.registers[0].y;
    uint levels = PT.registers[1].y;
    vec2 uv = abs(coordinates);
    float bias = pt_float16(bitfieldExtract(control, 20, 8) | (bitfieldExtract(levels, 19, 8) << 8u));
    float width = float(bitfieldExtract(levels, 11, 8));
    float lod = bias == 0.0 ? 0.0 : log2(abs(width * bias) * (duv.x + duv.y));
    float lod_high = min(float(bitfieldExtract(levels, 7, 4)), 7.0);
    lod = min(max(lod, float(bitfieldExtract(levels, 3, 4))), lod_high);
    uint u_clamp = bitfieldExtract(control, 0, 3);
    uint v_clamp = bitfieldExtract(control, 3, 3);
    float u_shift = pt_shift(uv.y, bitfieldExtract(control, 16, 2), u_clamp);
    float v_shift = pt_shift(uv.x, bitfieldExtract(control, 18, 2), v_clamp);
    if ((control & 0x8000u) != 0u) {
        vec2 amplitude = vec2(bitfieldExtract(int(PT.registers[0].z), 0, 16),
                              bitfieldExtract(int(PT.registers[0].w), 0, 16)) / 4095.0;
        uv = abs(uv + amplitude * pt_noise(uv));
    }
    float u = pt_clamp(uv.x + u_shift, u_clamp);
    float v = pt_clamp(uv.y + v_shift, v_clamp);
    float coord = pt_value(128, pt_combine(u, v, bitfieldExtract(control, 6, 4)));
    uint filter_mode = levels & 7u;
    vec4 color;
    if (filter_mode <= 1u) {
        color = pt_sample_color(coord, 0);
    } else if (filter_mode <= 3u) {
        color = pt_sample_color(coord, int(round(lod)));
    } else {
        color = pt_sample_color(coord, int(lod));
        if (fract(lod) != 0.0) color = mix(color, pt_sample_color(coord, int(lod) + 1), fract(lod));
    }
    if ((control & 0x4000u) != 0u) color.a = pt_value(256, pt_combine(u, v, bitfieldExtract(control, 10, 4)));
    return color;
}

vec4 pica_sample_proctex() {
    uint unit = PT.registers[0].x;
    if ((unit & 0x400u) == 0u) return vec4(0.0);
    uint source = bitfieldExtract(unit, 8, 2);
    vec2 uv = source == 1u ? pica_texcoord1 : (source == 2u ? pica_texcoord2 : pica_texcoord0);
    vec2 a = abs(uv);
    return pica_proctex_evaluate(uv, max(abs(dFdx(a)), abs(dFdy(a))));
}

#undef PT
)glsl";

// Frequency from register 0x0AB, phase from the high halves of registers 0x0A9 and 0x0AA.
constexpr ProcTexNoiseGlslNames kNoiseNames = {
    .rand1 = "pt_rand1",
    .rand2 = "pt_rand2",
    .noise = "pt_noise",
    .frequency = "vec2(pt_float16(PT.registers[1].x), pt_float16(PT.registers[1].x >> 16u))",
    .phase = "vec2(pt_float16(PT.registers[0].z >> 16u), pt_float16(PT.registers[0].w >> 16u))",
    .lookup = "pt_value"};

}  // namespace

std::string_view WexorPicaProcTexLibraryGlsl() {
    static const std::string library =
        std::string(kLibraryHead) + ProcTexNoiseGlsl(kNoiseNames) + std::string(kLibraryTail);
    return library;
}

}  // namespace WexorNativeGame
