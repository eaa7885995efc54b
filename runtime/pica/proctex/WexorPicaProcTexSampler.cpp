// The specialised procedural-texture sampler: one draw's configuration and tables baked into GLSL.

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <string>

#include "runtime/pica/decoding/WexorPicaRegisters.h"
#include "runtime/pica/proctex/ProcTexNoiseGlsl.h"
#include "runtime/pica/proctex/WexorPicaProcTex.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint16_t kTextureUnitConfigRegister = WexorPicaRegister::kTextureUnitConfig;
constexpr std::uint16_t kControlRegister = WexorPicaRegister::kProcTexFirst;
constexpr std::uint16_t kNoiseURegister = 0x0A9;
constexpr std::uint16_t kNoiseVRegister = 0x0AA;
constexpr std::uint16_t kNoiseFrequencyRegister = 0x0AB;
constexpr std::uint16_t kLevelRegister = 0x0AC;
constexpr std::uint16_t kLevelOffsetRegister = 0x0AD;

// The decoded registers, in register order.
struct ProcTexConfig {
    std::uint8_t enabled = 0;
    std::uint8_t separate_alpha = 0;
    std::uint8_t noise_enabled = 0;
    std::uint8_t coordinate_source = 0;
    std::uint8_t u_clamp = 0;
    std::uint8_t v_clamp = 0;
    std::uint8_t color_combiner = 0;
    std::uint8_t alpha_combiner = 0;
    std::uint8_t u_shift = 0;
    std::uint8_t v_shift = 0;
    // 0 and 1 stay on level 0, 2 and 3 round to one level, 4 and 5 blend two levels; the odd value
    // of each pair also interpolates between entries. Values 6 and 7 fit the field but fail
    // validation.
    std::uint8_t filter = 0;
    std::uint8_t lod_min = 0;
    std::uint8_t lod_max = 0;
    std::uint8_t lut_width = 0;
    std::array<std::uint8_t, 4> lut_offsets{};
    float bias = 0.0f;
    std::array<float, 2> noise_frequency{};  // u, v
    std::array<float, 2> noise_amplitude{};
    std::array<float, 2> noise_phase{};
};

// The result is a byte, so `count` must not exceed 8: a wider field would lose its upper bits in
// the cast.
std::uint8_t Field(std::uint32_t word, unsigned low, unsigned count) {
    return static_cast<std::uint8_t>((word >> low) & ((1u << count) - 1));
}

// The unit's 16-bit float: like binary16, except that exponent 0 is read as a normal number
// (2^-15 x (1 + mantissa / 1024)) and only an all-zero magnitude is zero.
float DecodeProcTexFloat16(std::uint32_t raw) {
    const std::uint32_t sign = (raw & 0x8000u) << 16;
    // On the normal path below, an all-zero magnitude would come out as 2^-15. The sign is kept,
    // so 0x8000 gives -0.0.
    if ((raw & 0x7FFFu) == 0) return std::bit_cast<float>(sign);
    const std::uint32_t exponent = (raw >> 10) & 0x1Fu;
    const std::uint32_t mantissa = raw & 0x3FFu;
    // Adding 112 moves the exponent from bias 15 to bias 127, and the shift by 13 aligns the
    // 10-bit mantissa with the 23-bit one. 0x3C00 has exponent 15 and mantissa 0, which gives 127
    // and so 1.0. Exponent 31 becomes 255, so infinities and NaN survive until FloatLiteral
    // replaces them.
    return std::bit_cast<float>(sign | (exponent == 31 ? 255u : exponent + 112u) << 23 | mantissa << 13);
}

// Bits 0-15 of `word`, signed, divided by 4095.
float NoiseAmplitude(std::uint32_t word) {
    // The 16-bit cast does the sign extension: 0xFFFF becomes -1 and yields -1/4095. The result
    // spans about -8 to 8, not -1 to 1.
    return static_cast<float>(static_cast<std::int16_t>(word & 0xFFFFu)) / 4095.0f;
}

// Splits the registers without rejecting anything. ValidateProcTexConfig has to pass before the
// values reach the GLSL writers, because several fields can hold more values than those writers
// handle.
ProcTexConfig DecodeProcTexConfig(const WexorPicaDrawPacket& packet) {
    const auto& registers = packet.registers;
    const std::uint32_t unit = registers[kTextureUnitConfigRegister];
    const std::uint32_t control = registers[kControlRegister];
    const std::uint32_t levels = registers[kLevelRegister];
    ProcTexConfig config;
    config.enabled = Field(unit, 10, 1);
    config.coordinate_source = Field(unit, 8, 2);
    config.u_clamp = Field(control, 0, 3);
    config.v_clamp = Field(control, 3, 3);
    config.color_combiner = Field(control, 6, 4);
    config.alpha_combiner = Field(control, 10, 4);
    config.separate_alpha = Field(control, 14, 1);
    config.noise_enabled = Field(control, 15, 1);
    config.u_shift = Field(control, 16, 2);
    config.v_shift = Field(control, 18, 2);
    config.filter = Field(levels, 0, 3);
    config.lod_min = Field(levels, 3, 4);
    config.lod_max = Field(levels, 7, 4);
    config.lut_width = Field(levels, 11, 8);
    for (unsigned level = 0; level < 4; ++level)
        config.lut_offsets[level] = Field(registers[kLevelOffsetRegister], 8 * level, 8);
    // The bias is split over two registers: bits 19-26 of the level register are its high byte,
    // bits 20-27 of the control register its low byte. High 0x3C and low 0x00 make 0x3C00, which
    // is 1.0.
    config.bias = DecodeProcTexFloat16(std::uint32_t{Field(levels, 19, 8)} << 8 | Field(control, 20, 8));
    const std::uint32_t noise_u = registers[kNoiseURegister];
    const std::uint32_t noise_v = registers[kNoiseVRegister];
    const std::uint32_t frequency = registers[kNoiseFrequencyRegister];
    config.noise_frequency = {DecodeProcTexFloat16(frequency & 0xFFFFu), DecodeProcTexFloat16(frequency >> 16)};
    config.noise_amplitude = {NoiseAmplitude(noise_u), NoiseAmplitude(noise_v)};
    config.noise_phase = {DecodeProcTexFloat16(noise_u >> 16), DecodeProcTexFloat16(noise_v >> 16)};
    return config;
}

// The limits match the cases the GLSL writers handle, so a new mode needs a change in both places.
// The level limits are not checked because AppendLevelOfDetail caps them. `error` may be null and
// is written only on failure.
bool ValidateProcTexConfig(const ProcTexConfig& config, std::string* error) {
    if (config.enabled == 0) return true;
    // An alpha combiner above 9 is accepted without separate alpha, since its expression is then
    // not emitted. A width of 0 would scale the level 0 coordinate by -1.
    const bool valid = config.u_clamp <= 4 && config.v_clamp <= 4 && config.color_combiner <= 9 &&
                       (config.alpha_combiner <= 9 || config.separate_alpha == 0) && config.u_shift <= 2 &&
                       config.v_shift <= 2 && config.filter <= 5 && config.lut_width != 0;
    if (valid) return true;
    if (error != nullptr) {
        const auto number = [](std::uint8_t value) { return std::to_string(value); };
        *error = "PICA procedural texture configuration is invalid: clamp=" + number(config.u_clamp) + "," +
                 number(config.v_clamp) + " combiner=" + number(config.color_combiner) + "," +
                 number(config.alpha_combiner) + " shift=" + number(config.u_shift) + "," + number(config.v_shift) +
                 " filter=" + number(config.filter) + " width=" + number(config.lut_width);
    }
    return false;
}

// Exponent notation with nine decimals ("1.000000000e+00"), which reads back as the same float, written
// by std::to_chars so that no locale can put a comma into the GLSL. Infinities and NaN have no GLSL
// literal and become the largest float of their sign (NaN counts as positive).
std::string FloatLiteral(float value) {
    if (!std::isfinite(value)) return value < 0.0f ? "-3.402823466e+38" : "3.402823466e+38";
    char buffer[32];
    // The longest text, such as "-3.402823466e+38", has 16 characters, so the buffer cannot run
    // out and the status needs no test. to_chars writes no terminator, hence the end pointer
    // below.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific, 9);
    return std::string(buffer, result.ptr);
}

std::string Vec2Literal(float x, float y) {
    return "vec2(" + FloatLiteral(x) + "," + FloatLiteral(y) + ")";
}

// The 384 entries of the noise, colour-map and alpha-map tables: value (bits 0-11) and difference to the
// next entry (bits 12-23, signed), each divided by 4095.
void AppendValueLuts(std::string& text, const WexorPicaProcTexLutState& tables) {
    text += "const vec2 pica_proctex_value_lut[384] = vec2[384](\n";
    int written = 0;
    for (const auto* table : {&tables.noise, &tables.color_map, &tables.alpha_map}) {
        for (const std::uint32_t entry : *table) {
            const auto value = static_cast<float>(entry & 0xFFFu);
            // Bit 23 is the sign of the 12-bit difference: 0xFFF becomes 4095 - 4096 = -1, and
            // 0x800 becomes -2048.
            const int difference = static_cast<int>((entry >> 12) & 0xFFFu) - ((entry & 0x800000u) != 0 ? 4096 : 0);
            text += Vec2Literal(value / 4095.0f, static_cast<float>(difference) / 4095.0f);
            text += ++written < 384 ? ",\n" : "\n";
        }
    }
    text += ");\n";
}

// A 256-entry table of four bytes per entry, red in the low byte; `scale` turns a byte into a float.
template <typename Scale>
void AppendColorLut(std::string& text, const char* name, const std::array<std::uint32_t, 256>& table, Scale scale) {
    text += std::string("const vec4 ") + name + "[256] = vec4[256](\n";
    for (std::size_t i = 0; i < table.size(); ++i) {
        text += "vec4(";
        for (unsigned channel = 0; channel < 4; ++channel) {
            if (channel != 0) text += ",";
            text += FloatLiteral(scale(static_cast<std::uint8_t>(table[i] >> (8 * channel))));
        }
        text += i + 1 < table.size() ? "),\n" : ")\n";
    }
    text += ");\n";
}

void AppendTables(std::string& text, const WexorPicaProcTexLutState& tables) {
    AppendValueLuts(text, tables);
    AppendColorLut(text, "pica_proctex_color_lut", tables.color,
                   [](std::uint8_t byte) { return static_cast<float>(byte) / 255.0f; });
    // The single-precision constant nearest 2/255.
    constexpr float kDifferenceScale = 2.0f / 255.0f;
    // Difference bytes are signed and count in steps of 2/255, twice the step of the colour table:
    // 0x7F gives 254/255 and 0xFF gives -2/255.
    AppendColorLut(text, "pica_proctex_color_diff_lut", tables.color_difference, [](std::uint8_t byte) {
        return static_cast<float>(static_cast<std::int8_t>(byte)) * kDifferenceScale;
    });
}

// Offsets 0, 128 and 256 select the noise, colour-map and alpha-map tables.
constexpr const char* kLookupValueGlsl = R"glsl(float pica_proctex_lookup_value(int offset, float coord) {
    float k = coord * 128.0;
    float i = clamp(floor(k), 0.0, 127.0);
    float f = k - i;
    vec2 entry = pica_proctex_value_lut[(int(i) & 127) + offset];
    return clamp(entry.x + entry.y * f, 0.0, 1.0);
}
)glsl";

// The amplitude is declared here but not passed to ProcTexNoiseGlsl; AppendSampleEntry applies it
// to the noise coefficient. The lookup function must already be in the text, because the noise
// code is given its name.
void AppendNoise(std::string& text, const ProcTexConfig& config) {
    text += "const vec2 pica_proctex_noise_f = " + Vec2Literal(config.noise_frequency[0], config.noise_frequency[1]) +
            ";\n";
    text += "const vec2 pica_proctex_noise_a = " + Vec2Literal(config.noise_amplitude[0], config.noise_amplitude[1]) +
            ";\n";
    text += "const vec2 pica_proctex_noise_p = " + Vec2Literal(config.noise_phase[0], config.noise_phase[1]) + ";\n";
    text += ProcTexNoiseGlsl({.rand1 = "pica_proctex_noise_rand_1d",
                              .rand2 = "pica_proctex_noise_rand_2d",
                              .noise = "pica_proctex_noise_coef",
                              .frequency = "pica_proctex_noise_f",
                              .phase = "pica_proctex_noise_p",
                              .lookup = "pica_proctex_lookup_value"});
}

bool FilterIsLinearWithinLevel(std::uint8_t filter) {
    return filter == 1 || filter == 3 || filter == 5;
}

void AppendSampleColor(std::string& text, const ProcTexConfig& config) {
    text += "vec4 pica_sample_proctex_color(float lut_coord, int level) {\n";
    text += "    const int offsets[8] = int[8](";
    for (const std::uint8_t offset : config.lut_offsets)
        text += std::to_string(offset) + ", ";
    // Levels 4 to 7 start at fixed entries. With a width of 128 they have 8, 4, 2 and 1 entries,
    // which occupy 240-247, 248-251, 252-253 and 254.
    text += "240, 248, 252, 254);\n";
    // Only a NaN level of detail (an infinite bias over constant coordinates) leaves 0..7.
    text += "    level = clamp(level, 0, 7);\n";
    text += "    int width = " + std::to_string(config.lut_width) + " >> level;\n";
    // Maps 0..1 onto the first to last entry of the level: width 128 at level 2 leaves 32 entries,
    // so 1.0 becomes 31.
    text += "    lut_coord *= float(width - 1);\n";
    // An index is an 8-bit level offset plus a position up to width - 1, so it can pass 255; it wraps to
    // 8 bits as the table upload wraps its entry index.
    if (FilterIsLinearWithinLevel(config.filter)) {
        // Position 10.25 with offset 0 reads entry 10 and adds a quarter of difference 10. Offset
        // 240 with position 31 gives 271, which wraps to 15.
        text += "    int index = (int(lut_coord) + offsets[level]) & 255;\n";
        text += "    return pica_proctex_color_lut[index] + fract(lut_coord) * pica_proctex_color_diff_lut[index];\n";
    } else {
        text += "    return pica_proctex_color_lut[int(round(lut_coord + float(offsets[level]))) & 255];\n";
    }
    text += "}\n";
}

// Builds an offset that switches on and off with the integer part of the other coordinate. For the
// periodic clamp modes it is half a period: mirroring (3) repeats every 2.0 and moves by 1.0,
// plain repetition (2) repeats every 1.0 and moves by 0.5.
std::string ShiftExpression(const std::string& coordinate, std::uint8_t shift, std::uint8_t clamp) {
    if (shift == 0) return "0.0";
    const std::string factor = clamp == 3 ? "1.0" : "0.5";
    // Integer parts 0, 1, 2, 3, 4 switch the offset 0, 1, 1, 0, 0 here, and 0, 0, 1, 1, 0 in the
    // form below.
    if (shift == 2) return factor + " * float(((int(" + coordinate + ") + 1) / 2) % 2)";
    return factor + " * float((int(" + coordinate + ") / 2) % 2)";
}

// No mode handles negative input. AppendSampleEntry guarantees that by taking abs() of the
// coordinates and adding shifts that are zero or positive.
void AppendClamp(std::string& text, const std::string& variable, std::uint8_t clamp) {
    const std::string& v = variable;
    switch (clamp) {
        case 0:
            text += "    " + v + " = (" + v + " > 1.0) ? 0.0 : " + v + ";\n";
            break;
        case 1:
            text += "    " + v + " = min(" + v + ", 1.0);\n";
            break;
        case 2:
            text += "    " + v + " = fract(" + v + ");\n";
            break;
        case 3:
            // Odd integer parts run backwards: 1.25 gives 0.75, while 2.25 gives 0.25.
            text += "    " + v + " = (int(" + v + ") % 2 == 0) ? fract(" + v + ") : 1.0 - fract(" + v + ");\n";
            break;
        case 4:
            text += "    " + v + " = (" + v + " > 0.5) ? 1.0 : 0.0;\n";
            break;
        default:
            break;
    }
}

// The text names the GLSL locals u and v, so it must be placed after AppendSampleEntry has
// declared and clamped them. Modes 6 and 9 need their cap: u = v = 1 would give about 1.414 and
// 1.207.
std::string CombinerExpression(std::uint8_t combiner) {
    switch (combiner) {
        case 0:
            return "u";
        case 1:
            return "(u * u)";
        case 2:
            return "v";
        case 3:
            return "(v * v)";
        case 4:
            return "((u + v) * 0.5)";
        case 5:
            return "((u * u + v * v) * 0.5)";
        case 6:
            return "min(sqrt(u * u + v * v), 1.0)";
        case 7:
            return "min(u, v)";
        case 8:
            return "max(u, v)";
        case 9:
            return "min(((u + v) * 0.5 + sqrt(u * u + v * v)) * 0.5, 1.0)";
        default:
            return "0.0";
    }
}

// Reads `duv`, which must be declared earlier in the function. Width 128, bias 1.0 and derivatives
// adding up to 1/32 give log2(4) = 2. A zero bias gives 0, which the minimum level can still
// raise.
void AppendLevelOfDetail(std::string& text, const ProcTexConfig& config) {
    text += "    const float proctex_bias = " + FloatLiteral(config.bias) + ";\n";
    text += "    float lod = proctex_bias == 0.0 ? 0.0 : log2(abs(float(" + std::to_string(config.lut_width) +
            ") * proctex_bias) * (duv.x + duv.y));\n";
    // clamp() as GLSL defines it, min(max(lod, low), high), written out: clamp itself is undefined when the
    // minimum level is above the maximum one.
    const float high = static_cast<float>(std::min<std::uint8_t>(config.lod_max, 7));
    // The maximum is capped at 7, the last of the eight level offsets, as its 4-bit field reaches
    // 15. When the limits cross, the maximum wins: min(max(lod, 5), 3) is 3.
    text += "    lod = min(max(lod, " + FloatLiteral(static_cast<float>(config.lod_min)) + "), " + FloatLiteral(high) +
            ");\n";
}

void AppendFinalColor(std::string& text, const ProcTexConfig& config) {
    if (config.filter <= 1) {
        text += "    vec4 final_color = pica_sample_proctex_color(lut_coord, 0);\n";
    } else if (config.filter <= 3) {
        text += "    vec4 final_color = pica_sample_proctex_color(lut_coord, int(round(lod)));\n";
    } else {
        // At a whole level no second level is sampled: level 7 has no level 8 after it.
        text += "    vec4 final_color = pica_sample_proctex_color(lut_coord, int(lod));\n";
        text += "    if (fract(lod) != 0.0) {\n";
        // A numeric lod with a fraction is below 7 here, so the second level is at most 7. A lod
        // of 2.25 mixes 75% of level 2 with 25% of level 3.
        text +=
            "        final_color = mix(final_color, pica_sample_proctex_color(lut_coord, int(lod) + 1), "
            "fract(lod));\n";
        text += "    }\n";
    }
}

// The order of the emitted steps matters. Derivatives and shifts are taken from the coordinates
// before noise moves them; then noise, shift and clamp are applied in turn, and the combiners see
// the clamped u and v.
void AppendSampleEntry(std::string& text, const ProcTexConfig& config) {
    const int source = config.coordinate_source == 3 ? 0 : config.coordinate_source;
    text += "vec4 pica_sample_proctex() {\n";
    text += "    vec2 uv = abs(pica_texcoord" + std::to_string(source) + ");\n";
    // Keeps the larger screen derivative per coordinate. Taking it before the clamp keeps the
    // jumps of fract() from raising the level of detail.
    text += "    vec2 duv = max(abs(dFdx(uv)), abs(dFdy(uv)));\n";
    AppendLevelOfDetail(text, config);
    // The u shift depends on the v coordinate and the other way round.
    text += "    float u_shift = " + ShiftExpression("uv.y", config.u_shift, config.u_clamp) + ";\n";
    text += "    float v_shift = " + ShiftExpression("uv.x", config.v_shift, config.v_clamp) + ";\n";
    if (config.noise_enabled != 0) text += "    uv = abs(uv + pica_proctex_noise_a * pica_proctex_noise_coef(uv));\n";
    text += "    float u = uv.x + u_shift;\n";
    text += "    float v = uv.y + v_shift;\n";
    AppendClamp(text, "u", config.u_clamp);
    AppendClamp(text, "v", config.v_clamp);
    // A combined value of 1.0 gives k = 128, index 127 and fraction 1.0 in the lookup, so the
    // result is the last colour-map entry plus its difference.
    text +=
        "    float lut_coord = pica_proctex_lookup_value(128, " + CombinerExpression(config.color_combiner) + ");\n";
    AppendFinalColor(text, config);
    if (config.separate_alpha != 0) {
        text += "    float final_alpha = pica_proctex_lookup_value(256, " + CombinerExpression(config.alpha_combiner) +
                ");\n";
        text += "    return vec4(final_color.rgb, final_alpha);\n";
    } else {
        text += "    return final_color;\n";
    }
    text += "}\n";
}

}  // namespace

// A disabled unit counts as supported.
bool WexorPicaProceduralTextureConfigurationSupported(const WexorPicaDrawPacket& packet) {
    return ValidateProcTexConfig(DecodeProcTexConfig(packet), nullptr);
}

// On success with the unit disabled, `source` is empty, so callers must tell that case from a
// generated sampler. On failure it is empty too. The text reads pica_texcoord0, 1 or 2 without
// declaring it, so the surrounding shader has to.
bool GenerateWexorPicaProceduralTextureSampler(const WexorPicaDrawPacket& packet, std::string& source,
                                               std::string* error) {
    source.clear();
    const ProcTexConfig config = DecodeProcTexConfig(packet);
    if (config.enabled == 0) return true;
    if (!ValidateProcTexConfig(config, error)) return false;

    std::string text;
    // GLSL needs names declared before use, which fixes this order: tables, lookup, noise, colour
    // sampling, then the entry function that calls them.
    AppendTables(text, packet.proctex_luts);
    text += kLookupValueGlsl;
    if (config.noise_enabled != 0) AppendNoise(text, config);
    AppendSampleColor(text, config);
    AppendSampleEntry(text, config);
    source = std::move(text);
    return true;
}

}  // namespace WexorNativeGame
